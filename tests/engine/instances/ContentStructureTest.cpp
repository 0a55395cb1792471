// What moving a database through an export file brings along besides rows:
// sequences, identity and generated columns, foreign keys (in a cycle too),
// indexes and column types, into an empty database of either product, read
// back after reconnecting. And the translation of types, keys and views that
// the import relies on.
#include "ContentTestSupport.h"

using namespace contenttest;

namespace {

// Imports every object of the file with "Create Missing Database Objects";
// the import's log.
QString ImportAll(const QString &connectionString, const QString &definitionFile, const QString &file,
                  bool expectSuccess = true)
{
  Database target(connectionString, definitionFile);
  TcContentImport importer;
  const bool succeeded = contenttest::ImportAll(target, file, importer);
  const QString log = QString::fromUtf8(importer.Log());
  EXPECT_EQ(succeeded, expectSuccess) << log.toStdString();
  EXPECT_EQ(importer.FailedObjects() == 0, expectSuccess) << log.toStdString();
  return log;
}

// Every row of the query, as text.
QStringList Lines(TcConnection &connection, const QString &query)
{
  return RowTexts(connection, query);
}

// PostgreSQL's own account of the tables of the given schemas: columns with
// type, identity, generation and default; constraints; indexes. Schema
// names are taken out, so a table that moved to another schema compares
// equal.
QStringList PostgresStructure(TcConnection &connection, const QString &schemas)
{
  QStringList lines = Lines(
      connection,
      uR"(SELECT 'column ' || c.relname || '.' || a.attname || ' ' || format_type(a.atttypid, a.atttypmod)
  || ' notnull=' || a.attnotnull || ' identity=' || a.attidentity::text || ' generated=' || a.attgenerated::text
  || ' default=' || coalesce(pg_get_expr(d.adbin, d.adrelid), '')
FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace
LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
WHERE c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped AND n.nspname IN (%1)
UNION ALL
SELECT 'constraint ' || c.relname || ' ' || k.conname || ' ' || pg_get_constraintdef(k.oid)
FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid JOIN pg_namespace n ON n.oid = c.relnamespace
WHERE n.nspname IN (%1)
UNION ALL
SELECT 'index ' || indexdef FROM pg_indexes WHERE schemaname IN (%1))"_s.arg(schemas));
  for (QString &line : lines)
    line.remove(u"app."_s).remove(u"public."_s);
  lines.sort();
  return lines;
}

} // namespace

