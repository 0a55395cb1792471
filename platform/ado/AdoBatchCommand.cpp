#include "platform/ado/AdoBatchCommand.h"

#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoOdbc.h"
#include "platform/ado/AdoStatement.h"

#include <QUuid>

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype MaxCallBytes = 16 << 20;
// Longer texts and byte strings are sent as long data types.
constexpr qsizetype LongValue = 4000;
// Room per value up to which a call keeps the last call's binding.
constexpr SQLLEN ReusedWidth = 1024;

// How a column's values travel in one call.
enum class Shape : char { Null, Text, Integer, Double, Boolean, Bytes };

Shape ShapeOf(const QVariant &value)
{
  if (!value.isValid() || value.isNull())
    return Shape::Null;
  switch (value.typeId()) {
  case QMetaType::Bool:
    return Shape::Boolean;
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Long:
  case QMetaType::LongLong:
  case QMetaType::Short:
  case QMetaType::UShort:
    return Shape::Integer;
  case QMetaType::Double:
  case QMetaType::Float:
    return Shape::Double;
  case QMetaType::QByteArray:
    return Shape::Bytes;
  default:
    return Shape::Text;
  }
}

Shape ShapeOfNullType(int adoType)
{
  if (AdoTypeIsInteger(adoType))
    return Shape::Integer;
  switch (adoType) {
  case adSingle:
  case adDouble:
    return Shape::Double;
  case adBoolean:
    return Shape::Boolean;
  case adBinary:
  case adVarBinary:
  case adLongVarBinary:
    return Shape::Bytes;
  default:
    return Shape::Text;
  }
}

QString TextOf(const QVariant &value)
{
  return value.typeId() == QMetaType::QUuid ? value.toUuid().toString(QUuid::WithoutBraces)
                                            : value.toString();
}

// TextOf(value) without copying a text value; converted holds any other.
const QString &TextRef(const QVariant &value, QString &converted)
{
  if (value.typeId() == QMetaType::QString)
    return *static_cast<const QString *>(value.constData());
  converted = TextOf(value);
  return converted;
}

qsizetype TextSize(const QVariant &value)
{
  QString converted;
  return TextRef(value, converted).size();
}

// Room for the text of any double: 17 digits, sign, point and exponent.
constexpr qsizetype DoubleTextLength = 32;

// A double as the shortest text that reads back as it, written as UTF-16
// into slot (DoubleTextLength characters); its length. The PostgreSQL driver
// writes 17 digits, which a numeric column keeps (0.1 would arrive as
// 0.10000000000000001). Nothing is allocated: an import binds one per value.
qsizetype WriteDoubleText(double value, char16_t *slot)
{
  char text[DoubleTextLength];
  const char *end = text;
  if (std::isnan(value)) {
    end = std::strcpy(text, "NaN") + 3;
  } else if (std::isinf(value)) {
    end = value < 0 ? std::strcpy(text, "-Infinity") + 9 : std::strcpy(text, "Infinity") + 8;
  } else {
    const std::to_chars_result written = std::to_chars(text, text + DoubleTextLength, value);
    end = written.ec == std::errc() ? written.ptr : text;
  }
  qsizetype length = 0;
  for (const char *c = text; c < end; ++c)
    slot[length++] = char16_t(*c);
  return length;
}

// One column's values for a call, bound column-wise. Measure decides the
// types and the slot width; Fill then writes into room the call provides, so
// a call allocates its buffers once, not per value.
struct ColumnBuffer
{
  Shape shape = Shape::Null;
  bool doubleAsText = false;
  SQLSMALLINT cType = SQL_C_WCHAR;
  SQLSMALLINT sqlType = SQL_WVARCHAR;
  SQLULEN columnSize = 1;
  SQLLEN width = 0;
  char *data = nullptr;
  SQLLEN *indicators = nullptr;

