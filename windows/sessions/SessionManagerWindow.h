#pragma once
// The Session Manager (tool kind 3): the database's sessions and, for the
// selected one, the objects it holds, from the templates of the definition's
// FEATURE "SESSION MANAGER" (engine/running/SessionManager.h); deletes a
// session on request. The lists refresh on a timer.
//
// Both lists run their queries on the workspace connection asynchronously:
// the window stays responsive while a slow server answers, and Busy makes a
// refresh, a selection or a deletion return at once while another one runs.
// The window may close meanwhile (the grids guard themselves).
#include "engine/running/SessionManager.h"
#include "ui/FormWindow.h"

#include <QList>
#include <QTimer>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class TDBListView;

class TfrmSessionManager final : public TcFormWindow
{
  Q_OBJECT

public:
  explicit TfrmSessionManager(TcFrameServices *mainForm, QWidget *parent = nullptr);
  ~TfrmSessionManager() override;

  // Registers the window as the frame's Session Manager.
  static void Install();

  // ---- TcForm
  bool InitializeForm(TeFormOpenMode mode, const QString &fileName) override;
  bool CloseForm() override;
  bool LoadSQL(const QString &sql, bool noRun) override;
  bool LoadFavorite(TcFavoriteItem *item, bool noRun) override;
  void onPreferenceChange() override;
  void FormActivate() override;
  void FormDeactivate() override;
  QList<QMenu *> MergedMenus() const override;

  void onRefresh();
  void lvSessionsChange();
  void onDropLockClick();
  void SetState();

  TDBListView *Sessions() const { return lvSessions; }
  TDBListView *SessionObjects() const { return lvSessionObjects; }
  QLabel *ObjectTitle() const { return m_title; }
  QAction *RefreshAction() const { return actRefresh; }
  QAction *DeleteAction() const { return actDelete; }
  QTimer &Timer() { return m_timer; }
  bool Busy() const { return m_busy; }
  // How long a deletion waits for the ended session to leave the list.
  static constexpr int DeleteWaitMilliseconds = 3000;

private:
  TcMetaData *Template(const QString &type) const;
  void SetupColumns(TDBListView *grid, const QString &type);
  // The selected session row's cells with their column names.
  QList<TcSessionValue> RowValues() const;
  // The session row the user selected; -1 when none is (a current row
  // alone, as clicking the empty area makes one, is no choice).
  int SelectedRow() const;
  // After a deletion: until the server has ended the session (it still
  // lists it a moment after the statement), within DeleteWaitMilliseconds.
  // False when the window went meanwhile.
  bool WaitUntilGone(const QList<TcSessionValue> &session);
  void onQuery(TDBListView *grid, const QString &type, const QList<TcSessionValue> &row);

  bool m_busy = false;
  int m_lastRow = -1;
  QTimer m_timer;
  TDBListView *lvSessions = nullptr;
  TDBListView *lvSessionObjects = nullptr;
  QLabel *m_title = nullptr;
  QToolBar *m_toolBar = nullptr;
  QAction *actRefresh = nullptr;
  QAction *actDelete = nullptr;
  QMenu *mnuTools = nullptr;
  QMenu *mnuAction = nullptr;
  QMenu *mnuFavorites = nullptr;
};
