// The Script page's text over real databases: the sample SQLite database and
// a PostgreSQL schema, reverse-engineered with the shipped definitions; the
// text runs as the SQL Console would run it.
#include "ReverseTestSupport.h"

#include "engine/instances/ProcessAlert.h"
#include "engine/instances/SchemaExplorer.h"

using namespace reversetest;
using namespace Qt::StringLiterals;

namespace {

struct Explorer
{
  std::unique_ptr<TcConnection> connection;
  std::unique_ptr<TcMetaData> definition;
  std::unique_ptr<TcData> root;

  Explorer(std::unique_ptr<TcConnection> connected, const QString &file) : connection(std::move(connected))
  {
    definition = ShippedDefinition(file, connection.get());
    root = NewRoot(definition.get());
    ReverseEngineer(definition.get(), root.get());
  }

  TcData *Displayed(const QString &displayText) const
  {
    for (TcData *object : CollectDisplayObjects(root.get(), root.get()))
      if (object->GetDisplayText() == displayText)
        return object;
    return nullptr;
  }
};

// Where the statement that begins with start is in the text; -1 when absent.
qsizetype At(const QString &text, const QString &start)
{
  return text.indexOf(start, 0, Qt::CaseInsensitive);
}

} // namespace

TEST(SchemaExplorerDatabase, SampleScriptsOfATableAndOfItsSchema)
{
  const QString folder = testenv::scratchDir();
  Explorer sample(SampleDatabase(folder + u"/sample.db"_s), u"sqlite.xml"_s);
  ASSERT_EQ(sample.definition->GetMessagesText(0), QString());

  TcData *customer = sample.Displayed(u"main.customer"_s);
  ASSERT_NE(customer, nullptr);
  const QString table = BuildScriptText(customer, sample.root.get(), u"CREATE"_s);
  EXPECT_TRUE(table.startsWith(u"CREATE TABLE \"main\".\"customer\" ("_s)) << table.toStdString();
  EXPECT_TRUE(table.contains(u"REFERENCES \"country\""_s)) << table.toStdString();
  EXPECT_EQ(table.count(u"CREATE TABLE"_s), 1);

  // The schema's objects: every index and trigger after the table it is on,
  // the view after the tables it reads.
  TcData *schema = sample.Displayed(u"main"_s);
  ASSERT_NE(schema, nullptr);
  const QString script = BuildScriptText(schema, sample.root.get(), u"CREATE"_s);
  for (const auto &[object, table] :
       {std::pair(u"INDEX \"main\".\"customer_email_ux\""_s, u"customer"_s),
        std::pair(u"INDEX \"main\".\"payment_order_ix\""_s, u"payment"_s),
        std::pair(u"CREATE TRIGGER"_s, u"order_line"_s), std::pair(u"CREATE VIEW"_s, u"customer_order"_s),
        std::pair(u"CREATE VIEW"_s, u"order_line"_s)}) {
    const qsizetype tableAt = At(script, u"CREATE TABLE \"main\".\"%1\" ("_s.arg(table));
    ASSERT_GE(tableAt, 0) << table.toStdString();
    EXPECT_GT(At(script, object), tableAt) << object.toStdString() << " " << table.toStdString();
  }

  // The category of tables lists each table once.
  const QString tables =
      BuildScriptText(sample.definition->FindByPath(u"TABLE"_s), sample.root.get(), u"CREATE"_s);
  EXPECT_EQ(tables.count(u"CREATE TABLE"_s), 10) << tables.toStdString();

  // The schema's script builds the same schema in an empty database.
  auto empty = Connect(u"Driver=SQLite3;Database=%1;"_s.arg(folder + u"/rebuilt.db"_s));
  EXPECT_EQ(RunScript(*empty, script), QStringList()) << script.toStdString();
  Explorer rebuilt(std::move(empty), u"sqlite.xml"_s);
  EXPECT_EQ(BuildScriptText(rebuilt.Displayed(u"main"_s), rebuilt.root.get(), u"CREATE"_s), script);
}

