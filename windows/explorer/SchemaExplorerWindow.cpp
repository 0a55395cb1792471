#include "windows/explorer/SchemaExplorerWindow.h"

#include "engine/definitions/MetaData.h"
#include "engine/definitions/MetaDataXml.h"
#include "engine/instances/Data.h"
#include "engine/instances/ProcessAlert.h"
#include "engine/instances/ReverseEngineer.h"
#include "engine/instances/SchemaExplorer.h"
#include "engine/instances/SchemaExplorerOperations.h"
#include "engine/instances/SchemaReading.h"
#include "engine/running/Connection.h"
#include "foundation/PreferenceLib.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"
#include "platform/ado/AdoConnection.h"
#include "ui/ControlAdapters.h"
#include "ui/FindDialog.h"
#include "ui/FormSet.h"
#include "ui/GraphLoad.h"
#include "ui/GraphPanel.h"
#include "ui/Prompt.h"
#include "ui/SqlEditor.h"
#include "windows/explorer/SchemaExplorerPages.h"
#include "windows/frame/Icons.h"
#include "windows/frame/MainWindow.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <exception>
#include <iterator>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// How deep the definition is searched for an export statement.
constexpr int DefinitionDepth = 64;

// How long the object tree grows between two event processings, in ms: on
// a loaded machine a step overruns this by a batch of display texts.
constexpr qint64 TreeStep = 40;
// The display texts worked out at a time, on several threads (a text costs
// tens of microseconds).
constexpr qsizetype TextBatch = 1024;

// The actions' object names, by TfrmData::TeAction.
const char *const ActionNames[] = {"actEditUndo",      "actEditCut",    "actEditCopy",     "actEditPaste",
                                   "actEditSelectAll", "actEditFind",   "actEditFindNext", "actRefresh",
                                   "actExecute",       "actExecuteAll", "actExport",       "actImport",
                                   "actTranslate",     "actExpand",     "actCollapse",     "actObjectCreate",
                                   "actObjectEdit",    "actObjectDrop", "actViewContent",  "actTextQuery",
                                   "actGridQuery",     "actGraph2D",    "actGraph3D",      "actContinueDraw",
                                   "actOptions",       "actAlertsCopy"};
static_assert(std::size(ActionNames) == TfrmData::ActionCount);

constexpr TfrmData::TeAction Separator = TfrmData::TcActions::Separator;

} // namespace

namespace {

TcGraphRootAttributes GraphRootAttributes(const TcData &root)
{
  return {root.GetTag(), root.X(), root.Y(), root.Icon()};
}

} // namespace

QString MessageOf(const std::exception &failure)
{
  if (const auto *own = dynamic_cast<const TcException *>(&failure))
    return own->Message();
  return QString::fromLocal8Bit(failure.what());
}

TfrmData::TfrmData(TcFrameServices *mainForm, QWidget *parent)
    : TcFormWindow(mainForm, parent), m_frame(dynamic_cast<TfrmMain *>(mainForm)),
      m_frameObject(dynamic_cast<QObject *>(mainForm))
{
  setObjectName(u"frmData"_s);
  resize(760, 520);
  m_instanceTree = std::make_unique<TcData>();
  m_schemaReading = std::make_unique<TcSchemaReading>();
  // The walk's end wakes the wait for it at once. The window outlives the
  // worker (its destructor waits for it), and a call still queued when the
  // window goes is dropped with it.
  m_schemaReading->SetOnDone([this] {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (m_readingWait)
            m_readingWait->quit();
        },
        Qt::QueuedConnection);
  });
  m_documentsPoll.setInterval(10);
  connect(&m_documentsPoll, &QTimer::timeout, this, [this] {
    if (!m_schemaReading->DocumentsDone())
      return;
    // A close that waited for them goes on instead.
    const bool closing = m_closeWhenIdle;
    EndDocuments();
    if (!closing && m_graphPending && m_pageControl->currentIndex() == pgGraph)
      BuildGraph();
  });
  m_timerGraph.setSingleShot(true);
  m_timerGraph.setInterval(ScriptDelay);
  connect(&m_timerGraph, &QTimer::timeout, this, [this] {
    m_timerGraph.stop();
    ShowSelection();
  });

  CreateActions();
  CreateMenus();
  CreateControls();
  CreateToolBar();

  // A frame that closes cancels the alert computation first, so that its
  // windows can close; when it stays open after all, the alerts are computed
  // again.
  if (m_frameObject)
    m_frameObject->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
    for (QWidget *widget : {old, now})
      if (widget &&
          (widget == mmoOutput || widget == m_errorPage->Statement() || widget == m_alertPage->Details())) {
        SetState();
        return;
      }
  });
}

TfrmData::~TfrmData()
{
  m_closing = true;
  // The workers read the instance tree and the definition: they go first.
  m_schemaReading.reset();
  m_alertWorker.reset();
  m_timerGraph.stop();
  disconnect(qApp, nullptr, this, nullptr);
  m_alertPage->Clear();
  if (m_instanceTree)
    m_instanceTree->SetOnDisplay({});
  ClearObjectTree();
}

void TfrmData::Install()
{
  TfrmMain::SetToolWindowFactory(etlSchemaExplorer,
                                 [](TfrmMain &frame) -> TcForm * { return new TfrmData(&frame); });
}

// ---------------------------------------------------------------- construction

QAction *TfrmData::NewAction(TeAction id, const QString &caption, const QKeySequence &shortcut, int image)
{
  auto *action = m_actions.Add(id, new QAction(caption, this));
  action->setObjectName(QString::fromLatin1(ActionNames[id]));
  action->setToolTip(QString(caption).remove(QLatin1Char('&')));
  if (!shortcut.isEmpty()) {
    action->setShortcut(shortcut);
    // The keys act wherever the focus is inside this window, and nowhere
    // else: the other tool windows use the same keys.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(action);
  }
  if (image >= 0)
    if (m_frame && image < m_frame->ImageList().size())
      action->setIcon(SharedIcon(m_frame->ImageList().at(image)));
  return action;
}

