// The catalogue statements of the shipped PostgreSQL definition were reshaped
// so that their plans hold on catalogues the server has not analyzed yet. A
// fixture keeps the statements as they were before; on a rich schema, before
// and after ANALYZE, whole and restricted to one schema, the statements of
// the shipped definition return the same rows, in the same order, as those
// (but for the columns, which the statement now reads once each). A second
// fixture keeps the statements as they were before what they do per row was
// reduced to catalogue index lookups; they too return the rows the shipped
// ones return, on that schema with more of what those lookups read. The
// columns statement is read in slices of the tables; the slices together
// return its rows too, as SQLite's sliced statements do.
#include "bench/RichSchema.h"

#include "ReverseTestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace reversetest;

namespace {

struct TsStatement
{
  QString Object; // dotted path of the definition's OBJECT
  QString Sql;    // the SQL template, as the definition writes it
};

QList<TsStatement> FormerStatements(const QString &fixture)
{
  QFile file(QString::fromUtf8(TABULEX_SOURCE_DIR) + u"/tests/fixtures/catalogue/"_s + fixture);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QList<TsStatement> statements;
  QXmlStreamReader reader(&file);
  while (!reader.atEnd()) {
    if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"SQL"_s) {
      const QString object = reader.attributes().value(u"OBJECT"_s).toString();
      statements << TsStatement{object, reader.readElementText()};
    }
  }
  return statements;
}

// The columns the statement read before, each once: a column an index or
// another sequence besides its own depended on was a row per dependent, and
// the positions after it counted the repeats. A repeat that differs beyond
// its position is kept, so that it shows as a difference.
QStringList ColumnsOnce(const QStringList &rows)
{
  QStringList once;
  QString table;
  int position = 0;
  for (const QString &row : rows) {
    QStringList values = row.split(u'|');
    if (values.size() < 3)
      return rows;
    if (values[0] != table) {
      table = values[0];
      position = 0;
    }
    if (!once.isEmpty()) {
      QStringList last = once.last().split(u'|');
      last[2] = values[2];
      if (last == values)
        continue;
    }
    values[2] = QString::number(++position);
    once << values.join(u'|');
  }
  return once;
}

QString Evaluate(TcMetaData *query, TcData *root, const QString &templateText, const QString &id,
                 TcValuePairs parameters = {})
{
  TcDataContext context(root);
  if (!id.isEmpty())
    parameters << TcValuePair{u"$ID"_s, id};
  const TcExpressionResult result = query->Evaluate(templateText, &context, query, {}, parameters);
  EXPECT_TRUE(result.ok) << templateText.toStdString();
  return result.text;
}

// The untyped SQL of the definition's object at path that reads its rows:
// the last one run per instance of another object (those before it may fill
// what it reads), else the first.
TcMetaData *ReadingQuery(TcMetaData *definition, const QString &path)
{
  TcMetaData *object = definition->FindByPath(path);
  if (!object)
    return nullptr;
  TcMetaData *first = nullptr;
  TcMetaData *last = nullptr;
  for (TcBag *item : object->Items())
    if (auto *child = dynamic_cast<TcMetaData *>(item);
        child && child->Kind() == ekSQL && !child->HasAttribute(u"TYPE"_s)) {
      first = first ? first : child;
      last = child->HasAttribute(u"PARAMETER"_s) ? child : last;
    }
  return last ? last : first;
}

// The shipped definition over a database holding the schema fixture and the
// rich application schema; sales is the oid of its sales schema.
struct TsRichCatalogue
{
  TsRichCatalogue()
  {
    Exec(*database.connection, schemafixtures::PostgresSchema());
    for (const QString &statement : richschema::Statements(60))
      database.connection->GetADOConnection()->Execute(statement);
    definition = ShippedDefinition(u"postgresql.xml"_s, database.connection.get());
    root = NewRoot(definition.get());
    sales = RowsOf(*database.connection, u"SELECT oid FROM pg_namespace WHERE nspname = 'sales'"_s).value(0);
  }

  PostgresDatabase database;
  std::unique_ptr<TcMetaData> definition;
  std::unique_ptr<TcData> root;
  QString sales;
};

