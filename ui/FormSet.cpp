/*
 * Implements the workspace. It holds one connection, one definition (TcMetaData), a schema cache,
 * a statement log, a highlighter and one window list per tool kind, and TcFormSetList holds the
 * workspaces themselves. OpenForm reuses or creates a tool window through the frame, then
 * attaches, initialises and logs it. FormClose detaches a window that agreed to close, and a
 * workspace left without windows removes itself from its owner list. That removal is deferred
 * while a BusyScope is open, or queued through the event loop. Many steps process events, so life
 * guards on the workspace and the window are checked after each step, and the operation ends when
 * either is gone.
 */
#include "ui/FormSet.h"

#include "engine/definitions/MetaData.h"
#include "engine/definitions/MetaDataPreferences.h"
#include "engine/running/Connection.h"
#include "engine/statements/Favorite.h"
#include "engine/statements/Schema.h"
#include "engine/statements/StatementList.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"
#include "ui/ControlAdapters.h"
#include "ui/Prompt.h"
#include "ui/SqlEditor.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

// The same day-fraction unit the log uses elsewhere: milliseconds / 86400000.
constexpr double MillisecondsPerDay = 86400000.0;

QString plainCaption(TeToolKind kind)
{
  // The kind's caption without its '&' accelerator marks, for messages and window captions.
  return QString(ToolKindCaptions[kind]).remove(u'&');
}

bool isPasswordKey(const QString &key)
{
  const QString k = key.trimmed();
  // The comparison ignores case and surrounding spaces, so "[ pwd ]" and "[PASSWORD]" both count
  // as password keys.
  return k.compare(u"PWD", Qt::CaseInsensitive) == 0 || k.compare(u"Password", Qt::CaseInsensitive) == 0;
}

} // namespace

QString DefaultTitleTemplate(const QString &connectionString)
{
  // The first key with a non-empty value picks the template: a string with Server but no Database
  // gives "[UID]@[Server]", and one with none of the three falls back to "[UID]@[Database]".
  for (const char *key : {"Database", "Server", "DSN"})
    if (!ConnectionStringValue(connectionString, QString::fromLatin1(key)).isEmpty())
      return u"[UID]@[%1]"_s.arg(QString::fromLatin1(key));
  return u"[UID]@[Database]"_s;
}

QString WorkspaceTitle(const QString &connectionString, const QString &titleTemplate)
{
  QString title;
  qsizetype pos = 0;
  // Each "[key]" is replaced by that key's value, and the text between placeholders is copied as
  // is. With UID=sa and Server=db1, "[UID]@[Server]" gives "sa@db1". An unmatched '[' stops the
  // scan, and the rest is copied literally after the loop.
  while (pos < titleTemplate.size()) {
    const qsizetype open = titleTemplate.indexOf(u'[', pos);
    const qsizetype close = open < 0 ? -1 : titleTemplate.indexOf(u']', open + 1);
    if (close < 0)
      break;
    title += QStringView(titleTemplate).sliced(pos, open - pos);
    const QString key = titleTemplate.sliced(open + 1, close - open - 1);
    // A password key adds nothing, so a password never shows in a title.
    if (!isPasswordKey(key))
      title += ConnectionStringValue(connectionString, key);
    pos = close + 1;
  }
  title += QStringView(titleTemplate).sliced(pos);
  return title;
}

// Keeps the workspace from being freed while one of its operations runs: an
// emptied workspace then leaves its list once the event loop is back.
class TcFormSet::BusyScope final
{
public:
  // The guard is taken on entry, so the destructor can tell whether the workspace was freed while
  // the operation ran.
  explicit BusyScope(TcFormSet &formSet) : m_formSet(formSet), m_alive(formSet.LifeGuard())
  {
    ++m_formSet.m_busy;
  }
  ~BusyScope()
  {
    // Only the outermost scope acts, when m_busy drops back to 0, and only if a release was asked
    // for meanwhile. Even then the release is queued, because callers further up the stack still
    // use the workspace.
    if (!m_alive || --m_formSet.m_busy > 0 || !m_formSet.m_releasePending)
      return;
    m_formSet.m_releasePending = false;
    m_formSet.ScheduleRelease();
  }
  Q_DISABLE_COPY_MOVE(BusyScope)

private:
  TcFormSet &m_formSet;
  TcLifeGuard m_alive;
};