void TfrmData::CreateActions()
{
  const std::pair<TeAction, TeClipboardAction> clipboard[] = {{actEditUndo, ecbUndo},
                                                              {actEditCut, ecbCut},
                                                              {actEditCopy, ecbCopy},
                                                              {actEditPaste, ecbPaste},
                                                              {actEditSelectAll, ecbSelectAll}};
  NewAction(actEditUndo, u"&Undo"_s, QKeySequence(Qt::CTRL | Qt::Key_Z), ActionImage::Undo);
  NewAction(actEditCut, u"Cu&t"_s, QKeySequence(Qt::CTRL | Qt::Key_X), ActionImage::Cut);
  NewAction(actEditCopy, u"&Copy"_s, QKeySequence(Qt::CTRL | Qt::Key_C), ActionImage::Copy);
  NewAction(actEditPaste, u"&Paste"_s, QKeySequence(Qt::CTRL | Qt::Key_V), ActionImage::Paste);
  NewAction(actEditSelectAll, u"Select &All"_s, QKeySequence(Qt::CTRL | Qt::Key_A));
  for (const auto &[id, command] : clipboard)
    connect(m_actions[id], &QAction::triggered, this, [this, command] { ClipboardAction(command); });
  connect(NewAction(actEditFind, u"&Find"_s, QKeySequence(Qt::CTRL | Qt::Key_F)), &QAction::triggered, this,
          &TfrmData::actEditFindExecute);
  connect(NewAction(actEditFindNext, u"Find &Next"_s, QKeySequence(Qt::Key_F3)), &QAction::triggered, this,
          &TfrmData::onFindNext);
  connect(NewAction(actRefresh, u"&Refresh"_s, QKeySequence(Qt::Key_F5), ActionImage::Refresh),
          &QAction::triggered, this, &TfrmData::onRefresh);
  connect(NewAction(actExecute, u"&Execute"_s), &QAction::triggered, this, &TfrmData::onExecute);
  connect(NewAction(actExecuteAll, u"Execute All"_s), &QAction::triggered, this, &TfrmData::onExecuteAll);
  NewAction(actExport, u"E&xport"_s);
  NewAction(actImport, u"&Import"_s);
  connect(NewAction(actTranslate, u"Tra&nslate"_s), &QAction::triggered, this, &TfrmData::onTranslate);
  connect(NewAction(actExpand, u"E&xpand"_s), &QAction::triggered, this, &TfrmData::onExpand);
  connect(NewAction(actCollapse, u"C&ollapse"_s), &QAction::triggered, this, &TfrmData::onCollapse);
  connect(NewAction(actObjectCreate, u"&Create Object"_s), &QAction::triggered, this,
          &TfrmData::actObjectCreateExecute);
  connect(NewAction(actObjectEdit, u"E&dit Object"_s, QKeySequence(Qt::Key_F2)), &QAction::triggered, this,
          &TfrmData::actObjectEditExecute);
  connect(NewAction(actObjectDrop, u"D&rop Object"_s, QKeySequence(Qt::Key_Delete)), &QAction::triggered,
          this, &TfrmData::OnDropObject);
  // The content button shows the image of the tool its default item opens.
  connect(
      NewAction(actViewContent, u"&Content"_s, QKeySequence(Qt::CTRL | Qt::Key_E), ActionImage::SqlConsole),
      &QAction::triggered, this, [this] { onDisplayContent(m_contentMode, false); });
  auto *contentGroup = new QActionGroup(this);
  for (QAction *item : {NewAction(actTextQuery, u"&Text Query"_s, {}, ActionImage::SqlConsole),
                        NewAction(actGridQuery, u"&Grid Query"_s, {}, ActionImage::QueryBuilder)}) {
    item->setCheckable(true);
    contentGroup->addAction(item);
  }
  m_actions[actTextQuery]->setChecked(true);
  connect(m_actions[actTextQuery], &QAction::triggered, this, [this] { onDisplayContent(0, false); });
  connect(m_actions[actGridQuery], &QAction::triggered, this, [this] { onDisplayContent(1, false); });
  auto *graphGroup = new QActionGroup(this);
  QAction *twoDimensional = NewAction(actGraph2D, u"2-Dimensional"_s);
  twoDimensional->setCheckable(true);
  twoDimensional->setChecked(true);
  graphGroup->addAction(twoDimensional);
  NewAction(actGraph3D, u"3-Dimensional"_s)->setEnabled(false);
  connect(NewAction(actContinueDraw, u"&Continue Draw"_s), &QAction::triggered, this,
          &TfrmData::popGraphPanelContinueDrawClick);
  connect(NewAction(actOptions, u"O&ptions"_s), &QAction::triggered, this, &TfrmData::onDisplayOptions);
  connect(NewAction(actAlertsCopy, u"Copy"_s), &QAction::triggered, this, &TfrmData::popAlertsCopyClick);

  connect(m_actions[actExport], &QAction::triggered, this, &TfrmData::onExportContent);
  connect(m_actions[actImport], &QAction::triggered, this, &TfrmData::onImportContent);
}

void TfrmData::CreateMenus()
{
  const auto add = [this](QMenu *menu, std::initializer_list<TeAction> ids) { m_actions.AddTo(menu, ids); };
  const auto menu = [this](const char *name, const QString &caption) {
    auto *result = new QMenu(caption, this);
    result->setObjectName(QString::fromLatin1(name));
    return result;
  };

  mnuObjectsCreate = menu("mnuObjectsCreate", u"&Create Object"_s);
  popObjectsCreate = menu("popObjectsCreate", QString());
  mnuGraph = menu("mnuGraph", u"&Graph"_s);
  add(mnuGraph, {actGraph2D, actGraph3D, actContinueDraw});
  mnuContent = menu("mnuContent", u"Co&ntent"_s);
  add(mnuContent, {actTextQuery, actGridQuery});
  // The tool button's drop-down only chooses what the button runs.
  popViewContent = menu("popViewContent", QString());
  auto *contentDefault = new QActionGroup(this);
  for (const auto &[caption, tag] : {std::pair{u"&Text Query"_s, 0}, std::pair{u"&Grid Query"_s, 1}}) {
    QAction *item = popViewContent->addAction(caption);
    item->setIcon(m_actions[tag == 0 ? actTextQuery : actGridQuery]->icon());
    item->setCheckable(true);
    item->setChecked(tag == 0);
    contentDefault->addAction(item);
    connect(item, &QAction::triggered, this, [this, tag] { onDisplayContent(tag, true); });
  }
  mnuObjectsScript = menu("mnuObjectsScript", u"&Script"_s);
  m_scriptGroup = new QActionGroup(this);
  m_scriptPopupGroup = new QActionGroup(this);

  mnuEdit = menu("mnuEdit", u"&Edit"_s);
  add(mnuEdit, {actEditUndo, actEditCut, actEditCopy, actEditPaste, actEditSelectAll, Separator, actEditFind,
                actEditFindNext, Separator, actRefresh, actExecute});
  connect(mnuEdit, &QMenu::aboutToShow, this, &TfrmData::SetState);
  mnuTools = menu("mnuTools", u"&Tools"_s);
  mnuTools->addSeparator();
  add(mnuTools, {actExport, actImport, actTranslate});
  mnuObjects = menu("mnuObjects", u"&Objects"_s);
  add(mnuObjects, {actExpand, actCollapse, Separator});
  mnuObjects->addMenu(mnuObjectsCreate);
  add(mnuObjects, {actObjectEdit, actObjectDrop, Separator});
  mnuObjects->addMenu(mnuGraph);
  mnuObjects->addMenu(mnuContent);
  mnuObjects->addMenu(mnuObjectsScript);
  add(mnuObjects, {Separator, actOptions});
  connect(mnuObjects, &QMenu::aboutToShow, this, &TfrmData::SetState);
  mnuAction = menu("mnuAction", u"Act&ion"_s);
  mnuFavorites = menu("mnuFavorites", u"F&avorites"_s);
  connect(mnuFavorites, &QMenu::aboutToShow, this, &TfrmData::mnuFavoritesClick);

  popObjects = menu("popObjects", QString());
  add(popObjects, {actObjectCreate, actObjectEdit, actObjectDrop, Separator, actRefresh});
  popObjects->addMenu(mnuContent);
  add(popObjects, {Separator, actImport, actExport, actOptions});
  popGraphPanel = menu("popGraphPanel", QString());
  add(popGraphPanel, {actObjectCreate, actObjectEdit, actObjectDrop, Separator});
  popGraphPanel->addMenu(mnuGraph);
  popGraphPanel->addMenu(mnuContent);
  add(popGraphPanel, {Separator, actImport, actExport, actOptions});
  popGraph = menu("popGraph", QString());
  add(popGraph, {actObjectCreate, actObjectEdit, actObjectDrop, Separator});
  popGraph->addMenu(mnuGraph);
  add(popGraph, {Separator, actImport, actExport, actOptions});
  for (QMenu *popup : {popObjects, popGraphPanel, popGraph})
    connect(popup, &QMenu::aboutToShow, this, &TfrmData::SetState);
  connect(popObjects, &QMenu::aboutToShow, this, &TfrmData::onPreparePopup);

  popAlerts = menu("popAlerts", QString());
  add(popAlerts, {actAlertsCopy, Separator, actExecute, actExecuteAll});
  connect(popAlerts, &QMenu::aboutToShow, this, &TfrmData::SetState);
  popObjectScript = menu("popObjectScript", QString());
  m_scriptPopupEnd = popObjectScript->addSeparator();
  add(popObjectScript, {actEditFind, actEditFindNext, Separator, actEditCopy, actEditSelectAll, actExecute,
                        Separator, actOptions});
  connect(popObjectScript, &QMenu::aboutToShow, this, &TfrmData::SetState);
}

