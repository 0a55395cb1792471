/*
 * Turns QVariant values into ODBC parameter buffers, binds them, and reads output values back.
 * AdoMakeParam fills an AdoParamBuffer: the value bytes in data, the length or SQL_NULL_DATA in
 * indicator, and the C, SQL and direction types. AdoBindParams passes each buffer's data and
 * indicator addresses to the driver, so the buffers must stay in place until execution ends. After
 * execution, AdoReadParam turns an output buffer back into a QVariant using the C type chosen by
 * AdoMakeParam.
 */
#include "platform/ado/AdoParams.h"

#include "platform/ado/AdoTypes.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QUuid>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Stores a fixed-size value as its raw bytes, with the indicator set to that size.
template <typename T> void store(AdoParamBuffer &p, const T &value)
{
  p.data.resize(sizeof(T));
  std::memcpy(p.data.data(), &value, sizeof(T));
  p.indicator = sizeof(T);
}

// The buffer holds max(text length, roomChars) characters plus a zeroed terminator. For example,
// input "abc" with room 0 gets 8 bytes, indicator 6 and column size 3. An output parameter with
// room 4000 gets 8002 bytes. Empty text gets 2 bytes, indicator 0 (empty, not NULL) and column
// size 1. Text longer than 4000 characters goes as SQL_WLONGVARCHAR.
void storeText(AdoParamBuffer &p, const QString &text, qlonglong roomChars)
{
  const qsizetype chars = qMax<qsizetype>(text.size(), qsizetype(roomChars));
  p.data.assign(size_t(chars + 1) * sizeof(char16_t), 0);
  std::memcpy(p.data.data(), text.utf16(), size_t(text.size()) * sizeof(char16_t));
  p.indicator = SQLLEN(text.size() * sizeof(char16_t));
  p.cType = SQL_C_WCHAR;
  p.sqlType = text.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
  p.columnSize = SQLULEN(qMax<qsizetype>(chars, 1));
}

bool isFloatType(int adoType)
{
  return adoType == adSingle || adoType == adDouble || adoType == adCurrency;
}

} // namespace

AdoParamBuffer AdoMakeParam(const QVariant &value, int adoType, int direction, qlonglong size)
{
  AdoParamBuffer p;
  p.adoType = adoType;
  p.direction = direction;
  const bool output =
      direction == adParamOutput || direction == adParamInputOutput || direction == adParamReturnValue;
  p.ioType = direction == adParamInputOutput ? SQL_PARAM_INPUT_OUTPUT
             : output                        ? SQL_PARAM_OUTPUT
                                             : SQL_PARAM_INPUT;

  // Output and return-value parameters start as NULL whatever value is given. Only an input-output
  // parameter sends its value in.
  if (output) {
    // Typed by the declared ADO type so the value read back is that type.
    const bool null = direction != adParamInputOutput || value.isNull();
    if (AdoTypeIsInteger(adoType)) {
      store(p, SQLBIGINT(null ? 0 : value.toLongLong()));
      p.cType = SQL_C_SBIGINT;
      p.sqlType = SQLSMALLINT(OdbcTypeFromAdo(adoType));
    } else if (isFloatType(adoType)) {
      store(p, double(null ? 0.0 : value.toDouble()));
      p.cType = SQL_C_DOUBLE;
      p.sqlType = SQL_DOUBLE;
    } else if (adoType == adBoolean) {
      store(p, SQLCHAR(!null && value.toBool() ? 1 : 0));
      p.cType = SQL_C_BIT;
      p.sqlType = SQL_BIT;
    } else {
      // Other declared types are exchanged as text with room for at least 4000 characters.
      // Non-text types other than adEmpty and adBSTR keep their own SQL type.
      storeText(p, null ? QString() : value.toString(), qMax<qlonglong>(size, 4000));
      if (adoType != adEmpty && adoType != adBSTR && !AdoTypeIsText(adoType))
        p.sqlType = SQLSMALLINT(OdbcTypeFromAdo(adoType));
    }
    // This is applied after storeText, which set the indicator to the text's length.
    if (null)
      p.indicator = SQL_NULL_DATA;
    return p;
  }

  // A NULL input keeps a two-byte zeroed buffer rather than an empty vector. Its SQL type follows
  // the declared ADO type.
  if (value.isNull()) {
    p.cType = SQL_C_WCHAR;
    p.sqlType =
        adoType == adEmpty || adoType == adBSTR ? SQL_WVARCHAR : SQLSMALLINT(OdbcTypeFromAdo(adoType));
    p.data.assign(sizeof(char16_t), 0);
    p.indicator = SQL_NULL_DATA;
    return p;
  }
  switch (value.metaType().id()) {
  case QMetaType::Bool:
    store(p, SQLCHAR(value.toBool() ? 1 : 0));
    p.cType = SQL_C_BIT;
    p.sqlType = SQL_BIT;
    break;
  case QMetaType::Int:
  case QMetaType::Short:
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::UChar:
  case QMetaType::UShort:
  case QMetaType::UInt:
  case QMetaType::Long:
  case QMetaType::LongLong:
    store(p, SQLBIGINT(value.toLongLong()));
    p.cType = SQL_C_SBIGINT;
    // The declared type picks the server-side type (a function's int4
    // parameter is not found with int8 arguments).
    p.sqlType = AdoTypeIsInteger(adoType) ? SQLSMALLINT(OdbcTypeFromAdo(adoType)) : SQL_BIGINT;
    // 19 is the number of digits in the largest signed 64-bit value.
    p.columnSize = 19;
    break;
  // Unsigned 64-bit values are always sent as SQL_BIGINT, whatever the declared type. 20 is the
  // digit count of the largest unsigned 64-bit value.
  case QMetaType::ULong:
  case QMetaType::ULongLong:
    store(p, SQLUBIGINT(value.toULongLong()));
    p.cType = SQL_C_UBIGINT;
    p.sqlType = SQL_BIGINT;
    p.columnSize = 20;
    break;
  case QMetaType::Float:
  case QMetaType::Double:
    store(p, value.toDouble());
    p.cType = SQL_C_DOUBLE;
    p.sqlType = SQL_DOUBLE;
    p.columnSize = 15;
    break;
  case QMetaType::QByteArray: {
    const QByteArray bytes = value.toByteArray();
    p.data.assign(bytes.begin(), bytes.end());
    // An empty byte array still gets one byte of storage, but its indicator is 0, so it is sent as
    // empty.
    if (p.data.empty())
      p.data.push_back(0);
    p.indicator = bytes.size();
    p.cType = SQL_C_BINARY;
    p.sqlType = bytes.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
    p.columnSize = SQLULEN(qMax<qsizetype>(bytes.size(), 1));
    break;
  }
  case QMetaType::QDate:
  case QMetaType::QTime:
  case QMetaType::QDateTime: {
    // As ISO text, which both products read as the column's type: a driver's
    // own date structures add fraction digits that SQLite then keeps.
    const QDateTime stamp = value.typeId() == QMetaType::QDate ? value.toDate().startOfDay(Qt::UTC)
                            : value.typeId() == QMetaType::QTime
                                ? QDateTime(QDate(2000, 1, 1), value.toTime(), Qt::UTC)
                                : value.toDateTime();
    // Milliseconds appear only when they are nonzero: 13:05:07.250 is sent as "13:05:07.250", and
    // 13:05:07 as "13:05:07". A QDateTime is formatted in its own time spec, without conversion to
    // UTC.
    const QString time = stamp.time().toString(stamp.time().msec() ? u"HH:mm:ss.zzz"_s : u"HH:mm:ss"_s);
    const QString date = stamp.date().toString(Qt::ISODate);
    storeText(p,
              value.typeId() == QMetaType::QDate   ? date
              : value.typeId() == QMetaType::QTime ? time
                                                   : date + u' ' + time,
              0);
    break;
  }
  case QMetaType::QUuid:
    storeText(p, value.toUuid().toString(QUuid::WithoutBraces), 0);
    break;
  default:
    storeText(p, value.toString(), 0);
    break;
  }
  return p;
}

