// The Query Builder's construction, its tool-window protocol, the diagram
// and the runs. Its commands are in QueryBuilderWindowCommands.cpp.
#include "windows/query/QueryBuilderWindow.h"

#include "engine/definitions/MetaData.h"
#include "engine/running/Connection.h"
#include "engine/running/Execute.h"
#include "engine/running/LifeGuard.h"
#include "engine/statements/Favorite.h"
#include "engine/statements/Schema.h"
#include "engine/statements/Statement.h"
#include "engine/statements/StatementBuild.h"
#include "foundation/PreferenceLib.h"
#include "foundation/TextRoutines.h"
#include "ui/ControlAdapters.h"
#include "ui/FormSet.h"
#include "ui/PreferencePanel.h"
#include "ui/Prompt.h"
#include "ui/QueryDiagram.h"
#include "ui/ResultGrid.h"
#include "ui/SqlEditor.h"
#include "windows/frame/Icons.h"
#include "windows/frame/MainWindow.h"
#include "windows/query/QueryImages.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// One row per action: its caption with its mnemonic, its shortcut (an empty combination means
// none), and its hint as "tooltip|status tip" or as one text used for both.
struct TsActionText
{
  const char *Caption;
  QKeyCombination Shortcut;
  const char *Hint;
  // None: the command is always disabled or does nothing.
  void (TfrmGrid::*Handler)();
};

// By TfrmGrid::TeAction.
const TsActionText ActionTexts[] = {
    {"&Undo", Qt::CTRL | Qt::Key_Z, "Undo|Reverts the last action", nullptr},
    {"Cu&t", Qt::CTRL | Qt::Key_X, "Cut|Cuts the selection and puts it on the Clipboard", nullptr},
    {"&Copy", Qt::CTRL | Qt::Key_C, "Copy|Copies the selection and puts it on the Clipboard",
     &TfrmGrid::onCopy},
    {"&Paste", Qt::CTRL | Qt::Key_V, "Paste|Inserts Clipboard contents", nullptr},
    {"Select &All", Qt::CTRL | Qt::Key_A, "Select All|Selects the entire document", nullptr},
    {"&Delete", QKeyCombination(Qt::Key_Delete), "Delete", nullptr},
    {"Cl&ear", QKeyCombination(), "CLear the Query Builder", &TfrmGrid::onClear},
    {"&Refresh", QKeyCombination(Qt::Key_F5), "Refresh", &TfrmGrid::onRefresh},
    {"&Query Wizard", QKeyCombination(), "Add Database Object", &TfrmGrid::onQueryWizard},
    {"Edit &SQL", Qt::CTRL | Qt::Key_E, "Edit SQL Statement", &TfrmGrid::onEditSQL},
    {"&Delete Column", QKeyCombination(), "Delete Column", &TfrmGrid::onDeleteColumn},
    {"&Add Condition", QKeyCombination(), "Add Condition", &TfrmGrid::onAddCondition},
    {"S&ort by Column", QKeyCombination(), "Sort", &TfrmGrid::onSortByColumn},
    {"Add Row", QKeyCombination(), "Create New Row", nullptr},
    {"Delete Row", QKeyCombination(), "Delete Row", nullptr},
    {"View Objects", QKeyCombination(), "View Object Pane", &TfrmGrid::onViewObjects},
    {"Auto Refresh", QKeyCombination(), "Auto Refresh", &TfrmGrid::onAutoRefresh},
    {"&Add", QKeyCombination(), "Add to Favorites", &TfrmGrid::onFavoritesAdd},
    {"&Edit", QKeyCombination(), "Edit Favorite", &TfrmGrid::onFavoritesEdit},
};
// CreateActions indexes this table by TeAction value, so the rows must keep the enum's order and
// count.
static_assert(std::size(ActionTexts) == TfrmGrid::ActionCount);

} // namespace

