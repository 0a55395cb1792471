#include "platform/ado/AdoConnection.h"

#include "platform/ado/AdoDataLink.h"
#include "platform/ado/AdoOdbc.h"
#include "platform/ado/AdoSchema.h"
#include "platform/ado/AdoStatement.h"

using namespace Qt::StringLiterals;

using adoodbc::Succeeded;

namespace {

// What the driver does with a failed statement in a transaction. SQLite
// undoes the failing statement itself, one parameter row at a time. The
// PostgreSQL driver's Protocol option says it ("7.4-0" nothing, "-1" the
// transaction, "-2" or no level the statement, through a savepoint of its
// own around every call).
void DescribeDriver(AdoConnectionCore &core, const QString &completed)
{
  const QString name = core.driverName.toLower();
  if (name.contains(u"sqlite"_s)) {
    core.driver = AdoConnectionCore::Driver::SQLite;
    core.failureUndo = adUndoRow;
  } else if (name.contains(u"psqlodbc"_s)) {
    core.driver = AdoConnectionCore::Driver::PostgreSQL;
    const QString protocol = AdoConnectionItemValue(AdoParseConnectionString(completed), u"Protocol"_s);
    const qsizetype dash = protocol.indexOf(u'-');
    const QString level = dash < 0 ? QString() : protocol.mid(dash + 1).trimmed();
    core.failureUndo = level == u"0"_s   ? adUndoNothing
                       : level == u"1"_s ? adUndoTransaction
                                         : adUndoExecution;
  }
}

} // namespace

AdoConnection::AdoConnection(QObject *parent) : QObject(parent), m_core(std::make_shared<AdoConnectionCore>())
{
  m_core->owner = this;
}

AdoConnection::~AdoConnection()
{
  Close();
  m_core->owner = nullptr;
}

void AdoConnection::Open(const QString &connectionString, const QString &user, const QString &password)
{
  Close();
  m_core->owner = nullptr;
  m_core = std::make_shared<AdoConnectionCore>();
  m_core->owner = this;
  m_completed.clear();

  const SQLHENV env = adoodbc::Environment();
  if (env == SQL_NULL_HENV)
    m_core->Fail({}, u"The ODBC driver manager could not be initialised."_s);
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, env, &m_core->dbc)))
    m_core->FailHandle(SQL_HANDLE_ENV, env, u"The ODBC driver manager refused a new connection."_s);

  // A driver without a login timeout refuses the attribute; it then waits as it always does.
  SQLSetConnectAttr(m_core->dbc, SQL_ATTR_LOGIN_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_connectionTimeout)), 0);

  QList<AdoConnectionItem> items = AdoParseConnectionString(connectionString);
  if (!user.isEmpty())
    AdoSetConnectionItem(items, u"UID"_s, user);
  if (!password.isEmpty())
    AdoSetConnectionItem(items, u"PWD"_s, password);
  const QByteArray text = adoodbc::ToOdbc(
      user.isEmpty() && password.isEmpty() ? connectionString : AdoBuildConnectionString(items));
  std::vector<SQLCHAR> out(4096);
  SQLSMALLINT outLength = 0;
  const SQLRETURN rc = SQLDriverConnect(
      m_core->dbc, nullptr, reinterpret_cast<SQLCHAR *>(const_cast<char *>(text.constData())), SQL_NTS,
      out.data(), SQLSMALLINT(out.size()), &outLength, SQL_DRIVER_NOPROMPT);
  if (!Succeeded(rc))
    m_core->FailHandle(SQL_HANDLE_DBC, m_core->dbc, u"The connection could not be opened."_s);
  m_completed = adoodbc::FromOdbc(out.data());
  m_core->open = true;

  SQLHDBC dbc = m_core->dbc;
  m_core->driverName = adoodbc::GetInfoText(dbc, SQL_DRIVER_NAME);
  DescribeDriver(*m_core, m_completed);
  const QString quote = adoodbc::GetInfoText(dbc, SQL_IDENTIFIER_QUOTE_CHAR);
  if (!quote.trimmed().isEmpty())
    m_core->quote = quote.trimmed();
  m_core->escape = adoodbc::GetInfoText(dbc, SQL_SEARCH_PATTERN_ESCAPE);
  // Blocks of bound rows need a way to re-read a cell that did not fit its
  // slot: SQLSetPos on a row of the block, then SQLGetData of a bound column.
  SQLUINTEGER getData = 0, positions = 0;
  SQLGetInfo(dbc, SQL_GETDATA_EXTENSIONS, &getData, sizeof getData, nullptr);
  SQLGetInfo(dbc, SQL_POS_OPERATIONS, &positions, sizeof positions, nullptr);
  const SQLUINTEGER needed = SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND;
  m_core->blockFetch =
      (getData & (needed | SQL_GD_BLOCK)) == (needed | SQL_GD_BLOCK) && (positions & SQL_POS_POSITION);
  // Without blocks, one bound row a fetch still spares a call per cell.
  m_core->boundFetch = (getData & needed) == needed;
}

