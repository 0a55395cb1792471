// The Query Wizard's pages and its dialogs: Edit SQL, the condition dialog
// and the distinct values, on the test's tables in SQLite and PostgreSQL.
#include "QueryBuilderTestSupport.h"

#include "engine/statements/StatementBuild.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace querytest;

namespace {

// Fixture for the wizard and its dialogs: SetUp connects a workspace for the test's definition and
// connection, and every test builds on the member statement, which starts empty and outlives any
// wizard or dialog pointed at it.
class QueryWizardDialogsTest : public QueryBuilderTest
{
protected:
  void SetUp() override
  {
    // When the base setup skipped the test, no connection is attempted and workspace stays
    // nullptr.
    QueryBuilderTest::SetUp();
    if (IsSkipped())
      return;
    // The ASSERT ends SetUp on a failed connect. The statement takes the workspace's metadata
    // syntax before any test adds a part to it.
    workspace = ConnectWith(Definition(), Connection(), etlSQLConsole);
    ASSERT_TRUE(workspace);
    ApplyDefinitionSyntax(statement, workspace->GetMetaData());
  }

  // The wizard on the statement, shown without blocking.
  std::unique_ptr<TfrmStatementBuild> Wizard()
  {
    // The caller owns the returned wizard. The wizard keeps &statement, so the fixture's statement
    // must outlive it.
    auto wizard = std::make_unique<TfrmStatementBuild>();
    wizard->SetFormSet(workspace);
    wizard->SetStatement(&statement);
    wizard->show();
    return wizard;
  }

  // dept t0 and emp t1 joined on deptno.
  void DeptAndEmp()
  {
    // Parts are appended in order: index 0 is dept (t0), 1 is emp (t1), and AddForeignKeyJoins
    // puts the join on emp's key at index 2, which the editing test reads back as a condition.
    statement.Add(FindByName(Table(u"dept"_s)));
    auto *emp = statement.ItemAs<TcStatementPart>(statement.Add(FindByName(Table(u"emp"_s))));
    statement.AddForeignKeyJoins(emp);
  }

  TcSchemaObject *FindByName(const QString &name) const
  {
    // An empty column name looks up the table itself; the dynamic_cast gives nullptr when the
    // found object is not a TcSchemaObject.
    return dynamic_cast<TcSchemaObject *>(workspace->GetSchema()->FindTableOrColumn(name, {}));
  }

