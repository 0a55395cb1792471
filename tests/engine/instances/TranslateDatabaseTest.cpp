// A schema read from one product, translated into the other product's
// definition: its CREATE script runs there without a failing statement, what
// cannot be translated is named on the Errors page, the rows of every table
// follow through a table data transfer, and the database read back after
// reconnecting holds what was translated.
#include "ReverseTestSupport.h"

#include "engine/instances/DataInternal.h"
#include "support/ShippedConnection.h"

#include <QFile>

using namespace Qt::StringLiterals;

using namespace reversetest;

namespace {

// The translated node made from source.
TcData *TranslationOf(TcData *translated, const TcData *source)
{
  // Only the first node whose TranslationSource() is source is kept; the walk still visits the
  // rest of the tree. The result is null when no node was made from source, and both callers read
  // null as "not translated".
  TcData *found = nullptr;
  ForEachData(translated, [&](TcData *node) {
    // Comparing pointers ties the match to the exact source node, so two source tables with the
    // same name in different schemas cannot be confused.
    if (!found && node->TranslationSource() == source)
      found = node;
  });
  return found;
}

// The quoted columns of a table a row can be given: generated ones are
// computed by the target.
QStringList WritableColumns(TcData *table)
{
  // Only the direct items of the table are looked at; items that are not TcData, or whose Name is
  // not COLUMN, are skipped. The columns keep the order of Items(), and that order becomes the
  // select list of the transfer query.
  QStringList columns;
  for (TcBag *item : table->Items())
    if (auto *column = dynamic_cast<TcData *>(item); column && column->Name() == u"COLUMN"_s)
      if (Field(column, u"GENERATED"_s).isEmpty())
        columns << Quoted(Field(column, u"NAME"_s));
  // The names come from the source table's columns, not from its translation, so they must be
  // valid in the source database the query runs on.
  return columns;
}

// Moves the rows of each fixture table from the source database into the
// table translated from it; the problems met, empty when every row arrived.
QStringList TransferTables(const QList<schemafixtures::Rows> &tables, TcData *sourceRoot, TcConnection &from,
                           bool fromPostgres, TcData *translated, TcConnection &to, const TcMetaData *target)
{
  // Problems from all tables are gathered: a table that was not translated, or whose rows failed,
  // does not stop the tables after it.
  QStringList problems;
  for (const schemafixtures::Rows &rows : tables) {
    // The lookup key is schema and table joined by a dot, as in "public.customer" or "Sales
    // Dept.customer".
    TcData *table = FindDisplayed(sourceRoot, rows.Schema + u'.' + rows.Table);
    TcData *copy = table ? TranslationOf(translated, table) : nullptr;
    // A source table that cannot be found and one that has no translation give the same message,
    // and no query is run for either.
    if (!copy) {
      problems << u"%1.%2 was not translated"_s.arg(rows.Schema, rows.Table);
      continue;
    }
    // A table's own rows: those of its children and partitions go with them.
    const QString query = u"SELECT %1 FROM %2%3.%4"_s.arg(WritableColumns(table).join(u", "_s),
                                                          fromPostgres ? u"ONLY "_s : QString(),
                                                          Quoted(rows.Schema), Quoted(rows.Table));
    // The target table is named by the translation's own names: the schema comes from the NAME of
    // the copy's owner and the table from the copy's NAME. These can differ from the source names,
    // as public becomes main in SQLite.
    problems +=
        TransferRows(from, query, to, {Field(copy->DataOwner(), u"NAME"_s), Field(copy, u"NAME"_s)}, target);
  }
  // An empty list means every fixture table was found, translated and given its rows.
  return problems;
}

// The rows of each fixture table as the target database holds them, under the
// translated schema names.
QStringList CheckTables(const QList<schemafixtures::Rows> &tables, TcData *sourceRoot, TcData *translated,
                        TcConnection &connection, bool postgres)
{
  // Unlike TransferTables, a table with no translation is skipped silently here; TransferTables
  // already reports it.
  QStringList problems;
  for (const schemafixtures::Rows &rows : tables) {
    TcData *copy = TranslationOf(translated, FindDisplayed(sourceRoot, rows.Schema + u'.' + rows.Table));
    // Rows are compared under the translated schema and table names, in the database that was read
    // back.
    if (copy)
      problems += DifferingRows(connection, Field(copy->DataOwner(), u"NAME"_s), Field(copy, u"NAME"_s), rows,
                                postgres);
  }
  // Empty when every translated fixture table holds the expected rows.
  return problems;
}

} // namespace