TfrmGrid::TfrmGrid(TcFrameServices *mainForm, QWidget *parent)
    : TcFormWindow(mainForm, parent), m_statement(std::make_unique<TcStatement>()),
      m_executor(std::make_unique<TcExecute>())
{
  setObjectName(u"frmGrid"_s);
  resize(640, 460);

  // The object pane sits above the splitter handle and holds the diagram's boxes and edges.
  pnlObjects = new QWidget(this);
  pnlObjects->setObjectName(u"pnlObjects"_s);
  pnlObjects->setAutoFillBackground(true);
  pnlObjects->setMinimumHeight(MinimumPaneHeight);
  // The filter turns a double-click on the pane into the Query Wizard and records the pane's
  // height when it is resized.
  pnlObjects->installEventFilter(this);

  lvGrid = new TDBListView(this);
  lvGrid->setObjectName(u"lvGrid"_s);
  // The grid edits the result and runs synchronously.
  lvGrid->SetIsUpdatable(true);
  lvGrid->SetIsAsynchronous(false);
  // Room right of the last column, where a dropped column is appended.
  lvGrid->horizontalHeader()->setStretchLastSection(false);
  lvGrid->installEventFilter(this);
  // The filter sees focus entering the grid and context menus on its viewport.
  lvGrid->viewport()->installEventFilter(this);
  // A column dragged over the grid asks onDragOver whether it may drop there.
  m_gridDrop = new TcColumnDropTarget(lvGrid, [this](QWidget *target, QObject *source, QPoint position) {
    return onDragOver(target, source, position);
  });
  lblGridStatus = new QLabel(this);
  lblGridStatus->setObjectName(u"lblGridStatus"_s);
  lblGridStatus->setTextFormat(Qt::PlainText);
  lblGridStatus->setWordWrap(true);
  // The label stays hidden until ShowReadOnlyReason gives it text.
  lblGridStatus->hide();

  auto *results = new QWidget(this);
  auto *resultsLayout = new QVBoxLayout(results);
  resultsLayout->setContentsMargins(0, 0, 0, 0);
  resultsLayout->setSpacing(2);
  resultsLayout->addWidget(lvGrid, 1);
  resultsLayout->addWidget(lblGridStatus);

  spltrQuery = new QSplitter(Qt::Vertical, this);
  spltrQuery->setObjectName(u"spltrQuery"_s);
  spltrQuery->setHandleWidth(6);
  // Neither pane can be dragged down to nothing.
  spltrQuery->setChildrenCollapsible(false);
  spltrQuery->addWidget(pnlObjects);
  spltrQuery->addWidget(results);
  // On a resize the extra height goes to the results, and the object pane keeps its own.
  spltrQuery->setStretchFactor(0, 0);
  spltrQuery->setStretchFactor(1, 1);
  // These sizes apply before the window has its real size, and showEvent sets the pane height
  // again later.
  spltrQuery->setSizes({DesignedPaneHeight, 400});
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(spltrQuery);

  CreateActions();
  CreateMenus();
  CreateToolBar();
  DockToolBar(m_toolBar);

  // Errors from the runner appear in the status text.
  m_executor->SetOnException([this](const QString &message) { SetStatusText(message); });
  // Only focus moves inside this window count. m_gridActive records whether the focus is in the
  // grid or in one of its children, and the command states follow.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
    if (!now || !isAncestorOf(now))
      return;
    m_gridActive = now == lvGrid || lvGrid->isAncestorOf(now);
    SetState();
  });
  SetState();
}

TfrmGrid::~TfrmGrid()
{
  // The runner and the grid may still point at the workspace's connection.
  m_executor->SetConnection(nullptr);
  lvGrid->OnDisplayMessage = nullptr;
  lvGrid->OnEndColumnResize = nullptr;
  lvGrid->Clear();
  lvGrid->SetConnection(nullptr);
  ClearParts(cpDiagram);
}

void TfrmGrid::Install()
{
  // The frame creates a new builder through this factory each time it opens one.
  TfrmMain::SetToolWindowFactory(etlQueryBuilder,
                                 [](TfrmMain &frame) -> TcForm * { return new TfrmGrid(&frame); });
}

