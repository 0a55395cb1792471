#pragma once
// The Schema Explorer's "Alerts" and "Errors" pages. They show what the engine
// computed and hold no engine logic; the window embeds them and wires their
// notices to its own selection and enabling.
//
// The alert list refers to alerts the tree owns. The worker that recomputes
// them frees the old ones, and Drop, Edit and Refresh free instances with
// theirs, so the list keeps its alerts only between Fill and Clear: the window
// clears the page before any of those, and no item is read after that.
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QPoint;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QsciScintilla;
class TcData;
class TcMetaData;
class TcObject;
class TcPreferenceList;
class TcAlertWalk;
class TcRuleResult;

// The text of a failure, for the Errors page and message boxes.
QString MessageOf(const std::exception &failure);

// lvAlerts (report style, whole-row selection; columns: 16-px icon, "Object"
// 150 px, "Message") above the read-only rich detail pane mmoAlertDetails.
class TcAlertPage final : public QWidget
{
  Q_OBJECT

public:
  explicit TcAlertPage(QWidget *parent = nullptr);
  ~TcAlertPage() override;

  // The frame's alert images (0 Script, 1 Information, 2 Warning, 3 Error);
  // not owned, kept by the frame for its lifetime.
  void SetImageList(const QList<QPixmap> *images);
  // Read each time the detail pane is loaded ("Wrap Text" and the fonts).
  void SetPreferences(TcPreferenceList *preferences);
  // The popup of both the list and the detail pane; not owned.
  void SetPopupMenu(QMenu *menu);

  // Empties the list and the detail pane and forgets every alert and the tree;
  // a fill under way ends without its notice.
  void Clear();
  // Lists every alert of the tree that has a display object, in tree order,
  // inside one update, and raises the display objects' icons to the alert
  // levels. Returns the number of items. The tree must stay until Clear;
  // an item whose alert has left the tree is never read (it selects nothing).
  int Fill(TcData *tree);
  // The same a part at a time, the rest from the event loop: a large
  // schema's million instances are walked in steps between which the window
  // answers. filled(count) runs once the list is complete, before this
  // returns when the tree was walked in the first step. Neither the tree nor
  // its alerts change meanwhile.
  void StartFill(TcData *tree, std::function<void(int count)> filled);
  bool Filling() const { return m_walk != nullptr; }
  // How long a step of StartFill runs at least, in ms, and how many
  // instances it walks between two looks at the clock.
  void SetFillStep(qint64 milliseconds, qsizetype visits);
  // Selects the first item whose alert's display object is object, unless it
  // is already selected. No item matches: the selection stays.
  void SelectAlert(TcObject *object);
  TcRuleResult *SelectedAlert() const;
  QList<TcRuleResult *> AlertsInListOrder() const;
  int AlertCount() const;
  // Removes the items whose alerts the tree no longer holds (an instance was
  // dropped or reloaded without a new computation); returns how many went.
  int DropFreedAlerts();

  bool DetailIsEmpty() const;
  // The detail pane's plain text.
  QString DetailText() const;

  // Column-header click: the column's own direction flag decides, then flips.
  void SortByColumn(int column);
  int SortColumn() const { return m_sortColumn; }
  bool SortDescending() const { return m_sortDescending; }

  QTreeWidget *List() const { return m_list; }
  QTextEdit *Details() const { return m_details; }

  // An alert was selected: the window selects the tree node of this object.
  std::function<void(TcData *displayObject)> OnSelectObject;
  // The window recomputes its command enabling.
  std::function<void()> OnStateChange;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  class Item;

  // One step of StartFill.
  void FillStep();
  // The items of a part of the walk, with their display texts.
  QList<QTreeWidgetItem *> ItemsOf(TcAlertWalk &walk, qsizetype visits) const;
  // Orders the items by the sort column and direction.
  void SortItems();
  void SelectionChanged();
  void ShowDetail(const TcRuleResult *alert);
  void NotifyState();
  void ShowPopup(QWidget *widget, const QPoint &position);
  // The alerts the tree holds now, found by walking it: an item's alert is
  // read only when it is among them and still has the item's serial number.
  QSet<const TcRuleResult *> LiveAlerts() const;
  TcRuleResult *AlertOf(const QTreeWidgetItem *item, const QSet<const TcRuleResult *> &live) const;
  QTreeWidgetItem *SelectedItem() const;

  QTreeWidget *m_list = nullptr;
  QTextEdit *m_details = nullptr;
  const QList<QPixmap> *m_images = nullptr;
  TcPreferenceList *m_preferences = nullptr;
  QPointer<QMenu> m_popup;
  // The tree of the last Fill; not owned, forgotten by Clear.
  TcData *m_tree = nullptr;
  int m_sortColumn = 0;
  bool m_sortDescending = false;
  QList<bool> m_columnDescending;
  // Set while items are replaced or reordered, so no selection notice reaches
  // the window.
  bool m_filling = false;
  // StartFill's walk, until the list is complete.
  std::unique_ptr<TcAlertWalk> m_walk;
  std::function<void(int count)> m_filled;
  QTimer m_fillTimer;
  qint64 m_fillStepTime = 30;
  qsizetype m_fillVisits = 4096;
  // A column was clicked while the list filled: it is sorted again at the end.
  bool m_sortWhenFilled = false;
  // Counts selection notices, so a notice knows when the window's answer to it
  // moved the selection again.
  quint64 m_selectionCount = 0;
};

// lvErrors (the same three columns) above the label "Statement" and the
// read-only editor mmoErrors, which shows the selected message's context.
class TcErrorPage final : public QWidget
{
  Q_OBJECT

public:
  explicit TcErrorPage(QWidget *parent = nullptr);
  ~TcErrorPage() override;

  void SetImageList(const QList<QPixmap> *images);
  // The messages of the whole definition (TcMetaData::FillMessageList on the
  // root given). Returns the number of items.
  int Fill(TcMetaData *definition);
  void Clear();
  int MessageCount() const;
  // The window is closing: selections no longer touch the editor.
  void SetClosing(bool closing) { m_closing = closing; }

  QTreeWidget *List() const { return m_list; }
  QsciScintilla *Statement() const { return m_statement; }

  std::function<void()> OnStateChange;

private:
  class Sink;

  void SelectionChanged();

  QTreeWidget *m_list = nullptr;
  QLabel *m_label = nullptr;
  QsciScintilla *m_statement = nullptr;
  const QList<QPixmap> *m_images = nullptr;
  bool m_closing = false;
  bool m_filling = false;
};
