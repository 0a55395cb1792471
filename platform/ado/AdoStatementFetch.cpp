// Reading rows: blocks of bound columns where the driver can re-read a cell
// that did not fit its slot (SQLSetPos + SQLGetData), one bound row at a time
// where it can re-read only the current row's (SQLGetData), otherwise one row
// at a time with SQLGetData. The SQLite and PostgreSQL drivers' texts are
// bound as UTF-8, which they keep them in. Every value arrives whole; a cell longer than its slot, or a text
// that is not UTF-8, is read again in full, never cut. Rows come as lists of
// values, or as cells (AdoCells) that keep the driver's numbers and texts.
#include "platform/ado/AdoStatement.h"

#include "platform/Exception.h"

#include <QtEndian>

#include <cstdint>
#include <cstring>

using namespace Qt::StringLiterals;

using adoodbc::Succeeded;

namespace {

// A divisor of the 1000 rows the shipped PostgreSQL string has its driver
// fetch from the server at a time: a block that spanned two of those would
// cost the server a small fetch of its own for the rest.
constexpr SQLULEN BlockRows = 250;
// Reading ahead: rows a block of the worker's holds, and blocks it keeps
// ready at most.
constexpr int AheadRows = 1000;
// Bytes after a bound column's buffer, which a word read from its last cell
// may reach.
constexpr size_t BufferPadding = 8;
constexpr size_t AheadBlocks = 2;

// Characters of a bound text slot: enough for the type's usual values; a
// longer value is read again with SQLGetData.
SQLLEN textSlotChars(const AdoColumn &c)
{
  if (AdoTypeIsInteger(c.ado.type))
    return 24;
  switch (c.ado.type) {
  case adBoolean:
    return 8;
  case adSingle:
  case adDouble:
  case adDBDate:
  case adDBTime:
  case adDBTimeStamp:
  case adGUID:
    return 48;
  case adNumeric:
    return qMax<SQLLEN>(48, SQLLEN(qMin<qulonglong>(c.columnSize, 1000)) + 4);
  default:
    if (c.ado.isLong || c.columnSize == 0)
      return 256;
    return SQLLEN(qMin<qulonglong>(c.columnSize, 1024));
  }
}

SQLLEN binarySlot(const AdoColumn &c)
{
  if (c.ado.isLong || c.columnSize == 0)
    return 256;
  return SQLLEN(qMin<qulonglong>(c.columnSize, 8192));
}

// The C type a column is fetched as where the driver can hand over the value
// itself rather than its text; 0 to fetch text. Only PostgreSQL's own
// integer and double types: its driver converts every other column from the
// text without telling a failure (a money value would read as a wrong
// number), and SQLite lets any column hold any value.
SQLSMALLINT typedCType(const AdoColumn &c, AdoConnectionCore::Driver driver)
{
  if (driver != AdoConnectionCore::Driver::PostgreSQL || c.zoned)
    return 0;
  if (c.typeName == QLatin1String("int2") || c.typeName == QLatin1String("int4") ||
      c.typeName == QLatin1String("int8"))
    return SQL_C_SBIGINT;
  if (c.typeName == QLatin1String("float8"))
    return SQL_C_DOUBLE;
  return 0;
}

} // namespace

void AdoStatement::FailStatement(const QString &fallback)
{
  if (m_deferErrors) {
    // On the reading-ahead worker: the caller records them when it meets
    // the failure, so that the connection's errors change on its thread.
    m_deferred = adoodbc::Diagnostics(SQL_HANDLE_STMT, m_handle);
    if (m_deferred.isEmpty())
      m_deferred << AdoConnectionCore::MakeError(u"HY000"_s, fallback);
    throw TcException(AdoErrorText(m_deferred, fallback));
  }
  m_core->FailHandle(SQL_HANDLE_STMT, m_handle, fallback);
}

