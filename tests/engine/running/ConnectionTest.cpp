/*
 * Checks TcConnection and the free helpers around it: value conversions, the log event, the static
 * login and profile-selection hooks, what a SQLite profile attaches and logs on connecting,
 * connect statements found in a definition document, schema-cache file names and the listing of
 * definition documents. The parameterized ConnectionDb fixture runs one set of session and
 * transaction cases against a SQLite file and, when available, the PostgreSQL server. SQLite cases
 * share one scratch file from SqlitePath, so tables can outlive a single case; Table drops before
 * creating and TearDown drops again in reverse order. Static hooks are reset by HookGuard, and the
 * working folder and XML reporter by scope guards.
 */
#include "engine/running/Connection.h"

#include "engine/definitions/MetaData.h"
#include "engine/definitions/MetaDataXml.h"
#include "foundation/PreferenceLib.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoDataLink.h"
#include "platform/ado/AdoRecordset.h"
#include "support/ShippedConnection.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTime>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Stands in for the workspace: log texts name the connection by its title.
class Workspace final : public TcObject
{
public:
  explicit Workspace(const QString &title) : m_title(title) {}
  // Connections log "Connected to '<title>'" from this text when a workspace is set, as the
  // ConnectionDb cases expect with "ann@sales".
  QString GetText() const override { return m_title; }

private:
  QString m_title;
};

// One call of a connection's log handler: the text, the flag (1 for a statement run, 0 for connect
// and disconnect messages and failed statements) and the elapsed time, which the cases check is
// given in days.
struct LogEntry
{
  QString text;
  quint8 flag;
  double elapsedDays;
};

// The ASSERT returns only from this function, so a caller goes on with the file unwritten; the
// bytes are written as given, with no encoding step, and the file closes when QFile goes out of
// scope.
void WriteFile(const QString &path, const QByteArray &content)
{
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// Every SQLite case uses this one file, so a table made by one case is still there for the next
// unless dropped.
QString SqlitePath()
{
  return testenv::scratchDir() + u"/connection.db"_s;
}

// Resets the dialog hooks however the test ends.
struct HookGuard
{
  // The hooks are static on TcConnection, so one left installed would make every later case's
  // Connect, Login or SelectProfile answer through a dialog stub; an empty function brings back
  // the "nothing connects" behavior.
  ~HookGuard()
  {
    TcConnection::SetSelectProfileHook({});
    TcConnection::SetLoginHook({});
  }
};

// ---------------------------------------------------------------- value helpers

TEST(ConnectionValues, AdoTypeToDataKindClassifiesEveryAdoType)
{
  struct Case
  {
    int type;
    int precision;
    int scale;
    TeDataKind kind;
  };
  // For adNumeric and adDecimal the table ties the kind to precision and scale: adNumeric 10,0 and
  // adDecimal 1,0 are edkInteger, while adNumeric 11,0, adNumeric 10,2 and adDecimal 18,0 are
  // edkFloat. Narrow character types map to edkString, wide and long ones to edkText.
  const Case cases[] = {
      {adSmallInt, 5, 0, edkInteger},
      {adInteger, 10, 0, edkInteger},
      {adTinyInt, 3, 0, edkInteger},
      {adUnsignedTinyInt, 3, 0, edkInteger},
      {adUnsignedSmallInt, 5, 0, edkInteger},
      {adUnsignedInt, 10, 0, edkInteger},
      {adBigInt, 19, 0, edkInteger},
      {adUnsignedBigInt, 20, 0, edkInteger},
      {adVarNumeric, 30, 4, edkInteger},
      {adNumeric, 10, 0, edkInteger},
      {adDecimal, 1, 0, edkInteger},
      {adNumeric, 11, 0, edkFloat},
      {adNumeric, 10, 2, edkFloat},
      {adDecimal, 18, 0, edkFloat},
      {adSingle, 7, 0, edkFloat},
      {adDouble, 15, 0, edkFloat},
      {adCurrency, 19, 4, edkFloat},
      {adDate, 0, 0, edkDateTime},
      {adDBDate, 0, 0, edkDateTime},
      {adDBTime, 0, 0, edkDateTime},
      {adDBTimeStamp, 0, 0, edkDateTime},
      {adBSTR, 0, 0, edkString},
      {adChar, 0, 0, edkString},
      {adVarChar, 0, 0, edkString},
      {adBoolean, 0, 0, edkBoolean},
      {adWChar, 0, 0, edkText},
      {adLongVarChar, 0, 0, edkText},
      {adVarWChar, 0, 0, edkText},
      {adLongVarWChar, 0, 0, edkText},
      {adBinary, 0, 0, edkBinary},
      {adVarBinary, 0, 0, edkBinary},
      {adLongVarBinary, 0, 0, edkBinary},
      {adGUID, 0, 0, edkOther},
      {adEmpty, 0, 0, edkOther},
      {adVariant, 0, 0, edkOther},
      {adChapter, 0, 0, edkOther},
  };
  for (const Case &c : cases)
    EXPECT_EQ(AdoTypeToDataKind(c.type, c.precision, c.scale), c.kind)
        << "type " << c.type << " precision " << c.precision << " scale " << c.scale;
}

// Numbers and booleans count as true when non-zero, any non-empty string is true whatever it
// spells ("0" and "False" included), and null strings, dates, byte arrays and invalid variants are
// false.
TEST(ConnectionValues, VariantToBooleanFollowsTheValueType)
{
  struct Case
  {
    QVariant value;
    bool expected;
  };
  const Case cases[] = {
      {QVariant(0), false},
      {QVariant(-3), true},
      {QVariant(qlonglong(1) << 40), true},
      {QVariant(quint8(1)), true},
      {QVariant(0.0), false},
      {QVariant(0.25), true},
      {QVariant(true), true},
      {QVariant(false), false},
      {QVariant(u"0"_s), true},
      {QVariant(u"False"_s), true},
      {QVariant(QString()), false},
      {QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4))), false},
      {QVariant(QDate(2024, 1, 2)), false},
      {QVariant(QByteArray("x")), false},
      {QVariant(), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(VariantToBoolean(c.value), c.expected)
        << c.value.typeName() << " " << c.value.toString().toStdString();
}

