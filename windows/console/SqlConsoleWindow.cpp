// The SQL Console's construction, its tool-window protocol and its command
// states. Transactions and runs are in QueryWindowRun.cpp; editing commands,
// find and replace and saved queries in QueryWindowEdit.cpp.
#include "windows/console/SqlConsoleWindow.h"
#include "windows/console/SqlConsoleWindowParts.h"

#include "engine/definitions/MetaData.h"
#include "engine/running/Connection.h"
#include "engine/statements/Favorite.h"
#include "foundation/PreferenceLib.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"
#include "ui/FormSet.h"
#include "ui/PreferencePanel.h"
#include "ui/Prompt.h"
#include "ui/ResultGrid.h"
#include "ui/SqlEditor.h"
#include "windows/frame/MainWindow.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include <iterator>

using namespace Qt::StringLiterals;

namespace {

// The commands' object names, by TfrmQuery::TeAction.
const char *const ActionNames[] = {
    "actActionStart",   "actActionStop",     "actActionPause",      "actActionRestart",
    "actActionCommit",  "actActionRollback", "actActionAutoCommit", "actActionReportOutput",
    "actActionAnalyze", "actActionSpool",    "actEditCut",          "actEditCopy",
    "actEditPaste",     "actEditSelectAll",  "actEditUndo",         "actEditRedo",
    "actEditFind",      "actEditFindNext",   "actEditReplace",      "actEditUpperCase",
    "actEditLowerCase", "actAddParagraph",   "actFavoritesAdd",     "actFavoritesEdit"};
// ActionNames is indexed by action id in AddAction, so the assert stops the build when an action
// is added to TeAction without a name here.
static_assert(std::size(ActionNames) == TfrmQuery::ActionCount);

// Separator goes into the id lists handed to AddTo, between real action ids.
constexpr TfrmQuery::TeAction Separator = TfrmQuery::TcActions::Separator;

// Builds the preference's QFont. When fixedPitch is asked for, it makes sure the result is really
// fixed width: a face whose 'i' and 'W' have different advances falls back to the system fixed
// font, keeping the size and style. For example, a proportional face chosen for the output pane
// comes back as the system fixed font at the same point size.
QFont PreferenceFont(const TcFont &font, bool fixedPitch)
{
  QFont result = PreferenceQFont(font);
  // The fixed-pitch hint is also set when the stored Pitch is 1, even for callers that pass
  // fixedPitch false.
  if (fixedPitch || font.Pitch == 1) {
    result.setStyleHint(QFont::TypeWriter);
    result.setFixedPitch(true);
  }
  // Text output lines up its columns only in a fixed-width face.
  const QFontMetrics metrics(result);
  // Only a forced fixed pitch gets the width test; a plain request keeps whatever face the hint
  // resolved to.
  if (fixedPitch && metrics.horizontalAdvance(u'i') != metrics.horizontalAdvance(u'W')) {
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(result.pointSize());
    fixed.setBold(result.bold());
    fixed.setItalic(result.italic());
    fixed.setUnderline(result.underline());
    fixed.setStrikeOut(result.strikeOut());
    return fixed;
  }
  return result;
}

} // namespace

// ---------------------------------------------------------------- text output

TcEditorOutput::TcEditorOutput(QsciScintilla *pane) : m_pane(pane)
{
  // Printed pieces collect in m_pending, and the single-shot timer sends them to the pane in one
  // append, so many short lines cost one redraw.
  m_timer.setSingleShot(true);
  m_timer.setInterval(FlushIntervalMs);
  connect(&m_timer, &QTimer::timeout, this, &TcEditorOutput::Flush);
}

// Pending text is dropped with the pane's contents, so lines printed before Clear never show up
// after it.
void TcEditorOutput::Clear()
{
  m_pending.clear();
  m_timer.stop();
  if (!m_pane)
    return;
  m_pane->clear();
  // A new output shows from the left edge, however far right the last one
  // was scrolled.
  m_pane->SendScintilla(QsciScintillaBase::SCI_SETXOFFSET, 0UL);
  // The next Flush resets the offset once more, because appending can scroll the view sideways
  // again.
  m_fromLeft = true;
}

// Each piece becomes at least one line: a CR LF pair and a lone CR each turn into LF, and a LF is
// added at the end. "a\r\nb\rc" is queued as "a\nb\nc\n". A full buffer is flushed at once.
// Otherwise a timer that is already running is left alone, so text waits at most FlushIntervalMs
// after the first pending piece.
void TcEditorOutput::Print(const QString &piece)
{
  for (qsizetype i = 0; i < piece.size(); ++i) {
    const QChar c = piece.at(i);
    if (c == u'\r') {
      // Skipping the LF of a CR LF pair keeps the pair to a single break.
      if (i + 1 < piece.size() && piece.at(i + 1) == u'\n')
        ++i;
      m_pending += u'\n';
    } else {
      m_pending += c;
    }
  }
  m_pending += u'\n';
  if (m_pending.size() >= FlushSize)
    Flush();
  else if (!m_timer.isActive())
    m_timer.start();
}