  // Element s holds rows[first + s * stride][column].
  void Measure(const QList<QVariantList> &rows, qsizetype first, qsizetype stride, qsizetype count,
               int column)
  {
    qsizetype longest = 0;
    if (shape == Shape::Text || shape == Shape::Bytes)
      for (qsizetype r = 0; r < count; ++r) {
        const QVariant &v = rows[first + r * stride].at(column);
        if (!v.isNull())
          longest = qMax(longest, shape == Shape::Text ? TextSize(v) : v.toByteArray().size());
      }
    switch (shape) {
    case Shape::Text:
    case Shape::Null:
      cType = SQL_C_WCHAR;
      sqlType = longest > LongValue ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
      columnSize = SQLULEN(qMax<qsizetype>(longest, 1));
      width = SQLLEN(longest + 1) * SQLLEN(sizeof(char16_t));
      break;
    case Shape::Integer:
      cType = SQL_C_SBIGINT;
      sqlType = SQL_BIGINT;
      columnSize = 19;
      width = sizeof(SQLBIGINT);
      break;
    case Shape::Double:
      if (doubleAsText) {
        cType = SQL_C_WCHAR;
        sqlType = SQL_WVARCHAR;
        columnSize = DoubleTextLength;
        width = (DoubleTextLength + 1) * SQLLEN(sizeof(char16_t));
      } else {
        cType = SQL_C_DOUBLE;
        sqlType = SQL_DOUBLE;
        columnSize = 15;
        width = sizeof(double);
      }
      break;
    case Shape::Boolean:
      cType = SQL_C_BIT;
      sqlType = SQL_BIT;
      columnSize = 1;
      width = 1;
      break;
    case Shape::Bytes:
      cType = SQL_C_BINARY;
      sqlType = longest > LongValue ? SQL_LONGVARBINARY : SQL_VARBINARY;
      columnSize = SQLULEN(qMax<qsizetype>(longest, 1));
      width = SQLLEN(qMax<qsizetype>(longest, 1));
      break;
    }
  }

  // data holds width * count zeroed bytes, indicators count SQL_NULL_DATA.
  void Fill(const QList<QVariantList> &rows, qsizetype first, qsizetype stride, qsizetype count, int column)
  {
    for (qsizetype r = 0; r < count; ++r) {
      const QVariant &v = rows[first + r * stride].at(column);
      if (v.isNull() || !v.isValid())
        continue;
      char *slot = data + size_t(r) * size_t(width);
      SQLLEN &indicator = indicators[size_t(r)];
      switch (shape) {
      case Shape::Text:
      case Shape::Null: {
        QString converted;
        const QString &text = TextRef(v, converted);
        std::memcpy(slot, text.utf16(), size_t(text.size()) * sizeof(char16_t));
        indicator = SQLLEN(text.size()) * SQLLEN(sizeof(char16_t));
        break;
      }
      case Shape::Integer: {
        const SQLBIGINT n = v.toLongLong();
        std::memcpy(slot, &n, sizeof n);
        indicator = sizeof n;
        break;
      }
      case Shape::Double: {
        const double d = v.toDouble();
        if (doubleAsText) {
          indicator =
              SQLLEN(WriteDoubleText(d, reinterpret_cast<char16_t *>(slot))) * SQLLEN(sizeof(char16_t));
        } else {
          std::memcpy(slot, &d, sizeof d);
          indicator = sizeof d;
        }
        break;
      }
      case Shape::Boolean:
        *slot = v.toBool() ? 1 : 0;
        indicator = 1;
        break;
      case Shape::Bytes: {
        const QByteArray bytes = v.toByteArray(); // shares the value's bytes
        std::memcpy(slot, bytes.constData(), size_t(bytes.size()));
        indicator = bytes.size();
        break;
      }
      }
    }
  }
};

// The SQLite driver keeps a statement prepared only when it reads it as a
// query (its text begins with SELECT, WITH, PRAGMA or EXPLAIN); any other it
// prepares again from its text at every execution, which for a statement of
// a few hundred rows costs more than inserting them. A WITH clause naming a
// table nothing reads makes the same statement one it keeps. It runs whole at
// each execution: with parameters bound and a static cursor the driver steps
// it to its end there, as it does any statement.
QString KeptStatementText(const QString &text)
{
  static const QStringList changes = {u"INSERT"_s, u"REPLACE"_s, u"UPDATE"_s, u"DELETE"_s};
  if (!changes.contains(AdoFirstWord(text)))
    return text;
  for (int n = 0;; ++n) {
    const QString name = u"tabulex_kept"_s + (n ? QString::number(n) : QString());
    if (!text.contains(name, Qt::CaseInsensitive))
      return u"WITH %1 AS (SELECT 1) "_s.arg(name) + text;
  }
}

qsizetype CellBytes(const QVariant &value)
{
  switch (ShapeOf(value)) {
  case Shape::Text:
    return (TextSize(value) + 1) * 2;
  case Shape::Bytes:
    return value.toByteArray().size();
  default:
    return 8;
  }
}

} // namespace

struct AdoBatchCommand::Buffers
{
  std::vector<SQLBIGINT> values; // 8-byte aligned room for every parameter's values
  std::vector<SQLLEN> indicators;
  std::vector<SQLUSMALLINT> status;
  SQLULEN processed = 0;
  // The parameters as the statement has them bound; a call that lays its
  // values out alike only refills the buffers (binding two thousand
  // parameters costs the driver more than the values do).
  std::vector<ColumnBuffer> bound;
  qsizetype boundSets = 0;
};

AdoBatchCommand::AdoBatchCommand(AdoConnection &connection, const QString &text, std::vector<int> nullTypes,
                                 int rowsPerSet)
    : m_connection(connection), m_text(text), m_nullTypes(std::move(nullTypes)),
      m_rowsPerSet(qMax(rowsPerSet, 1)), m_buffers(std::make_unique<Buffers>())
{
}