  TcFormSet *workspace = nullptr;
  TcStatement statement;
};
QUERY_BOTH_PRODUCTS(QueryWizardDialogsTest);

TEST_P(QueryWizardDialogsTest, EditSqlGivesTheTextBackOnlyOnOk)
{
  // Only Close::Ok must return true and write the text back. The workspace flag decides whether
  // EditSQLText gets the workspace or nullptr, and so whether the editor has a lexer.
  enum class Close { Ok, Cancel, Escape };
  const struct
  {
    bool workspace;
    Close close;
  } cases[] = {{true, Close::Ok}, {true, Close::Cancel}, {false, Close::Ok}, {true, Close::Escape}};
  for (const auto &c : cases) {
    // The trace shows the close mode as 0 for Ok, 1 for Cancel and 2 for Escape.
    SCOPED_TRACE(int(c.close));
    const bool ok = c.close == Close::Ok;
    QString text = u"select 1"_s;
    bool shownStatus = false;
    // The callback has to be registered before EditSQLText below, because that call blocks in the
    // dialog's modal loop until the callback closes it.
    WhenModal<TfrmTextEdit>([&](TfrmTextEdit *dialog) {
      EXPECT_EQ(dialog->windowTitle(), u"Edit SQL"_s);
      // For one line of text with the cursor at its start, the status reads line/column as "1/1".
      EXPECT_EQ(dialog->Status()->text(), u"1/1"_s);
      EXPECT_FALSE(dialog->HelpButton()->isEnabled());
      EXPECT_EQ(dialog->Editor()->lexer() != nullptr, c.workspace);
      shownStatus = true;
      dialog->Editor()->setText(u"select 2\nfrom dual"_s);
      // The zero-based position (1, 3) shows as the one-based "2/4": second line, fourth column.
      // processEvents lets queued updates reach the status label before it is read.
      dialog->Editor()->setCursorPosition(1, 3);
      QApplication::processEvents();
      EXPECT_EQ(dialog->Status()->text(), u"2/4"_s);
      // Escape is sent to the focused editor, as a user's key would be. If the dialog stays open,
      // Cancel closes it so the modal loop returns and the test goes on.
      if (c.close == Close::Escape) {
        // Typed into the editor, which has the focus.
        dialog->activateWindow();
        dialog->Editor()->setFocus();
        QTest::keyClick(dialog->Editor(), Qt::Key_Escape);
        if (dialog->isVisible()) {
          ADD_FAILURE() << "Escape left the dialog open";
          dialog->CancelButton()->click();
        }
      } else {
        (ok ? dialog->OkButton() : dialog->CancelButton())->click();
      }
    });
    // On OK, the text comes back with "\r\n" line breaks, even though "\n" was typed. On Cancel or
    // Escape, the caller's "select 1" is left as it was.
    EXPECT_EQ(EditSQLText(c.workspace ? workspace : nullptr, text), ok);
    EXPECT_TRUE(shownStatus);
    EXPECT_EQ(text, ok ? u"select 2\r\nfrom dual"_s : u"select 1"_s);
  }
}

TEST_P(QueryWizardDialogsTest, TheConditionDialogOffersWhatEachOperatorTakes)
{
  DeptAndEmp();
  TfrmStatementBuildCondition dialog;
  dialog.SetFormSet(workspace);
  dialog.SetStatement(&statement);
  dialog.show();

  // Fifteen operators from "=" to "is not null"; no "*" among the columns.
  ASSERT_EQ(dialog.Operators()->count(), 15);
  EXPECT_EQ(dialog.Operators()->itemText(0), u"="_s);
  EXPECT_EQ(dialog.Operators()->itemText(14), u"is not null"_s);
  QStringList columns;
  // The columns follow the statement's part order: dept's three with prefix t0, then emp's four
  // with prefix t1.
  for (int i = 0; i < dialog.LeftColumns()->count(); ++i)
    columns << dialog.LeftColumns()->itemText(i);
  EXPECT_EQ(columns,
            QStringList({"t0.deptno", "t0.dname", "t0.loc", "t1.empno", "t1.ename", "t1.sal", "t1.deptno"}));
  // With only the defaults chosen, OK is off, and Help is never offered.
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
  EXPECT_FALSE(dialog.HelpButton()->isEnabled());

  // "is null" needs nothing on the right.
  dialog.LeftColumns()->setCurrentIndex(2);
  dialog.Operators()->setCurrentIndex(13);
  EXPECT_FALSE(dialog.ColumnChoice()->isEnabled());
  EXPECT_FALSE(dialog.ValueChoice()->isEnabled());
  EXPECT_FALSE(dialog.RightColumns()->isEnabled());
  EXPECT_FALSE(dialog.ValueEdit()->isEnabled());
  EXPECT_FALSE(dialog.DistinctValuesButton()->isEnabled());
  EXPECT_TRUE(dialog.OkButton()->isEnabled());

  // "like" takes a value, not a column.
  dialog.Operators()->setCurrentIndex(9);
  dialog.ColumnChoice()->setChecked(true);
  dialog.RightColumns()->setCurrentIndex(1);
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
  dialog.ValueChoice()->setChecked(true);
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
  dialog.ValueEdit()->setText(u"N%"_s);
  EXPECT_TRUE(dialog.OkButton()->isEnabled());
  EXPECT_TRUE(dialog.DistinctValuesButton()->isEnabled());

  // At most one side is outer-joined.
  dialog.ColumnChoice()->setChecked(true);
  dialog.LeftOuterJoin()->setChecked(true);
  dialog.RightOuterJoin()->setChecked(true);
  EXPECT_FALSE(dialog.LeftOuterJoin()->isChecked());
  dialog.LeftOuterJoin()->setChecked(true);
  EXPECT_FALSE(dialog.RightOuterJoin()->isChecked());

  // OK adds a new condition to the statement.
  dialog.Operators()->setCurrentIndex(0);
  dialog.ValueChoice()->setChecked(true);
  dialog.ValueEdit()->setText(u"O'Brien"_s);
  // OK appends a condition, so the new part sits at index before, right after the existing parts.
  const int before = statement.GetCount();
  dialog.OkButton()->click();
  ASSERT_EQ(statement.GetCount(), before + 1);
  auto *added = statement.ItemAs<TcStatementPartCondition>(before);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->WhereText(false), u"t0.loc = 'O''Brien'"_s);
  // The stored left column index is 3 although the combo row chosen for t0.loc was 2.
  EXPECT_EQ(added->LeftColumnIndex(), 3);
  EXPECT_EQ(added->Flags() & ConditionOuterMarks, ConditionLeftOuter);
}

