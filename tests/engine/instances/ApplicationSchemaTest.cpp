// Schemas shaped like those of real applications, read, rebuilt on an empty
// database and translated into the other product: every statement runs,
// what cannot be said on the target is named on the Errors page, and a new
// connection sees what was made. The PostgreSQL one has three schemas, an ICU
// collation used by a partitioned table and an index, a text search
// configuration with a dictionary of its own, types of extensions, one of
// them a domain with checks, an enum and a domain of its own, a PL/pgSQL
// function returning a table's rows, views with ordered aggregates and array
// subqueries, and checks and indexes written with PostgreSQL operators. The
// SQLite one has row id keys, a virtual table, NOCASE columns and triggers.
#include "ReverseTestSupport.h"
#include "support/ShippedConnection.h"

#include <QElapsedTimer>
#include <QFile>

using namespace Qt::StringLiterals;

using namespace reversetest;

namespace {

const QSet<QString> Volatile{"OBJECTID",   "TABLEID",      "SCHEMAID", "REFTABLEID", "PRIMARYKEYID",
                             "UNIQUEID",   "FOREIGNKEYID", "INDEXID",  "RELATIONID", "FUNCTIONID",
                             "SEQUENCEID", "PARENTID",     "OWNERID",  "REFID",      "TYPEID",
                             "CONFIGID",   "MAPPINGID",    "FILE",     "READ"};

QString PostgresApplication()
{
  return uR"(CREATE EXTENSION cube
--
CREATE EXTENSION earthdistance
--
CREATE SCHEMA app
--
CREATE SCHEMA audit
--
CREATE COLLATION public.natural_sort (provider = icu, locale = 'und-u-kn-true')
--
CREATE COLLATION app.ci (provider = icu, locale = 'und-u-ks-level2', deterministic = false)
--
COMMENT ON COLLATION app.ci IS 'Ignores case'
--
CREATE TEXT SEARCH DICTIONARY app.plain_dict (TEMPLATE = pg_catalog.simple, STOPWORDS = english)
--
CREATE TEXT SEARCH CONFIGURATION app.search (COPY = pg_catalog.english)
--
ALTER TEXT SEARCH CONFIGURATION app.search ALTER MAPPING FOR asciiword WITH app.plain_dict, english_stem
--
CREATE TYPE app.mood AS ENUM ('sad', 'ok', 'happy')
--
CREATE DOMAIN app.code AS text CONSTRAINT code_shape CHECK (VALUE ~ '^[a-z]+$')
--
CREATE DOMAIN app.ci_text AS text COLLATE app.ci
--
CREATE TYPE app.pair AS (label text COLLATE app.ci, n integer)
--
CREATE TABLE public.ref_sys (id integer PRIMARY KEY, srtext text CHECK (srtext <> ''))
--
CREATE INDEX ix_ref_sys ON public.ref_sys (srtext)
--
ALTER EXTENSION cube ADD TABLE public.ref_sys
--
CREATE TABLE app.place (id serial PRIMARY KEY, name varchar(80) COLLATE public.natural_sort NOT NULL,
  nick text COLLATE app.ci, pos cube, spot earth, mood app.mood DEFAULT 'ok'::app.mood, code app.code, tags text[], doc jsonb,
  CONSTRAINT name_ok CHECK (((name)::text <> ''::text) AND (length((name)::text) < 200)),
  CONSTRAINT name_shape CHECK (name ~ '^[A-Z]'),
  CONSTRAINT mood_ok CHECK (mood = ANY (ARRAY['sad'::app.mood, 'ok'::app.mood])),
  CONSTRAINT first_tag CHECK (tags[1] <> 'x'),
  CONSTRAINT doc_kind CHECK ((doc ->> 'kind') <> 'bad'))
--
CREATE INDEX ix_place_name ON app.place (name)
--
CREATE INDEX ix_place_name_ci ON app.place (name COLLATE app.ci)
--
CREATE INDEX ix_place_tag ON app.place ((tags[1]))
--
CREATE INDEX ix_place_doc ON app.place ((doc ->> 'kind'))
--
CREATE TABLE app.event (id bigint GENERATED ALWAYS AS IDENTITY, at date NOT NULL, title text COLLATE public.natural_sort,
  place_id integer REFERENCES app.place, PRIMARY KEY (id, at)) PARTITION BY RANGE (at)
--
CREATE TABLE app.event_2024 PARTITION OF app.event FOR VALUES FROM ('2024-01-01') TO ('2025-01-01')
--
CREATE INDEX ix_event_title ON app.event (title COLLATE public.natural_sort DESC)
--
CREATE FUNCTION app.events_of(p integer) RETURNS SETOF app.event LANGUAGE plpgsql AS $$
BEGIN
  RETURN QUERY SELECT * FROM app.event WHERE place_id = p;
END
$$
--
CREATE TABLE audit.log (id bigserial PRIMARY KEY, body text,
  kind text DEFAULT 'info' CHECK (kind = ANY (ARRAY['info'::text, 'warn'::text])),
  tsv tsvector GENERATED ALWAYS AS (to_tsvector('app.search'::regconfig, coalesce(body, ''))) STORED)
--
CREATE VIEW app.place_titles AS SELECT p.id, array_agg(e.title ORDER BY e.title) AS titles,
  ARRAY(SELECT t FROM unnest(p.tags) t) AS ts FROM app.place p LEFT JOIN app.event e ON e.place_id = p.id GROUP BY p.id
--
CREATE VIEW app.labelled AS SELECT id, 'lit'::text AS label FROM app.place
--
CREATE VIEW app.on_labelled AS SELECT id, label FROM app.labelled)"_s;
}

} // namespace