// Into an empty PostgreSQL database, from PostgreSQL: a serial key, an
// identity column that is always generated, a stored generated column,
// foreign keys in a cycle, indexes, and a second schema the target lacks
// (its tables land in the target's default schema, their sequences with
// them).
TEST(ContentStructure, PostgresSchemaArrivesWhole)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  PostgresDatabase source;
  Exec(*source.connection, uR"(CREATE SCHEMA app
--
CREATE TABLE public.parent (id serial PRIMARY KEY, name text NOT NULL, child_id integer, small smallint, price numeric(10,2))
--
CREATE TABLE app.child (id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY, parent_id integer NOT NULL REFERENCES public.parent (id),
  amount numeric(10,2), doubled numeric GENERATED ALWAYS AS (amount * 2) STORED, code varchar(12), ticket serial)
--
ALTER TABLE public.parent ADD CONSTRAINT parent_child_fk FOREIGN KEY (child_id) REFERENCES app.child (id)
--
CREATE INDEX child_code ON app.child (code)
--
CREATE TABLE public.solo (id serial PRIMARY KEY, v text)
--
INSERT INTO public.solo (v) VALUES ('one'), ('two')
--
CREATE UNIQUE INDEX parent_name ON public.parent (lower(name))
--
INSERT INTO public.parent (name, small, price) VALUES ('a', 1, 1.10), ('b', 2, 2.20), ('c', 3, 3.30)
--
INSERT INTO app.child (parent_id, amount, code) VALUES (1, 1.50, 'x'), (3, 2.25, 'y')
--
UPDATE public.parent SET child_id = 2 WHERE id = 1
--
SELECT setval('public.parent_id_seq', 7))"_s);
  QString file;
  {
    Database explored(source.ConnectionString(), u"postgresql.xml"_s);
    file = ExportAll(explored, folder + u"/pg.export"_s);
  }

  PostgresDatabase target;
  const QString log = ImportAll(target.ConnectionString(), u"postgresql.xml"_s, file);
  EXPECT_TRUE(log.endsWith(u"Import was Successful.\r\n"_s)) << log.toStdString();
  target.connection.reset();

  std::unique_ptr<TcConnection> from = Connect(source.ConnectionString());
  std::unique_ptr<TcConnection> to = Connect(target.ConnectionString());
  EXPECT_TEXT(PostgresStructure(*to, u"'public'"_s), PostgresStructure(*from, u"'public', 'app'"_s));
  const struct
  {
    QString Source;
    QString Target;
  } tables[] = {{u"public.parent"_s, u"public.parent"_s},
                {u"app.child"_s, u"public.child"_s},
                {u"public.solo"_s, u"public.solo"_s}};
  for (const auto &table : tables)
    EXPECT_TEXT(Lines(*to, u"SELECT t::text FROM %1 t ORDER BY 1"_s.arg(table.Target)),
                Lines(*from, u"SELECT t::text FROM %1 t ORDER BY 1"_s.arg(table.Source)))
        << table.Source.toStdString();
  // The sequences go on past the rows: a serial key at least past the
  // highest, identity and a second serial column of the other schema too.
  const struct
  {
    QString Table;
    QString Column;
    int Least;
  } sequences[] = {{u"parent"_s, u"id"_s, 4}, {u"child"_s, u"id"_s, 3}, {u"child"_s, u"ticket"_s, 3}};
  for (const auto &sequence : sequences) {
    const QStringList next = Lines(*to, u"SELECT nextval(pg_get_serial_sequence('public.%1', '%2'))"_s.arg(
                                            sequence.Table, sequence.Column));
    ASSERT_EQ(next.size(), 1);
    EXPECT_GE(next[0].toInt(), sequence.Least)
        << sequence.Table.toStdString() << "." << sequence.Column.toStdString();
  }
  // New rows take their keys from the sequences, and the keys hold.
  EXPECT_TEXT(RunScript(*to, u"INSERT INTO public.parent (name) VALUES ('d')\u00b6"
                             "INSERT INTO public.child (parent_id, amount) VALUES (1, 4)"_s),
              QStringList());
  EXPECT_FALSE(RunScript(*to, u"INSERT INTO public.child (parent_id) VALUES (99)"_s).isEmpty());
  EXPECT_FALSE(RunScript(*to, u"INSERT INTO public.parent (name) VALUES ('A')"_s).isEmpty());
  to.reset();

  // Made again over itself: the drop takes the table's own sequence with
  // it, and the import makes it anew.
  {
    Database again(target.ConnectionString(), u"postgresql.xml"_s);
    TcContentImport importer;
    importer.SetConnection(again.Connection.get());
    importer.SetMetaData(again.Definition.get());
    importer.SetTargetData(again.Root.get());
    QString error;
    ASSERT_TRUE(importer.ReadExportFile(file, &error)) << error.toStdString();
    for (int i = 0; i < importer.Imports().GetCount(); ++i)
      if (TcImport *item = importer.Import(i); item->Name() == u"public.solo"_s) {
        EXPECT_TRUE(item->Flags & eifExists);
        item->Flags |= eifChosen | eifCreate;
      }
    EXPECT_TRUE(importer.Run(file, u"100"_s, true, {}, &error)) << importer.Log().toStdString();
  }
  to = Connect(target.ConnectionString());
  EXPECT_TEXT(Lines(*to, u"SELECT t::text FROM public.solo t ORDER BY 1"_s),
              QStringList({u"(1,one)"_s, u"(2,two)"_s}));
  EXPECT_TEXT(Lines(*to, u"SELECT nextval('public.solo_id_seq')"_s), QStringList({u"3"_s}));
}

