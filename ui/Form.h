#pragma once
// The tool-window base and the list of a workspace's windows of one kind.
//
// TcForm holds the protocol through which a workspace (TcFormSet) creates,
// attaches, initialises, feeds and closes a tool window, and the services a
// tool window gets from the frame. It is not a widget itself: the window
// toolkit's side (caption, showing, activating, closing, freeing) is a small
// set of pure virtual hooks that TcFormWindow implements over a QWidget, so
// that the workspace protocol runs in tests against plain stand-ins.
//
// Closing: a tool window is closed through the toolkit (CloseWindow); its
// close event asks the workspace (TcFormSet::FormClose), which asks CloseForm.
// An accepted close takes the window out of its workspace: afterwards
// FormSet() is null and the toolkit frees the window.
#include "engine/running/LifeGuard.h"
#include "foundation/TokenStream.h"
#include "ui/FrameServices.h"

#include <QList>
#include <QString>

class QMenu;
class QToolBar;
class TcFavoriteItem;
class TcMetaData;

class TcForm
{
public:
  // mainForm: the frame whose services the window uses; none in tests that
  // need no frame (every service then does nothing).
  explicit TcForm(TcFrameServices *mainForm = nullptr);
  // A window freed without its close protocol leaves its workspace's list.
  virtual ~TcForm();
  Q_DISABLE_COPY_MOVE(TcForm)

  // ---- protocol, in the order the workspace uses it
  virtual void SetFormSet(TcFormSet *formSet);
  virtual void SetOutputMode(TeOutputMode mode);
  // Whether the workspace's connection is open; with connect set a closed or
  // lost one is opened first (TcConnection::EnsureConnected), and a failure
  // to open is shown ("Abort"). False without a workspace.
  virtual bool CheckConnection(bool connect);
  // Called once, after the window was attached, captioned and hooked.
  virtual bool InitializeForm(TeFormOpenMode mode, const QString &fileName) = 0;
  // Asked on every close; false keeps the window open. A window that closes
  // releases here whatever it holds of the workspace (trees, sessions).
  virtual bool CloseForm() = 0;
  // Work going on that CloseForm would refuse for (a statement running): the
  // frame asks about it before it closes any window.
  virtual bool WorkRunning() const { return false; }
  // What that work is, as the frame's question names it ("A statement is
  // running").
  virtual QString WorkText() const;
  // Asks that work to stop; it ends later, from the event loop.
  virtual void StopWork() {}
  // Closing the frame asks every window's questions before any window
  // closes, so that Cancel leaves them all as they were. AskToClose asks
  // what CloseForm would ask (a pending transaction: commit or roll back?)
  // and keeps the answer; false when the user cancelled. Asked again, a
  // window that keeps an answer asks nothing.
  virtual bool AskToClose() { return true; }
  // Acts on the kept answer once every window has answered, still before
  // any closes; false when that failed (the window has said why).
  virtual bool SettleToClose() { return true; }
  // The close did not go on: a kept answer is forgotten.
  virtual void ForgetCloseAnswer() {}
  virtual bool LoadSQL(const QString &sql, bool noRun) = 0;
  // A script the program generated from the definition (the Schema
  // Explorer's scripts and alert statements): it runs as the statements its
  // pilcrows part, never split again. Windows that run nothing take it as SQL.
  virtual bool LoadScript(const QString &script, bool noRun) { return LoadSQL(script, noRun); }
  virtual bool LoadFavorite(TcFavoriteItem *item, bool noRun) = 0;
  // Runs one statement on the workspace's connection and logs it with status
  // 1, also when it fails; a failure's text goes to errorText only.
  bool ExecuteSQL(const QString &sql, QString &errorText);
  virtual void onPreferenceChange() {}
  // The workspace reads its schema cache again (TcFormSet::ReloadSchema):
  // before (done false) the window lets go of everything that points into
  // the cache; after, it binds to the new one.
  virtual void onSchemaReload(bool /*done*/) {}
  // The window became the active child: reports it to the workspace list.
  // Overrides call this, then show their tool bar (ShowToolBar).
  virtual void FormActivate();
  // Another child window became the active one: the frame's commands and
  // status text the window set are no longer its own.
  virtual void FormDeactivate() {}

  // ---- window toolkit
  virtual QString Caption() const = 0;
  virtual void SetCaption(const QString &caption) = 0;
  // Shows the window, restoring it when it is minimised.
  virtual void ShowForm() = 0;
  // Makes it the frame's active child window.
  virtual void ActivateForm() = 0;
  // Closes it through the toolkit (close event, then FormSet's FormClose);
  // true when it closed. The window may be freed later, never inside.
  virtual bool CloseWindow() = 0;
  // Frees a window that has closed, at once.
  virtual void DestroyWindow() { delete this; }
  // The menus the frame shows in its menu bar while the window is active.
  virtual QList<QMenu *> MergedMenus() const { return {}; }

  // ---- services
  TcMetaData *GetMetaData() const;
  // The workspace's SQL syntax (TcFormSet::SqlSyntax); standard SQL without one.
  TcSqlSyntax SqlSyntax() const;
  QString GetConnectionTitle() const;
  void DockToolBar(QToolBar *toolBar);
  void ShowToolBar(QToolBar *toolBar);
  void SetStatusText(const QString &text);
  // Processes pending events: the window may be gone afterwards (LifeGuard).
  void SetProgressText(const QString &text);
  // How many progress texts the window has shown: the workspace clears its
  // "Initializing Form.." only when the window wrote none of its own.
  int ProgressTexts() const { return m_progressTexts; }
  void SetProgressBar(bool show, int position, int maximum);
  void SetMainMenuAction(TeMainMenuCommand command, bool enabled, TcMenuHandler handler);

  TcFormSet *FormSet() const { return m_formSet; }
  TeToolKind ToolKind() const { return m_toolKind; }
  void SetToolKind(TeToolKind kind) { m_toolKind = kind; }
  TeOutputMode OutputMode() const { return m_outputMode; }
  TcFrameServices *MainForm() const { return m_mainForm; }
  TcLifeGuard LifeGuard() const { return m_life.Guard(); }

private:
  friend class TcFormSet;

  TcFormSet *m_formSet = nullptr;
  TeToolKind m_toolKind = etlSchemaExplorer;
  TeOutputMode m_outputMode = eomText;
  TcFrameServices *m_mainForm = nullptr;
  int m_progressTexts = 0;
  TcLifeToken m_life;
};

// The open windows of one tool kind in one workspace, in opening order; the
// windows are not owned.
class TcFormList final
{
public:
  explicit TcFormList(TeToolKind kind = etlSchemaExplorer) : m_toolKind(kind) {}
  // Asks the remaining windows to close first; never frees them.
  ~TcFormList();
  Q_DISABLE_COPY_MOVE(TcFormList)

  int Add(TcForm *form);
  bool Remove(TcForm *form);
  bool Delete(int index);
  // Throws "Index out of range! ..." at or beyond the count.
  TcForm *GetForm(int index) const;
  int GetCount() const { return m_forms.size(); }
  int IndexOf(const TcForm *form) const { return m_forms.indexOf(const_cast<TcForm *>(form)); }
  const QList<TcForm *> &Forms() const { return m_forms; }
  // From the last window to the first; a window that refuses stays. True when
  // the list is empty afterwards (or was freed with its workspace meanwhile).
  bool CloseAll();

  TeToolKind ToolKind() const { return m_toolKind; }
  void SetToolKind(TeToolKind kind) { m_toolKind = kind; }

private:
  TeToolKind m_toolKind;
  QList<TcForm *> m_forms;
  TcLifeToken m_life;
};
