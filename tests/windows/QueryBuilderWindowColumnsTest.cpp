// The Query Builder's commands on the grid's columns when the statement
// reads a table's "*" or an edited expression, the diagram as it opens, the
// wizard's object pool with namesakes in two schemas, and the schema read
// again from the wizard while the builder's boxes show it; on SQLite and
// PostgreSQL, the cells chosen with the mouse.
#include "QueryBuilderTestSupport.h"

#include "../ui/ResultGridTestSupport.h"
#include "engine/statements/StatementBuild.h"

#include <Qsci/qsciscintilla.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;
using namespace querytest;
using gridtest::ClickCell;

namespace {

class QueryBuilderColumnsTest : public QueryBuilderTest
{
protected:
  // The builder on dept's "*" followed by dept's loc: the grid shows deptno,
  // dname, loc and loc again.
  TfrmGrid *AsteriskAndLoc()
  {
    const QString dept = Table(u"dept"_s);
    return OpenBuilder([dept](TfrmStatementBuild *wizard) {
      BuildWithWizard(wizard, {dept}, {u"t0.*"_s, u"t0.loc"_s});
    });
  }

  static QStringList ColumnOf(TfrmGrid *builder, int column)
  {
    QStringList texts;
    const TcDBListViewModel *model = builder->Grid()->Model();
    for (int row = 0; row < model->rowCount(); ++row)
      texts << model->Text(row, column);
    return texts;
  }
};
QUERY_BOTH_PRODUCTS(QueryBuilderColumnsTest);

TEST_P(QueryBuilderColumnsTest, CommandsOnAColumnOfAnAsteriskActOnThatColumn)
{
  TfrmGrid *builder = AsteriskAndLoc();
  ASSERT_TRUE(builder);
  TDBListView *grid = builder->Grid();
  ASSERT_EQ(GridCaptions(builder), QStringList({"deptno", "dname", "loc", "loc"}));

  // Sort by the second column: dname, which the "*" reads.
  ClickCell(*grid, 1, 0);
  builder->SetState();
  ASSERT_TRUE(builder->Action(TfrmGrid::actGridSort)->isEnabled());
  builder->Action(TfrmGrid::actGridSort)->trigger();
  EXPECT_TRUE(builder->Statement()->GetSQL().endsWith(u"order by\r\n  t0.dname asc"_s))
      << builder->Statement()->GetSQL().toStdString();
  EXPECT_EQ(ColumnOf(builder, 1), QStringList({"ACCOUNTING", "RESEARCH", "SALES"}));

  // A condition on a cell of the "*" names that column.
  ClickCell(*grid, 1, 1);
  WhenModal<TfrmStatementBuildCondition>([](TfrmStatementBuildCondition *dialog) {
    EXPECT_EQ(dialog->LeftColumns()->currentText(), u"t0.dname"_s);
    EXPECT_EQ(dialog->ValueEdit()->text(), u"RESEARCH"_s);
    dialog->OkButton()->click();
  });
  builder->Action(TfrmGrid::actGridAddCondition)->trigger();
  EXPECT_EQ(GridRows(builder), QStringList({"20|RESEARCH|DALLAS|DALLAS"}));

  // Deleting it leaves the "*"'s other columns and the loc after it.
  ClickCell(*grid, 1, 0);
  builder->SetState();
  ASSERT_TRUE(builder->Action(TfrmGrid::actGridDeleteColumn)->isEnabled());
  builder->Action(TfrmGrid::actGridDeleteColumn)->trigger();
  EXPECT_EQ(GridCaptions(builder), QStringList({"deptno", "loc", "loc"}));
  EXPECT_EQ(GridRows(builder), QStringList({"20|DALLAS|DALLAS"}));

  // The last column is the loc part itself.
  ClickCell(*grid, 2, 0);
  builder->Action(TfrmGrid::actGridDeleteColumn)->trigger();
  EXPECT_EQ(GridCaptions(builder), QStringList({"deptno", "loc"}));
}

TEST_P(QueryBuilderColumnsTest, SortingAnEditedExpressionUsesTheNameItGivesItself)
{
  const QString emp = Table(u"emp"_s);
  TfrmGrid *builder = OpenBuilder([emp](TfrmStatementBuild *wizard) {
    BuildWithWizard(wizard, {emp}, {u"t0.ename"_s, u"t0.sal"_s});
  });
  ASSERT_TRUE(builder);
  // The first column becomes an expression with a name of its own.
  WhenModal<TfrmStatementBuild>([](TfrmStatementBuild *wizard) {
    wizard->NextButton()->click();
    SelectEntries(wizard->SelectedColumns(), {u"t0.ename"_s});
    WhenModal<TfrmTextEdit>([](TfrmTextEdit *edit) {
      edit->Editor()->setText(u"lower(t0.ename) as \"Low Name\""_s);
      edit->OkButton()->click();
    });
    wizard->Button(TfrmStatementBuild::wbEditColumn)->click();
    wizard->NextButton()->click();
    wizard->NextButton()->click();
    wizard->NextButton()->click();
  });
  builder->Action(TfrmGrid::actGridAdd)->trigger();
  ASSERT_EQ(GridCaptions(builder).value(0), u"Low Name"_s);

  TcPrompt::ClearRecords();
  ClickCell(*builder->Grid(), 0, 0);
  builder->Action(TfrmGrid::actGridSort)->trigger();
  EXPECT_TRUE(builder->Statement()->GetSQL().endsWith(u"order by\r\n  \"Low Name\" asc"_s))
      << builder->Statement()->GetSQL().toStdString();
  EXPECT_TRUE(TcPrompt::Records().isEmpty()) << TcPrompt::Records().value(0).Text.toStdString();
  EXPECT_EQ(ColumnOf(builder, 0), QStringList({"allen", "king", "smith", "ward"}));

  // A plain column sorts by itself.
  ClickCell(*builder->Grid(), 1, 0);
  builder->Action(TfrmGrid::actGridSort)->trigger();
  EXPECT_TRUE(builder->Statement()->GetSQL().endsWith(u"\"Low Name\" asc, \r\n  t0.sal asc"_s))
      << builder->Statement()->GetSQL().toStdString();
}

TEST_P(QueryBuilderColumnsTest, BoxesShowTheirWholeTitleInAPaneTallEnough)
{
  const QStringList tables{Table(u"dept"_s), Table(u"emp"_s), Table(u"task"_s)};
  TfrmGrid *builder =
      OpenBuilder([tables](TfrmStatementBuild *wizard) { BuildWithWizard(wizard, tables, {u"t1.ename"_s}); });
  ASSERT_TRUE(builder);
  QApplication::processEvents();
  ASSERT_EQ(builder->Boxes().size(), 3);
  int right = 0;
  for (const TvPanel *box : builder->Boxes()) {
    SCOPED_TRACE(box->Caption().toStdString());
    // The title is the qualified table and its alias, wider than a new box.
    EXPECT_GE(box->Title()->width(), box->Title()->fontMetrics().horizontalAdvance(box->Caption()));
    // Side by side, without overlapping.
    EXPECT_GT(box->x(), right);
    right = box->geometry().right();
    EXPECT_GE(builder->ObjectsPane()->height(), box->geometry().bottom() + 1);
  }
}

TEST_P(QueryBuilderColumnsTest, TheWizardsRefreshRebindsTheBuildersBoxes)
{
  const QString dept = Table(u"dept"_s);
  const QString emp = Table(u"emp"_s);
  TfrmGrid *builder = OpenBuilder([dept, emp](TfrmStatementBuild *wizard) {
    BuildWithWizard(wizard, {dept, emp}, {u"t1.ename"_s, u"t0.dname"_s});
  });
  ASSERT_TRUE(builder);
  TcFormSet *workspace = builder->FormSet();
  // Every entry of every box is a column of the cache as it is now.
  const auto boxesPointIntoTheCache = [workspace, builder] {
    const QList<TcBag *> tables = workspace->Schema()->Items();
    for (const TvPanel *box : builder->Boxes())
      for (int i = 0; i < box->Items()->count(); ++i)
        if (auto *column =
                static_cast<const TcObject *>(box->Items()->item(i)->data(Qt::UserRole).value<void *>());
            !column || !tables.contains(column->Owner()))
          return false;
    return !builder->Boxes().isEmpty();
  };
  ASSERT_TRUE(boxesPointIntoTheCache());

  // A table made meanwhile shows after the refresh; the boxes, painted
  // while the wizard is open, list the new cache.
  Execute({u"create table %1 (id integer primary key)"_s.arg(Table(u"big"_s))});
  bool refreshed = false;
  WhenModal<TfrmStatementBuild>([&](TfrmStatementBuild *wizard) {
    EXPECT_EQ(EntryRow(wizard->Pool(), Table(u"big"_s)), -1);
    wizard->RefreshSchemaButton()->click();
    EXPECT_GE(EntryRow(wizard->Pool(), Table(u"big"_s)), 0);
    EXPECT_TRUE(boxesPointIntoTheCache());
    builder->ObjectsPane()->repaint();
    for (const TvPanel *box : builder->Boxes())
      box->Items()->viewport()->repaint();
    refreshed = true;
    wizard->CancelButton()->click();
  });
  builder->Action(TfrmGrid::actGridAdd)->trigger();
  EXPECT_TRUE(refreshed);
  EXPECT_TRUE(boxesPointIntoTheCache());
  EXPECT_EQ(builder->Boxes().size(), 2);
  // The statement is bound to the new cache: it still runs.
  builder->RunQuery(true);
  EXPECT_EQ(GridRows(builder).size(), 4);
}

TEST_P(QueryBuilderColumnsTest, ThePoolTellsNamesakesApartByTheirSchema)
{
  // PostgreSQL: a table of the same name in another schema. SQLite: none.
  const QString other = Table(u"other"_s);
  if (IsPostgres())
    Execute({u"create schema %1"_s.arg(other),
             u"create table %1.%2 (id integer primary key)"_s.arg(other, Table(u"dept"_s))});
  const QString dept = Table(u"dept"_s);
  QStringList pool;
  TfrmGrid *builder = OpenBuilder([&pool](TfrmStatementBuild *wizard) {
    pool = EntryTexts(wizard->Pool());
    wizard->CancelButton()->click();
  });
  ASSERT_TRUE(builder);
  if (IsPostgres()) {
    EXPECT_TRUE(pool.contains(u"public."_s + dept)) << pool.join(u',').toStdString();
    EXPECT_TRUE(pool.contains(other + u'.' + dept)) << pool.join(u',').toStdString();
    EXPECT_FALSE(pool.contains(dept));
    Execute({u"drop schema %1 cascade"_s.arg(other)});
  } else {
    EXPECT_TRUE(pool.contains(dept)) << pool.join(u',').toStdString();
  }
  // A name found once shows alone.
  EXPECT_TRUE(pool.contains(Table(u"emp"_s))) << pool.join(u',').toStdString();
}

} // namespace
