/*
 * Reads a statement's result row by row for ADO-style callers. Rows sit in m_rows, whose first
 * entry is absolute row m_base. m_read counts the rows fetched so far, and m_pos is the current
 * row, with -1 meaning before the first. Open runs the statement either inline or on a worker; a
 * worker's completion is queued to the connection's thread and handled by FinishAsync. EnsureRow
 * fetches more rows when asked and drops passed rows on forward-only cursors. A SQLite scrollable
 * read can Suspend, releasing its statement, and Resume later by re-running the statement and
 * skipping the rows already read.
 */
#include "platform/ado/AdoRecordset.h"

#include "platform/Exception.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoStatement.h"

#include <QMetaObject>

using namespace Qt::StringLiterals;

namespace {
const char *const NoCurrentRecord = "Either BOF or EOF is True, or the current record has been deleted. "
                                    "Requested operation requires a current record.";
}

AdoRecordset::AdoRecordset() = default;

AdoRecordset::~AdoRecordset()
{
  Reset();
}

AdoConnection *AdoRecordset::ActiveConnection() const
{
  return m_connection.data();
}

// Puts every per-result field back to its closed, empty state. The connection, source, cursor and
// lock settings and m_maxRecords are left as they are.
void AdoRecordset::Reset()
{
  if (m_statement) {
    m_statement->Release();
    m_statement.reset();
  }
  m_fields.m_items.clear();
  m_columns.clear();
  m_rows.clear();
  m_base = m_read = m_pos = 0;
  m_exhausted = true;
  m_suspended = false;
  m_state = adStateClosed;
  m_executing = false;
  m_completed = true;
  m_failure.clear();
  m_recordsAffected = -1;
  m_updatable = -1;
  m_updateRefusal.clear();
  m_updateTargets.clear();
  m_fieldTarget.clear();
}

void AdoRecordset::Fail(const QString &state, const QString &text) const
{
  // The core's Fail records the error on the connection and throws. The throw below is reached
  // only when the recordset has no core.
  if (m_core)
    m_core->Fail({AdoConnectionCore::MakeError(state, text)}, text);
  throw TcException(text);
}

void AdoRecordset::Open(const QString &source, AdoConnection &connection, int cursorType, int lockType,
                        int options)
{
  // EnsureUsable throws before anything is stored, so a refused Open leaves the recordset reset
  // and closed.
  Reset();
  const std::shared_ptr<AdoConnectionCore> core = connection.Core();
  core->EnsureUsable();
  m_core = core;
  m_connection = &connection;
  m_source = source;
  m_cursorType = cursorType;
  m_lockType = lockType;

  std::shared_ptr<AdoStatement> statement = core->NewStatement(core);
  // The action holds its own copy of the core and the source text, so they stay valid however long
  // the worker runs.
  auto action = [core, source](SQLHSTMT handle) { return core->ExecDirect(handle, source); };
  m_statement = statement;
  if (options & adAsyncExecute) {
    m_state = adStateOpen | adStateExecuting;
    m_executing = true;
    m_completed = false;
    std::weak_ptr<AdoStatement> weak = statement;
    AdoConnection *receiver = &connection;
    AdoRecordset *self = this;
    // The connection outlives the worker (closing it joins every worker); the
    // recordset is reached only while it still owns this statement.
    const qlonglong prefetch = (options & adAsyncFetch) ? (m_maxRecords > 0 ? m_maxRecords : -1) : 1;
    statement->Start(
        action,
        [receiver, weak, self] {
          QMetaObject::invokeMethod(
              receiver,
              [weak, self] {
                const auto alive = weak.lock();
                // The completion is ignored once the recordset has been reset or reopened onto
                // another statement. The statement must still be the one this call started.
                if (alive && self->m_statement == alive)
                  self->FinishAsync();
              },
              Qt::QueuedConnection);
        },
        prefetch);
    return;
  }
  const AdoExecResult result = statement->Run(action);
  if (!result.ok) {
    // Reset releases the statement before the core's Fail throws the errors.
    Reset();
    core->Fail(result.errors, u"The statement failed."_s);
  }
  ApplyResult(result);
  emit connection.ExecuteComplete(result.rowsAffected, adStatusOK, this);
}