// The rebuild of a schema on an empty database: collations and text search
// objects come before what uses them, what an extension owns is left out
// whole, and the database read back holds the same tree.
TEST(ApplicationSchema, PostgresRebuildRunsWholeAndReadsBackTheSameTree)
{
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase sourceDatabase;
  Exec(*sourceDatabase.connection, PostgresApplication());
  Schema source(std::move(sourceDatabase.connection), u"postgresql.xml"_s);
  EXPECT_TEXT(source.Messages(), QString());
  EXPECT_EQ(FindDisplayed(source.root.get(), u"public.ref_sys"_s), nullptr);
  EXPECT_EQ(FindDisplayed(source.root.get(), u"public.earth"_s), nullptr);
  for (const char *name : {"public.natural_sort", "app.ci", "app.plain_dict", "app.search"})
    EXPECT_TRUE(FindDisplayed(source.root.get(), QString::fromUtf8(name))) << name;

  const QString script = Script(source.root.get(), u"CREATE"_s);
  PostgresDatabase targetDatabase;
  // Names of another schema resolve only where the script names the schema.
  EXPECT_TEXT(
      RunScript(*targetDatabase.connection,
                u"DO $$BEGIN IF 'app' = ANY (current_schemas(false)) THEN RAISE 'app is on the search "
                "path'; END IF; END$$"_s),
      QStringList());
  EXPECT_TEXT(RunScript(*targetDatabase.connection, script), QStringList()) << script.toStdString();
  targetDatabase.connection.reset();
  Schema rebuilt(Connect(targetDatabase.ConnectionString()), u"postgresql.xml"_s);
  EXPECT_TEXT(rebuilt.Messages(), QString());
  EXPECT_TEXT(Dump(rebuilt.root.get(), Volatile), Dump(source.root.get(), Volatile));
  EXPECT_TEXT(Links(rebuilt.root.get()), Links(source.root.get()));
}