TcFormSet::TcFormSet(TcBag *owner) : TcObject(owner)
{
  m_connection = std::make_unique<TcConnection>(this);
  // Statements the connection logs go into this workspace's log.
  m_connection->SetOnLog([this](const QString &text, quint8 flag, double elapsedDays) {
    return AddLogEntry(text, flag, elapsedDays);
  });
  m_connection->SetFormSet(this);
  m_metaData = std::make_unique<TcMetaData>();
  m_metaData->SetConnection(m_connection.get());
  m_schema = std::make_unique<TcSchema>();
  // One list per kind, indexed by the kind value, which lets GetFormList use a plain array lookup.
  for (int kind = 0; kind < ToolKindCount; ++kind)
    m_formLists[kind] = std::make_unique<TcFormList>(TeToolKind(kind));
  m_logEntries = std::make_unique<TcStatementList>();
  m_highlighter = std::make_unique<TExtendedSQLHighlighter>();
}

TcFormSet::~TcFormSet()
{
  // Set first: FormClose then parks closed windows, ShowLogEntry stops updating the log view, and
  // OpenForm, ReleaseWhenEmpty and FormDestroyed stop releasing.
  m_destroying = true;
  if (m_sqlLog)
    m_sqlLog->FormSetDestroyed(this);
  // The windows go first: they use the connection, the definition and the log
  // until their close protocol has run.
  for (auto &list : m_formLists)
    list->CloseAll();
  // Windows that closed during the loop above were parked by FormClose and are freed here, after
  // every list has been closed.
  for (TcForm *form : std::exchange(m_closedWhileDestroying, {}))
    form->DestroyWindow();
  // A window that refused stays open, detached.
  for (auto &list : m_formLists)
    while (list->GetCount() > 0) {
      // The window is detached so that its own destructor, run later, does not call FormDestroyed
      // on this freed workspace.
      list->GetForm(0)->m_formSet = nullptr;
      list->Delete(0);
    }
  // The log callback is cleared before the connection goes, so nothing it logs while going down
  // reaches this workspace.
  m_connection->SetOnLog({});
  m_connection.reset();
  m_metaData.reset();
  m_schema.reset();
  m_logEntries.reset();
  for (auto &list : m_formLists)
    list.reset();
  m_highlighter.reset();
}

bool TcFormSet::GetIsEmpty() const
{
  for (const auto &list : m_formLists)
    if (list && list->GetCount() > 0)
      return false;
  return true;
}

void TcFormSet::Clear()
{
  TcObject::Clear();
  m_metaData->Clear();
  // Another profile may be another product: its switches and schema are its own.
  m_metaData->SetPreferences(nullptr);
  m_schema->Clear();
}

QString TcFormSet::GetText() const
{
  const QString &connectionString = m_connection->ConnectionString();
  // Without a connection string, a source title is used, followed by the definition's RDBMS
  // attribute in parentheses when that attribute is set.
  if (connectionString.isEmpty() && !m_sourceTitle.isEmpty()) {
    const QString product = m_metaData->GetAttributeValue(u"RDBMS"_s);
    return product.isEmpty() ? m_sourceTitle : u"%1 (%2)"_s.arg(m_sourceTitle, product);
  }
  if (connectionString.isEmpty())
    return m_fileName;
  // The connect is logged before any window read the definition: its CAPTION
  // titles the workspace from the first entry on, not the default template.
  if (m_metaData->GetIsEmpty() && !m_connection->MetaFile().isEmpty())
    m_metaData->LoadFromFile(m_connection->MetaFile());
  const QString caption = u"CAPTION"_s;
  const QString titleTemplate = m_metaData->HasAttribute(caption) ? m_metaData->GetAttributeValue(caption)
                                                                  : DefaultTitleTemplate(connectionString);
  const QString title = WorkspaceTitle(connectionString, titleTemplate);
  // A template whose values are all empty falls back to the file name, when there is one.
  return title.isEmpty() && !m_fileName.isEmpty() ? m_fileName : title;
}