AdoBatchCommand::~AdoBatchCommand()
{
  if (m_statement)
    m_statement->Release();
}

QString AdoBatchCommand::Refusal(const QVariant &value, int columnType) const
{
  const AdoConnectionCore::Driver driver = m_connection.Core()->driver;
  const Shape shape = ShapeOf(value);
  // A typed product converts between bytes and text on the way in: a text
  // column would keep the bytes as their escaped text, a binary one would
  // read the text as escapes. SQLite keeps each value as it is.
  if (driver != AdoConnectionCore::Driver::SQLite && columnType != adEmpty &&
      (shape == Shape::Bytes || shape == Shape::Text)) {
    const bool binaryColumn =
        columnType == adBinary || columnType == adVarBinary || columnType == adLongVarBinary;
    if (shape == Shape::Bytes && !binaryColumn)
      return u"The column does not hold binary values: the bytes would be kept as text."_s;
    if (shape == Shape::Text && binaryColumn)
      return u"The column holds binary values only: the text would be kept as bytes."_s;
  }
  if (driver == AdoConnectionCore::Driver::SQLite && shape == Shape::Double && std::isnan(value.toDouble()))
    return u"SQLite cannot hold the floating-point value NaN: it would keep NULL instead."_s;
  // The PostgreSQL driver would pair a lone surrogate with the character
  // after it and send another text.
  if (driver == AdoConnectionCore::Driver::PostgreSQL && shape == Shape::Text) {
    QString converted;
    const QString &text = TextRef(value, converted);
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        ++i;
      else if (text[i].isSurrogate())
        return u"PostgreSQL cannot hold the text: it has an unpaired surrogate (U+%1) at character %2."_s
            .arg(QString::number(text[i].unicode(), 16).toUpper())
            .arg(i + 1);
    }
  }
  return {};
}

qsizetype AdoBatchCommand::CallRows(const QList<QVariantList> &rows, qsizetype first, qsizetype limit) const
{
  // A NULL fits any column; the first value of a column decides its type.
  const int columns = int(m_nullTypes.size());
  // The SQLite driver stores an empty byte string in a parameter array as
  // the column's whole buffer: such a row goes alone.
  const bool emptyBytesAlone = m_connection.Core()->driver == AdoConnectionCore::Driver::SQLite;
  auto hasEmptyBytes = [&](const QVariantList &row) {
    for (const QVariant &value : row)
      if (ShapeOf(value) == Shape::Bytes && value.toByteArray().isEmpty())
        return true;
    return false;
  };
  std::vector<Shape> shapes(size_t(columns), Shape::Null);
  qsizetype count = 0;
  qsizetype bytes = 0;
  for (qsizetype r = first; r < rows.size() && count < qMax<qsizetype>(limit, 1); ++r) {
    const QVariantList &row = rows[r];
    if (emptyBytesAlone && hasEmptyBytes(row)) {
      if (count == 0)
        return m_rowsPerSet == 1 ? 1 : 0;
      break;
    }
    qsizetype rowBytes = 0;
    bool fits = true;
    for (int c = 0; c < columns && fits; ++c) {
      const Shape shape = ShapeOf(row.at(c));
      rowBytes += CellBytes(row.at(c));
      fits = shape == Shape::Null || shapes[size_t(c)] == Shape::Null || shapes[size_t(c)] == shape;
    }
    if (count > 0 && (!fits || bytes + rowBytes > MaxCallBytes))
      break;
    // The row's values decide the types its columns had none for.
    for (int c = 0; c < columns; ++c)
      if (shapes[size_t(c)] == Shape::Null)
        shapes[size_t(c)] = ShapeOf(row.at(c));
    bytes += rowBytes;
    ++count;
  }
  return count - count % m_rowsPerSet;
}