TEST(SchemaExplorerDatabase, PostgresForeignKeysFollowTheTablesTheyReference)
{
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase database;
  // The referencing table comes first in name order.
  Exec(*database.connection, uR"(create table a_child (id integer primary key, parent integer)
--
create table z_parent (id integer primary key)
--
alter table a_child add constraint a_child_parent_fk foreign key (parent) references z_parent (id))"_s);
  Explorer source(std::move(database.connection), u"postgresql.xml"_s);
  ASSERT_EQ(source.definition->GetMessagesText(0), QString());

  TcData *schema = source.Displayed(u"public"_s);
  ASSERT_NE(schema, nullptr);
  const QString script = BuildScriptText(schema, source.root.get(), u"CREATE"_s);
  const qsizetype child = At(script, u"CREATE TABLE \"public\".\"a_child\""_s);
  const qsizetype parent = At(script, u"CREATE TABLE \"public\".\"z_parent\""_s);
  const qsizetype key =
      At(script, u"ALTER TABLE \"public\".\"a_child\" ADD CONSTRAINT \"a_child_parent_fk\""_s);
  ASSERT_GE(child, 0) << script.toStdString();
  ASSERT_GE(parent, 0) << script.toStdString();
  EXPECT_LT(child, parent) << script.toStdString();
  EXPECT_GT(key, parent) << script.toStdString();

  PostgresDatabase target;
  EXPECT_EQ(RunScript(*target.connection, script), QStringList()) << script.toStdString();
}

namespace {

// The statements of the alerts raised for foreign keys that no index begins
// with.
QStringList ForeignKeyIndexAlerts(TcData *root)
{
  ComputeAlerts(root);
  QStringList statements;
  for (const TcAlertEntry &entry : CollectAlerts(root, false))
    if (entry.alert->Rule()->Name() == u"FOREIGN KEY INDEX"_s)
      statements << GetAlertText(entry.alert, eatSQL, nullptr);
  return statements;
}

} // namespace

// A foreign key that no index begins with raises an alert whose statement
// makes that index: run as Execute runs it, the database then raises none,
// quoted names and a key of two columns included, on both products.
TEST(SchemaExplorerDatabase, ForeignKeyIndexAlertsCarryTheIndexThatMendsThem)
{
  const QString tables = uR"(create table "it's parent" (a integer, "b c" integer, primary key (a, "b c"))
--
create table "it's child" (id integer primary key, pa integer, "p b" integer,
  foreign key (pa, "p b") references "it's parent" (a, "b c")))"_s;
  const struct
  {
    const char *file;
    bool postgres;
  } products[] = {{"sqlite.xml", false}, {"postgresql.xml", true}};
  for (const auto &product : products) {
    SCOPED_TRACE(product.file);
    std::unique_ptr<PostgresDatabase> postgres;
    std::unique_ptr<TcConnection> connection;
    if (product.postgres) {
      TABULEX_REQUIRE_POSTGRES();
      postgres = std::make_unique<PostgresDatabase>();
      connection = std::move(postgres->connection);
    } else {
      connection = Connect(u"Driver=SQLite3;Database=%1;"_s.arg(testenv::scratchDir() + u"/keys.db"_s));
    }
    Exec(*connection, tables);
    Explorer before(std::move(connection), QString::fromLatin1(product.file));
    const QStringList statements = ForeignKeyIndexAlerts(before.root.get());
    ASSERT_EQ(statements.size(), 1);
    EXPECT_TRUE(statements.first().startsWith(u"CREATE INDEX "_s)) << statements.first().toStdString();
    EXPECT_EQ(RunScript(*before.connection, statements.first()), QStringList())
        << statements.first().toStdString();
    Explorer after(std::move(before.connection), QString::fromLatin1(product.file));
    EXPECT_EQ(ForeignKeyIndexAlerts(after.root.get()), QStringList());
  }
}