void TfrmGrid::CreateActions()
{
  for (int index = 0; index < ActionCount; ++index) {
    const TsActionText &text = ActionTexts[index];
    auto *action = new QAction(QString::fromUtf8(text.Caption), this);
    // Shortcuts act only inside this window and its children, so the same keys in other windows do
    // not clash.
    if (text.Shortcut != QKeyCombination()) {
      action->setShortcut(QKeySequence(text.Shortcut));
      action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    const QString hint = QString::fromUtf8(text.Hint);
    // "Undo|Reverts the last action" gives the tooltip "Undo" and the status tip "Reverts the last
    // action", while "Refresh" is used for both.
    const qsizetype bar = hint.indexOf(u'|');
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
    addAction(action);
    // Rows without a handler get no connection.
    if (text.Handler)
      connect(action, &QAction::triggered, this, text.Handler);
    m_actions.Add(TeAction(index), action);
  }
  // View Objects and Auto Refresh start checked. AutoRefresh reads the second one, and the pane
  // logic reads the first.
  for (TeAction checked : {actShowViewObjects, actShowAutoRefresh}) {
    m_actions[checked]->setCheckable(true);
    m_actions[checked]->setChecked(true);
  }
}

void TfrmGrid::CreateMenus()
{
  constexpr TeAction sep = TcActions::Separator;
  mnuEdit = new QMenu(u"&Edit"_s, this);
  m_actions.AddTo(mnuEdit, {actEditUndo, actEditCut, actEditCopy, actEditPaste, actEditSelectAll,
                            actEditClear, actEditDelete, sep, actEditRefresh});
  mnuTools = new QMenu(u"&Tools"_s, this);
  mnuQuery = new QMenu(u"&Query"_s, this);
  m_actions.AddTo(mnuQuery,
                  {actGridAdd, actGridSQL, actGridDeleteColumn, actGridAddCondition, actGridSort, sep,
                   actEditNewRow, actEditDeleteRow, sep, actShowViewObjects, actShowAutoRefresh});
  mnuFavorites = new QMenu(u"F&avorites"_s, this);
  m_actions.AddTo(mnuFavorites, {actFavoritesAdd, actFavoritesEdit, sep});
  popGrid = new QMenu(this);
  m_actions.AddTo(popGrid, {actEditUndo, actEditCut, actEditCopy, actEditPaste, actEditDelete, actEditRefresh,
                            sep, actGridAddCondition, actGridDeleteColumn, actGridSort, sep, actEditNewRow,
                            actEditDeleteRow});
  // These menus refresh their enable states just before they show.
  for (QMenu *menu : {mnuEdit, mnuQuery, popGrid})
    connect(menu, &QMenu::aboutToShow, this, &TfrmGrid::SetState);
  // The Favorites menu is filled as it opens.
  connect(mnuFavorites, &QMenu::aboutToShow, this, &TfrmGrid::mnuFavoritesClick);
}

void TfrmGrid::CreateToolBar()
{
  m_toolBar = new QToolBar(u"ToolBar"_s, this);
  m_toolBar->setObjectName(u"ToolBar"_s);
  m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  m_actions.AddTo(m_toolBar.data(), {actEditRefresh, actGridAdd, actGridSQL, TcActions::Separator,
                                     actShowViewObjects, actShowAutoRefresh});
  // The toolbar button's tooltip replaces the table's text.
  m_actions[actGridAdd]->setToolTip(u"Show the Query Wizard"_s);
}

QList<QMenu *> TfrmGrid::MergedMenus() const
{
  return {mnuEdit, mnuTools, mnuQuery, mnuFavorites};
}

bool TfrmGrid::AutoRefresh() const
{
  return m_actions[actShowAutoRefresh]->isChecked();
}

// ---------------------------------------------------------------- protocol

bool TfrmGrid::InitializeForm(TeFormOpenMode mode, const QString &)
{
  m_openMode = mode;
  // CheckConnection may prompt, and the window can be destroyed meanwhile. The guard is then false
  // and the method leaves without touching members.
  const TcLifeGuard self(this);
  const bool connected = CheckConnection(true);
  if (!self)
    return false;
  if (TcFormSet *formSet = FormSet()) {
    formSet->BuildToolsMenu(mnuTools);
    // The runner and the grid share the workspace's connection, and the grid gets its ADO
    // connection or null.
    m_executor->SetConnection(formSet->Connection());
    m_executor->SetPreferences(formSet->Preferences());
    lvGrid->SetConnection(formSet->Connection() ? formSet->Connection()->GetADOConnection() : nullptr);
    if (const QList<QPixmap> *images = formSet->ImageList()) {
      const auto icon = [images](int index) {
        // An index past the end of the workspace's list gives an empty icon.
        return index < images->size() ? SharedIcon(images->at(index)) : QIcon();
      };
      m_actions[actEditRefresh]->setIcon(icon(ActionImage::Refresh));
      m_actions[actGridAdd]->setIcon(icon(ActionImage::QueryBuilder));
      m_actions[actEditCopy]->setIcon(icon(ActionImage::Copy));
      m_actions[actEditCut]->setIcon(icon(ActionImage::Cut));
      m_actions[actEditPaste]->setIcon(icon(ActionImage::Paste));
      m_actions[actEditUndo]->setIcon(icon(ActionImage::Undo));
    }
  }
  lvGrid->OnDisplayMessage = [this](TDBListView *, const QString &text) { GridDisplayMessage(text); };
  lvGrid->OnEndColumnResize = [this](TDBListView *, int, int) { StoreColumnWidths(); };
  // The hook is connected only once per window: when the subwindow loses the active state,
  // FormDeactivate runs.
  if (QMdiSubWindow *sub = SubWindow(); sub && !m_deactivateHooked) {
    m_deactivateHooked = true;
    connect(sub, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates before, Qt::WindowStates now) {
              if ((before & Qt::WindowActive) && !(now & Qt::WindowActive))
                FormDeactivate();
            });
  }
  ApplySyntax();
  onRefresh();
  // The window is ready: the opening's progress text goes before the wizard shows.
  SetProgressText({});
  if (!self)
    return false;
  // A builder opened empty opens the wizard at once, except in efmInternal mode.
  if (m_statement->GetCount() == 0 && m_statement->SQLText().isEmpty() && mode != efmInternal) {
    onQueryWizard();
    if (!self)
      return false;
  }
  // The result is the connection check's, not the wizard's.
  return connected;
}

