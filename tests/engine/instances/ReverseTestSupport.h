#pragma once
// Shared by the reverse engineering tests: connections to real databases, a
// definition bound to one, the instance tree as comparable text, its
// dependencies and alerts, and the CREATE script of a tree run as the Schema
// Explorer's Script page and SQL Console would run it.
#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "engine/instances/ReverseEngineer.h"
#include "engine/running/Connection.h"
#include "engine/running/Execute.h"
#include "engine/statements/StatementList.h"
#include "foundation/TextRoutines.h"
#include "platform/ado/AdoConnection.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <algorithm>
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
    const QString text = ExpandEscapes(object->EvaluateScripts(ScriptKinds, type));
    if (!text.isEmpty())
      script += text + "\r\n\r\n";
  }
  return script;
}

// Runs a script split at its pilcrows; the statements that failed, with the
// provider's errors.
inline QStringList RunScript(TcConnection &connection, const QString &script)
{
  QStringList failures;
  TcStatementList statements;
  statements.Parse(SplitAtPilcrow, script);
  for (int i = 0; i < statements.GetCount(); ++i) {
    const QString sql = TcExecute::Unquote(statements.Statement(i)->GetSQL());
    if (sql.isEmpty() || sql == ";")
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

  std::unique_ptr<TcConnection> connection;

private:
  QString m_name;
  QString m_connectionString;
  std::unique_ptr<TcConnection> m_admin;
};

} // namespace reversetest