TEST_P(QueryWizardDialogsTest, EditingAConditionShowsItAndCancelTouchesNothing)
{
  DeptAndEmp();
  // Index 2 is the emp-to-dept join condition that DeptAndEmp made. The XML is taken after the
  // flag is set, so the later comparison checks only what the dialog does.
  auto *join = statement.ItemAs<TcStatementPartCondition>(2);
  ASSERT_TRUE(join);
  join->SetFlags(join->Flags() | ConditionRightOuter);
  const QString before = statement.GetXML();

  TfrmStatementBuildCondition dialog;
  dialog.SetFormSet(workspace);
  dialog.SetStatement(&statement);
  dialog.SetCondition(join);
  dialog.show();
  // The dialog shows the existing condition "t1.deptno = t0.deptno" with its right outer mark, in
  // the matching controls.
  EXPECT_EQ(dialog.LeftColumns()->currentText(), u"t1.deptno"_s);
  EXPECT_EQ(dialog.Operators()->currentText(), u"="_s);
  EXPECT_TRUE(dialog.ColumnChoice()->isChecked());
  EXPECT_EQ(dialog.RightColumns()->currentText(), u"t0.deptno"_s);
  EXPECT_TRUE(dialog.RightOuterJoin()->isChecked());
  EXPECT_FALSE(dialog.LeftOuterJoin()->isChecked());
  // The operator is changed and the dialog rejected; the unchanged XML proves that edits reach the
  // condition only through OK.
  dialog.Operators()->setCurrentIndex(3);
  dialog.reject();
  EXPECT_EQ(statement.GetXML(), before);
}

TEST_P(QueryWizardDialogsTest, DistinctValuesShowNullStopAndPickIt)
{
  DeptAndEmp();
  // A stand-alone column part for dept.loc, prefixed t0, gives the select "t0.loc" below.
  auto loc = std::make_unique<TcStatementPart>();
  loc->Assign(
      statement.FindTableByAlias(u"t0"_s)->SchemaObject()->FindChildOfType(ColumnPartTypes, u"loc"_s));
  loc->SetPrefix(u"t0"_s);
  {
    TfrmStatementBuildDistinctValues dialog;
    dialog.SetColumn(loc.get());
    dialog.SetFormSet(workspace);
    dialog.SetStatement(&statement);
    // The value "dallas" later selects the entry "DALLAS", so matching the preset value ignores
    // case.
    dialog.SetValue(u"dallas"_s);
    dialog.show();
    // show() returns while the read still runs: Stop is on and OK is off until it finishes.
    EXPECT_TRUE(dialog.Reading());
    EXPECT_TRUE(dialog.StopButton()->isEnabled());
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    ASSERT_TRUE(WaitFor([&dialog] { return !dialog.Reading(); }));
    EXPECT_TRUE(dialog.SQL().startsWith(u"select distinct\r\n  t0.loc\r\nfrom "_s));
    const QStringList values = EntryTexts(dialog.List());
    // The three distinct values include one NULL entry, whose place in the order differs between
    // the products.
    EXPECT_EQ(values, IsPostgres() ? QStringList({"DALLAS", "NEW YORK", "NULL"})
                                   : QStringList({"NULL", "DALLAS", "NEW YORK"}));
    EXPECT_EQ(dialog.List()->currentItem()->text(), u"DALLAS"_s);
    EXPECT_EQ(dialog.Status()->text(), u"3 values."_s);
    EXPECT_FALSE(dialog.StopButton()->isEnabled());
    // The NULL entry picks NULL, not the text "NULL".
    dialog.List()->setCurrentRow(values.indexOf(u"NULL"_s));
    EXPECT_TRUE(dialog.ValueIsNull());
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }

  // Through the condition dialog, NULL asks for "is null".
  TfrmStatementBuildCondition condition;
  condition.SetFormSet(workspace);
  condition.SetStatement(&statement);
  condition.show();
  condition.LeftColumns()->setCurrentIndex(2);
  condition.ValueChoice()->setChecked(true);
  WhenModal<TfrmStatementBuildDistinctValues>([](TfrmStatementBuildDistinctValues *values) {
    EXPECT_TRUE(WaitFor([values] { return !values->Reading(); }));
    const int row = EntryRow(values->List(), u"NULL"_s);
    // On failure, the list's status text is printed to show why no NULL entry came.
    EXPECT_GE(row, 0) << values->Status()->text().toStdString();
    values->List()->setCurrentRow(row);
    values->OkButton()->click();
    // Whatever went wrong, the dialog does not stay open.
    if (values->isVisible())
      values->reject();
  });
  condition.DistinctValuesButton()->click();
  EXPECT_EQ(condition.Operators()->currentText(), u"is null"_s);
  EXPECT_TRUE(condition.OkButton()->isEnabled());
}