TEST(ConnectionValues, VariantDataSizeAndText)
{
  EXPECT_EQ(VariantDataSize(QVariant()), -1);
  // Strings count characters, not encoded bytes: "héllo" is 5 although its UTF-8 form is 6 bytes.
  EXPECT_EQ(VariantDataSize(QVariant(u"héllo"_s)), 5);
  EXPECT_EQ(VariantDataSize(QVariant(QString())), 0);
  EXPECT_EQ(VariantDataSize(QVariant(QByteArray("\0\1\2", 3))), 3);
  // A list counts its elements, a byte array its bytes, and an invalid variant gives -1 so it
  // stays apart from an empty string's 0.
  EXPECT_EQ(VariantDataSize(QVariant(QVariantList{1, 2})), 2);
  EXPECT_EQ(VariantDataSize(QVariant(42)), 16);

  struct Case
  {
    QVariant value;
    QString text;
  };
  // The long integer is 2^53 + 1, which no double holds exactly, so its text must come from the
  // integer itself; milliseconds appear only when non-zero, and a byte array is read one character
  // per byte ("A\xE9" gives "Aé").
  const Case cases[] = {
      {QVariant(), QString()},
      {QVariant(u"Grüße ✓"_s), u"Grüße ✓"_s},
      {QVariant(-12), u"-12"_s},
      {QVariant(qlonglong(9007199254740993)), u"9007199254740993"_s},
      {QVariant(0.1), u"0.1"_s},
      {QVariant(1e20), u"1e+20"_s},
      {QVariant(true), u"true"_s},
      {QVariant(QDate(2024, 2, 29)), u"2024-02-29"_s},
      {QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9))), u"2024-02-29 13:05:09"_s},
      {QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9, 120))), u"2024-02-29 13:05:09.120"_s},
      {QVariant(QByteArray("A\xE9", 2)), u"A\u00E9"_s},
  };
  for (const Case &c : cases)
    EXPECT_EQ(VariantToText(c.value), c.text) << c.value.typeName();
}

// ---------------------------------------------------------------- log event and hooks

TEST(ConnectionLog, NotifyLogAnswersTheHandlerOrMinusOne)
{
  TcConnection connection;
  // With no handler installed the answer is -1, which tells callers nobody listened.
  EXPECT_EQ(connection.NotifyLog(u"x"_s, 0, 0.0), -1);
  QList<LogEntry> log;
  connection.SetOnLog([&](const QString &text, quint8 flag, double elapsed) {
    log.append({text, flag, elapsed});
    return 7;
  });
  // LogStatement passes flag 1 and the elapsed value unchanged to the handler and returns the
  // handler's answer, 7 here.
  EXPECT_EQ(connection.LogStatement(u"select 1"_s, 0.5), 7);
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].text, u"select 1"_s);
  EXPECT_EQ(log[0].flag, 1);
  EXPECT_DOUBLE_EQ(log[0].elapsedDays, 0.5);
}

// The connection string is valid, yet without hooks SelectProfile, Login and EnsureConnected all
// answer false and no session opens, so connecting through them depends on a dialog being
// installed.
TEST(ConnectionHooks, WithoutInstalledDialogsNothingConnects)
{
  HookGuard guard;
  TcConnection connection;
  connection.SetConnectionString(u"Driver=SQLite3;Database=%1;"_s.arg(SqlitePath()));
  EXPECT_FALSE(connection.SelectProfile());
  EXPECT_FALSE(connection.Login(nullptr, true));
  EXPECT_FALSE(connection.EnsureConnected(true));
  EXPECT_FALSE(connection.GetConnected());
}

TEST(ConnectionHooks, AcceptedLoginConnectsAndCancelledLoginDoesNot)
{
  HookGuard guard;
  TcConnection connection;
  int calls = 0;
  bool accept = false;
  const TcPreference *seen = nullptr;
  // The stub counts its calls, remembers which profile it was handed, fills in a working SQLite
  // connection string and answers with the current value of accept.
  TcConnection::SetLoginHook([&](TcConnection &target, TcPreference &profile) {
    ++calls;
    seen = &profile;
    target.SetConnectionString(u"Driver=SQLite3;Database=%1;"_s.arg(SqlitePath()));
    return accept;
  });

  // accept is false: the dialog is shown once (calls 1) and the refusal leaves the connection
  // closed.
  EXPECT_FALSE(connection.EnsureConnected(true));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(connection.GetConnected());

  accept = true;
  TcPreference profile;
  profile.SetName(u"given"_s);
  // Login hands the given profile to the hook and returns its answer; with false as the second
  // argument it does not connect (calls 2).
  EXPECT_TRUE(connection.Login(&profile, false));
  EXPECT_EQ(seen, &profile);
  EXPECT_FALSE(connection.GetConnected());

  // EnsureConnected shows the dialog again (calls 3) with a profile of its own and connects on
  // acceptance; the next call finds the session open and shows nothing, so calls stays 3.
  EXPECT_TRUE(connection.EnsureConnected(true));
  EXPECT_TRUE(connection.GetConnected());
  EXPECT_NE(seen, &profile); // a temporary profile stood in
  EXPECT_TRUE(connection.EnsureConnected(true));
  EXPECT_EQ(calls, 3); // no dialog once connected

  // SelectProfile returns what its hook answers, here true since the connection is open.
  TcConnection::SetSelectProfileHook([](TcConnection &target) { return target.GetConnected(); });
  EXPECT_TRUE(connection.SelectProfile());
}

// ---------------------------------------------------------------- what a profile attaches

namespace {

// The names of the session's databases in their order, and the rows of the
// table each attached one holds ("-" where the query fails).
QStringList DatabasesAndRows(TcConnection &connection)
{
  QStringList lines;
  AdoConnection &ado = *connection.GetADOConnection();
  QStringList names;
  for (AdoRecordsetPtr rows = ado.Execute(u"SELECT name FROM pragma_database_list ORDER BY seq"_s);
       !rows->Eof(); rows->MoveNext())
    names << FieldValueText(rows->Fields().Item(0));
  for (const QString &name : std::as_const(names)) {
    QString count = u"-"_s;
    try {
      // Doubling inner quotes lets a name like Odd "n" be written as "Odd ""n""" and still name
      // its schema.
      const QString quoted = u'"' + QString(name).replace(u'"', u"\"\""_s) + u'"';
      AdoRecordsetPtr rows = ado.Execute(u"SELECT count(*) FROM %1.t"_s.arg(quoted));
      count = FieldValueText(rows->Fields().Item(0));
    } catch (const TcException &) {
    }
    lines << name + u' ' + count;
  }
  return lines;
}

void MakeDatabase(const QString &path, int rows)
{
  AdoConnection ado;
  // The file is created by the driver if absent; its row count (0 to rows-1 inserted) later shows
  // which file an attachment reached.
  ado.Open(u"Driver=SQLite3;Database=%1;"_s.arg(path));
  ado.Execute(u"CREATE TABLE t (n INTEGER)"_s);
  for (int i = 0; i < rows; ++i)
    ado.Execute(u"INSERT INTO t VALUES (%1)"_s.arg(i));
  ado.Close();
}

} // namespace

