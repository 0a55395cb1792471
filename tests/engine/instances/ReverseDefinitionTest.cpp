// The shipped definitions read real databases completely: every construct of
// the fixtures (SchemaFixtures.h), in two or three schemas, with names holding
// blanks, quotes and non-ASCII letters, without a message; their CREATE
// scripts rebuild an equal database, their DROP scripts empty it, and what
// they cannot script is reported.
#include "ReverseTestSupport.h"

using namespace Qt::StringLiterals;

using namespace reversetest;

namespace {

// Fields and objects that name catalogue rows or files: they differ between
// two databases holding the same schema.
const QSet<QString> Volatile{"OBJECTID",   "TABLEID",      "SCHEMAID", "REFTABLEID", "PRIMARYKEYID",
                             "UNIQUEID",   "FOREIGNKEYID", "INDEXID",  "RELATIONID", "FUNCTIONID",
                             "SEQUENCEID", "PARENTID",     "OWNERID",  "REFID",      "TYPEID",
                             "FILE",       "READ"};

// The DROP scripts of every object, dependants first.
QString DropScript(TcData *root)
{
  // ScriptOrder lists an object before its dependants; reversing the list gives the
  // dependants-first order that a DROP script needs.
  QList<TcData *> objects = ScriptOrder(root);
  std::reverse(objects.begin(), objects.end());
  QString script;
  for (TcData *object : std::as_const(objects))
    script += TrimText(object->EvaluateScripts(ScriptKinds, u"DROP"_s)) + "\r\n";
  return script;
}

// Sets the definition's Owners section to TRUE; only a section that is a TcObject named Owners is
// touched. The Postgres rebuild test passes it to Schema, and its CREATE script must then carry
// OWNER TO statements.
void EnableOwners(TcMetaData &definition)
{
  for (TcBag *item : definition.GetSections()->Items())
    if (auto *section = dynamic_cast<TcObject *>(item); section && section->Name() == u"Owners"_s)
      section->SetValue(u"TRUE"_s);
}

} // namespace