void TfrmData::CreateControls()
{
  auto *left = new QWidget(this);
  edtSearch = new QLineEdit(left);
  edtSearch->setObjectName(u"edtSearch"_s);
  edtSearch->setToolTip(u"Find Database Object String"_s);
  btnSearch = new QToolButton(left);
  btnSearch->setObjectName(u"btnSearch"_s);
  btnSearch->setText(u">>"_s);
  btnSearch->setToolTip(u"Find Database Object String Next Occurrence"_s);
  tvObjects = new QTreeWidget(left);
  tvObjects->setObjectName(u"tvObjects"_s);
  tvObjects->setHeaderHidden(true);
  tvObjects->setColumnCount(1);
  // Long display texts scroll sideways instead of being cut.
  tvObjects->header()->setStretchLastSection(false);
  tvObjects->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  tvObjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvObjects->setSelectionMode(QAbstractItemView::SingleSelection);
  tvObjects->setStatusTip(u"Database Object Hierarchy"_s);
  tvObjects->setContextMenuPolicy(Qt::CustomContextMenu);
  KeepSelectionShown(tvObjects);
  m_treeView = std::make_unique<TcQtTreeView>(tvObjects);

  auto *searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(0, 0, 0, 0);
  searchRow->setSpacing(2);
  searchRow->addWidget(edtSearch, 1);
  searchRow->addWidget(btnSearch);
  auto *leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(2);
  leftLayout->addLayout(searchRow);
  leftLayout->addWidget(tvObjects, 1);

  m_pageControl = new QTabWidget(this);
  m_pageControl->setObjectName(u"PageControl"_s);
  tbsGraph = new QWidget(m_pageControl);
  tbsGraph->setObjectName(u"tbsGraph"_s);
  m_graph = new TGraphPanel(tbsGraph);
  m_graph->setObjectName(u"Graph"_s);
  m_graph->OnSelect = [this](int32_t code) { GraphNodeSelected(code); };
  m_graph->SetPopupMenuPanel(popGraphPanel);
  m_graph->viewport()->installEventFilter(this);
  auto *graphLayout = new QVBoxLayout(tbsGraph);
  graphLayout->setContentsMargins(0, 0, 0, 0);
  graphLayout->addWidget(m_graph);

  tbsScripts = new QWidget(m_pageControl);
  tbsScripts->setObjectName(u"tbsScripts"_s);
  mmoOutput = new QsciScintilla(tbsScripts);
  mmoOutput->setObjectName(u"mmoOutput"_s);
  mmoOutput->setReadOnly(true);
  mmoOutput->setFont(QFont(u"Arial"_s));
  mmoOutput->setContextMenuPolicy(Qt::CustomContextMenu);
  mmoOutput->viewport()->installEventFilter(this);
  auto *scriptLayout = new QVBoxLayout(tbsScripts);
  scriptLayout->setContentsMargins(0, 0, 0, 0);
  scriptLayout->addWidget(mmoOutput);

  m_alertPage = new TcAlertPage(m_pageControl);
  m_alertPage->setObjectName(u"tbsAlert"_s);
  m_alertPage->SetPopupMenu(popAlerts);
  m_alertPage->OnSelectObject = [this](TcData *displayObject) { SelectTreeNode(displayObject); };
  m_alertPage->OnStateChange = [this] { SetState(); };
  m_errorPage = new TcErrorPage(m_pageControl);
  m_errorPage->setObjectName(u"tbsErrors"_s);
  m_errorPage->OnStateChange = [this] { SetState(); };
  m_errorPage->Statement()->viewport()->installEventFilter(this);

  m_pageControl->addTab(tbsGraph, u"Graph"_s);
  m_pageControl->addTab(tbsScripts, u"Script"_s);
  m_pageControl->addTab(m_alertPage, u"Alerts"_s);
  m_pageControl->addTab(m_errorPage, u"Errors"_s);
  for (int page : {pgGraph, pgAlerts, pgErrors})
    m_pageControl->setTabVisible(page, false);
  m_pageControl->setCurrentIndex(pgScript);

  spltrAnalysis = new QSplitter(Qt::Horizontal, this);
  spltrAnalysis->setObjectName(u"spltrAnalysis"_s);
  spltrAnalysis->addWidget(left);
  spltrAnalysis->addWidget(m_pageControl);
  spltrAnalysis->setStretchFactor(1, 1);
  spltrAnalysis->setSizes({220, 540});
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(spltrAnalysis);

  if (m_frame) {
    m_alertPage->SetImageList(&m_frame->AlertImageList());
    m_errorPage->SetImageList(&m_frame->AlertImageList());
  }

  connect(edtSearch, &QLineEdit::textEdited, this, &TfrmData::edtSearchChange);
  connect(btnSearch, &QToolButton::clicked, this, &TfrmData::btnSearchClick);
  // A mouse press makes its node current before Qt selects it, the keyboard
  // selects before it makes current: the selection is what the window follows.
  connect(tvObjects, &QTreeWidget::itemSelectionChanged, this, &TfrmData::tvObjectsChange);
  connect(tvObjects, &QTreeWidget::currentItemChanged, this, &TfrmData::SetState);
  connect(tvObjects, &QTreeWidget::itemExpanded, this, &TfrmData::SetState);
  connect(tvObjects, &QTreeWidget::itemCollapsed, this, &TfrmData::SetState);
  connect(tvObjects, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
    SetState();
    popObjects->popup(tvObjects->viewport()->mapToGlobal(position));
  });
  connect(m_pageControl, &QTabWidget::currentChanged, this, &TfrmData::PageControlChange);
  connect(mmoOutput, &QsciScintilla::cursorPositionChanged, this, &TfrmData::UpdateCaret);
  connect(mmoOutput, &QsciScintilla::selectionChanged, this, &TfrmData::SetState);
  connect(mmoOutput, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
    SetState();
    popObjectScript->popup(mmoOutput->mapToGlobal(position));
  });
}

void TfrmData::CreateToolBar()
{
  m_toolBar = new QToolBar(u"Schema Explorer"_s, this);
  m_toolBar->setObjectName(u"ToolBar"_s);
  const auto add = [this](std::initializer_list<TeAction> ids) { m_actions.AddTo(m_toolBar, ids); };
  add({actRefresh, Separator, actEditFind, actEditFindNext, Separator, actExpand, actCollapse, Separator});
  auto *content = new QToolButton(m_toolBar);
  content->setObjectName(u"btnViewContent"_s);
  content->setDefaultAction(m_actions[actViewContent]);
  content->setMenu(popViewContent);
  content->setPopupMode(QToolButton::MenuButtonPopup);
  m_toolBar->addWidget(content);
  m_toolBar->addSeparator();
  auto *create = new QToolButton(m_toolBar);
  create->setObjectName(u"btnObjectCreate"_s);
  create->setDefaultAction(m_actions[actObjectCreate]);
  create->setMenu(popObjectsCreate);
  create->setPopupMode(QToolButton::MenuButtonPopup);
  m_toolBar->addWidget(create);
  add({actObjectEdit, actObjectDrop, Separator, actExecute, Separator, actExport, actImport, actTranslate});
  DockToolBar(m_toolBar);
}