// Flush can be called directly when the buffer fills, so the timer is stopped to avoid a second,
// empty flush. With no pane, the pending text is kept.
void TcEditorOutput::Flush()
{
  m_timer.stop();
  if (m_pending.isEmpty() || !m_pane)
    return;
  m_pane->append(m_pending);
  m_pending.clear();
  // This runs only on the first append after Clear, which leaves the new output at the left edge.
  if (m_fromLeft) {
    m_pane->SendScintilla(QsciScintillaBase::SCI_SETXOFFSET, 0UL);
    m_fromLeft = false;
  }
}

// ---------------------------------------------------------------- construction

TfrmQuery::TfrmQuery(TcFrameServices *mainForm, QWidget *parent)
    : TcFormWindow(mainForm, parent), m_executor(std::make_unique<TcExecute>()),
      m_session(std::make_unique<TcConnection>())
{
  setObjectName(u"frmQuery"_s);
  resize(600, 420);

  // The editable SQL text. Its wrap mode, font and colours come from ApplyPreferences.
  mmoSQL = new QsciScintilla(this);
  mmoSQL->setObjectName(u"mmoSQL"_s);
  mmoSQL->setUtf8(true);
  // Margin 1 is hidden in both editors, leaving no symbol margin beside the text.
  mmoSQL->setMarginWidth(1, 0);

  mmoQueryResult = new QsciScintilla(this);
  mmoQueryResult->setObjectName(u"mmoQueryResult"_s);
  mmoQueryResult->setUtf8(true);
  mmoQueryResult->setReadOnly(true);
  // Output is read-only and only ever appended, so recording undo steps for it would only grow
  // memory.
  mmoQueryResult->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
  mmoQueryResult->setWrapMode(QsciScintilla::WrapNone);
  mmoQueryResult->setMarginWidth(1, 0);
  // This font holds only until ApplyPreferences sets the pane font from the console preferences.
  mmoQueryResult->setFont(PreferenceFont(TcFont{u"Courier New"_s, 1, -11, clWindowText, 1}, true));

  dbListView = new TDBListView(this);
  dbListView->setObjectName(u"dbListView"_s);
  // The console's grid never writes back and loads synchronously.
  dbListView->SetIsUpdatable(false);
  dbListView->SetIsAsynchronous(false);
  // The grid stays hidden until SetOutputMode switches to grid output.
  dbListView->hide();

  // The text pane and the grid take the same place; the output mode shows one.
  auto *output = new QWidget(this);
  auto *outputLayout = new QVBoxLayout(output);
  outputLayout->setContentsMargins(0, 0, 0, 0);
  outputLayout->addWidget(mmoQueryResult);
  outputLayout->addWidget(dbListView);

  // The stretch factors of 1 and 2 give the output two thirds of any extra height.
  m_splitter = new QSplitter(Qt::Vertical, this);
  m_splitter->addWidget(mmoSQL);
  m_splitter->addWidget(output);
  m_splitter->setStretchFactor(0, 1);
  m_splitter->setStretchFactor(1, 2);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_splitter);

  // m_output owns the batching of text output into mmoQueryResult.
  m_output = std::make_unique<TcEditorOutput>(mmoQueryResult);

  // Actions must exist before the menus and the toolbar, which look them up by id.
  CreateActions();
  CreateMenus();
  CreateToolBar();

  // The find and replace dialogs report their requests back to this form. Closing either one gives
  // the console the activation back.
  dlgFind = new TcFindDialog(TcFindDialog::FindMode, this);
  dlgReplace = new TcFindDialog(TcFindDialog::ReplaceMode, this);
  connect(dlgFind, &TcFindDialog::FindNextRequested, this, [this] { onFindNext(dlgFind); });
  connect(dlgReplace, &TcFindDialog::FindNextRequested, this, [this] { onFindNext(dlgReplace); });
  connect(dlgReplace, &TcFindDialog::ReplaceRequested, this, [this] { onReplace(false); });
  connect(dlgReplace, &TcFindDialog::ReplaceAllRequested, this, [this] { onReplace(true); });
  for (TcFindDialog *dialog : {dlgFind, dlgReplace})
    connect(dialog, &TcFindDialog::Closed, this, [this] { ActivateForm(); });

  // The runner's state changes drive every command state and the busy indicator. A run's exception
  // message is stored in m_runException rather than shown here.
  m_executor->SetOnRunState([this](TeRunState state) { SetButtons(state); });
  m_executor->SetOnException([this](const QString &message) { m_runException = message; });

  // Both editors report selection and caret moves. onSelMove runs only for the active pane, so the
  // status bar follows the pane in use.
  for (QsciScintilla *editor : {mmoSQL, mmoQueryResult}) {
    connect(editor, &QsciScintilla::selectionChanged, this, &TfrmQuery::SetState);
    connect(editor, &QsciScintilla::cursorPositionChanged, this, [this, editor] {
      if (m_activeControl == editor)
        onSelMove();
    });
    // A caret moved into virtual space past a line's end keeps its position:
    // only the selection's update tells of it.
    connect(editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this, editor](int updated) {
      if (m_activeControl == editor && (updated & QsciScintillaBase::SC_UPDATE_SELECTION))
        onSelMove();
    });
    // The form's event filter sees events of each editor, of its viewport, and of the grid's.
    editor->viewport()->installEventFilter(this);
    editor->installEventFilter(this);
  }
  connect(mmoSQL, &QsciScintilla::textChanged, this, &TfrmQuery::SetState);
  dbListView->installEventFilter(this);
  dbListView->viewport()->installEventFilter(this);

  // The SQL editor starts as the active control, so the first SetState has an editor to judge.
  m_activeControl = mmoSQL;
  DockToolBar(m_toolBar);
  SetState();
}

