// Loading the schema cache from real databases, through the definition's list
// queries and through the schema rowsets, on SQLite and PostgreSQL.
#include "ExecuteTestSupport.h"
#include "engine/definitions/MetaData.h"
#include "engine/running/SchemaLoader.h"
#include "engine/statements/Schema.h"
#include "engine/statements/Statement.h"
#include "foundation/TextRoutines.h"

#include <QCoreApplication>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

const QStringList ListTypes{u"TABLELIST"_s, u"COLUMNLIST"_s, u"PRIMARYKEYLIST"_s, u"FOREIGNKEYLIST"_s};

// Installs the loader for one test; the schema tests that run after it in the
// same process expect none.
struct LoaderScope
{
  LoaderScope() { InstallSchemaListLoader(); }
  ~LoaderScope() { TcSchema::SetListLoader({}); }
};

// The shipped definition, with its list queries or with none of them.
std::unique_ptr<TcMetaData> Definition(Product product, bool withQueries)
{
  const QString path = QCoreApplication::applicationDirPath() +
                       (product == Product::SQLite ? u"/sqlite.xml"_s : u"/postgresql.xml"_s);
  QString text = LoadTextFile(path);
  auto root = std::make_unique<TcMetaData>(nullptr);
  root->SetXML(text);
  for (const QString &type : ListTypes) {
    TcMetaData *query = root->FindChildByType(ekQuery, type);
    if (withQueries)
      EXPECT_TRUE(query && !TrimText(query->GetValue()).isEmpty()) << type.toStdString();
    else if (query)
      root->Remove(query);
  }
  EXPECT_EQ(root->GetMessagesText(0), QString());
  return root;
}

// The table of that schema and name; the catalogue is whatever the product
// reported.
TcSchemaObject *TableIn(const TcSchema &schema, const QString &schemaName, const QString &name)
{
  for (int i = 0; i < schema.GetCount(); ++i)
    if (TcSchemaObject *table = schema.Object(i); table->SchemaName() == schemaName && table->Name() == name)
      return table;
  return nullptr;
}

QStringList ColumnNames(const TcSchemaObject *table)
{
  QStringList names;
  for (int i = 0; table && i < table->GetCount(); ++i)
    names << table->Column(i)->Name();
  return names;
}

using Source = std::tuple<Product, bool>;

class SchemaLoadDb : public testing::TestWithParam<Source>
{
protected:
  Product product() const { return std::get<0>(GetParam()); }
  bool fromQueries() const { return std::get<1>(GetParam()); }
  bool isPostgres() const { return product() == Product::PostgreSQL; }

  void SetUp() override
  {
    if (isPostgres()) {
      TABULEX_REQUIRE_POSTGRES();
      db = std::make_unique<TestDatabase>(testenv::postgresConnectionString());
      const QString suffix = TestDatabase::UniqueName(u"_"_s).toLower();
      first = u"sa"_s + suffix;
      second = u"sb"_s + suffix;
      db->Exec(u"create schema %1"_s.arg(first));
      db->Exec(u"create schema %1"_s.arg(second));
    } else {
      db = std::make_unique<TestDatabase>(SqliteConnectionString());
      // The driver's catalogue functions report no schema for the main
      // database; the queries name it.
      first = fromQueries() ? u"main"_s : QString();
      second = u"aux"_s;
      db->Exec(u"attach '%1/aux.db' as aux"_s.arg(testenv::scratchDir()));
    }
    const QString a = isPostgres() ? first + u'.' : QString();
    const QString b = second + u'.';
    db->Exec(u"create table %1dept (deptno integer primary key, dname varchar(20))"_s.arg(a));
    db->Exec(u"create table %1emp (empno integer primary key, ename varchar(20), "
             u"deptno integer references %1dept (deptno), mgr integer references %1emp (empno))"_s.arg(a));
    db->Exec(
        u"create table %1ord_head (id integer, ver integer, note varchar(20), primary key (id, ver))"_s.arg(
            a));
    db->Exec(u"create table %1ord_line (line integer primary key, head_id integer, head_ver integer, "
             u"foreign key (head_id, head_ver) references %1ord_head (id, ver))"_s.arg(a));
    db->Exec(u"create view %1emp_view as select empno, ename from %1emp"_s.arg(a));
    db->Exec(u"create table %1emp (code varchar(10) primary key, label varchar(20))"_s.arg(b));

    definition = Definition(product(), fromQueries());
    schema.SetConnection(db->connection.get());
    schema.SetMetaData(definition.get());
    db->log.clear();
  }

  void TearDown() override
  {
    if (db && isPostgres())
      for (const QString &name : {first, second})
        if (!name.isEmpty())
          db->Exec(u"drop schema if exists %1 cascade"_s.arg(name));
  }