QList<QMenu *> TfrmData::MergedMenus() const
{
  return {mnuEdit, mnuTools, mnuObjects, mnuAction, mnuFavorites};
}

TcPreferenceList *TfrmData::Preferences() const
{
  return FormSet() ? FormSet()->Preferences() : nullptr;
}

void TfrmData::SetHint(const QString &text)
{
  if (m_frameObject) {
    QStatusTipEvent tip(text);
    QCoreApplication::sendEvent(m_frameObject, &tip);
  }
}

// ---------------------------------------------------------------- protocol

bool TfrmData::InitializeForm(TeFormOpenMode mode, const QString &fileName)
{
  TcFormSet *workspace = FormSet();
  if (!workspace)
    return false;
  const TcLifeGuard self(this);
  m_graph->SetImageList(workspace->AlertImageList());
  m_alertPage->SetImageList(workspace->AlertImageList());
  m_errorPage->SetImageList(workspace->AlertImageList());
  m_alertPage->SetPreferences(Preferences());
  m_exportEnabled = false;
  if (!self.PumpEvents())
    return false;
  TcBusyCursor busy;
  m_openMode = mode;

  bool loaded = false;
  if (mode == efmConnect) {
    TcConnection *connection = workspace->Connection();
    const QString cache = connection->GetCrypticFileName();
    if (!connection->RefreshSchemaCache() && QFileInfo::exists(cache) && LoadSchema(essFile, cache, true)) {
      if (!self)
        return false;
      loaded = true;
      GetAlerts();
      m_openMode = efmFile;
    }
    if (!self)
      return false;
  }
  if (!loaded) {
    switch (mode) {
    case efmFile:
      loaded = LoadSchema(essFile, fileName, false);
      break;
    case efmConnect:
      loaded = LoadSchema(essReverseEngineering, fileName, false);
      break;
    case efmTranslate:
      loaded = LoadSchema(essTranslation, fileName, false);
      break;
    case efmInternal:
      break;
    }
    if (!self)
      return false;
  }
  if (!FormSet())
    return false;
  if (loaded && m_openMode == efmFile)
    FormSet()->LoadHighlighting();
  FormSet()->BuildToolsMenu(mnuTools);
  FillCreateMenus();
  m_outputLexer = FormSet()->SetupSQLEditor(mmoOutput);
  FormSet()->SetupSQLEditor(m_errorPage->Statement());
  onPreferenceChange();
  SetState();
  return loaded;
}

bool TfrmData::LoadSchema(TeSchemaSource source, const QString &fileName, bool asCache)
{
  TcMetaData *definition = GetMetaData();
  if (!definition)
    return false;
  const TcLifeGuard self(this);
  bool result = false;
  EndDocuments();
  AdjustBusy(+1);
  // Every path that returns with the window alive ends below.
  m_loading = true;
  m_preparedGraph.reset();
  m_graphDocumentFailed = false;
  m_instanceTree->SetMetaData(definition);
  try {
    // False when the window went away.
    bool alive = true;
    if (source == essFile)
      alive = LoadSchemaFile(definition, fileName, asCache, self, result);
    else if (source == essReverseEngineering)
      alive = LoadSchemaByReverseEngineering(definition, self, result);
    else if (source == essTranslation)
      alive = LoadSchemaByTranslation(definition, self, result);
    if (!alive)
      return false;
  } catch (const std::exception &) {
    // A failed load leaves what was read so far and reports false.
    if (!self)
      return false;
  }
  tvObjects->setUpdatesEnabled(true);
  m_loading = false;
  AdjustBusy(-1);
  SetHint({});
  return result;
}

bool TfrmData::LoadProgress(const TcLifeGuard &self, const QString &text)
{
  m_progressText = text;
  SetProgressText(text);
  return self.Alive();
}

bool TfrmData::LoadSchemaFile(TcMetaData *definition, const QString &fileName, bool asCache,
                              const TcLifeGuard &self, bool &loaded)
{
  if (!LoadProgress(self, (asCache ? u"Opening Cache File '%1'"_s : u"Opening File '%1'"_s).arg(fileName)))
    return false;
  ClearObjectTree();
  QString error;
  bool read = false;
  bool positions = false;
  if (!asCache || definition->GetIsEmpty()) {
    // A document of the user's may name another definition, which is
    // loaded: read here, where the definition may change.
    read = LoadInstanceXML(LoadTextFile(fileName), *definition, *m_instanceTree, &error);
    if (read) {
      m_instanceTree->SetState(edsDB);
      positions = HoldsGraphPositions(*m_instanceTree);
    }
  } else {
    // A large cache takes seconds to read: off the UI thread.
    PrepareGraphDocument();
    m_schemaReading->StartDocument(definition, fileName);
    if (!WaitForSchemaReading(self))
      return false;
    std::unique_ptr<TcData> tree = m_schemaReading->Finish();
    for (const QString &message : m_schemaReading->XmlErrors())
      ReportXmlError(message);
    if (!self)
      return false;
    read = tree && m_schemaReading->Succeeded();
    // The document left its instances in State DB; the reading looked for
    // positions.
    positions = m_schemaReading->HoldsGraphPositions();
    if (read)
      TakeSchema(*tree, true);
    else
      error = m_schemaReading->Failure();
  }
  if (!read) {
    if (!error.isEmpty())
      TcPrompt::Exception(error, TePromptIcon::Error, this);
  } else if (!asCache || CacheMatchesProgram(*m_instanceTree)) {
    if (!LoadProgress(self, (asCache ? u"Opened Cache File '%1'"_s : u"Opened File '%1'"_s).arg(fileName)))
      return false;
    if (!asCache)
      m_fileName = fileName;
    if (!LoadProgress(self, u"Display Data Tree.."_s))
      return false;
    if (!DisplayDataTree())
      return false;
    if (!LoadProgress(self, u"Display Graph.."_s))
      return false;
    m_exportEnabled = definition->HasChildOfTypeDepth(ekSQL, u"EXPORT"_s, DefinitionDepth);
    // A cache written before its graph was built holds no positions: the
    // graph is laid out then.
    ShowGraph(!positions, false);
    if (!self)
      return false;
    AdjustBusy(+1);
    if (!LoadProgress(self, u"Display Alerts.."_s))
      return false;
    DisplayAlerts();
    if (!self)
      return false;
    BuildScriptMenu();
    ShowErrors();
    // Done: no progress text stays behind.
    if (!LoadProgress(self, {}))
      return false;
    loaded = true;
  }
  return true;
}

