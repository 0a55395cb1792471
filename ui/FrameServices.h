#pragma once
// What the window framework needs of the frame window and of the SQL log
// window, as small interfaces: the frame (TfrmMain) implements
// TcFrameServices, the SQL log window (TfrmSQLLog) TcSqlLogView. Tool windows
// and workspaces reach them only through these, so that the workspace protocol
// runs in tests against stand-ins.
#include "foundation/Vocabulary.h"

#include <QString>

#include <functional>

class QToolBar;
class TcForm;
class TcFormSet;
class TcStatement;
class TcStatementList;

// The frame commands a tool window re-points to its own handlers.
enum TeMainMenuCommand : quint8 { emmSave, emmClose, emmSaveAs, emmNew };

// How a tool window is opened: 0 after connecting, 1 on a file chosen with
// File > Open, 2 for a translation, 3 from inside the program.
enum TeFormOpenMode : quint8 { efmConnect, efmFile, efmTranslate, efmInternal };

// A tool window's output: 0 leaves the current mode (ShowSQLInTool), 1 text, 2 grid.
enum TeOutputMode : quint8 { eomUnchanged, eomText, eomGrid };

// What happens to a tool window after its close event.
enum TeCloseAction : quint8 { ecaNone, ecaHide, ecaFree, ecaMinimize };

using TcMenuHandler = std::function<void()>;

class TcFrameServices
{
public:
  virtual ~TcFrameServices() = default;

  // Status panel 3 as plain text.
  virtual void StatusText(const QString &text) = 0;
  // Status panel 1 (" " + text). Processes pending events so that the text
  // shows during long work: callers guard what they use afterwards.
  virtual void StatusText2(const QString &text) = 0;
  // Panel 3 as a progress bar; show false (or maximum <= 0) clears it.
  virtual void SetProgressBar(bool show, int position, int maximum) = 0;
  // Re-points Save, Close, Save As or New to a handler of the active tool
  // window; enabled only when enabled is set and a handler is given. Close
  // without a handler closes the active child window again.
  virtual void SetMainMenu(TeMainMenuCommand command, bool enabled, TcMenuHandler handler) = 0;

  // A tool window's tool bar joins the frame's tool bar area, hidden.
  virtual void DockToolBar(QToolBar *toolBar) = 0;
  // Shows that tool bar and hides those of the other tool windows; the frame's
  // own tool bar stays. May process pending events.
  virtual void ShowToolBar(QToolBar *toolBar) = 0;

  // A new tool window of the kind, placed in the frame (an MDI child, not yet
  // attached to a workspace), or null when this program has no window of that
  // kind yet; the workspace then refuses the open with a message. The frame
  // keeps ownership through the window toolkit: an accepted close frees the
  // window. The frame calls TcForm::FormActivate when a child window becomes
  // the active one, and merges TcForm::MergedMenus into its menu bar.
  virtual TcForm *CreateToolWindow(TeToolKind kind) = 0;
};

// The program's one SQL log window. Entries belong to their workspace: the
// log lists the entries of the workspace it shows and sends an entry back
// only to that workspace (TcFormSet::SendLogEntry), never to another one.
class TcSqlLogView
{
public:
  virtual ~TcSqlLogView() = default;

  // A window of the workspace was activated: show its log (rebuilt when the
  // workspace differs from the one shown).
  virtual void SetFormSet(TcFormSet *workspace) = 0;
  // A new entry at index of the workspace's entries: put it at the top when
  // the log shows that workspace, ignore it otherwise.
  virtual void UpdateLog(TcFormSet *workspace, TcStatementList *entries, int index) = 0;
  // A workspace lost its last window: show nothing.
  virtual void ClearLog() = 0;
  // The workspace is being freed: drop every reference to it and its entries.
  virtual void FormSetDestroyed(TcFormSet *workspace) = 0;
};
