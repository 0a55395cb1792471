/*
 * Translates between ODBC SQL type codes and ADO DataTypeEnum values in both directions, sorts ADO
 * types into integer, text and binary groups, and turns a driver's cell text into a typed
 * QVariant. AdoTypeFromOdbc describes a result column, and OdbcTypeFromAdo picks the SQL type used
 * to bind a parameter. The two mappings are not a round trip: adBinary goes back as SQL_VARBINARY,
 * and adChar falls through to SQL_WVARCHAR. AdoValueFromText parses according to the ADO type,
 * uses AdoDoubleFromText for floats, and hands back the original QString whenever parsing fails.
 * AdoTextIsItsValue must name the same types that AdoValueFromText parses, and no state is shared.
 */
#include "platform/ado/AdoTypes.h"

#include <QUuid>

#include <sql.h>
#include <sqlext.h>

#include <limits>

// isUnsigned only chooses between the signed and unsigned ADO integer of the same width, and every
// other branch ignores it. Only the three long types, binary, narrow text and wide text, set
// isLong.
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
  // SQL_FLOAT and SQL_DOUBLE both map to adDouble. SQL_REAL alone maps to adSingle.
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
  // Both the ODBC 3 code and the older ODBC 2 code of each date/time type are accepted.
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
    // Only SQL_CHAR and SQL_VARCHAR reach this point. The "bool" test ignores case, so "BOOL" also
    // yields adBoolean.
    return {sqlType == SQL_CHAR ? adChar : adVarChar};
  case SQL_LONGVARCHAR:
    return {adLongVarChar, true};
  case SQL_WCHAR:
    return {adWChar};
  case SQL_WVARCHAR:
    return {adVarWChar};
  case SQL_WLONGVARCHAR:
    return {adLongVarWChar, true};
  // Any code not listed above, for example an interval, is described as variable wide text.
  default:
    // Intervals and driver-specific types: shown as their text.
    return {adVarWChar};
  }
}

// Each unsigned type binds as the next wider signed SQL type: adUnsignedTinyInt (0..255) binds as
// SQL_SMALLINT, adUnsignedSmallInt as SQL_INTEGER, and adUnsignedInt as SQL_BIGINT.
// adUnsignedBigInt also binds as SQL_BIGINT.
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
  // adCurrency binds as a double, matching how AdoValueFromText parses it.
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
  // adDate has no date-only form here and binds as a timestamp.
  case adDate:
  case adDBTimeStamp:
    return SQL_TYPE_TIMESTAMP;
  case adBinary:
  case adVarBinary:
    return SQL_VARBINARY;
  case adLongVarBinary:
    return SQL_LONGVARBINARY;
  // Narrow long text binds as the wide SQL_WLONGVARCHAR. adChar, adVarChar and adBSTR fall to the
  // default SQL_WVARCHAR.
  case adLongVarChar:
  case adLongVarWChar:
    return SQL_WLONGVARCHAR;
  default:
    return SQL_WVARCHAR;
  }
}

// The eight 8- to 64-bit integer types, signed and unsigned. adBoolean, adCurrency and the numeric
// types are not counted.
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

// adBSTR counts as text along with the narrow and wide char types.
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

// Tries a signed 64-bit read first. When small is set and the value fits in int, the result is an
// int, otherwise a qlonglong. Text that only reads as unsigned, such as "18446744073709551615",
// becomes a qulonglong. Anything else comes back as the QString itself.
QVariant integerFromText(const QString &text, bool small)
{
  bool ok = false;
  const qlonglong n = text.toLongLong(&ok);
  if (ok) {
    // A small type whose text overflows int still gets a number: "3000000000" for adInteger comes
    // back as a qlonglong, not an int.
    if (small && n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
      return int(n);
    return n;
  }
  const qulonglong u = text.toULongLong(&ok);
  if (ok)
    return u;
  return text;
}

} // namespace

// The non-default cases here must match the types that AdoTextIsItsValue excludes.
QVariant AdoValueFromText(int adoType, const QString &text)
{
  switch (adoType) {
  case adSmallInt:
  case adInteger:
  case adTinyInt:
  case adUnsignedTinyInt:
  case adUnsignedSmallInt:
    // Types up to 16 bits, plus adInteger, ask for an int. adUnsignedInt goes the 64-bit way
    // because its values reach 4294967295, which is beyond int.
    return integerFromText(text, true);
  case adUnsignedInt:
  case adBigInt:
  case adUnsignedBigInt:
    return integerFromText(text, false);
  case adSingle:
  case adDouble:
  // Currency is read as a double as well. Text that AdoDoubleFromText rejects stays a QString.
  case adCurrency: {
    double d = 0;
    return AdoDoubleFromText(text, d) ? QVariant(d) : QVariant(text);
  }
  case adBoolean: {
    // The text is trimmed and lowercased, so " TRUE " and "T" read as true, and "-1" also counts
    // as true. Anything else, such as "yes", is returned as the original, untrimmed text.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("1") || t == QLatin1String("t") || t == QLatin1String("true") ||
        t == QLatin1String("-1"))
      return true;
    if (t == QLatin1String("0") || t == QLatin1String("f") || t == QLatin1String("false"))
      return false;
    return text;
  }
  case adGUID: {
    // An unparsable text gives a null QUuid. A null result is kept only when the trimmed text
    // begins with "00000000"; otherwise the text itself is returned.
    const QUuid uuid(text.trimmed());
    return uuid.isNull() && !text.trimmed().startsWith(QLatin1String("00000000")) ? QVariant(text)
                                                                                  : QVariant(uuid);
  }
  default:
    return text;
  }
}

// Must exclude exactly the types that AdoValueFromText parses. A type parsed there but not
// excluded here would be treated by callers as raw text.
bool AdoTextIsItsValue(int adoType)
{
  // The types AdoValueFromText reads otherwise.
  return !AdoTypeIsInteger(adoType) && adoType != adSingle && adoType != adDouble && adoType != adCurrency &&
         adoType != adBoolean && adoType != adGUID;
}

bool AdoDoubleFromText(QStringView text, double &value)
{
  const QStringView t = text.trimmed();
  bool ok = false;
  value = t.toDouble(&ok);
  if (ok)
    return true;
  QStringView word = t;
  double sign = 1.0;
  if (word.startsWith(u'+') || word.startsWith(u'-')) {
    sign = word.startsWith(u'-') ? -1.0 : 1.0;
    // Only one sign character is stripped, so "--inf" fails. For NaN the sign is ignored: "-nan"
    // still gives a quiet NaN.
    word = word.mid(1);
  }
  if (word.compare(u"nan", Qt::CaseInsensitive) == 0) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (word.compare(u"inf", Qt::CaseInsensitive) == 0 || word.compare(u"infinity", Qt::CaseInsensitive) == 0) {
    value = sign * std::numeric_limits<double>::infinity();
    return true;
  }
  return false;
}