bool TfrmGrid::LoadSQL(const QString &sql, bool)
{
  // Blank SQL leaves the statement unchanged, refreshes the command states and returns false.
  if (TrimText(sql).isEmpty()) {
    SetState();
    return false;
  }
  m_statement->SetSQL(sql);
  ApplySyntax();
  // The boxes and edges are rebuilt from the parts the new SQL gives, and the query runs only with
  // Auto Refresh on.
  RebuildDiagram();
  RunAndSetState(AutoRefresh());
  return true;
}

bool TfrmGrid::LoadFavorite(TcFavoriteItem *item, bool)
{
  // A missing item or statement counts as loaded and changes nothing.
  if (!item || !item->Statement())
    return true;
  m_statement->Assign(item->Statement());
  // The copied statement is bound to the workspace's schema so that its parts find their tables.
  if (TcFormSet *formSet = FormSet())
    m_statement->BindSchema(formSet->GetSchema());
  ApplySyntax();
  // A stored pane height is used only when it is positive and the object pane is shown.
  if (item->PanelHeight() > 0 && m_actions[actShowViewObjects]->isChecked()) {
    m_paneHeight = item->PanelHeight();
    SetPaneHeight(m_paneHeight);
  }
  RebuildDiagram();
  RunAndSetState(AutoRefresh());
  return true;
}