TEST(ReverseDefinition, SqliteReadsEveryConstruct)
{
  const QString folder = testenv::scratchDir();
  Schema schema(SqliteFixture(folder), u"sqlite.xml"_s);
  EXPECT_TEXT(schema.Messages(), QString());

  TcData *customer = FindDisplayed(schema.root.get(), u"main.customer"_s);
  // The Volatile fields are left out, so the dump holds only what is the same in any database with
  // this schema. The children come in the order of their dumped text, not by POSITION, and
  // payload, declared without a type, has no DATATYPE.
  EXPECT_TEXT(Dump(customer, Volatile), uR"(TABLE
  CHECK
    EXPRESSION=balance >= 0
  CHECK
    EXPRESSION=email LIKE '%@%'
    NAME=ck_customer_mail
  COLUMN
    COLLATION=NOCASE
    DATATYPE=TEXT
    NAME=name
    NOTNULL=TRUE
    POSITION=2
  COLUMN
    DATATYPE=BOOLEAN
    DEFAULT=1
    NAME=vip
    NOTNULL=FALSE
    POSITION=6
  COLUMN
    DATATYPE=DATETIME
    DEFAULT=(datetime('now'))
    NAME=created
    NOTNULL=FALSE
    POSITION=4
  COLUMN
    DATATYPE=INTEGER
    GENERATED=id * 2
    NAME=doubled
    NOTNULL=FALSE
    POSITION=7
    STORED=TRUE
  COLUMN
    DATATYPE=INTEGER
    IDENTITY=d
    NAME=id
    NOTNULL=FALSE
    PKPOSITION=1
    POSITION=1
  COLUMN
    DATATYPE=NUMERIC(12,2)
    DEFAULT=0
    NAME=balance
    NOTNULL=FALSE
    POSITION=5
  COLUMN
    DATATYPE=TEXT
    GENERATED=upper("name")
    NAME=label
    NOTNULL=FALSE
    POSITION=8
    STORED=FALSE
  COLUMN
    DATATYPE=VARCHAR(100)
    NAME=email
    NOTNULL=FALSE
    POSITION=3
  COLUMN
    NAME=payload
    NOTNULL=FALSE
    POSITION=9
  NAME=customer
  PRIMARYKEY
    PKCOLUMN
      NAME=id
      POSITION=1
  UNIQUE
    NAME=uq_customer_email
    UQCOLUMN
      NAME=email
      POSITION=1)"_s);

  TcData *order = FindDisplayed(schema.root.get(), u"main.order"_s);
  // The foreign key is found by its constraint name, the primary key through its table, and the
  // composite key by the description the definition displays for it.
  EXPECT_TEXT(Field(FindDisplayed(schema.root.get(), u"fk_order_customer"_s), u"DEFERRABLE"_s),
              u"DEFERRED"_s);
  EXPECT_TEXT(Field(order->FindItemByName(u"PRIMARYKEY"_s), u"NAME"_s), u"order pk"_s);
  EXPECT_TEXT(
      Field(FindDisplayed(schema.root.get(), u"order item (order id, region) to order"_s), u"MATCH"_s),
      u"FULL"_s);

  // A view keeps its column names and its text exactly, tabs and line breaks
  // included.
  TcData *view = FindDisplayed(schema.root.get(), u"main.big customers"_s);
  // COLUMNS quotes only the name that needs quoting.
  EXPECT_TEXT(Field(view, u"COLUMNS"_s), uR"(id, "full name", note)"_s);
  EXPECT_TEXT(
      Field(view, u"DEFINITION"_s),
      u"SELECT c.id, c.\"name\", o.note\n\tFROM customer c JOIN \"order\" o ON o.customer_id = c.id\n\tWHERE "
      "c.balance > 100.0"_s);
  // The expression part of the index has no NAME, only its EXPRESSION, and keeps position 1 before
  // the named column.
  EXPECT_TEXT(Dump(FindDisplayed(schema.root.get(), u"main.ix_lower_name"_s), Volatile), uR"(INDEX
  INDEXCOLUMN
    COLLATION=NOCASE
    DESCENDING=FALSE
    NAME=email
    POSITION=2
  INDEXCOLUMN
    DESCENDING=FALSE
    EXPRESSION=lower("name")
    POSITION=1
  ISUNIQUE=FALSE
  NAME=ix_lower_name
  TABLENAME=customer)"_s);
  // A partial index's WHERE text, a virtual table's USING text and a table's trailing options are
  // each read as written.
  EXPECT_TEXT(Field(FindDisplayed(schema.root.get(), u"main.ix_kase_kind"_s), u"PREDICATE"_s),
              u"kind IS NOT NULL"_s);
  EXPECT_TEXT(Field(FindDisplayed(schema.root.get(), u"main.notes"_s), u"BODY"_s),
              u"USING fts5(title, body)"_s);
  EXPECT_TEXT(Field(FindDisplayed(schema.root.get(), u"aux.tags"_s), u"OPTIONS"_s),
              u"WITHOUT ROWID, STRICT"_s);
  // The quotes in the table's and the column's names survive into NAME.
  const QString weird = Dump(FindDisplayed(schema.root.get(), u"main.we\"ird"_s), Volatile);
  EXPECT_TRUE(weird.contains("NAME=col \"q\"")) << weird.toStdString();
  // A native type stays as the database declares it.
  EXPECT_TRUE(
      Dump(FindDisplayed(schema.root.get(), QString::fromUtf8("main.Käse"))).contains("DATATYPE=json"));

  // Each line names a dependant and what it uses, across both schemas: foreign keys, views,
  // indexes and triggers link to their tables.
  EXPECT_TEXT(Links(schema.root.get()), QStringList({
                                            "Käse (cust) to customer -> main.customer",
                                            "aux.ix_shop_region -> aux.shop table",
                                            "aux.shops -> aux.region",
                                            "aux.shops -> aux.shop table",
                                            "fk_order_customer -> main.customer",
                                            "main.big customers -> main.customer",
                                            "main.big customers -> main.order",
                                            "main.ix order note -> main.order",
                                            "main.ix_kase_kind -> main.Käse",
                                            "main.ix_lower_name -> main.customer",
                                            "main.trg order -> main.order",
                                            "main.v2 -> main.customer",
                                            "main.v2 -> main.order",
                                            "order item (order id, region) to order -> main.order",
                                            "shop table (region) to region -> aux.region",
                                        }));
}

