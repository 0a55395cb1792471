#include "platform/ado/AdoOdbc.h"

#include "platform/Exception.h"
#include "platform/ado/AdoStatement.h"

#include <QRegularExpression>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace {

// SQLite keeps allocation statistics by default, taking a process-wide lock
// on every allocation and free; its ODBC driver makes several of those per
// row read and never looks at the figures. They are switched off before any
// connection can start the library (SQLite takes the setting only before
// it starts), in the library the driver loads, which stays loaded from here
// on. Without the library, or once it has started, nothing changes. Its
// names stay out of the program's global scope: there they would come
// before those of a driver that carries a copy of SQLite of its own.
void LeaveOutSqliteStatistics()
{
  constexpr int ConfigMemoryStatistics = 9; // SQLITE_CONFIG_MEMSTATUS
  void *library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library)
    return;
  using Config = int (*)(int, ...);
  if (const auto config = reinterpret_cast<Config>(dlsym(library, "sqlite3_config")))
    config(ConfigMemoryStatistics, 0);
}

} // namespace

namespace adoodbc {

SQLHENV Environment()
{
  static const SQLHENV env = [] {
    LeaveOutSqliteStatistics();
    SQLHENV handle = SQL_NULL_HENV;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle)))
      return SQLHENV(SQL_NULL_HENV);
    SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return handle;
  }();
  return env;
}

QString FromOdbc(const SQLCHAR *text, SQLLEN length)
{
  const char *chars = reinterpret_cast<const char *>(text);
  return length == SQL_NTS ? QString::fromUtf8(chars) : QString::fromUtf8(chars, length);
}

QList<AdoError> Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
  QList<AdoError> errors;
  if (handle == SQL_NULL_HANDLE)
    return errors;
  for (SQLSMALLINT i = 1;; ++i) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::vector<SQLCHAR> text(1024);
    SQLRETURN rc =
        SQLGetDiagRec(handleType, handle, i, state, &native, text.data(), SQLSMALLINT(text.size()), &length);
    if (rc == SQL_SUCCESS_WITH_INFO && length >= SQLSMALLINT(text.size())) {
      text.resize(size_t(length) + 1);
      rc = SQLGetDiagRec(handleType, handle, i, state, &native, text.data(), SQLSMALLINT(text.size()),
                         &length);
    }
    if (!Succeeded(rc))
      break;
    const QString sqlState = FromOdbc(state);
    // Class 01 is a warning: the operation succeeded.
    if (sqlState.startsWith(QLatin1String("01")))
      continue;
    AdoError error;
    error.Number = AdoProviderErrorNumber;
    error.NativeError = int(native);
    error.SQLState = sqlState;
    error.Description = FromOdbc(text.data()).trimmed();
    error.Source = u"ODBC"_s;
    errors << error;
  }
  return errors;
}

bool HasState(SQLSMALLINT handleType, SQLHANDLE handle, const char *wanted)
{
  for (SQLSMALLINT i = 1;; ++i) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[8];
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRec(handleType, handle, i, state, &native, text, sizeof text, &length);
    if (!Succeeded(rc))
      return false;
    if (qstrcmp(reinterpret_cast<const char *>(state), wanted) == 0)
      return true;
  }
}

QString GetInfoText(SQLHDBC dbc, SQLUSMALLINT info)
{
  SQLCHAR buffer[512] = {};
  SQLSMALLINT length = 0;
  if (!Succeeded(SQLGetInfo(dbc, info, buffer, sizeof buffer, &length)))
    return {};
  return FromOdbc(buffer);
}

} // namespace adoodbc

AdoConnectionCore::~AdoConnectionCore()
{
  ReleaseStatements();
  if (dbc != SQL_NULL_HDBC) {
    if (open)
      SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  }
}

std::shared_ptr<AdoStatement> AdoConnectionCore::NewStatement(const std::shared_ptr<AdoConnectionCore> &self)
{
  SQLHSTMT handle = SQL_NULL_HSTMT;
  if (!adoodbc::Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &handle)))
    FailHandle(SQL_HANDLE_DBC, dbc, u"The driver could not create a statement."_s);
  auto statement = std::make_shared<AdoStatement>(self, handle);
  std::lock_guard lock(m_mutex);
  std::erase_if(m_statements, [](const std::weak_ptr<AdoStatement> &s) { return s.expired(); });
  m_statements.push_back(statement);
  return statement;
}

namespace {

// How many parameter markers the driver reads in the text: its own count,
// from SQLPrepare and SQLNumParams, which the PostgreSQL driver answers
// without asking the server. 0 when it cannot tell.
int DriverMarkers(SQLHSTMT handle, const QByteArray &sql)
{
  SQLSMALLINT count = 0;
  if (!adoodbc::Succeeded(
          SQLPrepare(handle, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.constData())), SQL_NTS)) ||
      !adoodbc::Succeeded(SQLNumParams(handle, &count)))
    return 0;
  return count;
}