void TfrmGrid::onPreferenceChange()
{
  TcPreferenceList *preferences = FormSet() ? FormSet()->Preferences() : nullptr;
  if (!preferences)
    return;
  const auto color = [preferences](const TcColorPreference &preference) {
    return EditorColor(preferences->GetPrefColor(preference));
  };
  lvGrid->SetColors(color(PrefQueryGridBackgroundColor), color(PrefQueryGridSelectedColumnColor),
                    color(PrefQueryGridSelectionColor), color(PrefQueryGridSelectedLineColor));
  // The grid's font and its text colour both come from the console grid font preference.
  const TcFont font = preferences->GetPrefFont(PrefSqlConsoleGridFont);
  lvGrid->setFont(PreferenceQFont(font));
  lvGrid->SetTextColor(EditorColor(font.Color));
  lvGrid->viewport()->update();
}

void TfrmGrid::onSchemaReload(bool done)
{
  // When a reload starts, the diagram goes, because its boxes hold the schema's column objects.
  // Once the reload is done, the statement is rebound to the new schema and the diagram is built
  // again.
  if (!done) {
    ClearParts(cpDiagram);
    return;
  }
  if (TcFormSet *formSet = FormSet())
    m_statement->BindSchema(formSet->Schema());
  BuildDiagram();
}

void TfrmGrid::FormActivate()
{
  // The base activation can close the window, so the guard is checked before any member is used.
  const TcLifeGuard self(this);
  TcForm::FormActivate();
  if (!self)
    return;
  m_active = true;
  // The captured guard keeps the Close command from acting on a window that is already gone.
  SetMainMenuAction(emmClose, true, [self, this] {
    if (self)
      CloseWindow();
  });
  ShowToolBar(m_toolBar);
  if (self)
    SetState();
}

void TfrmGrid::FormDeactivate()
{
  // m_active makes a second deactivation do nothing. The grid's pending cell click and the status
  // text are cleared once.
  if (!m_active)
    return;
  m_active = false;
  lvGrid->ResetCellClick();
  SetStatusText({});
}

void TfrmGrid::ApplySyntax()
{
  // Without a workspace, no metadata is passed.
  ApplyDefinitionSyntax(*m_statement, FormSet() ? GetMetaData() : nullptr);
}

// ---------------------------------------------------------------- diagram

void TfrmGrid::ClearParts(int parts)
{
  if (parts & cpDiagram) {
    // Edges are deleted at once. Boxes are unhooked from their parts, hidden and deleted later.
    qDeleteAll(m_edges);
    m_edges.clear();
    for (auto box = m_boxes.rbegin(); box != m_boxes.rend(); ++box) {
      if (TcStatementPart *part = (*box)->StatementPart())
        part->SetPanel(nullptr);
      (*box)->SetStatementPart(nullptr);
      (*box)->hide();
      // A drop ends in a handler of the box's own list.
      (*box)->deleteLater();
    }
    m_boxes.clear();
  }
  // Clears the grid's rows, its column settings and its model.
  if (parts & cpGridColumns) {
    lvGrid->Clear();
    lvGrid->ClearColumnSettings();
    lvGrid->Model()->ClearAll();
  }
  if (parts & cpStatement)
    m_statement->Clear();
}

void TfrmGrid::RebuildDiagram()
{
  ClearParts(cpDiagram | cpGridColumns);
  BuildDiagram();
}

