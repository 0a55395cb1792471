#pragma once
// ADO's Recordset over an ODBC result, with a client cursor: rows are fetched
// as they are read and kept, so the first rows of a huge result are there at
// once and memory grows with the rows read, not with the table. A recordset
// opened adOpenForwardOnly keeps no rows behind the current one.
//
// Failures throw TcException and fill the connection's Errors collection,
// as ADO raises and fills Errors. State queries (State, Eof, Bof,
// RecordCount) never throw.
#include "platform/ado/AdoCells.h"
#include "platform/ado/AdoField.h"
#include "platform/ado/AdoTypes.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

class AdoConnection;
class AdoConnectionCore;
class AdoStatement;
struct AdoColumn;
struct AdoExecResult;

class AdoRecordset final : public std::enable_shared_from_this<AdoRecordset>
{
public:
  AdoRecordset();
  ~AdoRecordset();
  Q_DISABLE_COPY_MOVE(AdoRecordset)

  // adUseClient (the default) or adUseServer; both keep the rows read.
  int CursorLocation() const { return m_cursorLocation; }
  void SetCursorLocation(int location) { m_cursorLocation = location; }
  int CursorType() const { return m_cursorType; }
  int LockType() const { return m_lockType; }
  QString Source() const { return m_source; }
  AdoConnection *ActiveConnection() const;

  // At most this many rows are read (0: all); the rest of the result is
  // dropped unread. Set before Open.
  qlonglong MaxRecords() const { return m_maxRecords; }
  void SetMaxRecords(qlonglong count) { m_maxRecords = qMax<qlonglong>(0, count); }
  // Runs the SQL text on the connection. With adAsyncExecute in options it
  // runs on a worker thread: State() then holds adStateExecuting until the
  // connection's ExecuteComplete event, and a failure comes through that
  // event and the Errors collection (WaitForCompletion rethrows it). The
  // worker also reads the first block of rows before the event, because a
  // driver that does a query's work when its first row is fetched (SQLite
  // stepping) would otherwise do it on the caller's thread, out of Cancel's
  // reach. With adAsyncFetch it reads all the rows (up to MaxRecords), and
  // Cancel stops that reading: the UI thread then only walks rows already
  // read.
  void Open(const QString &source, AdoConnection &connection, int cursorType = adOpenForwardOnly,
            int lockType = adLockReadOnly, int options = adCmdText);
  // Waits for an asynchronous open to end; throws when it failed or was cancelled.
  void WaitForCompletion();
  // Cancels an asynchronous open that is still running.
  void Cancel();
  void Close();
  int State() const;
  // Rows changed by a statement that returned no rows; -1 when unknown.
  qlonglong RecordsAffected() const { return m_recordsAffected; }

  bool Eof();
  bool Bof();
  // ADO's Move: from the current row, or from the first/last row.
  void Move(qlonglong count, int start = adBookmarkCurrent);
  void MoveFirst();
  void MoveLast();
  void MoveNext();
  void MovePrevious();
  // Up to count rows from the current one (adGetRowsRest: all), as a list of
  // rows, each a list of field values; the row after them becomes current.
  QList<QVariantList> GetRows(int count = adGetRowsRest);
  // Rows read so far (all rows once Eof was reached or MoveLast ran).
  qlonglong RecordCount() const;
  // The current row's 1-based position, -1 at BOF, -3 at EOF.
  qlonglong AbsolutePosition();
  // Stable identity of the current row (its index in the order read):
  // going back to a bookmark finds the same row whatever the caller did with
  // its own copy of the rows, so an update never lands on another row.
  qlonglong Bookmark();
  void SetBookmark(qlonglong bookmark);

  AdoFields &Fields() { return m_fields; }
  const AdoFields &Fields() const { return m_fields; }

  // SQLite keeps its database file locked against every other writer while
  // a statement is open. A caller that has read what it shows (a page) lets
  // go of such a statement here, when it only reads: the rows read stay,
  // and the next row needed runs the statement again and passes over the
  // rows read before. Nothing happens for another driver, a result read to
  // its end, a forward-only cursor or a statement that may change data.
  // True when the statement was let go.
  bool Suspend();
  bool Suspended() const { return m_suspended; }