TcFormList *TcFormSet::GetFormList(TeToolKind kind) const
{
  // A kind at or beyond ToolKindCount has no list.
  return kind < ToolKindCount ? m_formLists[kind].get() : nullptr;
}

TcForm *TcFormSet::GetFirstForm(TeToolKind kind) const
{
  const TcFormList *list = GetFormList(kind);
  return list && list->GetCount() > 0 ? list->Forms().first() : nullptr;
}

bool TcFormSet::OpenForm(TeToolKind kind, TcFrameServices *owner, TeFormOpenMode mode,
                         const QString &fileName)
{
  if (m_destroying || kind >= ToolKindCount)
    return false;
  // Every kind but the SQL console is single-instance: an existing window is brought forward
  // instead of a new one being opened.
  if (kind != etlSQLConsole)
    if (TcForm *first = GetFirstForm(kind)) {
      GoToForm(first);
      return true;
    }

  // The busy scope keeps a window that closes during opening from freeing the workspace in the
  // middle of this method.
  const BusyScope busy(*this);
  const TcLifeGuard self = LifeGuard();
  QElapsedTimer timer;
  timer.start();
  const TcBusyCursor cursor(TcBusyCursor::Kind::AppStart);
  bool result = false;

  // File mode records the file name; any other mode loads the definition from the connection's
  // meta file, unless one is already loaded.
  if (mode == efmFile)
    m_fileName = fileName;
  else if (m_metaData->GetIsEmpty())
    m_metaData->LoadFromFile(m_connection->MetaFile());
  // Preferences are created once per definition; Clear resets them to null, so the next opening
  // creates them again.
  if (!m_metaData->GetPreferences()) {
    auto *preferences = new TcMetaDataPreferences(m_metaData.get());
    m_metaData->SetPreferences(preferences);
    LoadMetaDataPreferences(preferences);
  }
  // The schema is bound to the connection and the definition only while it is unloaded and a
  // definition exists.
  if (!m_schema->Loaded() && !m_metaData->GetIsEmpty()) {
    m_schema->SetConnection(m_connection.get());
    m_schema->SetMetaData(m_metaData.get());
  }
  LoadHighlighting();
  // A kind the definition does not support opens the Schema Explorer instead.
  if (!SupportsKind(kind))
    kind = etlSchemaExplorer;

  TcForm *window = nullptr;
  // etlStoredQueries never creates a window, so the result stays false.
  if (kind != etlStoredQueries) {
    window = owner ? owner->CreateToolWindow(kind) : nullptr;
    if (!window)
      TcPrompt::Information(
          u"The %1 is not available in this version of the program."_s.arg(plainCaption(kind)),
          TePromptIcon::Warning);
  }
  if (window) {
    const TcLifeGuard windowAlive = window->LifeGuard();
    // The window is first painted as it initializes, with its caption and
    // preferences: the progress text below processes events, which would
    // paint it once before, half set up.
    const QPointer<QWidget> widget = dynamic_cast<QWidget *>(window);
    if (widget)
      widget->setUpdatesEnabled(false);
    const auto paint = qScopeGuard([&widget] {
      if (widget)
        widget->setUpdatesEnabled(true);
    });
    // Each step below may process events; a window or workspace closed
    // meanwhile ends the opening.
    window->SetProgressText(u"Initializing Form.."_s);
    if (!self)
      return false;
    // The count is taken after "Initializing Form..", so later it rises only through the window's
    // own progress texts.
    const int progressTexts = window->ProgressTexts();
    if (windowAlive) {
      const QString caption = plainCaption(kind);
      window->SetCaption(caption);
      // The window is listed and attached before onPreferenceChange and the activation report, so
      // both of them find its workspace.
      m_formLists[kind]->Add(window);
      window->SetFormSet(this);
      window->onPreferenceChange();
      if (TcFormSetList *list = OwnerList())
        list->FormActivated(window);
      if (!self)
        return false;
      if (windowAlive) {
        // The final caption puts the workspace title in front of the kind, as "'<title>' - <kind
        // caption>".
        window->SetCaption(u"'%1' - %2"_s.arg(GetText(), caption));
        window->SetToolKind(kind);
        if (widget)
          widget->setUpdatesEnabled(true);
        result = window->InitializeForm(mode, fileName);
        if (!self)
          return false;
        // Loaded: the text goes, unless the window has put its own there.
        if (windowAlive && window->ProgressTexts() == progressTexts)
          window->SetProgressText({});
        if (!self)
          return false;
        if (windowAlive)
          window->FormActivate();
        if (!self)
          return false;
      }
      // Logged with status 0 even when InitializeForm failed or the window closed during
      // initialisation, as long as the workspace survived.
      AddLogEntry(caption + u" Loaded"_s, 0, double(timer.elapsed()) / MillisecondsPerDay);
    }
  }
  // Remembered so that OpenTool, ShowInTool and OpenFavorite open later windows in the same frame,
  // with the same file.
  m_lastOwner = owner;
  m_lastFileName = fileName;
  return result;
}