// A SQLite fixture with rows is read, translated into PostgreSQL terms, created on a fresh
// PostgreSQL database, filled by transfer, and then read back on a new connection to check types,
// generated columns, keys, views, indexes and links.
TEST(TranslateDatabase, SqliteIntoPostgres)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  auto connection = SqliteFixture(folder);
  InsertRows(*connection, schemafixtures::SqliteRows(), false);
  // The connection is moved into the Schema; from here on the source database is reached through
  // source.connection, as the transfer below does.
  Schema source(std::move(connection), u"sqlite.xml"_s);
  // The source must be read without messages, so that every message checked below comes from the
  // translation alone.
  ASSERT_EQ(source.Messages(), QString());

  PostgresDatabase database;
  auto target = ShippedDefinition(u"postgresql.xml"_s, database.connection.get());
  // The translation reports what it changes or leaves out on the target definition, which is why
  // the expected messages are read from *target and not from the source.
  auto translated = Translated(target.get(), source.root.get());
  // The list is compared whole, so any new or missing message fails the test, not just a changed
  // one.
  EXPECT_TEXT(
      MessageLines(*target),
      QStringList({
          "The collation NOCASE of column public.customer.name has no PostgreSQL counterpart; the column "
          "uses "
          "the default collation.",
          "The collation NOCASE of index public.ix_lower_name has no PostgreSQL counterpart; the index uses "
          "the default collation.",
          "Trigger trg order on public.order is written for another product; it is not translated.",
          "Virtual table main.notes has no counterpart in PostgreSQL; it is not translated.",
      }));

  // The translation is in PostgreSQL's terms; 64-bit integers stay 64-bit.
  TcData *customer = FindDisplayed(translated.get(), u"public.customer"_s);
  // Each expected text spans lines with four spaces of indent, so it also checks that the fields
  // sit next to each other in the dump: for id, DATATYPE=bigint, then IDENTITY=d, then NAME=id.
  const QString columns = Dump(customer);
  for (const char *expected :
       {"DATATYPE=bigint\n    IDENTITY=d\n    NAME=id", "DATATYPE=boolean\n    DEFAULT=true",
        "DATATYPE=timestamp without time zone\n    DEFAULT=LOCALTIMESTAMP(0)", "DATATYPE=varchar(100)"})
    EXPECT_TRUE(columns.contains(QString::fromUtf8(expected))) << expected << "\n" << columns.toStdString();
  // A table name with a blank, "order item", must keep its column types through translation.
  EXPECT_TRUE(Dump(FindDisplayed(translated.get(), u"public.order item"_s)).contains("DATATYPE=varchar(20)"));

  const QString script = Script(translated.get(), u"CREATE"_s);
  // The script is printed with a failure, so a statement that PostgreSQL rejects can be seen in
  // full.
  EXPECT_TEXT(RunScript(*database.connection, script), QStringList()) << script.toStdString();
  // The rows go through a second connection made from the connection string plus an extra setting;
  // it is destroyed at reset below, before the read-back connection is made.
  auto writer = Connect(database.ConnectionString() + u"Protocol=7.4-0;"_s);
  // False: the source is SQLite, so the transfer query has no ONLY.
  EXPECT_TEXT(TransferTables(schemafixtures::SqliteRows(), source.root.get(), *source.connection, false,
                             translated.get(), *writer, target.get()),
              QStringList());
  writer.reset();

  // Read back on a new connection.
  Schema result(Connect(database.ConnectionString()), u"postgresql.xml"_s);
  // The translated database must read back through the shipped PostgreSQL definition without a
  // message.
  EXPECT_TEXT(result.Messages(), QString());
  EXPECT_TEXT(CheckTables(schemafixtures::SqliteRows(), source.root.get(), translated.get(),
                          *result.connection, true),
              QStringList());
  // The expected texts below are the PostgreSQL spellings of what the source declared, such as the
  // cast form email::text ~~ '%@%'::text.
  TcData *read = FindDisplayed(result.root.get(), u"public.customer"_s);
  const QString back = Dump(read);
  for (const char *expected : {"DATATYPE=bigint\n    IDENTITY=d\n    NAME=id", "GENERATED=(id * 2)",
                               "GENERATED=upper(name)", "EXPRESSION=email::text ~~ '%@%'::text"})
    EXPECT_TRUE(back.contains(QString::fromUtf8(expected))) << expected << "\n" << back.toStdString();
  // The foreign key must come back as deferrable and initially deferred.
  EXPECT_TEXT(Field(FindDisplayed(result.root.get(), u"fk_order_customer"_s), u"DEFERRABLE"_s),
              u"DEFERRED"_s);
  // The view query is compared by its start, in the form PostgreSQL gives it back, with the alias
  // "full name" quoted.
  EXPECT_TRUE(Field(FindDisplayed(result.root.get(), u"public.big customers"_s), u"DEFINITION"_s)
                  .startsWith(u"SELECT c.id,\n    c.name AS \"full name\","_s));
  EXPECT_TRUE(
      Dump(FindDisplayed(result.root.get(), u"public.ix_lower_name"_s)).contains("EXPRESSION=lower(name)"));
  // A table of the SQLite schema aux must be found in a PostgreSQL schema of the same name.
  EXPECT_TRUE(FindDisplayed(result.root.get(), u"aux.shops"_s));
  // Every link between objects is listed, including those named with non-ASCII letters and blanks;
  // a missing or extra link fails the test.
  EXPECT_TEXT(Links(result.root.get()), QStringList({
                                            "Käse_cust_fkey -> public.customer",
                                            "aux.ix_shop_region -> aux.shop table",
                                            "aux.shops -> aux.region",
                                            "aux.shops -> aux.shop table",
                                            "fk_order_customer -> public.customer",
                                            "order item_order id_region_fkey -> public.order",
                                            "public.big customers -> public.customer",
                                            "public.big customers -> public.order",
                                            "public.ix order note -> public.order",
                                            "public.ix_kase_kind -> public.Käse",
                                            "public.ix_lower_name -> public.customer",
                                            "public.v2 -> public.big customers",
                                            "shop table_region_fkey -> aux.region",
                                        }));
}

