#pragma once
// Table data streams: the rows of one table as typed values (TcDataStream),
// written by TcExecute::ExportToStream and inserted back into a table by
// TcExecute::ImportFromStream.
//
// Layout: the row count (integer); when it is not 0, the field count and one
// field definition per column (Name, Attributes, DefinedSize, DataType,
// Precision, NumericScale, Kind; every one a tagged value), then the rows,
// one value per column. A value is written by its column's kind; what that
// kind's tag cannot carry travels as it is: 64-bit integers (tag 9), binary
// content (tag 10), and as text a number that does not fit its kind's tag or
// a value of a type the kinds do not classify. NULL is tag 1 in every column.
#include "foundation/DataStream.h"

#include <QString>
#include <QStringList>

class TcDataStream;

// The definition option that names the form of the EXPORT query's values:
// "storage class and literal" (TcExecute::ExportToStream).
inline constexpr char16_t ExportValueFormOption[] = u"Export Value Form";
inline constexpr char16_t StorageClassLiteralForm[] = u"storage class and literal";

// A value written as "<storage class>:<SQL literal>" (null:NULL, integer:42,
// real:3.00000000000000044408e-01, text:'it''s', blob:X'0102') as the typed
// value it stands for: a null QVariant, qlonglong, double, QString or
// QByteArray. TcException for any other text.
QVariant StorageClassLiteralValue(const QString &text);

// A field definition as the import reads it.
struct TcFieldDefinition
{
  QString Name;
  qint32 Attributes = 0;
  qint32 DefinedSize = 0;
  qint32 DataType = 0; // ADO DataTypeEnum
  qint32 Precision = 0;
  qint32 NumericScale = 0;
  TeDataKind Kind = edkOther;
};

struct TcImportResult
{
  bool Succeeded = false;
  int RowsInserted = 0;
  int RowsInStream = 0;
};

void WriteFieldDefinition(TcDataStream &stream, const TcFieldDefinition &field);
// A Kind of 0 is computed from the ADO type, precision and scale. A damaged
// stream raises TcException "Damaged data stream: ...".
TcFieldDefinition ReadFieldDefinition(TcDataStream &stream);

// The name between the delimiters, an embedded closing delimiter doubled.
// Empty delimiters stand for double quotes.
QString QuoteIdentifier(const QString &name, const QString &open, const QString &close);
// Delimiters of a definition option such as "[,]" (opening and closing
// separated by a comma; one part alone serves as both).
void SplitDelimiterOption(const QString &option, QString &open, QString &close);
