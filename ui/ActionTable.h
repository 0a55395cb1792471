#pragma once
// A window's actions, indexed by the window's own enum of them, so that code
// reaches an action by its id and never by its object name.
//
// Id is an unscoped enum whose last value, Count, is the number of actions;
// Count also serves as the separator in the lists given to AddTo. The table
// does not own the actions: they are the window's children. Every id is
// filled once while the window builds its actions; until then it is null.
#include <QAction>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>

template <typename Id, Id Count> class TcActionTable final
{
public:
  static constexpr Id Separator = Count;

  QAction *Add(Id id, QAction *action)
  {
    m_actions[std::size_t(id)] = action;
    return action;
  }
  QAction *operator[](Id id) const { return m_actions[std::size_t(id)]; }

  // The id of one of the table's actions; none for any other action.
  std::optional<Id> IdOf(const QAction *action) const
  {
    for (std::size_t id = 0; id < m_actions.size(); ++id)
      if (action && m_actions[id] == action)
        return Id(id);
    return std::nullopt;
  }

  void SetEnabled(Id id, bool enabled) const { m_actions[std::size_t(id)]->setEnabled(enabled); }
  void SetChecked(Id id, bool checked) const { m_actions[std::size_t(id)]->setChecked(checked); }

  // Adds the actions, in order, to a menu or a tool bar; Separator adds a
  // separator.
  template <typename Target> void AddTo(Target *target, std::initializer_list<Id> ids) const
  {
    for (const Id id : ids) {
      if (id == Separator)
        target->addSeparator();
      else
        target->addAction(m_actions[std::size_t(id)]);
    }
  }

  // In id order.
  const std::array<QAction *, std::size_t(Count)> &All() const { return m_actions; }

private:
  std::array<QAction *, std::size_t(Count)> m_actions{};
};