bool TfrmData::LoadSchemaByReverseEngineering(TcMetaData *definition, const TcLifeGuard &self, bool &loaded)
{
  const QString title = GetConnectionTitle();
  if (!LoadProgress(self, u"Started Reverse Engineering of '%1'..."_s.arg(title)))
    return false;
  if (CheckConnection(true)) {
    if (!self.PumpEvents())
      return false;
    if (!definition->GetIsEmpty()) {
      m_exportEnabled = definition->HasChildOfTypeDepth(ekSQL, u"EXPORT"_s, DefinitionDepth);
      ReleaseInstances();
      m_instanceTree->SetMetaData(definition);
      // Set before the worker reads the definition; the cache written
      // there carries it.
      TcConnection *connection = FormSet() ? FormSet()->Connection() : nullptr;
      if (AdoConnection *ado = connection ? connection->GetADOConnection() : nullptr)
        definition->SetAttributeValue(u"ORIGIN"_s, eakProperty, ConnectionOrigin(ado->ConnectionString()));
      // The catalogue is read on a worker thread into a tree of its own,
      // and the schema cache written from it there; then the tree's
      // instances move to this one's: the window answers meanwhile.
      PrepareGraphDocument();
      // The objects' ERROR templates are evaluated while the tree is shown;
      // the Errors page waits for the documents anyway.
      m_schemaReading->LeaveErrorTemplates();
      m_schemaReading->StartReverseEngineering(
          definition, connection,
          connection && connection->GetConnected() ? connection->GetCrypticFileName() : QString());
      if (!WaitForSchemaReading(self))
        return false;
      if (std::unique_ptr<TcData> tree = m_schemaReading->Finish()) {
        // A failed walk leaves what it read so far.
        TakeSchema(*tree, false);
      }
      m_instanceTree->SetOnDisplay([this](TcData *instance) { AddObjectNode(instance); });
      // A walk that ended early may leave states of its own.
      if (!m_schemaReading->Succeeded())
        m_instanceTree->SetState(edsDB);
      // The cache and graph documents are made of the tree while it is
      // shown; neither changes it.
      StartDocuments();
      if (m_schemaReading->Succeeded()) {
        if (!LoadProgress(self, u"Display Data Tree.."_s))
          return false;
        try {
          if (!AddObjectNodesInSteps(self))
            return false;
          loaded = true;
        } catch (const std::exception &failure) {
          RecordFatalError(MessageOf(failure));
        }
      } else {
        RecordFatalError(m_schemaReading->Failure());
      }
      // The graph is marked for building before the alerts start: their
      // end, which events may deliver at any progress step, shows its
      // page and builds it, and a later mark would show the page again
      // when the graph built was empty.
      if (!LoadProgress(self, u"Display Graph.."_s))
        return false;
      ShowGraph(true, false);
      if (!self)
        return false;
      if (!LoadProgress(self, u"Display Alerts.."_s))
        return false;
      GetAlerts();
      BuildScriptMenu();
      if (!LoadProgress(self, u"Completed Reverse Engineering of '%1'"_s.arg(title)))
        return false;
      ShowErrors();
    }
  }
  return true;
}

bool TfrmData::LoadSchemaByTranslation(TcMetaData *definition, const TcLifeGuard &self, bool &loaded)
{
  if (!self.PumpEvents())
    return false;
  auto *translateSource = FormSet() ? dynamic_cast<TcData *>(FormSet()->TranslateSource()) : nullptr;
  if (!definition->GetIsEmpty() && translateSource) {
    const QString title = GetConnectionTitle();
    if (!LoadProgress(self, u"Started Translation of '%1'..."_s.arg(title)))
      return false;
    ReleaseInstances();
    m_instanceTree->SetMetaData(definition);
    tvObjects->setUpdatesEnabled(false);
    m_instanceTree->SetOnDisplay([this](TcData *instance) { AddObjectNode(instance); });
    try {
      m_instanceTree->Translate(translateSource);
      m_instanceTree->NotifyDisplayObjects();
      loaded = true;
    } catch (const std::exception &failure) {
      RecordFatalError(MessageOf(failure));
    }
    tvObjects->setUpdatesEnabled(true);
    m_instanceTree->SetState(edsDB);
    GetAlerts();
    ShowGraph(true);
    if (!self)
      return false;
    BuildScriptMenu();
    ShowErrors();
    if (!LoadProgress(self, u"Completed Translation of '%1'"_s.arg(title)))
      return false;
  }
  return true;
}

void TfrmData::ClearObjectTree(bool forgetInstances)
{
  m_timerGraph.stop();
  TcMetaData *definition = FormSet() ? FormSet()->MetaData() : nullptr;
  ForgetTreeNodes(definition, forgetInstances ? m_instanceTree.get() : nullptr);
  if (m_treeView)
    m_treeView->Clear();
}

void TfrmData::ReleaseInstanceTree()
{
  // The root goes with its instances, so no link between them and the root
  // is undone first, which would walk a large schema's million instances; an
  // empty root stands in until the window is freed. Nothing else refers to
  // the tree: the alert list was emptied, the workers are idle.
  m_preparedGraph.reset();
  if (m_alertWorker)
    m_alertWorker->SetData(nullptr);
  std::unique_ptr<TcData> tree = std::exchange(m_instanceTree, std::make_unique<TcData>());
  ReleaseObjectTreeWidget();
  ClearObjectTree();
  FreeInBackground(std::move(tree));
}

void TfrmData::ReleaseObjectTreeWidget()
{
  // A large schema's tree widget would take its items out, or free them, in
  // one walk of them all: a window that goes hands it over whole, to be freed
  // afterwards, and shows an empty one in its place meanwhile.
  if (!tvObjects || !m_treeView)
    return;
  QTreeWidget *tree = tvObjects;
  QWidget *parent = tree->parentWidget();
  tvObjects = new QTreeWidget(parent);
  tvObjects->setObjectName(tree->objectName());
  tvObjects->setHeaderHidden(true);
  if (QLayout *layout = parent ? parent->layout() : nullptr)
    delete layout->replaceWidget(tree, tvObjects);
  disconnect(tree, nullptr, this, nullptr);
  m_treeView->ReleaseWidget(tvObjects);
}

void TfrmData::ReleaseInstances()
{
  // A large schema's million instances take a second to free: they go on a
  // thread of their own once the tree's nodes, which point at them, are
  // gone. Taken first, they are not walked to forget those nodes.
  std::unique_ptr<TcData> instances = m_instanceTree->TakeTree();
  ClearObjectTree();
  FreeInBackground(std::move(instances));
}

bool TfrmData::WaitForSchemaReading(const TcLifeGuard &self)
{
  // Events are processed until the worker is done, whose end wakes the loop
  // (set before Done is looked at, so that no end is missed); the timer
  // shows its hint line, and ends the wait for a window that went away.
  QEventLoop loop;
  QEventLoop *const outer = std::exchange(m_readingWait, &loop);
  QTimer poll;
  poll.setInterval(10);
  QString shown;
  connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!self) {
      loop.quit();
      return;
    }
    if (const QString hint = m_schemaReading->Hint(); hint != shown)
      SetHint(shown = hint);
    if (m_schemaReading->Done())
      loop.quit();
  });
  poll.start();
  if (!m_schemaReading->Done())
    loop.exec();
  if (self)
    m_readingWait = outer;
  return self.Alive();
}

void TfrmData::TakeSchema(TcData &tree, bool document)
{
  FreeInBackground(m_instanceTree->TakeTree());
  m_instanceTree->SetMetaData(tree.MetaData());
  if (document) {
    // Its instances are in State DB, as the root is before it adopts them.
    m_instanceTree->SetState(edsDB);
    // A document's own attributes and position belong to the root.
    m_instanceTree->ExtraAttributes() = tree.ExtraAttributes();
    m_instanceTree->SetX(tree.X());
    m_instanceTree->SetY(tree.Y());
  }
  m_instanceTree->AdoptChildren(tree);
  m_preparedGraph = m_schemaReading->TakeGraphDocument(GraphRootAttributes(*m_instanceTree));
}

