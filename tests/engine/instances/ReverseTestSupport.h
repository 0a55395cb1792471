#pragma once
// Shared by the reverse engineering tests: connections to real databases, a
// definition bound to one, the instance tree as comparable text, its
// dependencies and alerts, and the CREATE script of a tree run as the Schema
// Explorer's Script page and SQL Console would run it.
#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "engine/instances/ReverseEngineer.h"
#include "engine/running/Connection.h"
#include "engine/running/DataTransfer.h"
#include "engine/running/Execute.h"
#include "foundation/DataStream.h"
#include "foundation/TextRoutines.h"
#include "platform/ado/AdoConnection.h"
#include "support/Psql.h"
#include "support/TestEnv.h"

#include "SchemaFixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>

using namespace Qt::StringLiterals;

inline void PrintTo(const QString &text, std::ostream *os)
{
  *os << '"' << text.toStdString() << '"';
}

// Texts and lists of texts compared as UTF-8, so a failure shows them
// readably.
#define EXPECT_TEXT(actual, expected) EXPECT_EQ(reversetest::Text(actual), reversetest::Text(expected))

namespace reversetest {

inline std::string Text(const QString &text)
{
  return text.toStdString();
}
inline std::string Text(const QStringList &lines)
{
  return lines.join(u'\n').toStdString();
}

inline std::unique_ptr<TcConnection> Connect(const QString &connectionString)
{
  auto connection = std::make_unique<TcConnection>();
  connection->SetConnectionString(connectionString);
  connection->Connect();
  return connection;
}

// A connection to the sample database, created at path first.
inline std::unique_ptr<TcConnection> SampleDatabase(const QString &path)
{
  return Connect(u"Driver=SQLite3;Database=%1;NoCreat=1;"_s.arg(testenv::makeSampleDatabase(path)));
}

inline void Exec(TcConnection &connection, const QString &script)
{
  // Statements of a test script are separated by a line holding "--".
  for (const QString &statement : script.split(u"\n--\n"_s, Qt::SkipEmptyParts))
    if (!statement.trimmed().isEmpty())
      connection.GetADOConnection()->Execute(statement);
}

// A definition read from text or from a shipped document, on a connection.
inline std::unique_ptr<TcMetaData> Definition(const QString &xml, TcConnection *connection)
{
  auto definition = std::make_unique<TcMetaData>(nullptr);
  definition->SetXML(xml);
  definition->SetConnection(connection);
  return definition;
}

inline std::unique_ptr<TcMetaData> ShippedDefinition(const QString &file, TcConnection *connection)
{
  auto definition = std::make_unique<TcMetaData>(nullptr);
  definition->LoadFromFile(QCoreApplication::applicationDirPath() + "/" + file);
  definition->SetConnection(connection);
  return definition;
}

inline std::unique_ptr<TcData> NewRoot(TcMetaData *definition)
{
  auto root = std::make_unique<TcData>(nullptr);
  root->SetMetaData(definition);
  return root;
}

// The tree as indented text: objects by name, fields as NAME=value. Siblings
// are sorted, so two trees read from databases that list the same objects in
// another order compare equal; fields and objects named in skip are left out
// (with everything below them).
inline QString Dump(const TcData *node, const QSet<QString> &skip = {}, int depth = 0)
{
  QStringList children;
  for (TcBag *item : node->Items())
    if (auto *child = dynamic_cast<TcData *>(item); child && !skip.contains(child->Name()))
      children << Dump(child, skip, depth + 1);
  std::sort(children.begin(), children.end());
  QString line = QString(depth * 2, u' ') + node->Name();
  if (!node->GetValue().isEmpty())
    line += u'=' + node->GetValue();
  return (QStringList{line} + children).join(u'\n');
}

// Every resolved link of the tree as "object -> object", by display text.
inline QStringList Links(const TcData *root)
{
  QStringList links;
  std::vector<const TcData *> pending{root};
  while (!pending.empty()) {
    const TcData *node = pending.back();
    pending.pop_back();
    for (TcBag *item : node->DependsUpon().Items())
      if (auto *target = dynamic_cast<TcData *>(item))
        if (const TcData *object = target->ObjectInstance())
          links << node->GetDisplayText() + " -> " + object->GetDisplayText();
    for (TcBag *item : node->Items())
      if (auto *child = dynamic_cast<TcData *>(item))
        pending.push_back(child);
  }
  links.sort();
  links.removeDuplicates();
  return links;
}

// Evaluates every RULE over the tree and lists the alerts as
// "level|display text|message".
inline QStringList Alerts(TcData *root)
{
  root->ClearAlerts();
  QStringList alerts;
  std::vector<TcData *> pending{root};
  while (!pending.empty()) {
    TcData *node = pending.back();
    pending.pop_back();
    node->EvaluateScripts(RuleKinds, {});
    for (TcBag *item : node->Alerts().Items())
      if (auto *alert = dynamic_cast<TcRuleResult *>(item)) {
        const TcData *display = node->GetDisplayObject();
        alerts << u"%1|%2|%3"_s.arg(AlertLevelNames[alert->Level()],
                                    display ? display->GetDisplayText() : QString(), alert->GetValue());
      }
    for (TcBag *item : node->Items())
      if (auto *child = dynamic_cast<TcData *>(item))
        pending.push_back(child);
  }
  alerts.sort();
  return alerts;
}

// The displayable objects of the tree, depth first, ordered so that an object
// follows those it depends upon, as the Script page orders them.
inline QList<TcData *> ScriptOrder(TcData *root)
{
  QList<TcData *> remaining;
  std::vector<TcData *> pending{root};
  while (!pending.empty()) {
    TcData *node = pending.back();
    pending.pop_back();
    if (node->IsDisplayObject())
      remaining << node;
    const QList<TcBag *> &items = node->Items();
    for (qsizetype i = items.size() - 1; i >= 0; --i)
      if (auto *child = dynamic_cast<TcData *>(items.at(i)))
        pending.push_back(child);
  }
  QList<TcData *> result;
  for (bool moved = true; moved;) {
    moved = false;
    for (qsizetype i = 0; i < remaining.size();) {
      TcData *object = remaining.at(i);
      bool ready = true;
      for (TcBag *item : object->DependsUpon().Items()) {
        auto *target = dynamic_cast<TcData *>(item);
        TcData *targetObject = target ? target->ObjectInstance() : nullptr;
        if (targetObject && targetObject != object && !result.contains(targetObject) &&
            remaining.contains(targetObject))
          ready = false;
      }
      if (ready) {
        result << remaining.takeAt(i);
        moved = true;
      } else {
        ++i;
      }
    }
  }
  return result + remaining;
}

// The scripts of one type of every displayable object, in script order.
inline QString Script(TcData *root, const QString &type)
{
  QString script;
  for (TcData *object : ScriptOrder(root)) {
    const QString text = TrimText(object->EvaluateScripts(ScriptKinds, type));
    if (!text.isEmpty())
      script += text + "\r\n\r\n";
  }
  return script;
}

// Runs a script statement by statement as its templates made them: split
// at the pilcrows that end them, and nowhere else. The statements that
// failed, with the provider's errors.
inline QStringList RunScript(TcConnection &connection, const QString &script)
{
  QStringList failures;
  for (const QString &piece : script.split(PilcrowChar)) {
    const QString sql = TrimText(piece);
    if (sql.isEmpty() || sql == u";"_s)
      continue;
    TcExecute runner;
    runner.SetConnection(&connection);
    AdoRecordsetPtr result = runner.OpenQuery(sql);
    const QString errors = runner.GetErrors();
    if (!errors.isEmpty())
      failures << errors;
    if (result && (result->State() & adStateOpen))
      result->Close();
  }
  return failures;
}

// Every row as one line of its values, NULL told from empty text.
inline QStringList RowsOf(TcConnection &connection, const QString &statement)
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

// Every displayable object of a tree by its display text, sorted.
inline QStringList DisplayedObjects(TcData *root)
{
  QStringList names;
  for (TcData *object : ScriptOrder(root))
    names << object->MetaData()->Name() + u' ' + object->GetDisplayText();
  names.sort();
  return names;
}

// The tables and views of a tree, as DisplayedObjects lists them.
inline QStringList TablesAndViews(TcData *root)
{
  QStringList names;
  for (const QString &line : DisplayedObjects(root))
    if (line.startsWith(u"TABLE "_s) || line.startsWith(u"VIEW "_s))
      names << line;
  return names;
}

// The displayable object of the tree whose display text is that; null when none.
inline TcData *FindDisplayed(TcData *root, const QString &displayText)
{
  std::vector<TcData *> pending{root};
  while (!pending.empty()) {
    TcData *node = pending.back();
    pending.pop_back();
    if (node->IsDisplayObject() && node->GetDisplayText() == displayText)
      return node;
    for (TcBag *item : node->Items())
      if (auto *child = dynamic_cast<TcData *>(item))
        pending.push_back(child);
  }
  return nullptr;
}

inline QString UniqueName(const QString &prefix)
{
  return prefix + QUuid::createUuid().toString(QUuid::Id128).left(10);
}

// A database of its own on the test cluster, dropped at the end.
class PostgresDatabase
{
public:
  PostgresDatabase()
  {
    m_name = UniqueName(u"tabulex_r"_s);
    m_admin = Connect(testenv::postgresConnectionString());
    m_admin->GetADOConnection()->Execute(u"create database %1"_s.arg(m_name));
    QString cs = testenv::postgresConnectionString();
    const qsizetype at = cs.indexOf(u"Database="_s);
    const qsizetype end = cs.indexOf(u';', at);
    cs.replace(at, end - at, u"Database="_s + m_name);
    m_connectionString = cs;
    connection = Connect(cs);
  }
  ~PostgresDatabase()
  {
    connection.reset();
    try {
      m_admin->GetADOConnection()->Execute(u"drop database if exists %1 with (force)"_s.arg(m_name));
    } catch (...) {
    }
  }
  const QString &ConnectionString() const { return m_connectionString; }
  const QString &Name() const { return m_name; }