TfrmQuery::~TfrmQuery()
{
  // The runner may still point at the session and the grid at its connection.
  m_executor->SetConnection(nullptr);
  // The callback captures this form, so it is cleared before the form goes.
  dbListView->OnDisplayMessage = nullptr;
  dbListView->Clear();
  dbListView->SetConnection(nullptr);
}

// Each request the frame makes for an SQL Console creates a new TfrmQuery that uses the frame as
// its services.
void TfrmQuery::Install()
{
  TfrmMain::SetToolWindowFactory(etlSQLConsole,
                                 [](TfrmMain &frame) -> TcForm * { return new TfrmQuery(&frame); });
}

// Registers the action under its id and names it from ActionNames. A hint "tip|status" is split at
// the bar: "Cut|Cuts the selection…" gives the tooltip "Cut" and the status tip "Cuts the
// selection…". A hint without a bar serves as both.
QAction *TfrmQuery::AddAction(TeAction id, const QString &caption, const QKeySequence &shortcut,
                              const QString &hint)
{
  QAction *action = m_actions.Add(id, new QAction(caption, this));
  action->setObjectName(QString::fromLatin1(ActionNames[id]));
  if (!shortcut.isEmpty()) {
    action->setShortcut(shortcut);
    // Several consoles share the frame: a shortcut acts in the console that
    // has the focus only.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  }
  const qsizetype bar = hint.indexOf(u'|');
  action->setToolTip(bar < 0 ? hint : hint.left(bar));
  action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
  // Adding the action to the form itself lets its shortcut work anywhere inside the console under
  // the WidgetWithChildrenShortcut context.
  addAction(action);
  return action;
}

void TfrmQuery::CreateActions()
{
  const auto key = [](QKeyCombination combination) { return QKeySequence(combination); };
  connect(AddAction(actActionStart, u"Start"_s, key(Qt::CTRL | Qt::Key_E),
                    u"Start Query Execution / Refresh Query Display"_s),
          &QAction::triggered, this, &TfrmQuery::onStart);
  connect(AddAction(actActionStop, u"Stop"_s, key(Qt::CTRL | Qt::Key_D), u"Stop Query Execution"_s),
          &QAction::triggered, this, &TfrmQuery::onStop);
  // Pause and Restart go straight to the runner. SetState enables them from the runner's reported
  // state.
  connect(AddAction(actActionPause, u"Pause"_s, {}, u"Pause Query Execution"_s), &QAction::triggered, this,
          [this] { m_executor->Pause(); });
  connect(AddAction(actActionRestart, u"Restart"_s, {}, u"Restart Query Execution"_s), &QAction::triggered,
          this, [this] { m_executor->Restart(); });
  connect(AddAction(actActionCommit, u"Commit"_s, key(Qt::ALT | Qt::Key_C), u"Commit SQL State"_s),
          &QAction::triggered, this, [this] { onCommit(true); });
  connect(AddAction(actActionRollback, u"Rollback"_s, key(Qt::ALT | Qt::Key_R), u"Rollback SQL State"_s),
          &QAction::triggered, this, [this] { onRollback(true); });
  // For the checkable commands, the check mark shown is set by SetState from the form's state, not
  // kept by the action.
  QAction *autoCommit = AddAction(actActionAutoCommit, u"Auto Commit"_s, {}, u"Auto Commit SQL State"_s);
  autoCommit->setCheckable(true);
  connect(autoCommit, &QAction::triggered, this, &TfrmQuery::onAutoCommit);
  QAction *report =
      AddAction(actActionReportOutput, u"Report Output"_s, {}, u"Display Query Execution into Grid"_s);
  report->setCheckable(true);
  connect(report, &QAction::triggered, this, &TfrmQuery::onReportOutput);
  QAction *analyze = AddAction(actActionAnalyze, u"Analyze SQL Statements"_s, {}, u"Analyze SQL Statement"_s);
  analyze->setCheckable(true);
  connect(analyze, &QAction::triggered, this, &TfrmQuery::onAnalyze);
  QAction *spool = AddAction(actActionSpool, u"Spoo&l"_s, {}, u"Spool SQL console output to file"_s);
  spool->setCheckable(true);
  connect(spool, &QAction::triggered, this, &TfrmQuery::onSpool);

  // All six clipboard commands go through ClipboardAction with their id. The shortcut is always
  // given, and an empty hint leaves both tips empty.
  const auto clipboard = [this](TeAction id, const QString &caption, QKeyCombination shortcut,
                                const QString &hint) {
    connect(AddAction(id, caption, QKeySequence(shortcut), hint), &QAction::triggered, this,
            [this, id] { ClipboardAction(id); });
  };
  clipboard(actEditCut, u"Cu&t"_s, Qt::CTRL | Qt::Key_X,
            u"Cut|Cuts the selection and puts it on the Clipboard"_s);
  clipboard(actEditCopy, u"&Copy"_s, Qt::CTRL | Qt::Key_C,
            u"Copy|Copies the selection and puts it on the Clipboard"_s);
  clipboard(actEditPaste, u"&Paste"_s, Qt::CTRL | Qt::Key_V, u"Paste|Inserts Clipboard contents"_s);
  clipboard(actEditSelectAll, u"Select A&ll"_s, Qt::CTRL | Qt::Key_A,
            u"Select All|Selects the entire document"_s);
  clipboard(actEditUndo, u"&Undo"_s, Qt::CTRL | Qt::Key_Z, u"Undo|Reverts the last action"_s);
  clipboard(actEditRedo, u"&Redo"_s, Qt::CTRL | Qt::Key_Y, {});

  QAction *find = AddAction(actEditFind, u"&Find"_s, key(Qt::CTRL | Qt::Key_F), u"Find String"_s);
  connect(find, &QAction::triggered, this, [this] { onFind(actEditFind); });
  // A null dialog tells onFindNext the request came from the command, not from a find dialog.
  connect(AddAction(actEditFindNext, u"Find &Next"_s, QKeySequence(Qt::Key_F3),
                    u"Find Next Occurence of String"_s),
          &QAction::triggered, this, [this] { onFindNext(nullptr); });
  QAction *replace = AddAction(actEditReplace, u"R&eplace"_s, key(Qt::CTRL | Qt::Key_R), u"Replace String"_s);
  connect(replace, &QAction::triggered, this, [this] { onFind(actEditReplace); });
  connect(AddAction(actEditUpperCase, u"Upper Case"_s, key(Qt::CTRL | Qt::Key_U), {}), &QAction::triggered,
          this, &TfrmQuery::onUpperCase);
  connect(AddAction(actEditLowerCase, u"Lower Case"_s, key(Qt::CTRL | Qt::Key_L), {}), &QAction::triggered,
          this, &TfrmQuery::onLowerCase);
  connect(
      AddAction(actAddParagraph, u"Paragraph &Mark"_s, key(Qt::ALT | Qt::Key_P), u"Insert Paragraph Mark"_s),
      &QAction::triggered, this, &TfrmQuery::OnInsertParagraphMark);
  connect(AddAction(actFavoritesAdd, u"&Add"_s, {}, {}), &QAction::triggered, this,
          &TfrmQuery::mnuFavoritesAddClick);
  connect(AddAction(actFavoritesEdit, u"&Edit"_s, {}, {}), &QAction::triggered, this,
          &TfrmQuery::actFavoritesEditClick);
}

// The edit commands appear in the Edit menu and in the SQL pane's popup. The output pane's popup
// offers only copying and finding, since that pane is read-only.
void TfrmQuery::CreateMenus()
{
  const auto fill = [this](QMenu *menu, std::initializer_list<TeAction> ids) { m_actions.AddTo(menu, ids); };
  mnuEdit = new QMenu(u"&Edit"_s, this);
  mnuEdit->setObjectName(u"mnuEdit"_s);
  fill(mnuEdit, {actEditUndo, actEditRedo, Separator, actEditCut, actEditCopy, actEditPaste, actEditSelectAll,
                 Separator, actEditFind, actEditFindNext, actEditReplace, Separator, actEditUpperCase,
                 actEditLowerCase, Separator, actAddParagraph});
  // The Tools menu starts empty; InitializeForm fills it through the form set.
  mnuTools = new QMenu(u"&Tools"_s, this);
  mnuTools->setObjectName(u"mnuTools"_s);
  mnuAction = new QMenu(u"Act&ion"_s, this);
  mnuAction->setObjectName(u"mnuAction"_s);
  fill(mnuAction, {actActionStart, actActionStop, actActionPause, actActionRestart, Separator,
                   actActionCommit, actActionRollback, actActionAutoCommit, Separator, actActionReportOutput,
                   actActionAnalyze, actActionSpool});
  mnuFavorites = new QMenu(u"F&avorites"_s, this);
  mnuFavorites->setObjectName(u"mnuFavorites"_s);
  fill(mnuFavorites, {actFavoritesAdd, actFavoritesEdit, Separator});

  popSQL = new QMenu(this);
  popSQL->setObjectName(u"popSQL"_s);
  fill(popSQL, {actEditUndo, actEditRedo, Separator, actEditCut, actEditCopy, actEditPaste, actEditSelectAll,
                Separator, actEditFind, actEditFindNext, actEditReplace, Separator, actEditUpperCase,
                actEditLowerCase, actAddParagraph});
  popQueryResult = new QMenu(this);
  popQueryResult->setObjectName(u"popQueryResult"_s);
  fill(popQueryResult, {actEditCopy, actEditSelectAll, Separator, actEditFind, actEditFindNext});

  // Command states are refreshed just before a menu opens, since some, such as undo availability,
  // change without any signal reaching SetState.
  for (QMenu *menu : {mnuEdit, mnuAction, popSQL, popQueryResult})
    connect(menu, &QMenu::aboutToShow, this, &TfrmQuery::SetState);
  connect(mnuFavorites, &QMenu::aboutToShow, this, &TfrmQuery::mnuFavoritesClick);
}

// The toolbar carries the find, run, transaction and output commands, then an animated busy bar.
void TfrmQuery::CreateToolBar()
{
  m_toolBar = new QToolBar(u"ToolBar"_s, this);
  m_toolBar->setObjectName(u"ToolBar"_s);
  m_actions.AddTo(m_toolBar.data(), {actEditFind, actEditFindNext, actEditReplace, actAddParagraph, Separator,
                                     actActionStart, actActionStop, actActionPause, actActionRestart,
                                     Separator, actActionCommit, actActionRollback, actActionAutoCommit,
                                     Separator, actActionReportOutput, actActionAnalyze, actActionSpool});
  aniBusy = new QProgressBar;
  aniBusy->setObjectName(u"aniBusy"_s);
  // A 0..0 range gives the indeterminate, moving progress bar.
  aniBusy->setRange(0, 0);
  aniBusy->setTextVisible(false);
  aniBusy->setFixedWidth(48);
  m_busyAction = m_toolBar->addWidget(aniBusy);
  // The busy bar stays hidden until SetButtons reports a stop-able or busy run state.
  m_busyAction->setVisible(false);
}

QList<QMenu *> TfrmQuery::MergedMenus() const
{
  return {mnuEdit, mnuTools, mnuAction, mnuFavorites};
}

bool TfrmQuery::BusyShown() const
{
  // The toolbar's widget action may not exist yet, so it is null-checked first.
  return m_busyAction && m_busyAction->isVisible();
}

// ---------------------------------------------------------------- protocol

bool TfrmQuery::InitializeForm(TeFormOpenMode, const QString &)
{
  // The guard is tested after each call that can prompt; when it reads false the method returns
  // without touching members.
  const TcLifeGuard self(this);
  // The connection result is returned only at the end: the rest of the setup runs even when no
  // connection was made.
  const bool connected = CheckConnection(true);
  if (!self)
    return false;
  if (TcFormSet *formSet = FormSet()) {
    TcPreferenceList *preferences = formSet->Preferences();
    if (preferences)
      m_autoCommit = preferences->GetPrefSwitch(PrefTransactionAutoCommit);
    const TcMetaData *definition = GetMetaData();
    // Analyze is offered only when the definition has an ekFeature child named ANALYZE.
    m_analyzeAvailable = definition && definition->FindChildByType(ekFeature, u"ANALYZE"_s);
    formSet->BuildToolsMenu(mnuTools);
    formSet->SetupSQLEditor(mmoSQL);
    m_executor->SetPreferences(preferences);
    // The session logs through the same log handler as the form set's connection.
    if (formSet->Connection())
      m_session->SetOnLog(formSet->Connection()->OnLog());
  }
  // The grid reads through the console's own session, not the form set's connection.
  dbListView->SetConnection(m_session->GetADOConnection());
  dbListView->OnDisplayMessage = [this](TDBListView *, const QString &text) { onListViewMessage(text); };
  ApplyPreferences();
  SetState();
  return connected;
}

bool TfrmQuery::CheckConnection(bool connect)
{
  const TcLifeGuard self(this);
  // The form-level check comes first. A false result, or a guard that reads false, ends with false
  // before the session is touched.
  const bool result = TcForm::CheckConnection(connect);
  if (!self || !result)
    return false;
  // A session that cannot be opened again has said why: the action stops
  // here instead of failing once more on a closed session.
  if (!m_session->GetConnected())
    return OpenSession() && self;
  return true;
}

// Copies the form set's connection settings into the private session and connects it, beginning a
// session on success. A connect error is shown to the user, not thrown. Either way the runner is
// pointed at the session, and the result is whether it ended up connected.
bool TfrmQuery::OpenSession()
{
  TcFormSet *formSet = FormSet();
  if (!m_session->GetConnected() && formSet && formSet->Connection()) {
    m_session->Assign(formSet->Connection());
    try {
      if (m_session->Connect())
        BeginSession();
    } catch (const TcException &error) {
      TcPrompt::Exception(error.Message(), TePromptIcon::Error, this);
    }
  }
  m_executor->SetConnection(m_session.get());
  return m_session->GetConnected();
}

bool TfrmQuery::CloseForm()
{
  // A close is refused while anything runs, because the runner still uses the session.
  if (Running())
    return false;
  const TcLifeGuard self(this);
  // Settling may ask the user and may be declined, which keeps the console open.
  const bool settled = SettlePendingTransaction();
  if (!self || !settled)
    return false;
  dlgFind->hide();
  dlgReplace->hide();
  dbListView->Clear();
  if (m_session->GetConnected()) {
    // Work still open in the session is committed before disconnecting.
    CommitSession();
    try {
      m_session->Disconnect();
    } catch (const TcException &) {
      // The session is gone either way.
    }
  }
  m_executor->SetConnection(nullptr);
  dbListView->SetConnection(nullptr);
  dbListView->OnDisplayMessage = nullptr;
  m_session->SetOnLog({});
  mmoSQL->setLexer(nullptr);
  return true;
}

void TfrmQuery::SetOutputMode(TeOutputMode mode)
{
  // Nothing changes for eomUnchanged, for the current mode, or during a run.
  if (mode == eomUnchanged || mode == OutputMode() || Running())
    return;
  const TcLifeGuard self(this);
  if (mode == eomGrid) {
    // Uncommitted work is the user's to settle, as on closing; the grid
    // output then runs outside any transaction.
    const bool settled = SettlePendingTransaction();
    if (!self)
      return;
    // A declined settle, or a commit that fails, keeps the old mode and only refreshes the command
    // states.
    if (!settled || (m_session->InTransaction() && !CommitSession())) {
      SetState();
      return;
    }
  }
  TcForm::SetOutputMode(mode);
  // Text output works in a session begun here; grid output was left outside one.
  if (mode != eomGrid)
    BeginSession();
  dbListView->setVisible(mode == eomGrid);
  mmoQueryResult->setVisible(mode != eomGrid);
  // Both outputs are cleared, so a switch never shows results from the other mode.
  dbListView->Clear();
  m_output->Clear();
  SetState();
}

bool TfrmQuery::LoadSQL(const QString &sql, bool noRun)
{
  return LoadText(sql, noRun, false);
}

bool TfrmQuery::LoadScript(const QString &script, bool noRun)
{
  return LoadText(script, noRun, true);
}

// Appends the text below the current SQL, selects it, and optionally runs it. "select 1" becomes
// "select 1;". A text with a paragraph mark, or one ending in ';', is appended as given. Only
// generated scripts are passed to Run, and they are passed without the added ';'.
bool TfrmQuery::LoadText(const QString &sql, bool noRun, bool generated)
{
  // Trimming and adding one LF makes the appended text start on a fresh line, with no blank lines
  // between.
  const QString current = TrimText(mmoSQL->text()) + u'\n';
  mmoSQL->setText(current);
  // Text from the log or another tool runs as it was logged.
  QString incoming = TrimText(sql);
  // For empty incoming text, the trim of the current SQL has already been applied, and the method
  // returns false.
  if (incoming.isEmpty()) {
    SetState();
    return false;
  }
  const QString script = incoming;
  if (!incoming.contains(PilcrowChar) && !incoming.endsWith(u';'))
    incoming += u';';
  mmoSQL->append(incoming);
  // The selection starts at the fresh line and spans exactly the appended text, semicolon
  // included.
  EditorSelectIndexes(mmoSQL, int(current.size()), int(current.size() + incoming.size()));
  mmoSQL->ensureCursorVisible();
  SetState();
  if (!noRun)
    Run(generated ? script : QString());
  return true;
}

bool TfrmQuery::LoadFavorite(TcFavoriteItem *item, bool noRun)
{
  // A null item loads nothing and returns false.
  if (!item)
    return false;
  // Stored encoded by the console (XmlEncode); decoding gives the SQL back
  // exactly, so it is not expanded as a template would be.
  return LoadSQL(XmlDecode(item->GetSQL()), noRun);
}

void TfrmQuery::onPreferenceChange()
{
  ApplyPreferences();
  // The grid paints its colours itself, so it is repainted with the new ones.
  dbListView->viewport()->update();
}

// Applies wrap, colours and fonts from the preferences and does nothing without them. The same
// console font is made fixed width only for the output pane, so text columns line up there while
// the SQL keeps the chosen face.
void TfrmQuery::ApplyPreferences()
{
  TcPreferenceList *preferences = FormSet() ? FormSet()->Preferences() : nullptr;
  if (!preferences)
    return;
  mmoSQL->setWrapMode(preferences->GetPrefSwitch(PrefSqlConsoleWrapText) ? QsciScintilla::WrapWord
                                                                         : QsciScintilla::WrapNone);
  mmoQueryResult->setWrapMode(preferences->GetPrefSwitch(PrefSqlConsoleWrapOutput) ? QsciScintilla::WrapWord
                                                                                   : QsciScintilla::WrapNone);
  const auto color = [preferences](const TcColorPreference &preference) {
    return EditorColor(preferences->GetPrefColor(preference));
  };
  dbListView->SetColors(color(PrefGridBackgroundColor), color(PrefGridSelectedColumnColor),
                        color(PrefGridSelectionColor), color(PrefGridSelectedLineColor));

  const QFont consoleFont = PreferenceFont(preferences->GetPrefFont(PrefSqlConsoleFont), false);
  const QFont paneFont = PreferenceFont(preferences->GetPrefFont(PrefSqlConsoleFont), true);
  const QColor background = color(PrefConsoleBackgroundColor);
  const QColor textColor = EditorColor(preferences->GetPrefFont(PrefSqlConsoleFont).Color);
  // A lexer's styles govern how the SQL looks, so font and paper go through the lexer when there
  // is one. Paper -1 sets it for all of the lexer's styles.
  if (auto *lexer = qobject_cast<TcSqlLexer *>(mmoSQL->lexer())) {
    lexer->SetEditorFont(consoleFont, textColor);
    if (background.isValid()) {
      lexer->setDefaultPaper(background);
      lexer->setPaper(background, -1);
    }
  } else {
    mmoSQL->setFont(consoleFont);
    // An invalid colour from the preferences is skipped, and the editor keeps its own.
    if (textColor.isValid())
      mmoSQL->setColor(textColor);
    if (background.isValid())
      mmoSQL->setPaper(background);
  }
  mmoQueryResult->setFont(paneFont);
  if (textColor.isValid())
    mmoQueryResult->setColor(textColor);
  if (background.isValid())
    mmoQueryResult->setPaper(background);
  const TcFont gridFont = preferences->GetPrefFont(PrefSqlConsoleGridFont);
  dbListView->setFont(PreferenceFont(gridFont, false));
  dbListView->SetTextColor(EditorColor(gridFont.Color));
}

void TfrmQuery::FormActivate()
{
  const TcLifeGuard self(this);
  TcForm::FormActivate();
  if (!self)
    return;
  // m_active gates status-bar updates in onSelMove and makes FormDeactivate run once.
  m_active = true;
  // Save and Save As stay disabled: a console has nothing to save.
  SetMainMenuAction(emmClose, true, [this, self] {
    if (self)
      CloseWindow();
  });
  ShowToolBar(m_toolBar);
  // ShowToolBar may have ended the form, so the guard is read again before SetState.
  if (self)
    SetState();
}

void TfrmQuery::FormDeactivate()
{
  // A second deactivation without an activation between does nothing.
  if (!m_active)
    return;
  m_active = false;
  dbListView->ResetCellClick();
  SetStatusText({});
}

void TfrmQuery::onListViewMessage(const QString &text)
{
  SetStatusText(text);
}

// ---------------------------------------------------------------- state

bool TfrmQuery::Running() const
{
  // A run state without rsStart also counts as running, so commands that would clash with the
  // runner stay off even before it reports a non-idle state.
  return m_running || m_executor->State() != esIdle || !(m_runState & rsStart);
}

void TfrmQuery::SetAutoCommit(bool on)
{
  m_autoCommit = on;
  SetState();
}

bool TfrmQuery::TransactionsAllowed() const
{
  return FormSet() && FormSet()->IsFeatureEnabled(FeatureTransaction);
}

void TfrmQuery::SetButtons(TeRunState state)
{
  m_runState = state;
  SetState();
  // The run counts as busy while stop is offered or a busy flag is set; the busy indicator follows
  // that.
  const bool busy = state & (rsStop | rsBusy);
  if (m_busyAction)
    m_busyAction->setVisible(busy);
  // Paint the busy state before a statement blocks; user input waits for
  // the runner's own event processing.
  if (busy)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Enables and checks every command from the active control, the output mode, the run state and the
// transaction state. The active control is null as an editor when the grid is active, which turns
// off every text command except Copy.
void TfrmQuery::SetState()
{
  auto *editor = qobject_cast<QsciScintilla *>(m_activeControl.data());
  const bool inSql = editor && editor == mmoSQL;
  const bool selected = EditorHasSelection(editor);
  const bool editable = editor && !editor->isReadOnly();
  const bool textOutput = OutputMode() != eomGrid;
  const bool idle = !Running();
  const auto set = [this](TeAction id, bool enabled) { m_actions.SetEnabled(id, enabled); };
  const auto check = [this](TeAction id, bool checked) { m_actions.SetChecked(id, checked); };

  set(actActionStart, (m_runState & rsStart) && !m_running);
  set(actActionStop, bool(m_runState & rsStop));
  set(actActionPause, bool(m_runState & rsPause));
  set(actActionRestart, bool(m_runState & rsRestart));
  // Auto Commit applies only to text output with transactions allowed. In grid mode it shows
  // unchecked, whatever m_autoCommit holds.
  const bool autoCommitEnabled = textOutput && FormSet() && TransactionsAllowed();
  set(actActionAutoCommit, autoCommitEnabled);
  check(actActionAutoCommit, autoCommitEnabled && m_autoCommit);
  // Nothing else may use the session while a statement runs on it.
  const bool transactionOpen = autoCommitEnabled && !m_autoCommit && m_session->InTransaction() && idle;
  set(actActionCommit, transactionOpen);
  set(actActionRollback, transactionOpen);
  set(actActionReportOutput, idle);
  check(actActionReportOutput, !textOutput);
  set(actActionAnalyze, m_analyzeAvailable);
  check(actActionAnalyze, m_analyzeMode);
  set(actActionSpool, textOutput);
  check(actActionSpool, !m_spoolFileName.isEmpty());

  set(actEditCut, selected && editable);
  set(actEditCopy, selected || m_activeControl == dbListView);
  set(actEditPaste, inSql);
  set(actEditSelectAll, editor && editor->length() > 0);
  set(actEditUndo, inSql && mmoSQL->isUndoAvailable());
  set(actEditRedo, inSql && mmoSQL->isRedoAvailable());
  set(actEditFind, editor != nullptr);
  set(actEditFindNext, editor != nullptr && !m_findText.isEmpty());
  set(actEditReplace, inSql);
  set(actEditUpperCase, selected && editable);
  set(actEditLowerCase, selected && editable);
  set(actAddParagraph, true);
  set(actFavoritesEdit, true);
}

void TfrmQuery::onSelMove()
{
  SetState();
  auto *editor = qobject_cast<QsciScintilla *>(m_activeControl.data());
  // The status bar belongs to the active window: a caret moved by a text
  // loaded into an inactive console says nothing there.
  if (!editor || !m_active)
    return;
  const auto [position, virtualSpace] = CaretOf(editor);
  // A message about the last command (Replace All) stays until the caret moves.
  if (m_statusHeldAt) {
    // The held message stays only while the SQL editor's caret is exactly where it was held; any
    // other position drops the hold.
    if (*m_statusHeldAt == std::pair(position, virtualSpace) && editor == mmoSQL)
      return;
    m_statusHeldAt.reset();
  }
  const long line = editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, position);
  const long lineStart = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
  const long column = editor->SendScintilla(QsciScintillaBase::SCI_COUNTCHARACTERS, lineStart, position);
  SetStatusText(QString::asprintf("Line %ld, Col %ld", line + 1, column + virtualSpace + 1));
}

std::pair<long, long> TfrmQuery::CaretOf(QsciScintilla *editor)
{
  // The caret and its virtual space are read for the main selection, which is the one the status
  // bar reports.
  const long position = editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
  const long main = editor->SendScintilla(QsciScintillaBase::SCI_GETMAINSELECTION);
  const long virtualSpace =
      editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONNCARETVIRTUALSPACE, main);
  return {position, virtualSpace};
}

void TfrmQuery::SetActiveControl(QWidget *control)
{
  // Only the two editors and the grid can become active. Any other widget leaves the active
  // control as it was, but the command states are still refreshed.
  if (control == mmoSQL || control == mmoQueryResult || control == dbListView)
    m_activeControl = control;
  SetState();
}