void AdoStatement::SetupFetch()
{
  m_setUp = true;
  m_block = m_core->blockFetch || m_core->boundFetch;
  m_arraySize = 1;
  if (!m_block)
    return;
  SQLSetStmtAttr(m_handle, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
  if (m_core->blockFetch) {
    if (!Succeeded(
            SQLSetStmtAttr(m_handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(BlockRows), 0))) {
      m_block = false;
      return;
    }
    SQLULEN size = 0;
    SQLGetStmtAttr(m_handle, SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, nullptr);
    m_arraySize = size > 0 ? size : 1;
  }
  m_status.assign(m_arraySize, SQL_ROW_NOROW);
  SQLSetStmtAttr(m_handle, SQL_ATTR_ROW_STATUS_PTR, m_status.data(), 0);
  SQLSetStmtAttr(m_handle, SQL_ATTR_ROWS_FETCHED_PTR, &m_fetched, 0);
  m_bindings.resize(m_columns.size());
  // The drivers whose narrow texts are the database's own UTF-8 on this
  // system (neither converts them to the locale's character set).
  const bool utf8 = m_core->driver == AdoConnectionCore::Driver::PostgreSQL ||
                    m_core->driver == AdoConnectionCore::Driver::SQLite;
  for (size_t i = 0; i < m_columns.size(); ++i) {
    Binding &b = m_bindings[i];
    if (const SQLSMALLINT typed = typedCType(m_columns[i], m_core->driver)) {
      b.cType = typed;
      b.slot = 8;
    } else if (AdoTypeIsBinary(m_columns[i].ado.type)) {
      b.cType = SQL_C_BINARY;
      b.slot = binarySlot(m_columns[i]);
    } else if (utf8) {
      // UTF-8, which those drivers keep their texts in: no conversion to
      // UTF-16 and back per cell. Three bytes a character hold what the
      // same number of UTF-16 units would.
      b.cType = SQL_C_CHAR;
      b.slot = textSlotChars(m_columns[i]) * 3 + 1;
      b.zoned = m_columns[i].zoned;
      b.keepsText = !b.zoned && AdoTextIsItsValue(m_columns[i].ado.type);
    } else {
      // Another driver's narrow texts would be in its own character set.
      b.cType = SQL_C_WCHAR;
      b.slot = (textSlotChars(m_columns[i]) + 1) * SQLLEN(sizeof(SQLWCHAR));
    }
    const size_t slotBytes = size_t(b.slot) * m_arraySize;
    b.buffer = std::make_unique_for_overwrite<char[]>(slotBytes + BufferPadding);
    std::memset(b.buffer.get() + slotBytes, 0, BufferPadding);
    b.indicators.assign(m_arraySize, 0);
    if (!Succeeded(
            SQLBindCol(m_handle, SQLUSMALLINT(i + 1), b.cType, b.buffer.get(), b.slot, b.indicators.data())))
      FailStatement(u"The driver could not bind a result column."_s);
  }
}

bool AdoStatement::Fetch(std::vector<AdoRow> &rows, int wanted)
{
  if (m_reading && m_aheadCells)
    throw TcException(u"The result is read ahead as cells."_s);
  return m_reading ? TakeAhead(&rows, nullptr) : FetchRows(rows, wanted);
}

bool AdoStatement::FetchCells(AdoCells &cells, int wanted)
{
  if (m_reading && !m_aheadCells)
    throw TcException(u"The result is read ahead as rows."_s);
  cells.Reset(int(m_columns.size()));
  return m_reading ? TakeAhead(nullptr, &cells) : ReadCells(cells, wanted);
}

bool AdoStatement::StartReadAhead(bool cells)
{
  if (m_reading || m_running || m_atEnd || m_handle == SQL_NULL_HSTMT)
    return false;
  for (const AdoColumn &column : m_columns)
    if (column.zoned)
      return false;
  if (m_worker.joinable())
    m_worker.join();
  m_deferErrors = true;
  m_reading = true;
  m_aheadCells = cells;
  try {
    m_worker = std::thread([this] { ReadAhead(); });
  } catch (const std::system_error &) {
    // No thread to be had: the rows are read as they are asked for.
    m_reading = m_deferErrors = false;
    return false;
  }
  return true;
}

void AdoStatement::ReadAhead()
{
  for (;;) {
    {
      std::unique_lock lock(m_aheadMutex);
      m_aheadWake.wait(
          lock, [this] { return m_aheadStop || m_ahead.size() + m_aheadCellBlocks.size() < AheadBlocks; });
      if (m_aheadStop)
        return;
    }
    std::vector<AdoRow> block;
    AdoCells cells;
    if (!m_aheadCells)
      block.reserve(AheadRows);
    bool more = false;
    QString failure;
    try {
      more = m_aheadCells ? ReadCells(cells, AheadRows) : FetchRows(block, AheadRows);
    } catch (const TcException &error) {
      failure = error.Message();
    } catch (const std::exception &) {
      // Out of memory, most likely: the caller meets it as a failed read.
      failure = u"Reading the result failed."_s;
    }
    const bool ended = !more || !failure.isNull() || m_atEnd;
    {
      const std::lock_guard lock(m_aheadMutex);
      if (!block.empty())
        m_ahead.push_back(std::move(block));
      if (!cells.IsEmpty())
        m_aheadCellBlocks.push_back(std::move(cells));
      if (!failure.isNull()) {
        m_aheadFailure = failure;
        m_aheadErrors = std::exchange(m_deferred, {});
      }
      m_aheadEnded = ended;
    }
    m_aheadWake.notify_all();
    if (ended)
      return;
  }
}

bool AdoStatement::TakeAhead(std::vector<AdoRow> *rows, AdoCells *cells)
{
  std::unique_lock lock(m_aheadMutex);
  m_aheadWake.wait(lock, [this] { return !m_ahead.empty() || !m_aheadCellBlocks.empty() || m_aheadEnded; });
  if (cells && !m_aheadCellBlocks.empty()) {
    AdoCells block = std::move(m_aheadCellBlocks.front());
    m_aheadCellBlocks.pop_front();
    m_drained = m_aheadCellBlocks.empty() && m_aheadEnded && m_aheadFailure.isNull();
    lock.unlock();
    m_aheadWake.notify_all();
    *cells = std::move(block);
    return true;
  }
  if (rows && !m_ahead.empty()) {
    std::vector<AdoRow> block = std::move(m_ahead.front());
    m_ahead.pop_front();
    m_drained = m_ahead.empty() && m_aheadEnded && m_aheadFailure.isNull();
    lock.unlock();
    m_aheadWake.notify_all();
    rows->insert(rows->end(), std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
    return true;
  }
  if (!m_aheadFailure.isNull()) {
    const QString failure = std::exchange(m_aheadFailure, {});
    const QList<AdoError> errors = std::exchange(m_aheadErrors, {});
    m_drained = true;
    lock.unlock();
    m_core->Fail(errors, failure);
  }
  m_drained = true;
  return false;
}

void AdoStatement::StopReadingAhead()
{
  if (!m_reading)
    return;
  {
    const std::lock_guard lock(m_aheadMutex);
    m_aheadStop = true;
  }
  m_aheadWake.notify_all();
  // The worker ends after the block it is reading, without a cancel that
  // could reach the server after that block and stop the next statement.
  if (m_worker.joinable())
    m_worker.join();
  {
    const std::lock_guard lock(m_aheadMutex);
    m_ahead.clear();
    m_aheadCellBlocks.clear();
    m_aheadEnded = true;
    m_aheadFailure.clear();
  }
  m_reading = m_deferErrors = false;
}

bool AdoStatement::FetchEach(int wanted, const std::function<void(SQLULEN row)> &take)
{
  if (m_atEnd || m_handle == SQL_NULL_HSTMT)
    return false;
  if (!m_setUp)
    SetupFetch();
  int produced = 0;
  while (produced < wanted) {
    const SQLRETURN rc = SQLFetch(m_handle);
    if (rc == SQL_NO_DATA) {
      FinishCursor();
      return produced > 0;
    }
    if (!Succeeded(rc))
      FailStatement(u"Reading the result failed."_s);
    const SQLULEN count = m_block ? m_fetched : 1;
    for (SQLULEN r = 0; r < count; ++r) {
      if (m_block) {
        if (m_status[r] == SQL_ROW_NOROW)
          continue;
        if (m_status[r] == SQL_ROW_ERROR)
          FailStatement(u"Reading a row of the result failed."_s);
      }
      take(r);
      ++produced;
    }
  }
  return true;
}

bool AdoStatement::FetchRows(std::vector<AdoRow> &rows, int wanted)
{
  return FetchEach(wanted, [&](SQLULEN r) {
    AdoRow row;
    row.reserve(qsizetype(m_columns.size()));
    bool positioned = false;
    for (size_t c = 0; c < m_columns.size(); ++c)
      row << (m_block ? ReadBound(int(c), r, positioned) : ReadWhole(int(c)));
    rows.push_back(std::move(row));
  });
}

bool AdoStatement::ReadCells(AdoCells &cells, int wanted)
{
  cells.Reset(int(m_columns.size()));
  cells.Reserve(wanted);
  try {
    return FetchEach(wanted, [&](SQLULEN r) {
      if (m_block)
        AddBoundRow(cells, r);
      else
        for (size_t c = 0; c < m_columns.size(); ++c)
          cells.AddValue(ReadWhole(int(c)));
      cells.EndRow();
    });
  } catch (...) {
    // The rows before the failure stay, as whole rows.
    cells.DropUnendedRow();
    throw;
  }
}

namespace {

// Whether the bytes of a bound cell are UTF-8: nearly every value is ASCII,
// which is checked here a word at a time. The last word may reach past the
// cell's bytes into its slot or the padding after the buffer (BufferPadding),
// where what lies is masked out.
bool validUtf8(const char *data, qsizetype size)
{
  for (qsizetype i = 0; i < size; i += 8) {
    // Byte k of the cell is bits 8k to 8k + 7 of the word.
    std::uint64_t word = qFromLittleEndian<quint64>(data + i);
    if (size - i < 8)
      word &= (std::uint64_t(1) << (8 * (size - i))) - 1;
    if (word & 0x8080808080808080u)
      return QByteArrayView(data + i, size - i).isValidUtf8();
  }
  return true;
}

} // namespace

void AdoStatement::AddBoundRow(AdoCells &cells, SQLULEN row)
{
  bool positioned = false;
  for (size_t c = 0; c < m_bindings.size(); ++c) {
    const Binding &b = m_bindings[c];
    const SQLLEN indicator = b.indicators[row];
    if (indicator == SQL_NULL_DATA) {
      cells.AddNull();
      continue;
    }
    const char *data = b.buffer.get() + row * SQLULEN(b.slot);
    if (b.cType == SQL_C_SBIGINT) {
      SQLBIGINT n = 0;
      std::memcpy(&n, data, sizeof n);
      cells.AddInteger(n);
      continue;
    }
    if (b.cType == SQL_C_DOUBLE) {
      double d = 0;
      std::memcpy(&d, data, sizeof d);
      cells.AddDouble(d);
      continue;
    }
    // SQLite's numbers and truth values come as text too: they are read
    // from it by whoever goes through the cells.
    if (b.cType == SQL_C_CHAR && indicator != SQL_NO_TOTAL && indicator < b.slot && !b.zoned &&
        validUtf8(data, qsizetype(indicator))) {
      if (b.keepsText)
        cells.AddUtf8(data, qsizetype(indicator));
      else
        cells.AddText(data, qsizetype(indicator), m_columns[c].ado.type);
      continue;
    }
    cells.AddValue(ReadBound(int(c), row, positioned));
  }
}

QVariant AdoStatement::ReadBound(int column, SQLULEN row, bool &positioned)
{
  const Binding &b = m_bindings[size_t(column)];
  const SQLLEN indicator = b.indicators[row];
  if (indicator == SQL_NULL_DATA)
    return {};
  const char *data = b.buffer.get() + row * SQLULEN(b.slot);
  if (b.cType == SQL_C_SBIGINT) {
    SQLBIGINT n = 0;
    std::memcpy(&n, data, sizeof n);
    // As the text would have read: int for the types that hold no more.
    if (m_columns[size_t(column)].ado.type != adBigInt)
      return int(n);
    return qlonglong(n);
  }
  if (b.cType == SQL_C_DOUBLE) {
    double d = 0;
    std::memcpy(&d, data, sizeof d);
    return d;
  }
  const bool utf8 = b.cType == SQL_C_CHAR;
  const bool wide = b.cType == SQL_C_WCHAR;
  const SQLLEN capacity = utf8 ? b.slot - 1 : wide ? b.slot - SQLLEN(sizeof(SQLWCHAR)) : b.slot;
  // A text that is not UTF-8 (SQLite keeps what it is given, a lone
  // surrogate's bytes among them) is read again as the driver's UTF-16,
  // which keeps such a character.
  if (indicator == SQL_NO_TOTAL || indicator > capacity ||
      (utf8 && !QByteArrayView(data, qsizetype(indicator)).isValidUtf8())) {
    // Position on the cell's row and read it whole (a single row is where
    // the cursor is).
    if (!positioned && m_arraySize > 1) {
      if (!Succeeded(SQLSetPos(m_handle, SQLSETPOSIROW(row + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE)))
        FailStatement(u"A long value could not be read in full."_s);
      positioned = true;
    }
    return ReadWhole(column);
  }
  if (wide)
    return Convert(column, adoodbc::FromWide(data, indicator));
  if (!utf8)
    return QByteArray(data, qsizetype(indicator));
  return Convert(column, QString::fromUtf8(data, qsizetype(indicator)));
}

QVariant AdoStatement::Convert(int column, const QString &text)
{
  const AdoColumn &c = m_columns[size_t(column)];
  if (!c.zoned)
    return AdoValueFromText(c.ado.type, text);
  if (!m_zone)
    m_zone = std::make_unique<AdoSessionZone>(*m_core);
  return m_zone->WithOffset(text);
}

QVariant AdoStatement::ReadWhole(int column)
{
  const SQLUSMALLINT number = SQLUSMALLINT(column + 1);
  const bool binary = AdoTypeIsBinary(m_columns[size_t(column)].ado.type);
  const SQLLEN chunk = binary ? 65536 : 8192;
  std::vector<char> &buffer = m_wholeBuffer;
  if (buffer.size() < size_t(chunk) + sizeof(SQLWCHAR))
    buffer.resize(size_t(chunk) + sizeof(SQLWCHAR));
  QByteArray bytes;
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc =
        SQLGetData(m_handle, number, binary ? SQL_C_BINARY : SQL_C_WCHAR, buffer.data(), chunk, &indicator);
    if (rc == SQL_NO_DATA)
      break;
    if (!Succeeded(rc))
      FailStatement(u"A value of the result could not be read."_s);
    if (indicator == SQL_NULL_DATA)
      return {};
    const SQLLEN capacity = binary ? chunk : chunk - SQLLEN(sizeof(SQLWCHAR));
    if (indicator == SQL_NO_TOTAL || indicator > capacity) {
      bytes.append(buffer.data(), qsizetype(capacity));
      continue;
    }
    // A value that came in one piece, as nearly all do, is read straight
    // from the buffer.
    if (bytes.isEmpty() && !binary)
      return Convert(column, adoodbc::FromWide(buffer.data(), indicator));
    bytes.append(buffer.data(), qsizetype(indicator));
    break;
  }
  if (binary)
    return bytes;
  // Joined before decoding so that a pair split between two pieces stays whole.
  return Convert(column, adoodbc::FromWide(bytes.constData(), bytes.size()));
}

void AdoStatement::FinishCursor()
{
  m_atEnd = true;
  if (m_handle == SQL_NULL_HSTMT)
    return;
  // Frees what the driver buffered for the result.
  SQLFreeStmt(m_handle, SQL_CLOSE);
  SQLFreeStmt(m_handle, SQL_UNBIND);
  if (m_block) {
    SQLSetStmtAttr(m_handle, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttr(m_handle, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttr(m_handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
  }
  m_bindings.clear();
}