  std::unique_ptr<TcConnection> connection;

private:
  QString m_name;
  QString m_connectionString;
  std::unique_ptr<TcConnection> m_admin;
};

// A reverse-engineered database with its connection and definition.
struct Schema
{
  std::unique_ptr<TcConnection> connection;
  std::unique_ptr<TcMetaData> definition;
  std::unique_ptr<TcData> root;

  Schema(std::unique_ptr<TcConnection> connected, const QString &file,
         const std::function<void(TcMetaData &)> &prepare = {})
      : connection(std::move(connected))
  {
    definition = ShippedDefinition(file, connection.get());
    if (prepare)
      prepare(*definition);
    root = NewRoot(definition.get());
    ReverseEngineer(definition.get(), root.get());
  }
  QString Messages() const { return definition->GetMessagesText(0); }
};

// The messages of a definition, one per line without the level, sorted.
inline QStringList MessageLines(const TcMetaData &definition)
{
  QStringList lines;
  for (const QString &line : definition.GetMessagesText(0).split(u"\\n"_s, Qt::SkipEmptyParts))
    lines << line.section(u"] "_s, 1);
  lines.sort();
  return lines;
}

// A tree of another definition translated from source.
inline std::unique_ptr<TcData> Translated(TcMetaData *target, const TcData *source)
{
  auto root = NewRoot(target);
  root->Translate(source);
  root->SetState(edsDB);
  return root;
}

inline std::unique_ptr<TcConnection> NewSqlite(const QString &file)
{
  return Connect(u"Driver=SQLite3;Database=%1;"_s.arg(file));
}

// A SQLite database in folder holding the fixtures' main and aux schemas.
inline std::unique_ptr<TcConnection> SqliteFixture(const QString &folder)
{
  auto connection = NewSqlite(folder + "/main.db");
  Exec(*connection, u"ATTACH DATABASE '%1' AS aux"_s.arg(folder + "/aux.db"));
  Exec(*connection, schemafixtures::SqliteMain());
  Exec(*connection, schemafixtures::SqliteAux());
  return connection;
}

// The value of a field of the object; empty when either is missing.
inline QString Field(const TcData *object, const QString &name)
{
  const TcData *field = object ? object->FindItemByName(name) : nullptr;
  return field ? field->GetValue() : QString();
}

// The name with its double quotes doubled, between double quotes.
inline QString Quoted(const QString &name)
{
  return u'"' + QString(name).replace(u"\""_s, u"\"\""_s) + u'"';
}

// A literal of a row as the product writes it.
inline QString Literal(const QString &value, bool postgres)
{
  if (!value.startsWith(u"{blob:"_s))
    return value;
  const QString hex = value.mid(6, value.size() - 7);
  return postgres ? u"'\\x%1'"_s.arg(hex) : u"X'%1'"_s.arg(hex);
}

inline QString ValuesList(const schemafixtures::Rows &rows, bool postgres)
{
  QStringList tuples;
  for (const QStringList &row : rows.Values) {
    QStringList literals;
    for (const QString &value : row)
      literals << Literal(value, postgres);
    tuples << u"("_s + literals.join(u", "_s) + u")"_s;
  }
  return tuples.join(u", "_s);
}

inline void InsertRows(TcConnection &connection, const QList<schemafixtures::Rows> &tables, bool postgres)
{
  for (const schemafixtures::Rows &rows : tables)
    Exec(connection,
         u"INSERT INTO %1.%2 (%3) VALUES %4"_s.arg(Quoted(rows.Schema), Quoted(rows.Table),
                                                   rows.Columns.join(u", "_s), ValuesList(rows, postgres)));
}

// Rows of the table that differ from the fixture's, judged by the database
// itself: the fixture's values go into a table of the same column types and
// the two sets are compared both ways. Empty when they are equal.
inline QStringList DifferingRows(TcConnection &connection, const QString &schema, const QString &table,
                                 const schemafixtures::Rows &rows, bool postgres)
{
  const QString source = Quoted(schema) + u'.' + Quoted(table);
  const QString columns = rows.Columns.join(u", "_s);
  QStringList compared;
  for (const QString &column : rows.Columns)
    compared << (postgres                         ? u"CAST(%1 AS text)"_s.arg(column)
                 : rows.Instants.contains(column) ? u"datetime(%1)"_s.arg(column)
                                                  : column);
  QStringList problems;
  auto scalar = [&](const QString &sql) {
    TcExecute runner;
    runner.SetConnection(&connection);
    AdoRecordsetPtr result = runner.OpenQuery(sql);
    const QString errors = runner.GetErrors();
    if (!errors.isEmpty() || !result || result->Eof()) {
      problems << errors;
      return QString();
    }
    const QString text = FieldValueText(result->Fields().Item(0));
    result->Close();
    return text;
  };
  Exec(connection,
       postgres ? u"CREATE TEMP TABLE expected_rows AS SELECT %1 FROM %2 WITH NO DATA"_s.arg(columns, source)
                : u"CREATE TEMP TABLE expected_rows AS SELECT %1 FROM %2 WHERE 0"_s.arg(columns, source));
  Exec(connection, u"INSERT INTO expected_rows (%1) VALUES %2"_s.arg(columns, ValuesList(rows, postgres)));
  const QString mine = u"SELECT %1 FROM %2"_s.arg(compared.join(u", "_s), source);
  const QString theirs = u"SELECT %1 FROM expected_rows"_s.arg(compared.join(u", "_s));
  const QString count = scalar(u"SELECT count(*) FROM %1"_s.arg(source));
  if (count != QString::number(rows.Values.size()))
    problems << u"%1 holds %2 rows"_s.arg(source, count);
  if (const QString extra = scalar(u"SELECT count(*) FROM (%1 EXCEPT %2) x"_s.arg(mine, theirs));
      extra != u"0"_s)
    problems << u"%1: %2 rows differ"_s.arg(source, extra);
  if (const QString missing = scalar(u"SELECT count(*) FROM (%1 EXCEPT %2) x"_s.arg(theirs, mine));
      missing != u"0"_s)
    problems << u"%1: %2 rows are missing"_s.arg(source, missing);
  // The rows that differ, each side's, in the database's own text.
  auto rowsOf = [&](const QString &sql) {
    TcExecute runner;
    runner.SetConnection(&connection);
    QString text;
    if (AdoRecordsetPtr all = runner.OpenQuery(sql)) {
      for (; !all->Eof(); all->MoveNext()) {
        QStringList cells;
        for (int i = 0; i < all->Fields().Count(); ++i)
          cells << FieldValueText(all->Fields().Item(i));
        text += u"[%1] "_s.arg(cells.join(u" | "_s));
      }
      all->Close();
    }
    return text;
  };
  if (!problems.isEmpty()) {
    // SQLite shows its values with their storage classes.
    QStringList shown;
    for (const QString &column : rows.Columns)
      shown << (postgres ? u"CAST(%1 AS text)"_s.arg(column) : u"quote(%1)"_s.arg(column));
    problems << u"%1 holds %2 instead of %3"_s.arg(
        source, rowsOf(u"SELECT %1 FROM %2"_s.arg(shown.join(u", "_s), source)),
        rowsOf(u"SELECT %1 FROM expected_rows"_s.arg(shown.join(u", "_s))));
  }
  Exec(connection, u"DROP TABLE expected_rows"_s);
  return problems;
}

// The rows of a query as a table data stream, inserted into a table of
// another database: the table data transfer the explorer's export and import
// make. The problems found, empty when every row arrived.
inline QStringList TransferRows(TcConnection &from, const QString &query, TcConnection &to,
                                const QStringList &table, const TcMetaData *targetDefinition)
{
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TcDataStream stream(&buffer);
    TcExecute exporter;
    exporter.SetConnection(&from);
    if (!exporter.ExportToStream(query, stream))
      return {u"export of %1 failed: %2"_s.arg(query, exporter.ErrorText())};
  }
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  TcDataStream stream(&buffer);
  QByteArray log;
  QBuffer logBuffer(&log);
  logBuffer.open(QIODevice::WriteOnly);
  TcExecute importer;
  importer.SetConnection(&to);
  TcImportResult result;
  importer.ImportFromStream(table, &stream, targetDefinition, &logBuffer, result);
  if (!result.Succeeded || result.RowsInserted != result.RowsInStream)
    return {u"import into %1 inserted %2 of %3 rows: %4"_s.arg(table.join(u'.'))
                .arg(result.RowsInserted)
                .arg(result.RowsInStream)
                .arg(QString::fromUtf8(log))};
  return {};
}

} // namespace reversetest