void TfrmGrid::BuildDiagram()
{
  // Boxes without a place go in a row, each as wide as its title needs.
  int nextLeft = 5;
  // The first box without a place goes at left 5, 10 down, as wide as the larger of DefaultWidth
  // and its title. The next goes 10 pixels past its right edge. Boxes with a stored place keep it
  // and do not move nextLeft.
  int bottom = 0;
  for (int index = 0; index < m_statement->GetCount(); ++index) {
    auto *part = m_statement->ItemAs<TcStatementPart>(index);
    if (!part || !part->IsTableLike())
      continue;
    auto *box = new TvPanel(pnlObjects);
    box->setObjectName(u"Panel_%1"_s.arg(index));
    box->SetImageList(&KeyImages());
    box->SetCaption(part->GetText());
    TcLocation *location = part->Location();
    if (location->GetIsEmpty()) {
      location->Left = nextLeft;
      location->Top = 10;
      location->Width = std::max(TvPanel::DefaultWidth, box->TitleWidth());
      location->Height = TvPanel::DefaultHeight;
      nextLeft += location->Width + 10;
    }
    location->ApplyToPanel(box);
    // bottom tracks the lowest box edge for ShowBoxesDownTo.
    bottom = std::max(bottom, location->Top + location->Height);
    box->SetStatementPart(part);
    TImageListBox *items = box->Items();
    // Drags from a box's list and moves or scrolls of the box come back to this window.
    items->OnEndDrag = [this](TImageListBox *sender, QWidget *target, QPoint position) {
      onDestinationPanelEndDrag(sender, target, position);
    };
    items->OnDragOver = [this](QWidget *sender, QObject *source, QPoint position) {
      return onDragOver(sender, source, position);
    };
    box->OnMove = [this](TvPanel *sender) { onMovePanel(sender); };
    box->OnScroll = [this](TvPanel *sender, int) { onMovePanel(sender); };
    // This link lets conditions find a part's box through GetSidePanel.
    part->SetPanel(box);
    // One list item is added per column object of the schema table; items that are not TcObject
    // are skipped.
    if (const TcSchemaObject *table = part->SchemaObject())
      for (TcBag *item : table->Items())
        if (auto *column = dynamic_cast<TcObject *>(item))
          box->AddItem(column->GetText(), column);
    box->show();
    m_boxes.append(box);
  }
  // The second pass runs after every box exists. Only conditions whose right side is a column, and
  // whose two sides both have boxes, become edges that join column rows.
  for (int index = 0; index < m_statement->GetCount(); ++index) {
    auto *condition = m_statement->ItemAs<TcStatementPartCondition>(index);
    if (!condition || condition->RightKind() != OperandColumn)
      continue;
    auto *source = dynamic_cast<TvPanel *>(condition->GetSidePanel(0));
    auto *target = dynamic_cast<TvPanel *>(condition->GetSidePanel(1));
    if (!source || !target)
      continue;
    auto *edge = new TvEdge(pnlObjects);
    edge->setObjectName(u"Edge_%1"_s.arg(index));
    edge->SourcePanel = source;
    edge->TargetPanel = target;
    edge->SourceRow = condition->LeftColumnIndex();
    edge->TargetRow = condition->RightColumnIndex();
    edge->DrawLink();
    m_edges.append(edge);
  }
  ShowBoxesDownTo(bottom);
}

void TfrmGrid::ShowBoxesDownTo(int bottom)
{
  // With no boxes, or with the pane hidden, the height is left as it is.
  if (bottom <= 0 || !m_actions[actShowViewObjects]->isChecked())
    return;
  // The pane grows to show the boxes whole, but leaves the grid most of the window.
  const QList<int> sizes = spltrQuery->sizes();
  const int total = sizes.value(0) + sizes.value(1);
  // With a total of 600 the cap is 400, so bottom 250 asks for 250 plus PaneBorder. The pane only
  // grows and never shrinks here.
  const int wanted = std::min(bottom + PaneBorder, total * 2 / 3);
  if (wanted > pnlObjects->height()) {
    m_paneHeight = wanted;
    SetPaneHeight(wanted);
  }
}

void TfrmGrid::onMovePanel(TvPanel *box)
{
  TcStatementPart *part = box ? box->StatementPart() : nullptr;
  if (!part)
    return;
  // The new place is stored in the part so that a rebuild keeps it, and every edge touching the
  // box is redrawn.
  part->Location()->ReadFromPanel(box);
  for (TvEdge *edge : std::as_const(m_edges))
    if (edge->SourcePanel == box || edge->TargetPanel == box)
      edge->DrawLink();
}

