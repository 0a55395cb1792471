#pragma once
// ADO's Connection over unixODBC (narrow API, UTF-8, ODBC 3).
//
// Failures throw TcException carrying the driver's text, after the driver's
// records are put in Errors() (a new failure replaces the previous records,
// as in ADO); callers catch, as they would catch ADO's COM errors. Nothing is
// swallowed: a failed commit or rollback throws too.
//
// Use from one thread (the UI thread). Asynchronous opens run on worker
// threads; their end is delivered on this object's thread through
// ExecuteComplete, queued.
#include "platform/ado/AdoError.h"
#include "platform/ado/AdoRecordset.h"

#include <QObject>
#include <QVariantList>

#include <memory>

class AdoConnectionCore;

class AdoConnection final : public QObject
{
  Q_OBJECT

public:
  explicit AdoConnection(QObject *parent = nullptr);
  ~AdoConnection() override;
  Q_DISABLE_COPY_MOVE(AdoConnection)

  // SQLDriverConnect without prompting. A user or password given here is
  // added to the string as UID and PWD.
  // Opening gives up after ConnectionTimeout seconds (SQL_ATTR_LOGIN_TIMEOUT,
  // ADO's default of 15; 0 waits as long as the driver does), so a server that
  // takes the connection and never answers does not hold the caller for good.
  // A driver that has no login timeout ignores it.
  void Open(const QString &connectionString, const QString &user = {}, const QString &password = {});
  // Closes every recordset and command statement of the connection, rolls
  // back an open transaction, disconnects. Never throws.
  void Close();
  // Closed once the session broke (Lost), though not yet closed by Close.
  int State() const;
  int ConnectionTimeout() const { return m_connectionTimeout; }
  void SetConnectionTimeout(int seconds) { m_connectionTimeout = qMax(0, seconds); }
  bool IsOpen() const { return State() & adStateOpen; }
  // The session broke: a failure said the connection is gone (SQLSTATE class
  // 08, the server ending the session, or the driver reporting it dead).
  // Every later use fails with AdoConnectionLostText until Open; Close frees
  // what is left of it. Stays set after Close, until the next Open.
  bool Lost() const;

  // The string as the driver completed it. It may hold the password: pass it
  // through AdoHidePassword before showing or logging it.
  QString ConnectionString() const { return m_completed; }
  AdoErrors &Errors();

  // Returns the nesting level (1); nested transactions are refused.
  int BeginTrans();
  void CommitTrans();
  void RollbackTrans();
  bool InTransaction() const;

  // A schema rowset by ADO number (AdoSchema) with ADO's column names.
  // restrictions are matched literally, in ADO's order for the rowset; an
  // empty or null value restricts nothing.
  AdoRecordsetPtr OpenSchema(int schema, const QVariantList &restrictions = {});

  // Runs SQL text synchronously; the recordset is open when the statement
  // returned rows, closed otherwise (recordsAffected then holds the count).
  AdoRecordsetPtr Execute(const QString &sql, qlonglong *recordsAffected = nullptr,
                          int cursorType = adOpenForwardOnly);

  // Cancels whatever runs on the connection (SQLCancel): asynchronous opens
  // end with adStatusCancel. Harmless when nothing runs.
  void Cancel();

  QString DriverName() const;
  // What a failed execution inside a transaction leaves behind (AdoFailureUndo).
  int FailureUndo() const;
  QString IdentifierQuote() const;
  // Internal: the state shared with recordsets and commands.
  const std::shared_ptr<AdoConnectionCore> &Core() const { return m_core; }

signals:
  // An execution ended (synchronous or not): status is an AdoEventStatus.
  void ExecuteComplete(qlonglong recordsAffected, int status, AdoRecordset *recordset);

private:
  std::shared_ptr<AdoConnectionCore> m_core;
  QString m_completed;
  int m_connectionTimeout = 15;
};