// A value taken from the distinct values leaves the focus where Enter means
// OK: the condition is made with that value, and the list is not opened again.
TEST_P(QueryWizardDialogsTest, EnterAfterADistinctValueWasChosenPressesOk)
{
  DeptAndEmp();
  TfrmStatementBuildCondition condition;
  condition.SetFormSet(workspace);
  condition.SetStatement(&statement);
  condition.show();
  // The window must be exposed and active before real mouse and key events can reach its widgets.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&condition));
  condition.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&condition));
  const int loc = condition.LeftColumns()->findText(u"t0.loc"_s);
  ASSERT_GE(loc, 0);
  condition.LeftColumns()->setCurrentIndex(loc);
  // The click at x = 6, halfway down the button, lands on the radio indicator at the button's left
  // edge.
  QTest::mouseClick(condition.ValueChoice(), Qt::LeftButton, {},
                    QPoint(6, condition.ValueChoice()->height() / 2));
  ASSERT_TRUE(condition.ValueChoice()->isChecked());

  // Counts the distinct values dialogs opened, so that a list reopened by Enter would show up as
  // 2.
  int listsOpened = 0;
  WhenModal<TfrmStatementBuildDistinctValues>([&listsOpened](TfrmStatementBuildDistinctValues *values) {
    ++listsOpened;
    EXPECT_TRUE(WaitFor([values] { return !values->Reading(); }));
    QListWidget *list = values->List();
    const int row = EntryRow(list, u"DALLAS"_s);
    EXPECT_GE(row, 0);
    if (row >= 0) {
      // The DALLAS row is scrolled into view and clicked at the centre of its rectangle, so the
      // list's own mouse handling selects it.
      list->scrollToItem(list->item(row));
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
      EXPECT_TRUE(values->OkButton()->isEnabled()) << values->Status()->text().toStdString();
      QTest::mouseClick(values->OkButton(), Qt::LeftButton);
    }
    if (values->isVisible())
      values->reject();
  });
  QTest::mouseClick(condition.DistinctValuesButton(), Qt::LeftButton);
  EXPECT_EQ(listsOpened, 1);
  ASSERT_EQ(condition.ValueEdit()->text(), u"DALLAS"_s);
  ASSERT_TRUE(condition.OkButton()->isEnabled());

  // A second list, were Enter to open one, is counted and cancelled at once.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&listsOpened] {
    if (auto *values = qobject_cast<TfrmStatementBuildDistinctValues *>(QApplication::activeModalWidget())) {
      ++listsOpened;
      values->reject();
    }
  });
  watch.start(5);
  // Enter goes to the dialog's focus widget, as the user's key would.
  condition.activateWindow();
  QWidget *focus = condition.focusWidget();
  ASSERT_TRUE(focus);
  EXPECT_NE(focus, condition.DistinctValuesButton());
  QTest::keyClick(focus, Qt::Key_Return);
  // The 300 ms wait gives the key and any dialog it opened time to be handled before the count is
  // checked.
  QTest::qWait(300);
  watch.stop();
  EXPECT_EQ(listsOpened, 1);
  EXPECT_EQ(condition.result(), QDialog::Accepted);
  EXPECT_FALSE(condition.isVisible());
  ASSERT_TRUE(condition.Condition());
  // Enter accepted the dialog, and the condition it built holds the chosen value.
  EXPECT_EQ(condition.Condition()->GetText(), u"t0.loc = 'DALLAS'"_s);
}

