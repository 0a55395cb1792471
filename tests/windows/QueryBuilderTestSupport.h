#pragma once
// The Query Builder, the Query Wizard and their dialogs in a real frame, on
// a SQLite file and on the test PostgreSQL database: three related tables
// (departments, employees, tasks) of the test's own, the modal dialogs
// answered as the user would, and a connection of its own to look at what
// the builder's grid wrote.
#include "FrameTestSupport.h"

#include "engine/running/SchemaLoader.h"
#include "engine/statements/Favorite.h"
#include "engine/statements/Schema.h"
#include "engine/statements/Statement.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoRecordset.h"
#include "ui/QueryDiagram.h"
#include "ui/ResultGrid.h"
#include "windows/query/EditSqlDialog.h"
#include "windows/query/QueryBuilderWindow.h"
#include "windows/query/QueryWizard.h"
#include "windows/query/QueryWizardCondition.h"
#include "windows/query/QueryWizardDistinctValues.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace querytest {

enum class Product { SQLite, PostgreSQL };

inline std::string ProductName(const testing::TestParamInfo<Product> &info)
{
  return info.param == Product::SQLite ? "SQLite" : "PostgreSQL";
}

// Processes events until the condition holds or the time runs out.
template <typename Condition> bool WaitFor(Condition condition, int milliseconds = 15000)
{
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > milliseconds)
      return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Runs action on the modal dialog of type T once the event loop shows it;
// opening a window may run the event loop before the dialog is there.
template <class T> void WhenModal(std::function<void(T *)> action, int attempts = 1000)
{
  QTimer::singleShot(5, [action, attempts] {
    auto *typed = dynamic_cast<T *>(QApplication::activeModalWidget());
    if (typed) {
      action(typed);
      return;
    }
    if (attempts > 0)
      WhenModal<T>(action, attempts - 1);
    else
      ADD_FAILURE() << "no modal dialog of the expected kind";
  });
}

// Selects the entries with these texts and no other.
inline void SelectEntries(QListWidget *list, const QStringList &texts)
{
  list->clearSelection();
  for (int i = 0; i < list->count(); ++i)
    if (texts.contains(list->item(i)->text())) {
      list->item(i)->setSelected(true);
      list->setCurrentItem(list->item(i), QItemSelectionModel::Select);
    }
}

inline QStringList EntryTexts(const QListWidget *list)
{
  QStringList texts;
  for (int i = 0; i < list->count(); ++i)
    texts << list->item(i)->text();
  return texts;
}

inline int EntryRow(const QListWidget *list, const QString &text)
{
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == text)
      return i;
  return -1;
}

class QueryBuilderTest : public frametest::FrameTest, public testing::WithParamInterface<Product>
{
protected:
  void SetUp() override
  {
    FrameTest::SetUp();
    if (IsPostgres()) {
      if (testenv::postgresConnectionString().isEmpty()) {
        if (testenv::postgresRequired())
          FAIL() << "TABULEX_PG_ODBC is not set; run the tests through scripts/test.sh";
        GTEST_SKIP() << "no PostgreSQL cluster (TABULEX_PG_ODBC unset)";
      }
      m_connectionString = testenv::postgresShippedConnectionString();
      // The tests of one product share a database and run in parallel.
      m_prefix = u"qb%1_"_s.arg(QUuid::createUuid().toString(QUuid::Id128).left(10));
    } else {
      // As the shipped definition builds it: SQLite does a query's work
      // while its rows are fetched.
      m_connectionString = u"Driver=SQLite3;Database=%1;StepAPI=1;"_s.arg(DatabasePath(u"query.db"_s));
      m_prefix = u"qb_"_s;
    }
    InstallSchemaListLoader();
    TfrmGrid::Install();
    TfrmStatementBuild::Install();
    TfrmTextEdit::Install();
    TcFavorite &shared = TcFavorite::Shared();
    m_previousFavorites = shared.FilePath();
    shared.SetFilePath(Dir() + u"/favorites.xml"_s);
    shared.LoadFromFile();
    MakeTables();
  }

