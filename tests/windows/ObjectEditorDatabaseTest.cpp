// The object editor with the shipped definitions on real SQLite and
// PostgreSQL databases that hold rows: tables created and changed (columns
// added, renamed and dropped, a type and a default changed), an index added,
// a view and a trigger edited. Every row and value is still there
// afterwards, read on a new connection; a change the database refuses leaves
// schema and rows exactly as they were.
#include "ObjectEditorTestSupport.h"

#include <QFileInfo>

using namespace editortest;

namespace {

// Parameter of the database tests. The name decides the PostgreSQL branches through IsPostgres,
// the definition names the XML given to EditorWorkspace, and the schema qualifies display texts.
struct Product
{
  const char *name;
  const char *definition;
  const char *schema; // the schema new objects go to
};

// Lets gtest print a parameter by its name in failure output.
void PrintTo(const Product &product, std::ostream *os)
{
  *os << product.name;
}

const Product Sqlite{"SQLite", "sqlite.xml", "main"};
const Product Postgres{"PostgreSQL", "postgresql.xml", "public"};

// The data covers a quote in a name, non-ASCII text and NULLs. Orders 2 and 3 have qty 7 and 12,
// so big_orders holds ids 2 and 3. The trigger adds one to the customer's balance for each order
// inserted.
const QStringList SqliteSetup{
    u"CREATE TABLE customer (id INTEGER PRIMARY KEY, name TEXT NOT NULL, balance REAL DEFAULT 0)"_s,
    u"CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customer(id) ON DELETE "
    u"CASCADE, "
    u"note TEXT DEFAULT 'n/a', qty INTEGER, spare TEXT)"_s,
    u"CREATE INDEX ix_orders_note ON orders (note)"_s,
    u"CREATE VIEW big_orders AS SELECT id, qty FROM orders WHERE qty > 5"_s,
    u"INSERT INTO customer VALUES (1, 'Ann', 10.5), (2, 'O''Brien', 0), (3, 'Zo\u00eb', NULL)"_s,
    u"INSERT INTO orders VALUES (1, 1, 'first', 3, 'a'), (2, 1, NULL, 7, NULL), (3, 2, 'it''s', 12, 'b'), "
    u"(4, 3, 'K\u00e4se', NULL, 'c')"_s,
    u"CREATE TRIGGER orders_count AFTER INSERT ON orders BEGIN UPDATE customer SET balance = balance + 1 "
    u"WHERE id = NEW.customer_id; END"_s,
};

// The same schema and rows as for SQLite, with the trigger's work done by a plpgsql function. That
// is why the trigger test edits count_order() on PostgreSQL.
const QStringList PostgresSetup{
    u"CREATE TABLE public.customer (id integer PRIMARY KEY, name text NOT NULL, balance numeric(12,2) DEFAULT 0)"_s,
    u"CREATE TABLE public.orders (id integer PRIMARY KEY, customer_id integer REFERENCES public.customer(id) "
    u"ON DELETE CASCADE, note text DEFAULT 'n/a', qty integer, spare text)"_s,
    u"CREATE INDEX ix_orders_note ON public.orders (note)"_s,
    u"CREATE VIEW public.big_orders AS SELECT id, qty FROM public.orders WHERE qty > 5"_s,
    u"INSERT INTO public.customer VALUES (1, 'Ann', 10.5), (2, 'O''Brien', 0), (3, 'Zo\u00eb', NULL)"_s,
    u"INSERT INTO public.orders VALUES (1, 1, 'first', 3, 'a'), (2, 1, NULL, 7, NULL), (3, 2, 'it''s', 12, "
    u"'b'), "
    u"(4, 3, 'K\u00e4se', NULL, 'c')"_s,
    u"CREATE FUNCTION public.count_order() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN UPDATE "
    u"public.customer "
    u"SET balance = balance + 1 WHERE id = NEW.customer_id; RETURN NEW; END $$"_s,
    u"CREATE TRIGGER orders_count AFTER INSERT ON public.orders FOR EACH ROW EXECUTE FUNCTION public.count_order()"_s,
};

// GetParam is abstract so the parameterized suite and the single-product suites share one set-up
// and the same helpers.
class EditorDatabaseFixture : public ::testing::Test
{
protected:
  virtual const Product &GetParam() const = 0;

  // Builds the workspace on a server database or a scratch SQLite file, creates the sample schema
  // and rows, then reads the schema so objects can be found by display text.
  void SetUp() override
  {
    QString connectionString;
    if (IsPostgres()) {
      TABULEX_REQUIRE_POSTGRES();
      postgres = std::make_unique<PostgresDatabase>();
      connectionString = postgres->ConnectionString();
    } else {
      connectionString = u"Driver=SQLite3;Database=%1;"_s.arg(testenv::scratchDir() + u"/shop.db"_s);
    }
    workspace =
        std::make_unique<EditorWorkspace>(QString::fromLatin1(GetParam().definition), connectionString);
    workspace->Execute(IsPostgres() ? PostgresSetup : SqliteSetup);
    Reverse();
  }

