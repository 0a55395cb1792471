// What the object editor leaves alone, on real SQLite and PostgreSQL
// databases read back on new connections: a SQLite rebuild makes only the
// table's own indexes and triggers again, from the database's text, keeps
// the AUTOINCREMENT counter and survives a rename in the same edit; a view
// edit keeps the view's triggers; a check box ticked in a deleted row stays
// with it; a cell that would add a statement and a name the product would
// cut are refused before anything runs.
#include "ObjectEditorTestSupport.h"

#include <functional>
#include <optional>

using namespace editortest;

namespace {

// A database product the tests run on: the name shown in test output and the definition file that
// EditorWorkspace loads from beside the program.
struct Product
{
  const char *name;
  const char *definition;
};

// Lets googletest print a Product by its name in failure output instead of its raw bytes.
void PrintTo(const Product &product, std::ostream *os)
{
  *os << product.name;
}

// GetParam hands out references to these two objects, so they live at namespace scope, outliving
// every test.
const Product Sqlite{"SQLite", "sqlite.xml"};
const Product Postgres{"PostgreSQL", "postgresql.xml"};

// A customer's balance counts its orders (a trigger of orders); a trigger of
// customer names orders in its body; a view of orders takes inserts through
// an INSTEAD OF trigger. Written unevenly, so that a rewrite shows.
const QStringList SqliteSetup{
    u"CREATE TABLE customer (id INTEGER PRIMARY KEY, name TEXT NOT NULL, balance INTEGER DEFAULT 0)"_s,
    u"CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER, note TEXT, qty INTEGER)"_s,
    u"CREATE TABLE victim (x INTEGER)"_s,
    u"CREATE INDEX ix_orders_customer ON orders (customer_id)"_s,
    u"CREATE UNIQUE INDEX \"ix orders note\" ON orders (note, qty DESC)"_s,
    u"CREATE TRIGGER orders_count AFTER INSERT ON orders BEGIN UPDATE customer SET balance = balance + 1 "
    u"WHERE id = NEW.customer_id; END"_s,
    u"create  trigger   customer_gone after delete on customer\n-- keeps the orders, marked\r\nbegin\n\t"
    u"update orders set note = 'gone\\n' || old.id where customer_id = old.id;\nend"_s,
    u"CREATE VIEW order_view AS SELECT id, customer_id AS customer FROM orders"_s,
    u"CREATE TRIGGER order_view_insert INSTEAD OF INSERT ON order_view BEGIN INSERT INTO orders (id, "
    u"customer_id) VALUES (NEW.id, NEW.customer); END"_s,
    u"INSERT INTO customer (id, name) VALUES (1, 'Ann'), (2, 'Bob')"_s,
    u"INSERT INTO orders VALUES (1, 1, 'a', 1), (2, 2, 'b', 2)"_s,
    u"CREATE TABLE t (a INTEGER PRIMARY KEY, b TEXT, c TEXT)"_s,
    u"INSERT INTO t VALUES (1, 'x', NULL), (2, NULL, 'y')"_s,
};

// victim is the table a refused cell would drop, s is the sequence a nextval default names, and t
// has two rows in which b and c are each NULL once.
const QStringList PostgresSetup{
    u"CREATE TABLE public.victim (x integer)"_s,
    u"CREATE SEQUENCE public.s"_s,
    u"CREATE TABLE public.t (a integer PRIMARY KEY, b text, c text)"_s,
    u"INSERT INTO public.t VALUES (1, 'x', NULL), (2, NULL, 'y')"_s,
};

// Public: the cases' edits drive it.
class SafetyFixture : public ::testing::Test
{
public:
  // Each subclass fixes the product, so plain TEST_F fixtures and the parameterized one share
  // every helper below.
  virtual const Product &GetParam() const = 0;

  // On PostgreSQL the server requirement comes first, then a database is made whose connection
  // string opens the workspace; SQLite opens a fresh file, keep.db, in the scratch directory.
  void SetUp() override
  {
    if (IsPostgres()) {
      TABULEX_REQUIRE_POSTGRES();
      postgres = std::make_unique<PostgresDatabase>();
      Open(postgres->ConnectionString());
    } else {
      OpenSqlite(u"keep.db"_s);
    }
  }