// A run of blanks in a table's text is only a gap between words, however
// long: a run of 65 or more was read as a word of its own, so that the
// constraint after it lost its name, and one of 130 or more was never read
// to its end.
TEST(ReverseDefinition, SqliteReadsTablesWithLongRunsOfBlanks)
{
  const QString folder = testenv::scratchDir();
  auto connection = NewSqlite(folder + u"/main.db"_s);
  // The pairs 64 and 65, and 129 and 130, lie on each side of the lengths where reading broke; 400
  // checks a far longer run.
  const QList<int> lengths{64, 65, 129, 130, 400};
  for (const int length : lengths) {
    const QString run(length, u' ');
    const QString tabs(length, u'\t');
    // With length 64, %1 is 64 while %2 and %3 are 64 blanks and 64 tabs. Blanks or tabs then
    // stand after CONSTRAINT, after each name, after the commas, inside the check and before the
    // closing parenthesis.
    Exec(*connection,
         u"CREATE TABLE t%1 (id INTEGER CONSTRAINT%2pk_%1 PRIMARY KEY,%3code TEXT CONSTRAINT "
         "uq_%1%2UNIQUE,\n%2amount INTEGER CONSTRAINT%3ck_%1 CHECK (amount >%2 0)%2)"_s.arg(length)
             .arg(run, tabs));
  }
  Schema schema(std::move(connection), u"sqlite.xml"_s);
  EXPECT_TEXT(schema.Messages(), QString());
  for (const int length : lengths) {
    SCOPED_TRACE(length);
    TcData *table = FindDisplayed(schema.root.get(), u"main.t%1"_s.arg(length));
    ASSERT_NE(table, nullptr);
    QStringList read;
    // Only the table's PRIMARYKEY, UNIQUE and CHECK children are listed, in the table's own order.
    for (TcBag *item : table->Items())
      if (auto *child = dynamic_cast<TcData *>(item);
          child && QStringList({u"PRIMARYKEY"_s, u"UNIQUE"_s, u"CHECK"_s}).contains(child->Name()))
        read << u"%1 %2 %3"_s.arg(child->Name(), Field(child, u"NAME"_s), Field(child, u"EXPRESSION"_s));
    // A key has no expression, which leaves the trailing blank in the expected primary key and
    // unique lines; the check keeps its run of blanks inside its expression.
    EXPECT_TEXT(read, QStringList({u"PRIMARYKEY pk_%1 "_s.arg(length), u"UNIQUE uq_%1 "_s.arg(length),
                                   u"CHECK ck_%1 amount >%2 0"_s.arg(length).arg(QString(length, u' '))}));
  }
}