  std::unique_ptr<TestDatabase> db;
  std::unique_ptr<TcMetaData> definition;
  TcSchema schema;
  QString first;
  QString second;
  LoaderScope loader;
};

TEST_P(SchemaLoadDb, TablesViewsColumnsAndKeys)
{
  ASSERT_TRUE(schema.Load()) << schema.LoadErrors().toStdString();
  EXPECT_TRUE(schema.Loaded());
  EXPECT_EQ(schema.LoadErrors(), QString());

  // Each list is read once and logged through the connection.
  QStringList logged;
  for (const LogEntry &entry : db->log)
    logged << entry.Text.left(fromQueries() ? 6 : 20);
  if (fromQueries())
    EXPECT_EQ(logged, QStringList(4, u"SELECT"_s));
  else
    EXPECT_EQ(logged,
              (QStringList{u"OpenSchema 20"_s, u"OpenSchema 4"_s, u"OpenSchema 28"_s, u"OpenSchema 27"_s}));

  TcSchemaObject *emp = TableIn(schema, first, u"emp"_s);
  TcSchemaObject *dept = TableIn(schema, first, u"dept"_s);
  TcSchemaObject *view = TableIn(schema, first, u"emp_view"_s);
  TcSchemaObject *head = TableIn(schema, first, u"ord_head"_s);
  TcSchemaObject *line = TableIn(schema, first, u"ord_line"_s);
  ASSERT_TRUE(emp && dept && view && head && line);
  EXPECT_EQ(emp->PartType(), eptTable);
  EXPECT_EQ(view->PartType(), eptView);
  EXPECT_EQ(emp->OwnerName(), emp->CatalogName().isEmpty() ? first : emp->CatalogName());
  EXPECT_EQ(ColumnNames(emp), (QStringList{u"*"_s, u"empno"_s, u"ename"_s, u"deptno"_s, u"mgr"_s}));
  EXPECT_EQ(ColumnNames(view), (QStringList{u"*"_s, u"empno"_s, u"ename"_s}));
  EXPECT_EQ(emp->Column(1)->SchemaTable(), u"emp"_s);
  EXPECT_EQ(emp->Column(1)->SchemaColumn(), u"empno"_s);

  // Keys: primary 1, foreign 0, neither -1; a view has no keys.
  auto tag = [](const TcSchemaObject *table, const QString &column) {
    const TcSchemaObject *found = TcSchema::FindColumn(table, column);
    return found ? found->GetTag() : -99;
  };
  EXPECT_EQ(tag(emp, u"empno"_s), 1);
  EXPECT_EQ(tag(emp, u"ename"_s), -1);
  EXPECT_EQ(tag(emp, u"deptno"_s), 0);
  EXPECT_EQ(tag(view, u"empno"_s), -1);
  EXPECT_EQ(tag(head, u"id"_s), 1);
  EXPECT_EQ(tag(head, u"ver"_s), 1);

  // A self-referencing foreign key.
  EXPECT_EQ(TcSchema::FindColumn(emp, u"mgr"_s)->Reference(), TcSchema::FindColumn(emp, u"empno"_s));
  EXPECT_EQ(TcSchema::FindColumn(emp, u"deptno"_s)->Reference(), TcSchema::FindColumn(dept, u"deptno"_s));
  // A composite foreign key: both columns reference their own key column and
  // are known as one key, apart from the table's other keys.
  TcSchemaObject *headId = TcSchema::FindColumn(line, u"head_id"_s);
  TcSchemaObject *headVer = TcSchema::FindColumn(line, u"head_ver"_s);
  EXPECT_EQ(headId->Reference(), TcSchema::FindColumn(head, u"id"_s));
  EXPECT_EQ(headVer->Reference(), TcSchema::FindColumn(head, u"ver"_s));
  EXPECT_FALSE(headId->ForeignKeyName().isEmpty());
  EXPECT_EQ(headId->ForeignKeyName(), headVer->ForeignKeyName());
  EXPECT_NE(TcSchema::FindColumn(emp, u"mgr"_s)->ForeignKeyName(),
            TcSchema::FindColumn(emp, u"deptno"_s)->ForeignKeyName());

  // The composite key joins on both columns in a statement.
  TcStatement statement;
  statement.Add(head);
  statement.AddForeignKeyJoins(statement.ItemAs<TcStatementPart>(statement.Add(line)));
  QStringList joins;
  for (int i = 0; i < statement.GetCount(); ++i)
    if (auto *condition = statement.ItemAs<TcStatementPartCondition>(i))
      joins << condition->GetText();
  EXPECT_EQ(joins, (QStringList{u"t1.head_id = t0.id"_s, u"t1.head_ver = t0.ver"_s}));
}

