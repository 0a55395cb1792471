// The catalogue statements of the shipped PostgreSQL definition were reshaped
// so that their plans hold on catalogues the server has not analyzed yet. A
// fixture keeps the statements as they were before; on a rich schema, before
// and after ANALYZE, whole and restricted to one schema, the statements of
// the shipped definition return the same rows, in the same order, as those.
#include "bench/RichSchema.h"

#include "ReverseTestSupport.h"

#include <QFile>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;
using namespace reversetest;

namespace {

struct TsStatement
{
  QString Object; // dotted path of the definition's OBJECT
  QString Sql;    // the SQL template, as the definition writes it
};

QList<TsStatement> FormerStatements()
{
  QFile file(QString::fromUtf8(TABULEX_SOURCE_DIR) + u"/tests/fixtures/catalogue/postgresql-before.xml"_s);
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

// Every row as one line of its values, NULL told from empty text.
QStringList Rows(TcConnection &connection, const QString &statement)
{
  TcExecute runner;
  runner.SetConnection(&connection);
  AdoRecordsetPtr result = runner.OpenQuery(statement);
  EXPECT_EQ(runner.GetErrors(), QString()) << statement.toStdString();
  QStringList rows;
  if (!result || !(result->State() & adStateOpen))
    return rows;
  const int columns = result->Fields().Count();
  while (!result->Eof()) {
    QStringList values;
    for (int i = 0; i < columns; ++i) {
      AdoField &field = result->Fields().Item(i);
      values << (field.Value().isNull() ? u"<null>"_s : FieldValueText(field));
    }
    rows << values.join(u'|');
    result->MoveNext();
  }
  result->Close();
  return rows;
}

QString Evaluate(TcMetaData *query, TcData *root, const QString &templateText, const QString &id)
{
  TcDataContext context(root);
  TcValuePairs parameters;
  if (!id.isEmpty())
    parameters << TcValuePair{u"$ID"_s, id};
  const TcExpressionResult result = query->Evaluate(templateText, &context, query, {}, parameters);
  EXPECT_TRUE(result.ok) << templateText.toStdString();
  return result.text;
}

// The untyped SQL of the definition's object at path.
TcMetaData *ReadingQuery(TcMetaData *definition, const QString &path)
{
  TcMetaData *object = definition->FindByPath(path);
  if (!object)
    return nullptr;
  for (TcBag *item : object->Items())
    if (auto *child = dynamic_cast<TcMetaData *>(item);
        child && child->Kind() == ekSQL && !child->HasAttribute(u"TYPE"_s))
      return child;
  return nullptr;
}

} // namespace

TEST(CatalogueStatements, ReturnTheRowsTheyReturnedBefore)
{
  TABULEX_REQUIRE_POSTGRES();
  const QList<TsStatement> former = FormerStatements();
  ASSERT_EQ(former.size(), 13);

  PostgresDatabase database;
  Exec(*database.connection, schemafixtures::PostgresSchema());
  for (const QString &statement : richschema::Statements(60))
    database.connection->GetADOConnection()->Execute(statement);
  auto definition = ShippedDefinition(u"postgresql.xml"_s, database.connection.get());
  auto root = NewRoot(definition.get());
  const QString sales =
      Rows(*database.connection, u"SELECT oid FROM pg_namespace WHERE nspname = 'sales'"_s).value(0);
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
        const QStringList expected = Rows(*database.connection, before);
        EXPECT_TEXT(Rows(*database.connection, now), expected);
        // Statements that read something of the schema are not compared on
        // empty results.
        if (id.isEmpty() && !statement.Object.startsWith(u"EXTENSION"_s)) {
          EXPECT_FALSE(expected.isEmpty());
        }
      }
    }
  }
}