// A SQLite profile attaches the databases it lists on every connection it
// opens, a session copied from it included: a name alone is the file of that
// name beside the database (where a translated schema is made), name=file
// another file, a relative one beside the database, a relative file: URI
// too, never in the program's working folder. A list SQLite refuses
// fails the connect with its reason; with "Must exist" a missing file is
// not made.
TEST(ConnectionProfile, SqliteAttachesTheListedDatabasesOnEveryConnection)
{
  const QString folder = testenv::scratchDir() + u"/attach profile"_s;
  const QString elsewhere = testenv::scratchDir() + u"/elsewhere"_s;
  ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(elsewhere));
  const QString database = folder + u"/main db.db"_s;
  MakeDatabase(database, 1);
  MakeDatabase(folder + u"/Sales Dept.db"_s, 2);
  MakeDatabase(folder + u"/it's.db"_s, 3);
  MakeDatabase(elsewhere + u"/odd.db"_s, 4);
  MakeDatabase(folder + u"/uri.db"_s, 5);
  MakeDatabase(elsewhere + u"/absolute uri.db"_s, 6);
  // The working folder holds a database of the same name the relative URI
  // must not reach.
  const QString working = testenv::scratchDir() + u"/working folder"_s;
  ASSERT_TRUE(QDir().mkpath(working));
  // Seven rows here against five in folder/uri.db: if the relative URI were resolved against the
  // working folder the line would read "u 7".
  MakeDatabase(working + u"/uri.db"_s, 7);
  const QString oldWorking = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(working));
  // Restores the working folder even when an ASSERT ends the case early, so later cases do not run
  // from the scratch folder.
  const auto restoreWorking = qScopeGuard([&] { QDir::setCurrent(oldWorking); });

  // Blanks around a bare name are dropped (" Sales Dept " means Sales Dept.db beside the
  // database), "x = it's.db" is a relative file with a quote in it, Odd "n" gets an absolute path,
  // u a relative file: URI with a query, and a an absolute URI with %20 for the blank.
  const QString names = u" Sales Dept ;x = it's.db;Odd \"n\"=%1/odd.db;u=file:uri.db?mode=ro;"
                        u"a=file:%2/absolute%20uri.db"_s.arg(elsewhere, elsewhere);
  // Rows 1 to 6 follow MakeDatabase's counts, so each line proves the file reached, and the order
  // proves the list order was kept.
  const QStringList attached{u"main 1"_s, u"Sales Dept 2"_s, u"x 3"_s, u"Odd \"n\" 4"_s, u"u 5"_s, u"a 6"_s};
  const struct
  {
    const char *label;
    QString attach;
    bool mustExist;
    QStringList expected; // empty: the connect fails
    QString reason;       // a part of the failure's text
  } cases[] = {
      {"never attached", u""_s, false, {u"main 1"_s}, {}},
      {"names and files", names, false, attached, {}},
      {"names and files that must exist", names, true, attached, {}},
      {"a name SQLite keeps for itself", u"temp"_s, false, {}, u"temp is already in use"_s},
      {"a missing file that must exist", u"gone"_s, true, {}, u"unable to open"_s},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<TcConnection> connection;
    // A failing connect throws TcException; the case then must be one expecting failure and the
    // message must hold its reason, and the loop moves on without a connection.
    try {
      connection = testenv::connectThroughProfile(u"sqlite.xml"_s,
                                                  {{u"Database"_s, database},
                                                   {u"Attach"_s, c.attach},
                                                   {u"NoCreate"_s, c.mustExist ? u"TRUE"_s : u"FALSE"_s}});
    } catch (const TcException &error) {
      EXPECT_TRUE(c.expected.isEmpty()) << error.Message().toStdString();
      EXPECT_TRUE(!c.reason.isEmpty() && error.Message().contains(c.reason)) << error.Message().toStdString();
      continue;
    }
    ASSERT_FALSE(c.expected.isEmpty());
    ASSERT_TRUE(connection->GetConnected());
    EXPECT_EQ(DatabasesAndRows(*connection), c.expected);
    // A session copied from the workspace connection, as a console opens one.
    TcConnection session;
    session.Assign(connection.get());
    ASSERT_TRUE(session.Connect());
    EXPECT_EQ(DatabasesAndRows(session), c.expected);
  }
  // The "Must exist" case named gone, so a created gone.db would mean the file was made before the
  // failure.
  EXPECT_FALSE(QFileInfo::exists(folder + u"/gone.db"_s));
}

// What a profile's definition runs on connecting is in the log, as the
// runner logs a statement: after "Connected", each statement with flag 1 and
// the statements it handed over after it, on every connection the profile
// opens; one that fails is logged with flag 0 and the connect fails.
TEST(ConnectionProfile, StatementsRunOnConnectingAreLogged)
{
  const QString folder = testenv::scratchDir() + u"/logged attach"_s;
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString database = folder + u"/main.db"_s;
  MakeDatabase(database, 1);
  MakeDatabase(folder + u"/a.db"_s, 2);
  MakeDatabase(folder + u"/b c.db"_s, 3);
  QList<LogEntry> log;
  const auto handler = [&log](const QString &text, quint8 flag, double elapsed) {
    log.append({text, flag, elapsed});
    return 0;
  };
  // Flags and the first 60 characters of each entry, printed when a log check fails.
  const auto describe = [&log] {
    std::string lines;
    for (const LogEntry &entry : std::as_const(log))
      lines += std::to_string(entry.flag) + ' ' + entry.text.left(60).toStdString() + '\n';
    return lines;
  };
  // Connected comes first with flag 0, then the WITH RECURSIVE query that carries the raw list 'a;
  // b c', then one ATTACH per listed name in list order, each with flag 1 and a non-negative time.
  // ASSERT here leaves only the lambda.
  const auto expectAttachLog = [&](const QString &label) {
    SCOPED_TRACE(label.toStdString());
    ASSERT_EQ(log.size(), 4) << describe();
    EXPECT_EQ(log[0].text, u"Connected"_s);
    EXPECT_EQ(log[0].flag, 0);
    EXPECT_TRUE(log[1].text.startsWith(u"WITH RECURSIVE"_s)) << describe();
    EXPECT_TRUE(log[1].text.contains(u"'a; b c'"_s)) << describe();
    EXPECT_TRUE(log[2].text.startsWith(u"ATTACH DATABASE '"_s) && log[2].text.endsWith(u"/a.db' AS \"a\""_s))
        << describe();
    EXPECT_TRUE(log[3].text.startsWith(u"ATTACH DATABASE '"_s) &&
                log[3].text.endsWith(u"/b c.db' AS \"b c\""_s))
        << describe();
    for (int i = 1; i < log.size(); ++i) {
      EXPECT_EQ(log[i].flag, 1) << describe();
      EXPECT_GE(log[i].elapsedDays, 0.0);
    }
  };

  const std::unique_ptr<TcConnection> connection = testenv::connectThroughProfile(
      u"sqlite.xml"_s, {{u"Database"_s, database}, {u"Attach"_s, u"a; b c"_s}}, handler);
  ASSERT_TRUE(connection->GetConnected());
  expectAttachLog(u"the workspace's connection"_s);

  // A session copied from it, as a console opens one, logs to the same place.
  log.clear();
  TcConnection session;
  session.Assign(connection.get());
  ASSERT_TRUE(session.Connect());
  expectAttachLog(u"a console's session"_s);

  // The statement SQLite refuses is logged as not completed.
  log.clear();
  // For temp the log stops at three: Connected, the list query with flag 1, and the refused ATTACH
  // with flag 0, and the connect throws.
  EXPECT_THROW(testenv::connectThroughProfile(u"sqlite.xml"_s,
                                              {{u"Database"_s, database}, {u"Attach"_s, u"temp"_s}}, handler),
               TcException);
  ASSERT_EQ(log.size(), 3) << describe();
  EXPECT_EQ(log[1].flag, 1);
  EXPECT_TRUE(log[2].text.endsWith(u"AS \"temp\""_s)) << describe();
  EXPECT_EQ(log[2].flag, 0);
}