// A PostgreSQL fixture with rows, plus a view that reads across schemas, is translated into
// SQLite; public goes to the main file, other schemas to their own files, and the result is read
// back through the profile.
TEST(TranslateDatabase, PostgresIntoSqlite)
{
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase database;
  // The fixture schema is built before the rows are inserted, and both happen before the Schema
  // below takes over the connection.
  Exec(*database.connection, schemafixtures::PostgresSchema());
  // A view of one schema that reads a table of another.
  Exec(*database.connection, u"CREATE VIEW \"Sales Dept\".main_customers AS SELECT s.id, c.name FROM \"Sales "
                             "Dept\".customer s JOIN public.customer c ON c.id = s.main_id"_s);
  InsertRows(*database.connection, schemafixtures::PostgresRows(), true);
  // After the move, database.connection no longer holds the connection; the source is reached
  // through source.connection.
  Schema source(std::move(database.connection), u"postgresql.xml"_s);
  ASSERT_EQ(source.Messages(), QString());

  const QString folder = testenv::scratchDir();
  auto connection = NewSqlite(folder + "/target.db");
  // The target definition is bound to the SQLite connection of target.db, which the CREATE script
  // then runs on.
  auto target = ShippedDefinition(u"sqlite.xml"_s, connection.get());
  auto translated = Translated(target.get(), source.root.get());
  // Every object that cannot be carried over is named once, whether it is dropped, made without a
  // part, or split, as the partitioned measure table is.
  EXPECT_TEXT(
      MessageLines(*target),
      QStringList({
          "Aggregate public.total(integer) has no counterpart in SQLite; it is not translated.",
          "Exclusion constraint no_double_booking of public.booking has no counterpart in SQLite; it is not "
          "translated.",
          "Extension btree_gist has no counterpart in SQLite; it is not translated.",
          "Extension citext has no counterpart in SQLite; it is not translated.",
          "Foreign key customer_main_id_fkey of Sales Dept.customer refers to a table of schema main; SQLite "
          "keys stay within one schema, so the key is not translated.",
          "Function public.add it(a integer, b integer) has no counterpart in SQLite; it is not translated.",
          "Function public.bump_balance() has no counterpart in SQLite; it is not translated.",
          "Function public.calls_later() has no counterpart in SQLite; it is not translated.",
          "Function public.defined_later() has no counterpart in SQLite; it is not translated.",
          "Function public.next_code() has no counterpart in SQLite; it is not translated.",
          "Index main.ix_totals belongs to customer_totals, which is not translated; neither is the index.",
          "Materialized view public.customer_totals has no counterpart in SQLite; it is not translated.",
          "Parent table parent of public.child has no counterpart in SQLite; it is not translated.",
          "Sequence public.customer_id_seq has no counterpart in SQLite; it is not translated.",
          "Sequence public.invoice_no has no counterpart in SQLite; it is not translated.",
          "Table main.measure is partitioned by RANGE (at); SQLite has no partitioning, so the table and "
          "each of its partitions become tables of their own.",
          "Table main.scratch is unlogged; SQLite has no unlogged tables, so the table is made as an "
          "ordinary "
          "one.",
          "The default next_code() of column main.customer.code has no SQLite form; the column is made "
          "without it.",
          "The default nextval('invoice_no'::regclass) of column main.order.invoice has no SQLite form; the "
          "column is made without it.",
          "The query of view main.sums calls add it, total, which SQLite does not have; the view is not "
          "translated.",
          "Trigger trg order on main.order is written for another product; it is not translated.",
          "Type public.addr has no counterpart in SQLite; it is not translated.",
          "Type public.mood has no counterpart in SQLite; it is not translated.",
          "Type public.posint has no counterpart in SQLite; it is not translated.",
          "View Sales Dept.main_customers reads tables or views of schema public; a SQLite view reads only "
          "its "
          "own database, so the view is not translated.",
      }));

  // public lands in main; the other schemas in files beside it.
  const QString script = Script(translated.get(), u"CREATE"_s);
  EXPECT_TEXT(RunScript(*connection, script), QStringList()) << script.toStdString();
  // The schema's file is named after the schema as it stands, blank included.
  EXPECT_TRUE(QFile::exists(folder + "/Sales Dept.db"));
  // True: the source is PostgreSQL, so each table's rows are read with ONLY, leaving out those of
  // its children and partitions.
  EXPECT_TEXT(TransferTables(schemafixtures::PostgresRows(), source.root.get(), *source.connection, true,
                             translated.get(), *connection, target.get()),
              QStringList());
  // The SQLite connection is closed before the database is opened again through the profile.
  connection.reset();

  // Read back on a new connection through the target's profile, which
  // attaches the schema files beside it again.
  Schema result(testenv::connectThroughProfile(
                    u"sqlite.xml"_s, {{u"Database"_s, folder + "/target.db"},
                                      {u"Attach"_s, QString::fromUtf8("Sales Dept; Ünïcode \"q\"")}}),
                u"sqlite.xml"_s);
  // The attach list names the schema files with semicolons between them; the read must give no
  // message even for a name with non-ASCII letters and a double quote.
  EXPECT_TEXT(result.Messages(), QString());
  EXPECT_TEXT(CheckTables(schemafixtures::PostgresRows(), source.root.get(), translated.get(),
                          *result.connection, false),
              QStringList());
  const QString customer = Dump(FindDisplayed(result.root.get(), u"main.customer"_s));
  // The PostgreSQL types of customer must come back in their SQLite forms, and the enum column
  // mood as TEXT with its default 'ok'.
  for (const char *expected :
       {"DATATYPE=INTEGER\n    IDENTITY=d\n    NAME=id", "DATATYPE=DATETIME", "DATATYPE=REAL",
        "DATATYPE=BLOB", "DATATYPE=TEXT\n    DEFAULT='ok'\n    NAME=mood"})
    EXPECT_TRUE(customer.contains(QString::fromUtf8(expected))) << expected << "\n" << customer.toStdString();
  // The enum's values are kept as a check that lists them, so SQLite still limits the column to
  // 'sad', 'ok' and 'happy'.
  EXPECT_TRUE(customer.contains("EXPRESSION=mood IN ('sad', 'ok', 'happy')")) << customer.toStdString();
  EXPECT_TRUE(FindDisplayed(result.root.get(), u"Sales Dept.shops"_s));
  // Reading shops in the attached schema must run without a failing line.
  EXPECT_TEXT(RunScript(*result.connection, u"SELECT * FROM \"Sales Dept\".shops"_s), QStringList());
  // Partition measure_2024 is read back as a table of its own in main, as the message about
  // partitioning says.
  EXPECT_TRUE(FindDisplayed(result.root.get(), u"main.measure_2024"_s));
  // A schema whose name holds non-ASCII letters and a double quote must survive both the file name
  // and the attach.
  EXPECT_TRUE(FindDisplayed(result.root.get(), QString::fromUtf8("Ünïcode \"q\".straße")));
}

