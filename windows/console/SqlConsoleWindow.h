#pragma once
// The SQL Console: an SQL editor over a text pane or the result grid. Each
// console runs its statements on a session of its own, a private copy of the
// workspace's connection with its own transaction, through its own runner.
// It offers commit, rollback and auto-commit, the definition's describe
// shortcut and Analyze steps, spooling of the text output, saved queries,
// find and replace, and case changes.
#include "engine/running/Execute.h"
#include "engine/statements/StatementList.h"
#include "ui/ActionTable.h"
#include "ui/FindDialog.h"
#include "ui/FormWindow.h"
#include "ui/Prompt.h"

#include <QAction>
#include <QPointer>
#include <QProgressBar>
#include <QToolBar>

#include <memory>
#include <optional>
#include <utility>

class QKeyEvent;
class QMenu;
class QSplitter;
class QsciScintilla;
class TDBListView;
class TcConnection;
class TcEditorOutput;
class TcMetaData;

class TfrmQuery final : public TcFormWindow
{
  Q_OBJECT

public:
  // The console's commands, in the order they are made.
  enum TeAction {
    actActionStart,
    actActionStop,
    actActionPause,
    actActionRestart,
    actActionCommit,
    actActionRollback,
    actActionAutoCommit,
    actActionReportOutput,
    actActionAnalyze,
    actActionSpool,
    actEditCut,
    actEditCopy,
    actEditPaste,
    actEditSelectAll,
    actEditUndo,
    actEditRedo,
    actEditFind,
    actEditFindNext,
    actEditReplace,
    actEditUpperCase,
    actEditLowerCase,
    actAddParagraph,
    actFavoritesAdd,
    actFavoritesEdit,
    ActionCount
  };
  using TcActions = TcActionTable<TeAction, ActionCount>;

  explicit TfrmQuery(TcFrameServices *mainForm, QWidget *parent = nullptr);
  ~TfrmQuery() override;

  // Makes the frame open this window for the SQL Console.
  static void Install();

  // ---- tool-window protocol
  bool InitializeForm(TeFormOpenMode mode, const QString &fileName) override;
  bool CheckConnection(bool connect) override;
  // Refused while a run is going on; with uncommitted work and auto-commit
  // off it asks whether to commit, roll back or stay open.
  bool CloseForm() override;
  bool WorkRunning() const override { return Running(); }
  void StopWork() override { onStop(); }
  // The frame's exit asks about uncommitted work as CloseForm would, before
  // any window closes, and settles it once every window has answered.
  bool AskToClose() override;
  bool SettleToClose() override;
  void ForgetCloseAnswer() override { m_closeAnswer.reset(); }
  // Text output keeps a transaction open, grid output none: switching to the
  // grid with uncommitted work asks as closing does. Ignored during a run.
  void SetOutputMode(TeOutputMode mode) override;
  // Appends the text as it was logged and runs it (unless noRun).
  bool LoadSQL(const QString &sql, bool noRun) override;
  // Appends the generated script as LoadSQL does and runs it as the
  // statements its pilcrows part (unless noRun).
  bool LoadScript(const QString &script, bool noRun) override;
  // As LoadSQL with the saved query's text, which the console stores encoded.
  bool LoadFavorite(TcFavoriteItem *item, bool noRun) override;
  void onPreferenceChange() override;
  void FormActivate() override;
  void FormDeactivate() override;
  QList<QMenu *> MergedMenus() const override;

  // ---- operations
  bool OpenSession();
  // The selection, else the statement under the caret; tokenizer errors reach
  // the caller.
  QString GetCurrentStatement(TeSplitMode mode) const;
  void SetButtons(TeRunState state);
  // Recomputes every action's enabled and checked state.
  void SetState();
  void onStart();
  // fromAction: the user asked, so success is reported too (and a rollback is
  // confirmed first). A failure is always reported.
  void onCommit(bool fromAction);
  void onRollback(bool fromAction);
  void onAutoCommit();
  void onReportOutput();
  void onAnalyze();
  void onSpool();
  void onStop();
  void ClipboardAction(TeAction command);
  // The Find dialog, or the Replace dialog for actEditReplace.
  void onFind(TeAction command);
  // dialog null: Find Next from the action, with the stored text and options.
  bool onFindNext(TcFindDialog *dialog);
  void onReplace(bool all);
  void onUpperCase();
  void onLowerCase();
  void OnInsertParagraphMark();
  void mnuFavoritesClick();
  void mnuFavoritesAddClick();
  void actFavoritesEditClick();