// A dollar-quote tag that does not occur in the text.
QString UnusedDollarTag(const QString &text, const QString &stem)
{
  for (int n = 0;; ++n) {
    const QString tag = u"$"_s + stem + (n ? QString::number(n) : QString()) + u"$"_s;
    if (!text.contains(tag))
      return tag;
  }
}

} // namespace

SQLRETURN AdoConnectionCore::ExecDirect(SQLHSTMT handle, const QString &text, bool parametersBound,
                                        bool wholeResult)
{
  if (driver == Driver::PostgreSQL && !parametersBound && text.contains(u'?') &&
      DriverMarkers(handle, adoodbc::ToOdbc(text)) > 0)
    return SendUnscanned(handle, text);
  return Send(handle, text, wholeResult);
}

// psqlODBC reads every "?" outside quotes, comments and dollar quotes as a
// parameter marker and offers no way to keep one as text, so PostgreSQL's
// operators ?, ?| and ?& (jsonb, hstore) fail in it ("Parameters exist but
// IPD isn't set"). Text inside a dollar quote it passes over: the statement
// goes there, and PL/pgSQL's EXECUTE in a DO block hands it to the server as
// written. A statement the server can prepare is prepared that way and run
// with EXECUTE, which brings its rows and its count as the statement itself
// would; the prepared statement is dropped once it ran. Any other statement
// runs in the DO block itself.
SQLRETURN AdoConnectionCore::SendUnscanned(SQLHSTMT handle, const QString &text)
{
  static const QStringList preparable = {u"SELECT"_s, u"VALUES"_s, u"TABLE"_s,  u"WITH"_s, u"("_s,
                                         u"INSERT"_s, u"UPDATE"_s, u"DELETE"_s, u"MERGE"_s};
  const QString outer = UnusedDollarTag(text, u"tabulex"_s);
  const QString inner = UnusedDollarTag(text, u"tabulex_text"_s);
  const auto block = [&](const QString &statement) {
    return u"DO %1BEGIN EXECUTE %2%3%2; END%1"_s.arg(outer, inner, statement);
  };
  if (!preparable.contains(AdoFirstWord(text)))
    return Send(handle, block(text));

  static std::atomic<quint64> serial{0};
  const QString name = u"tabulex_text_%1"_s.arg(++serial);
  SQLRETURN rc = Send(handle, block(u"PREPARE %1 AS %2"_s.arg(name, text)));
  if (!adoodbc::Succeeded(rc))
    return rc;
  SQLFreeStmt(handle, SQL_CLOSE);
  rc = Send(handle, u"EXECUTE "_s + name);
  // The rows are the driver's by now (it reads an EXECUTE's result whole);
  // the handle keeps them and their diagnostics, another one drops the
  // statement. In a transaction the failure left aborted, it stays, under
  // a name no other statement takes.
  SQLHSTMT drop = SQL_NULL_HSTMT;
  if (adoodbc::Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &drop))) {
    const QByteArray deallocate = adoodbc::ToOdbc(u"DEALLOCATE "_s + name);
    SQLExecDirect(drop, reinterpret_cast<SQLCHAR *>(const_cast<char *>(deallocate.constData())), SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, drop);
  }
  return rc;
}

namespace {

// psqlODBC's own connection attribute for its UseDeclareFetch option,
// turned off for one execution: a cursor already open on the connection
// goes on fetching as it did.
class DeclareFetchOff final
{
public:
  explicit DeclareFetchOff(SQLHDBC dbc) : m_dbc(dbc)
  {
    m_turnedOff = adoodbc::Succeeded(SQLGetConnectAttr(dbc, UseDeclareFetch, &m_saved, 0, nullptr)) &&
                  m_saved != 0 && adoodbc::Succeeded(SQLSetConnectAttr(dbc, UseDeclareFetch, nullptr, 0));
  }
  ~DeclareFetchOff()
  {
    if (m_turnedOff)
      SQLSetConnectAttr(m_dbc, UseDeclareFetch, reinterpret_cast<SQLPOINTER>(qintptr(m_saved)), 0);
  }
  Q_DISABLE_COPY_MOVE(DeclareFetchOff)

private:
  static constexpr SQLINTEGER UseDeclareFetch = 65539;
  SQLHDBC m_dbc;
  SQLINTEGER m_saved = 0;
  bool m_turnedOff = false;
};

} // namespace

