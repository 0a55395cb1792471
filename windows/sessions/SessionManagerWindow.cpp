/*
 * Builds the Session Manager window: a vertical splitter with the session grid above and, below
 * it, a title label over the grid of the selected session's objects. onRefresh reruns the session
 * query and clears the lower pane, lvSessionsChange loads the objects of a newly selected row, and
 * onDropLockClick runs the delete statement, waits for the session to vanish, then refreshes.
 * These three set m_busy through TcBusyFlag so that a call arriving meanwhile returns at once.
 * After any step that can run events, a TcLifeGuard check confirms the window still exists. A
 * preference-driven timer calls onRefresh, and CloseForm stops it and detaches both grids from the
 * connection.
 */
#include "windows/sessions/SessionManagerWindow.h"

#include "engine/definitions/MetaData.h"
#include "engine/running/Connection.h"
#include "engine/running/Execute.h"
#include "engine/running/LifeGuard.h"
#include "foundation/PreferenceLib.h"
#include "foundation/Vocabulary.h"
#include "platform/Exception.h"
#include "ui/ControlAdapters.h"
#include "ui/FormSet.h"
#include "ui/PreferencePanel.h"
#include "ui/Prompt.h"
#include "ui/ResultGrid.h"
#include "ui/SqlEditor.h"
#include "windows/frame/Icons.h"
#include "windows/frame/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

// Sets Busy for one operation and clears it on every path.
class TcBusyFlag final
{
public:
  // The constructor raises the flag and the destructor lowers it, so early returns and exceptions
  // also clear it. Callers test the flag before making one, so instances never nest.
  explicit TcBusyFlag(bool &flag) : m_flag(flag) { m_flag = true; }
  ~TcBusyFlag() { m_flag = false; }
  Q_DISABLE_COPY_MOVE(TcBusyFlag)

private:
  // Refers to the owner's member, so an instance must not outlive the window.
  bool &m_flag;
};

// Creates a read-only grid with single-row selection, so selectedRows() yields at most one row.
TDBListView *NewGrid(QWidget *parent, const QString &name)
{
  auto *grid = new TDBListView(parent);
  grid->setObjectName(name);
  grid->SetIsUpdatable(false);
  // The query runs on a worker: a slow server leaves the window responsive.
  grid->SetIsAsynchronous(true);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  return grid;
}

} // namespace

TfrmSessionManager::TfrmSessionManager(TcFrameServices *mainForm, QWidget *parent)
    : TcFormWindow(mainForm, parent)
{
  setObjectName(u"frmSessionManager"_s);
  resize(720, 460);
  actRefresh = new QAction(u"&Refresh"_s, this);
  actRefresh->setToolTip(u"Refresh Session List"_s);
  actRefresh->setShortcut(QKeySequence(Qt::Key_F5));
  // F5 fires only while focus is inside this window, not anywhere in the frame.
  actRefresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // The icon is set only when the services object is a TfrmMain whose image list actually has the
  // Refresh index.
  if (auto *frame = dynamic_cast<TfrmMain *>(mainForm);
      frame && ActionImage::Refresh < frame->ImageList().size())
    actRefresh->setIcon(SharedIcon(frame->ImageList().at(ActionImage::Refresh)));
  actDelete = new QAction(u"Delete Session"_s, this);
  actDelete->setToolTip(u"Delete Session"_s);
  // Starts disabled; SetState enables it once a row is selected.
  actDelete->setEnabled(false);
  addAction(actRefresh);
  connect(actRefresh, &QAction::triggered, this, &TfrmSessionManager::onRefresh);
  connect(actDelete, &QAction::triggered, this, &TfrmSessionManager::onDropLockClick);

  mnuTools = new QMenu(u"&Tools"_s, this);
  mnuAction = new QMenu(u"A&ction"_s, this);
  mnuAction->addAction(actRefresh);
  mnuAction->addAction(actDelete);
  mnuFavorites = new QMenu(u"F&avorites"_s, this);
  mnuFavorites->addAction(u"&Add"_s)->setEnabled(false);
  mnuFavorites->addAction(u"&Edit"_s)->setEnabled(false);
  mnuFavorites->addSeparator();

  m_toolBar = new QToolBar(u"Session Manager"_s, this);
  m_toolBar->addAction(actRefresh);
  m_toolBar->addAction(actDelete);

  lvSessions = NewGrid(this, u"lvSessions"_s);
  // Right-clicking the grid shows the Refresh and Delete actions added just below.
  lvSessions->setContextMenuPolicy(Qt::ActionsContextMenu);
  lvSessions->addAction(actRefresh);
  lvSessions->addAction(actDelete);
  auto *lower = new QWidget(this);
  m_title = new QLabel(lower);
  m_title->setTextFormat(Qt::PlainText);
  lvSessionObjects = NewGrid(lower, u"lvSessionObjects"_s);
  auto *lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  lowerLayout->addWidget(m_title);
  lowerLayout->addWidget(lvSessionObjects);
  auto *splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(lvSessions);
  splitter->addWidget(lower);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter);

  // Placeholder interval; onPreferenceChange replaces it and decides whether the timer runs.
  m_timer.setInterval(30000);
  connect(&m_timer, &QTimer::timeout, this, &TfrmSessionManager::onRefresh);
  connect(lvSessions->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { lvSessionsChange(); });
}