  // The editor goes before the instance it was handed as a raw pointer, and both before the
  // workspace they belong to is replaced; the setup statements then run on a separate connection
  // and the tree is read back.
  void Open(const QString &connectionString)
  {
    editor.reset();
    instance.reset();
    workspace =
        std::make_unique<EditorWorkspace>(QString::fromLatin1(GetParam().definition), connectionString);
    workspace->Execute(IsPostgres() ? PostgresSetup : SqliteSetup);
    Reverse();
  }
  // A new database file, as the shipped definition connects to it.
  void OpenSqlite(const QString &file)
  {
    // For example, rebuild-1.db gives "Driver=SQLite3;Database=<scratch
    // dir>/rebuild-1.db;StepAPI=1;".
    Open(u"Driver=SQLite3;Database=%1;StepAPI=1;"_s.arg(testenv::scratchDir() + u'/' + file));
  }

  // Compares by name, so any product not named exactly "PostgreSQL" takes the SQLite paths.
  bool IsPostgres() const { return QLatin1String(GetParam().name) == QLatin1String("PostgreSQL"); }
  // Qualified gives the display text Find matches (main.t or public.t); Table gives the name the
  // SQL uses (t or public.t).
  QString Qualified(const QString &name) const { return (IsPostgres() ? u"public."_s : u"main."_s) + name; }
  QString Table(const QString &name) const { return IsPostgres() ? u"public."_s + name : name; }

  // The ASSERT returns from this helper only, so a test that reads back after a failed read-back
  // goes on with its own checks.
  void Reverse()
  {
    workspace->Reverse();
    ASSERT_EQ(workspace->Definition()->GetMessagesText(0), QString());
  }

  // Only one editor is open at a time; a missing object stops the helper, with the text it looked
  // for in the failure.
  void Edit(const QString &displayText)
  {
    editor.reset();
    TcData *object = workspace->Find(displayText);
    ASSERT_NE(object, nullptr) << displayText.toStdString();
    instance = EditorWorkspace::EditCopy(object);
    editor = OpenEditor(*workspace, instance.get(), TfrmEditor::emEdit);
  }

  // Collects every prompt raised by the click into prompted; true only when the dialog was
  // accepted and closed, so a refusal shows as false with its message kept.
  bool PressOK()
  {
    TcPrompt::ClearRecords();
    QTest::mouseClick(editor->OKButton(), Qt::LeftButton);
    prompted.clear();
    for (const TsPromptRecord &record : TcPrompt::Records())
      prompted << record.Text;
    return editor->result() == QDialog::Accepted && !editor->isVisible();
  }
  std::string Prompted() const { return prompted.join(u"\n"_s).toStdString(); }

  TGrid *Grid() { return GridPanel(*editor)->Grid(); }
  // The row whose NAME cell holds name; the tests read -1 as no such row.
  int Row(const QString &name) { return RowOf(Grid(), u"NAME"_s, name); }

  // Read on a connection apart from the editor's, each row's values joined by "|", with NULL as
  // "<null>".
  QStringList Rows(const QString &sql) const { return workspace->Rows(sql); }

  // Every object of the database with its catalogue text.
  QStringList Catalogue() const
  {
    // One line for each public relation and each live column, giving kind, type, not-null flag and
    // default ('-' when there is none), sorted; two snapshots are equal only if none of this
    // changed.
    if (IsPostgres())
      return Rows(u"SELECT c.relname || ' ' || c.relkind::text || ' ' || coalesce(a.attname || ' ' || "
                  u"format_type(a.atttypid, a.atttypmod) || ' ' || a.attnotnull || ' ' || "
                  u"coalesce(pg_get_expr(d.adbin, d.adrelid), '-'), '') FROM pg_class c "
                  u"LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                  u"LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum "
                  u"WHERE c.relnamespace = 'public'::regnamespace ORDER BY 1"_s);
    // Each sqlite_master entry with rowid, type, name and CREATE text ('-' when sql is NULL); an
    // object dropped and made again gets a new rowid, so it shows up even if its text is
    // unchanged.
    return Rows(u"SELECT rowid || ' ' || type || ' ' || name || ' ' || coalesce(sql, '-') FROM sqlite_master "
                u"ORDER BY rowid"_s);
  }