// The statements a definition runs after connecting are found in the
// reading the workspace makes of the document anyway, before or after it:
// evaluated with the profile's values when it has some, none when it has
// none or does not read, whose error is reported as a reading reports it.
// A file that changes is looked at again.
TEST(ConnectionProfile, ConnectStatementsAreFoundInTheDocumentAsRead)
{
  const QString folder = testenv::scratchDir() + u"/connect statements"_s;
  ASSERT_TRUE(QDir().mkpath(folder));
  QStringList reported;
  // Every reading error reported while the case runs is collected, so a broken document must be
  // reported exactly once and a good one not at all.
  SetXmlErrorReporter([&reported](const QString &message) { reported << message; });
  const auto restore = qScopeGuard([] { SetXmlErrorReporter({}); });
  const QString runs = u"<DEFINITION RDBMS=\"T\"><FEATURE TYPE=\"LOGON\"><SCRIPT>'x'</SCRIPT>"
                       u"<SQL>'SELECT ' [N]</SQL><SQL>[[N] = '1' ? '' : 'no']</SQL>"
                       u"<SQL>'PRAGMA x'</SQL></FEATURE></DEFINITION>"_s;
  // Its only SQL sits in CATALOGUE, not LOGON, so no connect statement is found.
  const QString none = u"<DEFINITION RDBMS=\"T\"><FEATURE TYPE=\"LOGON\"><SCRIPT>'x'</SCRIPT></FEATURE>"
                       u"<FEATURE TYPE=\"CATALOGUE\"><SQL>'SET x'</SQL></FEATURE></DEFINITION>"_s;
  // The LOGON feature and the definition are never closed, so the document does not read.
  const QString broken = u"<DEFINITION RDBMS=\"T\"><FEATURE TYPE=\"LOGON\"><SQL>'SELECT 1'</SQL>"_s;
  const struct
  {
    const char *label;
    QString text;
    bool workspaceFirst; // the workspace read the document before the connect
    QStringList expected;
    bool reports;
  } cases[] = {
      {"runs some, read by the workspace first", runs, true, {u"SELECT 1"_s, u"PRAGMA x"_s}, false},
      {"runs some, read first here", runs, false, {u"SELECT 1"_s, u"PRAGMA x"_s}, false},
      {"runs none", none, true, {}, false},
      {"does not read", broken, false, {}, true},
  };
  int file = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const QString path = folder + u"/d%1.xml"_s.arg(++file);
    WriteFile(path, c.text.toUtf8());
    reported.clear();
    // The workspace's own read of the document, made before the connect, must not change which
    // statements are found.
    if (c.workspaceFirst) {
      TcMetaData workspace;
      ASSERT_TRUE(workspace.LoadFromFile(path));
    }
    // Seeded so the check shows the list is replaced, not added to; even the unreadable document
    // answers true with an empty list.
    QStringList statements{u"left from before"_s};
    QString problem;
    EXPECT_TRUE(ConnectStatements(path, {u"N=1"_s}, &statements, &problem)) << problem.toStdString();
    EXPECT_EQ(statements, c.expected);
    EXPECT_EQ(reported.size(), c.reports ? 1 : 0) << reported.join(u'\n').toStdString();
  }
  // The document that ran none gets one.
  const QString changed = folder + u"/d3.xml"_s;
  WriteFile(changed, runs.toUtf8());
  QStringList statements;
  QString problem;
  EXPECT_TRUE(ConnectStatements(changed, {u"N=4"_s}, &statements, &problem));
  EXPECT_EQ(statements, (QStringList{u"SELECT 4"_s, u"no"_s, u"PRAGMA x"_s}));
}

// ---------------------------------------------------------------- schema cache file name

TEST(ConnectionCacheFile, NameIsADigestInTheUserDataFolder)
{
  TcConnection connection;
  connection.SetName(u"Production"_s);
  connection.SetConnectionString(u"Driver=SQLite3;Database=/data/prod.db;"_s);
  const QString path = connection.GetCrypticFileName();
  // The file sits in the user's application-data folder, which must exist after the call, and
  // outside the program folder.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(folder).absolutePath());
  EXPECT_TRUE(QDir(folder).exists());
  EXPECT_TRUE(path.endsWith(u".xcf"_s));
  EXPECT_FALSE(path.startsWith(ProgramFolder()));
  // A second call gives the same path, so the cache file is found again for the same profile.
  EXPECT_EQ(path, connection.GetCrypticFileName());
}