TfrmSessionManager::~TfrmSessionManager()
{
  m_timer.stop();
}

void TfrmSessionManager::Install()
{
  TfrmMain::SetToolWindowFactory(etlSessionManager,
                                 [](TfrmMain &frame) -> TcForm * { return new TfrmSessionManager(&frame); });
}

QList<QMenu *> TfrmSessionManager::MergedMenus() const
{
  return {mnuTools, mnuAction, mnuFavorites};
}

// ---------------------------------------------------------------- protocol

bool TfrmSessionManager::InitializeForm(TeFormOpenMode, const QString &)
{
  TcFormSet *workspace = FormSet();
  if (!workspace)
    return false;
  // EnsureConnected can run events, so the window or its form set may be gone when it returns; the
  // next check then reports failure.
  const TcLifeGuard self(this);
  const bool connected = workspace->EnsureConnected(true);
  if (!self || !FormSet())
    return false;
  workspace->BuildToolsMenu(mnuTools);
  DockToolBar(m_toolBar);
  // When not connected, both grids get a null connection; the window is still built but
  // InitializeForm returns false.
  AdoConnection *connection =
      connected && workspace->Connection() ? workspace->Connection()->GetADOConnection() : nullptr;
  lvSessions->SetConnection(connection);
  lvSessionObjects->SetConnection(connection);
  SetupColumns(lvSessions, SessionTemplate);
  SetupColumns(lvSessionObjects, SessionObjectTemplate);
  onPreferenceChange();
  onRefresh();
  return connected;
}

bool TfrmSessionManager::CloseForm()
{
  // The timer stops first so that no tick restarts a query while the grids are halted and
  // detached.
  m_timer.stop();
  lvSessions->Stop();
  lvSessionObjects->Stop();
  lvSessions->SetConnection(nullptr);
  lvSessionObjects->SetConnection(nullptr);
  return true;
}

bool TfrmSessionManager::LoadSQL(const QString &, bool)
{
  return true;
}

bool TfrmSessionManager::LoadFavorite(TcFavoriteItem *, bool)
{
  return true;
}

void TfrmSessionManager::onPreferenceChange()
{
  TcPreferenceList *preferences = FormSet() ? FormSet()->Preferences() : nullptr;
  if (!preferences)
    return;
  // A timer of no interval would refresh without pause.
  m_timer.setInterval(std::max(1, preferences->GetPrefNumber(PrefSessionTimeInterval).value_or(60)) * 1000);
  if (preferences->GetPrefSwitch(PrefSessionEnabledTimer))
    m_timer.start();
  else
    m_timer.stop();
  // An invalid colour leaves both grids' backgrounds as they are.
  if (const QColor color = EditorColor(preferences->GetPrefColor(PrefSessionGridBackgroundColor));
      color.isValid())
    for (TDBListView *grid : {lvSessions, lvSessionObjects})
      grid->SetBackgroundColor(color);
  const TcFont font = preferences->GetPrefFont(PrefSessionGridFont);
  for (TDBListView *grid : {lvSessions, lvSessionObjects}) {
    grid->setFont(PreferenceQFont(font));
    grid->SetTextColor(EditorColor(font.Color));
  }
}