  // Members are destroyed in reverse order: editor, then instance, then workspace, and the
  // PostgreSQL database last, after the workspace connected to it.
  std::unique_ptr<PostgresDatabase> postgres;
  TcPromptTestMode prompts;
  std::unique_ptr<EditorWorkspace> workspace;
  std::unique_ptr<TcData> instance;
  std::unique_ptr<TfrmEditor> editor;
  QStringList prompted;
};

// Runs each TEST_P once per product given to INSTANTIATE_TEST_SUITE_P.
class ObjectEditorSafetyTest : public SafetyFixture, public ::testing::WithParamInterface<Product>
{
protected:
  // Routes the fixture's pure virtual GetParam to the googletest parameter, since both bases
  // declare one.
  const Product &GetParam() const override { return ::testing::WithParamInterface<Product>::GetParam(); }
};

class SqliteSafetyTest : public SafetyFixture
{
protected:
  const Product &GetParam() const override { return Sqlite; }
};

class PostgresSafetyTest : public SafetyFixture
{
protected:
  const Product &GetParam() const override { return Postgres; }
};

// ---------------------------------------------------------------- rebuilds

struct RebuildCase
{
  const char *label;
  // The change made in the open editor before OK is pressed.
  std::function<void(SafetyFixture &)> edit;
  const char *table;    // the table's name afterwards
  const char *customer; // the customer column's name afterwards
};

TEST_F(SqliteSafetyTest, ARebuildMakesAgainOnlyTheTablesOwnIndexesAndTriggersFromTheirText)
{
  const auto retype = [](SafetyFixture &f, const QString &column, const QString &type) {
    TypeCell(f.Grid(), f.Row(column), u"DATATYPE"_s, type);
  };
  const auto rename = [](SafetyFixture &f, const QString &column, const QString &name) {
    TypeCell(f.Grid(), f.Row(column), u"NAME"_s, name);
  };
  // Four edits of orders: the default change only rebuilds, while the other three also rename a
  // column or the table, together with a retype.
  const RebuildCase cases[] = {
      {"a default changed",
       [](SafetyFixture &f) { TypeCell(f.Grid(), f.Row(u"qty"_s), u"DEFAULT"_s, u"5"_s); }, "orders",
       "customer_id"},
      {"a column renamed, another retyped",
       [&](SafetyFixture &f) {
         rename(f, u"customer_id"_s, u"cust"_s);
         retype(f, u"note"_s, u"VARCHAR"_s);
       },
       "orders", "cust"},
      {"a column renamed and retyped",
       [](SafetyFixture &f) {
         const int row = f.Row(u"customer_id"_s);
         TypeCell(f.Grid(), row, u"NAME"_s, u"cust"_s);
         TypeCell(f.Grid(), row, u"DATATYPE"_s, u"BIGINT"_s);
       },
       "orders", "cust"},
      {"the table renamed, a column retyped",
       [&](SafetyFixture &f) {
         TypeField(EditFor(*f.editor, u"NAME"_s), u"orders2"_s);
         retype(f, u"note"_s, u"VARCHAR"_s);
       },
       "orders2", "customer_id"},
  };
  // Every object belonging to another table or view, with its rowid: if a rebuild made any of them
  // again, its rowid or text would change.
  const QString otherObjects = u"SELECT rowid, sql FROM sqlite_master WHERE tbl_name NOT IN ('orders', "
                               u"'orders2') ORDER BY rowid"_s;
  // orders' own indexes and triggers with their text, under either table name.
  const QString ownObjects = u"SELECT name, sql FROM sqlite_master WHERE tbl_name IN ('orders', 'orders2') "
                             u"AND type IN ('index', 'trigger') ORDER BY name"_s;
  // Gives each case its own file, rebuild-1.db to rebuild-4.db, so one case's rebuild never meets
  // the next case's snapshot.
  int fresh = 0;
  for (const RebuildCase &c : cases) {
    SCOPED_TRACE(c.label);
    OpenSqlite(u"rebuild-%1.db"_s.arg(++fresh));
    const QStringList others = Rows(otherObjects);
    const QStringList own = Rows(ownObjects);
    Edit(u"main.orders"_s);
    c.edit(*this);
    ASSERT_TRUE(PressOK()) << Prompted();

    const QString table = QString::fromLatin1(c.table);
    const QString customer = QString::fromLatin1(c.customer);
    // A rename rewrites the text of objects naming the table or column, so the exact comparisons
    // hold only for the default change.
    const bool renamed = customer != u"customer_id"_s || table != u"orders"_s;
    // Nothing of another table was made again (same row, same text), apart
    // from what a rename rewrites.
    if (!renamed) {
      EXPECT_EQ(Rows(otherObjects), others);
      EXPECT_EQ(Rows(ownObjects), own);
    }
    // Whatever the edit, all three own objects exist under the final table name; "ix orders note"
    // sorts first because a space sorts before an underscore.
    EXPECT_EQ(Rows(u"SELECT name FROM sqlite_master WHERE tbl_name = '%1' AND type IN ('index', 'trigger') "
                   u"ORDER BY name"_s.arg(table)),
              (QStringList{u"ix orders note"_s, u"ix_orders_customer"_s, u"orders_count"_s}));
    // The index follows a renamed column: its one column now carries the customer column's final
    // name.
    EXPECT_EQ(Rows(u"SELECT name FROM pragma_index_info('ix_orders_customer')"_s), (QStringList{customer}));
    EXPECT_EQ(Rows(u"SELECT id, %1, note, qty FROM %2 ORDER BY id"_s.arg(customer, table)),
              (QStringList{u"1|1|a|1"_s, u"2|2|b|2"_s}));
    // The table's trigger, the trigger naming it and the view's trigger all
    // still work.
    workspace->Execute({u"INSERT INTO %1 (id, %2, note) VALUES (3, 2, 'c')"_s.arg(table, customer),
                        u"INSERT INTO order_view (id, customer) VALUES (4, 2)"_s,
                        u"DELETE FROM customer WHERE id = 1"_s});
    // Traced: Bob starts at 0; the setup's order 2 makes it 1, order 3 makes it 2, and order 4
    // (through the view's trigger into orders) makes it 3.
    EXPECT_EQ(Rows(u"SELECT balance FROM customer WHERE id = 2"_s), (QStringList{u"3"_s}));
    // Deleting Ann fires customer_gone, which sets order 1's note to gone\n1; the backslash stays
    // literal because SQLite strings take no escapes. Order 4 came through the view with no note.
    EXPECT_EQ(Rows(u"SELECT id, note FROM %1 ORDER BY id"_s.arg(table)),
              (QStringList{u"1|gone\\n1"_s, u"2|b"_s, u"3|c"_s, u"4|<null>"_s}));
  }
}

struct CounterCase
{
  const char *label;
  const char *deletion;
};

TEST_F(SqliteSafetyTest, ARebuildKeepsTheAutoincrementCounter)
{
  // Both deletions leave 3 as the highest id handed out; the counter must stay there even on an
  // empty table.
  const CounterCase cases[] = {
      {"rows left", "DELETE FROM tally WHERE id > 1"},
      {"no row left", "DELETE FROM tally"},
  };
  for (const CounterCase &c : cases) {
    SCOPED_TRACE(c.label);
    // Removing the sqlite_sequence row restarts the counter for each case, so the three inserts
    // take ids 1 to 3.
    workspace->Execute(
        {u"DROP TABLE IF EXISTS tally"_s,
         u"CREATE TABLE tally (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT, qty INTEGER)"_s,
         u"DELETE FROM sqlite_sequence WHERE name = 'tally'"_s,
         u"INSERT INTO tally (code) VALUES ('a'), ('b'), ('c')"_s, QString::fromLatin1(c.deletion)});
    // Reads back so the tree holds the tally table just made.
    Reverse();
    Edit(u"main.tally"_s);
    TypeCell(Grid(), Row(u"qty"_s), u"DEFAULT"_s, u"7"_s);
    ASSERT_TRUE(PressOK()) << Prompted();
    // seq is still 3 after the rebuild, so the next insert gets id 4 rather than reusing a deleted
    // id, and it takes the new default 7.
    EXPECT_EQ(Rows(u"SELECT seq FROM sqlite_sequence WHERE name = 'tally'"_s), (QStringList{u"3"_s}));
    workspace->Execute({u"INSERT INTO tally (code) VALUES ('d')"_s});
    EXPECT_EQ(Rows(u"SELECT id, qty FROM tally WHERE code = 'd'"_s), (QStringList{u"4|7"_s}));
    // Closes the editor before the next case drops and remakes tally.
    editor.reset();
  }
}

TEST_F(SqliteSafetyTest, AViewEditKeepsItsInsteadOfTriggers)
{
  const QString trigger = u"SELECT rowid, sql FROM sqlite_master WHERE name = 'order_view_insert'"_s;
  // The trigger's text before the edit, so it can be compared byte for byte afterwards.
  const QString text = Rows(u"SELECT sql FROM sqlite_master WHERE name = 'order_view_insert'"_s).value(0);
  Edit(u"main.order_view"_s);
  TExtendedMemo *query = MemoFor(*editor, u"DEFINITION"_s);
  ASSERT_NE(query, nullptr);
  // The memo is focused, changed and then left for the OK button, the way a user does it.
  query->setFocus();
  query->setText(query->text() + u" WHERE id > 0"_s);
  editor->OKButton()->setFocus();
  ASSERT_TRUE(PressOK()) << Prompted();
  // Order 5 reaching orders with customer 1 shows the kept trigger still routes inserts.
  EXPECT_EQ(Rows(u"SELECT sql FROM sqlite_master WHERE name = 'order_view_insert'"_s), (QStringList{text}));
  workspace->Execute({u"INSERT INTO order_view (id, customer) VALUES (5, 1)"_s});
  EXPECT_EQ(Rows(u"SELECT customer_id FROM orders WHERE id = 5"_s), (QStringList{u"1"_s}));

  // A new name would leave the triggers naming a view that is gone: refused,
  // and the database is as it was.
  Reverse();
  // Snapshot taken after reading back the edited view.
  const QStringList catalogue = Catalogue();
  Edit(u"main.order_view"_s);
  TypeField(EditFor(*editor, u"NAME"_s), u"order_view2"_s);
  EXPECT_FALSE(PressOK());
  EXPECT_NE(prompted.value(0).indexOf(u"drop them before renaming the view"_s), -1) << Prompted();
  EXPECT_EQ(Catalogue(), catalogue);
  // Still exactly one trigger of that name.
  EXPECT_EQ(Rows(trigger).size(), 1);
}

// ---------------------------------------------------------------- the grid

TEST_P(ObjectEditorSafetyTest, ATickedBoxStaysWithTheRowDeletedAfterIt)
{
  const QString t = Table(u"t"_s);
  Edit(Qualified(u"t"_s));
  // Ticked in b, b deleted, c moves up; then the grid takes the focus back.
  TypeCell(Grid(), Row(u"b"_s), u"NOTNULL"_s, u"TRUE"_s);
  // The delete asks for confirmation; the queued Yes answers it.
  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  QTest::mouseClick(GridPanel(*editor)->DeleteButton(), Qt::LeftButton);
  ASSERT_EQ(Row(u"b"_s), -1);
  // Clicking another cell moves the focus back into the grid; c now sits in b's old row and must
  // not take b's tick.
  ClickCell(Grid(), ColumnOf(Grid(), u"NAME"_s), Row(u"a"_s));
  EXPECT_EQ(Grid()->GetCellText(Row(u"c"_s), ColumnOf(Grid(), u"NOTNULL"_s)), u"FALSE"_s);
  ASSERT_TRUE(PressOK()) << Prompted();

  // Columns after the key only: a single "c false" shows b is gone and c is still nullable.
  EXPECT_EQ(Rows(IsPostgres() ? u"SELECT attname || ' ' || attnotnull FROM pg_attribute WHERE attrelid = "
                                u"'public.t'::regclass AND attnum > 1 AND NOT attisdropped ORDER BY attnum"_s
                              : u"SELECT name || ' ' || CASE WHEN \"notnull\" THEN 'true' ELSE 'false' END "
                                u"FROM pragma_table_info('t') WHERE cid > 0 ORDER BY cid"_s),
            (QStringList{u"c false"_s}));
  // Row data survives: c still holds NULL and 'y'.
  EXPECT_EQ(Rows(u"SELECT a, c FROM %1 ORDER BY a"_s.arg(t)), (QStringList{u"1|<null>"_s, u"2|y"_s}));
}

// ---------------------------------------------------------------- refused values

struct RefusedCell
{
  const char *field; // the grid column
  // The column's caption as the refusal message names it.
  const char *caption;
  QString value;
  // The product that reads a second statement in it; both when unset. Each
  // reads the value as its own SQL: an E'...' string takes backslash escapes
  // on PostgreSQL only.
  std::optional<bool> postgres = std::nullopt;
};

TEST_P(ObjectEditorSafetyTest, ACellThatWouldAddAStatementIsRefusedBeforeAnythingRuns)
{
  const RefusedCell cases[] = {
      {"DEFAULT", "Default", u"0; DROP TABLE victim"_s},
      {"DEFAULT", "Default", u"0 -- and a comment"_s},
      {"DEFAULT", "Default", u"0 /* a comment */"_s},
      {"DEFAULT", "Default", u"'it''s"_s},
      {"DEFAULT", "Default", u"(1"_s},
      {"DEFAULT", "Default", u"1); DROP TABLE victim; SELECT (1"_s},
      {"DEFAULT", "Default", u"E'\\''; DROP TABLE victim; --'"_s, true},
      {"DEFAULT", "Default", u"E'x\\'; DROP TABLE victim; --'"_s, false},
      {"DEFAULT", "Default", u"[x]; DROP TABLE victim"_s},
      {"DEFAULT", "Default", u"0\u00b6DROP TABLE victim"_s},
      {"DATATYPE", "Type", u"INTEGER; DROP TABLE victim"_s},
      {"DATATYPE", "Type", u"TEXT -- x"_s},
  };
  // One snapshot serves every case, since none may change the database.
  const QStringList catalogue = Catalogue();
  for (const RefusedCell &c : cases) {
    // Skips a case written for the other product; unset cases run on both.
    if (c.postgres && *c.postgres != IsPostgres())
      continue;
    SCOPED_TRACE(c.value.toStdString());
    Edit(Qualified(u"t"_s));
    TypeCell(Grid(), Row(u"c"_s), QString::fromLatin1(c.field), c.value);
    EXPECT_FALSE(PressOK());
    // Exactly one prompt, naming the row, caption and value. Row 3 is c, the third column of t.
    ASSERT_EQ(prompted.size(), 1) << Prompted();
    EXPECT_TRUE(
        prompted.at(0).startsWith(u"Row 3 (c), %1: \""_s.arg(QLatin1String(c.caption)) + c.value + u'"'))
        << Prompted();
    // The dialog stays open and no transaction was begun, so nothing ran.
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(workspace->Connection()->InTransaction());
    EXPECT_EQ(Catalogue(), catalogue);
  }

  // The length keeps only digits and commas.
  Edit(Qualified(u"t"_s));
  TypeCell(Grid(), Row(u"c"_s), u"LENGTH"_s, u"10); DROP TABLE victim; --"_s);
  // Leaving the cell for column 0 of a's row makes the grid keep the filtered value, only 10.
  ClickCell(Grid(), 0, Row(u"a"_s));
  EXPECT_EQ(Grid()->GetCellText(Row(u"c"_s), ColumnOf(Grid(), u"LENGTH"_s)), u"10"_s);
}

TEST_P(ObjectEditorSafetyTest, ADefaultHoldingQuotesCastsAndCallsIsStoredAsTyped)
{
  // Each value is one valid expression despite semicolons, comment marks and quotes, and it must
  // be accepted and stored unchanged; the PostgreSQL values are written as pg_get_expr prints them
  // back, so the two can be compared exactly.
  const QStringList defaults = IsPostgres()
                                   ? QStringList{u"'a;b -- c'::text"_s, u"(nextval('s'::regclass))::text"_s}
                                   : QStringList{u"'a;b -- c /* d'"_s, u"(datetime('now', '+1 day'))"_s};
  for (const QString &value : defaults) {
    SCOPED_TRACE(value.toStdString());
    Edit(Qualified(u"t"_s));
    TypeCell(Grid(), Row(u"c"_s), u"DEFAULT"_s, value);
    ASSERT_TRUE(PressOK()) << Prompted();
    if (IsPostgres())
      EXPECT_EQ(
          Rows(u"SELECT pg_get_expr(adbin, adrelid) FROM pg_attrdef WHERE adrelid = 'public.t'::regclass "
               u"AND adnum = 3"_s),
          (QStringList{value}));
    else
      // The creating statement holds it as typed (the pragma drops the outer
      // parentheses).
      EXPECT_NE(
          Rows(u"SELECT sql FROM sqlite_master WHERE name = 't'"_s).value(0).indexOf(u"DEFAULT "_s + value),
          -1);
    // Reads back so the next case edits the table as the database now holds it.
    Reverse();
  }
}

// ---------------------------------------------------------------- names

struct LongName
{
  const char *label;
  // Chooses between typing into c's name cell in the grid and typing into the table's Name field.
  bool column; // a column's cell, else the table's Name field
};

TEST_F(PostgresSafetyTest, ANameLongerThanTheServerKeepsIsRefused)
{
  // 64 bytes in UTF-8 (32 characters), and 63.
  const QString tooLong = QString(32, QChar(0xE4));
  const QString longest = u"a"_s + QString(31, QChar(0xE4));
  const LongName cases[] = {{"a column", true}, {"the table", false}};
  for (const LongName &c : cases) {
    SCOPED_TRACE(c.label);
    // Taken per case, after the previous case restored the names.
    const QStringList catalogue = Catalogue();
    Edit(Qualified(u"t"_s));
    // Typed key by key, as a keyboard with those letters sends them.
    const auto name = [&](const QString &text) {
      QLineEdit *edit = EditFor(*editor, u"NAME"_s);
      if (c.column) {
        // For a column, the grid's edit box on c's name cell is used instead of the Name field.
        ClickCell(Grid(), ColumnOf(Grid(), u"NAME"_s), Row(u"c"_s));
        edit = Grid()->EditBox();
      }
      ASSERT_TRUE(edit && edit->isVisible());
      edit->setFocus();
      edit->selectAll();
      // Clears the field; each letter is then sent as a key event carrying its text with an
      // unknown key code.
      QTest::keyClick(edit, Qt::Key_Delete);
      for (const QChar letter : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(letter), Qt::NoModifier);
      ASSERT_EQ(edit->text(), text);
    };
    name(tooLong);
    EXPECT_FALSE(PressOK());
    ASSERT_EQ(prompted.size(), 1) << Prompted();
    // The refusal names the byte count and the name as typed.
    EXPECT_NE(prompted.at(0).indexOf(u"64 bytes"_s), -1) << Prompted();
    EXPECT_NE(prompted.at(0).indexOf(tooLong), -1) << Prompted();
    EXPECT_EQ(Catalogue(), catalogue);

    name(longest);
    ASSERT_TRUE(PressOK()) << Prompted();
    EXPECT_EQ(Rows(c.column ? u"SELECT attname FROM pg_attribute WHERE attrelid = 'public.t'::regclass AND "
                              u"attnum = 3"_s
                            : u"SELECT relname FROM pg_class WHERE relnamespace = 'public'::regnamespace AND "
                              u"relkind = 'r' AND relname NOT IN ('victim')"_s),
              (QStringList{longest}));
    // Renames back to t or c and reads back, so the second case starts from the same table as the
    // first.
    if (c.column)
      workspace->Execute({u"ALTER TABLE public.t RENAME COLUMN \"%1\" TO c"_s.arg(longest)});
    else
      workspace->Execute({u"ALTER TABLE public.\"%1\" RENAME TO t"_s.arg(longest)});
    Reverse();
  }
}

// Names each instance after its product, for example
// Products/ObjectEditorSafetyTest.ATickedBoxStaysWithTheRowDeletedAfterIt/SQLite.
INSTANTIATE_TEST_SUITE_P(Products, ObjectEditorSafetyTest, ::testing::Values(Sqlite, Postgres),
                         [](const ::testing::TestParamInfo<Product> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