  void TearDown() override
  {
    CloseFrame();
    TcStatement::SetWizardHook({});
    TcStatement::SetEditTextHook({});
    TcSchema::SetListLoader({});
    TcFavorite &shared = TcFavorite::Shared();
    while (shared.GetCount() > 0)
      shared.Delete(0);
    shared.SetFilePath(m_previousFavorites);
    if (IsPostgres() && !m_connectionString.isEmpty()) {
      try {
        AdoConnection connection;
        connection.Open(m_connectionString);
        connection.Execute(u"drop view if exists %1"_s.arg(Table(u"cross"_s)));
        for (const char *table : {"task", "emp", "dept", "big"})
          connection.Execute(u"drop table if exists %1"_s.arg(Table(QString::fromLatin1(table))));
        connection.Close();
      } catch (...) {
      }
    }
    FrameTest::TearDown();
  }

  bool IsPostgres() const { return GetParam() == Product::PostgreSQL; }
  QString Definition() const
  {
    return ProgramFolder() + (IsPostgres() ? u"postgresql.xml"_s : u"sqlite.xml"_s);
  }
  QString Table(const QString &name) const { return m_prefix + name; }
  // The table as the generated SQL and the chosen-object lists name it: with
  // its schema.
  QString Qualified(const QString &name) const
  {
    return (IsPostgres() ? u"public."_s : u"main."_s) + Table(name);
  }
  const QString &Connection() const { return m_connectionString; }

  // dept (deptno key, dname, loc), emp (empno key, ename, sal, deptno ->
  // dept) and task (taskno key, title, empno -> emp).
  void MakeTables()
  {
    Execute({u"create table %1 (deptno integer primary key, dname varchar(20), loc varchar(20))"_s.arg(
                 Table(u"dept"_s)),
             u"create table %1 (empno integer primary key, ename varchar(20), sal integer, "
             "deptno integer references %2 (deptno))"_s.arg(Table(u"emp"_s), Table(u"dept"_s)),
             u"create table %1 (taskno integer primary key, title varchar(20), "
             "empno integer references %2 (empno))"_s.arg(Table(u"task"_s), Table(u"emp"_s)),
             u"insert into %1 values (10, 'ACCOUNTING', 'NEW YORK')"_s.arg(Table(u"dept"_s)),
             u"insert into %1 values (20, 'RESEARCH', 'DALLAS')"_s.arg(Table(u"dept"_s)),
             u"insert into %1 values (30, 'SALES', null)"_s.arg(Table(u"dept"_s)),
             u"insert into %1 values (1, 'KING', 5000, 10)"_s.arg(Table(u"emp"_s)),
             u"insert into %1 values (2, 'SMITH', 800, 20)"_s.arg(Table(u"emp"_s)),
             u"insert into %1 values (3, 'ALLEN', 1600, 30)"_s.arg(Table(u"emp"_s)),
             u"insert into %1 values (4, 'WARD', null, 30)"_s.arg(Table(u"emp"_s)),
             u"insert into %1 values (100, 'Audit', 1)"_s.arg(Table(u"task"_s)),
             u"insert into %1 values (101, 'Report', 2)"_s.arg(Table(u"task"_s)),
             u"insert into %1 values (102, 'Pitch', 3)"_s.arg(Table(u"task"_s))});
  }

  void Execute(const QStringList &statements) const
  {
    AdoConnection connection;
    connection.Open(m_connectionString);
    for (const QString &sql : statements)
      connection.Execute(sql);
    connection.Close();
  }

  // The rows of a query through a connection of its own, each as its values
  // joined by "|" ("<null>" for NULL).
  QStringList Rows(const QString &sql) const
  {
    AdoConnection connection;
    connection.Open(m_connectionString);
    QStringList rows;
    {
      AdoRecordsetPtr rs = connection.Execute(sql);
      for (const QVariantList &row : rs->GetRows()) {
        QStringList values;
        for (const QVariant &value : row)
          values << (value.isNull() ? u"<null>"_s : value.toString());
        rows << values.join(u'|');
      }
    }
    connection.Close();
    return rows;
  }