// Takes a statement that has already run elsewhere and presents its result, as Open does after a
// synchronous run.
void AdoRecordset::AttachResult(const std::shared_ptr<AdoStatement> &statement, AdoConnection *connection,
                                const AdoExecResult &result, int cursorType, int lockType)
{
  Reset();
  m_statement = statement;
  m_core = statement->Core();
  m_connection = connection;
  m_cursorType = cursorType;
  m_lockType = lockType;
  ApplyResult(result);
}

// Holds rows built in memory, with no statement behind them. They are complete from the start,
// static and read-only, and any update is refused with a fixed text.
void AdoRecordset::AttachRows(const std::vector<AdoColumn> &columns, std::vector<QVariantList> rows,
                              const std::shared_ptr<AdoConnectionCore> &core, AdoConnection *connection)
{
  Reset();
  m_core = core;
  m_connection = connection;
  m_cursorType = adOpenStatic;
  m_lockType = adLockReadOnly;
  m_columns = columns;
  BuildFields();
  m_read = qlonglong(rows.size());
  m_rows = std::move(rows);
  m_exhausted = true;
  m_state = adStateOpen;
  m_updatable = 0;
  m_updateRefusal = u"A catalogue list cannot be changed."_s;
}

void AdoRecordset::ApplyResult(const AdoExecResult &result)
{
  m_executing = false;
  m_completed = true;
  // A failed statement, or one without a result set, leaves only its affected-row count. The
  // statement is freed and the recordset stays closed.
  if (!result.ok || !result.hasRows) {
    m_recordsAffected = result.rowsAffected;
    if (m_statement) {
      m_statement->Release();
      m_statement.reset();
    }
    m_state = adStateClosed;
    return;
  }
  m_columns = m_statement->Columns();
  BuildFields();
  m_state = adStateOpen;
  m_exhausted = false;
  m_pos = 0;
}

void AdoRecordset::BuildFields()
{
  m_fields.m_items.clear();
  for (int i = 0; i < int(m_columns.size()); ++i)
    m_fields.m_items.push_back(std::make_unique<AdoField>(this, i));
}

void AdoRecordset::FinishAsync()
{
  // Returns at once once completion has been handled, so a queued event and WaitForCompletion can
  // both call it.
  if (m_completed || !m_statement)
    return;
  const AdoExecResult result = m_statement->Wait();
  // The errors are only recorded here. They are reported through the event status and m_failure
  // rather than thrown.
  if (!result.ok)
    m_core->Record(result.errors);
  // The prefetched rows are taken before ApplyResult, which frees the statement when there is no
  // result set.
  std::vector<AdoRow> prefetched = m_statement->TakePrefetched();
  ApplyResult(result);
  if (m_state & adStateOpen) {
    // The worker reads whole blocks.
    if (m_maxRecords > 0 && qlonglong(prefetched.size()) > m_maxRecords)
      prefetched.resize(size_t(m_maxRecords));
    m_read = qlonglong(prefetched.size());
    m_rows = std::move(prefetched);
    // The statement is released as soon as no more rows can come. Reaching its end or reaching
    // m_maxRecords counts as done.
    if (m_statement->AtEnd() || (m_maxRecords > 0 && m_read >= m_maxRecords)) {
      m_exhausted = true;
      m_statement->Release();
    }
  }
  const int status = result.cancelled ? adStatusCancel : result.ok ? adStatusOK : adStatusErrorsOccurred;
  if (!result.ok)
    m_failure = AdoErrorText(result.errors, u"The statement failed."_s);
  if (m_connection)
    emit m_connection->ExecuteComplete(result.rowsAffected, status, this);
}

void AdoRecordset::WaitForCompletion()
{
  FinishAsync();
  if (!m_failure.isEmpty()) {
    const QString failure = m_failure;
    m_failure.clear();
    // The stored failure is thrown once and then cleared, so a second wait does not throw it
    // again.
    throw TcException(failure);
  }
}

void AdoRecordset::Cancel()
{
  if (m_statement && m_executing)
    m_statement->Cancel();
}

void AdoRecordset::Close()
{
  Reset();
}

int AdoRecordset::State() const
{
  // Closing the connection closes the recordsets still reading from it.
  if ((m_state & adStateOpen) && (m_executing || !m_exhausted) && m_statement && m_statement->IsReleased())
    return adStateClosed;
  return m_state;
}

