// The object editor's statements from the shipped definitions: a copy made
// for editing and left as it was gives no statement at all, on every object
// that has an EDITOR, and its creating script is the tree's own.
#include "ReverseTestSupport.h"

#include "engine/instances/ObjectEditor.h"

using namespace Qt::StringLiterals;

using namespace reversetest;

namespace {

// Each statement is set apart by a "--" line, and the schema covers quoted, spaced and non-ASCII
// names, a composite key, a WITHOUT ROWID table, an expression index, a view and a trigger, so the
// editor meets them all.
const QString SqliteSchema = QString::fromUtf8(
    R"(CREATE TABLE customer (id INTEGER PRIMARY KEY, "name" TEXT NOT NULL, email VARCHAR(100) UNIQUE, balance REAL DEFAULT 0)
--
CREATE TABLE "order" (id INTEGER NOT NULL, region TEXT NOT NULL, customer_id INTEGER REFERENCES customer(id), note TEXT DEFAULT 'n/a', PRIMARY KEY (id, region))
--
CREATE TABLE "Käse" ("größe" INTEGER PRIMARY KEY, kind TEXT) WITHOUT ROWID
--
CREATE INDEX "ix order note" ON "order"(note DESC, region)
--
CREATE INDEX ix_lower_name ON customer (lower("name"))
--
CREATE VIEW "big customers" AS SELECT c.id, o.note FROM customer c JOIN "order" o ON o.customer_id = c.id
--
CREATE TRIGGER "trg order" AFTER INSERT ON "order" BEGIN UPDATE customer SET balance = balance + 1 WHERE id = NEW.customer_id; END)");

// The PostgreSQL schema adds a sequence, comments on a table and a schema, a partial index, a
// trigger function and a schema whose name holds a space.
const QString PostgresSchema = QString::fromUtf8(
    R"(CREATE SEQUENCE public.invoice_no START 1000 INCREMENT 5
--
CREATE TABLE public.customer (id serial PRIMARY KEY, "name" text NOT NULL, email varchar(100) UNIQUE, balance numeric(12,2) DEFAULT 0)
--
COMMENT ON TABLE public.customer IS 'People who buy'
--
CREATE TABLE public."order" (id integer NOT NULL, region text NOT NULL, customer_id integer REFERENCES public.customer(id), note text DEFAULT 'n/a', PRIMARY KEY (id, region))
--
CREATE INDEX "ix order note" ON public."order"(note DESC, region) WHERE note IS NOT NULL
--
CREATE INDEX ix_lower_name ON public.customer (lower("name"))
--
CREATE VIEW public."big customers" AS SELECT c.id, o.note FROM public.customer c JOIN public."order" o ON o.customer_id = c.id
--
CREATE FUNCTION public.bump() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$
--
CREATE TRIGGER "trg order" AFTER INSERT ON public."order" FOR EACH ROW EXECUTE FUNCTION public.bump()
--
CREATE SCHEMA "Sales Dept"
--
COMMENT ON SCHEMA "Sales Dept" IS 'Where we sell')");

// Every displayable object whose definition has an EDITOR: its display text
// and the statements an untouched copy gives.
QStringList UntouchedStatements(TcData *root, QStringList &edited)
{
  QStringList statements;
  // Depth-first walk on an explicit stack, so the order of visiting is not the tree's display
  // order.
  std::vector<TcData *> pending{root};
  while (!pending.empty()) {
    TcData *node = pending.back();
    pending.pop_back();
    // Children are queued before the filter below, so objects without an EDITOR still have their
    // descendants visited.
    for (TcBag *item : node->Items())
      if (auto *child = dynamic_cast<TcData *>(item))
        pending.push_back(child);
    // Only displayable objects whose definition node has an EDITOR child are checked; everything
    // else is skipped.
    if (!node->IsDisplayObject() || !node->MetaData()->FindChildByType(ekEditor, {}))
      continue;
    // The copy lives on the stack and is discarded each iteration, so the tree itself is never
    // edited.
    TcData copy(node->Owner());
    copy.Assign(node);
    edited << node->GetDisplayText();
    for (const QString &statement : EditorStatements(&copy, u"modify"_s))
      statements << node->GetDisplayText() + u": "_s + statement;
    // The copy must script itself exactly as its source does, otherwise an empty statement list
    // could hide a copy that lost data.
    EXPECT_EQ(copy.EvaluateScripts(ScriptKinds, u"CREATE"_s), node->EvaluateScripts(ScriptKinds, u"CREATE"_s))
        << node->GetDisplayText().toStdString();
  }
  return statements;
}

TEST(ObjectEditorStatements, AnUntouchedCopyGivesNoStatementSqlite)
{
  auto connection = Connect(u"Driver=SQLite3;Database=%1;"_s.arg(testenv::scratchDir() + u"/untouched.db"_s));
  Exec(*connection, SqliteSchema);
  auto definition = ShippedDefinition(u"sqlite.xml"_s, connection.get());
  auto root = NewRoot(definition.get());
  // Filling the root from the live database gives the tree the walk below inspects.
  ReverseEngineer(definition.get(), root.get());
  QStringList edited;
  EXPECT_TEXT(UntouchedStatements(root.get(), edited), QStringList());
  EXPECT_EQ(edited.size(), 8) << Text(edited); // main, three tables, two indexes, a view, a trigger
  // Reverse engineering must also leave the definition without any message text.
  EXPECT_EQ(definition->GetMessagesText(0), QString());
  EXPECT_TRUE(DeclaresTransactions(definition.get()));
}

TEST(ObjectEditorStatements, AnUntouchedCopyGivesNoStatementPostgres)
{
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase database;
  Exec(*database.connection, PostgresSchema);
  auto definition = ShippedDefinition(u"postgresql.xml"_s, database.connection.get());
  auto root = NewRoot(definition.get());
  ReverseEngineer(definition.get(), root.get());
  QStringList edited;
  EXPECT_TEXT(UntouchedStatements(root.get(), edited), QStringList());
  // Only a lower bound is checked here, unlike the exact count for SQLite.
  EXPECT_GE(edited.size(), 10) << Text(edited);
  EXPECT_EQ(definition->GetMessagesText(0), QString());
}

} // namespace