// A key's or a check's name is read from the table's text whatever the case
// of its words and whatever stands between them (comments, quoted names);
// the words in a comment or a quoted name name nothing.
TEST(ReverseDefinition, SqliteReadsConstraintNamesHoweverTheyAreWritten)
{
  const QString folder = testenv::scratchDir();
  auto connection = NewSqlite(folder + u"/main.db"_s);
  // Each case pairs a table's text with the names expected for its primary key, unique and check.
  // The third and fourth cases name none, so their names are empty: the keywords are quoted names
  // in one, and comments hide them in the other. The fifth uses keywords as quoted constraint
  // names.
  const QList<QPair<QString, QStringList>> cases{
      {u"create table t1 (id integer constraint \"pk one\" primary key, code text constraint uq_one unique,"
       " n int constraint ck_one check (n > 0))"_s,
       {u"PRIMARYKEY pk one"_s, u"UNIQUE uq_one"_s, u"CHECK ck_one"_s}},
      {u"CREATE TABLE t2 (id INTEGER, code TEXT, /* a constraint */ Constraint [pk two] /* primary */ "
       u"Primary\n"
       "Key (id, code), constraint `uq two` -- unique\n unique (code), CoNsTrAiNt 'ck two' ChEcK (id <> 0))"_s,
       {u"PRIMARYKEY pk two"_s, u"UNIQUE uq two"_s, u"CHECK ck two"_s}},
      {u"CREATE TABLE \"constraint\" (id INTEGER PRIMARY KEY, \"unique\" TEXT UNIQUE, \"check\" INT CHECK (1))"_s,
       {u"PRIMARYKEY "_s, u"UNIQUE "_s, u"CHECK "_s}},
      {u"CREATE TABLE t4 (id INTEGER, -- constraint pk_x primary key\n code TEXT UNIQUE, PRIMARY KEY (id),"
       " /* constraint ck_x */ CHECK (code <> ''))"_s,
       {u"PRIMARYKEY "_s, u"UNIQUE "_s, u"CHECK "_s}},
      {u"create table \"primary unique\" (a int, b int, constraint \"constraint\" primary key (a, b),"
       " constraint \"primary\" unique (b), constraint \"unique\" check (a > b))"_s,
       {u"PRIMARYKEY constraint"_s, u"UNIQUE primary"_s, u"CHECK unique"_s}},
  };
  for (const auto &[sql, names] : cases)
    Exec(*connection, sql);
  Schema schema(std::move(connection), u"sqlite.xml"_s);
  EXPECT_TEXT(schema.Messages(), QString());
  for (const auto &[sql, names] : cases) {
    SCOPED_TRACE(sql.toStdString());
    // The table's name, as the text writes it.
    const QString table = sql.section(u'(', 0, 0).section(u' ', 2).trimmed().remove(u'"');
    TcData *instance = FindDisplayed(schema.root.get(), u"main."_s + table);
    ASSERT_NE(instance, nullptr) << table.toStdString();
    QStringList read;
    for (TcBag *item : instance->Items())
      if (auto *child = dynamic_cast<TcData *>(item);
          child && QStringList({u"PRIMARYKEY"_s, u"UNIQUE"_s, u"CHECK"_s}).contains(child->Name()))
        read << u"%1 %2"_s.arg(child->Name(), Field(child, u"NAME"_s));
    EXPECT_TEXT(read, names);
  }
}

TEST(ReverseDefinition, SqliteCreateScriptRebuildsAnEqualDatabase)
{
  const QString folder = testenv::scratchDir();
  Schema source(SqliteFixture(folder), u"sqlite.xml"_s);
  ASSERT_EQ(source.Messages(), QString());

  // The attached schema is rebuilt in a file of its own.
  const QString target = testenv::scratchDir();
  // The attached aux schema's file is redirected into the target folder, so the script creates it
  // there and not in the source's file.
  for (TcObject *node : source.definition->FindByPath("SCHEMA.FILE")->GetInstances(source.root.get()))
    if (node->GetValue().endsWith("/aux.db"))
      node->SetValue(target + "/aux.db");
  const QString script = Script(source.root.get(), u"CREATE"_s);
  auto connection = NewSqlite(target + "/main.db");
  // An empty list means that no statement of the script reported an error.
  EXPECT_TEXT(RunScript(*connection, script), QStringList()) << script.toStdString();

  Schema rebuilt(std::move(connection), u"sqlite.xml"_s);
  EXPECT_TEXT(rebuilt.Messages(), QString());
  // The rebuilt database must read back as the source did, apart from the Volatile fields, with
  // the same dependencies and the same alerts.
  EXPECT_TEXT(Dump(rebuilt.root.get(), Volatile), Dump(source.root.get(), Volatile));
  EXPECT_TEXT(Links(rebuilt.root.get()), Links(source.root.get()));
  EXPECT_TEXT(Alerts(rebuilt.root.get()), Alerts(source.root.get()));
}

