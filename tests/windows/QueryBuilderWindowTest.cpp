// The Query Builder on SQLite and PostgreSQL: a three-table join through the
// wizard, columns and joins dragged in the diagram, conditions from a grid
// cell and from distinct values, SQL edited by hand, saving and reopening,
// and cells written back to exactly their row.
#include "CellValueDialogTestSupport.h"
#include "QueryBuilderTestSupport.h"

#include "../ui/ResultGridTestSupport.h"
#include "engine/running/Execute.h"
#include "engine/statements/StatementBuild.h"
#include "foundation/PreferenceLib.h"
#include "ui/PreferencePanel.h"
#include "windows/frame/PreferencesWindow.h"

#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace querytest;

namespace {

QString Lines(std::initializer_list<QString> lines)
{
  QStringList list(lines);
  return list.join(u"\r\n"_s);
}

// Right of the grid's last column.
int AfterLastColumn(const TDBListView *grid)
{
  const int last = grid->Model()->columnCount() - 1;
  return last < 0 ? 5 : grid->columnViewportPosition(last) + grid->columnWidth(last) + 2;
}

class QueryBuilderWindowTest : public QueryBuilderTest
{
protected:
  // The builder with the three tables joined through the wizard, showing
  // t1.ename, t0.dname and t2.title, sorted by t1.ename.
  TfrmGrid *ThreeTableJoin()
  {
    const QStringList tables{Table(u"dept"_s), Table(u"emp"_s), Table(u"task"_s)};
    return OpenBuilder([tables](TfrmStatementBuild *wizard) {
      BuildWithWizard(wizard, tables, {u"t1.ename"_s, u"t0.dname"_s, u"t2.title"_s}, {u"t1.ename"_s});
    });
  }