void TfrmSessionManager::FormActivate()
{
  TcForm::FormActivate();
  m_toolBar->setMinimumWidth(46);
  ShowToolBar(m_toolBar);
  // Each activation reloads the list, subject to the busy check in onRefresh.
  onRefresh();
}

void TfrmSessionManager::FormDeactivate()
{
  SetStatusText({});
}

// ---------------------------------------------------------------- lists

TcMetaData *TfrmSessionManager::Template(const QString &type) const
{
  return FindSessionTemplate(FormSet() ? FormSet()->MetaData() : nullptr, type);
}

void TfrmSessionManager::SetupColumns(TDBListView *grid, const QString &type)
{
  const QList<TcSessionColumn> columns = SessionColumns(Template(type));
  // Clearing first stops widths or captions from an earlier template lingering on columns past the
  // new count.
  grid->ClearColumnSettings();
  for (int i = 0; i < columns.size(); ++i) {
    grid->SetColumnWidthChars(i, columns.at(i).WidthChars);
    grid->SetColumnCaption(i, columns.at(i).Caption);
  }
}

int TfrmSessionManager::SelectedRow() const
{
  // Uses the selection, not the current index, so a current row alone counts as none.
  const QModelIndexList selected = lvSessions->selectionModel()->selectedRows();
  return selected.isEmpty() ? -1 : selected.first().row();
}

QList<TcSessionValue> TfrmSessionManager::RowValues() const
{
  const int row = SelectedRow();
  if (row < 0)
    return {};
  // Collects the display text of every column; SessionRowValues pairs the cells with the
  // template's columns by position.
  QStringList cells;
  const QAbstractItemModel *model = lvSessions->model();
  for (int column = 0; column < model->columnCount(); ++column)
    cells << model->index(row, column).data().toString();
  return SessionRowValues(Template(SessionTemplate), cells);
}

void TfrmSessionManager::onQuery(TDBListView *grid, const QString &type, const QList<TcSessionValue> &row)
{
  TcMetaData *node = Template(type);
  // Without a template or form set the grid keeps its contents; an empty SQL result does the same.
  if (!node || !FormSet())
    return;
  try {
    const QString sql = EvaluateSessionTemplate(node, row, true);
    if (sql.isEmpty())
      return;
    if (TcConnection *connection = FormSet()->Connection())
      connection->LogStatement(sql, 0);
    grid->Open(sql);
  } catch (const std::exception &failure) {
    // TcException supplies its own message; other exceptions' what() text is decoded as local
    // 8-bit.
    const auto *own = dynamic_cast<const TcException *>(&failure);
    const QString text = own ? own->Message() : QString::fromLocal8Bit(failure.what());
    TcPrompt::Message(u"Execution failed: %1"_s.arg(text.trimmed()), TcPrompt::CaptionError,
                      TePromptIcon::Warning, this);
  }
}

void TfrmSessionManager::onRefresh()
{
  // A timer tick that arrives during another query or a deletion is dropped, not queued.
  if (m_busy)
    return;
  const TcLifeGuard self(this);
  {
    TcBusyFlag busy(m_busy);
    // Forgetting the last row makes the next selection reload objects even if it has the same
    // index.
    m_lastRow = -1;
    onQuery(lvSessions, SessionTemplate, {});
    // onQuery can show a message box, during which the window may close.
    if (!self)
      return;
    lvSessionObjects->Clear();
    m_title->clear();
  }
  // Runs after the busy flag is lowered.
  SetState();
}

void TfrmSessionManager::lvSessionsChange()
{
  const TcLifeGuard self(this);
  // Pending events run first; a false result means the window went meanwhile.
  if (!self.PumpEvents())
    return;
  const int row = SelectedRow();
  // Skipped while busy, with no selection, or when the objects already shown belong to this row.
  if (!m_busy && row >= 0 && row != m_lastRow) {
    TcBusyFlag busy(m_busy);
    const QList<TcSessionValue> values = RowValues();
    m_title->setText(EvaluateSessionTemplate(Template(SessionObjectTitleTemplate), values, false) + u' ');
    // Without an objects template only the title changes, and m_lastRow stays as it was.
    if (Template(SessionObjectTemplate)) {
      lvSessionObjects->CloseRecordset();
      onQuery(lvSessionObjects, SessionObjectTemplate, values);
      if (!self)
        return;
      // Recorded only after the query, so a closed window leaves nothing half-updated.
      m_lastRow = row;
    }
  }
  SetState();
}