TEST_P(SchemaLoadDb, TablesOfTheSameNameInTwoSchemasStayApart)
{
  ASSERT_TRUE(schema.Load()) << schema.LoadErrors().toStdString();
  TcSchemaObject *emp = TableIn(schema, first, u"emp"_s);
  TcSchemaObject *other = TableIn(schema, second, u"emp"_s);
  ASSERT_TRUE(emp);
  EXPECT_EQ(ColumnNames(emp), (QStringList{u"*"_s, u"empno"_s, u"ename"_s, u"deptno"_s, u"mgr"_s}));
  if (product() == Product::SQLite && !fromQueries()) {
    // The SQLite driver's catalogue functions see the main database only.
    EXPECT_EQ(other, nullptr);
    return;
  }
  ASSERT_TRUE(other);
  EXPECT_NE(other, emp);
  EXPECT_EQ(other->OwnerName(), other->CatalogName().isEmpty() ? second : other->CatalogName());
  EXPECT_EQ(ColumnNames(other), (QStringList{u"*"_s, u"code"_s, u"label"_s}));
  EXPECT_EQ(TcSchema::FindColumn(other, u"code"_s)->GetTag(), 1);
  EXPECT_EQ(TcSchema::FindColumn(emp, u"empno"_s)->GetTag(), 1);

  // A statement on the second schema's table reads that table, also after
  // its document was read back, whatever the search path finds first.
  db->Exec(u"insert into %1.emp (code, label) values ('c1', 'second')"_s.arg(second));
  TcStatement statement;
  auto *table = statement.ItemAs<TcStatementPart>(statement.Add(other));
  auto *column = new TcStatementPart(&statement);
  statement.Add(column);
  column->Assign(table->FindChildOfType(ColumnPartTypes, u"label"_s));
  column->SetPrefix(table->Alias());
  TcStatement loaded;
  loaded.SetXML(statement.GetXML());
  loaded.BindSchema(&schema);
  EXPECT_EQ(loaded.ItemAs<TcStatementPart>(0)->SchemaObject(), other);
  for (const TcStatement *query : {&statement, &loaded}) {
    const QString sql = query->GetSQL();
    EXPECT_TRUE(sql.contains(u"  %1.emp t0"_s.arg(second))) << sql.toStdString();
    auto rows = db->Ado().Execute(sql);
    ASSERT_TRUE(rows && !rows->Eof()) << sql.toStdString();
    EXPECT_EQ(rows->Fields().Item(0).Value().toString(), u"second"_s);
  }
}

INSTANTIATE_TEST_SUITE_P(SchemaLoad, SchemaLoadDb,
                         testing::Combine(testing::Values(Product::SQLite, Product::PostgreSQL),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<Source> &info) {
                           return std::string(std::get<0>(info.param) == Product::SQLite ? "SQLite"
                                                                                         : "PostgreSQL") +
                                  (std::get<1>(info.param) ? "Queries" : "Rowsets");
                         });

// A list that cannot be read leaves the cache with what the others gave, and
// the load says so instead of passing for complete.
TEST(SchemaLoad, AListThatFailsIsReportedAndTheOthersAreRead)
{
  LoaderScope loader;
  struct Reports
  {
    Reports()
    {
      TcSchema::SetLoadReporter([this](const QString &message) { messages << message; });
    }
    ~Reports() { TcSchema::SetLoadReporter({}); }
    QStringList messages;
  } recorded;
  QStringList &reports = recorded.messages;
  TestDatabase db(SqliteConnectionString());
  db.Exec(u"create table t (id integer primary key, name varchar(10))"_s);
  const struct
  {
    const char *type;
    const char *value;
    const char *error; // a piece of LoadErrors
    int tables;
    int columnsOfT; // the "*" object included
  } cases[] = {
      // The provider's error with the statement; the following lists still run.
      {"COLUMNLIST", "'SELECT * FROM no_such_table'", "no_such_table", 1, 1},
      {"FOREIGNKEYLIST", "'SELECT * FROM no_such_table'", "no_such_table", 1, 3},
      // A query without a column the list needs stops the loading there.
      {"TABLELIST",
       "'SELECT name AS TABLE_NAME, NULL AS TABLE_CATALOG, NULL AS TABLE_SCHEMA FROM sqlite_master'",
       "TABLE_TYPE", 0, 0},
      {"COLUMNLIST", "'SELECT name AS TABLE_NAME FROM sqlite_master'", "COLUMN_NAME", 1, 1},
      // A template that does not evaluate runs nothing.
      {"PRIMARYKEYLIST", "[[X] ? 'a' : 'b']", "PRIMARYKEYLIST", 1, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    auto definition = Definition(Product::SQLite, false);
    auto *query = new TcMetaData(definition.get());
    definition->Add(query);
    query->SetKind(ekQuery);
    query->SetAttributeValue(u"TYPE"_s, eakAttribute, QString::fromLatin1(c.type));
    query->SetValue(QString::fromLatin1(c.value));
    TcSchema schema;
    schema.SetConnection(db.connection.get());
    schema.SetMetaData(definition.get());
    reports.clear();
    EXPECT_FALSE(schema.Load());
    EXPECT_TRUE(schema.Loaded());
    EXPECT_TRUE(schema.LoadErrors().contains(QString::fromLatin1(c.error)))
        << schema.LoadErrors().toStdString();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].endsWith(schema.LoadErrors()));
    EXPECT_EQ(schema.GetCount(), c.tables);
    const TcSchemaObject *t = TableIn(schema, {}, u"t"_s);
    EXPECT_EQ(t ? t->GetCount() : 0, c.columnsOfT);
    schema.Clear();
    EXPECT_EQ(schema.LoadErrors(), QString());
  }

  // A complete load reports nothing.
  reports.clear();
  auto definition = Definition(Product::SQLite, false);
  TcSchema schema;
  schema.SetConnection(db.connection.get());
  schema.SetMetaData(definition.get());
  EXPECT_TRUE(schema.Load());
  EXPECT_EQ(reports, QStringList());
}