// A sequence that no column owns, drawn on by tables of two schemas: the
// import makes it once, in the schema its own schema maps to, and the
// defaults of both tables name it there; it goes on past every key.
TEST(ContentStructure, SharedSequenceFollowsItsSchema)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  PostgresDatabase source;
  Exec(*source.connection, uR"(CREATE SCHEMA app
--
CREATE SCHEMA other
--
CREATE SEQUENCE other.shared START 100
--
CREATE TABLE app.first (id bigint PRIMARY KEY DEFAULT nextval('other.shared'), v text)
--
CREATE TABLE other.second (id bigint PRIMARY KEY DEFAULT nextval('other.shared'::regclass), v text)
--
INSERT INTO app.first (v) VALUES ('a'), ('b')
--
INSERT INTO other.second (v) VALUES ('c')
--
INSERT INTO app.first (v) VALUES ('d'))"_s);
  QString file;
  {
    Database explored(source.ConnectionString(), u"postgresql.xml"_s);
    file = ExportAll(explored, folder + u"/shared.export"_s);
  }
  const struct
  {
    const char *Label;
    QString Setup;
    QStringList Defaults;
    QString Sequence;
  } cases[] = {
      // Neither schema is there: both become the default schema.
      {"into public",
       {},
       {u"public.first nextval('shared'::regclass)"_s, u"public.second nextval('shared'::regclass)"_s},
       u"public.shared"_s},
      // The sequence's schema is there: it and the second table stay in it.
      {"into public and other",
       u"CREATE SCHEMA other"_s,
       {u"other.second nextval('other.shared'::regclass)"_s,
        u"public.first nextval('other.shared'::regclass)"_s},
       u"other.shared"_s},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Label);
    PostgresDatabase target;
    if (!c.Setup.isEmpty())
      Exec(*target.connection, c.Setup);
    const QString log = ImportAll(target.ConnectionString(), u"postgresql.xml"_s, file);
    EXPECT_TRUE(log.endsWith(u"Import was Successful.\r\n"_s)) << log.toStdString();
    target.connection.reset();
    std::unique_ptr<TcConnection> to = Connect(target.ConnectionString());
    EXPECT_TEXT(Lines(*to, uR"(SELECT table_schema || '.' || table_name || ' ' || column_default
FROM information_schema.columns WHERE column_default IS NOT NULL ORDER BY 1)"_s),
                c.Defaults);
    EXPECT_TEXT(
        Lines(*to, u"SELECT sequence_schema || '.' || sequence_name FROM information_schema.sequences"_s),
        QStringList{c.Sequence});
    EXPECT_TEXT(
        Lines(*to, u"SELECT id, v FROM (SELECT * FROM public.first UNION ALL SELECT * FROM %1.second) t "
                   "ORDER BY 1"_s.arg(c.Sequence.section(u'.', 0, 0))),
        QStringList({u"100|a"_s, u"101|b"_s, u"102|c"_s, u"103|d"_s}));
    // The next value is the source's next one, so new rows of either table
    // get keys of their own.
    EXPECT_TEXT(Lines(*to, u"SELECT nextval('%1')"_s.arg(c.Sequence)), QStringList{u"104"_s});
    EXPECT_TEXT(RunScript(*to, u"INSERT INTO public.first (v) VALUES ('e')"_s), QStringList());
  }
}

// Columns of an enum, a domain over it, a domain with a check and arrays of
// the enum move with their types: into a database without their schema, the
// types are made in the default schema and the columns name them there; into
// one that has it, they stay in it.
TEST(ContentStructure, EnumAndDomainColumnsMoveWithTheirTypes)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  PostgresDatabase source;
  Exec(*source.connection, uR"(CREATE SCHEMA sa
--
CREATE TYPE sa.mood AS ENUM ('sad', 'ok', 'happy')
--
CREATE DOMAIN sa.feeling AS sa.mood DEFAULT 'ok'
--
CREATE DOMAIN sa.posint AS integer CONSTRAINT posint_check CHECK (VALUE > 0)
--
CREATE TABLE sa.visit (id serial PRIMARY KEY, mood sa.mood NOT NULL, felt sa.feeling, n sa.posint, moods sa.mood[])
--
INSERT INTO sa.visit (mood, felt, n, moods) VALUES ('sad', 'happy', 3, '{ok,sad}'), ('ok', DEFAULT, NULL, NULL))"_s);
  QString file;
  {
    Database explored(source.ConnectionString(), u"postgresql.xml"_s);
    file = ExportAll(explored, folder + u"/types.export"_s);
  }
  std::unique_ptr<TcConnection> from = Connect(source.ConnectionString());
  const QString rows = u"SELECT t::text FROM %1.visit t ORDER BY 1"_s;
  const QString types = uR"(SELECT n.nspname || '.' || t.typname || ' ' || t.typtype::text
  || CASE WHEN t.typtype = 'd' THEN ' ' || format_type(t.typbasetype, t.typtypmod) ELSE '' END FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace
WHERE t.typtype IN ('e', 'd') AND n.nspname NOT IN ('pg_catalog', 'information_schema') ORDER BY 1)"_s;
  const struct
  {
    const char *Label;
    QString Setup;
    QString Schema;
    QStringList Types;
  } cases[] = {
      {"into public",
       {},
       u"public"_s,
       {u"public.feeling d mood"_s, u"public.mood e"_s, u"public.posint d integer"_s}},
      {"into sa",
       u"CREATE SCHEMA sa"_s,
       u"sa"_s,
       {u"sa.feeling d sa.mood"_s, u"sa.mood e"_s, u"sa.posint d integer"_s}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Label);
    PostgresDatabase target;
    if (!c.Setup.isEmpty())
      Exec(*target.connection, c.Setup);
    const QString log = ImportAll(target.ConnectionString(), u"postgresql.xml"_s, file);
    EXPECT_TRUE(log.endsWith(u"Import was Successful.\r\n"_s)) << log.toStdString();
    target.connection.reset();
    std::unique_ptr<TcConnection> to = Connect(target.ConnectionString());
    EXPECT_TEXT(Lines(*to, types), c.Types);
    EXPECT_TEXT(Lines(*to, rows.arg(c.Schema)), Lines(*from, rows.arg(u"sa"_s)));
    // The domain's check holds on the target.
    EXPECT_FALSE(
        RunScript(*to, u"INSERT INTO %1.visit (mood, n) VALUES ('ok', 0)"_s.arg(c.Schema)).isEmpty());
  }
}

// From SQLite into both products: foreign keys (one of them on its own
// table), an index, a generated column and a declared type PostgreSQL does
// not know.
TEST(ContentStructure, SqliteSchemaArrivesInBothProducts)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  const QString sourcePath = folder + u"/source.db"_s;
  {
    std::unique_ptr<TcConnection> seed = Connect(SqliteConnection(sourcePath));
    Exec(
        *seed,
        uR"(CREATE TABLE author (id INTEGER PRIMARY KEY, name TEXT NOT NULL, initials TEXT GENERATED ALWAYS AS (substr(name, 1, 1)) VIRTUAL, note BLOB SUB_TYPE TEXT)
--
CREATE TABLE book (id INTEGER PRIMARY KEY, author_id INTEGER REFERENCES author (id), title TEXT, sequel_id INTEGER REFERENCES book (id), cover)
--
CREATE INDEX book_title ON book (title)
--
INSERT INTO author (id, name, note) VALUES (1, 'Ann', 'Ann''s note: \x41 \\ )"_s
        u"\u20ac\u4e2d'), (2, 'Bob', NULL)"
        uR"(
--
INSERT INTO book VALUES (1, 1, 'One', 2, 'front \x41'), (2, 1, 'Two', NULL, NULL), (3, 2, 'Three', NULL, ''))"_s);
  }
  QString file;
  {
    Database explored(SqliteConnection(sourcePath), u"sqlite.xml"_s);
    file = ExportAll(explored, folder + u"/sqlite.export"_s);
  }
  const auto rows = [](TcConnection &connection, const QString &table) {
    return Lines(connection, u"SELECT * FROM %1 ORDER BY 1"_s.arg(table));
  };
  std::unique_ptr<TcConnection> from = Connect(SqliteConnection(sourcePath));

  {
    PostgresDatabase target;
    const QString log = ImportAll(target.ConnectionString(), u"postgresql.xml"_s, file);
    // What PostgreSQL has no name for is said once, as translation says it.
    EXPECT_EQ(log.count(u"BLOB SUB_TYPE TEXT"_s), 1) << log.toStdString();
    EXPECT_TRUE(
        log.contains(u"the data type BLOB SUB_TYPE TEXT has no counterpart in PostgreSQL; it becomes text"_s))
        << log.toStdString();
    target.connection.reset();
    std::unique_ptr<TcConnection> to = Connect(target.ConnectionString());
    EXPECT_TEXT(
        PostgresStructure(*to, u"'public'"_s),
        QStringList({
            "column author.id bigint notnull=true identity=d generated= default=",
            "column author.initials text notnull=false identity= generated=s default=substr(name, 1, 1)",
            "column author.name text notnull=true identity= generated= default=",
            "column author.note text notnull=false identity= generated= default=",
            "column book.author_id bigint notnull=false identity= generated= default=",
            "column book.cover text notnull=false identity= generated= default=",
            "column book.id bigint notnull=true identity=d generated= default=",
            "column book.sequel_id bigint notnull=false identity= generated= default=",
            "column book.title text notnull=false identity= generated= default=",
            "constraint author author_pkey PRIMARY KEY (id)",
            "constraint book book_author_id_fkey FOREIGN KEY (author_id) REFERENCES author(id)",
            "constraint book book_pkey PRIMARY KEY (id)",
            "constraint book book_sequel_id_fkey FOREIGN KEY (sequel_id) REFERENCES book(id)",
            "index CREATE INDEX book_title ON book USING btree (title)",
            "index CREATE UNIQUE INDEX author_pkey ON author USING btree (id)",
            "index CREATE UNIQUE INDEX book_pkey ON book USING btree (id)",
        }));
    for (const QString &table : {u"author"_s, u"book"_s})
      EXPECT_TEXT(rows(*to, u"public."_s + table), rows(*from, table)) << table.toStdString();
    // The text in the column declared with a blob type's words stays the
    // same text, as does the text of the column without a type.
    EXPECT_TEXT(Lines(*to, u"SELECT id, note FROM public.author ORDER BY 1"_s),
                QStringList({u"1|Ann's note: \\x41 \\\\ \u20ac\u4e2d"_s, u"2|NULL"_s}));
    EXPECT_TEXT(Lines(*to, u"SELECT id, cover FROM public.book ORDER BY 1"_s),
                QStringList({u"1|front \\x41"_s, u"2|NULL"_s,
                             u"3|"_s})); // A row id key gives a new row its key, as it did on SQLite.
    EXPECT_TEXT(RunScript(*to, u"INSERT INTO public.author (name) VALUES ('Cy')"_s), QStringList());
  }
  {
    const QString targetPath = folder + u"/target.db"_s;
    ImportAll(SqliteConnection(targetPath), u"sqlite.xml"_s, file);
    std::unique_ptr<TcConnection> to = Connect(SqliteConnection(targetPath));
    const QString structure =
        uR"(SELECT 'column ' || m.name || '.' || c.name || ' ' || c.type || ' hidden=' || c.hidden || ' pk=' || c.pk
FROM sqlite_master m JOIN pragma_table_xinfo(m.name) c WHERE m.type = 'table'
UNION ALL
SELECT 'key ' || m.name || ' ' || f."from" || ' -> ' || f."table" || '.' || f."to"
FROM sqlite_master m JOIN pragma_foreign_key_list(m.name) f WHERE m.type = 'table'
UNION ALL
SELECT 'index ' || name || ' on ' || tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL
ORDER BY 1)"_s;
    EXPECT_TEXT(Lines(*to, structure), Lines(*from, structure));
    for (const QString &table : {u"author"_s, u"book"_s})
      EXPECT_TEXT(rows(*to, table), rows(*from, table)) << table.toStdString();
    const QString classes =
        u"SELECT a.id, typeof(a.note) || ':' || quote(a.note), typeof(b.cover) || ':' || quote(b.cover) "
        "FROM author a JOIN book b ON b.id = a.id ORDER BY 1"_s;
    EXPECT_TEXT(Lines(*to, classes), Lines(*from, classes));
  }
}

