#pragma once
// Connection strings as the shipped definitions build them from their LOGON
// scripts, for test programs that link the engine. A test connects the way a
// user's profile does (SQLite with StepAPI=1, PostgreSQL with its
// cursor-based fetching), so a fault that only those settings show is not
// hidden by a hand-written string.
#include "engine/definitions/MetaData.h"
#include "engine/running/Connection.h"
#include "engine/running/ConnectionBuilder.h"
#include "foundation/PreferenceLib.h"
#include "foundation/TextRoutines.h"
#include "support/TestEnv.h"

#include <QMap>

#include <memory>

#include <gtest/gtest.h>

namespace testenv {

// What the LOGON scripts of the definition file (a name in the program's
// folder, or a path) make of the values; empty, with a test failure, when they
// do not evaluate.
inline QString shippedConnectionString(const QString &definitionFile, const QMap<QString, QString> &values)
{
  const QString path = definitionFile.contains(u'/') ? definitionFile : ProgramFolder() + definitionFile;
  TcMetaData definition(nullptr);
  definition.LoadFromFile(path);
  TcConnectionBuilder builder;
  builder.LoadDefinition(definition.FindChildByType(ekFeature, u"LOGON"_s));
  TcNameValueList properties;
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    properties.SetValue(it.key(), it.value());
  QString connectionString;
  EXPECT_TRUE(builder.EvaluateConnectionString(properties, &connectionString)) << path.toStdString();
  return connectionString;
}

// A new connection as a profile of the definition with these parameter values
// opens it: with the string the definition builds from them, and what the
// definition runs after connecting, logging to onLog. A failure to connect
// propagates.
inline std::unique_ptr<TcConnection> connectThroughProfile(const QString &definitionFile,
                                                           const QMap<QString, QString> &values,
                                                           TcConnection::LogHandler onLog = {})
{
  auto connection = std::make_unique<TcConnection>();
  connection->SetOnLog(std::move(onLog));
  connection->SetMetaFile(definitionFile.contains(u'/') ? definitionFile : ProgramFolder() + definitionFile);
  connection->SetConnectionString(shippedConnectionString(definitionFile, values));
  TcNameValueList parameters;
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    parameters.SetValue(it.key(), it.value());
  connection->SetParameters(parameters.Lines());
  connection->Connect();
  return connection;
}

// An SQLite database file through sqlite.xml.
inline QString sqliteConnectionString(const QString &databasePath)
{
  return shippedConnectionString(u"sqlite.xml"_s, {{u"Database"_s, databasePath}});
}

// The test command's PostgreSQL database through postgresql.xml, or empty when
// no server runs.
inline QString postgresShippedConnectionString()
{
  const QString raw = postgresConnectionString();
  if (raw.isEmpty())
    return {};
  QMap<QString, QString> values;
  for (const QString &key : {u"Server"_s, u"Port"_s, u"Database"_s, u"Uid"_s, u"Pwd"_s})
    values.insert(key, ConnectionStringValue(raw, key));
  return shippedConnectionString(u"postgresql.xml"_s, values);
}

} // namespace testenv
