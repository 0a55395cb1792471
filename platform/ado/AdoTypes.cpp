#include "platform/ado/AdoTypes.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QUuid>

#include <sql.h>
#include <sqlext.h>

#include <limits>

AdoTypeInfo AdoTypeFromOdbc(int sqlType, const QString &typeName, bool isUnsigned)
{
  switch (sqlType) {
  case SQL_SMALLINT:
    return {isUnsigned ? adUnsignedSmallInt : adSmallInt};
  case SQL_INTEGER:
    return {isUnsigned ? adUnsignedInt : adInteger};
  case SQL_TINYINT:
    return {isUnsigned ? adUnsignedTinyInt : adTinyInt};
  case SQL_BIGINT:
    return {isUnsigned ? adUnsignedBigInt : adBigInt};
  case SQL_REAL:
    return {adSingle};
  case SQL_FLOAT:
  case SQL_DOUBLE:
    return {adDouble};
  case SQL_BIT:
    return {adBoolean};
  case SQL_DECIMAL:
  case SQL_NUMERIC:
    return {adNumeric};
  case SQL_GUID:
    return {adGUID};
  case SQL_BINARY:
    return {adBinary};
  case SQL_VARBINARY:
    return {adVarBinary};
  case SQL_LONGVARBINARY:
    return {adLongVarBinary, true};
  case SQL_TYPE_DATE:
  case SQL_DATE:
    return {adDBDate};
  case SQL_TYPE_TIME:
  case SQL_TIME:
    return {adDBTime};
  case SQL_TYPE_TIMESTAMP:
  case SQL_TIMESTAMP:
    return {adDBTimeStamp};
  case SQL_CHAR:
  case SQL_VARCHAR:
    // BoolsAsChar (the PostgreSQL driver's default) reports booleans as text.
    if (typeName.compare(QLatin1String("bool"), Qt::CaseInsensitive) == 0)
      return {adBoolean};
    return {sqlType == SQL_CHAR ? adChar : adVarChar};
  case SQL_LONGVARCHAR:
    return {adLongVarChar, true};
  case SQL_WCHAR:
    return {adWChar};
  case SQL_WVARCHAR:
    return {adVarWChar};
  case SQL_WLONGVARCHAR:
    return {adLongVarWChar, true};
  default:
    // Intervals and driver-specific types: shown as their text.
    return {adVarWChar};
  }
}

int OdbcTypeFromAdo(int adoType)
{
  switch (adoType) {
  case adSmallInt:
  case adUnsignedTinyInt:
    return SQL_SMALLINT;
  case adInteger:
  case adUnsignedSmallInt:
    return SQL_INTEGER;
  case adTinyInt:
    return SQL_TINYINT;
  case adBigInt:
  case adUnsignedInt:
  case adUnsignedBigInt:
    return SQL_BIGINT;
  case adSingle:
    return SQL_REAL;
  case adDouble:
  case adCurrency:
    return SQL_DOUBLE;
  case adBoolean:
    return SQL_BIT;
  case adDecimal:
  case adNumeric:
  case adVarNumeric:
    return SQL_NUMERIC;
  case adGUID:
    return SQL_GUID;
  case adDBDate:
    return SQL_TYPE_DATE;
  case adDBTime:
    return SQL_TYPE_TIME;
  case adDate:
  case adDBTimeStamp:
    return SQL_TYPE_TIMESTAMP;
  case adBinary:
  case adVarBinary:
    return SQL_VARBINARY;
  case adLongVarBinary:
    return SQL_LONGVARBINARY;
  case adLongVarChar:
  case adLongVarWChar:
    return SQL_WLONGVARCHAR;
  default:
    return SQL_WVARCHAR;
  }
}

bool AdoTypeIsInteger(int adoType)
{
  switch (adoType) {
  case adTinyInt:
  case adSmallInt:
  case adInteger:
  case adBigInt:
  case adUnsignedTinyInt:
  case adUnsignedSmallInt:
  case adUnsignedInt:
  case adUnsignedBigInt:
    return true;
  default:
    return false;
  }
}

bool AdoTypeIsText(int adoType)
{
  switch (adoType) {
  case adBSTR:
  case adChar:
  case adVarChar:
  case adLongVarChar:
  case adWChar:
  case adVarWChar:
  case adLongVarWChar:
    return true;
  default:
    return false;
  }
}

bool AdoTypeIsBinary(int adoType)
{
  return adoType == adBinary || adoType == adVarBinary || adoType == adLongVarBinary;
}

