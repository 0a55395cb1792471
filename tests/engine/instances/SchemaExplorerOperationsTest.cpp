// The Schema Explorer's object commands on real SQLite and PostgreSQL
// databases with two schemas and the shipped definitions: a table created
// while the second schema is selected lands there, an object is reloaded
// before an edit, dropped, a category re-read, definition actions run with
// their quoted statements and messages, and the content query reads rows.
// Every change is checked on a connection of its own.
#include "ReverseTestSupport.h"

#include "engine/instances/ObjectEditor.h"
#include "engine/instances/SchemaExplorer.h"
#include "engine/instances/SchemaExplorerOperations.h"
#include "platform/ado/AdoConnection.h"

using namespace Qt::StringLiterals;
using namespace reversetest;

namespace {

// Each TEST_P below runs once per value, as listed at the instantiation near the end, and the
// fixture branches on it.
enum class Product { Sqlite, Postgres };

// googletest finds this printer by argument-dependent lookup in this namespace, so the generated
// test names and failure output show the product's name instead of a raw enum value.
void PrintTo(Product product, std::ostream *os)
{
  *os << (product == Product::Sqlite ? "SQLite" : "PostgreSQL");
}

// SetUp builds a database with two schemas, loads the product's shipped definition on the same
// connection and reverse engineers it into root. The tests then look objects up by their display
// text and drive the explorer commands against that tree.
class SchemaOperationsTest : public ::testing::TestWithParam<Product>
{
protected:
  void SetUp() override
  {
    // The guard macro is used before any PostgreSQL database is made; the statements handed to
    // Exec are separated by lines of two dashes.
    if (Postgres()) {
      TABULEX_REQUIRE_POSTGRES();
      postgres = std::make_unique<PostgresDatabase>();
      connectionString = postgres->ConnectionString();
      connection = Connect(connectionString);
      // The second schema gets what the action tests need: two stock rows (qty 5 and 7), an index,
      // a materialized view summing qty, and a plpgsql trigger function with a BEFORE UPDATE
      // trigger on stock.
      Exec(*connection, u"CREATE TABLE public.customer (id integer PRIMARY KEY, name text)\n--\n"
                        u"CREATE SCHEMA second\n--\n"
                        u"CREATE TABLE second.stock (id integer PRIMARY KEY, qty integer)\n--\n"
                        u"INSERT INTO second.stock VALUES (1, 5), (2, 7)\n--\n"
                        u"CREATE INDEX ix_qty ON second.stock (qty)\n--\n"
                        u"CREATE MATERIALIZED VIEW second.stock_total AS SELECT sum(qty) AS total FROM "
                        u"second.stock\n--\n"
                        u"CREATE FUNCTION second.touch() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                        u"RETURN NEW; END $$\n--\n"
                        u"CREATE TRIGGER stock_touch BEFORE UPDATE ON second.stock FOR EACH ROW EXECUTE "
                        u"FUNCTION second.touch()"_s);
    } else {
      // Both database files live in the scratch folder: main.db is opened and second.db is
      // attached under the name second.
      folder = testenv::scratchDir();
      connectionString = u"Driver=SQLite3;Database=%1;"_s.arg(folder + u"/main.db"_s);
      connection = Connect(connectionString);
      // The second schema is an attached database: it belongs to this
      // connection, which reverse engineering and the commands share.
      Exec(*connection, u"CREATE TABLE customer (id INTEGER PRIMARY KEY, name TEXT)\n--\n"
                        u"ATTACH DATABASE '%1' AS second\n--\n"
                        u"CREATE TABLE second.stock (id INTEGER PRIMARY KEY, qty INTEGER)\n--\n"
                        u"INSERT INTO second.stock VALUES (1, 5), (2, 7)\n--\n"
                        u"CREATE INDEX second.ix_qty ON stock (qty)"_s.arg(folder + u"/second.db"_s));
    }
    // The definition is bound to the connection the tests later run commands on, so reverse
    // engineering and the commands see the same attached schema.
    definition = ShippedDefinition(Postgres() ? u"postgresql.xml"_s : u"sqlite.xml"_s, connection.get());
    root = NewRoot(definition.get());
    ReverseEngineer(definition.get(), root.get());
    // The message log must be empty after reverse engineering, so later checks of
    // GetMessagesText(0) start from nothing; an assertion failure in SetUp stops the test.
    ASSERT_EQ(definition->GetMessagesText(0), QString());
  }