void AdoRecordset::EnsureOpen() const
{
  if (m_executing)
    Fail(u"HY010"_s, u"Operation is not allowed while executing asynchronously."_s);
  if (!(State() & adStateOpen))
    Fail(u"HY010"_s, u"Operation is not allowed when the object is closed."_s);
}

// Fetches forward until absolute row index is held. It returns false past the end, when closed or
// executing, or when a resume fails. An index below m_base (rows already dropped) throws HY106.
bool AdoRecordset::EnsureRow(qlonglong index)
{
  if (index < 0 || !(State() & adStateOpen) || m_executing)
    return false;
  if (index < m_base)
    Fail(u"HY106"_s, u"Rowset does not support fetching backward."_s);
  while (index >= m_base + qlonglong(m_rows.size())) {
    if (!m_exhausted && m_suspended && !Resume())
      return false;
    if (m_exhausted || !m_statement)
      return false;
    if (m_maxRecords > 0 && m_read >= m_maxRecords) {
      m_exhausted = true;
      m_statement->Release();
      return false;
    }
    // Fetching while another statement runs on a worker is refused, because the connection allows
    // only one user at a time.
    if (m_core->running > 0)
      Fail(u"HY010"_s, u"Operation is not allowed while a statement is executing asynchronously."_s);
    if (m_cursorType == adOpenForwardOnly) {
      // Streaming: nothing before the current row is needed again.
      const qlonglong drop = qMin(qMax<qlonglong>(m_pos, m_base), m_base + qlonglong(m_rows.size())) - m_base;
      m_rows.erase(m_rows.begin(), m_rows.begin() + drop);
      m_base += drop;
    }
    std::vector<QVariantList> more;
    const bool got = m_statement->Fetch(more, 1);
    // A fetch may add more rows than asked for (Resume counts on this too). Any rows past
    // m_maxRecords are cut here. The earlier check ensures m_read is below m_maxRecords at this
    // point.
    if (m_maxRecords > 0 && m_read + qlonglong(more.size()) > m_maxRecords)
      more.resize(size_t(m_maxRecords - m_read));
    m_read += qlonglong(more.size());
    for (auto &row : more)
      m_rows.push_back(std::move(row));
    if (!got || m_statement->AtEnd()) {
      m_exhausted = true;
      m_statement->Release();
    }
  }
  return true;
}

bool AdoRecordset::ReadAhead(bool cells)
{
  // Read-ahead is only started for a forward-only, read-only PostgreSQL result with no row limit
  // that is still being fetched.
  if (!(State() & adStateOpen) || m_executing || m_exhausted || !m_statement || m_suspended ||
      m_cursorType != adOpenForwardOnly || m_lockType != adLockReadOnly || m_maxRecords > 0 || !m_core ||
      m_core->driver != AdoConnectionCore::Driver::PostgreSQL)
    return false;
  return m_statement->StartReadAhead(cells);
}

// Fills cells with the next rows and returns false when none are left. Rows already held from
// m_pos onward are handed out first, on their own. After that, each call fetches up to 1000 rows
// straight into cells, and nothing is kept in m_rows.
bool AdoRecordset::GetCells(AdoCells &cells)
{
  EnsureOpen();
  if (m_cursorType != adOpenForwardOnly)
    Fail(u"HY106"_s, u"Cells are read from a forward-only recordset only."_s);
  cells.Reset(int(m_columns.size()));
  if (m_pos < 0)
    m_pos = 0;
  // Rows read already (the first block, or a row looked at) go first.
  const qlonglong held = m_base + qlonglong(m_rows.size());
  if (m_pos < held) {
    for (qlonglong i = m_pos; i < held; ++i) {
      for (const QVariant &value : m_rows[size_t(i - m_base)])
        cells.AddValue(value);
      cells.EndRow();
    }
    m_rows.clear();
    // For example, with one row held at m_base 0 and m_pos 0, that row is returned and m_base and
    // m_pos become 1.
    m_base = m_pos = held;
    return true;
  }
  if (m_maxRecords > 0 && m_read >= m_maxRecords && !m_exhausted && m_statement) {
    m_exhausted = true;
    m_statement->Release();
  }
  if (m_exhausted || m_suspended || !m_statement)
    return false;
  if (m_core->running > 0)
    Fail(u"HY010"_s, u"Operation is not allowed while a statement is executing asynchronously."_s);
  m_rows.clear();
  const bool got = m_statement->FetchCells(cells, 1000);
  if (m_maxRecords > 0 && m_read + cells.Rows() > m_maxRecords)
    cells.KeepRows(int(m_maxRecords - m_read));
  m_read += cells.Rows();
  // m_base and m_pos move past the handed-out rows, so a later EnsureRow fetches the next unread
  // row.
  m_base = m_pos = m_read;
  if (!got || m_statement->AtEnd()) {
    m_exhausted = true;
    m_statement->Release();
  }
  return cells.Rows() > 0;
}