namespace {

QVariant integerFromText(const QString &text, bool small)
{
  bool ok = false;
  const qlonglong n = text.toLongLong(&ok);
  if (ok) {
    if (small && n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
      return int(n);
    return n;
  }
  const qulonglong u = text.toULongLong(&ok);
  if (ok)
    return u;
  return text;
}

// Reads up to n digits at pos; -1 when none is there.
int readDigits(QStringView t, qsizetype &pos, int n)
{
  int value = 0;
  int read = 0;
  while (read < n && pos < t.size() && t[pos].isDigit() && t[pos].unicode() < 128) {
    value = value * 10 + (t[pos].unicode() - '0');
    ++pos;
    ++read;
  }
  return read ? value : -1;
}

// HH:mm[:ss[.fff...]], parsed by hand: it runs for every time value fetched.
// Fractions longer than milliseconds (PostgreSQL keeps microseconds) are cut
// to what QTime holds.
QTime timeFromText(QStringView text)
{
  const QStringView t = text.trimmed();
  qsizetype pos = 0;
  const int h = readDigits(t, pos, 2);
  if (h < 0 || pos != 2 || pos >= t.size() || t[pos] != QLatin1Char(':'))
    return {};
  ++pos;
  const qsizetype minuteStart = pos;
  const int m = readDigits(t, pos, 2);
  if (m < 0 || pos - minuteStart != 2)
    return {};
  int s = 0;
  int ms = 0;
  if (pos < t.size()) {
    if (t[pos] != QLatin1Char(':'))
      return {};
    ++pos;
    const qsizetype secondStart = pos;
    s = readDigits(t, pos, 2);
    if (s < 0 || pos - secondStart != 2)
      return {};
    if (pos < t.size()) {
      if (t[pos] != QLatin1Char('.'))
        return {};
      ++pos;
      const qsizetype fractionStart = pos;
      int digits = 0;
      while (pos < t.size() && t[pos].isDigit() && t[pos].unicode() < 128) {
        if (digits < 3)
          ms = ms * 10 + (t[pos].unicode() - '0');
        ++digits;
        ++pos;
      }
      if (pos == fractionStart || pos != t.size())
        return {};
      for (int d = digits; d < 3; ++d)
        ms *= 10;
    }
  }
  return QTime(h, m, s, ms);
}

// Database timestamps carry no zone: they are kept as wall-clock values in
// UTC, so no daylight-saving gap can shift or invalidate one.
QDateTime dateTimeFromText(const QString &text)
{
  const QStringView t = QStringView(text).trimmed();
  qsizetype split = t.indexOf(QLatin1Char(' '));
  if (split < 0)
    split = t.indexOf(QLatin1Char('T'));
  if (split < 0) {
    const QDate date = QDate::fromString(t.toString(), Qt::ISODate);
    return date.isValid() ? QDateTime(date, QTime(0, 0), Qt::UTC) : QDateTime();
  }
  const QDate date = QDate::fromString(t.left(split).toString(), Qt::ISODate);
  const QTime time = timeFromText(t.mid(split + 1));
  if (!date.isValid() || !time.isValid())
    return {};
  return QDateTime(date, time, Qt::UTC);
}

} // namespace

QVariant AdoValueFromText(int adoType, const QString &text)
{
  switch (adoType) {
  case adSmallInt:
  case adInteger:
  case adTinyInt:
  case adUnsignedTinyInt:
  case adUnsignedSmallInt:
    return integerFromText(text, true);
  case adUnsignedInt:
  case adBigInt:
  case adUnsignedBigInt:
    return integerFromText(text, false);
  case adSingle:
  case adDouble:
  case adCurrency: {
    bool ok = false;
    const double d = text.toDouble(&ok);
    return ok ? QVariant(d) : QVariant(text);
  }
  case adBoolean: {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("1") || t == QLatin1String("t") || t == QLatin1String("true") ||
        t == QLatin1String("-1"))
      return true;
    if (t == QLatin1String("0") || t == QLatin1String("f") || t == QLatin1String("false"))
      return false;
    return text;
  }
  case adDBDate: {
    const QDate date = QDate::fromString(text.trimmed(), Qt::ISODate);
    return date.isValid() ? QVariant(date) : QVariant(text);
  }
  case adDBTime: {
    const QTime time = timeFromText(text);
    return time.isValid() ? QVariant(time) : QVariant(text);
  }
  case adDate:
  case adDBTimeStamp: {
    const QDateTime dt = dateTimeFromText(text);
    return dt.isValid() ? QVariant(dt) : QVariant(text);
  }
  case adGUID: {
    const QUuid uuid(text.trimmed());
    return uuid.isNull() && !text.trimmed().startsWith(QLatin1String("00000000")) ? QVariant(text)
                                                                                  : QVariant(uuid);
  }
  default:
    return text;
  }
}