// Declared SQLite types that PostgreSQL's map does not name take the type of
// their SQLite affinity, each said once on the Errors page; names it knows
// stay as they are, and the script runs on PostgreSQL.
TEST(ContentStructure, SqliteTypesTranslateByAffinity)
{
  TABULEX_REQUIRE_POSTGRES();
  const struct
  {
    const char *Declared;
    const char *Translated;
    bool Said;
  } cases[] = {
      {"BLOB SUB_TYPE TEXT", "text", true},
      {"BIGINTEGER", "bigint", true},
      {"UNSIGNED INT8 THING", "bigint", true},
      {"NVARCHAR", "text", true},
      {"LONG CLOB", "text", true},
      {"RAW BLOB", "bytea", true},
      {"FLOATING POINT", "bigint", true},
      {"FLOATY", "double precision", true},
      {"DOUBLE TROUBLE", "double precision", true},
      {"MONEYBAGS", "numeric", true},
      {"date", "date", false},
      {"numeric(10,2)", "numeric(10,2)", false},
      {"varchar(20)", "varchar(20)", false},
      {"INTEGER", "bigint", false},
      {"CLOB", "text", false},
  };
  QStringList columns;
  for (int i = 0; i < int(std::size(cases)); ++i)
    columns << u"c%1 %2"_s.arg(i).arg(QString::fromUtf8(cases[i].Declared));
  const QString folder = testenv::scratchDir();
  auto connection = NewSqlite(folder + u"/types.db"_s);
  Exec(*connection, u"CREATE TABLE typed (%1)"_s.arg(columns.join(u", "_s)));
  Schema source(std::move(connection), u"sqlite.xml"_s);
  ASSERT_EQ(source.Messages(), QString());

  PostgresDatabase database;
  auto target = ShippedDefinition(u"postgresql.xml"_s, database.connection.get());
  auto translated = Translated(target.get(), source.root.get());
  const QStringList messages = MessageLines(*target);
  const TcData *table = FindDisplayed(translated.get(), u"public.typed"_s);
  ASSERT_TRUE(table);
  for (int i = 0; i < int(std::size(cases)); ++i) {
    const QString column = u"c%1"_s.arg(i);
    QString type;
    for (TcBag *item : table->Items())
      if (auto *node = dynamic_cast<TcData *>(item); node && Field(node, u"NAME"_s) == column)
        type = Field(node, u"DATATYPE"_s);
    EXPECT_EQ(type, QString::fromUtf8(cases[i].Translated)) << cases[i].Declared;
    const QString said =
        u"Column %1 of public.typed: the data type %2 has no counterpart in PostgreSQL; it "
        "becomes %3 by the rules of SQLite."_s.arg(column, QString::fromUtf8(cases[i].Declared),
                                                   QString::fromUtf8(cases[i].Translated));
    EXPECT_EQ(messages.count(said), cases[i].Said ? 1 : 0) << said.toStdString() << "\n" << Text(messages);
  }
  EXPECT_TEXT(RunScript(*database.connection, Script(translated.get(), u"CREATE"_s)), QStringList());
}

