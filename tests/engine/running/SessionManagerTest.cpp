// The Session Manager's templates of the shipped PostgreSQL definition on a
// real server: a second connection holding a table lock is listed with its
// lock, deleting it ends that connection, and the manager's own session is
// marked and offers no delete statement. SQLite declares no Session Manager.
#include "engine/instances/ReverseTestSupport.h"

#include "engine/running/SessionManager.h"
#include "platform/ado/AdoConnection.h"

#include <QThread>

using namespace Qt::StringLiterals;
using namespace reversetest;

namespace {

// Every row of the query's result, cells as text (NULL empty).
QList<QStringList> Rows(TcConnection &connection, const QString &sql)
{
  QList<QStringList> rows;
  AdoRecordsetPtr result = connection.GetADOConnection()->Execute(sql);
  while (result && !result->Eof()) {
    QStringList cells;
    for (int i = 0; i < result->Fields().Count(); ++i)
      cells << result->Fields().Item(i).Value().toString();
    rows << cells;
    result->MoveNext();
  }
  return rows;
}

TEST(SessionManager, ListsASessionWithItsLockAndDeletesIt)
{
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase database;
  Exec(*database.connection, u"CREATE TABLE public.held (id integer)"_s);
  auto definition = ShippedDefinition(u"postgresql.xml"_s, database.connection.get());
  EXPECT_TRUE(definition->SupportsFeature(etlSessionManager));
  TcMetaData *sessions = FindSessionTemplate(definition.get(), SessionTemplate);
  ASSERT_NE(sessions, nullptr);
  QStringList captions;
  for (const TcSessionColumn &column : SessionColumns(sessions))
    captions << column.Caption;
  EXPECT_TEXT(captions,
              QStringList({u"Process"_s, u"User"_s, u"Database"_s, u"Client Address"_s, u"Application"_s,
                           u"State"_s, u"Query Start"_s, u"Current Query"_s, u"Note"_s}));

  // Another session holds a lock on the table in an open transaction.
  auto other = Connect(database.ConnectionString());
  other->GetADOConnection()->BeginTrans();
  other->GetADOConnection()->Execute(u"LOCK TABLE public.held IN SHARE MODE"_s);
  const QString otherPid = Rows(*other, u"SELECT pg_backend_pid()"_s).value(0).value(0);
  const QString ownPid = Rows(*database.connection, u"SELECT pg_backend_pid()"_s).value(0).value(0);

  const QString listQuery = EvaluateSessionTemplate(sessions, {}, true);
  const QList<QStringList> listed = Rows(*database.connection, listQuery);
  QStringList otherRow;
  QStringList ownRow;
  for (const QStringList &row : listed) {
    if (row.value(0) == otherPid)
      otherRow = row;
    if (row.value(0) == ownPid)
      ownRow = row;
  }
  ASSERT_FALSE(otherRow.isEmpty()) << listQuery.toStdString();
  ASSERT_FALSE(ownRow.isEmpty());
  EXPECT_EQ(ownRow.value(8), u"this session"_s);
  EXPECT_EQ(otherRow.value(8), QString());

  // The selected session's objects and the title above them.
  const QList<TcSessionValue> selected = SessionRowValues(sessions, otherRow);
  TcMetaData *objects = FindSessionTemplate(definition.get(), SessionObjectTemplate);
  const QList<QStringList> locks =
      Rows(*database.connection, EvaluateSessionTemplate(objects, selected, true));
  QStringList held;
  for (const QStringList &lock : locks)
    held << lock.value(1) + u' ' + lock.value(2);
  EXPECT_TRUE(held.contains(u"public.held ShareLock"_s)) << Text(held);
  EXPECT_EQ(EvaluateSessionTemplate(FindSessionTemplate(definition.get(), SessionObjectTitleTemplate),
                                    selected, false),
            u"Objects held by session %1 (%2)"_s.arg(otherPid, otherRow.value(1)));

  // Its own session gives no delete statement; the other one's ends it.
  TcMetaData *remove = FindSessionTemplate(definition.get(), SessionDeleteTemplate);
  EXPECT_EQ(EvaluateSessionTemplate(remove, SessionRowValues(sessions, ownRow), false), QString());
  const QString statement = EvaluateSessionTemplate(remove, selected, false);
  EXPECT_EQ(statement, u"SELECT pg_catalog.pg_terminate_backend('%1'::integer)"_s.arg(otherPid));
  Rows(*database.connection, statement);
  // The server ends the session a moment later.
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = Rows(*database.connection, u"SELECT 1 FROM pg_stat_activity WHERE pid = %1"_s.arg(otherPid))
               .isEmpty();
    if (!gone)
      QThread::msleep(20);
  }
  EXPECT_TRUE(gone);
  // The other connection has lost its server.
  EXPECT_ANY_THROW(other->GetADOConnection()->Execute(u"SELECT 1"_s));
  EXPECT_EQ(definition->GetMessagesText(0), QString());
}

TEST(SessionManager, SqliteHasNone)
{
  auto definition = ShippedDefinition(u"sqlite.xml"_s, nullptr);
  EXPECT_FALSE(definition->SupportsFeature(etlSessionManager));
  EXPECT_EQ(FindSessionTemplate(definition.get(), SessionTemplate), nullptr);
  EXPECT_EQ(EvaluateSessionTemplate(nullptr, {}, true), QString());
}

} // namespace