TEST(ConnectionCacheFile, NamesDifferPerDatabaseAndProfileButNotPerPassword)
{
  // Only the profile name and the connection string go into the name.
  const auto fileName = [](const QString &profile, const QString &connectionString) {
    TcConnection connection;
    connection.SetName(profile);
    connection.SetConnectionString(connectionString);
    return connection.GetCrypticFileName();
  };
  const QString base = u"Driver={PostgreSQL Unicode};Server=db1;Database=sales;Uid=ann;"_s;
  const QString withSecret = fileName(u"Sales"_s, base + u"Pwd=s3cretPW;"_s);
  EXPECT_FALSE(withSecret.contains(u"s3cret"_s, Qt::CaseInsensitive));

  // The same database and profile: the same file, whatever the password.
  const QString sameFile[] = {
      fileName(u"Sales"_s, base),
      fileName(u"Sales"_s, base + u"PWD=other;"_s),
      fileName(u"Sales"_s, base + u"Password={a;b};"_s),
      fileName(u"Sales"_s, u"DRIVER={PostgreSQL Unicode}; server=db1;DATABASE=sales;UID=ann;"_s),
  };
  for (const QString &name : sameFile)
    EXPECT_EQ(name, withSecret);

  // Anything that can name another database or profile: another file.
  const QStringList distinct = {
      withSecret,
      fileName(u"Sales 2"_s, base),
      fileName(u"Sales 3"_s, base),
      fileName(u"Sales"_s, u"Driver={PostgreSQL Unicode};Server=db2;Database=sales;Uid=ann;"_s),
      fileName(u"Sales"_s, u"Driver={PostgreSQL Unicode};Server=db1;Database=sales;Uid=bob;"_s),
      fileName(u"Sales"_s, u"Driver=SQLite3;Database=/tmp/a-b.db;"_s),
      fileName(u"Sales"_s, u"Driver=SQLite3;Database=/tmp/ab.db;"_s),
      fileName(u"Sales"_s, u"Driver=SQLite3;Database=/tmp/AB.db;"_s),
      fileName(u"Sales"_s, u"Driver=SQLite3;Database=/tmp/%1/x.db;"_s.arg(QString(120, u'a'))),
      fileName(u"Sales"_s, u"Driver=SQLite3;Database=/tmp/%1/y.db;"_s.arg(QString(120, u'a'))),
      fileName(u"Sa"_s, u"les;Driver=SQLite3;Database=/tmp/ab.db;"_s),
  };
  // Every pair is compared: eleven entries give 55 checks.
  for (int i = 0; i < distinct.size(); ++i)
    for (int j = i + 1; j < distinct.size(); ++j)
      EXPECT_NE(distinct[i], distinct[j]) << i << " vs " << j;
}

// ---------------------------------------------------------------- definition documents

class ConnectionDefinitions : public testing::Test
{
protected:
  void SetUp() override
  {
    m_folder = testenv::scratchDir();
    // Listed must be good.xml, lower.xml (lower-case root and attribute, UTF-8 value), space.xml
    // (leading blanks, mixed-case attribute) and UPPER.XML; every other file must be left out,
    // whether its first node is not the element, it does not read, it is empty, it ends in .txt,
    // or it expands to a huge value.
    const QList<QPair<QString, QByteArray>> files = {
        {"good.xml", "<DEFINITION RDBMS=\"Alpha\" CAPTION=\"[Database]\"><OBJECT NAME=\"x\"/></DEFINITION>"},
        {"lower.xml", "<root rdbms=\"B\xC3\xA9ta\"/>"},
        {"space.xml", "\n  <DEFINITION Rdbms=\"Gamma\"/>\n"},
        {"UPPER.XML", "<DEFINITION RDBMS=\"Delta\"/>"},
        {"declaration.xml", "<?xml version=\"1.0\"?><DEFINITION RDBMS=\"No1\"/>"},
        {"comment.xml", "<!-- first --><DEFINITION RDBMS=\"No2\"/>"},
        {"instruction.xml", "<?style sheet?><DEFINITION RDBMS=\"No3\"/>"},
        {"plain.xml", "<settings name=\"not a definition\"><RDBMS>No4</RDBMS></settings>"},
        {"malformed.xml", "<DEFINITION RDBMS=\"No5\"><OBJECT></DEFINITION>"},
        {"truncated.xml", "<DEFINITION RDBMS=\"No6\"><OBJECT>"},
        {"entity.xml", "<DEFINITION RDBMS=\"No7\">&undeclared;</DEFINITION>"},
        {"laughs.xml",
         "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY e \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
         "<DEFINITION RDBMS=\"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"/>"},
        {"empty.xml", ""},
        {"notes.txt", "<DEFINITION RDBMS=\"No8\"/>"},
    };
    for (const auto &file : files)
      WriteFile(m_folder + u'/' + file.first, file.second);
    // A folder whose name ends in .xml must not be taken for a document.
    QDir(m_folder).mkdir(u"folder.xml"_s);
  }

  QString m_folder;
};

TEST_F(ConnectionDefinitions, ListsWellFormedDocumentsWhoseFirstNodeNamesTheProduct)
{
  TcCollection list;
  // The entry put in first must be gone afterwards, since the list is emptied before filling.
  list.Add(new TcObject(&list)); // emptied first
  const QString cwd = QDir::currentPath();
  ASSERT_TRUE(LoadRdbmsDefinitions(&list, m_folder));
  // Loading must leave the working folder as it found it.
  EXPECT_EQ(QDir::currentPath(), cwd);

  QStringList found;
  for (int i = 0; i < list.GetCount(); ++i) {
    const TcObject *entry = list.ObjectAt(i);
    // Each entry is named by its absolute path in the folder and holds the product name as its
    // value.
    EXPECT_EQ(entry->Name(), QDir(m_folder).absoluteFilePath(QFileInfo(entry->Name()).fileName()));
    found << QFileInfo(entry->Name()).fileName() + u'=' + entry->GetValue();
  }
  found.sort(Qt::CaseInsensitive);
  EXPECT_EQ(found, (QStringList{u"good.xml=Alpha"_s, u"lower.xml=B\u00E9ta"_s, u"space.xml=Gamma"_s,
                                u"UPPER.XML=Delta"_s}));
}

TEST_F(ConnectionDefinitions, OnlyCollectionsAreFilled)
{
  TcBag bag;
  // A bag that is not a collection is refused and left empty, as is a null target.
  EXPECT_FALSE(LoadRdbmsDefinitions(&bag, m_folder));
  EXPECT_EQ(bag.GetCount(), 0);
  EXPECT_FALSE(LoadRdbmsDefinitions(nullptr, m_folder));
}

TEST_F(ConnectionDefinitions, ConnectionListsTheProgramFolder)
{
  {
    TcConnection connection;
    QStringList products;
    for (int i = 0; i < connection.XMLList()->GetCount(); ++i) {
      const TcObject *entry = connection.XMLList()->ObjectAt(i);
      // By default the list comes from the application's folder, where the shipped SQLite and
      // PostgreSQL definitions are.
      EXPECT_TRUE(entry->Name().startsWith(QCoreApplication::applicationDirPath() + u'/'));
      products << entry->GetValue();
    }
    EXPECT_TRUE(products.contains(u"SQLite"_s)) << products.join(u',').toStdString();
    EXPECT_TRUE(products.contains(u"PostgreSQL"_s)) << products.join(u',').toStdString();
  }
  // The folder is the one the connection was made with; its documents are
  // read when the list is first asked for, so one written meanwhile (or
  // spoilt meanwhile) is seen as it is then.
  SetProgramFolder(m_folder);
  TcConnection connection;
  // The connection keeps the folder it was made with, so resetting the setting afterwards does not
  // move it.
  SetProgramFolder(QString());
  WriteFile(m_folder + u"/later.xml"_s, "<DEFINITION RDBMS=\"Epsilon\"/>");
  // Written after construction but before the list is first read: Epsilon must appear and the
  // spoilt good.xml must drop Alpha.
  WriteFile(m_folder + u"/good.xml"_s, "<DEFINITION RDBMS=\"Alpha\"><OBJECT>");
  QStringList products;
  for (int i = 0; i < connection.XMLList()->GetCount(); ++i)
    products << connection.XMLList()->ObjectAt(i)->GetValue();
  products.sort();
  EXPECT_EQ(products, (QStringList{u"B\u00E9ta"_s, u"Delta"_s, u"Epsilon"_s, u"Gamma"_s}))
      << products.join(u',').toStdString();
}

// ---------------------------------------------------------------- real databases

enum class Db { SQLite, PostgreSQL };

class ConnectionDb : public testing::TestWithParam<Db>
{
protected:
  void SetUp() override
  {
    // The PostgreSQL case needs the server; without it the macro decides whether the case goes on.
    if (GetParam() == Db::PostgreSQL) {
      TABULEX_REQUIRE_POSTGRES();
      m_connectionString = testenv::postgresConnectionString();
    } else {
      m_connectionString = u"Driver=SQLite3;Database=%1;"_s.arg(SqlitePath());
    }
    // The workspace outlives every connection of the case, since they keep a pointer to it through
    // SetFormSet.
    m_workspace = std::make_unique<Workspace>(u"ann@sales"_s);
  }