// The rows of the former statements against those of the shipped ones, on
// catalogues not analyzed and analyzed, whole and restricted to the sales
// schema. A statement the schema gives something to read must read it.
void ExpectRowsOfFormer(TsRichCatalogue &rich, const QList<TsStatement> &former, bool columnsOnce,
                        const QStringList &mayBeEmpty)
{
  auto &[database, definition, root, sales] = rich;
  ASSERT_FALSE(sales.isEmpty());

  // A database just loaded has catalogue statistics of an empty one (unless
  // the server's autovacuum came first; the rows must match either way).
  for (const char *state : {"not analyzed", "analyzed"}) {
    if (QByteArray(state) == "analyzed")
      database.connection->GetADOConnection()->Execute(u"ANALYZE"_s);
    for (const TsStatement &statement : former) {
      TcMetaData *query = ReadingQuery(definition.get(), statement.Object);
      ASSERT_NE(query, nullptr) << statement.Object.toStdString();
      for (const QString &id : {QString(), sales}) {
        SCOPED_TRACE(
            u"%1, %2, %3"_s.arg(QLatin1String(state), statement.Object, id.isEmpty() ? u"whole"_s : id)
                .toStdString());
        const QString before = Evaluate(query, root.get(), statement.Sql, id);
        const QString now = Evaluate(query, root.get(), query->GetValue(), id);
        ASSERT_NE(before, now) << "the fixture holds the statement the definition has";
        QStringList expected = RowsOf(*database.connection, before);
        if (columnsOnce && statement.Object == u"TABLE.COLUMN"_s)
          expected = ColumnsOnce(expected);
        EXPECT_TEXT(RowsOf(*database.connection, now), expected);
        if (id.isEmpty() && !mayBeEmpty.contains(statement.Object)) {
          EXPECT_FALSE(expected.isEmpty());
        }
      }
    }
  }
}

} // namespace

TEST(CatalogueStatements, ReturnTheRowsTheyReturnedBefore)
{
  TABULEX_REQUIRE_POSTGRES();
  const QList<TsStatement> former = FormerStatements(u"postgresql-before.xml"_s);
  ASSERT_EQ(former.size(), 13);
  TsRichCatalogue rich;
  // Statements that read something of the schema are not compared on empty
  // results.
  ExpectRowsOfFormer(rich, former, true, {u"EXTENSION.USES"_s});
}