TEST_P(QueryWizardDialogsTest, DistinctValuesAreBoundedAndALongReadStops)
{
  // Many values, and a view over the table crossed with itself that has far
  // more rows than any test waits for.
  const QString big = Table(u"big"_s);
  // "big" gets ids and values 1 to 20000, from generate_series on PostgreSQL and a recursive CTE
  // on SQLite. "cross" pairs every row with every row: 20000 × 20000 = 400,000,000 distinct values
  // of a.v * 20000 + b.v.
  const QString cross = Table(u"cross"_s);
  Execute({u"create table %1 (id integer primary key, v integer)"_s.arg(big),
           IsPostgres() ? u"insert into %1 select g, g from generate_series(1, 20000) g"_s.arg(big)
                        : u"with recursive g(x) as (select 1 union all select x + 1 from g where x < 20000) "
                          "insert into %1 select x, x from g"_s.arg(big),
           u"create view %1 as select a.v * 20000 + b.v as v from %2 a cross join %2 b"_s.arg(cross, big)});
  // The schema is cleared before the new table and view are looked up.
  workspace->Schema()->Clear();
  // Builds a part for column v of the given table, prefixed t0, as the dialog expects.
  const auto columnOf = [this](const QString &table) {
    auto column = std::make_unique<TcStatementPart>();
    column->Assign(dynamic_cast<TcSchemaObject *>(workspace->GetSchema()->FindTableOrColumn(table, u"v"_s)));
    column->SetPrefix(u"t0"_s);
    return column;
  };
  {
    const auto column = columnOf(big);
    ASSERT_TRUE(column->SchemaObject());
    TfrmStatementBuildDistinctValues dialog;
    dialog.SetColumn(column.get());
    dialog.SetFormSet(workspace);
    dialog.show();
    // Reading all 20000 rows may be slow, so the wait allows up to 60 s.
    ASSERT_TRUE(WaitFor([&dialog] { return !dialog.Reading(); }, 60000));
    // 20000 distinct values are cut to the first 5000, and the status says so.
    EXPECT_EQ(dialog.List()->count(), 5000) << dialog.SQL().toStdString();
    EXPECT_EQ(dialog.Status()->text(), u"The first 5000 values."_s);
  }
  {
    const auto column = columnOf(cross);
    ASSERT_TRUE(column->SchemaObject());
    TfrmStatementBuildDistinctValues dialog;
    dialog.SetColumn(column.get());
    dialog.SetFormSet(workspace);
    dialog.show();
    // The window stays alive while the statement runs and its rows are
    // fetched: a timer of the UI thread keeps ticking for a second.
    QElapsedTimer gap;
    gap.start();
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = qMax(longestGap, gap.restart()); });
    ticker.start(10);
    QElapsedTimer watched;
    watched.start();
    WaitFor([&watched] { return watched.elapsed() > 1000; });
    ticker.stop();
    EXPECT_LT(longestGap, 400);
    EXPECT_TRUE(dialog.Reading());
    QElapsedTimer timer;
    timer.start();
    // Stop must end the read within 3 s, leave the list empty and keep OK off.
    dialog.StopButton()->click();
    ASSERT_TRUE(WaitFor([&dialog] { return !dialog.Reading(); }, 5000));
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(dialog.Status()->text(), u"Stopped."_s);
    EXPECT_EQ(dialog.List()->count(), 0);
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
  }
  {
    // Cancel while reading ends the read with the dialog.
    const auto column = columnOf(cross);
    TfrmStatementBuildDistinctValues dialog;
    dialog.SetColumn(column.get());
    dialog.SetFormSet(workspace);
    dialog.show();
    EXPECT_TRUE(dialog.Reading());
    dialog.CancelButton()->click();
    EXPECT_FALSE(dialog.Reading());
  }
  // The view is dropped before the table it reads.
  Execute({u"drop view %1"_s.arg(cross), u"drop table %1"_s.arg(big)});
}

