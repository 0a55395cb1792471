#pragma once
// Internal to the ADO layer: one ODBC statement handle, its execution on the
// calling thread or on a worker, and the reading of its rows.
#include "platform/ado/AdoCells.h"
#include "platform/ado/AdoOdbc.h"
#include "platform/ado/AdoSessionZone.h"
#include "platform/ado/AdoTypes.h"

#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A result column as the driver describes it, with ADO's view of it.
struct AdoColumn
{
  QString name;
  int sqlType = 0;
  QString typeName;
  qulonglong columnSize = 0;
  int decimalDigits = 0;
  bool nullable = true;
  bool isUnsigned = false;
  AdoTypeInfo ado;
  bool zoned = false; // a PostgreSQL timestamp with time zone: its offset is put back
  qlonglong definedSize = 0;
  int precision = 255;
  int scale = 255;
  QString baseCatalog;
  QString baseSchema;
  QString baseTable;
  QString baseColumn;
};

struct AdoExecResult
{
  bool ok = true;
  bool cancelled = false;
  QList<AdoError> errors;
  bool hasRows = false;
  qlonglong rowsAffected = -1;
};

using AdoRow = QVariantList;

class AdoStatement final
{
public:
  using Action = std::function<SQLRETURN(SQLHSTMT)>;

  AdoStatement(std::shared_ptr<AdoConnectionCore> core, SQLHSTMT handle);
  ~AdoStatement();
  Q_DISABLE_COPY_MOVE(AdoStatement)

  const std::shared_ptr<AdoConnectionCore> &Core() const { return m_core; }
  SQLHSTMT Handle() const { return m_handle; }
  bool IsReleased() const { return m_handle == SQL_NULL_HSTMT; }
  // Set before the run: the result's columns get their names, types and
  // sizes, and no nullability, base table or base column. The PostgreSQL
  // driver asks the server for the columns of every table a result reads
  // from (one query per table and session) before it tells a column's type
  // or nullability; a reader of values only needs none of that. A table's
  // column of a type the driver does not know (an array) is then sized by
  // its longest value read so far, as a computed one is.
  void SetPlainColumns(bool plain) { m_plainColumns = plain; }

  // Runs the action (an execute or catalogue call) on the calling thread and
  // describes the result columns.
  AdoExecResult Run(const Action &action);
  // Runs it on a worker thread; done is called on that thread when it ends.
  // With prefetch the worker then reads that many rows (-1: all), so a driver
  // that does the query's work while rows are fetched does it there too;
  // Cancel stops that reading as it stops the execution.
  void Start(Action action, std::function<void()> done, qlonglong prefetch = 0);
  bool IsRunning() const { return m_running; }
  // Joins the worker and returns what the execution gave.
  AdoExecResult Wait();
  // SQLCancel, only while the statement executes (on an idle statement
  // SQLCancel would close its cursor).
  void Cancel();
  // Stops and joins the worker and frees the handle; idempotent.
  void Release();

  const std::vector<AdoColumn> &Columns() const { return m_columns; }
  // Appends the next rows (at least one block when any remain); false when
  // the result is exhausted. A failure throws and records the errors.
  // While reading ahead, appends the next block read, waiting for it.
  bool Fetch(std::vector<AdoRow> &rows, int wanted);
  // The next rows (at least one block when any remain) as cells, in place
  // of what cells held; false when the result is exhausted. Otherwise as
  // Fetch; a statement read ahead for cells is read only through this.
  bool FetchCells(AdoCells &cells, int wanted);
  // Once reading ahead: whether every row read ahead has been taken too.
  bool AtEnd() const { return m_reading ? m_drained : m_atEnd.load(); }
  // Reads the rest of the rows on a worker thread, a few blocks ahead of
  // Fetch, so that the caller works on some rows while the driver converts
  // the next ones. A failure comes through Fetch after the rows before it,
  // and its errors are recorded on the caller's thread. Only for a driver
  // that takes one connection's calls from two threads, since the caller
  // may run other statements meanwhile. False when nothing is left to read
  // or a column needs the session's time zone (read through the
  // connection).
  // With cells, the worker reads them for FetchCells.
  bool StartReadAhead(bool cells = false);
  // The rows the worker read after the execution; only after Wait.
  std::vector<AdoRow> TakePrefetched() { return std::move(m_prefetched); }

private:
  AdoExecResult Execute(const Action &action);
  void Prefetch(qlonglong count);
  // Fetches rows until wanted were handed to take (by their index in the
  // bound block); false when none remained.
  bool FetchEach(int wanted, const std::function<void(SQLULEN row)> &take);
  bool FetchRows(std::vector<AdoRow> &rows, int wanted);
  bool ReadCells(AdoCells &cells, int wanted);
  // The bound row's cells.
  void AddBoundRow(AdoCells &cells, SQLULEN row);
  void ReadAhead();
  bool TakeAhead(std::vector<AdoRow> *rows, AdoCells *cells);
  void StopReadingAhead();
  void JoinCanceller();
  void Describe();
  // A PostgreSQL column without what the driver looks up on the server.
  void DescribePlain(SQLUSMALLINT column, AdoColumn &c);
  void SetupFetch();
  QVariant ReadWhole(int column);
  QVariant ReadBound(int column, SQLULEN row, bool &positioned);
  QVariant Convert(int column, const QString &text);
  void FinishCursor();
  [[noreturn]] void FailStatement(const QString &fallback);

  struct Binding
  {
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLLEN slot = 0;
    bool keepsText = false; // a text of the column is its value
    bool zoned = false;     // a text of the column takes the session's time zone
    // The driver writes every cell before it is read: only the padding
    // after the last slot is cleared.
    std::unique_ptr<char[]> buffer;
    std::vector<SQLLEN> indicators;
  };

  std::shared_ptr<AdoConnectionCore> m_core;
  SQLHSTMT m_handle = SQL_NULL_HSTMT;
  std::vector<AdoColumn> m_columns;
  bool m_plainColumns = false;

  std::mutex m_cancelMutex;
  bool m_executing = false;
  bool m_cancelRequested = false;
  std::condition_variable m_cancelWake;
  std::thread m_canceller; // repeats a cancel until the execution ends
  std::thread m_worker;
  std::atomic<bool> m_running{false};
  AdoExecResult m_result;
  std::vector<AdoRow> m_prefetched;

  bool m_setUp = false;
  bool m_block = false;
  std::atomic<bool> m_atEnd{false};
  SQLULEN m_arraySize = 1;
  SQLULEN m_fetched = 0;
  std::vector<SQLUSMALLINT> m_status;
  std::vector<Binding> m_bindings;
  std::vector<char> m_wholeBuffer; // reused by every per-cell read
  std::unique_ptr<AdoSessionZone> m_zone;

  // Reading ahead: blocks read and not yet taken, under m_aheadMutex.
  bool m_reading = false; // the caller's view; set once, before the worker starts
  bool m_drained = false; // the caller has taken the last block
  bool m_deferErrors = false;
  QList<AdoError> m_deferred; // what the worker's last failure said
  std::mutex m_aheadMutex;
  std::condition_variable m_aheadWake;
  bool m_aheadCells = false; // the worker reads cells, into m_aheadCellBlocks
  std::deque<std::vector<AdoRow>> m_ahead;
  std::deque<AdoCells> m_aheadCellBlocks;
  bool m_aheadEnded = false;
  bool m_aheadStop = false;
  QString m_aheadFailure;
  QList<AdoError> m_aheadErrors;
};