// Both sample schemas are translated each way without rows; each half checks that the script runs
// and that a view can be found after reading back.
TEST(TranslateDatabase, SamplesTranslateBothWays)
{
  TABULEX_REQUIRE_POSTGRES();
  {
    // The braces end this half's source, database and target before the second half makes its own.
    SCOPED_TRACE("SQLite sample into PostgreSQL");
    auto connection = NewSqlite(testenv::scratchDir() + "/sample.db");
    Exec(*connection, schemafixtures::SqliteSample());
    Schema source(std::move(connection), u"sqlite.xml"_s);
    PostgresDatabase database;
    auto target = ShippedDefinition(u"postgresql.xml"_s, database.connection.get());
    auto translated = Translated(target.get(), source.root.get());
    // The SQLite sample translates into PostgreSQL without a single message.
    EXPECT_TEXT(MessageLines(*target), QStringList());
    const QString script = Script(translated.get(), u"CREATE"_s);
    EXPECT_TEXT(RunScript(*database.connection, script), QStringList()) << script.toStdString();
    Schema result(Connect(database.ConnectionString()), u"postgresql.xml"_s);
    EXPECT_TEXT(result.Messages(), QString());
    EXPECT_TRUE(FindDisplayed(result.root.get(), u"public.AlbumLength"_s));
  }
  // This trace stays in effect to the end of the test, so failures below name the second
  // direction.
  SCOPED_TRACE("PostgreSQL sample into SQLite");
  PostgresDatabase database;
  Exec(*database.connection, schemafixtures::PostgresSample());
  Schema source(std::move(database.connection), u"postgresql.xml"_s);
  const QString file = testenv::scratchDir() + "/sample.db";
  auto connection = NewSqlite(file);
  auto target = ShippedDefinition(u"sqlite.xml"_s, connection.get());
  auto translated = Translated(target.get(), source.root.get());
  // The messages are compared in full, so a change in what the sample loses fails here.
  EXPECT_TEXT(
      MessageLines(*target),
      QStringList({
          "Function public.last_updated() has no counterpart in SQLite; it is not translated.",
          "Index main.film_fulltext_idx uses the access method gist, which SQLite does not have; it is not "
          "translated.",
          "Index main.rental_category belongs to rental_by_category, which is not translated; neither is the "
          "index.",
          "Materialized view public.rental_by_category has no counterpart in SQLite; it is not translated.",
          "Sequence public.actor_actor_id_seq has no counterpart in SQLite; it is not translated.",
          "Sequence public.customer_customer_id_seq has no counterpart in SQLite; it is not translated.",
          "Sequence public.film_film_id_seq has no counterpart in SQLite; it is not translated.",
          "Sequence public.language_language_id_seq has no counterpart in SQLite; it is not translated.",
          "Sequence public.rental_rental_id_seq has no counterpart in SQLite; it is not translated.",
          "Trigger last_updated on main.actor is written for another product; it is not translated.",
          "Trigger last_updated on main.film is written for another product; it is not translated.",
          "Type public.mpaa_rating has no counterpart in SQLite; it is not translated.",
          "Type public.year has no counterpart in SQLite; it is not translated.",
      }));
  const QString script = Script(translated.get(), u"CREATE"_s);
  EXPECT_TEXT(RunScript(*connection, script), QStringList()) << script.toStdString();
  // The connection is closed so the file can be opened again as a new database connection.
  connection.reset();
  // The translated file is read back on its own, with nothing attached to it.
  Schema result(NewSqlite(file), u"sqlite.xml"_s);
  EXPECT_TEXT(result.Messages(), QString());
  EXPECT_TRUE(FindDisplayed(result.root.get(), u"main.actor_info"_s));
}