  // The product is told apart only by comparing its name with "PostgreSQL".
  bool IsPostgres() const { return QLatin1String(GetParam().name) == QLatin1String("PostgreSQL"); }
  QString Schema() const { return QString::fromLatin1(GetParam().schema); }
  // Builds the display text Find looks up: "orders" becomes "main.orders" or "public.orders".
  QString Qualified(const QString &name) const { return Schema() + u'.' + name; }

  // Re-reads the schema and requires it to produce no messages. Objects created outside the
  // editor, or by a previous edit, can only be found after this.
  void Reverse()
  {
    workspace->Reverse();
    ASSERT_EQ(workspace->Definition()->GetMessagesText(0), QString());
  }

  // Uses EXPECT rather than ASSERT, so a missing object is reported and null is returned to the
  // caller.
  TcData *Object(const QString &displayText)
  {
    TcData *object = workspace->Find(displayText);
    EXPECT_NE(object, nullptr) << displayText.toStdString();
    return object;
  }

  // The editor on a copy of the object, or on a new object of that kind
  // under the schema.
  void Edit(const QString &displayText)
  {
    // The editor works on a copy held in instance, not on the object in the workspace tree.
    instance = EditorWorkspace::EditCopy(Object(displayText));
    editor = OpenEditor(*workspace, instance.get(), TfrmEditor::emEdit);
  }
  void Create(const QString &objectName)
  {
    // A new object of that kind is created under the schema object, and the editor is the ekEditor
    // child of the kind's metadata.
    instance = workspace->NewInstance(Object(Schema()), objectName);
    editor = OpenEditor(*workspace, instance.get(), TfrmEditor::emCreate,
                        workspace->Object(objectName)->FindChildByType(ekEditor, {}));
  }

  // OK; true when the dialog closed with OK. The prompts shown stay in
  // prompted.
  bool PressOK()
  {
    // Records are cleared first so prompted holds only what this OK produced.
    TcPrompt::ClearRecords();
    QTest::mouseClick(editor->OKButton(), Qt::LeftButton);
    prompted.clear();
    for (const TsPromptRecord &record : TcPrompt::Records())
      prompted << record.Text;
    // Success means both an Accepted result and a closed dialog.
    return editor->result() == QDialog::Accepted && !editor->isVisible();
  }

  TGrid *Grid() { return GridPanel(*editor)->Grid(); }
  void AddRow() { QTest::mouseClick(GridPanel(*editor)->AddButton(), Qt::LeftButton); }
  // The row is clicked first so Delete acts on it, and Yes is queued for the confirmation prompt.
  void DeleteRow(int row)
  {
    ClickCell(Grid(), 0, row);
    TcPrompt::QueueAnswer(TePromptAnswer::Yes);
    QTest::mouseClick(GridPanel(*editor)->DeleteButton(), Qt::LeftButton);
  }
  // Finds a grid row by its NAME cell, or -1 when absent, so lookups stay right after rows are
  // deleted.
  int Row(const QString &name) { return RowOf(Grid(), u"NAME"_s, name); }

  QString Orders() const { return IsPostgres() ? u"public.orders"_s : u"orders"_s; }
  QString Customer() const { return IsPostgres() ? u"public.customer"_s : u"customer"_s; }
  // "column" or "column DESC", in key order; "UNIQUE" first for a unique index.
  QStringList IndexColumns(const QString &index) const
  {
    // One 'UNIQUE' row when the index is unique, then each key column in order. DESC is appended
    // when bit 1 of its indoption is set. indnkeyatts leaves out INCLUDE columns.
    if (IsPostgres())
      return Rows(u"SELECT 'UNIQUE' FROM pg_index WHERE indexrelid = %1::regclass AND indisunique"_s.arg(
                 Relation(index))) +
             Rows(u"SELECT pg_get_indexdef(indexrelid, k, true) || CASE WHEN indoption[k - 1] & 1 = 1 THEN ' "
                  u"DESC' "
                  u"ELSE '' END FROM pg_index, generate_series(1, indnkeyatts) k WHERE indexrelid = "
                  u"%1::regclass "
                  u"ORDER BY k"_s.arg(Relation(index)));
    return Rows(u"SELECT 'UNIQUE' FROM pragma_index_list('orders') WHERE name = %1 AND \"unique\""_s.arg(
               Literal(index))) +
           Rows(u"SELECT name || CASE WHEN \"desc\" THEN ' DESC' ELSE '' END FROM pragma_index_xinfo(%1) "
                u"WHERE key = 1 ORDER BY seqno"_s.arg(Literal(index)));
  }
  // Makes an SQL string literal by doubling quotes, so O'Brien becomes 'O''Brien'.
  static QString Literal(const QString &text)
  {
    return u'\'' + QString(text).replace(u'\'', u"''"_s) + u'\'';
  }
  // Quotes the index name inside the literal so that a name with spaces survives ::regclass, for
  // example 'public."ix orders customer"'.
  static QString Relation(const QString &index) { return Literal(u"public.\""_s + index + u'"'); }
  // value(0) gives an empty string when no customer has that id.
  QString Balance(int customer) const
  {
    return Rows(u"SELECT CAST(balance AS integer) FROM %1 WHERE id = %2"_s.arg(Customer()).arg(customer))
        .value(0);
  }
  QStringList Rows(const QString &sql) const { return workspace->Rows(sql); }