void TfrmSessionManager::onDropLockClick()
{
  if (m_busy || SelectedRow() < 0 || !FormSet())
    return;
  const TcLifeGuard self(this);
  // Remembers the confirmation so the refresh can run after the busy block; inside it, onRefresh
  // would return at once.
  bool asked = false;
  {
    TcBusyFlag busy(m_busy);
    const QList<TcSessionValue> session = RowValues();
    const QString statement = EvaluateSessionTemplate(Template(SessionDeleteTemplate), session, false);
    if (statement.isEmpty()) {
      // The definition offers no statement for this session (the one this
      // window works on, for one).
      if (Template(SessionDeleteTemplate))
        TcPrompt::Message(u"The selected session cannot be deleted."_s, TcPrompt::CaptionInformation,
                          TePromptIcon::Warning, this);
    } else if (TcPrompt::AskYesNo(u"Delete Session?"_s, TcPrompt::CaptionInformation,
                                  TePromptIcon::Information, this)) {
      asked = true;
      // AskYesNo runs a modal loop, so the window may have closed while the question was open.
      if (!self)
        return;
      TcExecute runner;
      runner.SetConnection(FormSet()->Connection());
      // Runs synchronously so that the errors are complete before they are checked.
      runner.SetAsynchronous(false);
      try {
        AdoRecordsetPtr result = runner.OpenQuery(statement);
        if (result && (result->State() & adStateOpen))
          result->Close();
      } catch (const std::exception &) {
        // The runner collects the failure among its errors.
      }
      // After an error there is no wait, but the list is still refreshed below.
      if (const QString errors = runner.GetErrors().trimmed(); !errors.isEmpty()) {
        TcPrompt::Message(u"An error occured: '%1'"_s.arg(errors), TcPrompt::CaptionInformation,
                          TePromptIcon::Warning, this);
      } else if (!WaitUntilGone(SessionKeyValues(Template(SessionDeleteTemplate), session))) {
        // The window is gone, so no member may be touched.
        return;
      }
    }
  }
  if (!self)
    return;
  if (asked)
    onRefresh();
  SetState();
}

bool TfrmSessionManager::WaitUntilGone(const QList<TcSessionValue> &session)
{
  TcMetaData *sessions = Template(SessionTemplate);
  // Evaluates the full session list with no row values, the same query the upper grid runs.
  const QString sql = EvaluateSessionTemplate(sessions, {}, true);
  if (sql.isEmpty() || !FormSet())
    return true;
  const TcLifeGuard self(this);
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    TcExecute runner;
    runner.SetConnection(FormSet()->Connection());
    runner.SetAsynchronous(false);
    QList<QStringList> rows;
    try {
      AdoRecordsetPtr result = runner.OpenQuery(sql);
      // With no open recordset there is nothing to compare, so the session counts as gone.
      if (!result || !(result->State() & adStateOpen))
        return true;
      while (!result->Eof()) {
        QStringList cells;
        for (int i = 0; i < result->Fields().Count(); ++i) {
          AdoField &field = result->Fields().Item(i);
          // Null fields become empty strings, so they compare like empty cells.
          cells << (FieldIsNull(field) ? QString() : FieldValueText(field));
        }
        rows << cells;
        result->MoveNext();
      }
      result->Close();
    } catch (const std::exception &) {
      // The refresh that follows says what is wrong.
      return true;
    }
    // Stops once the session is absent or 3000 ms have passed; with 50 ms sleeps plus query time,
    // that means at most about 60 passes.
    if (!SessionListed(sessions, rows, session) || waited.elapsed() >= DeleteWaitMilliseconds)
      return true;
    QThread::msleep(50);
    // The sleep blocks the GUI thread, so pending events run between passes; false means the
    // window closed.
    if (!self.PumpEvents() || !FormSet())
      return false;
  }
}

void TfrmSessionManager::SetState()
{
  // Delete is enabled only while a session row is selected.
  actDelete->setEnabled(SelectedRow() >= 0);
}