bool TfrmGrid::onDragOver(QWidget *sender, QObject *source, QPoint position)
{
  // Over an item of a box list, a drag is accepted when the dragged object is not "*", and the
  // item under the cursor becomes current when the drag comes from another list. Over the grid, a
  // drag from any list is accepted, and anything else is refused.
  auto *sourceList = qobject_cast<TImageListBox *>(source);
  auto *senderList = qobject_cast<TImageListBox *>(sender);
  if (sourceList && senderList) {
    if (QListWidgetItem *entry = senderList->itemAt(position)) {
      const TcObject *dragged = sourceList->SelectedObject();
      const bool accepted = dragged && dragged->Name() != u"*"_s;
      if (accepted && senderList != sourceList)
        senderList->setCurrentItem(entry);
      return accepted;
    }
  }
  return sourceList && sender == lvGrid;
}

void TfrmGrid::onDestinationPanelEndDrag(TImageListBox *sender, QWidget *target, QPoint position)
{
  TcObject *dragged = sender ? sender->SelectedObject() : nullptr;
  // A drop needs a dragged object and a target other than its own list.
  if (!dragged || !target || target == sender)
    return;
  // The alias is that of the part whose box holds the list, or empty.
  const auto aliasOf = [](const QWidget *list) {
    auto *box = list ? qobject_cast<const TvPanel *>(list->parentWidget()) : nullptr;
    return box && box->StatementPart() ? box->StatementPart()->Alias() : QString();
  };
  const QString sourceAlias = aliasOf(sender);
  if (target == lvGrid) {
    // A column dropped on the grid is added before the part that SingleColumnPartAt finds at the
    // grid column under the drop point.
    TcStatementPart *before = SingleColumnPartAt(*m_statement, lvGrid->columnAt(position.x()));
    AddPartCopy(*m_statement, dragged, eptColumn, sourceAlias, before);
  } else if (auto *targetList = qobject_cast<TImageListBox *>(target)) {
    const TcObject *joined = targetList->SelectedObject();
    // A join needs two real columns, neither of them "*". The diagram is rebuilt so that the new
    // edge shows.
    if (joined && dragged->Name() != u"*"_s && joined->Name() != u"*"_s) {
      AddColumnJoin(*m_statement, dragged, sourceAlias, joined, aliasOf(targetList));
      RebuildDiagram();
    }
  }
  // Asterisks are expanded after any accepted drop, and the query then runs with Auto Refresh on.
  m_statement->ExpandAsterisks();
  RunAndSetState(AutoRefresh());
}

// ---------------------------------------------------------------- runs

void TfrmGrid::RunAndSetState(bool run)
{
  // SetState runs only if the run left the window alive.
  const TcLifeGuard self(this);
  RunQuery(run);
  if (self)
    SetState();
}

bool TfrmGrid::RunQuery(bool run)
{
  // When no run is asked for, the grid is left as it is and the result is true.
  if (!run)
    return true;
  const TcBusyCursor cursor(TcBusyCursor::Kind::AppStart);
  const QString sql = m_statement->GetSQL();
  // With no SQL, the grid's columns are cleared and the generation error goes to the label and the
  // status. The result is true only when there is no error.
  if (sql.isEmpty()) {
    // Nothing runs: neither a statement without columns nor one the model cannot write.
    ClearParts(cpGridColumns);
    const QString error = m_statement->GenerationError();
    ShowReadOnlyReason(error);
    SetStatusText(error);
    return error.isEmpty();
  }
  const QString modelReason = StatementReadOnlyReason(*m_statement);
  // A reason from the statement makes the runner read-only.
  m_executor->SetReadOnly(!modelReason.isEmpty());
  m_executor->SetSqlSyntax(SqlSyntax());
  const TcLifeGuard self(this);
  // A connection that broke opens again first, as the console's next run does.
  if (!CheckConnection(true) || !self)
    return false;
  const bool result = m_executor->Execute(sql, lvGrid);
  if (!self)
    return false;
  // Pending events are handled before the widths are read. This can destroy the window, so the
  // guard is checked again.
  QCoreApplication::processEvents();
  if (!self)
    return false;
  StoreColumnWidths();
  QString reason = modelReason;
  // The statement's own reason comes first, then the grid's. Either one is shown after "Read-only:
  // ".
  if (reason.isEmpty() && !lvGrid->IsUpdatable())
    reason = lvGrid->ReadOnlyReason();
  ShowReadOnlyReason(reason.isEmpty() ? QString() : u"Read-only: "_s + reason);
  return result;
}