  void TearDown() override
  {
    // A fresh connection drops what the case made, so a failed case still cleans up; its Connect
    // result is not checked.
    if (!m_connectionString.isEmpty() && !m_dropLater.isEmpty()) {
      TcConnection cleanup;
      cleanup.SetConnectionString(m_connectionString);
      cleanup.Connect();
      for (const QString &table : m_dropLater)
        cleanup.GetADOConnection()->Execute(u"drop table if exists %1"_s.arg(table));
    }
  }

  bool IsPostgres() const { return GetParam() == Db::PostgreSQL; }

  // Every connection of a case logs into the same m_log, so entries from several connections
  // interleave in call order.
  std::unique_ptr<TcConnection> NewConnection(bool withWorkspace = true)
  {
    auto connection = std::make_unique<TcConnection>();
    connection->SetName(u"Sales"_s);
    connection->SetConnectionString(m_connectionString);
    if (withWorkspace)
      connection->SetFormSet(m_workspace.get());
    connection->SetOnLog([this](const QString &text, quint8 flag, double elapsed) {
      m_log.append({text, flag, elapsed});
      return 0;
    });
    return connection;
  }

  // Failures surface as TcException, as the case that expects a refused insert relies on.
  static void Exec(TcConnection &connection, const QString &sql)
  {
    connection.GetADOConnection()->Execute(sql);
  }

  static qlonglong Count(TcConnection &connection, const QString &table)
  {
    AdoRecordsetPtr rs = connection.GetADOConnection()->Execute(u"select count(*) from %1"_s.arg(table));
    return rs->Fields().Item(0).Value().toLongLong();
  }

  // Dropping first clears leftovers of an earlier run; prepending makes TearDown drop in reverse
  // creation order, so conn_child goes before the conn_parent it references.
  void Table(TcConnection &connection, const QString &name, const QString &definition)
  {
    Exec(connection, u"drop table if exists %1"_s.arg(name));
    if (!m_dropLater.contains(name))
      m_dropLater.prepend(name);
    Exec(connection, u"create table %1 %2"_s.arg(name, definition));
  }

  QString m_connectionString;
  std::unique_ptr<Workspace> m_workspace;
  QList<LogEntry> m_log;
  QStringList m_dropLater;
};

TEST_P(ConnectionDb, ConnectAndDisconnectAreLoggedWithTheWorkspaceTitle)
{
  auto connection = NewConnection();
  // Disconnect answers false when no session is open, and logs nothing then.
  EXPECT_FALSE(connection->Disconnect());
  ASSERT_TRUE(connection->Connect());
  EXPECT_TRUE(connection->GetConnected());
  EXPECT_TRUE(connection->Disconnect());
  EXPECT_FALSE(connection->GetConnected());
  EXPECT_FALSE(connection->Disconnect());

  auto plain = NewConnection(false);
  ASSERT_TRUE(plain->Connect());
  EXPECT_TRUE(plain->Disconnect());

  // Four entries: Connected and Disconnected with the workspace title, then the same pair without
  // it from the connection that has no workspace.
  ASSERT_EQ(m_log.size(), 4);
  const QString texts[] = {u"Connected to 'ann@sales'"_s, u"Disconnected from 'ann@sales'"_s, u"Connected"_s,
                           u"Disconnected"_s};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m_log[i].text, texts[i]);
    EXPECT_EQ(m_log[i].flag, 0);
    EXPECT_GE(m_log[i].elapsedDays, 0.0);
    // 60 seconds is 60/86400, about 0.000694 of a day, so a time given in milliseconds would fail
    // here.
    EXPECT_LT(m_log[i].elapsedDays, 60.0 / 86400.0); // days, not milliseconds
  }
}

TEST_P(ConnectionDb, FailedConnectRaisesTheProviderErrorAndLogsNothing)
{
  QString unreachable;
  // An unreachable port for the server, a missing file with creation forbidden for SQLite.
  if (IsPostgres()) {
    QList<AdoConnectionItem> items = AdoParseConnectionString(m_connectionString);
    AdoSetConnectionItem(items, u"Port"_s, u"1"_s);
    unreachable = AdoBuildConnectionString(items);
  } else {
    unreachable = u"Driver=SQLite3;Database=%1/missing.db;NoCreat=1;"_s.arg(testenv::scratchDir());
  }
  auto connection = NewConnection();
  connection->SetConnectionString(unreachable);
  try {
    connection->Connect();
    ADD_FAILURE() << "no exception";
  } catch (const TcException &e) {
    EXPECT_FALSE(e.Message().isEmpty());
    // The provider's text may quote the connection string, but no password part may show.
    EXPECT_FALSE(e.Message().contains(u"Pwd="_s, Qt::CaseInsensitive));
  }
  EXPECT_FALSE(connection->GetConnected());
  // Connected is logged only after a session opens, so a failure leaves the log empty.
  EXPECT_TRUE(m_log.isEmpty());
}