  QString ThreeTableSql() const
  {
    return Lines({u"select"_s, u"  t0.dname, "_s, u"  t1.ename, "_s, u"  t2.title"_s, u"from "_s,
                  u"  %1 t0, "_s.arg(Qualified(u"dept"_s)), u"  %1 t1, "_s.arg(Qualified(u"emp"_s)),
                  u"  %1 t2"_s.arg(Qualified(u"task"_s)), u"where"_s, u"  t1.deptno = t0.deptno and "_s,
                  u"  t2.empno = t1.empno"_s, u"order by"_s, u"  t1.ename asc"_s});
  }
};
QUERY_BOTH_PRODUCTS(QueryBuilderWindowTest);

TEST_P(QueryBuilderWindowTest, AThreeTableJoinThroughTheWizard)
{
  TfrmGrid *builder = ThreeTableJoin();
  ASSERT_TRUE(builder);
  EXPECT_EQ(builder->Statement()->GetSQL(), ThreeTableSql());
  EXPECT_EQ(GridRows(builder),
            QStringList({"SALES|ALLEN|Pitch", "ACCOUNTING|KING|Audit", "RESEARCH|SMITH|Report"}));

  // Three boxes in a row 10 apart, each as wide as its whole title needs
  // and at least 120; two lines between them.
  ASSERT_EQ(builder->Boxes().size(), 3);
  int left = 5;
  for (const TvPanel *box : builder->Boxes()) {
    const int width = std::max(TvPanel::DefaultWidth, box->TitleWidth());
    EXPECT_EQ(box->geometry(), QRect(left, 10, width, 80));
    left += width + 10;
  }
  // Names that fit a new box leave the row as designed.
  if (!IsPostgres()) {
    EXPECT_EQ(builder->Boxes()[0]->geometry(), QRect(5, 10, 120, 80));
    EXPECT_EQ(builder->Boxes()[1]->geometry(), QRect(135, 10, 120, 80));
    EXPECT_EQ(builder->Boxes()[2]->geometry(), QRect(265, 10, 120, 80));
  }
  EXPECT_EQ(builder->Boxes()[1]->Caption(), u" %1 t1"_s.arg(Qualified(u"emp"_s)));
  EXPECT_EQ(EntryTexts(builder->Boxes()[1]->Items()), QStringList({"*", "empno", "ename", "sal", "deptno"}));
  ASSERT_EQ(builder->Edges().size(), 2);
  EXPECT_EQ(builder->Edges()[0]->SourcePanel, builder->Boxes()[1]);
  EXPECT_EQ(builder->Edges()[0]->TargetPanel, builder->Boxes()[0]);
  EXPECT_EQ(builder->Edges()[0]->SourceRow, 4);
  EXPECT_EQ(builder->Edges()[0]->TargetRow, 1);

  // The menus join the frame's. Without the tables' keys among the columns
  // the rows cannot be changed, and the grid says why.
  QStringList captions;
  for (QMenu *menu : Frame().MergedMenus())
    captions << menu->title();
  EXPECT_EQ(captions, QStringList({"&Edit", "&Tools", "&Query", "F&avorites"}));
  EXPECT_FALSE(builder->Grid()->IsUpdatable());
  EXPECT_TRUE(builder->GridStatus()->text().startsWith(u"Read-only: The key column"_s))
      << builder->GridStatus()->text().toStdString();

  // A box moved keeps its place in the statement and its lines follow.
  TvPanel *emp = builder->Boxes()[1];
  emp->move(60, 150);
  emp->OnMove(emp);
  EXPECT_EQ(emp->StatementPart()->Location()->Top, 150);
  EXPECT_EQ(builder->Edges()[0]->LineStyle(), TvEdge::elsVertical);
}

TEST_P(QueryBuilderWindowTest, DraggedColumnsBecomeResultColumnsAndJoins)
{
  const QString dept = Table(u"dept"_s);
  const QString emp = Table(u"emp"_s);
  // Two tables without their join: the wizard is told to take dept and emp,
  // and the join it inferred is deleted afterwards.
  TfrmGrid *builder = OpenBuilder([dept, emp](TfrmStatementBuild *wizard) {
    BuildWithWizard(wizard, {dept, emp}, {u"t1.ename"_s});
  });
  ASSERT_TRUE(builder);
  TcStatement *statement = builder->Statement();
  for (int i = statement->GetCount() - 1; i >= 0; --i)
    if (statement->ItemAs<TcStatementPartCondition>(i))
      statement->Delete(i);
  builder->RebuildDiagram();
  builder->RunQuery(true);
  ASSERT_EQ(builder->Edges().size(), 0);
  ASSERT_EQ(GridRows(builder).size(), 12); // the cross product

  // A column dropped on the grid's first column goes before it.
  TDBListView *grid = builder->Grid();
  DragColumn(BoxOf(builder, u"t0"_s), u"dname"_s, grid, {grid->columnViewportPosition(0) + 2, 5},
             builder->GridDropTarget());
  EXPECT_EQ(GridCaptions(builder), QStringList({"dname", "ename"}));
  // Right of the last column it is appended.
  DragColumn(BoxOf(builder, u"t1"_s), u"sal"_s, grid, {AfterLastColumn(grid), 5}, builder->GridDropTarget());
  EXPECT_EQ(GridCaptions(builder), QStringList({"dname", "ename", "sal"}));

  // "*" onto another box's column does nothing; a column makes a join.
  DragColumn(BoxOf(builder, u"t0"_s), u"*"_s, BoxOf(builder, u"t1"_s)->Items(), {5, 5});
  EXPECT_EQ(builder->Edges().size(), 0);
  TImageListBox *target = BoxOf(builder, u"t0"_s)->Items();
  const QPoint deptno = target->visualItemRect(target->item(EntryRow(target, u"deptno"_s))).center();
  DragColumn(BoxOf(builder, u"t1"_s), u"deptno"_s, target, deptno);
  ASSERT_EQ(builder->Edges().size(), 1);
  EXPECT_TRUE(builder->Statement()->GetSQL().contains(u"where\r\n  t1.deptno = t0.deptno"_s))
      << builder->Statement()->GetSQL().toStdString();
  EXPECT_EQ(GridRows(builder).size(), 4);

  // "*" dropped on the grid brings every column of its table.
  DragColumn(BoxOf(builder, u"t0"_s), u"*"_s, grid, {AfterLastColumn(grid), 5}, builder->GridDropTarget());
  EXPECT_EQ(GridCaptions(builder), QStringList({"dname", "ename", "sal", "deptno", "dname", "loc"}));

  // With Auto Refresh off a drop changes the statement and the diagram only.
  builder->Action(TfrmGrid::actShowAutoRefresh)->trigger();
  EXPECT_FALSE(builder->AutoRefresh());
  DragColumn(BoxOf(builder, u"t1"_s), u"empno"_s, grid, {AfterLastColumn(grid), 5},
             builder->GridDropTarget());
  EXPECT_EQ(GridCaptions(builder).size(), 6);
  EXPECT_EQ(builder->Statement()->CountParts(ColumnPartTypes), 7);
  builder->Action(TfrmGrid::actShowAutoRefresh)->trigger();
  EXPECT_EQ(GridCaptions(builder).size(), 7);
}

TEST_P(QueryBuilderWindowTest, ConditionsFromAGridCellAndFromDistinctValues)
{
  const QString emp = Table(u"emp"_s);
  TfrmGrid *builder = OpenBuilder([emp](TfrmStatementBuild *wizard) {
    BuildWithWizard(wizard, {emp}, {u"t0.ename"_s, u"t0.sal"_s}, {u"t0.ename"_s});
  });
  ASSERT_TRUE(builder);
  ASSERT_EQ(GridRows(builder), QStringList({"ALLEN|1600", "KING|5000", "SMITH|800", "WARD|(null)"}));

  // A cell with text proposes "=" with that text.
  builder->Grid()->SetCurrentCell(0, 1);
  WhenModal<TfrmStatementBuildCondition>([](TfrmStatementBuildCondition *dialog) {
    EXPECT_EQ(dialog->LeftColumns()->currentText(), u"t0.ename"_s);
    EXPECT_EQ(dialog->Operators()->currentText(), u"="_s);
    EXPECT_TRUE(dialog->ValueChoice()->isChecked());
    EXPECT_EQ(dialog->ValueEdit()->text(), u"KING"_s);
    EXPECT_TRUE(dialog->OkButton()->isEnabled());
    dialog->OkButton()->click();
  });
  builder->Action(TfrmGrid::actGridAddCondition)->trigger();
  EXPECT_EQ(GridRows(builder), QStringList({"KING|5000"}));

  // A NULL cell proposes "is null"; cancelling adds nothing.
  builder->Statement()->Delete(builder->Statement()->GetCount() - 1);
  builder->RunQuery(true);
  builder->Grid()->SetCurrentCell(1, 3);
  WhenModal<TfrmStatementBuildCondition>([](TfrmStatementBuildCondition *dialog) {
    EXPECT_EQ(dialog->LeftColumns()->currentText(), u"t0.sal"_s);
    EXPECT_EQ(dialog->Operators()->currentText(), u"is null"_s);
    EXPECT_FALSE(dialog->ValueEdit()->isEnabled());
    dialog->reject();
  });
  const int items = builder->Statement()->GetCount();
  builder->Action(TfrmGrid::actGridAddCondition)->trigger();
  EXPECT_EQ(builder->Statement()->GetCount(), items);

  // The value picked among the distinct values of the column.
  builder->Grid()->SetCurrentCell(0, 0);
  bool picked = false;
  WhenModal<TfrmStatementBuildCondition>([&picked](TfrmStatementBuildCondition *dialog) {
    dialog->ValueEdit()->setText(u"smith"_s);
    WhenModal<TfrmStatementBuildDistinctValues>([&picked](TfrmStatementBuildDistinctValues *values) {
      ASSERT_TRUE(WaitFor([values] { return !values->Reading(); }));
      EXPECT_EQ(EntryTexts(values->List()), QStringList({"ALLEN", "KING", "SMITH", "WARD"}));
      // The current value is preselected, ignoring case.
      EXPECT_EQ(values->List()->currentItem()->text(), u"SMITH"_s);
      values->List()->setCurrentRow(3);
      EXPECT_TRUE(values->OkButton()->isEnabled());
      values->OkButton()->click();
      picked = true;
    });
    dialog->DistinctValuesButton()->click();
    EXPECT_EQ(dialog->ValueEdit()->text(), u"WARD"_s);
    dialog->OkButton()->click();
  });
  builder->Action(TfrmGrid::actGridAddCondition)->trigger();
  EXPECT_TRUE(picked);
  EXPECT_EQ(GridRows(builder), QStringList({"WARD|(null)"}));
  EXPECT_TRUE(builder->Statement()->GetSQL().contains(u"t0.ename = 'WARD'"_s));
}

TEST_P(QueryBuilderWindowTest, SqlEditedByHandRunsAsWritten)
{
  TfrmGrid *builder = ThreeTableJoin();
  ASSERT_TRUE(builder);
  QString given;
  WhenModal<TfrmTextEdit>([&given, this](TfrmTextEdit *dialog) {
    given = dialog->GetSQLText();
    dialog->SetSQLText(u"select ename, sal\nfrom %1\nwhere sal > 1000 order by sal"_s.arg(Table(u"emp"_s)));
    dialog->OkButton()->click();
  });
  builder->Action(TfrmGrid::actGridSQL)->trigger();
  EXPECT_EQ(given, ThreeTableSql());
  EXPECT_EQ(builder->Statement()->GetCount(), 0);
  EXPECT_TRUE(builder->Boxes().isEmpty());
  EXPECT_EQ(GridRows(builder), QStringList({"ALLEN|1600", "KING|5000"}));

  // Cancelled: nothing changes.
  WhenModal<TfrmTextEdit>([](TfrmTextEdit *dialog) {
    dialog->SetSQLText(u"select 1"_s);
    dialog->CancelButton()->click();
  });
  builder->Action(TfrmGrid::actGridSQL)->trigger();
  EXPECT_EQ(GridRows(builder).size(), 2);
}

TEST_P(QueryBuilderWindowTest, SavedCloseAndReopenedFromTheSavedQueries)
{
  TfrmGrid *builder = ThreeTableJoin();
  ASSERT_TRUE(builder);
  builder->Boxes()[2]->move(300, 20);
  builder->Boxes()[2]->OnMove(builder->Boxes()[2]);
  const QSize savedSize = builder->Boxes()[2]->size();
  emit builder->FavoritesMenu()->aboutToShow();
  ASSERT_TRUE(builder->Action(TfrmGrid::actFavoritesAdd)->isEnabled());
  TcPrompt::QueueText(u"Three tables"_s);
  builder->Action(TfrmGrid::actFavoritesAdd)->trigger();
  TcFavorite &favorites = TcFavorite::Shared();
  ASSERT_EQ(favorites.GetCount(), 1);
  EXPECT_EQ(favorites.Favorite(0)->FavoriteType(), FavoriteStatement);

  QPointer<TfrmGrid> closing(builder);
  ASSERT_TRUE(builder->CloseWindow());
  for (int i = 0; i < 3 && closing; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
  EXPECT_FALSE(closing);

  // The favourites file read again, as a later run of the program would.
  favorites.LoadFromFile();
  ASSERT_EQ(favorites.GetCount(), 1);
  TcFormSet *again = ConnectWith(Definition(), Connection(), etlSQLConsole);
  ASSERT_TRUE(again);
  // Opened from a saved query: no wizard.
  again->OpenFavorite(0);
  TfrmGrid *reopened = Builder(again);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->Statement()->GetSQL(), ThreeTableSql());
  EXPECT_EQ(reopened->Statement()->OuterJoinStyle(), OuterJoinFrom);
  EXPECT_EQ(GridRows(reopened).size(), 3);
  ASSERT_EQ(reopened->Boxes().size(), 3);
  EXPECT_EQ(reopened->Boxes()[2]->geometry(), QRect(QPoint(300, 20), savedSize));
}

TEST_P(QueryBuilderWindowTest, AnEditedCellChangesExactlyItsRow)
{
  const QString emp = Table(u"emp"_s);
  TfrmGrid *builder = OpenBuilder([emp](TfrmStatementBuild *wizard) {
    BuildWithWizard(wizard, {emp}, {u"t0.empno"_s, u"t0.ename"_s, u"t0.sal"_s}, {u"t0.sal"_s});
  });
  ASSERT_TRUE(builder);
  TDBListView *grid = builder->Grid();
  ASSERT_TRUE(grid->IsUpdatable()) << builder->GridStatus()->text().toStdString();
  EXPECT_TRUE(builder->GridStatus()->isHidden());
  const QStringList before = Rows(u"select empno, ename, sal from %1 order by empno"_s.arg(emp));

  gridtest::EditorScript script;
  script.Edited = u"1700"_s;
  grid->SetEditorFactory(
      [&script](QWidget *) { return std::make_unique<gridtest::ScriptedEditor>(&script); });
  // Sorted by sal in the statement and by name in the grid: the grid's own
  // sort must not redirect the update.
  ASSERT_EQ(GridCaptions(builder), QStringList({"empno", "ename", "sal"}));
  gridtest::ClickHeader(*grid, 1);
  ASSERT_EQ(grid->SortedColumn(), 1);
  int row = -1;
  for (int r = 0; r < grid->Model()->rowCount(); ++r)
    if (grid->Model()->Text(r, 1) == u"ALLEN"_s)
      row = r;
  ASSERT_GE(row, 0);
  gridtest::ClickCell(*grid, 2, row);
  grid->EditCurrentCell();
  EXPECT_EQ(script.Shown, 1);

  QStringList expected = before;
  expected[2] = u"3|ALLEN|1700"_s;
  EXPECT_EQ(Rows(u"select empno, ename, sal from %1 order by empno"_s.arg(emp)), expected);
  EXPECT_EQ(grid->Model()->Text(row, 2), u"1700"_s);

  // A row changed behind the grid is reported and not overwritten.
  Execute({u"update %1 set sal = 999 where empno = 3"_s.arg(emp)});
  script.Edited = u"1800"_s;
  gridtest::ClickCell(*grid, 2, row);
  grid->EditCurrentCell();
  EXPECT_EQ(Rows(u"select sal from %1 where empno = 3"_s.arg(emp)), QStringList({"999"}));
  ASSERT_FALSE(TcPrompt::Records().isEmpty());
  EXPECT_TRUE(TcPrompt::Records().last().Text.startsWith(u"Update Failed"_s));
}

// Two rows equal apart from their key, edited through the cell value
// dialog as the user does it: only the row shown changes.
TEST_P(QueryBuilderWindowTest, ARowEqualToAnotherApartFromItsKeyIsEditedAlone)
{
  TfrmdbListViewEdit::Install();
  const QString emp = Table(u"emp"_s);
  Execute({u"update %1 set ename = 'TWIN', sal = 100 where empno in (1, 2)"_s.arg(emp)});
  TfrmGrid *builder = OpenBuilder([emp](TfrmStatementBuild *wizard) {
    BuildWithWizard(wizard, {emp}, {u"t0.empno"_s, u"t0.ename"_s, u"t0.sal"_s}, {u"t0.empno"_s});
  });
  ASSERT_TRUE(builder);
  TDBListView *grid = builder->Grid();
  ASSERT_TRUE(grid->IsUpdatable()) << builder->GridStatus()->text().toStdString();
  ASSERT_EQ(grid->Model()->Text(1, 0), u"2"_s);
  TcPrompt::ClearRecords();
  EXPECT_EQ(celltest::EditCell(grid, 2, 1, u"250"_s, true), u"100"_s);
  EXPECT_TRUE(TcPrompt::Records().isEmpty()) << TcPrompt::Records().first().Text.toStdString();
  EXPECT_EQ(Rows(u"select empno, ename, sal from %1 where empno < 3 order by empno"_s.arg(emp)),
            QStringList({"1|TWIN|100", "2|TWIN|250"}));
  EXPECT_EQ(grid->Model()->Text(1, 2), u"250"_s);
}

TEST_P(QueryBuilderWindowTest, UnkeyableRowsAreReadOnlyAndUnwritableStatementsRunNothing)
{
  TfrmGrid *builder = ThreeTableJoin();
  ASSERT_TRUE(builder);
  TcStatement *statement = builder->Statement();
  // Every key among the columns: the join is editable.
  for (const char *column : {"deptno", "empno", "taskno"}) {
    const QString name = QString::fromLatin1(column);
    const QString alias = name == u"deptno"_s ? u"t0"_s : name == u"empno"_s ? u"t1"_s : u"t2"_s;
    TcStatementPart *table = statement->FindTableByAlias(alias);
    AddPartCopy(*statement, table->SchemaObject()->FindChildOfType(ColumnPartTypes, name), eptColumn, alias);
  }
  builder->RunQuery(true);
  EXPECT_TRUE(builder->Grid()->IsUpdatable()) << builder->GridStatus()->text().toStdString();
  EXPECT_TRUE(builder->GridStatus()->isHidden());

  // The same table twice cannot be told apart.
  TcStatementPart *second = statement->ItemAs<TcStatementPart>(
      statement->Add(statement->FindTableByAlias(u"t0"_s)->SchemaObject()));
  builder->RebuildDiagram();
  builder->RunQuery(true);
  EXPECT_FALSE(builder->Grid()->IsUpdatable());
  EXPECT_EQ(builder->GridStatus()->text(),
            u"Read-only: Table %1 is read twice (as t0 and t3), so its rows cannot "
            "be told apart."_s.arg(Table(u"dept"_s)));
  RemoveTablePart(*statement, second);

  // An outer join of a table to itself cannot be written: nothing runs and
  // the reason shows.
  TcStatementPart *emp = statement->FindTableByAlias(u"t1"_s);
  TcStatementPartCondition *outer =
      AddColumnJoin(*statement, emp->FindChildOfType(ColumnPartTypes, u"empno"_s), u"t1"_s,
                    emp->FindChildOfType(ColumnPartTypes, u"sal"_s), u"t1"_s);
  outer->SetFlags(outer->Flags() | ConditionRightOuter);
  builder->RebuildDiagram();
  const int logged = builder->FormSet()->LogEntries()->GetCount();
  EXPECT_FALSE(builder->RunQuery(true));
  EXPECT_EQ(builder->Grid()->Model()->rowCount(), 0);
  EXPECT_FALSE(statement->GenerationError().isEmpty());
  EXPECT_EQ(builder->GridStatus()->text(), statement->GenerationError());
  EXPECT_EQ(Frame().PanelText(3), statement->GenerationError());
  EXPECT_EQ(builder->FormSet()->LogEntries()->GetCount(), logged);
}

TEST_P(QueryBuilderWindowTest, CommandsPanesAndTheGridQueryEntry)
{
  TfrmGrid *builder = ThreeTableJoin();
  ASSERT_TRUE(builder);
  TDBListView *grid = builder->Grid();

  // Sort by Column and Delete Column act on the current grid column.
  builder->SetState();
  EXPECT_FALSE(builder->Action(TfrmGrid::actGridDeleteColumn)->isEnabled());
  grid->SetCurrentCell(2, 0);
  builder->SetState();
  ASSERT_TRUE(builder->Action(TfrmGrid::actGridSort)->isEnabled());
  builder->Action(TfrmGrid::actGridSort)->trigger();
  EXPECT_TRUE(builder->Statement()->GetSQL().endsWith(u"t1.ename asc, \r\n  t2.title asc"_s));
  grid->SetCurrentCell(0, 0);
  builder->Action(TfrmGrid::actGridDeleteColumn)->trigger();
  EXPECT_EQ(GridCaptions(builder), QStringList({"ename", "title"}));

  // Copy puts the current cell's text on the clipboard.
  QFocusEvent focus(QEvent::FocusIn);
  QApplication::sendEvent(grid, &focus);
  grid->SetCurrentCell(0, 0);
  builder->SetState();
  ASSERT_TRUE(builder->Action(TfrmGrid::actEditCopy)->isEnabled());
  builder->Action(TfrmGrid::actEditCopy)->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), u"ALLEN"_s);

  // Hiding the diagram pane and showing it again restores its height.
  builder->SubWindow()->resize(800, 600);
  QApplication::processEvents();
  auto *splitter = builder->findChild<QSplitter *>();
  const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
  splitter->setSizes({140, total - 140});
  QApplication::processEvents();
  EXPECT_EQ(builder->PaneHeight(), 140);
  builder->Action(TfrmGrid::actShowViewObjects)->trigger();
  EXPECT_EQ(builder->ObjectsPane()->height(), 0);
  builder->Action(TfrmGrid::actShowViewObjects)->trigger();
  EXPECT_EQ(builder->ObjectsPane()->height(), 140);

  // Clear empties everything.
  builder->Action(TfrmGrid::actEditClear)->trigger();
  EXPECT_EQ(builder->Statement()->GetCount(), 0);
  EXPECT_TRUE(builder->Boxes().isEmpty());
  EXPECT_EQ(grid->Model()->columnCount(), 0);

  // The Schema Explorer's Grid Query hands SQL to the open builder, which
  // runs it; a single keyed table is editable.
  TcForm *shown = builder->FormSet()->ShowSQLInTool(
      etlQueryBuilder, u"select * from %1"_s.arg(Table(u"dept"_s)), eomUnchanged, false);
  EXPECT_EQ(shown, builder);
  EXPECT_EQ(GridRows(builder).size(), 3);
  EXPECT_TRUE(grid->IsUpdatable());
}

