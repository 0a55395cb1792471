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
  void Open(const QString &connectionString, const QString &user = {}, const QString &password = {});
  // Closes every recordset and command statement of the connection, rolls
  // back an open transaction, disconnects. Never throws.
  void Close();
  int State() const;
  bool IsOpen() const { return State() & adStateOpen; }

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
};