// An application's schema loaded as its dump is, with psql: every statement
// of its translation runs on SQLite, each piece SQLite cannot hold (a check,
// default, index or view written with PostgreSQL's jsonb, hstore, pattern or
// array operators; row security and its policies, a view's options, a key's
// INCLUDE columns, an unlogged sequence) is named and left out, names SQLite keeps as words of its
// own are quoted where views and expressions use them, and a new connection
// sees every table and view that was translated, with the rows moved across.
TEST(TranslateDatabase, ApplicationDumpIntoSqliteAccountsForEveryStatement)
{
  // The same database is loaded from a dump, translated into SQLite, filled by transfer and read
  // back with two schemas attached.
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase database;
  // The dump is loaded with psql, and any output from it fails the test before anything is read.
  ASSERT_EQ(Text(testenv::loadWithPsql(database.ConnectionString(), schemafixtures::PostgresDump())), "");
  Schema source(std::move(database.connection), u"postgresql.xml"_s);

  const QString folder = testenv::scratchDir();
  auto connection = NewSqlite(folder + "/target.db");
  auto target = ShippedDefinition(u"sqlite.xml"_s, connection.get());
  // The source definition's messages come first in the comparison, so a message from reading the
  // dump would show up as an extra line.
  auto translated = Translated(target.get(), source.root.get());
  // Reading the source leaves nothing out; the translation names what it does.
  EXPECT_TEXT(
      MessageLines(*source.definition) + MessageLines(*target),
      QStringList({
          "Extension hstore has no counterpart in SQLite; it is not translated.",
          "Function audit.log_change() has no counterpart in SQLite; it is not translated.",
          "Index app.account_lang is written in terms SQLite does not have; it is not translated.",
          "Index app.account_named is written in terms SQLite does not have; it is not translated.",
          "Index app.account_profile_gin uses the access method gin, which SQLite does not have; it is not "
          "translated.",
          "Row security policy project_insert has no counterpart in SQLite; it is not translated.",
          "Row security policy project_owner has no counterpart in SQLite; it is not translated.",
          "Sequence app.issue_id_seq has no counterpart in SQLite; it is not translated.",
          "Sequence app.ticket_seq has no counterpart in SQLite; it is not translated.",
          "Table app.project forces row security on its owner; SQLite has no row security, so the table is "
          "made without it.",
          "Table app.project has row security enabled; SQLite has no row security, so the table is made "
          "without it.",
          "Table audit.event is partitioned by RANGE (at); SQLite has no partitioning, so the table and each "
          "of its partitions become tables of their own.",
          "The check account_handle_at of app.account is written in terms SQLite does not have; it is not "
          "translated.",
          "The check account_lang of app.account is written in terms SQLite does not have; it is not "
          "translated.",
          "The check account_profile_keys of app.account is written in terms SQLite does not have; it is not "
          "translated.",
          "The check account_profile_name of app.account is written in terms SQLite does not have; it is not "
          "translated.",
          "The check account_profile_object of app.account is written in terms SQLite does not have; it is "
          "not translated.",
          "The check account_roles of app.account is written in terms SQLite does not have; it is not "
          "translated.",
          "The check account_settings_any of app.account is written in terms SQLite does not have; it is not "
          "translated.",
          "The check account_tags of app.account is written in terms SQLite does not have; it is not "
          "translated.",
          "The check event_payload of audit.event is written in terms SQLite does not have; it is not "
          "translated.",
          "The check issue_data of app.issue is written in terms SQLite does not have; it is not translated.",
          "The check project_labels of app.project is written in terms SQLite does not have; it is not "
          "translated.",
          "The check project_meta of app.project is written in terms SQLite does not have; it is not "
          "translated.",
          "The check project_name of app.project is written in terms SQLite does not have; it is not "
          "translated.",
          "The condition (email ~* '^[^@]+@[^@]+$'::text) the type of column app.account.email sets has no "
          "SQLite form; it is left out.",
          "The default ('{\"k\": \"x\"}'::jsonb ->> 'k'::text) of column app.project.kind has no SQLite "
          "form; the column is made without it.",
          "The default CURRENT_USER of column audit.event.actor has no SQLite form; the column is made "
          "without it.",
          "The default CURRENT_USER of column audit.event_2024.actor has no SQLite form; the column is made "
          "without it.",
          "The default CURRENT_USER of column audit.event_rest.actor has no SQLite form; the column is made "
          "without it.",
          "The default jsonb_build_object('v', 1) of column app.project.meta has no SQLite form; the column "
          "is made without it.",
          "The query of view app.handles_in_byte_order is written in terms SQLite does not have; the view "
          "is not translated.",
          "The query of view app.named_accounts is written in terms SQLite does not have; the view is not "
          "translated.",
          "The query of view app.versioned_projects is written in terms SQLite does not have; the view is "
          "not translated.",
          "The query of view audit.kinds is written in terms SQLite does not have; the view is not "
          "translated.",
          "The unique constraint project_owner_id_name_state_key of app.project carries state beside its key "
          "(INCLUDE); SQLite has no such columns, so the constraint is made without them.",
          "Trigger project_audit on app.project is written for another product; it is not translated.",
          "Type app.email has no counterpart in SQLite; it is not translated.",
          "Type app.state has no counterpart in SQLite; it is not translated.",
          "View app.open_projects has the options security_invoker=true; SQLite views have none, so the view "
          "is made without them.",
      }));

  const QString script = Script(translated.get(), u"CREATE"_s);
  // The whole CREATE script must run on SQLite without a failing line, even after every dropped
  // piece.
  EXPECT_TEXT(RunScript(*connection, script), QStringList()) << script.toStdString();
  // True: the source is PostgreSQL, so the rows of audit.event's partitions are moved with those
  // tables and not again with their parent.
  EXPECT_TEXT(TransferTables(schemafixtures::PostgresDumpRows(), source.root.get(), *source.connection, true,
                             translated.get(), *connection, target.get()),
              QStringList());
  // The connection is closed before reopening through the profile, which attaches the files of
  // schemas app and audit.
  connection.reset();

  Schema result(testenv::connectThroughProfile(u"sqlite.xml"_s, {{u"Database"_s, folder + "/target.db"},
                                                                 {u"Attach"_s, u"app; audit"_s}}),
                u"sqlite.xml"_s);
  // The translated database must read back without a message.
  EXPECT_TEXT(result.Messages(), QString());
  // The lists of tables and views read back and of those translated must match exactly: nothing
  // may be missing and nothing added.
  EXPECT_TEXT(TablesAndViews(result.root.get()), TablesAndViews(translated.get()));
  // False: the target is SQLite, which is passed to the row comparison for each fixture table.
  EXPECT_TEXT(CheckTables(schemafixtures::PostgresDumpRows(), source.root.get(), translated.get(),
                          *result.connection, false),
              QStringList());
  // The views that name such columns read on SQLite.
  EXPECT_TEXT(RunScript(*result.connection,
                        u"SELECT \"commit\", \"references\", \"transaction\", issue_commit, "
                        "\"update\" FROM app.project_commits\u00b6"
                        "SELECT \"order\", \"group\", \"set\" FROM app.account_order"_s),
              QStringList());
}