// Into SQLite: every statement runs, and each piece left out is named. What
// SQLite can say its own way is said so (a list compared with = ANY as IN);
// a cast is dropped without taking the words after it.
TEST(ApplicationSchema, PostgresIntoSqliteRunsWholeAndNamesWhatItLeavesOut)
{
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase database;
  Exec(*database.connection, PostgresApplication());
  Schema source(std::move(database.connection), u"postgresql.xml"_s);
  ASSERT_EQ(source.Messages(), QString());

  const QString folder = testenv::scratchDir();
  auto connection = NewSqlite(folder + "/target.db");
  auto target = ShippedDefinition(u"sqlite.xml"_s, connection.get());
  auto translated = Translated(target.get(), source.root.get());
  EXPECT_TEXT(
      MessageLines(*target),
      QStringList({
          "Collation app.ci has no counterpart in SQLite; it is not translated.",
          "Collation public.natural_sort has no counterpart in SQLite; it is not translated.",
          "Extension cube has no counterpart in SQLite; it is not translated.",
          "Extension earthdistance has no counterpart in SQLite; it is not translated.",
          "Function app.events_of(p integer) has no counterpart in SQLite; it is not translated.",
          "Index app.ix_place_doc is written in terms SQLite does not have; it is not translated.",
          "Index app.ix_place_tag is written in terms SQLite does not have; it is not translated.",
          "Sequence app.place_id_seq has no counterpart in SQLite; it is not translated.",
          "Sequence audit.log_id_seq has no counterpart in SQLite; it is not translated.",
          "Table app.event is partitioned by RANGE (at); SQLite has no partitioning, so the table and each "
          "of "
          "its partitions become tables of their own.",
          "Text search configuration app.search has no counterpart in SQLite; it is not translated.",
          "Text search dictionary app.plain_dict has no counterpart in SQLite; it is not translated.",
          "The check doc_kind of app.place is written in terms SQLite does not have; it is not translated.",
          "The check first_tag of app.place is written in terms SQLite does not have; it is not translated.",
          "The check name_shape of app.place is written in terms SQLite does not have; it is not translated.",
          "The collation ci of column app.place.nick has no SQLite counterpart; the column uses BINARY.",
          "The collation ci of index app.ix_place_name_ci has no SQLite counterpart; the index uses the "
          "collation of its column.",
          "The collation natural_sort of column app.event.title has no SQLite counterpart; the column uses "
          "BINARY.",
          "The collation natural_sort of column app.event_2024.title has no SQLite counterpart; the column "
          "uses BINARY.",
          "The collation natural_sort of column app.place.name has no SQLite counterpart; the column uses "
          "BINARY.",
          "The collation natural_sort of index app.ix_event_title has no SQLite counterpart; the index uses "
          "the collation of its column.",
          "The collation natural_sort of index app.ix_place_name has no SQLite counterpart; the index uses "
          "the "
          "collation of its column.",
          "The condition (code ~ '^[a-z]+$'::text) the type of column app.place.code sets has no SQLite "
          "form; "
          "it is left out.",
          "The condition (cube_is_point(spot)) AND (cube_dim(spot) <= 3) AND (abs(cube_distance(spot, "
          "'(0)'::cube) / earth() - '1'::double precision) < '1e-06'::double precision) the type of column "
          "app.place.spot sets has no SQLite form; it is left out.",
          "The generating expression to_tsvector('app.search'::regconfig, COALESCE(body, ''::text)) of "
          "column "
          "audit.log.tsv has no SQLite form; the column is made as an ordinary one.",
          "The query of view app.place_titles is written in terms SQLite does not have; the view is not "
          "translated.",
          "Type app.ci_text has no counterpart in SQLite; it is not translated.",
          "Type app.code has no counterpart in SQLite; it is not translated.",
          "Type app.mood has no counterpart in SQLite; it is not translated.",
          "Type app.pair has no counterpart in SQLite; it is not translated.",
      }));
  const QString script = Script(translated.get(), u"CREATE"_s);
  EXPECT_TEXT(RunScript(*connection, script), QStringList()) << script.toStdString();

  // Said the SQLite way.
  const QString place = Dump(FindDisplayed(translated.get(), u"app.place"_s));
  for (const char *expected :
       {"EXPRESSION=name <> '' AND length(name) < 200", "EXPRESSION=mood IN ('sad', 'ok')", "DEFAULT='ok'"})
    EXPECT_TRUE(place.contains(QString::fromUtf8(expected))) << expected << "\n" << place.toStdString();
  EXPECT_TRUE(Dump(FindDisplayed(translated.get(), u"audit.log"_s)).contains("IN ('info', 'warn')"));
  EXPECT_TEXT(Field(FindDisplayed(translated.get(), u"app.labelled"_s), u"DEFINITION"_s),
              u"SELECT place.id,\n    'lit' AS label\n   FROM app.place"_s);
  connection.reset();

  // A new connection through the target's profile sees every table that was
  // translated, and the views of the attached schemas read.
  Schema result(testenv::connectThroughProfile(u"sqlite.xml"_s, {{u"Database"_s, folder + "/target.db"},
                                                                 {u"Attach"_s, u"app; audit"_s}}),
                u"sqlite.xml"_s);
  EXPECT_TEXT(result.Messages(), QString());
  EXPECT_TEXT(RunScript(*result.connection, u"SELECT * FROM app.on_labelled"_s), QStringList());
  const QStringList tables = TablesAndViews(translated.get());
  EXPECT_TEXT(TablesAndViews(result.root.get()), tables);
  EXPECT_TRUE(tables.contains(u"TABLE app.place"_s)) << Text(tables);
}