// Parameter numbers are 1-based in vector order. The buffer length passed is the whole data size,
// which includes the terminator slot of text buffers. Binding stops at the first failure and
// returns its code.
SQLRETURN AdoBindParams(SQLHSTMT statement, std::vector<AdoParamBuffer> &params)
{
  for (size_t i = 0; i < params.size(); ++i) {
    AdoParamBuffer &p = params[i];
    const SQLRETURN rc =
        SQLBindParameter(statement, SQLUSMALLINT(i + 1), p.ioType, p.cType, p.sqlType, p.columnSize, p.digits,
                         p.data.data(), SQLLEN(p.data.size()), &p.indicator);
    if (!adoodbc::Succeeded(rc))
      return rc;
  }
  return SQL_SUCCESS;
}

QVariant AdoReadParam(const AdoParamBuffer &p)
{
  if (p.indicator == SQL_NULL_DATA)
    return {};
  switch (p.cType) {
  case SQL_C_SBIGINT: {
    SQLBIGINT n = 0;
    std::memcpy(&n, p.data.data(), sizeof n);
    // A value from a 64-bit-declared or unsigned type, or one outside int's range, stays
    // qlonglong. For example, 42 declared adInteger comes back as int 42, while 3000000000 comes
    // back as qlonglong.
    if (p.adoType != adBigInt && p.adoType != adUnsignedBigInt && p.adoType != adUnsignedInt &&
        n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
      return int(n);
    return qlonglong(n);
  }
  case SQL_C_DOUBLE: {
    double d = 0;
    std::memcpy(&d, p.data.data(), sizeof d);
    return d;
  }
  case SQL_C_BIT:
    return p.data.front() != 0;
  case SQL_C_WCHAR: {
    // The last char16_t is the terminator slot, so it is not read. A reported length beyond the
    // buffer (truncation) or SQL_NO_TOTAL is clamped to that room. For example, 8002 bytes with
    // indicator 10000 decodes 8000 bytes, which is 4000 characters.
    const SQLLEN room = SQLLEN(p.data.size()) - SQLLEN(sizeof(char16_t));
    const SQLLEN bytes = p.indicator == SQL_NO_TOTAL ? room : qMin(p.indicator, room);
    return AdoValueFromText(p.adoType, adoodbc::FromWide(p.data.data(), bytes));
  }
  default:
    return {};
  }
}
