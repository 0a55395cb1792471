// Every shipped definition document loads cleanly and every template in it
// evaluates, whatever values the objects it is evaluated for hold.
#include "engine/definitions/MetaData.h"
#include "foundation/Vocabulary.h"
#include "platform/Exception.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoDataLink.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

namespace {

// Answers every reference with the same sample value, as an instance and as
// a list of connection parameters.
class SampleContext final : public TcEvaluationContext
{
public:
  // The same sample text is returned for every kind of lookup, so each template runs once per
  // sample, whatever it references.
  explicit SampleContext(QString value) : m_value(std::move(value)) {}
  // IsInstance is true and HasItem always answers yes, so references to items, previous values,
  // fields and list entries all receive the sample.
  bool IsInstance() const override { return true; }
  QString DependencyText() const override { return m_value; }
  bool HasItem(const QString &) const override { return true; }
  QString ItemPreviousValue(const QString &) const override { return m_value; }
  QString FieldValue(const QString &, const QString &) const override { return m_value; }
  QString ListValue(const QString &) const override { return m_value; }

private:
  QString m_value;
};

// Lists the *.xml files in the test executable's directory, sorted by name, skipping
// subdirectories. An empty directory would let the per-file tests pass with nothing checked;
// ShippedDocumentsAreBeside guards against that by requiring sqlite.xml and postgresql.xml.
QStringList shippedDefinitions()
{
  const QDir dir(QCoreApplication::applicationDirPath());
  QStringList files;
  for (const QString &name : dir.entryList({"*.xml"}, QDir::Files, QDir::Name))
    files << dir.filePath(name);
  return files;
}

// Node kinds whose value text is a template to evaluate. Any other kind contributes only its
// ENABLED and WHEN attributes.
bool isTemplateKind(quint8 kind)
{
  switch (kind) {
  case ekSQL:
  case ekDisplay:
  case ekScript:
  case ekRule:
  case ekInfo:
  case ekQuery:
  case ekClause:
  case ekError:
    return true;
  default:
    return false;
  }
}

// The SQL Console's describe and ANALYZE features hold plain SQL with a
// placeholder, not templates (ConsoleFeatureTest checks them); Test
// Connection's statement is plain SQL too.
bool holdsPlainSql(const TcMetaData *node)
{
  // TYPE is compared without case. Only ekFeature nodes can hold plain SQL.
  const QString type = node->GetAttributeValue("TYPE");
  return node->Kind() == ekFeature && (type.compare("describe", Qt::CaseInsensitive) == 0 ||
                                       type.compare("ANALYZE", Qt::CaseInsensitive) == 0 ||
                                       type.compare("TEST CONNECTION", Qt::CaseInsensitive) == 0);
}

// Depth-first walk. Children that are not TcMetaData are skipped by the dynamic_cast.
void collectRules(TcMetaData *node, QList<TcMetaData *> &out)
{
  if (node->Kind() == ekRule)
    out.append(node);
  for (int i = 0; i < node->GetCount(); ++i)
    if (auto *child = dynamic_cast<TcMetaData *>(node->GetItem(i)))
      collectRules(child, out);
}

// A plain-SQL feature returns before its children are visited, so nothing beneath it is collected.
// Each pair keeps the node that evaluates the text and is named in any failure.
void collectTemplates(TcMetaData *node, QList<QPair<TcMetaData *, QString>> &out)
{
  if (holdsPlainSql(node))
    return;
  // Blank values are skipped, so empty template nodes are allowed.
  if (isTemplateKind(node->Kind()) && !node->GetValue().trimmed().isEmpty())
    out.append({node, node->GetValue()});
  // ENABLED and WHEN conditions are collected from every node, whatever its kind.
  for (const char *attribute : {"ENABLED", "WHEN"})
    if (const QString condition = node->GetAttributeValue(attribute); !condition.isEmpty())
      out.append({node, condition});
  for (int i = 0; i < node->GetCount(); ++i)
    if (auto *child = dynamic_cast<TcMetaData *>(node->GetItem(i)))
      collectTemplates(child, out);
}

// Collects every node that has at least one ekValue child, at any depth.
void collectMappedFields(TcMetaData *node, QList<TcMetaData *> &out)
{
  if (node->CountChildrenOfKind(ekValue) > 0)
    out.append(node);
  for (int i = 0; i < node->GetCount(); ++i)
    if (auto *child = dynamic_cast<TcMetaData *>(node->GetItem(i)))
      collectMappedFields(child, out);
}

TEST(DefinitionLint, ShippedDocumentsAreBeside)
{
  const QStringList files = shippedDefinitions();
  QStringList names;
  for (const QString &f : files)
    names << QFileInfo(f).fileName();
  // The joined list of file names is streamed so a failure shows what was found.
  EXPECT_TRUE(names.contains("sqlite.xml")) << names.join(", ").toStdString();
  EXPECT_TRUE(names.contains("postgresql.xml")) << names.join(", ").toStdString();
}

TEST(DefinitionLint, LoadWithoutMessagesAndEvaluateEveryTemplate)
{
  for (const QString &file : shippedDefinitions()) {
    SCOPED_TRACE(file.toStdString());
    // An unreadable file yields an empty array, which the next assertion turns into a failure for
    // that file.
    const QByteArray raw = [&] {
      QFile f(file);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(raw.isEmpty());
    // Every byte must be below 128.
    EXPECT_TRUE(std::all_of(raw.begin(), raw.end(), [](char c) {
      return static_cast<unsigned char>(c) < 128;
    })) << "shipped documents are ASCII";
    // The first byte must be '<' but not an XML declaration or "<!" construct, so the file opens
    // directly with its root element.
    EXPECT_TRUE(raw.startsWith('<') && !raw.startsWith("<?") && !raw.startsWith("<!"))
        << "the document element comes first";

    TcMetaData root(nullptr);
    ASSERT_TRUE(root.LoadFromFile(file));
    EXPECT_FALSE(root.GetAttributeValue("RDBMS").isEmpty());
    // Messages gathered while loading must be empty; the text is streamed so a failure shows it.
    EXPECT_EQ(root.GetMessagesText(0), QString()) << root.GetMessagesText(0).toStdString();

    QList<QPair<TcMetaData *, QString>> templates;
    collectTemplates(&root, templates);
    // Fields that map values on translation: every pattern compiles.
    QList<TcMetaData *> mapped;
    collectMappedFields(&root, mapped);
    EXPECT_FALSE(mapped.isEmpty());
    EXPECT_FALSE(templates.isEmpty());
    // Four samples: empty, boolean-like, numeric, and text containing both quote characters.
    for (const QString &sample : {QString(), QString("TRUE"), QString("12"), QString("O'Brien \"x\"")}) {
      SampleContext context(sample);
      for (const auto &[node, expression] : templates) {
        const TcExpressionResult result = node->Evaluate(expression, &context, node);
        EXPECT_TRUE(result.ok) << node->GetFullName().toStdString() << ": " << expression.toStdString()
                               << " with sample '" << sample.toStdString() << "'";
      }
      for (TcMetaData *field : std::as_const(mapped))
        field->TranslateValue(sample, &context);
    }
    // A second check catches messages added during evaluation and translation, not just during
    // loading.
    EXPECT_EQ(root.GetMessagesText(0), QString()) << root.GetMessagesText(0).toStdString();
  }
}

// The Alerts page's detail pane shows a rule's INFO and SQL: a rule with
// neither would leave it empty beside its alert.
TEST(DefinitionLint, EveryAlertRuleExplainsItself)
{
  for (const QString &file : shippedDefinitions()) {
    SCOPED_TRACE(file.toStdString());
    TcMetaData root(nullptr);
    ASSERT_TRUE(root.LoadFromFile(file));
    QList<TcMetaData *> rules;
    collectRules(&root, rules);
    for (const TcMetaData *rule : std::as_const(rules))
      EXPECT_TRUE(rule->FindChildByType(ekInfo, {}) || rule->FindChildByType(ekSQL, {}))
          << rule->GetFullName().toStdString();
  }
}

// The LOGON feature's connection-string pieces, evaluated over a profile's
// parameters, open the product for real.
QString connectionStringFor(const QString &file, const QStringList &parameters)
{
  // Returns an empty string when the file fails to load, has no LOGON feature, or fails to
  // evaluate. The callers' ASSERT_FALSE(cs.isEmpty()) turns each of these into a failure.
  TcMetaData root(nullptr);
  if (!root.LoadFromFile(QCoreApplication::applicationDirPath() + "/" + file))
    return {};
  TcMetaData *logon = root.FindChildByType(ekFeature, "LOGON");
  if (!logon)
    return {};
  // Parameters are "Key=Value" lines, looked up as a text list.
  TcTextListContext context(parameters);
  // Only ekScript children contribute to the connection string.
  const TcExpressionResult result = logon->EvaluateChildren(&context, KindSet({ekScript}), {});
  return result.ok ? result.text : QString();
}

TEST(DefinitionLint, SqliteLogonBuildsAWorkingConnectionString)
{
  // The space in the file name checks that the evaluated connection string carries a path
  // containing a space.
  const QString db = testenv::scratchDir() + "/logon test.db";
  const QString cs = connectionStringFor("sqlite.xml", {"Database=" + db});
  ASSERT_FALSE(cs.isEmpty());
  AdoConnection connection;
  connection.Open(cs);
  EXPECT_TRUE(connection.IsOpen());
  connection.Close();
  // After Close the file exists, so opening created it.
  EXPECT_TRUE(QFileInfo::exists(db));

  // "Must exist" refuses a missing file instead of creating it.
  const QString missing = testenv::scratchDir() + "/missing.db";
  AdoConnection refused;
  // With NoCreate=TRUE the same template must make Open throw TcException, and no file may appear.
  EXPECT_THROW(refused.Open(connectionStringFor("sqlite.xml", {"Database=" + missing, "NoCreate=TRUE"})),
               TcException);
  EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(DefinitionLint, PostgresLogonBuildsAWorkingConnectionString)
{
  TABULEX_REQUIRE_POSTGRES();
  // The five keys are taken from the test server's connection string and rebuilt as the profile
  // parameters that the LOGON template reads.
  const auto items = AdoParseConnectionString(testenv::postgresConnectionString());
  QStringList parameters;
  for (const char *key : {"Server", "Port", "Database", "Uid", "Pwd"})
    parameters << QString("%1=%2").arg(key, AdoConnectionItemValue(items, key));
  const QString cs = connectionStringFor("postgresql.xml", parameters);
  ASSERT_FALSE(cs.isEmpty());
  AdoConnection connection;
  connection.Open(cs);
  EXPECT_TRUE(connection.IsOpen());
}

} // namespace