// Comments, key and index columns, domains and enums, a default's sequences
// and functions, the table's own USES and what the definition leaves out, as
// the statements read them before their per-row work was cut.
TEST(CatalogueStatements, ReadPerRowValuesAsBefore)
{
  TABULEX_REQUIRE_POSTGRES();
  const QList<TsStatement> former = FormerStatements(u"postgresql-per-row.xml"_s);
  ASSERT_EQ(former.size(), 36);
  TsRichCatalogue rich;
  Exec(*rich.database.connection, QString::fromUtf8(R"(COMMENT ON SCHEMA sales IS 'the shop'
--
CREATE COLLATION sales."c ""q""" (provider = libc, lc_collate = 'C', lc_ctype = 'C')
--
COMMENT ON COLLATION sales."c ""q""" IS 'bytes'
--
CREATE TYPE sales.tone AS ENUM ('low', 'high')
--
CREATE DOMAIN sales.tone_d AS sales.tone NOT NULL CHECK (VALUE <> 'low')
--
CREATE DOMAIN sales.even AS public.posint CHECK (VALUE % 2 = 0)
--
COMMENT ON DOMAIN sales.even IS 'even'
--
CREATE SEQUENCE sales.s1
--
CREATE SEQUENCE sales.s2
--
COMMENT ON SEQUENCE sales.s2 IS 'second'
--
CREATE TABLE sales.extra (a bigint DEFAULT nextval('sales.s1') + nextval('sales.s2'), b bigint DEFAULT nextval('sales.s2'),
  c text DEFAULT public.next_code() || public."add it"(1)::text, d sales.tone_d, e sales.even, "Value" sales.even NOT NULL,
  f text COLLATE sales."c ""q""", s serial, PRIMARY KEY (s) INCLUDE (a, f), UNIQUE (b) INCLUDE (c), EXCLUDE USING btree (e WITH =))
--
COMMENT ON TABLE sales.extra IS 'extra ''rows'''
--
COMMENT ON COLUMN sales.extra."Value" IS 'value'
--
COMMENT ON CONSTRAINT extra_pkey ON sales.extra IS 'key'
--
COMMENT ON CONSTRAINT extra_b_c_key ON sales.extra IS 'unique'
--
COMMENT ON CONSTRAINT extra_e_excl ON sales.extra IS 'exclusion'
--
CREATE INDEX extra_expr ON sales.extra ((b * 2) DESC NULLS LAST, f COLLATE "C" text_pattern_ops) WHERE b > 0
--
COMMENT ON INDEX sales.extra_expr IS 'expression'
--
ALTER TABLE sales.extra ADD CONSTRAINT extra_c_check CHECK (public."add it"(length(c)) > 0)
--
COMMENT ON CONSTRAINT extra_c_check ON sales.extra IS 'check'
--
ALTER TABLE sales.extra ENABLE ROW LEVEL SECURITY
--
CREATE POLICY mine ON sales.extra USING (public."add it"(b::integer) > 0)
--
COMMENT ON POLICY mine ON sales.extra IS 'policy'
--
CREATE TABLE sales.typed OF public.addr
--
CREATE TABLE sales.stor (id integer REFERENCES sales.stor (id) DEFERRABLE, PRIMARY KEY (id)) WITH (fillfactor = 70)
--
COMMENT ON CONSTRAINT stor_id_fkey ON sales.stor IS 'self'
--
GRANT SELECT (id) ON sales.stor TO PUBLIC
--
GRANT SELECT ON sales.typed TO PUBLIC
--
CREATE VIEW sales.v AS SELECT e.s, public."add it"(e.s) AS n FROM sales.extra e
--
COMMENT ON VIEW sales.v IS 'view'
--
CREATE MATERIALIZED VIEW sales.mv WITH (fillfactor = 60) AS SELECT count(*) AS n FROM sales.extra
--
COMMENT ON MATERIALIZED VIEW sales.mv IS 'totals'
--
CREATE FUNCTION sales.f(x sales.tone) RETURNS integer LANGUAGE sql AS $$ SELECT 1 $$
--
COMMENT ON FUNCTION sales.f(sales.tone) IS 'overload'
--
CREATE AGGREGATE sales.agg(integer) (SFUNC = int4pl, STYPE = integer)
--
COMMENT ON AGGREGATE sales.agg(integer) IS 'sum'
--
CREATE TRIGGER t AFTER DELETE ON sales.extra FOR EACH STATEMENT EXECUTE FUNCTION public.bump_balance()
--
COMMENT ON TRIGGER t ON sales.extra IS 'trigger'
--
CREATE TEXT SEARCH DICTIONARY sales.d (TEMPLATE = pg_catalog.simple)
--
COMMENT ON TEXT SEARCH DICTIONARY sales.d IS 'dictionary'
--
CREATE TEXT SEARCH CONFIGURATION sales.cfg (COPY = pg_catalog.english)
--
ALTER TEXT SEARCH CONFIGURATION sales.cfg ALTER MAPPING FOR word WITH sales.d
--
COMMENT ON TEXT SEARCH CONFIGURATION sales.cfg IS 'configuration'
--
CREATE TABLE sales.ident (i int GENERATED ALWAYS AS IDENTITY, gone int, j bigserial, k int GENERATED BY DEFAULT AS IDENTITY (START 5), g int GENERATED ALWAYS AS (k * 2) STORED)
--
ALTER TABLE sales.ident DROP COLUMN gone
--
COMMENT ON COLUMN sales.ident.j IS 'serial'
--
CREATE DOMAIN sales.short AS varchar(10) COLLATE "C" CHECK (VALUE <> '')
--
CREATE DOMAIN sales.shorter AS sales.short NOT NULL CHECK (length(VALUE) < 5)
--
CREATE TABLE sales.arr (t sales.tone[], d sales.tone_d[], s sales.shorter, s2 sales.short[], n numeric(8,2))
--
CREATE TABLE sales.base (a int DEFAULT nextval('sales.s1'), b text DEFAULT 'x', dropme int)
--
ALTER TABLE sales.base DROP COLUMN dropme
--
CREATE TABLE sales.kid (c int DEFAULT nextval('sales.s2')) INHERITS (sales.base)
--
COMMENT ON COLUMN sales.kid.a IS 'inherited col'
--
CREATE SEQUENCE sales.own OWNED BY sales.base.b
--
ALTER SEQUENCE sales.s2 OWNED BY sales.kid.c
--
CREATE TABLE sales.part (id int, v text DEFAULT 'x', w sales.tone) PARTITION BY RANGE (id)
--
CREATE TABLE sales.part1 PARTITION OF sales.part FOR VALUES FROM (0) TO (10)
--
COMMENT ON COLUMN sales.part1.v IS 'partition col'
--
COMMENT ON COLUMN sales.part.v IS 'parent col'
--
CREATE TABLE sales.typed2 OF public.addr (PRIMARY KEY (street))
--
COMMENT ON COLUMN sales.typed2.street IS 'typed col')"));
  // Neither extension requires another; a dictionary on a built-in template
  // uses nothing of the schema.
  ExpectRowsOfFormer(rich, former, false, {u"EXTENSION.USES"_s, u"TSDICTIONARY.USES"_s});
}

// The columns statement runs once per slice of the tables read: the slices'
// rows together are the rows of the statement run once over every table,
// each table's columns in their order, analyzed and not, whole and
// restricted to one schema.
TEST(CatalogueStatements, ReadTheColumnsInSlicesAsInOne)
{
  TABULEX_REQUIRE_POSTGRES();
  TsRichCatalogue rich;
  auto &[database, definition, root, sales] = rich;
  ASSERT_FALSE(sales.isEmpty());
  TcMetaData *tables = ReadingQuery(definition.get(), u"TABLE"_s);
  TcMetaData *columns = ReadingQuery(definition.get(), u"TABLE.COLUMN"_s);
  ASSERT_NE(tables, nullptr);
  ASSERT_NE(columns, nullptr);
  ASSERT_EQ(columns->GetAttributeValue(u"SLICE"_s), u"TABLE.OBJECTID"_s);
  const auto byTable = [](QStringList rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const QString &a, const QString &b) {
      return a.section(u'|', 0, 0).toUInt() < b.section(u'|', 0, 0).toUInt();
    });
    return rows;
  };

  for (const char *state : {"not analyzed", "analyzed"}) {
    if (QByteArray(state) == "analyzed")
      database.connection->GetADOConnection()->Execute(u"ANALYZE"_s);
    for (const QString &id : {QString(), sales}) {
      SCOPED_TRACE(u"%1, %2"_s.arg(QLatin1String(state), id.isEmpty() ? u"whole"_s : id).toStdString());
      QStringList ids;
      for (const QString &row :
           RowsOf(*database.connection, Evaluate(tables, root.get(), tables->GetValue(), id)))
        ids << row.section(u'|', 0, 0);
      ASSERT_GT(ids.size(), 7);
      QStringList sliced;
      for (qsizetype first = 0; first < ids.size(); first += 7)
        sliced << RowsOf(*database.connection, Evaluate(columns, root.get(), columns->GetValue(), id,
                                                        {{u"$SLICE"_s, ids.mid(first, 7).join(u',')}}));
      const QStringList whole =
          RowsOf(*database.connection, Evaluate(columns, root.get(), columns->GetValue(), id));
      ASSERT_FALSE(whole.isEmpty());
      EXPECT_TEXT(byTable(sliced), whole);
    }
  }
}