bool AdoRecordset::Suspend()
{
  // Suspending is allowed only for a scrollable SQLite result whose text only reads, since Resume
  // runs that text again. The rows already read stay in memory.
  if (!(State() & adStateOpen) || m_executing || m_exhausted || !m_statement || m_suspended ||
      m_cursorType == adOpenForwardOnly || !m_core || m_core->driver != AdoConnectionCore::Driver::SQLite ||
      !AdoOnlyReads(m_source))
    return false;
  m_statement->Release();
  m_statement.reset();
  m_suspended = true;
  return true;
}

// Runs the source text again and passes over the first m_read rows, in requests of at most 10000
// rows. Rows are matched by count and column count only. Running out early, a different column
// count, or nothing beyond the old rows marks the result exhausted and returns false.
bool AdoRecordset::Resume()
{
  if (m_core->running > 0)
    Fail(u"HY010"_s, u"Operation is not allowed while a statement is executing asynchronously."_s);
  m_core->EnsureUsable();
  std::shared_ptr<AdoStatement> statement = m_core->NewStatement(m_core);
  const QByteArray sql = adoodbc::ToOdbc(m_source);
  const AdoExecResult result = statement->Run([&sql](SQLHSTMT handle) {
    return SQLExecDirect(handle, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.constData())), SQL_NTS);
  });
  if (!result.ok) {
    statement->Release();
    m_core->Fail(result.errors, u"The statement failed."_s);
  }
  m_suspended = false;
  const bool sameColumns = result.hasRows && statement->Columns().size() == m_columns.size();
  // The rows read before are passed over; what the last block brings beyond
  // them is the next rows.
  qlonglong passed = 0;
  std::vector<QVariantList> block;
  bool more = sameColumns;
  while (more && passed < m_read) {
    block.clear();
    more = statement->Fetch(block, int(qMin<qlonglong>(m_read - passed, 10000)));
    passed += qlonglong(block.size());
  }
  if (!sameColumns || passed < m_read || (passed == m_read && (!more || statement->AtEnd()))) {
    statement->Release();
    m_exhausted = true;
    return false;
  }
  const qsizetype beyond = qsizetype(passed - m_read);
  // The last block may reach past m_read. For example, with m_read 25000 and blocks of 10000,
  // 10000 and 5008 rows, the final 8 rows become the next rows.
  for (auto it = block.end() - beyond; it != block.end(); ++it)
    m_rows.push_back(std::move(*it));
  m_read = passed;
  m_statement = statement;
  if (!more || statement->AtEnd()) {
    m_exhausted = true;
    m_statement->Release();
  }
  return true;
}

bool AdoRecordset::Eof()
{
  if (!(State() & adStateOpen) || m_executing)
    return true;
  // Before the first row, Eof looks at row 0, so it is true only for an empty result.
  return m_pos < 0 ? !EnsureRow(0) : !EnsureRow(m_pos);
}

bool AdoRecordset::Bof()
{
  if (!(State() & adStateOpen) || m_executing)
    return true;
  return m_pos < 0 || !EnsureRow(0);
}

void AdoRecordset::Move(qlonglong count, int start)
{
  EnsureOpen();
  qlonglong target = 0;
  if (start == adBookmarkFirst) {
    target = count;
  } else if (start == adBookmarkLast) {
    // This reads to the end so that m_read is the total number of rows.
    EnsureRow(std::numeric_limits<qlonglong>::max() - 1);
    target = m_read - 1 + count;
  } else {
    target = qMax<qlonglong>(m_pos, -1) + count;
  }
  if (m_cursorType == adOpenForwardOnly && target < m_pos)
    Fail(u"HY106"_s, u"Rowset does not support fetching backward."_s);
  if (target < 0) {
    m_pos = -1;
    return;
  }
  // A target past the end leaves the position at m_read, which is EOF. For example, with 3 rows
  // and m_pos 2, MoveNext ends at 3.
  m_pos = EnsureRow(target) ? target : m_read;
}