void TcFormSet::FormClose(TcForm *sender, TeCloseAction &action)
{
  if (!sender)
    return;
  const TcLifeGuard self = LifeGuard();
  const TcLifeGuard senderAlive = sender->LifeGuard();
  // CloseForm may process events, which is why both guards are checked right after it.
  const bool closes = sender->CloseForm();
  if (!self || !senderAlive || !closes)
    return;
  TcFormList *list = GetFormList(sender->ToolKind());
  // If the window is not found under its own kind, every list is searched.
  if (!list || !list->Remove(sender))
    for (auto &other : m_formLists)
      if (other->Remove(sender))
        break;
  // Detached before the toolkit frees it, so the window's destructor does not call FormDestroyed.
  sender->m_formSet = nullptr;
  action = ecaFree;
  if (m_destroying) {
    // While the workspace is being destroyed, closed windows are parked; the destructor frees
    // them.
    m_closedWhileDestroying.append(sender);
    return;
  }
  ReleaseWhenEmpty();
}

void TcFormSet::FormDestroyed(TcForm *form)
{
  for (auto &list : m_formLists)
    if (list)
      list->Remove(form);
  // Also dropped from the parked windows, so the destructor does not free it a second time.
  m_closedWhileDestroying.removeAll(form);
  // Whoever frees the window (the frame going down, say) may still be using
  // the workspace list: the emptied workspace leaves it from the event loop.
  if (!m_destroying && GetIsEmpty())
    ScheduleRelease();
}

void TcFormSet::ReleaseWhenEmpty()
{
  if (m_destroying || !GetIsEmpty())
    return;
  // While an operation runs, the release waits for the outermost BusyScope to end.
  if (m_busy > 0) {
    m_releasePending = true;
    return;
  }
  TcFormSetList *list = OwnerList();
  if (!list)
    return;
  if (m_sqlLog)
    m_sqlLog->ClearLog();
  // Remove frees this workspace, so nothing may touch a member after this line.
  if (list->IndexOf(this) >= 0)
    list->Remove(this); // frees this workspace
}