// SQLite reads its columns and foreign keys in slices of each schema's
// tables, and its index columns in slices of its indexes: slices of one build
// the tree, in its order, that the shipped slices build, and each statement
// evaluated alone, without a slice, returns the rows of its slices together.
// The words of the tables' texts, which the columns' statements fill in for
// the others, are read in slices of their own.
TEST(CatalogueStatements, SqliteReadsInSlicesAsInOne)
{
  const QString folder = testenv::scratchDir();
  const QStringList sliced{u"SCHEMA.TABLE.COLUMN"_s,     u"SCHEMA.TABLE.FOREIGNKEY"_s,
                           u"SCHEMA.TABLE.PRIMARYKEY"_s, u"SCHEMA.TABLE.UNIQUE"_s,
                           u"SCHEMA.TABLE.CHECK"_s,      u"SCHEMA.INDEX.INDEXCOLUMN"_s};
  const auto xml = [](const Schema &schema) {
    return schema.root->GetXML().remove(QRegularExpression(uR"( DATE="[^"]*")"_s));
  };
  const Schema shipped(SqliteFixture(folder), u"sqlite.xml"_s);
  EXPECT_TEXT(shipped.Messages(), QString());

  auto connection = NewSqlite(folder + u"/main.db"_s);
  Exec(*connection, u"ATTACH DATABASE '%1' AS aux"_s.arg(folder + u"/aux.db"_s));
  int statements = 0;
  connection->SetOnLog([&](const QString &text, quint8, double) {
    statements += text.startsWith(u"WITH RECURSIVE sl(id)"_s) ? 1 : 0;
    return 0;
  });
  const Schema single(std::move(connection), u"sqlite.xml"_s, [&](TcMetaData &definition) {
    for (const QString &path : sliced) {
      ASSERT_NE(ReadingQuery(&definition, path), nullptr) << path.toStdString();
      for (TcBag *item : definition.FindByPath(path)->Items())
        if (auto *query = dynamic_cast<TcMetaData *>(item);
            query && query->Kind() == ekSQL && query->HasAttribute(u"SLICE"_s))
          query->SetAttributeValue(u"SIZE"_s, eakAttribute, u"1"_s);
    }
  });
  single.connection->SetOnLog({});
  EXPECT_TEXT(single.Messages(), QString());
  EXPECT_TEXT(xml(single), xml(shipped));

  // The statements alone read the words the reading fills in before them.
  QList<TcData *> schemas;
  for (TcBag *item : shipped.root->Items())
    if (auto *schema = dynamic_cast<TcData *>(item); schema && schema->Name() == u"SCHEMA"_s)
      schemas << schema;
  TcMetaData *columns = ReadingQuery(shipped.definition.get(), u"SCHEMA.TABLE.COLUMN"_s);
  for (TcBag *item : columns->MetaOwner()->Items())
    if (auto *query = dynamic_cast<TcMetaData *>(item);
        query && query->Kind() == ekSQL && query != columns && !query->HasAttribute(u"TYPE"_s)) {
      for (TcData *schema :
           query->HasAttribute(u"PARAMETER"_s) ? schemas : QList<TcData *>{shipped.root.get()}) {
        EXPECT_TEXT(RowsOf(*shipped.connection, Evaluate(query, schema, query->GetValue(), {})),
                    QStringList());
      }
    }

  int objects = 0;
  // Paths whose statement read something in some schema: a comparison of
  // empty readings would hold whatever the slices did.
  QSet<QString> read;
  for (TcData *schema : std::as_const(schemas)) {
    for (const QString &path : sliced) {
      SCOPED_TRACE(u"%1 of %2"_s.arg(path, Field(schema, u"NAME"_s)).toStdString());
      TcMetaData *query = ReadingQuery(shipped.definition.get(), path);
      ASSERT_NE(query, nullptr);
      QStringList ids;
      for (TcBag *below : schema->Items())
        if (auto *driver = dynamic_cast<TcData *>(below);
            driver && driver->Name() == path.section(u'.', 1, 1))
          ids << Field(driver, u"OBJECTID"_s);
      // The columns and keys of every table, the columns of every index, and
      // the words of every table, which the foreign keys look for again.
      const bool fills = path == u"SCHEMA.TABLE.COLUMN"_s || path == u"SCHEMA.TABLE.FOREIGNKEY"_s;
      objects += ids.size() * (fills ? 2 : 1);
      QStringList parts;
      for (qsizetype first = 0; first < ids.size(); first += 2)
        parts << RowsOf(*shipped.connection, Evaluate(query, schema, query->GetValue(), {},
                                                      {{u"$SLICE"_s, ids.mid(first, 2).join(u',')}}));
      const QStringList whole = RowsOf(*shipped.connection, Evaluate(query, schema, query->GetValue(), {}));
      if (!whole.isEmpty())
        read << path;
      EXPECT_TEXT(parts, whole);
    }
  }
  EXPECT_EQ(read, QSet<QString>(sliced.begin(), sliced.end()));
  EXPECT_EQ(statements, objects);
}

// A column is one row, whatever else depends on it: indexes on a column that
// owns its sequence made it a row per index, the last ones with the sequence
// as if it were another's, and shifted the positions of the columns after it.
TEST(CatalogueStatements, ReadAColumnOnceWhateverDependsOnIt)
{
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase database;
  Exec(*database.connection, u"CREATE TABLE indexed_serial (id serial, code integer)\n--\n"
                             "CREATE INDEX indexed_serial_id ON indexed_serial (id)\n--\n"
                             "CREATE INDEX indexed_serial_id_code ON indexed_serial (id, code)"_s);
  auto definition = ShippedDefinition(u"postgresql.xml"_s, database.connection.get());
  auto root = NewRoot(definition.get());
  const QString table = RowsOf(*database.connection, u"SELECT 'indexed_serial'::regclass::oid"_s).value(0);
  ASSERT_FALSE(table.isEmpty());
  TcMetaData *query = ReadingQuery(definition.get(), u"TABLE.COLUMN"_s);
  ASSERT_NE(query, nullptr);

  // Name, position, the sequence the column owns, another sequence its
  // default is the next value of.
  QStringList columns;
  for (const QString &row :
       RowsOf(*database.connection, Evaluate(query, root.get(), query->GetValue(), table))) {
    const QStringList values = row.split(u'|');
    columns << QStringList{values.value(1), values.value(2), values.value(14), values.value(16)}.join(u'|');
  }
  EXPECT_TEXT(columns, (QStringList{u"id|1|indexed_serial_id_seq|<null>"_s, u"code|2|<null>|<null>"_s}));
}