void TfrmData::StartDocuments()
{
  m_schemaReading->StartDocuments(*m_instanceTree);
  // Busy until they are made, so that nothing changes the tree meanwhile;
  // their results are taken at the next poll when they were made at once.
  m_documentsPending = true;
  AdjustBusy(+1);
  m_documentsPoll.start();
}

void TfrmData::EndDocuments()
{
  if (!m_documentsPending)
    return;
  m_documentsPoll.stop();
  m_documentsPending = false;
  // The graph document is taken now: a later change to the tree drops it.
  m_preparedGraph = m_schemaReading->TakeGraphDocument(GraphRootAttributes(*m_instanceTree));
  // One abandoned by a close that did not happen after all is asked for
  // again.
  const bool abandoned = std::exchange(m_graphAbandoned, false);
  m_graphDocumentFailed = std::exchange(m_graphDocumentAsked, false) && !m_preparedGraph && !abandoned;
  // The cache holds no graph positions yet: the graph is laid out later.
  if (m_schemaReading->CacheWritten())
    m_modified = false;
  // Said with the other messages, once the alerts no longer add any: a
  // graph's document that ends meanwhile takes nothing, and one not said
  // yet stays.
  if (QString failure = m_schemaReading->TakeCacheFailure(); !failure.isEmpty())
    m_cacheFailure = std::move(failure);
  AdjustBusy(-1);
  if (!AlertsRunning()) {
    ReportCacheFailure();
    if (m_errorsPending)
      ShowErrors();
  }
}

bool TfrmData::WaitForDocuments(const TcLifeGuard &self)
{
  // Their end is taken by the caller, not by the poll.
  m_documentsPoll.stop();
  if (m_schemaReading->DocumentsDone())
    return true;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(10);
  connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!self || m_schemaReading->DocumentsDone())
      loop.quit();
  });
  poll.start();
  loop.exec();
  return self.Alive();
}

void TfrmData::ReportCacheFailure()
{
  if (m_cacheFailure.isEmpty())
    return;
  if (TcMetaData *definition = GetMetaData())
    definition->AddMessage(emlWarning, std::exchange(m_cacheFailure, {}), {});
  ShowErrors();
}

void TfrmData::PrepareGraphDocument()
{
  TcPreferenceList *preferences = Preferences();
  if (preferences && preferences->GetPrefSwitch(PrefShowGraph))
    m_schemaReading->PrepareGraph(GraphRootAttributes(*m_instanceTree));
}

bool TfrmData::StartGraphDocument()
{
  // One asked for and not taken yet counts once.
  if (m_documentsPending || !m_schemaReading->Done() || !m_schemaReading->DocumentsDone())
    return false;
  m_schemaReading->StartGraphDocument(*m_instanceTree, GraphRootAttributes(*m_instanceTree));
  // As StartDocuments: the end is polled, EndDocuments takes the document.
  m_graphDocumentAsked = true;
  m_documentsPending = true;
  AdjustBusy(+1);
  // The commands that change what it reads are greyed meanwhile.
  SetState();
  m_documentsPoll.start();
  return true;
}

bool TfrmData::DisplayDataTree()
{
  const TcLifeGuard self(this);
  // The instances were read since the tree was last emptied: none has a node
  // to forget, and a large schema has a million of them.
  ClearObjectTree(false);
  try {
    m_instanceTree->SetOnDisplay([this](TcData *instance) { AddObjectNode(instance); });
    return AddObjectNodesInSteps(self);
  } catch (const std::exception &failure) {
    RecordFatalError(MessageOf(failure));
  }
  return self.Alive();
}

bool TfrmData::AddObjectNodesInSteps(const TcLifeGuard &self)
{
  // A large schema has tens of thousands of nodes among a million
  // instances: they are found a batch at a time, events are processed
  // between steps, and the tree shows what it has so far. Nothing changes
  // the instance tree meanwhile (the window is busy).
  TcDisplayObjectWalk walk(m_instanceTree.get());
  // The display texts come with their batch, each worked out on several
  // threads.
  QList<TcData *> batch;
  QStringList texts;
  qsizetype next = 0;
  bool done = false;
  QElapsedTimer step;
  step.start();
  while (!done) {
    tvObjects->setUpdatesEnabled(false);
    {
      const TcDataReadScope scope;
      // Each parent's new items join the tree together at the step's end.
      struct Batch
      {
        TcQtTreeView *view;
        ~Batch()
        {
          if (view)
            view->EndBatch();
        }
      } joined{m_treeView.get()};
      if (m_treeView)
        m_treeView->BeginBatch();
      for (int added = 0; added % 64 != 0 || step.elapsed() < TreeStep; ++added) {
        if (next == batch.size()) {
          batch = walk.Next(TextBatch);
          next = 0;
          if (batch.isEmpty()) {
            done = true;
            break;
          }
          texts = DisplayTextsOf(batch);
        }
        if (m_treeView)
          ::AddObjectNode(*m_treeView, batch.at(next), &texts.at(next));
        ++next;
      }
    }
    tvObjects->setUpdatesEnabled(true);
    if (!done) {
      if (!self.PumpEvents())
        return false;
      step.restart();
    }
  }
  return true;
}

void TfrmData::RecordFatalError(const QString &text)
{
  if (TcMetaData *definition = GetMetaData())
    definition->AddMessage(emlFatalError, text, {});
}

bool TfrmData::SaveCache(QString *failure)
{
  // A workspace opened on a file has no profile, and so no cache of its own:
  // writing one would replace the cache of whatever profile hashes the same.
  TcConnection *connection = FormSet() ? FormSet()->Connection() : nullptr;
  if (!connection || !connection->GetConnected())
    return false;
  // The first connect's documents read the tree, and their file must not
  // land after this one.
  EndDocuments();
  m_preparedGraph.reset();
  m_graphDocumentFailed = false;
  // A large schema's document takes a second to make, and its million
  // instances take their graph places first: both on a thread of their own
  // while the window keeps answering; the window is busy meanwhile, so
  // nothing changes the tree.
  const TcLifeGuard self(this);
  m_schemaReading->StartCacheSave(*m_instanceTree, connection->GetCrypticFileName(),
                                  m_graph->Graph().NodePositions());
  AdjustBusy(+1);
  if (!WaitForDocuments(self))
    return false;
  AdjustBusy(-1);
  if (!m_schemaReading->CacheWritten()) {
    if (failure)
      *failure = m_schemaReading->TakeCacheFailure();
    return false;
  }
  m_modified = false;
  m_positionsUnsaved = false;
  return true;
}