void TcFormSet::ScheduleRelease()
{
  QCoreApplication *app = QCoreApplication::instance();
  if (!app)
    return;
  // Queued to run once control is back in the event loop; the captured guard skips the call if the
  // workspace was freed first.
  QMetaObject::invokeMethod(
      app,
      [this, alive = LifeGuard()] {
        if (alive)
          ReleaseWhenEmpty();
      },
      Qt::QueuedConnection);
}

TcFormSetList *TcFormSet::OwnerList() const
{
  return dynamic_cast<TcFormSetList *>(Owner());
}

bool TcFormSet::CloseForms()
{
  const TcLifeGuard self = LifeGuard();
  for (int kind = 0; kind < ToolKindCount; ++kind) {
    m_formLists[kind]->CloseAll();
    // Gone with its last window: every window closed.
    if (!self)
      return true;
  }
  return GetIsEmpty();
}

bool TcFormSet::EnsureConnected(bool connect)
{
  return m_connection && m_connection->EnsureConnected(connect);
}

bool TcFormSet::OpenTool(TeToolKind kind)
{
  // Reopens with the last frame and file, in connect mode.
  return OpenForm(kind, m_lastOwner, efmConnect, m_lastFileName);
}

void TcFormSet::ShowTool(TeToolKind kind)
{
  if (TcForm *first = GetFirstForm(kind))
    GoToForm(first);
  else
    OpenTool(kind);
}

void TcFormSet::GoToForm(TcForm *form)
{
  const TcLifeGuard alive = form->LifeGuard();
  form->ShowForm();
  if (alive)
    form->ActivateForm();
}

TcForm *TcFormSet::ShowSQLInTool(TeToolKind kind, const QString &sql, TeOutputMode outputMode, bool noRun)
{
  return ShowInTool(kind, outputMode, [&sql, noRun](TcForm *window) { window->LoadSQL(sql, noRun); });
}

TcForm *TcFormSet::ShowScriptInTool(TeToolKind kind, const QString &script, TeOutputMode outputMode,
                                    bool noRun)
{
  return ShowInTool(kind, outputMode,
                    [&script, noRun](TcForm *window) { window->LoadScript(script, noRun); });
}

TcForm *TcFormSet::ShowInTool(TeToolKind kind, TeOutputMode outputMode,
                              const std::function<void(TcForm *window)> &load)
{
  const BusyScope busy(*this);
  const TcLifeGuard self = LifeGuard();
  // When no window of this kind exists, one is opened in internal mode.
  if (!GetFirstForm(kind))
    OpenForm(kind, m_lastOwner, efmInternal, m_lastFileName);
  if (!self)
    return nullptr;
  TcForm *window = GetFirstForm(kind);
  if (!window)
    return nullptr;
  const TcLifeGuard windowAlive = window->LifeGuard();
  window->ShowForm();
  // ShowForm may process events, so the window or the workspace may be gone after it.
  if (!windowAlive || !self)
    return nullptr;
  // eomUnchanged keeps the window's current output mode.
  if (outputMode != eomUnchanged)
    window->SetOutputMode(outputMode);
  load(window);
  if (!windowAlive || !self)
    return nullptr;
  window->ActivateForm();
  return windowAlive ? window : nullptr;
}

bool TcFormSet::SupportsKind(int kind) const
{
  return m_metaData->SupportsFeature(kind);
}

bool TcFormSet::IsFeatureEnabled(int feature) const
{
  // Features outside the known range, and every feature when no definition is loaded, count as
  // enabled. Otherwise a feature is off only when its element exists and its value is not "TRUE",
  // compared without regard to case.
  if (feature < 0 || feature > FeatureAsynchronous || m_metaData->GetIsEmpty())
    return true;
  const TcMetaData *element = m_metaData->FindChildByType(ekFeature, FeatureNames[feature]);
  return !element || element->GetValue().compare(u"TRUE", Qt::CaseInsensitive) == 0;
}

TcMetaData *TcFormSet::GetMetaData()
{
  // The definition is loaded on first use from the connection's meta file.
  if (m_metaData->GetIsEmpty() && m_connection)
    m_metaData->LoadFromFile(m_connection->MetaFile());
  return m_metaData.get();
}