  // Connects with the Query Builder as the start tool; the wizard it opens
  // at once is answered by wizard (cancelled when none is given).
  TfrmGrid *OpenBuilder(std::function<void(TfrmStatementBuild *)> wizard = {})
  {
    WhenModal<TfrmStatementBuild>([wizard](TfrmStatementBuild *shown) {
      if (wizard)
        wizard(shown);
      else
        shown->CancelButton()->click();
    });
    TcFormSet *workspace = ConnectWith(Definition(), m_connectionString, etlQueryBuilder);
    return Builder(workspace);
  }

  static TfrmGrid *Builder(TcFormSet *workspace)
  {
    TcFormList *list = workspace ? workspace->GetFormList(etlQueryBuilder) : nullptr;
    return list && list->GetCount() > 0 ? dynamic_cast<TfrmGrid *>(list->GetForm(0)) : nullptr;
  }

  // Pages through the wizard: the tables, then the columns ("alias.name"),
  // then the sort columns; finishes.
  static void BuildWithWizard(TfrmStatementBuild *wizard, const QStringList &tables,
                              const QStringList &columns, const QStringList &sort = {})
  {
    SelectEntries(wizard->Pool(), tables);
    wizard->Button(TfrmStatementBuild::wbAddObjects)->click();
    wizard->NextButton()->click();
    SelectEntries(wizard->ObjectColumns(), columns);
    wizard->Button(TfrmStatementBuild::wbAddColumns)->click();
    wizard->NextButton()->click();
    wizard->NextButton()->click();
    SelectEntries(wizard->ObjectOrdering(), sort);
    if (!sort.isEmpty())
      wizard->Button(TfrmStatementBuild::wbAddSort)->click();
    wizard->NextButton()->click();
  }

  // The grid's rows as shown, each as its texts joined by "|".
  static QStringList GridRows(TfrmGrid *builder)
  {
    const TcDBListViewModel *model = builder->Grid()->Model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
      QStringList texts;
      for (int column = 0; column < model->columnCount(); ++column)
        texts << model->Text(row, column);
      rows << texts.join(u'|');
    }
    return rows;
  }

  static QStringList GridCaptions(TfrmGrid *builder)
  {
    const TcDBListViewModel *model = builder->Grid()->Model();
    QStringList captions;
    for (int column = 0; column < model->columnCount(); ++column)
      captions << model->headerData(column, Qt::Horizontal).toString();
    return captions;
  }

  static TvPanel *BoxOf(TfrmGrid *builder, const QString &alias)
  {
    for (TvPanel *box : builder->Boxes())
      if (box->StatementPart() && box->StatementPart()->Alias() == alias)
        return box;
    return nullptr;
  }

  // Plays a drag of a box's column entry onto a target control, as the
  // column list's own drag does: the target is asked, then the list reports
  // the end of the drag.
  static void DragColumn(TvPanel *box, const QString &column, QWidget *target, QPoint position,
                         TcColumnDropTarget *drop = nullptr)
  {
    TImageListBox *list = box->Items();
    list->setCurrentRow(EntryRow(list, column));
    if (!drop)
      drop = target->findChild<TcColumnDropTarget *>();
    TcColumnDrag::Begin(list);
    if (drop)
      drop->Drop(position);
    QWidget *dropped = TcColumnDrag::DropTarget();
    const QPoint point = TcColumnDrag::DropPoint();
    TcColumnDrag::End();
    if (list->OnEndDrag)
      list->OnEndDrag(list, dropped, point);
    QApplication::processEvents();
  }

private:
  QString m_connectionString;
  QString m_prefix;
  QString m_previousFavorites;
};

#define QUERY_BOTH_PRODUCTS(suite)                                                                           \
  INSTANTIATE_TEST_SUITE_P(Query, suite, testing::Values(Product::SQLite, Product::PostgreSQL), ProductName)

} // namespace querytest