void AdoRecordset::MoveFirst()
{
  Move(0, adBookmarkFirst);
}

void AdoRecordset::MoveLast()
{
  Move(0, adBookmarkLast);
}

void AdoRecordset::MoveNext()
{
  Move(1, adBookmarkCurrent);
}

void AdoRecordset::MovePrevious()
{
  Move(-1, adBookmarkCurrent);
}

QList<QVariantList> AdoRecordset::GetRows(int count)
{
  EnsureOpen();
  QList<QVariantList> rows;
  if (m_pos < 0)
    m_pos = 0;
  // A negative count takes every remaining row. The returned rows are copies, and m_pos ends just
  // past the last row returned.
  while ((count < 0 || rows.size() < count) && EnsureRow(m_pos)) {
    rows << m_rows[size_t(m_pos - m_base)];
    ++m_pos;
  }
  return rows;
}

qlonglong AdoRecordset::RecordCount() const
{
  // This counts only the rows fetched so far. It is the full total only once the result is
  // exhausted, for example after MoveLast.
  return m_read;
}

qlonglong AdoRecordset::AbsolutePosition()
{
  if (m_pos < 0)
    return -2; // adPosBOF
  if (Eof())
    return -3; // adPosEOF
  return m_pos + 1;
}

qlonglong AdoRecordset::Bookmark()
{
  EnsureOpen();
  if (!CurrentRow())
    Fail(u"HY109"_s, QString::fromLatin1(NoCurrentRecord));
  // A bookmark is the absolute 0-based row index.
  return m_pos;
}

void AdoRecordset::SetBookmark(qlonglong bookmark)
{
  EnsureOpen();
  // This may fetch forward to the row. On a forward-only result, a row already dropped throws
  // HY106 from EnsureRow.
  if (!EnsureRow(bookmark))
    Fail(u"HY109"_s, u"The bookmark is invalid."_s);
  m_pos = bookmark;
}

const AdoColumn &AdoRecordset::Column(int index) const
{
  return m_columns.at(size_t(index));
}

const QVariantList *AdoRecordset::CurrentRow()
{
  if (!EnsureRow(m_pos))
    return nullptr;
  return &m_rows[size_t(m_pos - m_base)];
}

QVariant AdoRecordset::CurrentValue(int field)
{
  return CurrentCell(field);
}

const QVariant &AdoRecordset::CurrentCell(int field)
{
  EnsureOpen();
  const QVariantList *row = CurrentRow();
  if (!row)
    Fail(u"HY109"_s, QString::fromLatin1(NoCurrentRecord));
  static const QVariant none;
  // An out-of-range field yields a shared empty QVariant, so the returned reference is always
  // valid. A reference into the row is valid only until the next fetch changes m_rows.
  return field >= 0 && field < row->size() ? row->at(field) : none;
}

QString AdoRecordset::UpdateRefusal()
{
  if (!(State() & adStateOpen) || m_executing)
    return {};
  // A forward-only or read-only result is refused before the cost of ComputeUpdatable is paid.
  if (m_cursorType == adOpenForwardOnly || m_lockType == adLockReadOnly)
    return u"The result was opened read-only."_s;
  ComputeUpdatable();
  return m_updatable == 1 ? QString() : m_updateRefusal;
}

bool AdoRecordset::FieldUpdatable(int field)
{
  // Supports(adUpdate) runs ComputeUpdatable before m_fieldTarget is read. A field counts as
  // updatable when it has a nonnegative target.
  if (!Supports(adUpdate) || field < 0 || size_t(field) >= m_fieldTarget.size())
    return false;
  return m_fieldTarget[size_t(field)] >= 0;
}

bool AdoRecordset::Supports(int options)
{
  int supported = 0;
  if ((State() & adStateOpen) && !m_executing) {
    if (m_cursorType != adOpenForwardOnly)
      supported |= adHoldRecords | adMovePrevious | adBookmark | adApproxPosition;
    // Updatability is worked out only when adUpdate is among the requested options.
    if ((options & adUpdate) == adUpdate && m_cursorType != adOpenForwardOnly &&
        m_lockType != adLockReadOnly) {
      ComputeUpdatable();
      if (m_updatable == 1)
        supported |= adUpdate;
    }
  }
  // True only when every requested option is supported.
  return (supported & options) == options;
}
