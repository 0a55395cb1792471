#pragma once
// The program's one SQL log window: the log entries of one workspace, newest
// first, with their number, SQL text and seconds. It follows the workspace of
// the tool window activated last and sends an entry back to that workspace's
// SQL Console, to run or only to paste. Entries of other workspaces are never
// listed, so nothing the log sends can reach another workspace's database.
#include "ui/FrameServices.h"

#include <QRect>
#include <QWidget>

#include <optional>

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TcPreferenceList;

class TfrmSQLLog final : public QWidget, public TcSqlLogView
{
  Q_OBJECT

public:
  // Columns of the list.
  enum { colNumber, colSQL, colTime };

  explicit TfrmSQLLog(QWidget *owner);
  ~TfrmSQLLog() override;

  void SetPreferences(TcPreferenceList *preferences) { m_preferences = preferences; }
  TcPreferenceList *Preferences() const { return m_preferences; }
  TcFormSet *FormSet() const { return m_formSet; }

  void SetFormSet(TcFormSet *workspace) override;
  void UpdateLog(TcFormSet *workspace, TcStatementList *entries, int index) override;
  void ClearLog() override;
  void FormSetDestroyed(TcFormSet *workspace) override;

  // Stores the window's place and visibility, then hides it; the frame's
  // last word to the window.
  void CloseWindow();

  // The popup commands on the selected row.
  void Execute();
  void PasteToQuery();
  void Parse();

  // The entry a row shows; null for a row of no entry of the shown workspace.
  TcStatement *RowEntry(const QTreeWidgetItem *row) const;
  TcStatement *SelectedEntry() const;
  QTreeWidget *List() const { return lvLog; }
  QMenu *PopupMenu() const { return m_popup; }
  QAction *ExecuteAction() const { return m_actExecute; }
  QAction *PasteAction() const { return m_actPaste; }
  QAction *ParseAction() const { return m_actParse; }
  // Enables the commands for the selected row, as opening the popup does.
  void PopupOpening();

  // The seconds of an elapsed time in days, as the "Time" column shows them.
  static QString FormatSeconds(double elapsedDays);
  // Where the window goes: the stored place where it fits, else moved back
  // inside the screen. A value not stored keeps the current size, or goes to
  // the left edge and 30 pixels down.
  static QRect PlaceOnScreen(const QRect &screen, std::optional<int> x, std::optional<int> y,
                             std::optional<int> width, std::optional<int> height, const QSize &current);

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void FormShow();
  void FormClose();
  void SendEntry(bool noRun);
  void AddRow(TcStatementList *entries, int index, bool atTop);

  TcFormSet *m_formSet = nullptr;
  TcPreferenceList *m_preferences = nullptr;
  // The window was placed by a showing: before that it has no place of its
  // own to store, and the stored one (or none) stays.
  bool m_placed = false;
  QTreeWidget *lvLog = nullptr;
  QMenu *m_popup = nullptr;
  QAction *m_actExecute = nullptr;
  QAction *m_actPaste = nullptr;
  QAction *m_actParse = nullptr;
  QAction *m_actSave = nullptr;
};