TEST(ReverseDefinition, SqliteDropScriptsEmptyTheDatabase)
{
  const QString folder = testenv::scratchDir();
  Schema schema(SqliteFixture(folder), u"sqlite.xml"_s);
  const QString script = DropScript(schema.root.get());
  EXPECT_TEXT(RunScript(*schema.connection, script), QStringList()) << script.toStdString();
  // A fresh read of the same connection must find only the main schema, with nothing in it.
  auto again = NewRoot(schema.definition.get());
  ReverseEngineer(schema.definition.get(), again.get());
  EXPECT_TEXT(Dump(again.get(), Volatile), u"\n  SCHEMA\n    NAME=main"_s);
}

TEST(ReverseDefinition, PostgresReadsEveryConstruct)
{
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase database;
  Exec(*database.connection, schemafixtures::PostgresSchema());
  Schema schema(std::move(database.connection), u"postgresql.xml"_s);
  EXPECT_TEXT(schema.Messages(), QString());

  TcData *customer = FindDisplayed(schema.root.get(), u"public.customer"_s);
  // OWNER and USES are left out of this dump as well. Each expected text is a run of consecutive
  // dump lines checked with contains, so the order of the columns does not matter. Domain columns
  // carry their BASETYPE and TYPECHECK, and the serial id is tied to its sequence through
  // SERIALSCHEMA and SERIALSEQUENCE.
  const QString columns = Dump(customer, Volatile + QSet<QString>{"OWNER", "USES"});
  for (const char *expected :
       {"    BASETYPE=text\n    DATATYPE=mood\n    DEFAULT='ok'\n    NAME=mood",
        "    BASETYPE=integer\n    DATATYPE=posint\n    NAME=qty\n    NOTNULL=FALSE\n    POSITION=9\n    "
        "TYPECHECK=(qty > 0) AND qty IS NOT NULL",
        "    TYPECHECK=mood IN ('sad', 'ok', 'happy')", "    COLLATION=C\n    DATATYPE=text\n    NAME=name",
        "    BASETYPE=text\n    DATATYPE=addr\n    NAME=home",
        "    CALLS=next_code\n    DATATYPE=text\n    DEFAULT=next_code()",
        "    DATATYPE=integer\n    DEFAULT=nextval('customer_id_seq'::regclass)\n    NAME=id\n    "
        "NOTNULL=TRUE\n    "
        "PKPOSITION=1\n    POSITION=1\n    SERIALSCHEMA=public\n    SERIALSEQUENCE=customer_id_seq",
        "  CHECK\n    EXPRESSION=balance >= 0::numeric\n    NAME=customer_balance_check",
        "  COMMENT=People who buy"})
    EXPECT_TRUE(columns.contains(QString::fromUtf8(expected))) << expected << "\n" << columns.toStdString();

  // A default is read without its table (it cannot name a column); a
  // generated column's expression, which does, is read with it.
  const QString order = Dump(FindDisplayed(schema.root.get(), u"public.order"_s), Volatile);
  for (const char *expected :
       {"    DATATYPE=bigint\n    DEFAULT=nextval('invoice_no'::regclass)\n    NAME=invoice",
        "    DATATYPE=text\n    DEFAULT='n/a'\n    NAME=note",
        "    DATATYPE=integer\n    GENERATED=(id * 2)\n    NAME=doubled"})
    EXPECT_TRUE(order.contains(QString::fromUtf8(expected))) << expected << "\n" << order.toStdString();

  // An exclusion constraint keeps its comment and definition, and an identity column is marked as
  // one.
  const QString booking = Dump(FindDisplayed(schema.root.get(), u"public.booking"_s), Volatile);
  EXPECT_TRUE(booking.contains(
      "  EXCLUDE\n    COMMENT=One booking per room at a time\n    DEFINITION=EXCLUDE USING gist "
      "(room WITH =, slot WITH &&)\n    NAME=no_double_booking"))
      << booking.toStdString();
  EXPECT_TRUE(booking.contains("IDENTITY=a")) << booking.toStdString();
  // Covers a partitioned table's key, a partition's parent and bound, a default partition,
  // inheritance and an unlogged table.
  EXPECT_TEXT(Field(FindDisplayed(schema.root.get(), u"public.measure"_s), u"PARTITIONKEY"_s),
              u"RANGE (at)"_s);
  TcData *partition = FindDisplayed(schema.root.get(), u"public.measure_2024"_s);
  EXPECT_TEXT(Field(partition, u"PARENTNAME"_s), u"measure"_s);
  EXPECT_TEXT(Field(partition, u"BOUND"_s), u"FOR VALUES FROM ('2024-01-01') TO ('2025-01-01')"_s);
  EXPECT_TEXT(Field(FindDisplayed(schema.root.get(), u"public.measure_rest"_s), u"BOUND"_s), u"DEFAULT"_s);
  EXPECT_TEXT(
      Field(FindDisplayed(schema.root.get(), u"public.child"_s)->FindItemByName(u"INHERIT"_s), u"NAME"_s),
      u"parent"_s);
  EXPECT_TEXT(Field(FindDisplayed(schema.root.get(), u"public.scratch"_s), u"UNLOGGED"_s), u"TRUE"_s);
  // The included column follows the key column at position 2, marked INCLUDED.
  EXPECT_TEXT(Dump(FindDisplayed(schema.root.get(), u"public.ix_cover"_s), Volatile + QSet<QString>{"USES"}),
              uR"(INDEX
  COMMENT=Covers the note
  INDEXCOLUMN
    DESCENDING=FALSE
    INCLUDED=TRUE
    NAME=note
    POSITION=2
  INDEXCOLUMN
    DESCENDING=FALSE
    NAME=customer_id
    POSITION=1
  ISUNIQUE=FALSE
  NAME=ix_cover
  PREDICATE=customer_id > 0
  TABLENAME=order)"_s);
  EXPECT_TRUE(Dump(FindDisplayed(schema.root.get(), u"public.ix_email_pattern"_s))
                  .contains("OPCLASS=varchar_pattern_ops"));
  EXPECT_TRUE(Dump(FindDisplayed(schema.root.get(), u"public.ix order note"_s)).contains("NULLS=LAST"));
  EXPECT_TEXT(Field(FindDisplayed(schema.root.get(), u"fk_item_order"_s), u"ONUPDATE"_s), u"CASCADE"_s);
  // MATCH and DEFERRABLE are read together as "FULL DEFERRED".
  TcData *orderKey = FindDisplayed(schema.root.get(), u"order_customer_fk"_s);
  EXPECT_TEXT(Field(orderKey, u"MATCH"_s) + u' ' + Field(orderKey, u"DEFERRABLE"_s), u"FULL DEFERRED"_s);
  EXPECT_TEXT(Field(FindDisplayed(schema.root.get(), u"public.active"_s), u"CHECKOPTION"_s), u"local"_s);
  EXPECT_TEXT(Field(FindDisplayed(schema.root.get(), u"public.customer_totals"_s), u"COMMENT"_s),
              u"Orders per customer"_s);
  EXPECT_TRUE(FindDisplayed(schema.root.get(), u"public.ix_totals"_s));
  // A domain is read with its base type, default, NOT NULL and named check.
  EXPECT_TEXT(Dump(FindDisplayed(schema.root.get(), u"public.posint"_s), Volatile + QSet<QString>{"OWNER"}),
              uR"(TYPE
  BASETYPE=integer
  DEFAULT=1
  DOMAINCHECK
    DEFINITION=CHECK (VALUE > 0)
    NAME=posint_check
  KIND=DOMAIN
  NAME=posint
  NOTNULL=TRUE)"_s);
  EXPECT_TRUE(Dump(FindDisplayed(schema.root.get(), u"public.addr"_s))
                  .contains("COLLATION=C\n    DATATYPE=character varying(40)"));
  EXPECT_TEXT(Field(FindDisplayed(schema.root.get(), u"public.mood"_s), u"COMMENT"_s), u"How it went"_s);
  EXPECT_TRUE(FindDisplayed(schema.root.get(), u"btree_gist"_s));
  // Functions are displayed with their argument types.
  EXPECT_TRUE(FindDisplayed(schema.root.get(), u"public.total(integer)"_s));
  // A function's text is kept exactly: tabs, line breaks and backslashes.
  EXPECT_TRUE(
      Field(FindDisplayed(schema.root.get(), u"public.bump_balance()"_s), u"DEFINITION"_s)
          .contains(u"\n\t-- a tab starts this line; the escapes \\n, \\t and \\p stay as they are\n"_s));
  // A schema whose name holds non-ASCII letters and quotes, and a schema whose name holds a blank,
  // are both read.
  EXPECT_TRUE(FindDisplayed(schema.root.get(), QString::fromUtf8("Ünïcode \"q\".straße")));
  EXPECT_TEXT(Field(FindDisplayed(schema.root.get(), u"Sales Dept"_s), u"COMMENT"_s), u"Shops and regions"_s);

  // Dependencies come from the catalogue: what defaults, views, partitions,
  // children, triggers and indexes use.
  const QStringList links = Links(schema.root.get());
  // Only these links are required; others may be present.
  for (const char *expected : {
           "public.customer -> public.customer_id_seq",
           "public.customer -> public.next_code()",
           "public.customer -> public.mood",
           "public.customer -> public.posint",
           "public.customer -> public.addr",
           "public.customer -> citext",
           "public.booking -> btree_gist",
           "public.order -> public.invoice_no",
           "public.measure_2024 -> public.measure",
           "public.child -> public.parent",
           "public.sums -> public.add it(a integer, b integer)",
           "public.sums -> public.total(integer)",
           "public.v2 -> public.big customers",
           "public.customer_totals -> public.order",
           "public.ix_totals -> public.customer_totals",
           "public.trg order -> public.bump_balance()",
           "order_customer_fk -> public.customer",
           "customer_main_id_fkey -> public.customer",
       })
    EXPECT_TRUE(links.contains(QString::fromUtf8(expected))) << expected << "\n" << Text(links);
}