  bool Postgres() const { return GetParam() == Product::Postgres; }
  // Name of the default schema, used where no selection falls back to it and in the expected
  // display texts, e.g. "public.customer" or "main.customer".
  QString First() const { return Postgres() ? u"public"_s : u"main"_s; }

  // Linear search over every display object under root; returns the first whose text matches, or
  // nullptr. Display texts are schema-qualified, such as "second.stock".
  TcData *Displayed(const QString &text) const
  {
    for (TcData *object : CollectDisplayObjects(root.get(), root.get()))
      if (object->GetDisplayText() == text)
        return object;
    return nullptr;
  }
  TcMetaData *Object(const QString &name) const
  {
    // The definition's OBJECT node of that name, such as TABLE or COLUMN.
    return definition->FindByKindAndName(KindSet({ekObject}), name);
  }
  QStringList DisplayedOf(const QString &objectName) const
  {
    // Display texts of every instance of that object kind, sorted so that comparisons do not
    // depend on the order the tree was read in.
    QStringList texts;
    for (TcObject *object : Object(objectName)->GetInstances(root.get()))
      texts << static_cast<TcData *>(object)->GetDisplayText();
    texts.sort();
    return texts;
  }
  // The first column of every row, read on a connection of its own (the
  // second schema attached there too).
  QStringList Rows(const QString &sql) const
  {
    // Opened anew on each call and closed before returning. In SQLite an attachment belongs to one
    // connection only, so the second schema is attached again here.
    AdoConnection own;
    own.Open(connectionString);
    if (!Postgres())
      own.Execute(u"ATTACH DATABASE '%1' AS second"_s.arg(folder + u"/second.db"_s));
    QStringList rows;
    AdoRecordsetPtr result = own.Execute(sql);
    // A statement that yields no recordset gives an empty list.
    while (result && !result->Eof()) {
      rows << result->Fields().Item(0).Value().toString();
      result->MoveNext();
    }
    own.Close();
    return rows;
  }
  QStringList SecondTables() const
  {
    // Sorted by the SQL itself; information_schema for PostgreSQL, the attached database's
    // sqlite_master for SQLite.
    return Rows(Postgres() ? u"SELECT table_name FROM information_schema.tables WHERE table_schema = "
                             u"'second' ORDER BY 1"_s
                           : u"SELECT name FROM second.sqlite_master WHERE type = 'table' ORDER BY 1"_s);
  }

