#include "platform/ado/AdoStatement.h"

#include "platform/Exception.h"

using namespace Qt::StringLiterals;

using adoodbc::Succeeded;

AdoStatement::AdoStatement(std::shared_ptr<AdoConnectionCore> core, SQLHSTMT handle)
    : m_core(std::move(core)), m_handle(handle)
{
}

AdoStatement::~AdoStatement()
{
  Release();
}

AdoExecResult AdoStatement::Run(const Action &action)
{
  JoinCanceller();
  {
    std::lock_guard lock(m_cancelMutex);
    m_cancelRequested = false;
  }
  return Execute(action);
}

AdoExecResult AdoStatement::Execute(const Action &action)
{
  AdoExecResult result;
  {
    std::lock_guard lock(m_cancelMutex);
    if (m_handle == SQL_NULL_HSTMT || m_cancelRequested) {
      // Closed, or cancelled before the worker got to run it.
      result.ok = false;
      result.cancelled = m_cancelRequested;
      result.errors << (m_cancelRequested
                            ? AdoConnectionCore::MakeError(u"HY008"_s, u"Operation cancelled."_s)
                            : AdoConnectionCore::MakeError(u"08003"_s, u"Not connected."_s));
      return result;
    }
    m_executing = true;
  }
  const SQLRETURN rc = action(m_handle);
  {
    // Taken before reading the diagnostics so that a concurrent Cancel has
    // finished with the handle first.
    std::lock_guard lock(m_cancelMutex);
    m_executing = false;
    m_cancelWake.notify_all();
    result.cancelled = m_cancelRequested;
    result.ok = Succeeded(rc) || rc == SQL_NO_DATA;
    if (!result.ok) {
      result.errors = adoodbc::Diagnostics(SQL_HANDLE_STMT, m_handle);
      if (result.errors.isEmpty())
        result.errors << AdoConnectionCore::MakeError(
            u"HY000"_s, result.cancelled ? u"Operation cancelled."_s : u"The statement failed."_s);
      return result;
    }
  }
  SQLSMALLINT count = 0;
  if (rc != SQL_NO_DATA)
    SQLNumResultCols(m_handle, &count);
  if (count > 0) {
    result.hasRows = true;
    Describe();
  } else {
    SQLLEN rows = -1;
    if (rc != SQL_NO_DATA && Succeeded(SQLRowCount(m_handle, &rows)))
      result.rowsAffected = rows;
    else
      result.rowsAffected = 0;
    m_atEnd = true;
  }
  return result;
}

void AdoStatement::Start(Action action, std::function<void()> done, qlonglong prefetch)
{
  JoinCanceller();
  {
    std::lock_guard lock(m_cancelMutex);
    m_cancelRequested = false;
  }
  m_running = true;
  ++m_core->running;
  m_prefetched.clear();
  m_worker = std::thread([this, action = std::move(action), done = std::move(done), prefetch] {
    m_result = Execute(action);
    if (m_result.ok && m_result.hasRows && prefetch != 0)
      Prefetch(prefetch);
    --m_core->running;
    m_running = false;
    done();
  });
}

AdoExecResult AdoStatement::Wait()
{
  if (m_worker.joinable())
    m_worker.join();
  JoinCanceller();
  return m_result;
}

void AdoStatement::Prefetch(qlonglong count)
{
  {
    std::lock_guard lock(m_cancelMutex);
    if (m_handle == SQL_NULL_HSTMT || m_cancelRequested) {
      m_result.ok = false;
      m_result.cancelled = true;
      m_result.errors = {AdoConnectionCore::MakeError(u"HY008"_s, u"Operation cancelled."_s)};
      return;
    }
    // Reading counts as executing: Cancel reaches the driver meanwhile.
    m_executing = true;
  }
  // Rows are asked for in steps, so that a cancel that the driver did not
  // see still ends the reading at the next step.
  constexpr qlonglong Step = 256;
  QString failure;
  try {
    while (!m_atEnd && (count < 0 || qlonglong(m_prefetched.size()) < count)) {
      {
        std::lock_guard lock(m_cancelMutex);
        if (m_cancelRequested)
          break;
      }
      const qlonglong wanted = count < 0 ? Step : qMin(Step, count - qlonglong(m_prefetched.size()));
      if (!Fetch(m_prefetched, int(wanted)))
        break;
    }
  } catch (const TcException &error) {
    failure = error.Message();
  }
  std::lock_guard lock(m_cancelMutex);
  m_executing = false;
  m_cancelWake.notify_all();
  if (m_cancelRequested) {
    m_result.ok = false;
    m_result.cancelled = true;
    m_result.errors = {AdoConnectionCore::MakeError(u"HY008"_s, u"Operation cancelled."_s)};
  } else if (!failure.isNull()) {
    m_result.ok = false;
    // The reading recorded the driver's own records (Fetch fails through
    // the connection's Errors); they say more than the text.
    m_result.errors = m_core->errors.Items();
    if (m_result.errors.isEmpty())
      m_result.errors << AdoConnectionCore::MakeError(u"HY000"_s, failure);
  }
}