TEST_P(ConnectionDb, CommitKeepsAndRollbackDropsTheWork)
{
  auto connection = NewConnection();
  ASSERT_TRUE(connection->Connect());
  Table(*connection, u"conn_tx"_s, u"(id integer)"_s);

  // With no transaction open, commit and rollback have nothing to do and answer true.
  EXPECT_TRUE(connection->CommitTrans()); // nothing open: nothing to do
  EXPECT_TRUE(connection->RollbackTrans());
  EXPECT_FALSE(connection->InTransaction());

  ASSERT_TRUE(connection->BeginTrans());
  EXPECT_TRUE(connection->InTransaction());
  // A second BeginTrans joins the open transaction, so the one rollback below undoes the insert.
  EXPECT_TRUE(connection->BeginTrans()); // already open: stays the one transaction
  Exec(*connection, u"insert into conn_tx values (1)"_s);
  ASSERT_TRUE(connection->RollbackTrans()) << connection->LastError().toStdString();
  EXPECT_FALSE(connection->InTransaction());
  EXPECT_EQ(Count(*connection, u"conn_tx"_s), 0);

  ASSERT_TRUE(connection->BeginTrans());
  Exec(*connection, u"insert into conn_tx values (2)"_s);
  ASSERT_TRUE(connection->CommitTrans()) << connection->LastError().toStdString();
  EXPECT_FALSE(connection->InTransaction());
  EXPECT_TRUE(connection->LastError().isEmpty());

  auto other = NewConnection();
  ASSERT_TRUE(other->Connect());
  // A second session sees only the committed row 2, so the count is 1.
  EXPECT_EQ(Count(*other, u"conn_tx"_s), 1);
}

TEST_P(ConnectionDb, FailedCommitIsReportedAndLeavesTheTransactionToRollBack)
{
  auto connection = NewConnection();
  ASSERT_TRUE(connection->Connect());
  if (!IsPostgres())
    Exec(*connection, u"pragma foreign_keys = on"_s);
  Table(*connection, u"conn_parent"_s, u"(id integer primary key)"_s);
  Table(*connection, u"conn_child"_s,
        u"(id integer, parent_id integer references conn_parent (id) deferrable initially deferred)"_s);

  ASSERT_TRUE(connection->BeginTrans());
  // The constraint is deferred, so the orphan row is accepted now and refused only at commit.
  Exec(*connection, u"insert into conn_child values (1, 99)"_s); // checked at commit
  EXPECT_FALSE(connection->CommitTrans());
  // The two engines word the message in different letter case.
  EXPECT_TRUE(connection->LastError().contains(IsPostgres() ? u"foreign key"_s : u"FOREIGN KEY"_s))
      << connection->LastError().toStdString();
  // A refused commit leaves the transaction open, and only a rollback ends it.
  EXPECT_TRUE(connection->InTransaction());

  ASSERT_TRUE(connection->RollbackTrans()) << connection->LastError().toStdString();
  EXPECT_FALSE(connection->InTransaction());
  // The rollback clears the error left by the commit.
  EXPECT_TRUE(connection->LastError().isEmpty());
  EXPECT_EQ(Count(*connection, u"conn_child"_s), 0);

  // The session goes on with a fresh transaction.
  ASSERT_TRUE(connection->BeginTrans());
  Exec(*connection, u"insert into conn_parent values (99)"_s);
  Exec(*connection, u"insert into conn_child values (1, 99)"_s);
  EXPECT_TRUE(connection->CommitTrans()) << connection->LastError().toStdString();
  EXPECT_EQ(Count(*connection, u"conn_child"_s), 1);
}

// SQLite ends the transaction itself when a statement in it is interrupted
// (Stop) or fails under ON CONFLICT ROLLBACK; its driver goes on taking it for
// open. The rollback after it is done, and the session's next transactions are
// transactions again (the driver would otherwise commit each statement).
TEST_P(ConnectionDb, ARollbackOfATransactionTheDatabaseEndedItselfIsDone)
{
  if (IsPostgres())
    GTEST_SKIP() << "the server never ends a transaction by itself";
  auto connection = NewConnection();
  ASSERT_TRUE(connection->Connect());
  Table(*connection, u"conn_ended"_s, u"(id integer primary key)"_s);

  // Both endings run on one session: a rollback straight after the ended transaction, and a commit
  // first, which must fail because nothing was kept.
  for (const QString &completion : {u"rollback"_s, u"commit"_s}) {
    SCOPED_TRACE(completion.toStdString());
    ASSERT_TRUE(connection->BeginTrans());
    Exec(*connection, u"insert into conn_ended values (1)"_s);
    // The duplicate key with OR ROLLBACK makes SQLite end the transaction itself while the
    // connection still counts it as open.
    EXPECT_THROW(Exec(*connection, u"insert or rollback into conn_ended values (1)"_s), TcException);
    if (completion == u"commit"_s) {
      // Nothing was committed: the failure is said, and the rollback after it ends the transaction.
      EXPECT_FALSE(connection->CommitTrans());
      EXPECT_FALSE(connection->LastError().isEmpty());
    }
    ASSERT_TRUE(connection->RollbackTrans()) << connection->LastError().toStdString();
    EXPECT_FALSE(connection->InTransaction());
    EXPECT_TRUE(connection->LastError().isEmpty());
    EXPECT_EQ(Count(*connection, u"conn_ended"_s), 0);

    // A rollback must remove row 2 and a commit keep row 3, showing the following transactions are
    // real ones and not statement-by-statement commits.
    ASSERT_TRUE(connection->BeginTrans());
    Exec(*connection, u"insert into conn_ended values (2)"_s);
    ASSERT_TRUE(connection->RollbackTrans()) << connection->LastError().toStdString();
    EXPECT_EQ(Count(*connection, u"conn_ended"_s), 0);
    ASSERT_TRUE(connection->BeginTrans());
    Exec(*connection, u"insert into conn_ended values (3)"_s);
    ASSERT_TRUE(connection->CommitTrans()) << connection->LastError().toStdString();
    Exec(*connection, u"delete from conn_ended"_s);
  }
  auto other = NewConnection();
  ASSERT_TRUE(other->Connect());
  EXPECT_EQ(Count(*other, u"conn_ended"_s), 0);
}

TEST_P(ConnectionDb, CopyStartsOutsideAnyTransactionOnItsOwnSession)
{
  auto original = NewConnection();
  original->SetMetaFile(u"/defs/x.xml"_s);
  original->SetDefaultForm(etlSQLConsole);
  original->SetLoginPrompt(false);
  original->SetRefreshSchemaCache(true);
  ASSERT_TRUE(original->Connect());
  Table(*original, u"conn_copy"_s, u"(id integer)"_s);
  ASSERT_TRUE(original->BeginTrans());
  Exec(*original, u"insert into conn_copy values (1)"_s);

  // Create gives a bare object of the same class; the unique_ptr owns it, so the cast below
  // borrows only.
  std::unique_ptr<TcBag> made(original->Create(nullptr));
  auto *copy = dynamic_cast<TcConnection *>(made.get());
  ASSERT_NE(copy, nullptr);
  // Assign copies the settings, name, string and workspace, but not the session, the open
  // transaction or the definitions list.
  copy->Assign(original.get());
  EXPECT_FALSE(copy->InTransaction());
  EXPECT_FALSE(copy->GetConnected());
  EXPECT_NE(copy->GetADOConnection(), original->GetADOConnection());
  EXPECT_NE(copy->XMLList(), original->XMLList());
  EXPECT_EQ(copy->Name(), u"Sales"_s);
  EXPECT_EQ(copy->ConnectionString(), m_connectionString);
  EXPECT_EQ(copy->MetaFile(), u"/defs/x.xml"_s);
  EXPECT_EQ(copy->DefaultForm(), etlSQLConsole);
  EXPECT_FALSE(copy->LoginPrompt());
  EXPECT_TRUE(copy->RefreshSchemaCache());
  EXPECT_EQ(copy->FormSet(), m_workspace.get());

  m_log.clear();
  ASSERT_TRUE(copy->Connect());
  ASSERT_EQ(m_log.size(), 1); // the copy logs to the same workspace
  EXPECT_EQ(m_log[0].text, u"Connected to 'ann@sales'"_s);
  // The original's insert is not committed, so the copy's own session counts 0.
  EXPECT_EQ(Count(*copy, u"conn_copy"_s), 0); // not the original's session

  // Ending the copy's session touches nothing of the original's transaction.
  EXPECT_TRUE(copy->CommitTrans());
  EXPECT_TRUE(copy->Disconnect());
  EXPECT_TRUE(original->InTransaction());
  EXPECT_TRUE(original->CommitTrans()) << original->LastError().toStdString();
  EXPECT_EQ(Count(*original, u"conn_copy"_s), 1);
}