namespace {

// An application's SQLite schema: row id keys (with and without
// AUTOINCREMENT, as a column's or as the table's key), NOCASE columns, a
// virtual table and triggers.
QString SqliteApplication()
{
  return uR"(CREATE TABLE folder (id INTEGER PRIMARY KEY, name TEXT NOT NULL COLLATE NOCASE, parent INTEGER REFERENCES folder (id))
--
CREATE TABLE item (id INTEGER PRIMARY KEY AUTOINCREMENT, folder_id INTEGER NOT NULL REFERENCES folder (id) ON DELETE CASCADE,
  title TEXT COLLATE NOCASE, added TEXT DEFAULT (datetime('now')), size INTEGER DEFAULT 0 CHECK (size >= 0))
--
CREATE TABLE tag (tag_id INTEGER NOT NULL, label TEXT UNIQUE, CONSTRAINT pk_tag PRIMARY KEY (tag_id))
--
CREATE TABLE item_tag (item_id INTEGER REFERENCES item (id), tag_id INTEGER REFERENCES tag (tag_id), PRIMARY KEY (item_id, tag_id))
--
CREATE TABLE big (id INTEGER PRIMARY KEY, s TEXT)
--
CREATE TABLE keyed (code INT PRIMARY KEY, v TEXT)
--
CREATE VIRTUAL TABLE item_search USING fts5 (title, body)
--
CREATE INDEX ix_item_title ON item (title COLLATE NOCASE)
--
CREATE VIEW folder_size AS SELECT f.id, f.name, count(i.id) AS items, sum(i.size) AS bytes FROM folder f LEFT JOIN item i ON i.folder_id = f.id GROUP BY f.id, f.name
--
CREATE TRIGGER item_added AFTER INSERT ON item BEGIN UPDATE folder SET name = name WHERE id = NEW.folder_id; END
--
CREATE TRIGGER item_gone AFTER DELETE ON item BEGIN DELETE FROM item_tag WHERE item_id = OLD.id; END
--
INSERT INTO big (id, s) VALUES (5, 'five'))"_s;
}

} // namespace

// Into PostgreSQL: row id keys become identity columns, so a row inserted
// without its key gets one, as on SQLite; a key declared INT is no row id
// and stays a plain key.
TEST(ApplicationSchema, SqliteIntoPostgresMakesRowIdKeysIdentityColumns)
{
  TABULEX_REQUIRE_POSTGRES();
  auto connection = NewSqlite(testenv::scratchDir() + "/app.db");
  Exec(*connection, SqliteApplication());
  Schema source(std::move(connection), u"sqlite.xml"_s);
  ASSERT_EQ(source.Messages(), QString());
  // The row id keys read as such, and the SQLite rebuild keeps them as they were.
  for (const char *table : {"main.folder", "main.big", "main.tag"})
    EXPECT_TRUE(Dump(FindDisplayed(source.root.get(), QString::fromUtf8(table))).contains("IDENTITY=r"))
        << table;
  EXPECT_FALSE(Dump(FindDisplayed(source.root.get(), u"main.keyed"_s)).contains("IDENTITY"));
  EXPECT_FALSE(Script(source.root.get(), u"CREATE"_s)
                   .contains(u"\"big\" (\n\t\"id\" INTEGER PRIMARY KEY AUTOINCREMENT"_s));

  PostgresDatabase database;
  auto target = ShippedDefinition(u"postgresql.xml"_s, database.connection.get());
  auto translated = Translated(target.get(), source.root.get());
  EXPECT_TEXT(
      MessageLines(*target),
      QStringList({
          "The collation NOCASE of column public.folder.name has no PostgreSQL counterpart; the column uses "
          "the default collation.",
          "The collation NOCASE of column public.item.title has no PostgreSQL counterpart; the column uses "
          "the "
          "default collation.",
          "The collation NOCASE of index public.ix_item_title has no PostgreSQL counterpart; the index uses "
          "the default collation.",
          "Trigger item_added on public.item is written for another product; it is not translated.",
          "Trigger item_gone on public.item is written for another product; it is not translated.",
          "Virtual table main.item_search has no counterpart in PostgreSQL; it is not translated.",
      }));
  const QString script = Script(translated.get(), u"CREATE"_s);
  EXPECT_TEXT(RunScript(*database.connection, script), QStringList()) << script.toStdString();
  database.connection.reset();

  auto reconnected = Connect(database.ConnectionString());
  EXPECT_TEXT(RunScript(*reconnected, u"INSERT INTO public.big (s) VALUES ('new')\u00b6"
                                      "INSERT INTO public.folder (name) VALUES ('root')\u00b6"
                                      "INSERT INTO public.item (folder_id) VALUES (1)\u00b6"
                                      "INSERT INTO public.tag (label) VALUES ('red')"_s),
              QStringList());
  EXPECT_FALSE(RunScript(*reconnected, u"INSERT INTO public.keyed (v) VALUES ('x')"_s).isEmpty());
  Schema result(std::move(reconnected), u"postgresql.xml"_s);
  EXPECT_TEXT(result.Messages(), QString());
  const QStringList tables = TablesAndViews(translated.get());
  EXPECT_TEXT(TablesAndViews(result.root.get()), tables);
}
