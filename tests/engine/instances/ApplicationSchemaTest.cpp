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
#include <QProcess>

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

// The script run on the empty target database, which, read back over a new
// connection, holds the same tree and links as the source.
void ExpectRebuiltAlike(const Schema &source, const QString &script, PostgresDatabase &target)
{
  EXPECT_TEXT(RunScript(*target.connection, script), QStringList()) << script.toStdString();
  target.connection.reset();
  Schema rebuilt(Connect(target.ConnectionString()), u"postgresql.xml"_s);
  EXPECT_TEXT(rebuilt.Messages(), QString());
  EXPECT_TEXT(Dump(rebuilt.root.get(), Volatile), Dump(source.root.get(), Volatile));
  EXPECT_TEXT(Links(rebuilt.root.get()), Links(source.root.get()));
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
  ExpectRebuiltAlike(source, script, targetDatabase);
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

namespace {

// A schema written the way real projects' dumps are: row security with
// policies on many tables, views that run with the caller's rights or behind
// a security barrier, keys that carry columns (INCLUDE), an unlogged
// sequence and table, the extensions such projects install (intarray,
// hstore, citext, pg_trgm, btree_gist, unaccent with a text search
// configuration that maps words through it), a jsonb ? in a check, and views
// over columns named by keywords.
QString PostgresProject()
{
  return uR"(CREATE EXTENSION intarray
--
CREATE EXTENSION hstore
--
CREATE EXTENSION citext
--
CREATE EXTENSION pg_trgm
--
CREATE EXTENSION btree_gist
--
CREATE EXTENSION unaccent
--
CREATE SCHEMA app
--
CREATE TEXT SEARCH CONFIGURATION app.plain_fr (COPY = pg_catalog.french)
--
ALTER TEXT SEARCH CONFIGURATION app.plain_fr ALTER MAPPING FOR hword, hword_part, word WITH public.unaccent, french_stem
--
CREATE FUNCTION app.current_tenant() RETURNS integer LANGUAGE sql STABLE AS $$ SELECT nullif(current_setting('app.tenant', true), '')::integer $$
--
CREATE FUNCTION app.plain(t text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT public.unaccent(lower(t)) $$
--
CREATE UNLOGGED SEQUENCE app.ticket_no START 100
--
CREATE UNLOGGED TABLE app.session_cache (key text PRIMARY KEY, value public.hstore, touched timestamptz DEFAULT now())
--
CREATE TABLE app.tenant (id integer NOT NULL, name public.citext NOT NULL, CONSTRAINT tenant_pkey PRIMARY KEY (id) INCLUDE (name),
  CONSTRAINT tenant_name_key UNIQUE (name) INCLUDE (id))
--
CREATE TABLE app.account (id bigserial PRIMARY KEY, tenant_id integer NOT NULL REFERENCES app.tenant, email public.citext NOT NULL,
  roles smallint[] NOT NULL DEFAULT '{}', attrs public.hstore, "order" integer, "group" text, "user" text, "commit" text,
  UNIQUE (tenant_id, email) INCLUDE ("order"))
--
CREATE TABLE app.document (id bigserial PRIMARY KEY, tenant_id integer NOT NULL REFERENCES app.tenant,
  account_id bigint REFERENCES app.account ON DELETE CASCADE, title text NOT NULL, body jsonb NOT NULL DEFAULT '{}',
  tags integer[], ticket integer DEFAULT nextval('app.ticket_no'),
  search tsvector GENERATED ALWAYS AS (to_tsvector('app.plain_fr'::regconfig, title)) STORED)
--
DO $$BEGIN EXECUTE format('ALTER TABLE app.document ADD CONSTRAINT document_has_kind CHECK (body %s %L)', chr(63), 'kind'); END$$
--
CREATE INDEX document_tags ON app.document USING gin (tags public.gin__int_ops)
--
CREATE INDEX document_title_trgm ON app.document USING gin (title public.gin_trgm_ops)
--
CREATE INDEX document_search ON app.document USING gin (search)
--
CREATE INDEX account_attrs ON app.account USING gist (attrs)
--
CREATE INDEX account_plain_email ON app.account (app.plain(email::text))
--
CREATE TABLE app.booking (id integer PRIMARY KEY, tenant_id integer NOT NULL REFERENCES app.tenant, room integer NOT NULL,
  during tstzrange NOT NULL, EXCLUDE USING gist (room WITH =, during WITH &&))
--
ALTER TABLE app.tenant ENABLE ROW LEVEL SECURITY
--
CREATE POLICY tenant_own ON app.tenant USING (id = app.current_tenant())
--
ALTER TABLE app.account ENABLE ROW LEVEL SECURITY
--
ALTER TABLE app.account FORCE ROW LEVEL SECURITY
--
CREATE POLICY account_tenant ON app.account AS PERMISSIVE FOR ALL TO PUBLIC USING (tenant_id = app.current_tenant())
  WITH CHECK (tenant_id = app.current_tenant())
--
CREATE POLICY account_not_locked ON app.account AS RESTRICTIVE FOR UPDATE TO CURRENT_USER USING ("user" IS DISTINCT FROM 'locked')
--
ALTER TABLE app.document ENABLE ROW LEVEL SECURITY
--
CREATE POLICY document_read ON app.document FOR SELECT
  USING (tenant_id = app.current_tenant() OR account_id IN (SELECT a.id FROM app.account a WHERE a.tenant_id = 0))
--
CREATE POLICY document_insert ON app.document FOR INSERT WITH CHECK (tenant_id = app.current_tenant())
--
COMMENT ON POLICY document_read ON app.document IS 'Own tenant, or shared'
--
DO $$
DECLARE t text;
BEGIN
  FOREACH t IN ARRAY ARRAY['invoice', 'invoice_line', 'payment', 'project', 'task', 'note', 'attachment', 'audit_entry'] LOOP
    EXECUTE format('CREATE TABLE app.%I (id bigserial PRIMARY KEY, tenant_id integer NOT NULL REFERENCES app.tenant, body text)', t);
    EXECUTE format('ALTER TABLE app.%I ENABLE ROW LEVEL SECURITY', t);
    EXECUTE format('CREATE POLICY tenant_isolation ON app.%I USING (tenant_id = app.current_tenant())', t);
    EXECUTE format('CREATE POLICY no_delete ON app.%I AS RESTRICTIVE FOR DELETE USING (false)', t);
  END LOOP;
END$$
--
CREATE VIEW app.my_documents WITH (security_invoker = true) AS
  SELECT d.id, d.title, a."order", a."group", a."user", a."commit" FROM app.document d JOIN app.account a ON a.id = d.account_id
--
CREATE VIEW app.tenant_names WITH (security_barrier) AS SELECT id, name FROM app.tenant WHERE id = app.current_tenant()
--
CREATE VIEW app.big_orders AS SELECT id, "order" FROM app.account WHERE "order" > 100 WITH CASCADED CHECK OPTION)"_s;
}

// Counts, per kind, of what the catalogue holds outside the system's
// schemas and outside extensions, beside how many the tree read.
QStringList CatalogueCounts(TcConnection &connection, TcMetaData *definition, TcData *root)
{
  const QString user =
      u"n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg!_%' ESCAPE '!'"_s;
  const QString own = u"NOT EXISTS (SELECT 1 FROM pg_depend e WHERE e.objid = %1 AND e.deptype = 'e')"_s;
  const QString tables =
      u"FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind IN ('r', 'p') AND "_s +
      user + u" AND "_s + own.arg(u"c.oid"_s);
  const QString constraints = u"FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid JOIN pg_namespace "
                              u"n ON n.oid = c.relnamespace "
                              "WHERE c.relkind IN ('r', 'p') AND "_s +
                              user + u" AND "_s + own.arg(u"c.oid"_s);
  const QList<std::pair<QString, QString>> kinds{
      {u"SCHEMA.TABLE"_s, u"SELECT count(*) "_s + tables},
      {u"SCHEMA.TABLE.COLUMN"_s,
       u"SELECT count(*) FROM pg_attribute a WHERE a.attnum > 0 AND NOT a.attisdropped AND "
       "a.attrelid IN (SELECT c.oid "_s +
           tables + u")"_s},
      {u"SCHEMA.TABLE.PRIMARYKEY"_s, u"SELECT count(*) "_s + constraints + u" AND k.contype = 'p'"_s},
      {u"SCHEMA.TABLE.UNIQUE"_s,
       u"SELECT count(*) "_s + constraints + u" AND k.contype = 'u' AND k.conparentid = 0"_s},
      {u"SCHEMA.TABLE.CHECK"_s, u"SELECT count(*) "_s + constraints +
                                    u" AND k.contype = 'c' AND k.conparentid = 0 AND k.conislocal"_s},
      {u"SCHEMA.TABLE.EXCLUDE"_s,
       u"SELECT count(*) "_s + constraints + u" AND k.contype = 'x' AND k.conparentid = 0"_s},
      {u"SCHEMA.TABLE.FOREIGNKEY"_s,
       u"SELECT count(*) "_s + constraints + u" AND k.contype = 'f' AND k.conparentid = 0"_s},
      {u"SCHEMA.TABLE.POLICY"_s,
       u"SELECT count(*) FROM pg_policy o WHERE o.polrelid IN (SELECT c.oid "_s + tables + u")"_s},
      {u"SCHEMA.VIEW"_s, u"SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                         "WHERE c.relkind = 'v' AND "_s +
                             user + u" AND "_s + own.arg(u"c.oid"_s)},
      {u"SCHEMA.INDEX"_s,
       u"SELECT count(*) FROM pg_index i WHERE i.indrelid IN (SELECT c.oid "_s + tables +
           u") AND NOT EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid = i.indexrelid "
           "AND k.contype IN ('p', 'u', 'x'))"_s},
      {u"SCHEMA.SEQUENCE"_s, u"SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                             "WHERE c.relkind = 'S' AND "_s +
                                 user +
                                 u" AND NOT EXISTS (SELECT 1 FROM pg_depend e WHERE e.objid = c.oid "
                                 "AND e.deptype IN ('e', 'i'))"_s},
      {u"SCHEMA.FUNCTION"_s, u"SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                             "WHERE p.prokind IN ('f', 'p', 'w') AND "_s +
                                 user + u" AND "_s + own.arg(u"p.oid"_s)},
      {u"SCHEMA.EXTENSION"_s,
       u"SELECT count(*) FROM pg_extension x JOIN pg_namespace n ON n.oid = x.extnamespace "
       "WHERE "_s +
           user},
      {u"SCHEMA.TSCONFIG"_s,
       u"SELECT count(*) FROM pg_ts_config o JOIN pg_namespace n ON n.oid = o.cfgnamespace "
       "WHERE "_s +
           user + u" AND "_s + own.arg(u"o.oid"_s)},
  };
  QStringList lines;
  for (const auto &[path, sql] : kinds) {
    TcMetaData *kind = definition->FindByPath(path);
    const QStringList rows = RowsOf(connection, sql);
    lines << path + u": catalogue "_s + rows.value(0) + u", read "_s +
                 QString::number(kind ? kind->GetInstances(root).size() : -1);
  }
  return lines;
}

// Every count the same on both sides of ": catalogue N, read N".
QStringList Mismatches(const QStringList &counts)
{
  QStringList wrong;
  for (const QString &line : counts)
    if (line.section(u", read "_s, 1) != line.section(u": catalogue "_s, 1).section(u',', 0, 0))
      wrong << line;
  return wrong;
}

// The schema as pg_dump writes it, without its comments and session settings.
QStringList SchemaDump(const QString &connectionString, const QString &database)
{
  QMap<QString, QString> parts;
  for (const QString &part : connectionString.split(u';', Qt::SkipEmptyParts))
    parts.insert(part.section(u'=', 0, 0).toLower(), part.section(u'=', 1));
  QProcess dump;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(u"PGPASSWORD"_s, parts.value(u"pwd"_s));
  dump.setProcessEnvironment(environment);
  dump.start(u"pg_dump"_s, {u"--schema-only"_s, u"-h"_s, parts.value(u"server"_s), u"-p"_s,
                            parts.value(u"port"_s), u"-U"_s, parts.value(u"uid"_s), u"-d"_s, database});
  EXPECT_TRUE(dump.waitForFinished(60000));
  EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
  QStringList lines;
  for (const QString &line : QString::fromUtf8(dump.readAllStandardOutput()).split(u'\n'))
    if (!line.isEmpty() && !line.startsWith(u"--"_s) && !line.startsWith(u"SET "_s) &&
        !line.startsWith(u"SELECT pg_catalog.set_config"_s) && !line.startsWith(u"\\restrict"_s) &&
        !line.startsWith(u"\\unrestrict"_s))
      lines << line;
  return lines;
}

} // namespace

// Extensions installed in public (intarray's @> on arrays of smallint made
// the foreign-key statement ambiguous, so that no key was read at all) and
// a schema on the search path that holds operators and functions of the
// catalogue's names: every count still equals the catalogue's.
TEST(ApplicationSchema, PostgresReadsWhateverExtensionsAndSearchPathHold)
{
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase database;
  Exec(*database.connection, PostgresProject() + uR"(
--
CREATE SCHEMA shadow
--
CREATE FUNCTION shadow.never(smallint[], smallint[]) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT false'
--
CREATE OPERATOR shadow.@> (LEFTARG = smallint[], RIGHTARG = smallint[], FUNCTION = shadow.never)
--
CREATE FUNCTION shadow.never(oid, integer) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT false'
--
CREATE OPERATOR shadow.>= (LEFTARG = oid, RIGHTARG = integer, FUNCTION = shadow.never)
--
CREATE FUNCTION shadow.never(oid, oid) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT false'
--
CREATE OPERATOR shadow.= (LEFTARG = oid, RIGHTARG = oid, FUNCTION = shadow.never)
--
CREATE FUNCTION shadow.cardinality(smallint[]) RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT 0'
--
CREATE FUNCTION shadow.array_position(smallint[], smallint) RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT NULL::integer'
--
CREATE FUNCTION shadow.pg_get_userbyid(oid) RETURNS name LANGUAGE sql STABLE AS 'SELECT ''nobody''::name'
--
SET search_path = shadow, public)"_s);
  Schema source(std::move(database.connection), u"postgresql.xml"_s);
  EXPECT_TEXT(MessageLines(*source.definition),
              QStringList({
                  "The definition does not script the operator shadow.=; it is left out of every script.",
                  "The definition does not script the operator shadow.>=; it is left out of every script.",
                  "The definition does not script the operator shadow.@>; it is left out of every script.",
              }));
  const QStringList counts = CatalogueCounts(*source.connection, source.definition.get(), source.root.get());
  EXPECT_TEXT(Mismatches(counts), QStringList()) << Text(counts);
  EXPECT_TRUE(counts.contains(u"SCHEMA.TABLE.FOREIGNKEY: catalogue 12, read 12"_s)) << Text(counts);
}

// The project's schema rebuilt on an empty database: every statement runs
// (extensions before what uses them, row security and policies as they
// were, views with their options, keys with their INCLUDE columns), the
// database reads back to the same tree, and pg_dump sees the same schema.
TEST(ApplicationSchema, PostgresProjectRebuildsAsPgDumpSeesIt)
{
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase sourceDatabase;
  Exec(*sourceDatabase.connection, PostgresProject());
  Schema source(std::move(sourceDatabase.connection), u"postgresql.xml"_s);
  EXPECT_TEXT(source.Messages(), QString());
  const QStringList counts = CatalogueCounts(*source.connection, source.definition.get(), source.root.get());
  EXPECT_TEXT(Mismatches(counts), QStringList()) << Text(counts);
  EXPECT_TRUE(counts.contains(u"SCHEMA.TABLE.POLICY: catalogue 21, read 21"_s)) << Text(counts);

  // Shown in the tree and in the script as they are stored.
  const QString script = Script(source.root.get(), u"CREATE"_s);
  for (const char *expected : {
           "CREATE UNLOGGED SEQUENCE \"app\".\"ticket_no\"",
           "CREATE UNLOGGED TABLE \"app\".\"session_cache\"",
           "CONSTRAINT \"tenant_pkey\" PRIMARY KEY (\"id\") INCLUDE (name)",
           "CONSTRAINT \"tenant_name_key\" UNIQUE (\"name\") INCLUDE (id)",
           "UNIQUE (\"tenant_id\", \"email\") INCLUDE (\"order\")",
           "ALTER TABLE \"app\".\"account\" ENABLE ROW LEVEL SECURITY;",
           "ALTER TABLE \"app\".\"account\" FORCE ROW LEVEL SECURITY;",
           "CREATE POLICY \"account_not_locked\" ON \"app\".\"account\" AS RESTRICTIVE FOR UPDATE TO tabulex "
           "USING "
           "((\"user\" IS DISTINCT FROM 'locked'::text));",
           "CREATE POLICY \"document_insert\" ON \"app\".\"document\" FOR INSERT TO PUBLIC WITH CHECK "
           "((tenant_id = "
           "app.current_tenant()));",
           "COMMENT ON POLICY \"document_read\" ON \"app\".\"document\" IS 'Own tenant, or shared';",
           "CREATE VIEW \"app\".\"my_documents\" WITH (security_invoker=true) AS",
           "CREATE VIEW \"app\".\"tenant_names\" WITH (security_barrier=true) AS",
       })
    EXPECT_TRUE(script.contains(QString::fromUtf8(expected))) << expected << "\n" << script.toStdString();
  TcData *account = FindDisplayed(source.root.get(), u"app.account"_s);
  ASSERT_TRUE(account);
  EXPECT_TRUE(FindDisplayed(account, u"account_tenant"_s));
  // Each extension comes before everything that uses what it owns.
  const QList<TcData *> order = ScriptOrder(source.root.get());
  const auto at = [&](const char *name) {
    for (qsizetype i = 0; i < order.size(); ++i)
      if (order.at(i)->GetDisplayText() == QString::fromUtf8(name))
        return i;
    return qsizetype(-1);
  };
  for (const auto &[extension, user] :
       std::initializer_list<std::pair<const char *, const char *>>{{"unaccent", "app.plain_fr"},
                                                                    {"hstore", "app.session_cache"},
                                                                    {"citext", "app.tenant"},
                                                                    {"intarray", "app.document_tags"},
                                                                    {"pg_trgm", "app.document_title_trgm"},
                                                                    {"btree_gist", "app.booking"}})
    EXPECT_LT(at(extension), at(user)) << extension << " before " << user;

  PostgresDatabase targetDatabase;
  ExpectRebuiltAlike(source, script, targetDatabase);
  EXPECT_TEXT(SchemaDump(targetDatabase.ConnectionString(), targetDatabase.Name()),
              SchemaDump(sourceDatabase.ConnectionString(), sourceDatabase.Name()));
}

// A database whose search path holds the application's schema writes its
// policies' conditions with that schema's functions unqualified, as the
// catalogue gives them back on such a connection: the script makes each
// policy under the search path it was read with, so that a rebuild on a
// database with the default one finds them, and pg_dump sees the same schema.
TEST(ApplicationSchema, PostgresPoliciesRebuildWhateverTheSourceSearchPath)
{
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase sourceDatabase;
  Exec(*sourceDatabase.connection,
       u"CREATE SCHEMA app\n--\n"
       "ALTER DATABASE \"%1\" SET search_path = app, public\n--\n"
       "CREATE FUNCTION app.current_tenant() RETURNS integer LANGUAGE sql STABLE AS 'SELECT 1'\n--\n"
       "CREATE TABLE app.document (id integer PRIMARY KEY, tenant_id integer NOT NULL)\n--\n"
       "ALTER TABLE app.document ENABLE ROW LEVEL SECURITY\n--\n"
       "SET search_path = app, public\n--\n"
       "CREATE POLICY document_tenant ON app.document USING (tenant_id = current_tenant())\n--\n"
       "CREATE POLICY document_insert ON app.document FOR INSERT WITH CHECK (tenant_id = current_tenant())"_s
           .arg(sourceDatabase.Name()));
  sourceDatabase.connection.reset();
  // A new connection, which takes the database's search path.
  Schema source(Connect(sourceDatabase.ConnectionString()), u"postgresql.xml"_s);
  EXPECT_TEXT(source.Messages(), QString());
  const QString script = Script(source.root.get(), u"CREATE"_s);
  EXPECT_TRUE(script.contains(u"USING ((tenant_id = current_tenant()))"_s)) << script.toStdString();

  PostgresDatabase targetDatabase;
  EXPECT_TEXT(RunScript(*targetDatabase.connection, script), QStringList()) << script.toStdString();
  EXPECT_TEXT(SchemaDump(targetDatabase.ConnectionString(), targetDatabase.Name()),
              SchemaDump(sourceDatabase.ConnectionString(), sourceDatabase.Name()));
}
