// Connection strings built by the shipped definitions' LOGON scripts from
// awkward values, through the real drivers: a PostgreSQL role whose password
// holds ";", "{", "}" and "=", and an SQLite file whose path holds ";" and
// blanks. Each value arrives whole, none adds attributes of its own, and the
// program's own readers of connection strings read them back.
#include "engine/definitions/MetaData.h"
#include "engine/running/Connection.h"
#include "engine/running/ConnectionBuilder.h"
#include "foundation/PreferenceLib.h"
#include "foundation/TextRoutines.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoDataLink.h"
#include "platform/ado/AdoRecordset.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The connection string a shipped definition's LOGON scripts make of values.
QString Built(const QString &file, const QMap<QString, QString> &values)
{
  TcMetaData definition(nullptr);
  definition.LoadFromFile(QCoreApplication::applicationDirPath() + u'/' + file);
  TcConnectionBuilder builder;
  builder.LoadDefinition(definition.FindChildByType(ekFeature, u"LOGON"_s));
  TcNameValueList properties;
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    properties.SetValue(it.key(), it.value());
  QString connectionString;
  EXPECT_TRUE(builder.EvaluateConnectionString(properties, &connectionString));
  return connectionString;
}

QString Scalar(AdoConnection &connection, const QString &sql)
{
  AdoRecordsetPtr rs = connection.Execute(sql);
  return rs->Fields().Item(0).Value().toString();
}

TEST(ConnectionStringDrivers, APostgresPasswordWithSeparatorsAndBracesLogsInAsItsRole)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString shared = testenv::postgresConnectionString();
  AdoConnection admin;
  admin.Open(shared);
  const QString role = u"odd_"_s + QUuid::createUuid().toString(QUuid::Id128).left(12);
  // Each would end the value early or add attributes if it were not quoted;
  // the last tries to log in as another user.
  const QStringList passwords{u"p;a{ss}w=rd"_s, u" {x;y=z}} "_s, u"a;Uid=tabulex;Pwd=tabulex"_s};
  const QString server = ConnectionStringValue(shared, u"Server"_s);
  const QString port = ConnectionStringValue(shared, u"Port"_s);
  const QString database = ConnectionStringValue(shared, u"Database"_s);
  ASSERT_FALSE(database.isEmpty());
  admin.Execute(u"create role %1 login"_s.arg(role));
  for (const QString &password : passwords) {
    QString literal = password;
    literal.replace(u'\'', u"''"_s);
    admin.Execute(u"alter role %1 password '%2'"_s.arg(role, literal));
    const QString text = Built(u"postgresql.xml"_s, {{u"Server"_s, server},
                                                     {u"Port"_s, port},
                                                     {u"Database"_s, database},
                                                     {u"Uid"_s, role},
                                                     {u"Pwd"_s, password}});
    // The program's readers see the values as typed.
    EXPECT_EQ(ConnectionStringValue(text, u"Pwd"_s), password) << text.toStdString();
    EXPECT_EQ(ConnectionStringValue(text, u"Uid"_s), role) << text.toStdString();
    EXPECT_EQ(ConnectionStringValue(text, u"Database"_s), database);
    const QString hidden = AdoHidePassword(text);
    EXPECT_FALSE(hidden.contains(password.trimmed())) << hidden.toStdString();
    EXPECT_EQ(ConnectionStringValue(hidden, u"Uid"_s), role);

    TcConnection connection;
    connection.SetConnectionString(text);
    ASSERT_TRUE(connection.Connect()) << text.toStdString();
    EXPECT_EQ(Scalar(*connection.GetADOConnection(), u"select current_user"_s), role);
    connection.Disconnect();
  }
  // A wrong password is refused: the value is really the one checked.
  TcConnection wrong;
  wrong.SetConnectionString(Built(u"postgresql.xml"_s, {{u"Server"_s, server},
                                                        {u"Port"_s, port},
                                                        {u"Database"_s, database},
                                                        {u"Uid"_s, role},
                                                        {u"Pwd"_s, u"p;a{ss}w=rd"_s}}));
  EXPECT_THROW(wrong.Connect(), std::exception);
  admin.Execute(u"drop role %1"_s.arg(role));
}

TEST(ConnectionStringDrivers, AnSqlitePathWithASemicolonAndBlanksOpensThatFile)
{
  const QString folder = testenv::scratchDir() + u"/a b;c"_s;
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString path = folder + u"/my db;1.db"_s;
  const QString plain = testenv::scratchDir() + u"/plain.db"_s;

  const QString text = Built(u"sqlite.xml"_s, {{u"Database"_s, path}});
  // The driver reads no braces; the path goes as a URI file name.
  EXPECT_TRUE(text.contains(u"Database=file:"_s)) << text.toStdString();
  EXPECT_EQ(Built(u"sqlite.xml"_s, {{u"Database"_s, plain}}),
            u"Driver=SQLite3;Database=%1;StepAPI=1;"_s.arg(plain));
  // A timeout that is no number adds nothing, and so no attribute.
  EXPECT_EQ(Built(u"sqlite.xml"_s, {{u"Database"_s, plain}, {u"Timeout"_s, u"1;NoCreat=0"_s}}),
            u"Driver=SQLite3;Database=%1;StepAPI=1;"_s.arg(plain));
  EXPECT_EQ(Built(u"sqlite.xml"_s, {{u"Database"_s, plain}, {u"Timeout"_s, u"5000"_s}}),
            u"Driver=SQLite3;Database=%1;StepAPI=1;Timeout=5000;"_s.arg(plain));

  {
    TcConnection connection;
    connection.SetConnectionString(text);
    ASSERT_TRUE(connection.Connect());
    connection.GetADOConnection()->Execute(u"create table t (v text)"_s);
    connection.GetADOConnection()->Execute(u"insert into t values ('kept')"_s);
    connection.Disconnect();
  }
  // The file is the one named, and nothing else was created.
  EXPECT_TRUE(QFileInfo(path).isFile());
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{u"my db;1.db"_s});

  // Read back through a profile that must not create the file.
  const QString existing = Built(u"sqlite.xml"_s, {{u"Database"_s, path}, {u"NoCreate"_s, u"TRUE"_s}});
  AdoConnection again;
  again.Open(existing);
  EXPECT_EQ(Scalar(again, u"select v from t"_s), u"kept"_s);
  again.Close();
  const QString missing =
      Built(u"sqlite.xml"_s, {{u"Database"_s, folder + u"/no such;file.db"_s}, {u"NoCreate"_s, u"TRUE"_s}});
  AdoConnection none;
  EXPECT_THROW(none.Open(missing), std::exception);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{u"my db;1.db"_s});
}

TEST(ConnectionStringDrivers, CacheFileNamesFollowBracedValuesButNotThePassword)
{
  const auto cacheName = [](const QString &text) {
    TcConnection connection;
    connection.SetName(u"profile"_s);
    connection.SetConnectionString(text);
    return connection.GetCrypticFileName();
  };
  const QString base = u"Driver={PostgreSQL Unicode};Server=h;Database={a;b};Uid=u;"_s;
  EXPECT_EQ(cacheName(base + u"Pwd={x;y}}};"_s), cacheName(base + u"Pwd=other;"_s));
  EXPECT_NE(cacheName(base), cacheName(u"Driver={PostgreSQL Unicode};Server=h;Database={a;c};Uid=u;"_s));
  // The same values written without needless braces are the same profile.
  EXPECT_EQ(cacheName(u"Driver={PostgreSQL Unicode};Server={h};Database={a;b};Uid=u;"_s), cacheName(base));
}

} // namespace