TEST_P(QueryBuilderWindowTest, OpenedFromTheToolsMenuItStartsTheWizardFromGridQueryNot)
{
  TcFormSet *workspace = ConnectWith(Definition(), Connection(), etlSQLConsole);
  ASSERT_TRUE(workspace);
  // Any wizard shown meanwhile is cancelled and counted.
  int wizards = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&wizards] {
    if (auto *wizard = dynamic_cast<TfrmStatementBuild *>(QApplication::activeModalWidget())) {
      ++wizards;
      EXPECT_EQ(wizard->Description()->text(),
                u"Select one or more objects from the database object pool to create a query."_s);
      wizard->CancelButton()->click();
    }
  });
  watch.start(5);

  // The Schema Explorer's Grid Query opens the builder on its SQL, no wizard.
  TcForm *shown = workspace->ShowSQLInTool(etlQueryBuilder, u"select * from %1"_s.arg(Table(u"emp"_s)),
                                           eomUnchanged, false);
  TfrmGrid *builder = Builder(workspace);
  ASSERT_TRUE(builder);
  EXPECT_EQ(shown, builder);
  EXPECT_EQ(wizards, 0);
  EXPECT_EQ(GridRows(builder).size(), 4);
  EXPECT_TRUE(builder->Grid()->IsUpdatable());
  EXPECT_EQ(builder->Caption(), u"'%1' - Query Builder"_s.arg(workspace->GetText()));

  // Closed, and opened again through the frame's tool button: the wizard.
  QPointer<TfrmGrid> closing(builder);
  ASSERT_TRUE(builder->CloseWindow());
  for (int i = 0; i < 3 && closing; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
  Frame().ToolAction(etlQueryBuilder)->trigger();
  QApplication::processEvents();
  EXPECT_EQ(wizards, 1);
  builder = Builder(workspace);
  ASSERT_TRUE(builder);
  EXPECT_EQ(builder->Statement()->GetCount(), 0);
}