TEST_P(ConnectionDb, DisconnectAndReconnectEndTheTransaction)
{
  auto connection = NewConnection();
  ASSERT_TRUE(connection->Connect());
  Table(*connection, u"conn_end"_s, u"(id integer)"_s);
  ASSERT_TRUE(connection->BeginTrans());
  Exec(*connection, u"insert into conn_end values (1)"_s);
  // Disconnecting with work pending ends the transaction without committing, as the count of 0
  // after reconnecting shows.
  EXPECT_TRUE(connection->Disconnect());
  EXPECT_FALSE(connection->InTransaction());

  ASSERT_TRUE(connection->Connect());
  EXPECT_EQ(Count(*connection, u"conn_end"_s), 0);
  ASSERT_TRUE(connection->BeginTrans());
  // Connect on an open connection starts a new session, and the transaction begun before it is
  // gone.
  ASSERT_TRUE(connection->Connect()); // a new session: the old transaction is gone
  EXPECT_FALSE(connection->InTransaction());
  EXPECT_TRUE(connection->BeginTrans()) << connection->LastError().toStdString();
  EXPECT_TRUE(connection->RollbackTrans());
}

TEST_P(ConnectionDb, FieldTextReadsLongValuesWholeAndTellsNullFromEmpty)
{
  auto connection = NewConnection();
  ASSERT_TRUE(connection->Connect());
  Table(*connection, u"conn_fields"_s,
        u"(id integer, body text, bin %1)"_s.arg(IsPostgres() ? "bytea" : "blob"));
  QString body;
  // Lines with non-ASCII characters are added until the text reaches 5000 characters, long enough
  // to be read in pieces.
  for (int i = 0; body.size() < 5000; ++i)
    body += u"Zeile %1 — grüße ✓; "_s.arg(i);
  // The bytes are 00 41 00 42, written in each engine's literal form.
  Exec(*connection, u"insert into conn_fields values (1, '%1', %2)"_s.arg(
                        body, IsPostgres() ? "'\\x00410042'" : "x'00410042'"));
  Exec(*connection, u"insert into conn_fields values (2, '', null)"_s);
  Exec(*connection, u"insert into conn_fields values (3, null, null)"_s);

  AdoRecordsetPtr rs = connection->GetADOConnection()->Execute(
      u"select body, bin from conn_fields order by id"_s, nullptr, adOpenStatic);
  AdoField &text = rs->Fields().Item(0);
  AdoField &bin = rs->Fields().Item(1);
  // Only a long field tests reading in pieces; without this flag the checks below would prove
  // nothing.
  ASSERT_TRUE(text.Attributes() & adFldLong);
  // Part of the value is read first, yet FieldValueText must still give the whole text, and twice
  // in a row.
  text.GetChunk(10); // an earlier partial reader of the same row
  EXPECT_EQ(FieldValueText(text), body);
  EXPECT_EQ(FieldValueText(text), body);
  // Binary comes back one character per byte, so the zero bytes stay.
  EXPECT_EQ(FieldValueText(bin), QString::fromLatin1(QByteArray("\0A\0B", 4))); // a character per byte
  EXPECT_FALSE(FieldIsNull(bin));

  rs->MoveNext();
  EXPECT_EQ(FieldValueText(text), QString());
  // Row 2 holds an empty string and row 3 a null: both read as empty text, and only FieldIsNull
  // tells them apart.
  EXPECT_FALSE(FieldIsNull(text));
  EXPECT_TRUE(FieldIsNull(bin));
  rs->MoveNext();
  EXPECT_TRUE(FieldIsNull(text));
  EXPECT_EQ(FieldValueText(text), QString());
}

TEST_P(ConnectionDb, CacheFileNamesDifferForDifferentDatabases)
{
  QString other;
  if (IsPostgres()) {
    QList<AdoConnectionItem> items = AdoParseConnectionString(m_connectionString);
    // On the server another database is the postgres one; for SQLite another file in the scratch
    // folder.
    AdoSetConnectionItem(items, u"Database"_s, u"postgres"_s);
    other = AdoBuildConnectionString(items);
  } else {
    other = u"Driver=SQLite3;Database=%1/other.db;"_s.arg(testenv::scratchDir());
  }
  auto first = NewConnection();
  auto second = NewConnection();
  second->SetConnectionString(other);
  EXPECT_NE(first->GetCrypticFileName(), second->GetCrypticFileName());
  const QString password = ConnectionStringValue(m_connectionString, u"Pwd"_s);
  // A password shows in a file name only if the string carries one; SQLite strings carry none.
  if (!password.isEmpty()) {
    EXPECT_FALSE(QFileInfo(first->GetCrypticFileName()).fileName().contains(password));
  }
}

// The names make the cases read as Connection/ConnectionDb.X/SQLite and .../PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Connection, ConnectionDb, testing::Values(Db::SQLite, Db::PostgreSQL),
                         [](const testing::TestParamInfo<Db> &info) {
                           return info.param == Db::SQLite ? "SQLite" : "PostgreSQL";
                         });

TEST(ConnectionTransactions, ClosedConnectionReportsTheFailure)
{
  TcConnection connection;
  // With no session, BeginTrans fails and leaves a reason in LastError.
  EXPECT_FALSE(connection.BeginTrans());
  EXPECT_FALSE(connection.LastError().isEmpty());
  EXPECT_FALSE(connection.InTransaction());
  // Commit with nothing open answers true and clears the previous error.
  EXPECT_TRUE(connection.CommitTrans());
  EXPECT_TRUE(connection.LastError().isEmpty());
}

} // namespace
