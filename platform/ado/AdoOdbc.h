#pragma once
// Internal to the ADO layer: the ODBC environment, diagnostics and the state
// that a connection shares with the statements opened on it.
#include "platform/ado/AdoError.h"

#include <QByteArray>
#include <QString>

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;

class AdoConnection;
class AdoStatement;

namespace adoodbc {

// The process's ODBC environment (ODBC 3 behaviour), created on first use.
SQLHENV Environment();

inline bool Succeeded(SQLRETURN rc)
{
  return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// The error records of a handle after a failed call. The driver manager keeps
// notices in the same list; they are left out because they are not failures.
QList<AdoError> Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle);
// True when the handle's records include the SQLSTATE (e.g. 01004, truncation).
bool HasState(SQLSMALLINT handleType, SQLHANDLE handle, const char *state);

// The narrow API carries UTF-8 (the driver manager converts using the locale,
// which the program sets with setlocale at start).
inline QByteArray ToOdbc(const QString &text)
{
  return text.toUtf8();
}
QString FromOdbc(const SQLCHAR *text, SQLLEN length = SQL_NTS);

// A value sent or read as UTF-16 (SQL_C_WCHAR): independent of the locale.
inline QString FromWide(const void *data, SQLLEN bytes)
{
  return QString::fromUtf16(static_cast<const char16_t *>(data), bytes / 2);
}

QString GetInfoText(SQLHDBC dbc, SQLUSMALLINT info);

} // namespace adoodbc

// What a connection shares with its recordsets and commands. It outlives the
// AdoConnection object while any of them still holds it; once closed, every
// statement on it is released and no ODBC call reaches the freed handle.
class AdoConnectionCore final
{
public:
  AdoConnectionCore() = default;
  ~AdoConnectionCore();
  Q_DISABLE_COPY_MOVE(AdoConnectionCore)

  SQLHDBC dbc = SQL_NULL_HDBC;
  std::atomic<bool> open{false};
  // The session broke (the server went away or ended it): the connection
  // counts as closed, and every use fails until it is opened again.
  std::atomic<bool> lost{false};
  std::atomic<bool> inTransaction{false};
  // Statements running on worker threads; while one runs, nothing else may use
  // the connection from another thread.
  std::atomic<int> running{0};
  AdoErrors errors;
  AdoConnection *owner = nullptr; // receives completion events; UI thread only

  // Driver facts read when the connection opens.
  enum class Driver { Other, SQLite, PostgreSQL };
  Driver driver = Driver::Other; // for the few things only the driver decides
  int failureUndo = 0;           // AdoFailureUndo
  QString driverName;
  QString quote = u"\""_s;
  QString escape;
  bool blockFetch = false;
  bool boundFetch = false; // columns bound for one row a fetch, re-read with SQLGetData

  std::shared_ptr<AdoStatement> NewStatement(const std::shared_ptr<AdoConnectionCore> &self);
  // SQLExecDirect of SQL text on a statement of this connection. Both
  // drivers take a statement that begins with WITH for a query, whatever it
  // does, and a data-changing one (WITH ... INSERT) would not take effect:
  // the SQLite driver, when it steps, runs it only as its rows are fetched,
  // so one without rows never runs; the PostgreSQL driver with its cursor
  // fetching declares a cursor for it, which the server refuses. Every
  // statement but a plain read (AdoOnlyReads) therefore takes the drivers'
  // other path: a static cursor on SQLite, the cursor fetching turned off
  // for its execution on PostgreSQL. Reads keep fetching as they are read.
  // On PostgreSQL, a statement in which the driver finds "?" markers while
  // no parameters are bound (parametersBound false) is PostgreSQL's own
  // "?" operators: it goes to the server in a form the driver does not scan
  // (SendUnscanned).
  // With wholeResult (a plain read whose result is bounded by the schema's
  // size, as a catalogue's is; never a user table's), the PostgreSQL driver
  // reads the whole result at the execution, for less per row than its
  // cursor fetching costs.
  SQLRETURN ExecDirect(SQLHSTMT handle, const QString &text, bool parametersBound = false,
                       bool wholeResult = false);
  // Cancels what runs, waits for the workers and frees every statement handle.
  void ReleaseStatements();
  void CancelAll();

  // Throws "Not connected." (08003) when closed, the lost-connection error
  // (08S01) once the session broke, a busy error while a worker runs.
  void EnsureUsable();
  // Puts the errors in the collection and marks the connection lost when they
  // say so: a connection-class SQLSTATE (08...), the server ending the session
  // (57P0x), or the driver reporting the connection dead after any of
  // its failures. Not while a worker runs on the connection.
  void Record(const QList<AdoError> &errors);
  // Records the errors and throws them as a TcException.
  [[noreturn]] void Fail(const QList<AdoError> &errors, const QString &fallback);
  [[noreturn]] void FailHandle(SQLSMALLINT handleType, SQLHANDLE handle, const QString &fallback);
  static AdoError MakeError(const QString &state, const QString &text);

private:
  SQLRETURN Send(SQLHSTMT handle, const QString &text, bool wholeResult = false);
  SQLRETURN SendUnscanned(SQLHSTMT handle, const QString &text);

  std::mutex m_mutex;
  std::vector<std::weak_ptr<AdoStatement>> m_statements;
};

QString AdoQuoteIdentifier(const QString &name, const QString &quote);
// True for a statement that only reads: one that begins with SELECT or
// VALUES, or a WITH clause that names none of the words that change data.
// Blanks and comments before the first word are skipped.
bool AdoOnlyReads(const QString &text);
// The first word of a statement in upper case, past blanks and comments; "("
// for a statement that begins with a parenthesis.
QString AdoFirstWord(const QString &text);