// A grid font chosen in File > Preferences shows in the Query Builder's grid
// in its colour, and each column stays as many characters wide as it was,
// its rows as high as the font: nothing is cut off.
TEST_P(QueryBuilderWindowTest, TheGridFontFromThePreferencesShowsInItsColourAndSize)
{
  TfrmGrid *builder = ThreeTableJoin();
  ASSERT_TRUE(builder);
  TDBListView *grid = builder->Grid();
  ASSERT_GT(grid->Model()->rowCount(), 0);
  const auto charWidth = [grid] { return double(grid->fontMetrics().horizontalAdvance(QLatin1Char('H'))); };
  QList<double> chars;
  for (int column = 0; column < grid->Model()->columnCount(); ++column)
    chars << grid->columnWidth(column) / charWidth();

  ASSERT_TRUE(ChooseFontInPreferences(u"SQL Console Grid Font"_s, 26, u"#c00000"_s));

  ASSERT_EQ(grid->font().pointSize(), 26);
  for (int column = 0; column < grid->Model()->columnCount(); ++column)
    EXPECT_NEAR(grid->columnWidth(column) / charWidth(), chars.at(column), 1.0) << column;
  EXPECT_GE(grid->rowHeight(0), grid->fontMetrics().height());
  // The text is drawn in the font's colour.
  const QImage shown = grid->viewport()->grab().toImage();
  int red = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (shown.pixelColor(x, y) == QColor(0xc0, 0, 0))
        ++red;
  EXPECT_GT(red, 20);
}

// The Query Builder opens in a window that uses the frame, with a diagram
// pane that shows each box of the query whole.
TEST_P(QueryBuilderWindowTest, TheDiagramPaneShowsEveryBoxWhole)
{
  TfrmGrid *builder = ThreeTableJoin();
  ASSERT_TRUE(builder);
  QTest::qWait(50);
  const QSize area = Frame().MdiArea()->viewport()->size();
  EXPECT_GE(builder->SubWindow()->height(), area.height() * 3 / 4);
  ASSERT_FALSE(builder->Boxes().isEmpty());
  for (const TvPanel *box : builder->Boxes())
    EXPECT_TRUE(builder->ObjectsPane()->rect().contains(box->geometry()))
        << box->Caption().toStdString() << " in a pane " << builder->ObjectsPane()->height() << " high";
}

} // namespace