void AdoConnection::Close()
{
  if (!m_core->open)
    return;
  m_core->ReleaseStatements();
  if (m_core->inTransaction) {
    SQLEndTran(SQL_HANDLE_DBC, m_core->dbc, SQL_ROLLBACK);
    SQLSetConnectAttr(m_core->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    m_core->inTransaction = false;
  }
  SQLDisconnect(m_core->dbc);
  m_core->open = false;
}

int AdoConnection::State() const
{
  if (!m_core->open || m_core->lost)
    return adStateClosed;
  return adStateOpen | (m_core->running > 0 ? adStateExecuting : 0);
}

AdoErrors &AdoConnection::Errors()
{
  return m_core->errors;
}

int AdoConnection::BeginTrans()
{
  m_core->EnsureUsable();
  if (m_core->inTransaction)
    m_core->Fail(
        {AdoConnectionCore::MakeError(u"25000"_s, u"A transaction is already open on this connection."_s)},
        {});
  if (!Succeeded(SQLSetConnectAttr(m_core->dbc, SQL_ATTR_AUTOCOMMIT,
                                   reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
    m_core->FailHandle(SQL_HANDLE_DBC, m_core->dbc, u"The transaction could not be started."_s);
  m_core->inTransaction = true;
  return 1;
}

namespace {

// SQLite ends a transaction itself when a statement in it is interrupted
// (Stop) or fails under ON CONFLICT ROLLBACK. Its driver still takes the
// transaction for open: each rollback fails ("no transaction is active"),
// and, as it never begins a transaction while it takes one for open, every
// later statement of the session would commit at once. A BEGIN goes through
// only when SQLite has no transaction: then the driver can end that empty
// one, and the work is as the rollback would have left it. Where SQLite still
// has the transaction, BEGIN fails and the rollback's failure stands.
bool RolledBackByTheDatabase(AdoConnectionCore &core)
{
  if (core.driver != AdoConnectionCore::Driver::SQLite)
    return false;
  SQLHSTMT probe = SQL_NULL_HSTMT;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, core.dbc, &probe)))
    return false;
  char begin[] = "BEGIN";
  const bool begun = Succeeded(SQLExecDirect(probe, reinterpret_cast<SQLCHAR *>(begin), SQL_NTS));
  SQLFreeHandle(SQL_HANDLE_STMT, probe);
  return begun && Succeeded(SQLEndTran(SQL_HANDLE_DBC, core.dbc, SQL_ROLLBACK));
}

void endTransaction(AdoConnectionCore &core, SQLSMALLINT completion)
{
  core.EnsureUsable();
  if (!core.inTransaction)
    core.Fail({AdoConnectionCore::MakeError(u"25000"_s, u"No transaction is open."_s)}, {});
  if (!Succeeded(SQLEndTran(SQL_HANDLE_DBC, core.dbc, completion))) {
    const QList<AdoError> errors = adoodbc::Diagnostics(SQL_HANDLE_DBC, core.dbc);
    // The transaction stays open (SQLite keeps it after a failed commit), so
    // the caller can still roll it back.
    if (completion == SQL_COMMIT || !RolledBackByTheDatabase(core))
      core.Fail(errors, completion == SQL_COMMIT ? u"The transaction could not be committed."_s
                                                 : u"The transaction could not be rolled back."_s);
  }
  core.inTransaction = false;
  // The PostgreSQL driver answers a commit on a connection it already knows
  // to be lost with success: the server confirmed nothing.
  SQLUINTEGER dead = SQL_CD_FALSE;
  if (Succeeded(SQLGetConnectAttr(core.dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
      dead == SQL_CD_TRUE)
    core.Fail({AdoConnectionCore::MakeError(u"08S01"_s,
                                            completion == SQL_COMMIT
                                                ? u"The connection was lost: the commit is not confirmed."_s
                                                : u"The connection was lost."_s)},
              {});
  if (!Succeeded(SQLSetConnectAttr(core.dbc, SQL_ATTR_AUTOCOMMIT,
                                   reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0)))
    core.FailHandle(SQL_HANDLE_DBC, core.dbc, u"Automatic commit could not be switched back on."_s);
}

} // namespace

void AdoConnection::CommitTrans()
{
  endTransaction(*m_core, SQL_COMMIT);
}

void AdoConnection::RollbackTrans()
{
  endTransaction(*m_core, SQL_ROLLBACK);
}

bool AdoConnection::InTransaction() const
{
  // A broken session took its transaction with it.
  return m_core->inTransaction && !m_core->lost;
}

bool AdoConnection::Lost() const
{
  return m_core->lost;
}

AdoRecordsetPtr AdoConnection::OpenSchema(int schema, const QVariantList &restrictions)
{
  return AdoOpenSchemaRowset(*this, schema, restrictions);
}

AdoRecordsetPtr AdoConnection::Execute(const QString &sql, qlonglong *recordsAffected, int cursorType)
{
  auto recordset = std::make_shared<AdoRecordset>();
  recordset->Open(sql, *this, cursorType, adLockReadOnly, adCmdText);
  if (recordsAffected)
    *recordsAffected = recordset->RecordsAffected();
  return recordset;
}

void AdoConnection::Cancel()
{
  m_core->CancelAll();
}

QString AdoConnection::DriverName() const
{
  return m_core->driverName;
}

int AdoConnection::FailureUndo() const
{
  return m_core->failureUndo;
}

QString AdoConnection::IdentifierQuote() const
{
  return m_core->quote;
}