  // Members are destroyed in reverse order of declaration, so root goes before definition,
  // definition before connection, and the PostgreSQL database last. folder stays empty under
  // PostgreSQL.
  std::unique_ptr<PostgresDatabase> postgres;
  QString folder;
  QString connectionString;
  std::unique_ptr<TcConnection> connection;
  std::unique_ptr<TcMetaData> definition;
  std::unique_ptr<TcData> root;
};

TEST_P(SchemaOperationsTest, ATableCreatedInTheSecondSchemaIsReloadedDroppedAndRefreshed)
{
  TcData *stock = Displayed(u"second.stock"_s);
  TcData *second = Displayed(u"second"_s);
  ASSERT_NE(stock, nullptr);
  ASSERT_NE(second, nullptr);
  // The TABLE object's editor must be offered as a create type and must report TABLE as the object
  // it creates.
  TcMetaData *table = Object(u"TABLE"_s);
  TcMetaData *editor = table->FindChildByType(ekEditor, {});
  ASSERT_TRUE(CreateTypes(definition.get()).contains(editor));
  EXPECT_EQ(CreatedObjectDefinition(editor), table);

  // The parent follows the selection: the table itself, its schema, none.
  EXPECT_EQ(CreateParentInstance(editor, stock, root.get()), second);
  EXPECT_EQ(CreateParentInstance(editor, second, root.get()), second);
  EXPECT_EQ(CreateParentInstance(editor, nullptr, root.get()), Displayed(First()));

  // Create, as the editor leaves a new table: name and one column.
  auto created = std::make_unique<TcData>(second);
  created->SetMetaData(table);
  // A name with a space, so the generated statements only work if they quote it.
  created->ItemByName(u"NAME"_s)->SetValue(u"gad get"_s);
  auto *column = new TcData(created.get());
  column->SetMetaData(Object(u"COLUMN"_s));
  created->Add(column);
  column->ItemByName(u"NAME"_s)->SetValue(u"id"_s);
  column->ItemByName(u"DATATYPE"_s)->SetValue(u"integer"_s);
  // Statements come from the CREATE script of the new instance; whether they run in a transaction
  // follows what the definition declares.
  const TcEditorRun create = RunEditorStatements(
      connection.get(), EditorStatements(created.get(), u"CREATE"_s), DeclaresTransactions(definition.get()));
  // value(0) gives an empty failure when the list is empty, so the streamed text is still valid.
  ASSERT_TRUE(create.Ok()) << Text(create.Failures.value(0).Errors);
  TcData *gadget = created.release();
  AttachCreatedObject(second, gadget);
  EXPECT_EQ(gadget->DataOwner(), second);
  EXPECT_EQ(gadget->GetDisplayText(), u"second.gad get"_s);
  // Checked on a separate connection: the table exists in the database, not only in the tree.
  EXPECT_TEXT(SecondTables(), QStringList({u"gad get"_s, u"stock"_s}));
  // A new object has no ID to be read back by.
  EXPECT_FALSE(ReloadObject(gadget));

  // Reload before an edit re-reads this one table only, when the user asks
  // for it: the shipped definitions allow it.
  EXPECT_TRUE(ReloadBeforeEdit(true, table));
  EXPECT_FALSE(ReloadBeforeEdit(false, table));
  // The column is added behind the tree's back. Reloading only stock must show it, and the
  // unchanged table list shows that no other table was re-read.
  Exec(*connection, u"ALTER TABLE second.stock ADD COLUMN note text"_s);
  const QStringList tablesBefore = DisplayedOf(u"TABLE"_s);
  ASSERT_TRUE(ReloadObject(stock));
  EXPECT_NE(stock->FindDescendant(ekObject, u"COLUMN"_s), nullptr);
  QStringList columns;
  for (TcBag *item : stock->Items())
    if (auto *child = dynamic_cast<TcData *>(item); child && child->Name() == u"COLUMN"_s)
      columns << child->FindItemByName(u"NAME"_s)->GetValue();
  // Columns come back in database order, the new note column last.
  EXPECT_TEXT(columns, QStringList({u"id"_s, u"qty"_s, u"note"_s}));
  EXPECT_TEXT(DisplayedOf(u"TABLE"_s), tablesBefore);
  EXPECT_EQ(definition->GetMessagesText(0), QString());

  // Drop: the exact, quoted statement, then the object leaves the tree.
  ASSERT_TRUE(CanDrop(gadget));
  const QStringList drop = EditorStatements(gadget, u"DROP"_s);
  // Both schema and table are double-quoted, which is what keeps "gad get" a single identifier.
  EXPECT_TEXT(drop, QStringList({u"DROP TABLE \"second\".\"gad get\";"_s}));
  ASSERT_TRUE(RunEditorStatements(connection.get(), drop, false).Ok());
  // The object leaves the tree only after the database accepted the drop.
  RemoveDroppedObject(gadget);
  EXPECT_EQ(Displayed(u"second.gad get"_s), nullptr);
  EXPECT_TEXT(SecondTables(), QStringList({u"stock"_s}));

  // Refresh of the category: a table made elsewhere appears, none twice.
  Exec(*connection, u"CREATE TABLE second.extra (id integer)"_s);
  // Re-reading the whole TABLE category adds extra once and keeps customer and stock without
  // duplicates.
  RefreshCategory(table, root.get());
  EXPECT_TEXT(DisplayedOf(u"TABLE"_s),
              QStringList({First() + u".customer"_s, u"second.extra"_s, u"second.stock"_s}));
  // stock still hangs under the schema instance fetched before the refresh, so the refresh did not
  // replace that node.
  EXPECT_EQ(Displayed(u"second.stock"_s)->DataOwner(), second);
}

TEST_P(SchemaOperationsTest, DefinitionActionsRunTheirQuotedStatements)
{
  TcData *stock = Displayed(u"second.stock"_s);
  ASSERT_NE(stock, nullptr);
  QStringList names;
  // Action names come from the definition's menus for this object; only PostgreSQL offers Vacuum
  // Analyze.
  for (const TcDefinitionAction &action : DefinitionActions(stock))
    names << action.Item->Name();
  EXPECT_TEXT(names, Postgres() ? QStringList({u"Vacuum Analyze"_s, u"Analyze"_s, u"Reindex"_s})
                                : QStringList({u"Analyze"_s, u"Reindex"_s}));
  // Every table action yields exactly one statement ending with the quoted, qualified name, runs
  // on the shared connection, and its message names the table.
  for (const TcDefinitionAction &action : DefinitionActions(stock)) {
    bool ok = false;
    const QStringList statements = ActionStatements(action.Item, stock, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(statements.size(), 1);
    EXPECT_TRUE(statements.first().endsWith(u" \"second\".\"stock\""_s)) << Text(statements.first());
    const TcActionRun run = RunActionStatement(connection.get(), statements.first());
    EXPECT_TRUE(run.Ok) << Text(run.Errors);
    // Returned rows are joined with CRLF before being passed in as the message's leading text.
    EXPECT_TRUE(ActionMessage(action.Item, stock, run.Rows.join(u"\r\n"_s)).contains(u"second.stock"_s));
  }

  // A statement the database refuses reports its error.
  const TcActionRun refused = RunActionStatement(connection.get(), u"ANALYZE second.nosuchtable"_s);
  EXPECT_FALSE(refused.Ok);
  EXPECT_FALSE(refused.Errors.isEmpty());

  if (Postgres()) {
    TcData *trigger = Displayed(u"second.stock_touch"_s);
    ASSERT_NE(trigger, nullptr);
    const QList<TcDefinitionAction> actions = DefinitionActions(trigger);
    // A freshly created trigger is enabled, so the first action is marked and the second, whose
    // statement disables it, is not.
    ASSERT_EQ(actions.size(), 2);
    // The menu marks the state the trigger is in.
    EXPECT_TRUE(actions.at(0).Checked);
    EXPECT_FALSE(actions.at(1).Checked);
    const QStringList disable = ActionStatements(actions.at(1).Item, trigger);
    EXPECT_TEXT(disable,
                QStringList({u"ALTER TABLE \"second\".\"stock\" DISABLE TRIGGER \"stock_touch\""_s}));
    ASSERT_TRUE(RunActionStatement(connection.get(), disable.first()).Ok);
    // In the pg_trigger catalog, tgenabled 'D' marks a disabled trigger.
    EXPECT_TEXT(Rows(u"SELECT tgenabled FROM pg_trigger WHERE tgname = 'stock_touch'"_s),
                QStringList({u"D"_s}));
    // Without DISPLAY children the message is the general one.
    EXPECT_EQ(ActionMessage(actions.at(1).Item, trigger, {}), ActionSucceeded);

    // A materialized view is refreshed and then shows rows added since.
    TcData *total = Displayed(u"second.stock_total"_s);
    ASSERT_NE(total, nullptr);
    const QList<TcDefinitionAction> viewActions = DefinitionActions(total);
    ASSERT_EQ(viewActions.size(), 1);
    const QStringList refresh = ActionStatements(viewActions.first().Item, total);
    EXPECT_TEXT(refresh, QStringList({u"REFRESH MATERIALIZED VIEW \"second\".\"stock_total\""_s}));
    // A materialized view keeps its old sum until refreshed; after the insert, the refreshed total
    // is 5 + 7 + 100 = 112.
    Exec(*connection, u"INSERT INTO second.stock VALUES (3, 100)"_s);
    ASSERT_TRUE(RunActionStatement(connection.get(), refresh.first()).Ok);
    EXPECT_TEXT(Rows(u"SELECT total FROM second.stock_total"_s), QStringList({u"112"_s}));
    EXPECT_EQ(ActionMessage(viewActions.first().Item, total, {}),
              u"Materialized view second.stock_total was refreshed."_s);
  } else {
    // The database checks show what they return.
    TcData *second = Displayed(u"second"_s);
    // SQLite schema actions in this order; the indexes used below (0 Vacuum, 2 Integrity Check, 3
    // Foreign Key Check) depend on it.
    QStringList schemaActions;
    for (const TcDefinitionAction &action : DefinitionActions(second))
      schemaActions << action.Item->Name();
    EXPECT_TEXT(schemaActions,
                QStringList({u"Vacuum"_s, u"Analyze"_s, u"Integrity Check"_s, u"Foreign Key Check"_s}));
    const QList<TcDefinitionAction> actions = DefinitionActions(second);
    const QStringList integrity = ActionStatements(actions.at(2).Item, second);
    EXPECT_TEXT(integrity, QStringList({u"PRAGMA \"second\".integrity_check"_s}));
    const TcActionRun checked = RunActionStatement(connection.get(), integrity.first());
    EXPECT_TEXT(checked.Rows, QStringList({u"ok"_s}));
    EXPECT_EQ(ActionMessage(actions.at(2).Item, second, checked.Rows.join(u"\r\n"_s)), u"ok"_s);

    // The part row references stock id 99, which does not exist; the insert still succeeds here,
    // so the check has a violation to report.
    Exec(*connection, u"CREATE TABLE second.part (id INTEGER PRIMARY KEY, stock_id INTEGER REFERENCES "
                      u"stock(id))\n--\nINSERT INTO second.part VALUES (1, 99)"_s);
    const TcActionRun foreign =
        RunActionStatement(connection.get(), ActionStatements(actions.at(3).Item, second).first());
    ASSERT_TRUE(foreign.Ok) << Text(foreign.Errors);
    // Rows of foreign_key_check joined with " | ": table part, rowid 1, parent table stock,
    // foreign key index 0.
    EXPECT_TEXT(foreign.Rows, QStringList({u"part | 1 | stock | 0"_s}));

    const TcActionRun vacuum =
        RunActionStatement(connection.get(), ActionStatements(actions.at(0).Item, second).first());
    EXPECT_TRUE(vacuum.Ok) << Text(vacuum.Errors);
  }
}

TEST_P(SchemaOperationsTest, ContentQueryReadsTheObjectsRows)
{
  TcData *stock = Displayed(u"second.stock"_s);
  ASSERT_NE(stock, nullptr);
  ASSERT_TRUE(HasContentQuery(stock));
  // The content query selects every column of the quoted, qualified table and carries no ORDER BY,
  // so one is appended before comparing the ids 1 and 2.
  const QString sql = ContentQuery(stock);
  EXPECT_EQ(sql, u"SELECT * FROM \"second\".\"stock\""_s);
  EXPECT_TEXT(Rows(sql + u" ORDER BY 1"_s), QStringList({u"1"_s, u"2"_s}));
  // A schema has no content query, and asking for it anyway gives an empty string.
  EXPECT_FALSE(HasContentQuery(Displayed(u"second"_s)));
  EXPECT_EQ(ContentQuery(Displayed(u"second"_s)), QString());
}

// Each TEST_P above runs for SQLite and for PostgreSQL; the PostgreSQL runs depend on the guard in
// SetUp.
INSTANTIATE_TEST_SUITE_P(Products, SchemaOperationsTest,
                         ::testing::Values(Product::Sqlite, Product::Postgres));

// A definition of its own for the rules that need no database.
const QString Definition = uR"(<MAIN>
  <OBJECT NAME="SCHEMA" ID="ID">
    <DISPLAY>[NAME]</DISPLAY>
    <FIELD NAME="NAME"/>
    <FIELD NAME="FLAG"/>
    <MENU NAME="First">
      <ITEM NAME="A" CHECKED="[[FLAG] = 'on']"><SQL>'first ' sqlname([NAME])</SQL></ITEM>
      <ITEM NAME="B"><SQL>'second ' sqlstr([NAME])</SQL><SQL>'third'</SQL><DISPLAY>'Done with ' [NAME]</DISPLAY><DISPLAY>'.'</DISPLAY></ITEM>
    </MENU>
    <MENU NAME="Later">
      <ITEM NAME="C"><SQL>'x'</SQL></ITEM>
    </MENU>
    <OBJECT NAME="TABLE" ID="">
      <DISPLAY TYPE="GRAPH">[NAME]</DISPLAY>
      <DISPLAY TYPE="GRAPH">[NAME]</DISPLAY>
      <DISPLAY TYPE="graph">[NAME]</DISPLAY>
      <FIELD NAME="NAME"/>
      <EDITOR NAME="Table"><EDITOR NAME="Inner"/></EDITOR>
    </OBJECT>
    <EDITOR NAME="Schema"/>
  </OBJECT>
  <FEATURE TYPE="SECTION"><ITEM NAME="Comments">FALSE</ITEM><ITEM NAME="Owners">false</ITEM></FEATURE>
</MAIN>)"_s;

TEST(SchemaOperations, CreateTypesActionsGraphTypesAndSections)
{
  // This definition is built without a connection, so only rules that read the definition and
  // in-memory instances are exercised.
  auto definition = reversetest::Definition(Definition, nullptr);
  TcMetaData *schema = definition->FindByKindAndName(KindSet({ekObject}), u"SCHEMA"_s);
  TcMetaData *table = definition->FindByKindAndName(KindSet({ekObject}), u"TABLE"_s);

  // Document order, depth first, nothing inside an EDITOR.
  QStringList types;
  // Table's editor comes before Schema's because TABLE is nested earlier in the document; Inner,
  // being inside an EDITOR, is not listed.
  for (TcMetaData *editor : CreateTypes(definition.get()))
    types << editor->Name();
  EXPECT_TEXT(types, QStringList({u"Table"_s, u"Schema"_s}));
  // A table is created under a SCHEMA, while a schema is created directly under the definition's
  // root.
  EXPECT_EQ(CreateParentDefinition(table->FindChildByType(ekEditor, {})), schema);
  EXPECT_EQ(CreateParentDefinition(schema->FindChildByType(ekEditor, {})), definition.get());

  auto root = NewRoot(definition.get());
  auto *first = new TcData(root.get());
  first->SetMetaData(schema);
  root->Add(first);
  // The apostrophe tests quoting: sqlname and sqlstr have to handle it differently.
  first->ItemByName(u"NAME"_s)->SetValue(u"it's"_s);
  first->ItemByName(u"FLAG"_s)->SetValue(u"on"_s);

  // A later MENU's items come first; CHECKED evaluated per instance.
  QStringList actions;
  for (const TcDefinitionAction &action : DefinitionActions(first))
    actions << action.Item->Name() + (action.Checked ? u"*"_s : QString());
  // Items of the later MENU, "Later", come first. A is marked because FLAG is 'on' and its CHECKED
  // expression compares against that.
  EXPECT_TEXT(actions, QStringList({u"C"_s, u"A*"_s, u"B"_s}));
  first->ItemByName(u"FLAG"_s)->SetValue(u"off"_s);
  // CHECKED is evaluated on each call, so changing FLAG unmarks A at index 1.
  EXPECT_FALSE(DefinitionActions(first).at(1).Checked);

  TcMetaData *b = DefinitionActions(first).at(2).Item;
  // B has two SQL elements and so gives two statements; sqlstr wraps in single quotes and doubles
  // the apostrophe, giving 'it''s'.
  EXPECT_TEXT(ActionStatements(b, first), QStringList({u"second 'it''s'"_s, u"third"_s}));
  EXPECT_TEXT(ActionStatements(DefinitionActions(first).at(1).Item, first),
              QStringList({u"first \"it's\""_s}));
  // Messages: what the statements returned, then the DISPLAY texts.
  EXPECT_EQ(ActionMessage(b, first, {}), u"Done with it's\r\n."_s);
  EXPECT_EQ(ActionMessage(b, first, u"row 1"_s), u"row 1\r\nDone with it's\r\n."_s);

  // Graph types: TYPE compared exactly, an OBJECT listed per DISPLAY.
  EXPECT_EQ(GraphObjectTypes(definition.get()), QList<TcMetaData *>({table, table}));

  QStringList sections;
  // "+" marks a section SectionMarked reports; upper-case FALSE leaves Comments unmarked while
  // lower-case false leaves Owners marked.
  for (TcObject *section : SectionItems(definition.get()))
    sections << section->Name() + (SectionMarked(section) ? u"+"_s : u"-"_s);
  EXPECT_TEXT(sections, QStringList({u"Comments-"_s, u"Owners+"_s}));
}

} // namespace