// From PostgreSQL into SQLite: a partition's key keeps its column order, the
// alerts agree with the script about keys, and a view calling an aggregate
// SQLite has is translated.
TEST(ContentStructure, PostgresKeysAndViewsTranslateIntoSqlite)
{
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase database;
  Exec(*database.connection,
       uR"(CREATE TABLE measure (a integer NOT NULL, b text NOT NULL, v integer) PARTITION BY LIST (b)
--
CREATE TABLE measure_x PARTITION OF measure FOR VALUES IN ('x')
--
ALTER TABLE measure ADD PRIMARY KEY (b, a)
--
CREATE TABLE plain (a integer, b integer, PRIMARY KEY (b, a))
--
CREATE AGGREGATE group_concat(text) (SFUNC = textcat, STYPE = text)
--
CREATE VIEW joined AS SELECT group_concat(b) AS bs FROM measure
--
CREATE FUNCTION twice(integer) RETURNS integer LANGUAGE sql AS 'SELECT $1 * 2'
--
CREATE VIEW doubled AS SELECT twice(a) AS d FROM plain)"_s);
  Schema source(std::move(database.connection), u"postgresql.xml"_s);
  ASSERT_EQ(source.Messages(), QString());

  const QString folder = testenv::scratchDir();
  auto connection = NewSqlite(folder + u"/target.db"_s);
  auto target = ShippedDefinition(u"sqlite.xml"_s, connection.get());
  auto translated = Translated(target.get(), source.root.get());
  const QStringList messages = MessageLines(*target);
  EXPECT_FALSE(messages.join(u'\n').contains(u"joined"_s)) << Text(messages);
  EXPECT_TRUE(
      messages.contains(u"The query of view main.doubled calls twice, which SQLite does not have; the view "
                        "is not translated."_s))
      << Text(messages);

  const QString script = Script(translated.get(), u"CREATE"_s);
  for (const char *table : {"measure", "measure_x", "plain"}) {
    const TcData *object = FindDisplayed(translated.get(), u"main."_s + QString::fromUtf8(table));
    ASSERT_TRUE(object) << table;
    EXPECT_TRUE(
        TrimText(object->EvaluateScripts(ScriptKinds, u"CREATE"_s)).contains(u"PRIMARY KEY (\"b\", \"a\")"_s))
        << table << "\n"
        << script.toStdString();
  }
  for (const QString &alert : Alerts(translated.get()))
    EXPECT_FALSE(alert.contains(u"has no primary key"_s)) << alert.toStdString();
  EXPECT_TEXT(RunScript(*connection, script), QStringList());
  // Read back: the key's order is SQLite's own account of it.
  connection.reset();
  std::unique_ptr<TcConnection> again = NewSqlite(folder + u"/target.db"_s);
  for (const char *table : {"measure", "measure_x", "plain"})
    EXPECT_TEXT(Lines(*again, u"SELECT name FROM pragma_table_info('%1') WHERE pk > 0 ORDER BY pk"_s.arg(
                                  QString::fromUtf8(table))),
                QStringList({u"b"_s, u"a"_s}))
        << table;
  EXPECT_TEXT(Lines(*again, u"SELECT name FROM sqlite_master WHERE type = 'view'"_s),
              QStringList({u"joined"_s}));
}