  // The schema as the catalogue tells it: tables with their columns, types,
  // defaults and nullability, indexes, views, triggers.
  QStringList Catalogue() const
  {
    // The full schema as text, taken before a refused edit and compared after it. Any leftover
    // change, including a rename, makes the lists differ.
    if (IsPostgres())
      return Rows(
                 u"SELECT table_name || '.' || column_name || ' ' || data_type || ' ' || "
                 u"coalesce(column_default, '-') "
                 u"|| ' ' || is_nullable FROM information_schema.columns WHERE table_schema = 'public' ORDER BY 1"_s) +
             Rows(u"SELECT indexdef FROM pg_indexes WHERE schemaname = 'public' ORDER BY 1"_s) +
             Rows(u"SELECT pg_get_viewdef('public.big_orders'::regclass)"_s) +
             Rows(u"SELECT pg_get_triggerdef(oid) FROM pg_trigger WHERE NOT tgisinternal ORDER BY 1"_s) +
             Rows(u"SELECT conname || ' ' || pg_get_constraintdef(oid) FROM pg_constraint "
                  u"WHERE connamespace = 'public'::regnamespace ORDER BY 1"_s);
    // SQLite keeps each object's creating statement, so one query over sqlite_master covers
    // tables, indexes, views and triggers.
    return Rows(
        u"SELECT type || ' ' || name || ' ' || coalesce(sql, '-') FROM sqlite_master ORDER BY name"_s);
  }