bool TfrmData::CloseForm()
{
  // Asked again while the cache is written: the first close goes on.
  if (m_savingCache)
    return false;
  // Closing stops a schema reading at once (its catalogue statement is
  // cancelled on the server); the window closes when the load that waits
  // for the reading has ended.
  if (!m_schemaReading->Done()) {
    m_schemaReading->Cancel();
    m_closeWhenIdle = true;
    return false;
  }
  TcBusyCursor busy;
  // A large schema's documents take a second or two on the reading's thread:
  // this thread does not wait for them.
  if (m_documentsPending && m_schemaReading->DocumentsDone())
    EndDocuments();
  const bool frameClosing = FrameClosing();
  // Freeing the workspaces (the frame going away) cannot wait for the alerts.
  if (m_busyCount != 0 && AlertsRunning() && frameClosing)
    StopAlerts();
  const int documents = m_documentsPending ? 1 : 0;
  // Alerts being listed are no computation: the list goes with the window.
  if (m_busyCount == documents + (m_alertsFilling ? 1 : 0))
    CancelAlertFill();
  // Only the documents are left. The graph's is not wanted by a window that
  // goes; a cache file being written is.
  if (documents != 0 && m_busyCount == documents) {
    m_schemaReading->AbandonGraphDocument();
    m_graphAbandoned = true;
    // As after a reading, the window closes once they have ended (the
    // cache is written then), busy meanwhile.
    if (!frameClosing) {
      m_closeWhenIdle = true;
      return false;
    }
    // The frame's exit goes on once they have ended, the events flowing
    // meanwhile; a close asked for again in between is refused.
    m_closeWhenIdle = false;
    m_savingCache = true;
    const TcLifeGuard self(this);
    if (!WaitForDocuments(self))
      return true;
    m_savingCache = false;
    EndDocuments();
  }
  if (m_busyCount != 0) {
    busy.Release();
    TcPrompt::Message(u"Alert Computation is in progres. This window cannot be closed at this time."_s,
                      TcPrompt::CaptionInformation, TePromptIcon::Warning, this);
    return false;
  }
  if (m_modified || m_positionsUnsaved ||
      m_graph->GetProperty(u"panelmoved"_s, -1).compare(u"TRUE", Qt::CaseInsensitive) == 0) {
    // The window closes either way: the cache is only a shortcut for the
    // next connect, which reads the database when the file is stale.
    const QPointer<TfrmData> self(this);
    m_savingCache = true;
    QString failure;
    const bool saved = SaveCache(&failure);
    if (!self)
      return true;
    m_savingCache = false;
    if (!saved && !failure.isEmpty()) {
      busy.Release();
      TcPrompt::Message(failure, TcPrompt::CaptionInformation, TePromptIcon::Warning, this);
      if (!self)
        return true;
    }
  }
  m_closing = true;
  m_timerGraph.stop();
  mmoOutput->setLexer(nullptr);
  m_outputLexer = nullptr;
  m_errorPage->SetClosing(true);
  m_errorPage->Statement()->setLexer(nullptr);
  m_alertPage->Clear();
  m_instanceTree->SetOnDisplay({});
  // The instances refer to the workspace's definition, which may go before
  // this window is freed.
  ReleaseInstanceTree();
  if (m_findDialog)
    m_findDialog->hide();
  FormDeactivate();
  return true;
}

QString TfrmData::WorkText() const
{
  return u"The schema is being read"_s;
}

void TfrmData::StopWork()
{
  // The load goes on to its end with what it read, and the frame's exit
  // waits for that.
  if (!m_schemaReading->Done())
    m_schemaReading->Cancel();
}

bool TfrmData::LoadSQL(const QString &, bool)
{
  return true;
}

bool TfrmData::LoadFavorite(TcFavoriteItem *, bool)
{
  return true;
}

void TfrmData::FormActivate()
{
  TcFormWindow::FormActivate();
  if (m_closing)
    return;
  const TcLifeGuard self(this);
  SetMainMenuAction(emmNew, false, {});
  SetMainMenuAction(emmSave, true, [this, self] {
    if (self)
      onSave();
  });
  SetMainMenuAction(emmSaveAs, true, [this, self] {
    if (self)
      onSaveAs();
  });
  SetMainMenuAction(emmClose, true, [this, self] {
    if (self)
      onClose();
  });
  ShowToolBar(m_toolBar);
  if (!self)
    return;
  // The status bar shows this window's texts, not what another window or
  // workspace left there.
  ShowCaretPosition(true);
  if (ProgressTexts() > 0 && MainForm()) {
    MainForm()->StatusText2(m_progressText);
    if (!self)
      return;
  }
  mnuFavoritesClick();
  SetState();
}

bool TfrmData::CurrentInFrame() const
{
  QMdiSubWindow *window = SubWindow();
  return !window || !window->mdiArea() || window->mdiArea()->currentSubWindow() == window;
}

void TfrmData::FormDeactivate()
{
  for (TeMainMenuCommand command : {emmNew, emmSave, emmSaveAs, emmClose})
    SetMainMenuAction(command, false, {});
  SetStatusText({});
}

bool TfrmData::eventFilter(QObject *watched, QEvent *event)
{
  if (watched == m_frameObject) {
    if (event->type() == QEvent::Close && AlertsRunning()) {
      StopAlerts();
      // Computed again when the frame stays open after all.
      QTimer::singleShot(0, this, [this] {
        if (!m_closing && FormSet() && !FrameClosing())
          GetAlerts();
      });
    }
    return false;
  }
  if (watched == m_graph->viewport() && event->type() == QEvent::ContextMenu) {
    const auto *menuEvent = static_cast<QContextMenuEvent *>(event);
    // A node's own popup comes from its panel.
    if (!m_graph->itemAt(menuEvent->pos())) {
      ShowGraphPopup(menuEvent->globalPos());
      return true;
    }
    return false;
  }
  if ((watched == mmoOutput->viewport() || watched == m_errorPage->Statement()->viewport()) &&
      (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress))
    QTimer::singleShot(0, this, &TfrmData::SetState);
  return TcFormWindow::eventFilter(watched, event);
}

void TfrmData::ShowGraphPopup(const QPoint &position)
{
  SetState();
  popGraph->popup(position);
}

bool TfrmData::HasDatabase() const
{
  const TcConnection *connection = FormSet() ? FormSet()->Connection() : nullptr;
  return connection && (connection->GetConnected() || !connection->ConnectionString().isEmpty());
}

bool TfrmData::FrameClosing() const
{
  // Also while it closes its windows on the way out: alerts computed again
  // meanwhile must not keep it open.
  return m_frame && (!m_frame->FormSetList() || m_frame->ClosingWindows());
}

// ---------------------------------------------------------------- saving

bool TfrmData::WriteFile(const QString &fileName)
{
  TcBusyCursor busy;
  QString error;
  if (SaveTextFile(fileName, m_instanceTree->GetXML(), &error))
    return true;
  busy.Release();
  TcPrompt::Error(u"The file '%1' could not be written.\r\n%2"_s.arg(fileName, error), TePromptIcon::Error,
                  this);
  return false;
}

void TfrmData::onSave()
{
  if (m_fileName.isEmpty()) {
    onSaveAs();
    return;
  }
  WriteFile(m_fileName);
}

void TfrmData::onSaveAs()
{
  QString fileName = TcPrompt::SaveFileName(u"Save As"_s, m_fileName.isEmpty() ? u"."_s : m_fileName,
                                            u"XML Files (*.xml);;All Files (*.*)"_s, this);
  if (fileName.isEmpty())
    return;
  if (QFileInfo(fileName).suffix().isEmpty())
    fileName += u".xml"_s;
  m_fileName = fileName;
  onSave();
}

void TfrmData::onClose()
{
  CloseWindow();
}

// ---------------------------------------------------------------- object tree

TcObject *TfrmData::NodeData(const QTreeWidgetItem *item)
{
  return item ? TcQtTreeView::ObjectOf(item) : nullptr;
}

void TfrmData::AddObjectNode(TcData *instance)
{
  if (instance && m_treeView)
    ::AddObjectNode(*m_treeView, instance);
}