TEST_P(QueryWizardDialogsTest, WizardPagesBuildOnACopy)
{
  auto wizard = Wizard();
  // At the start the wizard is on the objects page, with Previous off, Add off until a pool entry
  // is selected, and the SQL panel hidden.
  EXPECT_EQ(wizard->Page(), TfrmStatementBuild::pgObjects);
  EXPECT_FALSE(wizard->PreviousButton()->isEnabled());
  EXPECT_FALSE(wizard->Button(TfrmStatementBuild::wbAddObjects)->isEnabled());
  EXPECT_FALSE(wizard->SqlPanel()->isVisible());
  const QString dept = Table(u"dept"_s);
  const QString emp = Table(u"emp"_s);
  ASSERT_GE(EntryRow(wizard->Pool(), dept), 0);

  // The same table twice: aliases t0 and t1; the pool keeps it.
  for (int i = 0; i < 2; ++i) {
    SelectEntries(wizard->Pool(), {dept});
    EXPECT_TRUE(wizard->Button(TfrmStatementBuild::wbAddObjects)->isEnabled());
    wizard->Button(TfrmStatementBuild::wbAddObjects)->click();
  }
  SelectEntries(wizard->Pool(), {emp});
  wizard->Button(TfrmStatementBuild::wbAddObjects)->click();
  EXPECT_EQ(EntryTexts(wizard->Selected()),
            QStringList({u"%1 t0"_s.arg(Qualified(u"dept"_s)), u"%1 t1"_s.arg(Qualified(u"dept"_s)),
                         u"%1 t2"_s.arg(Qualified(u"emp"_s))}));
  // emp joins the first dept it finds a key of.
  EXPECT_EQ(EntryTexts(wizard->Conditions()), QStringList({"t2.deptno = t0.deptno"}));

  // Columns: "*" first, columns of each table; finishing with no column
  // gives no SQL; Cancel leaves the caller's statement alone.
  wizard->NextButton()->click();
  EXPECT_EQ(wizard->Description()->text(),
            u"Select one or more object columns from the object column pool."_s);
  EXPECT_EQ(EntryTexts(wizard->ObjectColumns()).mid(0, 4),
            QStringList({"t0.*", "t0.deptno", "t0.dname", "t0.loc"}));
  SelectEntries(wizard->ObjectColumns(), {u"t1.dname"_s, u"t2.ename"_s, u"t2.sal"_s});
  wizard->Button(TfrmStatementBuild::wbAddColumns)->click();
  EXPECT_EQ(EntryTexts(wizard->SelectedColumns()), QStringList({"t1.dname", "t2.ename", "t2.sal"}));

  // Move Up is off while the first entry is selected; a block moves together.
  SelectEntries(wizard->SelectedColumns(), {u"t1.dname"_s});
  EXPECT_FALSE(wizard->Button(TfrmStatementBuild::wbColumnUp)->isEnabled());
  EXPECT_TRUE(wizard->Button(TfrmStatementBuild::wbColumnDown)->isEnabled());
  SelectEntries(wizard->SelectedColumns(), {u"t2.ename"_s, u"t2.sal"_s});
  wizard->Button(TfrmStatementBuild::wbColumnUp)->click();
  EXPECT_EQ(EntryTexts(wizard->SelectedColumns()), QStringList({"t2.ename", "t2.sal", "t1.dname"}));
  EXPECT_EQ(wizard->SelectedColumns()->selectedItems().size(), 2);
  EXPECT_TRUE(wizard->SelectedColumns()->item(0)->isSelected());

  // "E" replaces the column's text by an expression.
  SelectEntries(wizard->SelectedColumns(), {u"t2.sal"_s});
  WhenModal<TfrmTextEdit>([](TfrmTextEdit *dialog) {
    EXPECT_EQ(dialog->GetSQLText(), u"t2.sal"_s);
    dialog->SetSQLText(u"t2.sal * 12 as yearly"_s);
    dialog->OkButton()->click();
  });
  wizard->Button(TfrmStatementBuild::wbEditColumn)->click();
  EXPECT_EQ(EntryTexts(wizard->SelectedColumns()),
            QStringList({"t2.ename", "t2.sal * 12 as yearly", "t1.dname"}));
  wizard->ShowSqlButton()->click();
  EXPECT_TRUE(wizard->SqlPanel()->isVisible());
  EXPECT_EQ(wizard->ShowSqlButton()->text(), u"Hide &SQL"_s);
  EXPECT_TRUE(wizard->SqlEditor()->text().contains(u"t2.sal * 12 as yearly"_s));

  // Removing a table takes its columns and conditions with it.
  wizard->PreviousButton()->click();
  SelectEntries(wizard->Selected(), {u"%1 t0"_s.arg(Qualified(u"dept"_s))});
  wizard->Button(TfrmStatementBuild::wbRemoveObjects)->click();
  EXPECT_TRUE(EntryTexts(wizard->Conditions()).isEmpty());
  EXPECT_EQ(EntryTexts(wizard->SelectedColumns()).size(), 3);

  // Conditions: delete after asking.
  wizard->NextButton()->click();
  wizard->NextButton()->click();
  EXPECT_EQ(wizard->Page(), TfrmStatementBuild::pgConditions);
  // Operator 3 is ">", as the condition text "t2.sal > 1000" shows.
  WhenModal<TfrmStatementBuildCondition>([](TfrmStatementBuildCondition *dialog) {
    dialog->LeftColumns()->setCurrentIndex(dialog->LeftColumns()->findText(u"t2.sal"_s));
    dialog->Operators()->setCurrentIndex(3);
    dialog->ValueChoice()->setChecked(true);
    dialog->ValueEdit()->setText(u"1000"_s);
    dialog->OkButton()->click();
  });
  wizard->Button(TfrmStatementBuild::wbAddCondition)->click();
  EXPECT_EQ(EntryTexts(wizard->Conditions()), QStringList({"t2.sal > 1000"}));
  wizard->Conditions()->setCurrentRow(0);
  // A queued No answers the delete question; the recorded prompt names the condition, and the
  // condition stays.
  TcPrompt::QueueAnswer(TePromptAnswer::No);
  wizard->Button(TfrmStatementBuild::wbDeleteCondition)->click();
  EXPECT_EQ(TcPrompt::Records().last().Text, u"t2.sal > 1000: Delete Condition?"_s);
  EXPECT_EQ(wizard->Conditions()->count(), 1);

  // Sort: descending through the toggle.
  wizard->NextButton()->click();
  EXPECT_EQ(wizard->NextButton()->text(), u"&Finish"_s);
  SelectEntries(wizard->ObjectOrdering(), {u"t2.ename"_s});
  wizard->Button(TfrmStatementBuild::wbAddSort)->click();
  SelectEntries(wizard->SelectedOrdering(), {u"t2.ename"_s});
  EXPECT_TRUE(wizard->Button(TfrmStatementBuild::wbAscending)->isChecked());
  wizard->Button(TfrmStatementBuild::wbDescending)->click();
  EXPECT_TRUE(wizard->Button(TfrmStatementBuild::wbDescending)->isChecked());
  EXPECT_FALSE(wizard->Button(TfrmStatementBuild::wbAscending)->isChecked());
  // The wizard's working copy carries the descending order; the caller's statement is not touched.
  EXPECT_TRUE(wizard->WorkingStatement()->GetSQL().endsWith(u"order by\r\n  t2.ename desc"_s));

  // Cancel: the caller's statement stays empty.
  wizard->CancelButton()->click();
  EXPECT_EQ(statement.GetCount(), 0);

  // Finish copies back; tables without columns give no SQL.
  auto second = Wizard();
  SelectEntries(second->Pool(), {dept});
  second->Button(TfrmStatementBuild::wbAddObjects)->click();
  for (int page = 0; page < 4; ++page)
    second->NextButton()->click();
  EXPECT_EQ(second->result(), QDialog::Accepted);
  EXPECT_EQ(statement.CountParts(TableLikePartTypes), 1);
  EXPECT_EQ(statement.GetSQL(), QString());
}

} // namespace