  // Members are destroyed in reverse order: the editor first, then the object it edits, the
  // workspace, the prompt mode, and the server database last.
  std::unique_ptr<PostgresDatabase> postgres;
  TcPromptTestMode prompts;
  std::unique_ptr<EditorWorkspace> workspace;
  std::unique_ptr<TcData> instance;
  std::unique_ptr<TfrmEditor> editor;
  QStringList prompted;
};

class ObjectEditorDatabaseTest : public EditorDatabaseFixture, public ::testing::WithParamInterface<Product>
{
protected:
  const Product &GetParam() const override { return ::testing::WithParamInterface<Product>::GetParam(); }
};

// What only one product does.
class SqliteEditorTest : public EditorDatabaseFixture
{
protected:
  const Product &GetParam() const override { return Sqlite; }
};
class PostgresEditorTest : public EditorDatabaseFixture
{
protected:
  const Product &GetParam() const override { return Postgres; }
};

// The table name has a space, so it must be quoted in every statement.
TEST_P(ObjectEditorDatabaseTest, CreateATableWithAKey)
{
  Create(u"TABLE"_s);
  Screenshot(editor.get(), u"create-table-"_s + QLatin1String(GetParam().name));
  TypeField(EditFor(*editor, u"NAME"_s), u"order line"_s);
  TypeCell(Grid(), 0, u"NAME"_s, u"id"_s);
  TypeCell(Grid(), 0, u"DATATYPE"_s, IsPostgres() ? u"integer"_s : u"INTEGER"_s);
  TypeCell(Grid(), 0, u"NOTNULL"_s, u"TRUE"_s);
  TypeCell(Grid(), 0, u"PKPOSITION"_s, u"1"_s);
  AddRow();
  TypeCell(Grid(), 1, u"NAME"_s, u"label"_s);
  TypeCell(Grid(), 1, u"DATATYPE"_s, IsPostgres() ? u"varchar"_s : u"VARCHAR"_s);
  TypeCell(Grid(), 1, u"LENGTH"_s, u"20"_s);
  // The default is typed as an SQL literal with a doubled quote. The inserted row leaves label
  // out, so it must come back as it's.
  TypeCell(Grid(), 1, u"DEFAULT"_s, u"'it''s'"_s);
  AddRow();
  TypeCell(Grid(), 2, u"NAME"_s, u"amount"_s);
  TypeCell(Grid(), 2, u"DATATYPE"_s, IsPostgres() ? u"numeric"_s : u"NUMERIC"_s);
  TypeCell(Grid(), 2, u"LENGTH"_s, u"10,2"_s);
  ASSERT_TRUE(PressOK()) << prompted.join(u"\n"_s).toStdString();

  const QString table = IsPostgres() ? u"public.\"order line\""_s : u"\"order line\""_s;
  // numeric(10,2) makes PostgreSQL return 2.50, while SQLite returns 2.5.
  workspace->Execute({u"INSERT INTO %1 (id, amount) VALUES (1, 2.5)"_s.arg(table)});
  EXPECT_EQ(Rows(u"SELECT id, label, amount FROM %1"_s.arg(table)),
            (QStringList{IsPostgres() ? u"1|it's|2.50"_s : u"1|it's|2.5"_s}));
  // The new table is found only after the schema is read again.
  Reverse();
  TcData *created = Object(Qualified(u"order line"_s));
  ASSERT_NE(created, nullptr);
  EXPECT_NE(created->EvaluateScripts(ScriptKinds, u"CREATE"_s).indexOf(u"PRIMARY KEY (\"id\")"_s), -1);
  if (IsPostgres())
    EXPECT_EQ(Rows(u"SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = "
                   u"'public.\"order line\"'::regclass AND attnum > 0 ORDER BY attnum"_s),
              (QStringList{u"integer"_s, u"character varying(20)"_s, u"numeric(10,2)"_s}));
  else
    EXPECT_EQ(Rows(u"SELECT type FROM pragma_table_info('order line') ORDER BY cid"_s),
              (QStringList{u"INTEGER"_s, u"VARCHAR(20)"_s, u"NUMERIC(10,2)"_s}));
}

TEST_P(ObjectEditorDatabaseTest, AddDropRetypeAndDefaultKeepEveryRow)
{
  const QStringList customers = Rows(u"SELECT * FROM %1 ORDER BY id"_s.arg(Customer()));
  Edit(Qualified(u"orders"_s));
  Screenshot(editor.get(), u"edit-table-"_s + QLatin1String(GetParam().name));
  // The five columns are id, customer_id, note, qty and spare.
  ASSERT_EQ(Grid()->RowCount(), 5);
  // A column added, one dropped, a type and a default changed.
  AddRow();
  TypeCell(Grid(), 5, u"NAME"_s, u"shipped"_s);
  TypeCell(Grid(), 5, u"DATATYPE"_s, IsPostgres() ? u"integer"_s : u"INTEGER"_s);
  TypeCell(Grid(), 5, u"DEFAULT"_s, u"0"_s);
  // Rows are looked up by name after the deletion, so shifted indexes do not matter.
  DeleteRow(Row(u"spare"_s));
  TypeCell(Grid(), Row(u"customer_id"_s), u"DATATYPE"_s, IsPostgres() ? u"bigint"_s : u"BIGINT"_s);
  TypeCell(Grid(), Row(u"note"_s), u"DEFAULT"_s, u"'none'"_s);
  ASSERT_TRUE(PressOK()) << prompted.join(u"\n"_s).toStdString();

  // The new column's default of 0 fills all four existing rows, and no other value changes.
  EXPECT_EQ(Rows(u"SELECT id, customer_id, note, qty, shipped FROM %1 ORDER BY id"_s.arg(Orders())),
            (QStringList{u"1|1|first|3|0"_s, u"2|1|<null>|7|0"_s, u"3|2|it's|12|0"_s,
                         u"4|3|K\u00e4se|<null>|0"_s}));
  EXPECT_EQ(Rows(u"SELECT * FROM %1 ORDER BY id"_s.arg(Customer())), customers);
  // Order 5 omits note and takes the new default 'none'. Its insert fires the trigger for customer
  // 2.
  workspace->Execute({u"INSERT INTO %1 (id, customer_id) VALUES (5, 2)"_s.arg(Orders())});
  EXPECT_EQ(Rows(u"SELECT note, shipped FROM %1 WHERE id = 5"_s.arg(Orders())), (QStringList{u"none|0"_s}));
  // The index, the view and the trigger are still there and working.
  EXPECT_EQ(
      Rows(u"SELECT id FROM %1 ORDER BY id"_s.arg(IsPostgres() ? u"public.big_orders"_s : u"big_orders"_s)),
      (QStringList{u"2"_s, u"3"_s}));
  // Customer 2's balance was 0 and becomes 1 from the insert above, proving the trigger survived.
  EXPECT_EQ(Balance(2), u"1"_s);
  Reverse();
  EXPECT_NE(workspace->Find(Qualified(u"ix_orders_note"_s)), nullptr);
  EXPECT_NE(workspace->Find(Qualified(u"orders_count"_s)), nullptr);
  if (IsPostgres())
    EXPECT_EQ(Rows(u"SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = "
                   u"'public.orders'::regclass "
                   u"AND attname = 'customer_id'"_s),
              (QStringList{u"bigint"_s}));
  else
    EXPECT_EQ(Rows(u"SELECT type FROM pragma_table_info('orders') WHERE name = 'customer_id'"_s),
              (QStringList{u"BIGINT"_s}));
  // The foreign key on customer_id must survive the type change.
  EXPECT_EQ(Rows(IsPostgres() ? u"SELECT count(*) FROM pg_constraint WHERE contype = 'f'"_s
                              : u"SELECT count(*) FROM pragma_foreign_key_list('orders')"_s),
            (QStringList{u"1"_s}));

  // Renamed in an edit of its own: the index follows the column.
  Edit(Qualified(u"orders"_s));
  TypeCell(Grid(), Row(u"note"_s), u"NAME"_s, u"remark"_s);
  ASSERT_TRUE(PressOK()) << prompted.join(u"\n"_s).toStdString();
  EXPECT_EQ(Rows(u"SELECT id, remark FROM %1 ORDER BY id"_s.arg(Orders())),
            (QStringList{u"1|first"_s, u"2|<null>"_s, u"3|it's"_s, u"4|K\u00e4se"_s, u"5|none"_s}));
  // The index must now name the renamed column.
  EXPECT_EQ(IndexColumns(u"ix_orders_note"_s), (QStringList{u"remark"_s}));
}

TEST_P(ObjectEditorDatabaseTest, ARefusedChangeLeavesSchemaAndRowsAsTheyWere)
{
  const QStringList catalogue = Catalogue();
  const QStringList rows = Rows(u"SELECT * FROM %1 ORDER BY id"_s.arg(Orders()));
  // The rename runs first; the drop of a column the view reads is refused.
  Edit(Qualified(u"orders"_s));
  TypeField(EditFor(*editor, u"NAME"_s), u"orders2"_s);
  DeleteRow(Row(u"qty"_s));
  // Two prompts are expected: the refusal, which names qty, then the rollback notice.
  EXPECT_FALSE(PressOK());
  ASSERT_EQ(prompted.size(), 2) << prompted.join(u"\n"_s).toStdString();
  EXPECT_NE(prompted.at(0).indexOf(u"qty"_s), -1) << prompted.at(0).toStdString();
  EXPECT_TRUE(
      prompted.at(1).endsWith(u"Every statement was rolled back: the database is as it was before."_s));
  // The rename that ran first is rolled back as well.
  EXPECT_EQ(Catalogue(), catalogue);
  EXPECT_EQ(Rows(u"SELECT * FROM %1 ORDER BY id"_s.arg(Orders())), rows);

  // NOT NULL on a column holding NULL: refused as well, after the table
  // was rebuilt (SQLite) or altered (PostgreSQL) in the same transaction.
  editor.reset();
  Edit(Qualified(u"orders"_s));
  TypeCell(Grid(), Row(u"spare"_s), u"DATATYPE"_s, IsPostgres() ? u"varchar"_s : u"VARCHAR"_s);
  // Order 2 has a NULL note, so NOT NULL is refused.
  TypeCell(Grid(), Row(u"note"_s), u"NOTNULL"_s, u"TRUE"_s);
  EXPECT_FALSE(PressOK());
  EXPECT_EQ(prompted.size(), 2) << prompted.join(u"\n"_s).toStdString();
  EXPECT_EQ(Catalogue(), catalogue);
  EXPECT_EQ(Rows(u"SELECT * FROM %1 ORDER BY id"_s.arg(Orders())), rows);
  // The refusal must leave no transaction open on the connection.
  EXPECT_FALSE(workspace->Connection()->InTransaction());

  if (IsPostgres()) {
    // A type the values cannot take is reported, never forced.
    editor.reset();
    Edit(Qualified(u"orders"_s));
    // Values such as 'first' cannot become integers.
    TypeCell(Grid(), Row(u"note"_s), u"DATATYPE"_s, u"integer"_s);
    EXPECT_FALSE(PressOK());
    EXPECT_NE(prompted.value(0).indexOf(u"integer"_s), -1);
    EXPECT_EQ(Catalogue(), catalogue);
    EXPECT_EQ(Rows(u"SELECT * FROM public.orders ORDER BY id"_s), rows);
  }
}

TEST_P(ObjectEditorDatabaseTest, AddAnIndex)
{
  Create(u"INDEX"_s);
  TypeField(EditFor(*editor, u"NAME"_s), u"ix orders customer"_s);
  TypeField(EditFor(*editor, u"TABLENAME"_s), u"orders"_s);
  TypeCell(Grid(), 0, u"NAME"_s, u"customer_id"_s);
  AddRow();
  TypeCell(Grid(), 1, u"NAME"_s, u"qty"_s);
  TypeCell(Grid(), 1, u"DESCENDING"_s, u"TRUE"_s);
  Screenshot(editor.get(), u"create-index-"_s + QLatin1String(GetParam().name));
  ASSERT_TRUE(PressOK()) << prompted.join(u"\n"_s).toStdString();
  EXPECT_EQ(IndexColumns(u"ix orders customer"_s), (QStringList{u"customer_id"_s, u"qty DESC"_s}));

  // Unique now: orders 1 and 2 share a customer, so the server refuses and
  // the index stays as it was.
  Reverse();
  Edit(Qualified(u"ix orders customer"_s));
  Screenshot(editor.get(), u"edit-index-"_s + QLatin1String(GetParam().name));
  TypeField(EditFor(*editor, u"ISUNIQUE"_s), u"true"_s);
  // The field shows the typed "true" as "TRUE".
  EXPECT_EQ(EditFor(*editor, u"ISUNIQUE"_s)->text(), u"TRUE"_s);
  DeleteRow(Row(u"qty"_s));
  // Orders 1 and 2 both belong to customer 1, so a unique index on customer_id fails.
  EXPECT_FALSE(PressOK());
  // qty DESC is still there, although its row was deleted in the editor.
  EXPECT_EQ(IndexColumns(u"ix orders customer"_s), (QStringList{u"customer_id"_s, u"qty DESC"_s}));
  // Not unique, one column less: made again.
  TypeField(EditFor(*editor, u"ISUNIQUE"_s), u"FALSE"_s);
  ASSERT_TRUE(PressOK()) << prompted.join(u"\n"_s).toStdString();
  EXPECT_EQ(IndexColumns(u"ix orders customer"_s), (QStringList{u"customer_id"_s}));
}

TEST_P(ObjectEditorDatabaseTest, EditAViewAndATrigger)
{
  Edit(Qualified(u"big_orders"_s));
  TExtendedMemo *query = MemoFor(*editor, u"DEFINITION"_s);
  ASSERT_NE(query, nullptr);
  QString text = query->text();
  ASSERT_NE(text.indexOf(u"> 5"_s), -1) << text.toStdString();
  text.replace(u"> 5"_s, u"> 10"_s);
  query->setFocus();
  query->setText(text);
  // The focus leaves the memo before OK, as when a user moves to another field.
  EditFor(*editor, u"NAME"_s)->setFocus();
  ASSERT_TRUE(PressOK()) << prompted.join(u"\n"_s).toStdString();
  // Only order 3 (qty 12) is above 10.
  EXPECT_EQ(
      Rows(u"SELECT id FROM %1 ORDER BY id"_s.arg(IsPostgres() ? u"public.big_orders"_s : u"big_orders"_s)),
      (QStringList{u"3"_s}));

  // The trigger (PostgreSQL: its function's body) adds two from now on.
  Edit(IsPostgres() ? u"public.count_order()"_s : u"main.orders_count"_s);
  TExtendedMemo *body = MemoFor(*editor, IsPostgres() ? u"DEFINITION"_s : u"BODY"_s);
  ASSERT_NE(body, nullptr);
  text = body->text();
  ASSERT_NE(text.indexOf(u"balance + 1"_s), -1) << text.toStdString();
  body->setFocus();
  body->setText(text.replace(u"balance + 1"_s, u"balance + 2"_s));
  editor->OKButton()->setFocus();
  ASSERT_TRUE(PressOK()) << prompted.join(u"\n"_s).toStdString();
  // Customer 2's balance was 0, and this insert adds 2.
  workspace->Execute({u"INSERT INTO %1 (id, customer_id) VALUES (9, 2)"_s.arg(Orders())});
  EXPECT_EQ(Balance(2), u"2"_s);

  if (IsPostgres()) {
    // The trigger itself: on updates too.
    Reverse();
    Edit(u"public.orders_count"_s);
    TExtendedMemo *statement = MemoFor(*editor, u"DEFINITION"_s);
    text = statement->text();
    statement->setFocus();
    // The trigger now fires on updates too, so the update to order 9 adds 2 more: 2 + 2 = 4.
    statement->setText(text.replace(u"AFTER INSERT ON"_s, u"AFTER INSERT OR UPDATE ON"_s));
    editor->OKButton()->setFocus();
    ASSERT_TRUE(PressOK()) << prompted.join(u"\n"_s).toStdString();
    workspace->Execute({u"UPDATE public.orders SET qty = 1 WHERE id = 9"_s});
    EXPECT_EQ(Balance(2), u"4"_s);
  }
  // The original orders keep their notes through the edits.
  EXPECT_EQ(Rows(u"SELECT id, note FROM %1 WHERE id < 5 ORDER BY id"_s.arg(Orders())),
            (QStringList{u"1|first"_s, u"2|<null>"_s, u"3|it's"_s, u"4|K\u00e4se"_s}));
}

TEST_F(SqliteEditorTest, ARebuildNeverRunsForeignKeyActionsOrLosesAnUnknownIndex)
{
  const QStringList orders = Rows(u"SELECT * FROM orders ORDER BY id"_s);
  const QStringList catalogue = Catalogue();
  // With foreign keys enforced, dropping the old customer table would run
  // ON DELETE CASCADE on every order: the rebuild refuses.
  workspace->Connection()->GetADOConnection()->Execute(u"PRAGMA foreign_keys = ON"_s);
  Edit(u"main.customer"_s);
  TypeCell(Grid(), Row(u"balance"_s), u"DEFAULT"_s, u"1"_s);
  EXPECT_FALSE(PressOK());
  EXPECT_NE(prompted.value(0).indexOf(u"foreign keys are enforced"_s), -1) << prompted.value(0).toStdString();
  EXPECT_EQ(Rows(u"SELECT * FROM orders ORDER BY id"_s), orders);
  EXPECT_EQ(Catalogue(), catalogue);

  // Off again, the same change rebuilds customer and keeps every order.
  workspace->Connection()->GetADOConnection()->Execute(u"PRAGMA foreign_keys = OFF"_s);
  // The same open editor is confirmed again once enforcement is off.
  ASSERT_TRUE(PressOK()) << prompted.join(u"\n"_s).toStdString();
  EXPECT_EQ(Rows(u"SELECT * FROM orders ORDER BY id"_s), orders);
  EXPECT_EQ(Rows(u"SELECT dflt_value FROM pragma_table_info('customer') WHERE name = 'balance'"_s),
            (QStringList{u"1"_s}));

  // An index made after the schema was read: the rebuild makes it again
  // from the database's own text, as it stood.
  workspace->Execute({u"CREATE INDEX ix_late ON orders (qty)"_s});
  Edit(u"main.orders"_s);
  TypeCell(Grid(), Row(u"qty"_s), u"DEFAULT"_s, u"1"_s);
  ASSERT_TRUE(PressOK()) << prompted.join(u"\n"_s).toStdString();
  EXPECT_EQ(Rows(u"SELECT sql FROM sqlite_master WHERE name = 'ix_late'"_s),
            (QStringList{u"CREATE INDEX ix_late ON orders (qty)"_s}));
  EXPECT_EQ(Rows(u"SELECT * FROM orders ORDER BY id"_s), orders);
}

// A rebuild makes the table again from its own creating statement: what
// SQLite keeps only in that statement (checks, collations, generated
// columns, AUTOINCREMENT, an expression default) and an index on an
// expression all survive it, and the generated column is computed again.
TEST_F(SqliteEditorTest, ARebuildKeepsWhatOnlyTheCreatingStatementHolds)
{
  // The table gathers what SQLite keeps only in the creating statement: AUTOINCREMENT, a
  // collation, checks, stored and virtual generated columns, and an expression default.
  workspace->Execute({
      u"CREATE TABLE tally (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT COLLATE NOCASE CHECK "
      u"(length(code) "
      u"< 6), qty INTEGER NOT NULL DEFAULT 1, twice INTEGER GENERATED ALWAYS AS (qty * 2) STORED, "
      u"label TEXT GENERATED ALWAYS AS (upper(code)), made TEXT DEFAULT (datetime('now')), note TEXT, "
      u"CONSTRAINT positive CHECK (qty > 0))"_s,
      u"CREATE INDEX ix_tally_code ON tally (lower(code), qty DESC)"_s,
      u"INSERT INTO tally (code, qty, note) VALUES ('ab', 2, 'x'), ('Käse', 5, NULL)"_s,
  });
  Reverse();
  // Rows are captured before the edit, including the timestamp default, and must come back
  // unchanged.
  const QStringList rows = Rows(u"SELECT id, code, qty, twice, label, made, note FROM tally ORDER BY id"_s);
  Edit(u"main.tally"_s);
  TypeCell(Grid(), Row(u"note"_s), u"DEFAULT"_s, u"'none'"_s);
  ASSERT_TRUE(PressOK()) << prompted.join(u"\n"_s).toStdString();

  EXPECT_EQ(Rows(u"SELECT id, code, qty, twice, label, made, note FROM tally ORDER BY id"_s), rows);
  const QString sql = Rows(u"SELECT sql FROM sqlite_master WHERE name = 'tally'"_s).value(0);
  // The kept statement is compared by fragments. The collation comes back quoted, and the virtual
  // column is written out as VIRTUAL.
  for (const QString &kept :
       {u"AUTOINCREMENT"_s, u"COLLATE \"NOCASE\""_s, u"CHECK (length(code) < 6)"_s,
        u"CONSTRAINT \"positive\" CHECK (qty > 0)"_s, u"GENERATED ALWAYS AS (qty * 2) STORED"_s,
        u"GENERATED ALWAYS AS (upper(code)) VIRTUAL"_s, u"DEFAULT (datetime('now'))"_s})
    EXPECT_NE(sql.indexOf(kept), -1) << kept.toStdString() << " in " << sql.toStdString();
  EXPECT_EQ(Rows(u"SELECT sql FROM sqlite_master WHERE name = 'ix_tally_code'"_s),
            (QStringList{u"CREATE INDEX ix_tally_code ON tally (lower(code), qty DESC)"_s}));
  // The checks still hold; the sequence goes on after the highest id.
  EXPECT_THROW(workspace->Execute({u"INSERT INTO tally (code, qty) VALUES ('toolong', 1)"_s}),
               std::exception);
  EXPECT_THROW(workspace->Execute({u"INSERT INTO tally (code, qty) VALUES ('a', 0)"_s}), std::exception);
  // With AUTOINCREMENT the new row gets id 3, not the freed 2. qty defaults to 1, so twice is 2.
  // label is upper('c') = 'C', found by code = 'C' through NOCASE, and note takes the new 'none'.
  workspace->Execute({u"DELETE FROM tally WHERE id = 2"_s, u"INSERT INTO tally (code) VALUES ('c')"_s});
  EXPECT_EQ(Rows(u"SELECT id, twice, label, note FROM tally WHERE code = 'C'"_s),
            (QStringList{u"3|2|C|none"_s}));
  // A final read of the schema must still produce no messages.
  Reverse();
}

TEST_P(ObjectEditorDatabaseTest, CreateAndEditASchema)
{
  if (IsPostgres()) {
    Create(u"SCHEMA"_s);
    TypeField(EditFor(*editor, u"NAME"_s), u"Sales Dept"_s);
    TypeField(EditFor(*editor, u"COMMENT"_s), u"Where we sell"_s);
    // PostgreSQL's schema editor must offer no OWNER field.
    EXPECT_EQ(EditFor(*editor, u"OWNER"_s), nullptr);
    ASSERT_TRUE(PressOK()) << prompted.join(u"\n"_s).toStdString();
    Reverse();
    Edit(u"Sales Dept"_s);
    TypeField(EditFor(*editor, u"NAME"_s), u"Sales"_s);
    // An emptied comment removes it, which reads back as '-'.
    TypeField(EditFor(*editor, u"COMMENT"_s), u""_s);
    ASSERT_TRUE(PressOK()) << prompted.join(u"\n"_s).toStdString();
    // LIKE 'Sales%' would also match the old name, so one row proves the rename.
    EXPECT_EQ(Rows(u"SELECT nspname, coalesce(obj_description(oid, 'pg_namespace'), '-') FROM pg_namespace "
                   u"WHERE nspname LIKE 'Sales%'"_s),
              (QStringList{u"Sales|-"_s}));
    return;
  }
  // SQLite attaches a file, which it does only outside a transaction.
  const QString file = testenv::scratchDir() + u"/aux 'file'.db"_s;
  // The object is built by hand on the root with SCHEMA metadata, instead of under a schema
  // object.
  instance = std::make_unique<TcData>(workspace->root.get());
  instance->SetMetaData(workspace->Object(u"SCHEMA"_s));
  editor = OpenEditor(*workspace, instance.get(), TfrmEditor::emCreate);
  TypeField(EditFor(*editor, u"NAME"_s), u"aux"_s);
  TypeField(EditFor(*editor, u"FILE"_s), file);
  ASSERT_TRUE(PressOK()) << prompted.join(u"\n"_s).toStdString();
  // Creating a table in aux proves the file was attached under that name.
  workspace->Connection()->GetADOConnection()->Execute(u"CREATE TABLE aux.t (x INTEGER)"_s);
  EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(PostgresEditorTest, ASequenceChangesByAlterSequence)
{
  workspace->Execute({u"CREATE SEQUENCE public.invoice_no START 1000 INCREMENT 5"_s});
  Reverse();
  Edit(u"public.invoice_no"_s);
  TypeField(EditFor(*editor, u"INCREMENT"_s), u"10"_s);
  TypeField(EditFor(*editor, u"MAXVALUE"_s), u"99x99"_s);
  // Non-digits are dropped as they are typed, so "99x99" shows as "9999".
  EXPECT_EQ(EditFor(*editor, u"MAXVALUE"_s)->text(), u"9999"_s);
  TypeField(EditFor(*editor, u"CYCLE"_s), u"true"_s);
  ASSERT_TRUE(PressOK()) << prompted.join(u"\n"_s).toStdString();
  EXPECT_EQ(
      Rows(
          u"SELECT seqincrement, seqmax, seqcycle FROM pg_sequence WHERE seqrelid = 'public.invoice_no'::regclass"_s),
      (QStringList{u"10|9999|true"_s}));
}

// Each product's name becomes the test-name suffix.
INSTANTIATE_TEST_SUITE_P(Products, ObjectEditorDatabaseTest, ::testing::Values(Sqlite, Postgres),
                         [](const ::testing::TestParamInfo<Product> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
