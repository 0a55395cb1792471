#pragma once
// Whether an object still exists after a call that may have processed events
// (and so run handlers that freed it): the runner, the workspaces and every
// window take a TcLifeGuard before such a call and return at once when it
// reports the owner gone.
//
// A QObject is watched directly; other objects own a TcLifeToken and hand out
// guards of it. Guards are cheap to copy and may outlive their owner (that is
// their point); they are used on the thread that owns the object.
//
// Pumping goes through the guard (PumpEvents), whose answer must be used, so a
// pump without the check after it does not compile quietly.
#include <QEventLoop>
#include <QPointer>
#include <QtGlobal>

#include <memory>

class QObject;

class TcLifeGuard final
{
public:
  // Guards nothing: never alive.
  TcLifeGuard() = default;
  // Alive until the object's destructor runs.
  explicit TcLifeGuard(const QObject *owner) : m_object(owner), m_watchesObject(true) {}

  bool Alive() const { return m_watchesObject ? !m_object.isNull() : !m_token.expired(); }
  explicit operator bool() const { return Alive(); }

  // Processes pending events; true when the owner still exists afterwards.
  [[nodiscard]] bool PumpEvents(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents) const;

private:
  friend class TcLifeToken;
  explicit TcLifeGuard(const std::shared_ptr<const char> &token) : m_token(token) {}

  QPointer<const QObject> m_object;
  std::weak_ptr<const char> m_token;
  bool m_watchesObject = false;
};

// Held by an object that is not a QObject; its guards expire with it.
class TcLifeToken final
{
public:
  TcLifeToken() : m_token(std::make_shared<const char>(0)) {}
  Q_DISABLE_COPY_MOVE(TcLifeToken)

  TcLifeGuard Guard() const { return TcLifeGuard(m_token); }

private:
  std::shared_ptr<const char> m_token;
};