TcSqlSyntax TcFormSet::SqlSyntax()
{
  return GetMetaData()->SqlSyntax();
}

TcSchema *TcFormSet::GetSchema()
{
  // The first use loads the schema; after a lost connection, it is reloaded once the connection is
  // back.
  if (!m_schema->Loaded())
    m_schema->Load();
  else if (m_schema->ConnectionLost() && m_connection && m_connection->GetConnected())
    ReloadSchema();
  return m_schema.get();
}

void TcFormSet::ReloadSchema()
{
  // A failed load's report may process events.
  const BusyScope busy(*this);
  const auto tell = [this](bool done) {
    for (const auto &list : m_formLists) {
      // A copy is iterated, and IndexOf skips windows that left during an earlier notification.
      const QList<TcForm *> forms = list->Forms();
      for (TcForm *form : forms)
        if (list->IndexOf(form) >= 0)
          form->onSchemaReload(done);
    }
  };
  tell(false);
  m_schema->Clear();
  m_schema->Load();
  tell(true);
}

void TcFormSet::SetDefinitionFile(const QString &fileName)
{
  m_fileName = fileName;
  m_connection->SetMetaFile(fileName);
}

bool TcFormSet::GetHeaderImage(QPixmap &image, int index) const
{
  if (!m_headerImageList || index < 0 || index >= m_headerImageList->size())
    return false;
  image = m_headerImageList->at(index);
  return true;
}

// ---- log

int TcFormSet::AddLogEntry(const QString &text, quint8 status, double elapsedDays)
{
  if (!m_logEntries)
    return -1;
  // The entry is added before parsing, so its index is known, and the entry stays in the log even
  // when parsing fails.
  auto *entry = new TcStatement(m_logEntries.get());
  const int index = m_logEntries->Add(entry);
  try {
    // The definition as far as it is loaded: logging never reads the file.
    entry->ParseSQL(0, text, m_metaData->SqlSyntax());
  } catch (const TcException &) {
    // Text the tokenizer cannot read (an open quote) is logged as it is.
    entry->SetValue(text);
    // simplified() collapses runs of whitespace and line breaks into single spaces.
    entry->SetSQLText(text.simplified());
  }
  entry->SetElapsed(elapsedDays);
  entry->SetStatus(status);
  ShowLogEntry(index);
  return index;
}

void TcFormSet::ShowLogEntry(int index)
{
  if (m_sqlLog && !m_destroying)
    m_sqlLog->UpdateLog(this, m_logEntries.get(), index);
}

TcForm *TcFormSet::SendLogEntry(TcStatement *entry, bool noRun)
{
  // Only entries still in this log are sent, and entries with status 0, the window-load lines, are
  // skipped.
  if (!entry || m_logEntries->IndexOf(entry) < 0 || entry->Status() == 0)
    return nullptr;
  // The statement is followed by a line break and a pilcrow (U+00B6) before it goes to the SQL
  // console.
  const QString text = entry->GetValue() + u"\r\n"_s + QChar(0x00B6);
  return ShowSQLInTool(etlSQLConsole, text, eomUnchanged, noRun);
}

TcFavorite *TcFormSet::Favorites() const
{
  return &TcFavorite::Shared();
}

void TcFormSet::FillFavoritesMenu(QMenu *menu)
{
  TcQtMenu control(menu, m_imageList);
  // The guard makes a menu click after the workspace was freed do nothing.
  Favorites()->FillMenu(control, [this, alive = LifeGuard()](int index) {
    if (alive)
      OpenFavorite(index);
  });
}