void TfrmGrid::ShowReadOnlyReason(const QString &reason)
{
  lblGridStatus->setText(reason);
  lblGridStatus->setVisible(!reason.isEmpty());
}

void TfrmGrid::StoreColumnWidths()
{
  // A width is stored only for grid columns whose result maps to a part with no Column set.
  for (int column = 0; column < lvGrid->Model()->columnCount(); ++column)
    if (const TsResultColumn source = ResultColumnAt(*m_statement, column); source.Part && !source.Column)
      source.Part->SetColumnWidth(lvGrid->columnWidth(column));
}

void TfrmGrid::GridDisplayMessage(const QString &text)
{
  SetStatusText(text);
  // The commands on the current column follow the cell cursor.
  SetState();
}

// ---------------------------------------------------------------- pane and events

void TfrmGrid::SetPaneHeight(int height)
{
  QList<int> sizes = spltrQuery->sizes();
  const int total = sizes.value(0) + sizes.value(1);
  // The pane takes the height and the results take the rest. With a total of 600, a height of 150
  // gives {150, 450}, and a height above the total leaves the results 0.
  spltrQuery->setSizes({height, std::max(0, total - height)});
}

bool TfrmGrid::eventFilter(QObject *watched, QEvent *event)
{
  if (watched == pnlObjects) {
    // A double-click on the pane opens the wizard and is consumed.
    if (event->type() == QEvent::MouseButtonDblClick) {
      onQueryWizard();
      return true;
    }
    // The height is remembered only after the first layout, with the pane shown and of a nonzero
    // height, so the user's splitter drags carry over.
    if (event->type() == QEvent::Resize && m_laidOut && m_actions[actShowViewObjects]->isChecked() &&
        pnlObjects->height() > 0)
      m_paneHeight = pnlObjects->height();
  } else if (watched == lvGrid->viewport() && event->type() == QEvent::ContextMenu) {
    auto *menu = static_cast<QContextMenuEvent *>(event);
    // A right-click first moves the cell cursor to the cell under the mouse, so the commands apply
    // to that cell.
    const QPoint cell = lvGrid->CellAt(menu->pos().x(), menu->pos().y());
    if (cell.x() >= 0 && cell.y() >= 0)
      lvGrid->SetCurrentCell(cell.x(), cell.y());
    m_gridActive = true;
    SetState();
    // The menu runs modally here, and the event is consumed.
    popGrid->exec(menu->globalPos());
    return true;
  } else if (watched == lvGrid && event->type() == QEvent::FocusIn) {
    m_gridActive = true;
    SetState();
  }
  return TcFormWindow::eventFilter(watched, event);
}

void TfrmGrid::showEvent(QShowEvent *event)
{
  TcFormWindow::showEvent(event);
  if (m_laidOut)
    return;
  // Sizes given before the window had its own are scaled down by the
  // splitter: the designed height, or the boxes', is set once it has.
  QTimer::singleShot(0, this, [this] {
    if (m_laidOut || !isVisible())
      return;
    m_laidOut = true;
    int bottom = 0;
    for (const TvPanel *box : std::as_const(m_boxes))
      bottom = std::max(bottom, box->geometry().bottom() + 1);
    if (m_actions[actShowViewObjects]->isChecked()) {
      SetPaneHeight(m_paneHeight);
      ShowBoxesDownTo(bottom);
    }
  });
}

bool TfrmGrid::GridIsActive() const
{
  // Set by focus changes and by context menus on the grid.
  return m_gridActive;
}