  // ---- state and parts
  bool AutoCommit() const { return m_autoCommit; }
  void SetAutoCommit(bool on);
  bool AnalyzeMode() const { return m_analyzeMode; }
  TeRunState RunState() const { return m_runState; }
  // A run is going on (the runner's, or the console's own steps around it).
  bool Running() const;
  const QString &SpoolFileName() const { return m_spoolFileName; }
  const QString &FindText() const { return m_findText; }
  const TcFindOptions &FindOptions() const { return m_findOptions; }
  TcExecute *Executor() const { return m_executor.get(); }
  TcConnection *Session() const { return m_session.get(); }
  QsciScintilla *SqlEditor() const { return mmoSQL; }
  QsciScintilla *ResultPane() const { return mmoQueryResult; }
  TDBListView *ResultGrid() const { return dbListView; }
  QToolBar *ToolBar() const { return m_toolBar; }
  QProgressBar *BusyIndicator() const { return aniBusy; }
  bool BusyShown() const;
  TcFindDialog *FindDialog() const { return dlgFind; }
  TcFindDialog *ReplaceDialog() const { return dlgReplace; }
  QMenu *EditMenu() const { return mnuEdit; }
  QMenu *ToolsMenu() const { return mnuTools; }
  QMenu *ActionMenu() const { return mnuAction; }
  QMenu *FavoritesMenu() const { return mnuFavorites; }
  QMenu *SqlPopup() const { return popSQL; }
  QMenu *ResultPopup() const { return popQueryResult; }
  QAction *Action(TeAction id) const { return m_actions[id]; }
  // The control the editing commands act on: the editor, the text pane or
  // the grid that last had the focus.
  QWidget *ActiveControl() const { return m_activeControl; }
  void SetActiveControl(QWidget *control);
  // The text pane's text, with every printed line in it.
  QString ResultText() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  QAction *AddAction(TeAction id, const QString &caption, const QKeySequence &shortcut, const QString &hint);
  void onListViewMessage(const QString &text);
  void onSelMove();
  // The caret of the editor: its position and how far it stands in virtual
  // space past the end of its line.
  static std::pair<long, long> CaretOf(QsciScintilla *editor);
  void ApplyPreferences();
  bool TransactionsAllowed() const;
  // Commit or roll back without asking; a refusal of the provider is shown
  // and gives false.
  bool CommitSession();
  bool RollbackSession();
  // A transaction in text output when the definition allows them.
  void BeginSession();
  // Asks what to do with the open transaction (an answer the exit kept is
  // taken instead): Yes commits, No rolls back; false for Cancel or a commit
  // that failed.
  bool SettlePendingTransaction();
  bool PendingTransaction();
  // The question about the open transaction, with this console shown so the
  // user sees which one asks; no answer when nothing is pending.
  std::optional<TePromptAnswer> AskPendingTransaction();
  bool SettleAnswer(TePromptAnswer answer);
  QString DescribeStatement(const QString &statement) const;
  bool LoadText(const QString &sql, bool noRun, bool generated);
  // Start: the selection or the statement under the caret, or, when given,
  // a generated script as the statements its pilcrows part.
  void Run(const QString &generated);
  // False when the window went away during a step.
  bool RunAnalyzeNode(const TcMetaData *node, const QString &statement, bool toGrid);
  void Spool(const QString &statement);
  // The editor the editing commands act on; null when the active control is
  // none.
  QsciScintilla *ActiveEditor() const;
  void ChangeCase(bool upper);
  // The console's command on the key pressed, if any.
  QAction *ShortcutAction(const QKeyEvent *key) const;

  bool m_autoCommit = true;
  // Statements ran since the last commit or rollback: only then is there
  // work for the user to settle.
  bool m_ranSinceSettled = false;
  // The answer the frame's exit asked for before any window closed.
  std::optional<TePromptAnswer> m_closeAnswer;
  TeRunState m_runState = rsStart;
  std::unique_ptr<TcExecute> m_executor;
  bool m_analyzeMode = false;
  std::unique_ptr<TcConnection> m_session;
  QString m_spoolFileName;
  QString m_findText;
  TcFindOptions m_findOptions;

  bool m_running = false;
  bool m_analyzeAvailable = false;
  // An exception the runner caught during the current run.
  QString m_runException;

  QsciScintilla *mmoSQL = nullptr;
  QsciScintilla *mmoQueryResult = nullptr;
  TDBListView *dbListView = nullptr;
  QSplitter *m_splitter = nullptr;
  std::unique_ptr<TcEditorOutput> m_output;
  // The frame holds the tool bar and may free it first.
  QPointer<QToolBar> m_toolBar;
  QPointer<QProgressBar> aniBusy;
  QPointer<QAction> m_busyAction;
  QMenu *mnuEdit = nullptr;
  QMenu *mnuTools = nullptr;
  QMenu *mnuAction = nullptr;
  QMenu *mnuFavorites = nullptr;
  QMenu *popSQL = nullptr;
  QMenu *popQueryResult = nullptr;
  TcFindDialog *dlgFind = nullptr;
  TcFindDialog *dlgReplace = nullptr;
  QPointer<QWidget> m_activeControl;
  // Where the caret was (position, virtual space) when a status message was
  // set that the caret's own position must not replace until it moves.
  std::optional<std::pair<long, long>> m_statusHeldAt;
  TcActions m_actions;
  bool m_active = false;
};