TEST(SchemaLoad, WithoutConnectionOrDefinitionNothingIsRead)
{
  LoaderScope loader;
  TcSchema schema;
  EXPECT_FALSE(schema.Load());
  EXPECT_TRUE(schema.Loaded());
  EXPECT_EQ(schema.GetCount(), 0);
}

// Rows naming their schema attach to that schema's table; rows naming only
// the table attach to the first of the name.
TEST(SchemaLoad, QualifiedRowsFindTheirOwnTable)
{
  TcSchema schema;
  TcSchemaObject *a = schema.AddTableRow(TcSchemaTableKey{{}, u"a"_s, u"T"_s}, u"TABLE"_s);
  TcSchemaObject *b = schema.AddTableRow(TcSchemaTableKey{{}, u"b"_s, u"T"_s}, u"TABLE"_s);
  TcSchemaObject *lower = schema.AddTableRow(TcSchemaTableKey{u"db"_s, u"b"_s, u"t"_s}, u"TABLE"_s);
  EXPECT_EQ(a->OwnerName(), u"a"_s);
  EXPECT_EQ(lower->OwnerName(), u"db"_s);

  const struct
  {
    TcSchemaTableKey key;
    TcSchemaObject *found;
  } lookups[] = {
      {{{}, u"a"_s, u"T"_s}, a},          {{{}, u"b"_s, u"T"_s}, b},          {{{}, u"b"_s, u"t"_s}, b},
      {{u"db"_s, u"b"_s, u"t"_s}, lower}, {{u"db"_s, u"b"_s, u"T"_s}, lower}, {{{}, u"c"_s, u"T"_s}, nullptr},
  };
  for (const auto &l : lookups)
    EXPECT_EQ(schema.FindTable(l.key), l.found)
        << l.key.Schema.toStdString() << '.' << l.key.Name.toStdString();

  schema.AddColumnRow(TcSchemaTableKey{{}, u"b"_s, u"T"_s}, u"ID"_s);
  schema.AddColumnRow(TcSchemaTableKey{{}, u"b"_s, u"T"_s}, u"id"_s);
  schema.AddColumnRow(TcSchemaTableKey{{}, u"a"_s, u"T"_s}, u"REF"_s);
  schema.AddPrimaryKeyRow(TcSchemaTableKey{{}, u"b"_s, u"T"_s}, u"id"_s);
  schema.AddForeignKeyRow(TcSchemaTableKey{{}, u"a"_s, u"T"_s}, u"REF"_s,
                          TcSchemaTableKey{{}, u"b"_s, u"T"_s}, u"id"_s, u"FK"_s);
  EXPECT_EQ(ColumnNames(a), (QStringList{u"*"_s, u"REF"_s}));
  EXPECT_EQ(ColumnNames(b), (QStringList{u"*"_s, u"ID"_s, u"id"_s}));
  // The exact name wins over one that differs in case only.
  EXPECT_EQ(TcSchema::FindColumn(b, u"id"_s)->GetTag(), 1);
  EXPECT_EQ(TcSchema::FindColumn(b, u"ID"_s)->GetTag(), -1);
  EXPECT_EQ(TcSchema::FindColumn(a, u"REF"_s)->Reference(), TcSchema::FindColumn(b, u"id"_s));
  // Unqualified rows keep their old meaning.
  schema.AddColumnRow(u"T"_s, u"X"_s);
  EXPECT_EQ(ColumnNames(a).last(), u"X"_s);
}

} // namespace