SQLRETURN AdoConnectionCore::Send(SQLHSTMT handle, const QString &text, bool wholeResult)
{
  const QByteArray sql = adoodbc::ToOdbc(text);
  auto *odbcText = reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.constData()));
  if (driver == Driver::PostgreSQL && wholeResult && AdoOnlyReads(text)) {
    // A result read whole at its execution. Prepared and executed, the
    // statement takes the driver's extended-protocol path, where the
    // server's rows arrive as one result; executed directly, with or
    // without the cursor fetching, the driver takes them one result a row
    // (libpq's single-row mode), which costs it a third more a row.
    const DeclareFetchOff off(dbc);
    const SQLRETURN prepared = SQLPrepare(handle, odbcText, SQL_NTS);
    return adoodbc::Succeeded(prepared) ? SQLExecute(handle) : prepared;
  }
  if (driver == Driver::Other || AdoOnlyReads(text))
    return SQLExecDirect(handle, odbcText, SQL_NTS);
  if (driver == Driver::SQLite) {
    SQLSetStmtAttr(handle, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
    return SQLExecDirect(handle, odbcText, SQL_NTS);
  }
  const DeclareFetchOff off(dbc);
  return SQLExecDirect(handle, odbcText, SQL_NTS);
}

void AdoConnectionCore::ReleaseStatements()
{
  std::vector<std::shared_ptr<AdoStatement>> live;
  {
    std::lock_guard lock(m_mutex);
    for (const auto &weak : m_statements)
      if (auto s = weak.lock())
        live.push_back(std::move(s));
    m_statements.clear();
  }
  for (const auto &s : live)
    s->Cancel();
  for (const auto &s : live)
    s->Release();
}

void AdoConnectionCore::CancelAll()
{
  std::vector<std::shared_ptr<AdoStatement>> live;
  {
    std::lock_guard lock(m_mutex);
    for (const auto &weak : m_statements)
      if (auto s = weak.lock())
        live.push_back(std::move(s));
  }
  for (const auto &s : live)
    s->Cancel();
}

AdoError AdoConnectionCore::MakeError(const QString &state, const QString &text)
{
  AdoError error;
  error.Number = AdoProviderErrorNumber;
  error.SQLState = state;
  error.Description = text;
  error.Source = u"ADO"_s;
  return error;
}

void AdoConnectionCore::EnsureUsable()
{
  if (!open)
    Fail({MakeError(u"08003"_s, u"Not connected."_s)}, {});
  if (lost)
    Fail({MakeError(u"08S01"_s, QString::fromLatin1(AdoConnectionLostText))}, {});
  if (running > 0)
    Fail(
        {MakeError(u"HY010"_s, u"Operation is not allowed while a statement is executing asynchronously."_s)},
        {});
}

void AdoConnectionCore::Record(const QList<AdoError> &list)
{
  errors.Replace(list);
  if (!open || lost)
    return;
  bool fromDriver = false;
  for (const AdoError &error : list) {
    if (error.Source != QLatin1String("ODBC"))
      continue;
    fromDriver = true;
    if (AdoSaysConnectionLost(error)) {
      lost = true;
      return;
    }
  }
  // A server that went away while the connection was idle is first reported
  // as a general error; the driver knows by then that the session is gone.
  // Asked only after a driver failure, and never beside a running worker.
  if (!fromDriver || running > 0 || dbc == SQL_NULL_HDBC)
    return;
  SQLUINTEGER dead = SQL_CD_FALSE;
  if (adoodbc::Succeeded(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
      dead == SQL_CD_TRUE)
    lost = true;
}

void AdoConnectionCore::Fail(const QList<AdoError> &list, const QString &fallback)
{
  QList<AdoError> recorded = list;
  if (recorded.isEmpty())
    recorded << MakeError(u"HY000"_s, fallback);
  Record(recorded);
  throw TcException(AdoErrorText(recorded, fallback));
}

void AdoConnectionCore::FailHandle(SQLSMALLINT handleType, SQLHANDLE handle, const QString &fallback)
{
  Fail(adoodbc::Diagnostics(handleType, handle), fallback);
}

QString AdoQuoteIdentifier(const QString &name, const QString &quote)
{
  const QString q = quote.trimmed().isEmpty() ? u"\""_s : quote.trimmed();
  QString doubled = name;
  doubled.replace(q, q + q);
  return q + doubled + q;
}

QString AdoFirstWord(const QString &text)
{
  static const QRegularExpression leading(u"^(?:\\s+|--[^\\n]*(?:\\n|$)|/\\*.*?\\*/)*(\\w+|\\()"_s,
                                          QRegularExpression::DotMatchesEverythingOption);
  return leading.match(text).captured(1).toUpper();
}

bool AdoOnlyReads(const QString &text)
{
  const QString first = AdoFirstWord(text);
  if (first == u"SELECT"_s || first == u"VALUES"_s)
    return true;
  if (first != u"WITH"_s)
    return false;
  static const QRegularExpression changes(u"\\b(INSERT|UPDATE|DELETE|REPLACE)\\b"_s,
                                          QRegularExpression::CaseInsensitiveOption);
  return !changes.match(text).hasMatch();
}