void AdoStatement::Cancel()
{
  std::lock_guard lock(m_cancelMutex);
  if (!m_running && !m_executing)
    return;
  m_cancelRequested = true;
  if (!m_executing || m_handle == SQL_NULL_HSTMT)
    return;
  SQLCancel(m_handle);
  // A cancel that reaches the driver before it has begun the work is lost
  // (SQLite interrupts only a running statement), so it is repeated until
  // the execution has ended.
  if (!m_canceller.joinable())
    m_canceller = std::thread([this] {
      std::unique_lock wait(m_cancelMutex);
      while (m_executing && m_cancelRequested) {
        if (m_cancelWake.wait_for(wait, std::chrono::milliseconds(50), [this] { return !m_executing; }))
          break;
        if (m_handle != SQL_NULL_HSTMT)
          SQLCancel(m_handle);
      }
    });
}

void AdoStatement::JoinCanceller()
{
  std::thread canceller;
  {
    std::lock_guard lock(m_cancelMutex);
    canceller = std::move(m_canceller);
  }
  if (canceller.joinable())
    canceller.join();
}

void AdoStatement::Release()
{
  StopReadingAhead();
  // Cancel itself keeps the request until the worker's execution ends.
  Cancel();
  if (m_worker.joinable())
    m_worker.join();
  JoinCanceller();
  std::lock_guard lock(m_cancelMutex);
  if (m_handle != SQL_NULL_HSTMT) {
    SQLFreeHandle(SQL_HANDLE_STMT, m_handle);
    m_handle = SQL_NULL_HSTMT;
  }
  m_atEnd = true;
}

namespace {

QString columnText(SQLHSTMT handle, SQLUSMALLINT column, SQLUSMALLINT field)
{
  SQLCHAR buffer[1024] = {};
  SQLSMALLINT length = 0;
  if (!Succeeded(SQLColAttribute(handle, column, field, buffer, sizeof buffer, &length, nullptr)))
    return {};
  return adoodbc::FromOdbc(buffer);
}

SQLLEN columnNumber(SQLHSTMT handle, SQLUSMALLINT column, SQLUSMALLINT field)
{
  SQLLEN value = 0;
  if (!Succeeded(SQLColAttribute(handle, column, field, nullptr, 0, nullptr, &value)))
    return 0;
  return value;
}

// SQLDescribeCol's name of a column, whatever its length; type and nullable
// may be null, and are then not asked for.
QString describedName(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT *type, qulonglong *size, int *digits,
                      SQLSMALLINT *nullable)
{
  std::vector<SQLCHAR> name(512);
  SQLSMALLINT nameLength = 0, scale = 0;
  SQLULEN columnSize = 0;
  SQLDescribeCol(handle, column, name.data(), SQLSMALLINT(name.size()), &nameLength, type, &columnSize,
                 &scale, nullable);
  if (nameLength >= SQLSMALLINT(name.size())) {
    name.resize(size_t(nameLength) + 1);
    SQLDescribeCol(handle, column, name.data(), SQLSMALLINT(name.size()), &nameLength, type, &columnSize,
                   &scale, nullable);
  }
  *size = columnSize;
  *digits = scale;
  return adoodbc::FromOdbc(name.data());
}

// ADO's DefinedSize and Precision for the fixed-size types.
void fixedSizes(AdoColumn &c)
{
  struct Fixed
  {
    int type;
    int size;
    int precision;
  };
  static const Fixed table[] = {
      {adTinyInt, 1, 3},  {adUnsignedTinyInt, 1, 3}, {adSmallInt, 2, 5},       {adUnsignedSmallInt, 2, 5},
      {adInteger, 4, 10}, {adUnsignedInt, 4, 10},    {adBigInt, 8, 19},        {adUnsignedBigInt, 8, 20},
      {adSingle, 4, 7},   {adDouble, 8, 15},         {adBoolean, 2, 255},      {adGUID, 16, 255},
      {adDBDate, 6, 255}, {adDBTime, 6, 255},        {adDBTimeStamp, 16, 255},
  };
  for (const Fixed &f : table)
    if (f.type == c.ado.type) {
      c.definedSize = f.size;
      c.precision = f.precision;
      return;
    }
  if (c.ado.type == adNumeric) {
    c.definedSize = 19;
    c.precision = int(qMin<qulonglong>(c.columnSize, 255));
    c.scale = qBound(0, c.decimalDigits, 255);
    return;
  }
  // Text and binary: the driver's size, or ADO's "unlimited" for long values.
  c.definedSize = c.columnSize > 0 ? qlonglong(qMin<qulonglong>(c.columnSize, 2147483647))
                                   : (c.ado.isLong ? 2147483647 : 255);
}

} // namespace