TEST(ReverseDefinition, PostgresCreateScriptRebuildsAnEqualDatabase)
{
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase sourceDatabase;
  Exec(*sourceDatabase.connection, schemafixtures::PostgresSchema());
  // With EnableOwners the script carries ownership, which the next check confirms.
  Schema source(std::move(sourceDatabase.connection), u"postgresql.xml"_s, EnableOwners);
  ASSERT_EQ(source.Messages(), QString());

  const QString script = Script(source.root.get(), u"CREATE"_s);
  EXPECT_TRUE(script.contains(u"ALTER TABLE \"public\".\"customer\" OWNER TO "_s)) << script.toStdString();
  PostgresDatabase targetDatabase;
  // The target is a second, empty database.
  EXPECT_TEXT(RunScript(*targetDatabase.connection, script), QStringList()) << script.toStdString();
  Schema rebuilt(std::move(targetDatabase.connection), u"postgresql.xml"_s);
  EXPECT_TEXT(rebuilt.Messages(), QString());
  // OWNER is not in Volatile, so the rebuilt owners must match as well.
  EXPECT_TEXT(Dump(rebuilt.root.get(), Volatile), Dump(source.root.get(), Volatile));
  EXPECT_TEXT(Links(rebuilt.root.get()), Links(source.root.get()));
  EXPECT_TEXT(Alerts(rebuilt.root.get()), Alerts(source.root.get()));
}