void TcFormSet::OpenFavorite(int favoriteIndex)
{
  TcFavorite *favorites = Favorites();
  if (favoriteIndex < 0 || favoriteIndex >= favorites->GetCount())
    return;
  TcFavoriteItem *item = favorites->Favorite(favoriteIndex);
  if (!item || (item->FavoriteType() != FavoriteSQL && item->FavoriteType() != FavoriteStatement))
    return;
  // Statement favorites go to the Query Builder and SQL favorites to the SQL console; every other
  // type was returned from above.
  const TeToolKind kind = item->FavoriteType() == FavoriteStatement ? etlQueryBuilder : etlSQLConsole;
  const BusyScope busy(*this);
  const TcLifeGuard self = LifeGuard();
  if (!GetFirstForm(kind))
    OpenForm(kind, m_lastOwner, efmInternal, m_lastFileName);
  // Opening processes events: the favorite may have been deleted meanwhile.
  if (!self || favorites->IndexOf(item) < 0)
    return;
  if (TcForm *window = GetFirstForm(kind))
    window->LoadFavorite(item, false);
}

void TcFormSet::ApplyPreferences()
{
  // The busy scope keeps a window closing during a notification from freeing the workspace
  // mid-loop.
  const BusyScope busy(*this);
  LoadHighlighting();
  for (const auto &list : m_formLists) {
    // A copy is iterated, and windows that left meanwhile are skipped.
    const QList<TcForm *> forms = list->Forms();
    for (TcForm *form : forms)
      if (list->IndexOf(form) >= 0)
        form->onPreferenceChange();
  }
}

// ---- SQL editors

void TcFormSet::LoadHighlighting()
{
  m_highlighter->Load(m_metaData.get(), m_preferences);
}

TcSqlLexer *TcFormSet::SetupSQLEditor(QsciScintilla *editor)
{
  return ::SetupSQLEditor(editor, m_highlighter.get());
}

// ---- TcFormSetList

TcFormSetList::TcFormSetList(TcBag *owner) : TcObject(owner) {}

int TcFormSetList::Add(TcBag *item)
{
  // Each add, delete and remove notifies with a null form.
  const int index = TcObject::Add(item);
  NotifyChange(nullptr);
  return index;
}

int TcFormSetList::Delete(int index)
{
  const int result = TcObject::Delete(index);
  NotifyChange(nullptr);
  return result;
}

int TcFormSetList::Remove(TcBag *item)
{
  const int result = TcObject::Remove(item);
  NotifyChange(nullptr);
  return result;
}

void TcFormSetList::NotifyChange(TcForm *form)
{
  if (m_onChange)
    m_onChange(form);
}

void TcFormSetList::FormActivated(TcForm *form)
{
  // A window is guarded only when one is given; a null form still notifies.
  const TcLifeGuard formAlive = form ? form->LifeGuard() : TcLifeGuard();
  const TcLifeGuard self = LifeGuard();
  NotifyChange(form);
  if (!self || !form || !formAlive)
    return;
  // The log view follows the workspace of the window that was activated.
  if (m_sqlLog && form->FormSet())
    m_sqlLog->SetFormSet(form->FormSet());
}

void TcFormSetList::ApplyPreferences()
{
  const TcLifeGuard self = LifeGuard();
  for (int i = 0; i < GetCount(); ++i) {
    if (TcFormSet *formSet = FormSet(i))
      formSet->ApplyPreferences();
    // Stops when applying preferences freed the list itself.
    if (!self)
      return;
  }
}

bool TcFormSetList::CloseForms()
{
  const TcLifeGuard self = LifeGuard();
  // Backwards, with the index checked again, because closing may remove workspaces from the list.
  for (int i = GetCount() - 1; i >= 0; --i) {
    if (i >= GetCount())
      continue;
    if (TcFormSet *formSet = FormSet(i))
      formSet->CloseForms();
    if (!self)
      return true;
  }
  // True only when every remaining workspace has no windows left.
  for (int i = 0; i < GetCount(); ++i)
    if (const TcFormSet *formSet = FormSet(i); formSet && !formSet->GetIsEmpty())
      return false;
  return true;
}