void AdoStatement::Describe()
{
  m_columns.clear();
  SQLSMALLINT count = 0;
  SQLNumResultCols(m_handle, &count);
  const bool plain = m_plainColumns && m_core->driver == AdoConnectionCore::Driver::PostgreSQL;
  for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
    AdoColumn c;
    if (plain) {
      DescribePlain(i, c);
    } else {
      SQLSMALLINT type = 0, nullable = SQL_NULLABLE_UNKNOWN;
      c.name = describedName(m_handle, i, &type, &c.columnSize, &c.decimalDigits, &nullable);
      c.sqlType = type;
      c.nullable = nullable != SQL_NO_NULLS;
      c.typeName = columnText(m_handle, i, SQL_DESC_TYPE_NAME);
      c.baseCatalog = columnText(m_handle, i, SQL_DESC_CATALOG_NAME);
      c.baseSchema = columnText(m_handle, i, SQL_DESC_SCHEMA_NAME);
      c.baseTable = columnText(m_handle, i, SQL_DESC_BASE_TABLE_NAME);
      if (c.baseTable.isEmpty())
        c.baseTable = columnText(m_handle, i, SQL_DESC_TABLE_NAME);
      c.baseColumn = columnText(m_handle, i, SQL_DESC_BASE_COLUMN_NAME);
    }
    const int type = c.sqlType;
    c.isUnsigned = columnNumber(m_handle, i, SQL_DESC_UNSIGNED) == SQL_TRUE &&
                   (type == SQL_TINYINT || type == SQL_SMALLINT || type == SQL_INTEGER || type == SQL_BIGINT);
    c.ado = AdoTypeFromOdbc(type, c.typeName, c.isUnsigned);
    c.zoned = m_core->driver == AdoConnectionCore::Driver::PostgreSQL && c.ado.type == adDBTimeStamp &&
              (c.typeName == u"timestamptz"_s || c.typeName == u"timestamp with time zone"_s);
    fixedSizes(c);
    m_columns.push_back(c);
  }
}

void AdoStatement::DescribePlain(SQLUSMALLINT column, AdoColumn &c)
{
  // The driver looks a column's table up when asked for the column's
  // concise type or nullability (SQLDescribeCol's DataType or Nullable,
  // SQLColAttribute's concise type, type name, nullability, updatability,
  // schema, table and base names). Its verbose type, local type name and
  // sizes come from the result alone.
  c.name = describedName(m_handle, column, nullptr, &c.columnSize, &c.decimalDigits, nullptr);
  c.typeName = columnText(m_handle, column, SQL_DESC_LOCAL_TYPE_NAME);
  c.sqlType = int(columnNumber(m_handle, column, SQL_DESC_TYPE));
  // The verbose type of a date, time or timestamp is SQL_DATETIME; the
  // driver does not tell its subcode through SQLColAttribute, but its type
  // names do: "date", "time", and the timestamps' ("timestamp",
  // "timestamptz", "timestamp without time zone", "abstime").
  if (c.sqlType == SQL_DATETIME)
    c.sqlType = c.typeName == u"date"_s   ? SQL_TYPE_DATE
                : c.typeName == u"time"_s ? SQL_TYPE_TIME
                                          : SQL_TYPE_TIMESTAMP;
}