TEST(ReverseDefinition, PostgresDropScriptsEmptyTheDatabase)
{
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase database;
  Exec(*database.connection, schemafixtures::PostgresSchema());
  Schema schema(std::move(database.connection), u"postgresql.xml"_s);
  const QString script = DropScript(schema.root.get());
  EXPECT_TEXT(RunScript(*schema.connection, script), QStringList()) << script.toStdString();
  auto again = NewRoot(schema.definition.get());
  ReverseEngineer(schema.definition.get(), again.get());
  // Unlike SQLite, nothing is left at all: the dump is empty.
  EXPECT_TEXT(Dump(again.get()), QString());
}

// What the catalogue holds and the definition cannot script is named on the
// Errors page, never left out silently; the rest still reads. A text search
// configuration, row security and a policy are scripted, and are not named.
TEST(ReverseDefinition, PostgresReportsWhatItCannotScript)
{
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase database;
  // A table with a rule, row security and a policy, plus a text search configuration, a range type
  // and a statistics object.
  Exec(*database.connection, uR"(CREATE TABLE public.account (id integer PRIMARY KEY, owner text)
--
CREATE RULE keep AS ON DELETE TO public.account DO INSTEAD NOTHING
--
ALTER TABLE public.account ENABLE ROW LEVEL SECURITY
--
CREATE POLICY mine ON public.account USING (owner = current_user)
--
CREATE TEXT SEARCH CONFIGURATION public.plain (COPY = pg_catalog.simple)
--
CREATE TYPE public.span AS RANGE (subtype = integer)
--
CREATE STATISTICS public.account_stats ON id, owner FROM public.account)"_s);
  Schema schema(std::move(database.connection), u"postgresql.xml"_s);
  // Exactly three messages are expected, one for each construct the definition cannot script; row
  // security, the policy and the text search configuration give none.
  EXPECT_TEXT(
      MessageLines(*schema.definition),
      QStringList({
          "The definition does not script the range type public.span; it is left out of every script.",
          "The definition does not script the rule keep on public.account; it is left out of every script.",
          "The definition does not script the statistics object public.account_stats; it is left out of "
          "every script.",
      }));
  TcData *account = FindDisplayed(schema.root.get(), u"public.account"_s);
  ASSERT_TRUE(account);
  EXPECT_TEXT(Field(account, u"ROWSECURITY"_s), u"TRUE"_s);
  // The server gives back the policy's expression in its own form, with current_user written as
  // CURRENT_USER.
  EXPECT_TEXT(Field(FindDisplayed(account, u"mine"_s), u"USING"_s), u"(owner = CURRENT_USER)"_s);
}