void AdoBatchCommand::Execute(const QList<QVariantList> &rows, qsizetype first, qsizetype count)
{
  const std::shared_ptr<AdoConnectionCore> core = m_connection.Core();
  core->EnsureUsable();
  const int columns = int(m_nullTypes.size());
  std::vector<Shape> shapes(size_t(columns), Shape::Null);
  for (qsizetype r = first; r < first + count; ++r)
    for (int c = 0; c < columns; ++c)
      if (shapes[size_t(c)] == Shape::Null)
        shapes[size_t(c)] = ShapeOf(rows[r].at(c));

  // Parameter r * columns + c of a set is column c of its row r.
  const qsizetype sets = count / m_rowsPerSet;
  std::vector<ColumnBuffer> buffers(static_cast<size_t>(columns) * size_t(m_rowsPerSet));
  const std::vector<ColumnBuffer> &bound = m_buffers->bound;
  const bool sameSets = m_buffers->boundSets == sets && bound.size() == buffers.size();
  size_t dataBytes = 0;
  for (int r = 0; r < m_rowsPerSet; ++r)
    for (int c = 0; c < columns; ++c) {
      const size_t p = size_t(r) * size_t(columns) + size_t(c);
      ColumnBuffer &buffer = buffers[p];
      buffer.shape =
          shapes[size_t(c)] == Shape::Null ? ShapeOfNullType(m_nullTypes[size_t(c)]) : shapes[size_t(c)];
      buffer.doubleAsText = core->driver == AdoConnectionCore::Driver::PostgreSQL;
      buffer.Measure(rows, first + r, m_rowsPerSet, sets, c);
      // Short texts keep the room of the binding before when they fit it,
      // so that texts of varying length need no new binding. Not bytes: the
      // SQLite driver takes an empty byte string for its whole room.
      if (sameSets && buffer.shape != Shape::Bytes && bound[p].cType == buffer.cType &&
          bound[p].sqlType == buffer.sqlType && bound[p].width >= buffer.width &&
          bound[p].width <= ReusedWidth) {
        buffer.width = bound[p].width;
        buffer.columnSize = bound[p].columnSize;
      }
      // Each parameter's values start 8-byte aligned.
      dataBytes += (size_t(buffer.width) * size_t(sets) + 7) & ~size_t(7);
    }
  // One block of values and one of indicators for the whole call, kept for
  // the next call; a block of the same size stays where it is.
  m_buffers->values.assign(dataBytes / sizeof(SQLBIGINT), 0);
  m_buffers->indicators.assign(buffers.size() * size_t(sets), SQL_NULL_DATA);
  char *next = reinterpret_cast<char *>(m_buffers->values.data());
  for (size_t p = 0; p < buffers.size(); ++p) {
    ColumnBuffer &buffer = buffers[p];
    buffer.data = next;
    buffer.indicators = m_buffers->indicators.data() + p * size_t(sets);
    next += (size_t(buffer.width) * size_t(sets) + 7) & ~size_t(7);
    buffer.Fill(rows, first + qsizetype(p) / columns, m_rowsPerSet, sets, int(p % size_t(columns)));
  }

  if (!m_statement || m_statement->IsReleased()) {
    m_statement = core->NewStatement(core);
    m_prepared = false;
  }
  const auto boundAlike = [&] {
    if (!m_prepared || !sameSets)
      return false;
    for (size_t p = 0; p < buffers.size(); ++p) {
      const ColumnBuffer &a = buffers[p];
      const ColumnBuffer &b = bound[p];
      if (a.cType != b.cType || a.sqlType != b.sqlType || a.columnSize != b.columnSize ||
          a.width != b.width || a.data != b.data || a.indicators != b.indicators)
        return false;
    }
    return true;
  };
  const bool rebind = !boundAlike();
  m_buffers->status.assign(size_t(sets), SQL_PARAM_UNUSED);
  const bool sqlite = core->driver == AdoConnectionCore::Driver::SQLite;
  const AdoExecResult result = m_statement->Run([&](SQLHSTMT h) {
    if (!m_prepared) {
      if (sqlite)
        SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
      const QByteArray text = adoodbc::ToOdbc(sqlite ? KeptStatementText(m_text) : m_text);
      const SQLRETURN rc =
          SQLPrepare(h, reinterpret_cast<SQLCHAR *>(const_cast<char *>(text.constData())), SQL_NTS);
      if (!adoodbc::Succeeded(rc))
        return rc;
      m_prepared = true;
    }
    if (rebind) {
      m_buffers->bound.clear();
      SQLFreeStmt(h, SQL_RESET_PARAMS);
      SQLSetStmtAttr(h, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
      SQLRETURN rc =
          SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(sets)), 0);
      if (!adoodbc::Succeeded(rc))
        return rc;
      SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, m_buffers->status.data(), 0);
      SQLSetStmtAttr(h, SQL_ATTR_PARAMS_PROCESSED_PTR, &m_buffers->processed, 0);
      for (size_t p = 0; p < buffers.size(); ++p) {
        ColumnBuffer &b = buffers[p];
        rc = SQLBindParameter(h, SQLUSMALLINT(p + 1), SQL_PARAM_INPUT, b.cType, b.sqlType, b.columnSize, 0,
                              b.data, b.width, b.indicators);
        if (!adoodbc::Succeeded(rc))
          return rc;
      }
      m_buffers->bound = buffers;
      m_buffers->boundSets = sets;
    }
    return SQLExecute(h);
  });
  if (!result.ok) {
    // The driver may keep a half-done array in the statement: start afresh.
    m_buffers->bound.clear();
    m_statement->Release();
    m_statement.reset();
    core->Fail(result.errors, u"The command failed."_s);
  }
  // The bindings stay for the next call: the buffers are the command's own.
}