  // A caller that reads every row of a large forward-only, read-only
  // result in turn has the next rows read on a thread of their own while it
  // works on the last ones. Only for a driver that takes one connection's
  // calls from two threads (PostgreSQL's): the caller may run other
  // statements meanwhile. Rows and failures arrive as they would have.
  // True when the rows are read ahead.
  // With cells, the rows read ahead are taken through GetCells only.
  bool ReadAhead(bool cells = false);
  // The next rows from the current one, as cells in place of what cells
  // held (a block of them, fewer than GetRows would copy); the row after
  // them becomes current. False, with no cells, at the end. For a
  // forward-only recordset, which keeps no rows behind the current one.
  bool GetCells(AdoCells &cells);

  // Cursor options (AdoCursorOption bits) all supported. adUpdate needs a
  // non-read-only lock type, a client cursor and a result whose rows can be
  // keyed: every table its columns come from has its whole primary key among
  // them, and no column of a table appears twice (a table read twice, as in
  // a self-join, cannot be told apart from the columns alone).
  bool Supports(int options);
  // Why adUpdate is not supported, as a sentence; empty when it is, or while
  // the recordset is not open.
  QString UpdateRefusal();
  // Whether Update can write the field: it comes from a keyed table (not an
  // expression).
  bool FieldUpdatable(int field);

  // Writes field values of the current row to their base table: an UPDATE
  // keyed by that table's primary-key values in the row (and the field's
  // value as read, for types that compare exactly), with quoted identifiers
  // and bound values. The fields of one call belong to one table. A row that
  // no longer matches raises ADO's "Row cannot be located" error.
  // The write is whole or nothing: it runs in a transaction of its own (a
  // savepoint when the connection has one open, which then stays open), and
  // is undone and raised when it changes other than one row or when the row
  // read back does not hold the values written. A binary field takes bytes
  // (QByteArray) only: text has no one byte form. On success the current
  // row holds the values as stored.
  void Update(const QString &field, const QVariant &value);
  void Update(int field, const QVariant &value);
  void Update(const QStringList &fields, const QVariantList &values);

  // Internal: used by the connection, the command and the schema rowsets.
  void AttachResult(const std::shared_ptr<AdoStatement> &statement, AdoConnection *connection,
                    const AdoExecResult &result, int cursorType, int lockType);
  void AttachRows(const std::vector<AdoColumn> &columns, std::vector<QVariantList> rows,
                  const std::shared_ptr<AdoConnectionCore> &core, AdoConnection *connection);
  const AdoColumn &Column(int index) const;
  const QVariantList *CurrentRow();
  QVariant CurrentValue(int field);
  // The same value where the recordset keeps it: valid until it moves.
  const QVariant &CurrentCell(int field);
  qlonglong CurrentIndex() const { return m_pos; }

private:
  void Reset();
  void BuildFields();
  void ApplyResult(const AdoExecResult &result);
  void FinishAsync();
  bool EnsureRow(qlonglong index);
  // Runs a suspended statement again up to the rows read; false when it now
  // has no more rows.
  bool Resume();
  void EnsureOpen() const;
  void ComputeUpdatable();
  [[noreturn]] void Fail(const QString &state, const QString &text) const;

  std::shared_ptr<AdoConnectionCore> m_core;
  QPointer<AdoConnection> m_connection;
  std::shared_ptr<AdoStatement> m_statement;
  std::vector<AdoColumn> m_columns;
  AdoFields m_fields;

  std::vector<QVariantList> m_rows; // cached rows; m_rows[0] is row m_base
  qlonglong m_base = 0;
  qlonglong m_read = 0;
  qlonglong m_pos = 0;
  bool m_exhausted = true;
  bool m_suspended = false;

  QString m_source;
  int m_state = adStateClosed;
  int m_cursorLocation = adUseClient;
  int m_cursorType = adOpenForwardOnly;
  int m_lockType = adLockReadOnly;
  qlonglong m_recordsAffected = -1;
  qlonglong m_maxRecords = 0;
  bool m_executing = false;
  bool m_completed = true;
  QString m_failure;

  // One base table the result's rows can be written back to.
  struct UpdateTarget
  {
    QString Table; // quoted, with its schema
    std::vector<int> KeyFields;
  };
  int m_updatable = -1;
  QString m_updateRefusal;
  std::vector<UpdateTarget> m_updateTargets;
  // Per field: its index in m_updateTargets, -1 when it cannot be written.
  std::vector<int> m_fieldTarget;
};

using AdoRecordsetPtr = std::shared_ptr<AdoRecordset>;