TEST(ReverseDefinition, SamplesReadAndRebuild)
{
  {
    SCOPED_TRACE("SQLite sample");
    const QString folder = testenv::scratchDir();
    // Each sample is read, scripted, rebuilt into a second database, read again and compared.
    auto connection = NewSqlite(folder + "/sample.db");
    Exec(*connection, schemafixtures::SqliteSample());
    Schema source(std::move(connection), u"sqlite.xml"_s);
    EXPECT_TEXT(source.Messages(), QString());
    const QString script = Script(source.root.get(), u"CREATE"_s);
    auto target = NewSqlite(folder + "/rebuilt.db");
    EXPECT_TEXT(RunScript(*target, script), QStringList()) << script.toStdString();
    Schema rebuilt(std::move(target), u"sqlite.xml"_s);
    EXPECT_TEXT(rebuilt.Messages(), QString());
    EXPECT_TEXT(Dump(rebuilt.root.get(), Volatile), Dump(source.root.get(), Volatile));
  }
  // Without a PostgreSQL connection string only the SQLite sample runs.
  if (testenv::postgresConnectionString().isEmpty())
    return;
  SCOPED_TRACE("PostgreSQL sample");
  PostgresDatabase sourceDatabase;
  Exec(*sourceDatabase.connection, schemafixtures::PostgresSample());
  Schema source(std::move(sourceDatabase.connection), u"postgresql.xml"_s);
  EXPECT_TEXT(source.Messages(), QString());
  const QString script = Script(source.root.get(), u"CREATE"_s);
  PostgresDatabase targetDatabase;
  EXPECT_TEXT(RunScript(*targetDatabase.connection, script), QStringList()) << script.toStdString();
  Schema rebuilt(std::move(targetDatabase.connection), u"postgresql.xml"_s);
  EXPECT_TEXT(rebuilt.Messages(), QString());
  EXPECT_TEXT(Dump(rebuilt.root.get(), Volatile), Dump(source.root.get(), Volatile));
}