QTreeWidgetItem *TfrmData::SelectTreeNode(TcObject *object)
{
  if (!object)
    return nullptr;
  for (QTreeWidgetItemIterator it(tvObjects); *it; ++it) {
    QTreeWidgetItem *item = *it;
    if (NodeData(item) != object)
      continue;
    if (tvObjects->currentItem() != item || !item->isSelected()) {
      tvObjects->setCurrentItem(item);
      tvObjects->scrollToItem(item);
    }
    return item;
  }
  return nullptr;
}

void TfrmData::onExpand()
{
  if (QTreeWidgetItem *item = tvObjects->currentItem())
    tvObjects->expandRecursively(tvObjects->indexFromItem(item));
  SetState();
}

void TfrmData::onCollapse()
{
  if (QTreeWidgetItem *item = tvObjects->currentItem()) {
    QList<QTreeWidgetItem *> pending{item};
    while (!pending.isEmpty()) {
      QTreeWidgetItem *next = pending.takeLast();
      next->setExpanded(false);
      for (int i = 0; i < next->childCount(); ++i)
        pending.append(next->child(i));
    }
  }
  SetState();
}

void TfrmData::edtSearchChange()
{
  tvObjects->setCurrentItem(nullptr);
  tvObjects->clearSelection();
  SearchTree(false);
}

void TfrmData::btnSearchClick()
{
  SearchTree(true);
}

void TfrmData::SearchTree(bool fromSelection)
{
  const QString text = edtSearch->text().toUpper();
  if (text.isEmpty())
    return;
  QList<QTreeWidgetItem *> order;
  for (QTreeWidgetItemIterator it(tvObjects); *it; ++it)
    order.append(*it);
  QTreeWidgetItem *selected = fromSelection ? tvObjects->currentItem() : nullptr;
  if (selected && !selected->isSelected())
    selected = nullptr;
  const qsizetype start = selected ? order.indexOf(selected) + 1 : 0;
  const auto matches = [&text](const QTreeWidgetItem *item) {
    return item->text(0).toUpper().contains(text);
  };
  QTreeWidgetItem *found = nullptr;
  for (qsizetype i = start; i < order.size() && !found; ++i)
    if (matches(order.at(i)))
      found = order.at(i);
  for (qsizetype i = 0; i < order.size() && !found; ++i)
    if (matches(order.at(i)))
      found = order.at(i);
  if (!found)
    return;
  for (QTreeWidgetItem *parent = found->parent(); parent; parent = parent->parent())
    parent->setExpanded(true);
  tvObjects->setCurrentItem(found);
  tvObjects->scrollToItem(found);
}

void TfrmData::mnuFavoritesClick()
{
  if (FormSet())
    FormSet()->FillFavoritesMenu(mnuFavorites);
}

void TfrmData::AdjustBusy(int delta)
{
  m_busyCount += delta;
  if (m_busyCount == 0) {
    SetState();
    if (std::exchange(m_closeWhenIdle, false))
      QTimer::singleShot(0, this, [this] { CloseWindow(); });
  }
}

// ---------------------------------------------------------------- enabling

void TfrmData::SetState()
{
  if (m_closing)
    return;
  QsciScintilla *pane = FocusedTextPane();
  const bool detail = DetailPaneFocused();
  const int page = m_pageControl->currentIndex();
  // The panes are read-only: nothing may be cut from or pasted into them.
  const bool editable = pane && !pane->isReadOnly();
  const QMimeData *clipboard = QApplication::clipboard() ? QApplication::clipboard()->mimeData() : nullptr;
  m_actions[actEditUndo]->setEnabled(editable && pane->isUndoAvailable());
  m_actions[actEditCut]->setEnabled(editable && EditorHasSelection(pane));
  m_actions[actEditCopy]->setEnabled(EditorHasSelection(pane) || page == pgAlerts);
  m_actions[actEditPaste]->setEnabled(editable && clipboard && clipboard->hasText());
  m_actions[actEditSelectAll]->setEnabled(pane || detail);
  const bool find = pane != nullptr;
  m_actions[actEditFind]->setEnabled(find);
  m_actions[actEditFindNext]->setEnabled(find && m_findDialog && !m_findDialog->FindText().isEmpty());

  QTreeWidgetItem *node = tvObjects->currentItem();
  if (node && !node->isSelected())
    node = nullptr;
  TcObject *data = NodeData(node);
  auto *instance = dynamic_cast<TcData *>(data);
  const TcMetaData *definition = instance ? instance->MetaData() : dynamic_cast<TcMetaData *>(data);
  const bool operations = GetMetaData() != nullptr;
  const bool idle = m_busyCount == 0;
  m_actions[actRefresh]->setEnabled(operations && node && idle && HasDatabase());
  m_actions[actExecute]->setEnabled((page == pgScript && !mmoOutput->text().isEmpty()) ||
                                    (page == pgAlerts && !m_alertPage->DetailIsEmpty()));
  m_actions[actExecuteAll]->setEnabled(true);
  m_actions[actExport]->setEnabled(idle && m_exportEnabled);
  m_actions[actImport]->setEnabled(idle && m_exportEnabled);
  m_actions[actTranslate]->setEnabled(operations && idle);
  const bool children = node && node->childCount() > 0;
  m_actions[actExpand]->setEnabled(children && !node->isExpanded());
  m_actions[actCollapse]->setEnabled(children && node->isExpanded());
  m_actions[actObjectCreate]->setEnabled(operations && idle && CurrentCreateType() != nullptr);
  mnuObjectsCreate->menuAction()->setEnabled(m_actions[actObjectCreate]->isEnabled());

  QAction *edit = m_actions[actObjectEdit];
  QAction *drop = m_actions[actObjectDrop];
  if (definition) {
    const QString name = CapitalizeWords(definition->Name());
    edit->setText(u"E&dit '%1'"_s.arg(name));
    drop->setText(u"D&rop '%1'"_s.arg(name));
  } else {
    edit->setText(u"E&dit Object"_s);
    drop->setText(u"D&rop Object"_s);
  }
  edit->setToolTip(edit->text().remove(QLatin1Char('&')));
  drop->setToolTip(drop->text().remove(QLatin1Char('&')));
  const TcMetaData *instanceDefinition = instance ? instance->MetaData() : nullptr;
  edit->setEnabled(operations && idle && instanceDefinition &&
                   instanceDefinition->CountChildrenOfKind(ekEditor) > 0);
  drop->setEnabled(operations && idle && CanDrop(instance));
  const bool content = operations && HasContentQuery(instance);
  for (const TeAction id : {actViewContent, actTextQuery, actGridQuery})
    m_actions.SetEnabled(id, content);
  mnuContent->menuAction()->setEnabled(content);
  mnuObjectsScript->menuAction()->setEnabled(!mnuObjectsScript->isEmpty());
  m_actions[actGraph3D]->setEnabled(false);
  // The documents being made read the graph's settings.
  m_actions[actOptions]->setEnabled(operations && !m_documentsPending);
  mnuAction->menuAction()->setEnabled(operations && !mnuAction->isEmpty());
}

QsciScintilla *TfrmData::FocusedTextPane() const
{
  QWidget *focus = QApplication::focusWidget();
  if (!focus)
    return nullptr;
  for (QsciScintilla *pane : {mmoOutput, m_errorPage->Statement()})
    if (focus == pane || focus == pane->viewport())
      return pane;
  return nullptr;
}

bool TfrmData::DetailPaneFocused() const
{
  QWidget *focus = QApplication::focusWidget();
  QTextEdit *details = m_alertPage->Details();
  return focus && (focus == details || focus == details->viewport());
}
