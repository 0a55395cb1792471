#include "engine/running/DataTransfer.h"

#include "engine/definitions/MetaData.h"
#include "engine/running/Connection.h"
#include "engine/running/Execute.h"
#include "engine/running/ExecuteInternal.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"
#include "platform/ado/AdoBatchCommand.h"
#include "platform/ado/AdoConnection.h"

#include <QDateTime>
#include <QIODevice>

#include <cctype>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

using namespace Qt::StringLiterals;
using namespace executeinternal;

namespace {

// A field count beyond this is taken for damage rather than allocated.
constexpr qint32 MaxStreamFields = 32767;
// Rows read from the stream and sent in one call at most (a commit interval
// smaller than that makes the calls smaller).
constexpr int MaxBatchRows = 1000;
// Rows read and sent at most in one statement of the product's bulk form, and
// the characters of its array literals at most: a statement that carries
// more gains little and holds the values twice.
constexpr int MaxBulkRows = 10000;
constexpr qsizetype MaxBulkChars = 8 << 20;
// Rows of one INSERT statement, run alone: the server parses and plans it
// once and then only binds its values (sent as literals in a parameter array,
// every statement would be parsed again, twice as slow). The PostgreSQL
// driver loses its way with many thousand parameters in one statement.
constexpr int MaxStatementRows = 250;
constexpr int MaxStatementParameters = 2000;
// Rows between two progress reports of an export.
constexpr int ExportProgressRows = 1000;

const QString SavepointName = u"tabulex_import"_s;

[[noreturn]] void Damaged(const QString &what)
{
  throw TcException(u"Damaged data stream: "_s + what);
}

// A text value by its column's kind: write(tag) writes the text with tag 2,
// 11 or 12, which the text has been checked to suit.
template <typename Write>
void WriteExportText(TcDataStream &stream, TeDataKind kind, QStringView text, Write write)
{
  if (kind == edkInteger || kind == edkFloat) {
    bool ok = false;
    const qint64 number = kind == edkInteger ? text.trimmed().toLongLong(&ok) : 0;
    if (ok)
      stream.WriteInteger64(number);
    else if (TcDataStream::IsDecimalText(text))
      write(TcDataStream::TagDecimalText);
    else
      write(edkString);
    return;
  }
  if (kind == edkDateTime && TcDataStream::IsDateTimeText(text))
    write(TcDataStream::TagDateTimeText);
  else
    write(edkString);
}

// Writes the value as what it is: its column's kind decides only for a text
// (the exact decimals and date-time texts of the ADO layer, or any text
// SQLite keeps in a typed column); a value the kind's tag cannot carry
// travels as text, never through a double.
void WriteExportValue(TcDataStream &stream, TeDataKind kind, const QVariant &value)
{
  if (!value.isValid() || value.isNull()) {
    stream.WriteTag(edkNull);
    return;
  }
  switch (value.typeId()) {
  case QMetaType::Bool:
    stream.WriteBoolean(value.toBool());
    return;
  case QMetaType::Int:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::UInt:
  case QMetaType::Long:
  case QMetaType::LongLong:
    stream.WriteInteger64(value.toLongLong());
    return;
  case QMetaType::ULong:
  case QMetaType::ULongLong:
    if (value.toULongLong() <= qulonglong(std::numeric_limits<qint64>::max()))
      stream.WriteInteger64(qint64(value.toULongLong()));
    else
      stream.WriteDecimalText(value.toString());
    return;
  case QMetaType::Float:
  case QMetaType::Double:
    stream.WriteFloat(value.toDouble());
    return;
  case QMetaType::QDate:
  case QMetaType::QTime:
  case QMetaType::QDateTime:
    stream.WriteValue(edkDateTime, value);
    return;
  case QMetaType::QByteArray:
    stream.WriteBinary(value.toByteArray());
    return;
  case QMetaType::QString: {
    const QString text = value.toString();
    WriteExportText(stream, kind, text, [&](qint16 tag) {
      if (tag == TcDataStream::TagDecimalText)
        stream.WriteDecimalText(text);
      else if (tag == TcDataStream::TagDateTimeText)
        stream.WriteDateTimeText(text);
      else
        stream.WriteString(text);
    });
    return;
  }
  default:
    stream.WriteString(ValueText(value));
    return;
  }
}

// A cell read as cells: a text in UTF-8 reaches the stream as it is, and
// is looked at only where its column's kind asks (a number or date-time
// column's text is short, and a longer one takes the QString way).
void WriteExportCell(TcDataStream &stream, TeDataKind kind, const AdoCells &cells, int row, int column)
{
  switch (cells.FormAt(row, column)) {
  case AdoCells::Form::Null:
    stream.WriteTag(edkNull);
    return;
  case AdoCells::Form::Integer:
    stream.WriteInteger64(cells.Integer(row, column));
    return;
  case AdoCells::Form::Double:
    stream.WriteFloat(cells.Double(row, column));
    return;
  case AdoCells::Form::Value:
    WriteExportValue(stream, kind, cells.Value(row, column));
    return;
  case AdoCells::Form::Utf8:
    break;
  }
  const QByteArrayView utf8 = cells.Utf8(row, column);
  if (kind != edkInteger && kind != edkFloat && kind != edkDateTime) {
    stream.WriteUtf8Text(edkString, utf8);
    return;
  }
  constexpr qsizetype Short = 64;
  char16_t wide[Short];
  bool ascii = utf8.size() <= Short;
  for (qsizetype i = 0; ascii && i < utf8.size(); ++i) {
    ascii = static_cast<unsigned char>(utf8[i]) < 0x80;
    wide[i] = char16_t(utf8[i]);
  }
  if (!ascii) {
    WriteExportValue(stream, kind, QString::fromUtf8(utf8));
    return;
  }
  WriteExportText(stream, kind, QStringView(wide, utf8.size()),
                  [&](qint16 tag) { stream.WriteUtf8Text(tag, utf8); });
}

// A value of a storage-class literal result: what the value is decides its
// tag; a text stays a text (a date-time text of a date-time column keeps its
// tag, as the database's own text does), whatever its column declares.
void WriteStorageClassValue(TcDataStream &stream, TeDataKind kind, const QVariant &fetched)
{
  if (!fetched.isValid() || fetched.isNull()) {
    stream.WriteTag(edkNull);
    return;
  }
  const QVariant value = StorageClassLiteralValue(fetched.typeId() == QMetaType::QByteArray
                                                      ? QString::fromUtf8(fetched.toByteArray())
                                                      : fetched.toString());
  if (value.typeId() == QMetaType::QString) {
    const QString text = value.toString();
    if (kind == edkDateTime && TcDataStream::IsDateTimeText(text))
      stream.WriteDateTimeText(text);
    else
      stream.WriteString(text);
    return;
  }
  WriteExportValue(stream, kind, value);
}

qint32 ClampToInt32(qlonglong value)
{
  return qint32(qBound(qlonglong(std::numeric_limits<qint32>::min()), value,
                       qlonglong(std::numeric_limits<qint32>::max())));
}

// The ADO type a NULL of a column is sent as, so that a typed server accepts it.
int NullParameterType(TeDataKind kind)
{
  switch (kind) {
  case edkInteger:
    return adBigInt;
  case edkFloat:
    return adDouble;
  case edkBoolean:
    return adBoolean;
  case edkBinary:
    return adLongVarBinary;
  default:
    return adVarWChar;
  }
}

// A value read from the stream as the parameter value that inserts it
// unchanged: texts stay texts (the target reads a decimal or a date-time text
// as its column's type), a decimal's NaN or infinity becomes the double both
// products take for it, and an original-format date-time its ISO text.
QVariant ParameterValue(const TcFieldDefinition &field, qint16 tag, const QVariant &value)
{
  switch (tag) {
  case TcDataStream::TagDecimalText: {
    const QString text = value.toString();
    double special = 0;
    if (text.contains(u'n', Qt::CaseInsensitive) && AdoDoubleFromText(text, special))
      return special;
    return text;
  }
  case edkDateTime: {
    const QDateTime stamp = value.toDateTime();
    const QString time = stamp.time().toString(stamp.time().msec() ? u"HH:mm:ss.zzz"_s : u"HH:mm:ss"_s);
    // A date or a time column gets a date or a time, not a time stamp that a
    // typeless product would keep as such.
    if (field.DataType == adDBDate && stamp.time() == QTime(0, 0))
      return stamp.date().toString(Qt::ISODate);
    if (field.DataType == adDBTime && stamp.date() == QDate(1899, 12, 30))
      return time;
    return stamp.date().toString(Qt::ISODate) + u' ' + time;
  }
  default:
    return value;
  }
}

// The parameter's value as the import log shows it.
QString LogValueText(const QVariant &value)
{
  if (!value.isValid() || value.isNull())
    return {};
  switch (value.typeId()) {
  case QMetaType::Bool:
    return value.toBool() ? u"TRUE"_s : u"FALSE"_s;
  case QMetaType::Double:
    return QString::asprintf("%f", value.toDouble());
  case QMetaType::QByteArray:
    return u"[binary]"_s;
  default:
    return ValueText(value);
  }
}

// A decimal number's value as sign, significant digits and the power of ten
// of the last one: "1.10", "11e-1" and "0.0011e3" are the same.
struct TcDecimal
{
  bool Negative = false;
  QByteArray Digits; // no leading or trailing zeros; empty for zero
  qint64 Exponent = 0;
  bool operator==(const TcDecimal &) const = default;
};

// Plain decimal notation only ("-12.5", "1e-30"); none for anything else.
std::optional<TcDecimal> ParseDecimal(QStringView text)
{
  TcDecimal result;
  qsizetype i = 0;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
    result.Negative = text[i++] == u'-';
  bool any = false;
  bool point = false;
  qint64 fraction = 0;
  for (; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'.' && !point) {
      point = true;
    } else if (c.isDigit() && c.unicode() < 128) {
      any = true;
      result.Digits += char(c.unicode());
      fraction += point ? 1 : 0;
    } else {
      break;
    }
  }
  if (!any)
    return std::nullopt;
  qint64 exponent = 0;
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    bool ok = false;
    exponent = text.mid(i + 1).toInt(&ok);
    if (!ok)
      return std::nullopt;
  } else if (i != text.size()) {
    return std::nullopt;
  }
  qsizetype lead = 0;
  while (lead < result.Digits.size() && result.Digits[lead] == '0')
    ++lead;
  result.Digits.remove(0, lead);
  qsizetype trail = 0;
  while (trail < result.Digits.size() && result.Digits[result.Digits.size() - 1 - trail] == '0')
    ++trail;
  result.Digits.chop(trail);
  result.Exponent = result.Digits.isEmpty() ? 0 : exponent - fraction + trail;
  if (result.Digits.isEmpty())
    result.Negative = false;
  return result;
}

// The shortest text that reads back as the number.
template <typename T> QString ShortestText(T value)
{
  char buffer[64];
  const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value);
  return QString::fromLatin1(buffer, end.ptr - buffer);
}

// Appends the value as an element of an array literal, quoted by the
// product's array rules (every element between double quotes, a backslash
// before a double quote or backslash; NULL bare), so that the server reads
// back exactly the text it would read from a bound value. False for a value
// the text cannot carry as the bound value would: bytes outside a binary
// column, a boolean outside a boolean column, a type that has no text here.
bool AppendArrayElement(QString &array, const QVariant &value, int targetType)
{
  if (!value.isValid() || value.isNull()) {
    array += u"NULL"_s;
    return true;
  }
  // Numbers go through a buffer of their own: no text is made per value.
  char buffer[32];
  const auto appendNumber = [&](auto number) {
    const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, number);
    array += QLatin1StringView(buffer, end.ptr - buffer);
  };
  switch (value.typeId()) {
  case QMetaType::QString: {
    // Runs without a character to escape are appended whole.
    const QStringView text = *static_cast<const QString *>(value.constData());
    array += u'"';
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const char16_t c = text[i].unicode();
      if (c == u'"' || c == u'\\') {
        array += text.sliced(from, i - from);
        array += u'\\';
        from = i;
      }
    }
    array += text.sliced(from);
    array += u'"';
    return true;
  }
  case QMetaType::Int:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::UInt:
  case QMetaType::Long:
  case QMetaType::LongLong:
    appendNumber(value.toLongLong());
    return true;
  case QMetaType::Double: {
    const double number = value.toDouble();
    // The texts the product reads for the doubles that have no digits.
    if (std::isnan(number))
      array += u"NaN"_s;
    else if (std::isinf(number))
      array += number < 0 ? u"-Infinity"_s : u"Infinity"_s;
    else
      appendNumber(number);
    return true;
  }
  case QMetaType::Bool:
    if (targetType != adBoolean)
      return false;
    array += value.toBool() ? u"true"_s : u"false"_s;
    return true;
  case QMetaType::QByteArray:
    if (targetType != adBinary && targetType != adVarBinary && targetType != adLongVarBinary)
      return false;
    // The hex form of a binary value: two backslashes, the element's own
    // escape of the one the product reads.
    array += u"\"\\\\x"_s + QString::fromLatin1(value.toByteArray().toHex()) + u'"';
    return true;
  default:
    return false;
  }
}

// Why a column of the ADO type would not keep the number a text writes (the
// column turns it into a double or a float, which holds another number);
// empty when it keeps it, or the text is no plain number.
QString NumberLoss(const QString &text, int adoType)
{
  if (!AdoTypeIsInteger(adoType) && adoType != adSingle && adoType != adDouble)
    return {};
  const std::optional<TcDecimal> decimal = ParseDecimal(text);
  if (!decimal)
    return {};
  bool ok = false;
  if (AdoTypeIsInteger(adoType)) {
    text.toLongLong(&ok);
    if (ok)
      return {};
  }
  QString kept;
  if (adoType == adSingle) {
    const float number = text.toFloat(&ok);
    kept = std::isfinite(number) ? ShortestText(number) : QString();
  } else {
    const double number = text.toDouble(&ok);
    kept = std::isfinite(number) ? ShortestText(number) : QString();
  }
  if (!kept.isEmpty() && ParseDecimal(kept) == decimal)
    return {};
  return kept.isEmpty() ? u"The column cannot hold the number %1."_s.arg(text)
                        : u"The column would keep the number %1 as %2."_s.arg(text, kept);
}

// An error of a connection that is gone: what the connection itself counts
// as lost, or a driver that says so only in words.
bool ErrorsSayConnectionLost(const QList<AdoError> &errors)
{
  for (const AdoError &error : errors) {
    if (AdoSaysConnectionLost(error))
      return true;
    const QString text = error.Description.toLower();
    for (const char16_t *words :
         {u"server closed the connection", u"connection has been lost", u"connection to server was lost",
          u"no connection to the server", u"terminating connection", u"connection to the database was lost"})
      if (text.contains(QStringView(words)))
        return true;
  }
  return false;
}

// Writes the export's blocks of cells on a thread of its own while the
// caller reads the next ones from the driver, where the driver does not read
// ahead itself: the driver stays on the caller's thread. Blocks are written
// in order; a write that fails ends the writing, and the caller learns it
// at its next hand-over. Where no thread can be started, a block is written
// when it is handed over.
class TcCellWriter
{
public:
  // write(block, written) writes the block's rows, counting in written
  // each row written whole.
  using Write = std::function<void(const AdoCells &, int &)>;

  explicit TcCellWriter(Write write) : m_write(std::move(write))
  {
    try {
      m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error &) {
    }
  }
  ~TcCellWriter() { Finish(); }
  TcCellWriter(const TcCellWriter &) = delete;
  TcCellWriter &operator=(const TcCellWriter &) = delete;

  // Takes the block's rows for writing and leaves an empty block to fill;
  // false once a write failed.
  bool Hand(AdoCells &block)
  {
    if (!m_thread.joinable()) {
      if (!m_failure)
        WriteOne(block);
      return !m_failure;
    }
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return m_full.size() < MaxBlocks || m_failure; });
    if (m_failure)
      return false;
    m_full.push_back(std::move(block));
    if (!m_empty.empty()) {
      block = std::move(m_empty.back());
      m_empty.pop_back();
    } else {
      block = AdoCells();
    }
    lock.unlock();
    m_wake.notify_all();
    return true;
  }

  // Waits until the blocks handed over are written, or the writing failed.
  void Finish()
  {
    if (!m_thread.joinable())
      return;
    {
      const std::lock_guard lock(m_mutex);
      m_ended = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }

  // After Finish: the rows written, and why the writing ended early (null
  // while it did not).
  int Written() const { return m_written; }
  const std::optional<TcException> &Failure() const { return m_failure; }

private:
  static constexpr size_t MaxBlocks = 2;

  void Run()
  {
    for (;;) {
      AdoCells block;
      {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return !m_full.empty() || m_ended; });
        if (m_full.empty())
          return;
        block = std::move(m_full.front());
        m_full.pop_front();
      }
      m_wake.notify_all();
      WriteOne(block);
      const std::lock_guard lock(m_mutex);
      if (m_failure) {
        m_full.clear();
        return;
      }
      // Its room serves a later block.
      m_empty.push_back(std::move(block));
    }
  }

  void WriteOne(const AdoCells &block)
  {
    std::optional<TcException> failure;
    try {
      m_write(block, m_written);
      return;
    } catch (const TcException &error) {
      failure = error;
    } catch (const std::exception &) {
      // Out of memory, most likely.
      failure = TcException(u"Writing the rows failed."_s);
    }
    {
      const std::lock_guard lock(m_mutex);
      m_failure = std::move(failure);
    }
    m_wake.notify_all();
  }

  Write m_write;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<AdoCells> m_full;
  std::vector<AdoCells> m_empty;
  bool m_ended = false;
  int m_written = 0;
  std::optional<TcException> m_failure;
};

} // namespace

QVariant StorageClassLiteralValue(const QString &text)
{
  const qsizetype colon = text.indexOf(u':');
  const QStringView storageClass = QStringView(text).left(colon);
  const QStringView literal = QStringView(text).mid(colon + 1);
  const auto refuse = [&]() -> QVariant {
    throw TcException(u"The value \"%1\" is not a storage class and a literal"_s.arg(text.left(80)));
  };
  if (colon < 0)
    return refuse();
  if (storageClass == u"null")
    return literal == u"NULL" ? QVariant() : refuse();
  if (storageClass == u"integer") {
    bool ok = false;
    const qlonglong number = literal.toLongLong(&ok);
    return ok ? QVariant(number) : refuse();
  }
  if (storageClass == u"real") {
    bool ok = false;
    const double number = literal.toDouble(&ok);
    if (ok)
      return number;
    // SQLite writes an infinity as a number too large for a double.
    const qsizetype exponent = literal.indexOf(u"e+"_s, 0, Qt::CaseInsensitive);
    if (exponent > 0 && literal.mid(exponent + 2).toInt() > 308 && TcDataStream::IsDecimalText(literal))
      return literal.startsWith(u'-') ? -std::numeric_limits<double>::infinity()
                                      : std::numeric_limits<double>::infinity();
    return refuse();
  }
  if (storageClass == u"text") {
    if (literal.size() < 2 || !literal.startsWith(u'\'') || !literal.endsWith(u'\''))
      return refuse();
    QString value = literal.mid(1, literal.size() - 2).toString();
    value.replace(u"''"_s, u"'"_s);
    return value;
  }
  if (storageClass == u"blob") {
    if (literal.size() < 3 || !literal.startsWith(u"X'", Qt::CaseInsensitive) || !literal.endsWith(u'\'') ||
        literal.size() % 2 == 0)
      return refuse();
    const QByteArray hex = literal.mid(2, literal.size() - 3).toLatin1();
    for (const char c : hex)
      if (!std::isxdigit(static_cast<unsigned char>(c)))
        return refuse();
    const QByteArray bytes = QByteArray::fromHex(hex);
    // An empty blob is a value, not a NULL.
    return bytes.isNull() ? QByteArray("") : bytes;
  }
  return refuse();
}

void WriteFieldDefinition(TcDataStream &stream, const TcFieldDefinition &field)
{
  stream.WriteString(field.Name);
  stream.WriteInteger(field.Attributes);
  stream.WriteInteger(field.DefinedSize);
  stream.WriteInteger(field.DataType);
  stream.WriteInteger(field.Precision);
  stream.WriteInteger(field.NumericScale);
  stream.WriteInteger(field.Kind);
}

TcFieldDefinition ReadFieldDefinition(TcDataStream &stream)
{
  TcFieldDefinition field;
  field.Name = stream.ReadString();
  field.Attributes = stream.ReadInteger();
  field.DefinedSize = stream.ReadInteger();
  field.DataType = stream.ReadInteger();
  field.Precision = stream.ReadInteger();
  field.NumericScale = stream.ReadInteger();
  const qint32 kind = stream.ReadInteger();
  if (kind < edkOther || kind > edkBinary)
    Damaged(u"the field \"%1\" has the unknown kind %2"_s.arg(field.Name).arg(kind));
  field.Kind = kind == edkOther ? AdoTypeToDataKind(field.DataType, field.Precision, field.NumericScale)
                                : TeDataKind(kind);
  return field;
}

void SplitDelimiterOption(const QString &option, QString &open, QString &close)
{
  open = ExtractField(option, u',', 0);
  close = CountFields(option, u',') > 1 ? ExtractField(option, u',', 1) : open;
}

QString QuoteIdentifier(const QString &name, const QString &open, const QString &close)
{
  const QString opening = open.isEmpty() ? u"\""_s : open;
  const QString closing = close.isEmpty() ? opening : close;
  QString inner = name;
  inner.replace(closing, closing + closing);
  return opening + inner + closing;
}

// ---- export

bool TcExecute::ExportToStream(const QString &sql, TcDataStream &stream, bool storageClassLiterals,
                               const QStringList &names)
{
  m_errorText.clear();
  m_stopped = false;
  m_rowCount = 0;
  const IdleOnExit idle{this};

  const QString text = Unquote(sql);
  if (text.isEmpty())
    return false;
  if (AdoConnection *ado = Ado())
    ado->Errors().Clear();

  const qint64 start = stream.Position();
  stream.WriteInteger(0);

  const AdoRecordsetPtr recordset = OpenLogged(text);

  bool opened = false;
  if (recordset && (recordset->State() & adStateOpen)) {
    m_state = esFetching;
    // Values are a few bytes each: they reach the file in blocks.
    stream.SetWriteBuffered(true);
    try {
      if (!recordset->Eof()) {
        const AdoFields &fields = recordset->Fields();
        const int count = fields.Count();
        QList<TeDataKind> kinds;
        stream.WriteInteger(count);
        for (int i = 0; i < count; ++i) {
          const AdoField &field = fields.Item(i);
          TcFieldDefinition definition;
          definition.Name = names.size() == count ? names.at(i) : field.Name();
          definition.Attributes = field.Attributes();
          definition.DefinedSize = ClampToInt32(field.DefinedSize());
          definition.DataType = field.Type();
          definition.Precision = qBound(0, field.Precision(), 255);
          definition.NumericScale = qBound(0, field.NumericScale(), 255);
          definition.Kind =
              AdoTypeToDataKind(definition.DataType, definition.Precision, definition.NumericScale);
          WriteFieldDefinition(stream, definition);
          kinds << definition.Kind;
        }
        int reported = 0;
        // Progress per batch; the handler may Stop, which ends the export
        // here with the rows written so far.
        const auto progress = [&] {
          if (m_onProgress && m_rowCount - reported >= ExportProgressRows) {
            reported = m_rowCount;
            m_onProgress(m_rowCount);
          }
        };
        const auto writeRow = [&](const AdoCells &cells, int r) {
          for (int i = 0; i < count; ++i)
            if (storageClassLiterals)
              WriteStorageClassValue(stream, kinds[i], cells.AsVariant(r, i));
            else
              WriteExportCell(stream, kinds[i], cells, r, i);
        };
        AdoCells cells;
        // The driver's next rows arrive while the last ones are written: on
        // its own thread, or else the rows are written on one.
        if (recordset->ReadAhead(true)) {
          while (!m_stopped && recordset->GetCells(cells)) {
            for (int r = 0; r < cells.Rows() && !m_stopped; ++r) {
              writeRow(cells, r);
              ++m_rowCount;
              progress();
            }
          }
        } else {
          TcCellWriter writer([&](const AdoCells &block, int &written) {
            for (int r = 0; r < block.Rows(); ++r) {
              writeRow(block, r);
              ++written;
            }
          });
          // The progress counts the rows handed over, which are all written
          // unless a write fails; the stream the rows written.
          bool writing = true;
          try {
            while (!m_stopped && writing && recordset->GetCells(cells)) {
              const int rows = cells.Rows();
              writing = writer.Hand(cells);
              if (writing) {
                m_rowCount += rows;
                progress();
              }
            }
          } catch (...) {
            // A failed read: the rows before it are written.
            writer.Finish();
            m_rowCount = writer.Written();
            throw;
          }
          writer.Finish();
          m_rowCount = writer.Written();
          if (writer.Failure())
            throw *writer.Failure();
        }
        if (m_onProgress && m_rowCount != reported)
          m_onProgress(m_rowCount);
      }
      stream.SetWriteBuffered(false);
      opened = true;
    } catch (const TcException &failure) {
      // The stream keeps the rows written whole; the export failed.
      AddError(StatementErrorFormat, text, FailureText(ProviderErrors(), failure));
      try {
        stream.SetWriteBuffered(false);
      } catch (const TcException &writing) {
        AddError(StatementErrorFormat, text, writing.Message());
      }
    }
    recordset->Close();
  }

  const qint64 end = stream.Position();
  stream.Seek(start);
  stream.WriteInteger(m_rowCount);
  stream.Seek(end);
  return opened;
}

// ---- import

namespace {

// What the import works out for a block of rows before sending it, on the
// thread that reads the rows, so that it overlaps the server's work on the
// block before: exactly what Insert would work out itself.
struct TsPreparedRows
{
  bool Valid = false;
  // The rows that must not be sent, in order, and why.
  std::vector<std::pair<qsizetype, QString>> Refused;
  // The bulk form's array literals for the leading rows up to the first
  // refused one, and how many rows they carry; Built false when not made.
  bool Built = false;
  QVariantList Arrays;
  qsizetype ArrayRows = 0;
};

// Inserts the rows of one table: one statement prepared once and run for a
// block of rows in one call. A failed call is undone whole (by the driver,
// or by a savepoint of the import's own where the driver keeps nothing or
// keeps the rows before the failing one) and its rows are then run one by
// one, so that exactly the failing rows are logged and the others go in.
class TcTableImport final
{
public:
  // bulkValues, when not empty, is the product's bulk form for these
  // columns: what follows the column list and takes one array literal per
  // column as its parameters.
  TcTableImport(AdoConnection &ado, const QString &table, const QString &tableText,
                const std::vector<TcFieldDefinition> &fields, const QString &insertOverride,
                const QString &bulkValues, int commitInterval, QIODevice *log,
                std::function<QString()> providerErrors)
      : m_ado(ado), m_tableText(tableText), m_fields(fields), m_log(log),
        m_providerErrors(std::move(providerErrors))
  {
    QStringList columns;
    QStringList markers;
    QStringList questions;
    std::vector<int> nullTypes;
    for (int i = 0; i < int(fields.size()); ++i) {
      columns << fields[size_t(i)].Name;
      markers << u":p%1"_s.arg(i + 1);
      questions << u"?"_s;
      nullTypes.push_back(NullParameterType(fields[size_t(i)].Kind));
    }
    const QString head = u"insert into %1 (%2) %3values "_s.arg(
        table, columns.join(u", "_s), insertOverride.isEmpty() ? QString() : insertOverride + u' ');
    m_displayStatement = head + u"("_s + markers.join(u", "_s) + u")"_s;
    const QString values = u"("_s + questions.join(u", "_s) + u")"_s;
    m_single = std::make_unique<AdoBatchCommand>(m_ado, head + values, nullTypes);
    // Several rows per statement: the server parses one statement for them.
    // No more rows than a transaction holds: a short commit interval then
    // still sends one statement per transaction.
    const int rowsPerStatement =
        qBound(1, MaxStatementParameters / int(fields.size()),
               commitInterval >= 1 ? qMin(MaxStatementRows, commitInterval) : MaxStatementRows);
    if (rowsPerStatement > 1) {
      QStringList list;
      for (int r = 0; r < rowsPerStatement; ++r)
        list << values;
      m_multi =
          std::make_unique<AdoBatchCommand>(m_ado, head + list.join(u", "_s), nullTypes, rowsPerStatement);
    }
    if (!bulkValues.isEmpty())
      m_bulk = std::make_unique<AdoBatchCommand>(
          m_ado,
          u"insert into %1 (%2) %3%4"_s.arg(table, columns.join(u", "_s),
                                            insertOverride.isEmpty() ? QString() : insertOverride + u' ',
                                            bulkValues),
          std::vector<int>(fields.size(), adVarWChar));
    m_undo = m_ado.FailureUndo();
  }

  // Rows the import reads and sends at a time.
  int BatchRows() const { return m_bulk ? MaxBulkRows : MaxBatchRows; }

  // The ADO types of the target's columns, by field; a text that such a
  // column would keep as another number is refused.
  void SetTargetTypes(std::vector<int> types) { m_targetTypes = std::move(types); }

  const QString &DisplayStatement() const { return m_displayStatement; }
  bool Failed() const { return m_failed; }
  bool Lost() const { return m_lost; }
  const QString &Reason() const { return m_reason; }

  // Called in every transaction the import begins. A driver that does not
  // say what a failure leaves gets savepoints when the product has them.
  void TransactionBegun()
  {
    m_broken = false;
    if (m_undo == adUndoUnknown)
      m_ownSavepoints = Run(u"savepoint "_s + SavepointName) && Run(u"release savepoint "_s + SavepointName);
  }

  // Works out what Insert needs for the rows before they are sent. Safe on
  // another thread while the import sends other rows: it reads only what
  // stays the same through the import.
  void Prepare(const QList<QVariantList> &rows, TsPreparedRows &prepared) const
  {
    prepared = TsPreparedRows();
    prepared.Valid = true;
    for (qsizetype r = 0; r < rows.size(); ++r)
      if (QString reason = Refusal(rows[r]); !reason.isEmpty())
        prepared.Refused.emplace_back(r, std::move(reason));
    // A driver that keeps nothing of a failed statement sends rows singly.
    if (m_bulk && m_undo != adUndoTransaction) {
      const qsizetype limit = prepared.Refused.empty() ? rows.size() : prepared.Refused.front().first;
      prepared.Built = true;
      if (limit > 0)
        prepared.ArrayRows = BulkArrays(rows, 0, limit, prepared.Arrays);
    }
  }

  // Inserts the rows; the count inserted. Failed rows are logged. Stops when
  // the connection is lost (Lost) or when a failure took the transaction
  // with it (broken: done tells how many rows were dealt with, the failing
  // one included, and Reason why). prepared, when given, is Prepare's for
  // these rows.
  int Insert(const QList<QVariantList> &rows, qsizetype &done, bool &broken,
             const TsPreparedRows *prepared = nullptr)
  {
    broken = false;
    int inserted = 0;
    done = 0;
    if (prepared && !prepared->Valid)
      prepared = nullptr;
    // Each row is judged once: the first refused row at or after done, and
    // why (rows.size() when there is none further on).
    qsizetype refused = -1;
    QString refusal;
    size_t nextRefused = 0;
    while (done < rows.size()) {
      if (refused < done && prepared) {
        while (nextRefused < prepared->Refused.size() && prepared->Refused[nextRefused].first < done)
          ++nextRefused;
        const bool any = nextRefused < prepared->Refused.size();
        refused = any ? prepared->Refused[nextRefused].first : rows.size();
        refusal = any ? prepared->Refused[nextRefused].second : QString();
      } else if (refused < done) {
        refusal.clear();
        for (refused = done; refused < rows.size(); ++refused)
          if (!(refusal = Refusal(rows[refused])).isEmpty())
            break;
      }
      if (refused == done) {
        LogRow(rows[done], refusal, {});
        ++done;
        continue;
      }
      // Where a failed call may leave some of its rows, rows go singly.
      const bool singly = m_undo == adUndoTransaction || (m_undo == adUndoUnknown && !m_ownSavepoints);
      const qsizetype limit = singly ? 1 : refused - done;
      qsizetype count = 0;
      bool called = false;
      if (m_bulk && !singly) {
        QList<QVariantList> arrays(1);
        if (done == 0 && prepared && prepared->Built) {
          count = prepared->ArrayRows;
          arrays[0] = prepared->Arrays;
        } else {
          count = BulkArrays(rows, done, limit, arrays[0]);
        }
        if (count > 0)
          called = Call(*m_bulk, arrays, 0, 1);
      }
      if (count == 0) {
        AdoBatchCommand *command = m_multi.get();
        count = command ? command->CallRows(rows, done, qMin(limit, command->RowsPerSet())) : 0;
        if (count == 0) {
          command = m_single.get();
          count = command->CallRows(rows, done, limit);
        }
        called = Call(*command, rows, done, count);
      }
      if (called) {
        inserted += int(count);
        done += count;
        continue;
      }
      if (m_lost || (broken = m_broken))
        return inserted;
      // The call left nothing: its rows one by one.
      for (qsizetype r = done; r < done + count; ++r) {
        if (Call(*m_single, rows, r, 1)) {
          ++inserted;
          continue;
        }
        if (m_lost)
          return inserted;
        LogRow(rows[r], m_lastFailure, m_lastErrors);
        if ((broken = m_broken)) {
          done = r + 1;
          return inserted;
        }
      }
      done += count;
    }
    return inserted;
  }

private:
  // The leading rows from rows[first], at most limit, as one array literal
  // per column; how many. Ends before a row with a value the literal cannot
  // carry (0 when the first has one), and past MaxBulkChars.
  qsizetype BulkArrays(const QList<QVariantList> &rows, qsizetype first, qsizetype limit,
                       QVariantList &arrays) const
  {
    const int columns = int(m_fields.size());
    std::vector<QString> texts(size_t(columns), u"{"_s);
    std::vector<qsizetype> kept(size_t(columns), 1);
    qsizetype count = 0;
    qsizetype chars = 0;
    for (qsizetype r = first; r < rows.size() && count < limit && chars < MaxBulkChars; ++r) {
      const QVariantList &row = rows[r];
      bool carried = true;
      for (int c = 0; c < columns && carried; ++c) {
        QString &text = texts[size_t(c)];
        if (count > 0)
          text += u',';
        const int target = size_t(c) < m_targetTypes.size() ? m_targetTypes[size_t(c)] : adEmpty;
        carried = AppendArrayElement(text, row.at(c), target);
      }
      if (!carried) {
        // The row stays out: each literal back to where it was.
        for (int c = 0; c < columns; ++c)
          texts[size_t(c)].truncate(kept[size_t(c)]);
        break;
      }
      chars = 0;
      for (int c = 0; c < columns; ++c) {
        kept[size_t(c)] = texts[size_t(c)].size();
        chars += kept[size_t(c)];
      }
      ++count;
    }
    arrays.clear();
    for (QString &text : texts) {
      text += u'}';
      arrays << QVariant(std::move(text));
    }
    return count;
  }

  QString Refusal(const QVariantList &row) const
  {
    for (qsizetype i = 0; i < row.size(); ++i) {
      const QVariant &value = row.at(i);
      QString reason =
          m_single->Refusal(value, size_t(i) < m_targetTypes.size() ? m_targetTypes[size_t(i)] : adEmpty);
      if (reason.isEmpty() && size_t(i) < m_targetTypes.size() && value.typeId() == QMetaType::QString)
        reason = NumberLoss(value.toString(), m_targetTypes[size_t(i)]);
      if (!reason.isEmpty())
        return reason;
    }
    return {};
  }

  // One call; false when it failed, with nothing of it left in the database
  // unless the transaction went with it (m_broken) or the connection (m_lost).
  bool Call(AdoBatchCommand &command, const QList<QVariantList> &rows, qsizetype first, qsizetype count)
  {
    // SQLite keeps the statements before a failing one of a parameter array:
    // a savepoint makes the call whole again; a single statement is undone
    // by SQLite itself.
    const bool marked = (m_ownSavepoints || m_undo == adUndoNothing ||
                         (m_undo == adUndoRow && count > command.RowsPerSet())) &&
                        Run(u"savepoint "_s + SavepointName);
    try {
      command.Execute(rows, first, count);
      if (marked)
        Run(u"release savepoint "_s + SavepointName);
      return true;
    } catch (const TcException &failure) {
      m_lastErrors = m_ado.Errors().Items();
      m_lastFailure = failure.Message();
      if (ErrorsSayConnectionLost(m_lastErrors)) {
        m_lost = true;
        m_reason = m_lastFailure;
        return false;
      }
      if (m_undo == adUndoTransaction || TransactionUnusable(m_lastErrors)) {
        m_broken = true;
        m_reason = m_lastFailure;
        return false;
      }
      if (marked && !(Run(u"rollback to savepoint "_s + SavepointName) &&
                      Run(u"release savepoint "_s + SavepointName))) {
        m_broken = true;
        m_reason = m_lastFailure;
      }
      return false;
    }
  }

  // SQLSTATE class 25: an earlier failure left the transaction aborted, and
  // committing it would silently roll it back.
  static bool TransactionUnusable(const QList<AdoError> &errors)
  {
    for (const AdoError &error : errors)
      if (error.SQLState.startsWith(u"25"_s))
        return true;
    return false;
  }

  bool Run(const QString &sql)
  {
    try {
      m_ado.Execute(sql);
      return true;
    } catch (const TcException &) {
      if (ErrorsSayConnectionLost(m_ado.Errors().Items()))
        m_lost = true;
      m_ado.Errors().Clear();
      return false;
    }
  }

  void LogRow(const QVariantList &row, const QString &message, const QList<AdoError> &errors)
  {
    m_failed = true;
    QString description;
    for (int i = 0; i < int(m_fields.size()); ++i)
      description += u"\r\np%1: %2"_s.arg(i + 1).arg(LogValueText(row.at(i)));
    const QString detail = message + u"\r\n"_s + m_displayStatement + u"\r\n"_s + description;
    m_ado.Errors().Replace(errors);
    Write(FillMessage(u"[%1]\\n%2\\n%3\\n"_s, m_tableText, detail, m_providerErrors()));
  }

  void Write(const QString &block)
  {
    if (m_log && !block.isEmpty())
      // Each block is trimmed; a line break keeps the next one apart.
      m_log->write((block + u"\r\n"_s).toUtf8());
  }

  AdoConnection &m_ado;
  QString m_tableText;
  const std::vector<TcFieldDefinition> &m_fields;
  QIODevice *m_log;
  std::function<QString()> m_providerErrors;
  std::vector<int> m_targetTypes;
  std::unique_ptr<AdoBatchCommand> m_single;
  std::unique_ptr<AdoBatchCommand> m_multi;
  std::unique_ptr<AdoBatchCommand> m_bulk;
  QString m_displayStatement;
  int m_undo = adUndoUnknown;
  bool m_ownSavepoints = false;
  bool m_failed = false;
  bool m_broken = false;
  bool m_lost = false;
  QString m_reason;
  QString m_lastFailure;
  QList<AdoError> m_lastErrors;
};

// The ADO types of the table's columns as its own result describes them;
// none when the table cannot be read (the insert then says why).
std::vector<int> TargetColumnTypes(AdoConnection &ado, const QString &table,
                                   const std::vector<TcFieldDefinition> &fields)
{
  QStringList columns;
  for (const TcFieldDefinition &field : fields)
    columns << field.Name;
  std::vector<int> types;
  try {
    const AdoRecordsetPtr result =
        ado.Execute(u"select %1 from %2 where 1 = 0"_s.arg(columns.join(u", "_s), table));
    if (result && (result->State() & adStateOpen)) {
      for (int i = 0; i < result->Fields().Count() && i < int(fields.size()); ++i)
        types.push_back(result->Fields().Item(i).Type());
      result->Close();
    }
  } catch (const TcException &) {
    ado.Errors().Clear();
    types.clear();
  }
  return types;
}

// The definition options of the product's bulk insert: the values that
// follow the column list, with one column form per column in place of its
// "%s"; a column's form, with the column's type in place of its "%s"; and
// the statement that names the table's columns with the types their forms
// take (its "%s" the table as a string literal; NULL for a column the form
// cannot carry).
inline constexpr char16_t BulkInsertOption[] = u"Bulk Insert";
inline constexpr char16_t BulkInsertColumnOption[] = u"Bulk Insert Column";
inline constexpr char16_t BulkInsertTypesOption[] = u"Bulk Insert Types";

// The product's bulk form for the named columns of the table; empty when the
// definition has none, or the types cannot be read or one column cannot be
// carried (the import then inserts rows as values).
QString BulkValues(AdoConnection &ado, const TcMetaData *definition, const QString &table,
                   const QStringList &names)
{
  if (!definition)
    return {};
  const QString values = definition->GetOption(QString::fromUtf16(BulkInsertOption)).trimmed();
  const QString column = definition->GetOption(QString::fromUtf16(BulkInsertColumnOption)).trimmed();
  QString types = definition->GetOption(QString::fromUtf16(BulkInsertTypesOption)).trimmed();
  if (values.isEmpty() || column.isEmpty() || types.isEmpty())
    return {};
  QString literal = table;
  literal.replace(u'\'', u"''"_s);
  types.replace(u"%s"_s, u'\'' + literal + u'\'');
  QHash<QString, QString> typeOf;
  try {
    const AdoRecordsetPtr result = ado.Execute(types);
    if (!result || !(result->State() & adStateOpen) || result->Fields().Count() < 2)
      return {};
    for (const QVariantList &row : result->GetRows())
      typeOf.insert(row.at(0).toString(), row.at(1).isNull() ? QString() : row.at(1).toString());
    result->Close();
  } catch (const TcException &) {
    ado.Errors().Clear();
    return {};
  }
  QStringList forms;
  for (const QString &name : names) {
    // The server's own rendering of the type, quoted where it needs it.
    const QString type = typeOf.value(name);
    if (type.isEmpty())
      return {};
    forms << QString(column).replace(u"%s"_s, type);
  }
  return QString(values).replace(u"%s"_s, forms.join(u", "_s));
}

// Reads the stream's rows on a thread of its own, a block or two ahead of
// the import, and prepares each block for sending, so that decoding and
// preparing the next rows overlaps sending the last ones. Rows come out in
// their order; a failure comes after the rows before it. Where no thread can
// be started, rows are read when they are taken.
class TcStreamRowReader
{
public:
  using Preparer = std::function<void(const QList<QVariantList> &, TsPreparedRows &)>;

  // A block holds the rows the import will take at once while no row
  // fails: at most blockRows, and no more than the commit interval
  // (interval, when 1 or more) leaves in the transaction.
  TcStreamRowReader(TcDataStream &stream, const std::vector<TcFieldDefinition> &fields,
                    const std::vector<bool> &sent, qint32 rows, int blockRows, int interval, Preparer prepare)
      : m_stream(stream), m_fields(fields), m_sent(sent), m_rows(rows), m_blockRows(blockRows),
        m_interval(interval), m_prepare(std::move(prepare))
  {
    try {
      m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error &) {
    }
  }
  ~TcStreamRowReader()
  {
    {
      const std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
      m_thread.join();
  }
  Q_DISABLE_COPY_MOVE(TcStreamRowReader)

  // Fills the empty batch with up to wanted rows of one block, with the
  // block's preparation when they are the whole block (else prepared is not
  // Valid); false, with why, when the stream failed after the rows taken.
  bool Take(int wanted, QList<QVariantList> &batch, TsPreparedRows &prepared, QString &failure)
  {
    prepared = TsPreparedRows();
    if (!m_thread.joinable()) {
      failure = ReadRows(qMin(wanted, m_rows - m_read), batch, std::numeric_limits<qint64>::max());
      m_read += qint32(batch.size());
      if (failure.isEmpty() && m_prepare)
        m_prepare(batch, prepared);
      return failure.isEmpty();
    }
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_blocks.empty() || m_ended; });
    if (m_blocks.empty()) {
      failure = m_failure;
      return failure.isEmpty();
    }
    TsBlock &front = m_blocks.front();
    const qsizetype count = qMin<qsizetype>(wanted, front.Rows.size() - m_frontAt);
    const bool whole = m_frontAt == 0 && count == front.Rows.size();
    if (whole) {
      batch = std::move(front.Rows);
      prepared = std::move(front.Prepared);
    } else {
      for (qsizetype r = 0; r < count; ++r)
        batch << std::move(front.Rows[m_frontAt++]);
    }
    if (whole || m_frontAt == front.Rows.size()) {
      m_blocks.pop_front();
      m_frontAt = 0;
      m_changed.notify_all();
    }
    return true;
  }

private:
  struct TsBlock
  {
    QList<QVariantList> Rows;
    TsPreparedRows Prepared;
  };

  // Blocks wait for the import while this many are read; a block also ends
  // past BlockBytes of the stream, so that large values are not held many
  // times over.
  static constexpr size_t MaxBlocks = 2;
  static constexpr qint64 BlockBytes = 8 << 20;

  // Reads up to count rows into rows; what went wrong, or empty.
  QString ReadRows(qint32 count, QList<QVariantList> &rows, qint64 bytes)
  {
    const int fieldCount = int(m_fields.size());
    rows.reserve(rows.size() + count);
    try {
      const qint64 start = m_stream.Position();
      for (qint32 r = 0; r < count && m_stream.Position() - start < bytes; ++r) {
        QVariantList row;
        row.reserve(fieldCount);
        for (size_t f = 0; f < m_fields.size(); ++f) {
          qint16 tag = 0;
          QVariant value = m_stream.ReadValue(&tag);
          if (!m_sent[f])
            continue;
          // A binary marker stands for content that was not stored: the
          // column gets NULL, not an empty value.
          if (tag == edkBinary)
            row.emplace_back();
          else if (tag == TcDataStream::TagDecimalText || tag == edkDateTime)
            row << ParameterValue(m_fields[f], tag, value);
          else
            row << std::move(value);
        }
        rows << std::move(row);
      }
    } catch (const TcException &failure) {
      return failure.Message();
    }
    return {};
  }

  void Run()
  {
    qint32 read = 0;
    int sinceCommit = 0;
    QString failure;
    while (read < m_rows && failure.isEmpty()) {
      // The rows the import asks for next, counted as it counts them.
      int wanted = qMin(m_blockRows, m_rows - read);
      if (m_interval >= 1)
        wanted = qMax(1, qMin(wanted, m_interval - sinceCommit));
      TsBlock block;
      failure = ReadRows(wanted, block.Rows, BlockBytes);
      read += qint32(block.Rows.size());
      sinceCommit += int(block.Rows.size());
      if (m_interval >= 1 && sinceCommit >= m_interval)
        sinceCommit = 0;
      if (m_prepare && !block.Rows.isEmpty())
        m_prepare(block.Rows, block.Prepared);
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [this] { return m_blocks.size() < MaxBlocks || m_stop; });
      if (m_stop)
        return;
      if (!block.Rows.isEmpty())
        m_blocks.push_back(std::move(block));
      m_changed.notify_all();
    }
    const std::lock_guard lock(m_mutex);
    m_failure = failure;
    m_ended = true;
    m_changed.notify_all();
  }

  TcDataStream &m_stream;
  const std::vector<TcFieldDefinition> &m_fields;
  const std::vector<bool> &m_sent;
  const qint32 m_rows;
  const int m_blockRows;
  const int m_interval;
  const Preparer m_prepare;
  qint32 m_read = 0; // taken without a thread
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<TsBlock> m_blocks;
  qsizetype m_frontAt = 0;
  QString m_failure;
  bool m_ended = false;
  bool m_stop = false;
};

} // namespace

namespace {

// What precedes the rows of a table data stream, as the import reads it.
struct TsStreamHead
{
  qint32 Rows = 0;
  std::vector<TcFieldDefinition> Fields; // their names quoted
  // Columns the table computes itself are read from the stream and not sent.
  std::vector<bool> Sent;
  std::vector<TcFieldDefinition> Inserted;
  QStringList InsertedNames; // as the stream has them
};

// Fills head as it reads: a damaged field definition leaves the row count
// read.
void ReadStreamHead(TcDataStream &stream, TsStreamHead &head, const QStringList &leftOut,
                    const QString &columnOpen, const QString &columnClose)
{
  head.Rows = stream.ReadInteger();
  if (head.Rows < 0)
    Damaged(u"the row count %1 is negative"_s.arg(head.Rows));
  if (head.Rows == 0)
    return;
  const qint32 count = stream.ReadInteger();
  if (count < 1 || count > MaxStreamFields)
    Damaged(u"a field count of %1 is not possible"_s.arg(count));
  for (qint32 i = 0; i < count; ++i) {
    head.Fields.push_back(ReadFieldDefinition(stream));
    TcFieldDefinition &field = head.Fields.back();
    head.Sent.push_back(!leftOut.contains(field.Name));
    if (head.Sent.back())
      head.InsertedNames << field.Name;
    field.Name = QuoteIdentifier(field.Name, columnOpen, columnClose);
    if (head.Sent.back())
      head.Inserted.push_back(field);
  }
  if (head.Inserted.empty())
    throw TcException(u"Every column of the stream is one the table computes; no row can be inserted."_s);
}

// Every row is read and checked before the first is written: a stream
// damaged anywhere imports nothing. The stream is left at the first row.
void CheckStreamRows(TcDataStream &stream, qint32 rows, size_t fields)
{
  const qint64 rowsStart = stream.Position();
  for (qint32 r = 0; r < rows; ++r)
    for (size_t f = 0; f < fields; ++f)
      stream.SkipValue();
  if (stream.Position() != stream.Device()->size())
    Damaged(u"%1 bytes follow the last of its %2 rows"_s.arg(stream.Device()->size() - stream.Position())
                .arg(rows));
  stream.Seek(rowsStart);
}

} // namespace

void TcExecute::ImportFromStream(const QString &tableName, TcDataStream *stream, const TcMetaData *definition,
                                 QIODevice *log, TcImportResult &result)
{
  ImportFromStream(QStringList{tableName}, stream, definition, log, result);
}

void TcExecute::ImportFromStream(const QStringList &tableName, TcDataStream *stream,
                                 const TcMetaData *definition, QIODevice *log, TcImportResult &result)
{
  m_errorText.clear();
  result = TcImportResult();
  QString columnOpen, columnClose, tableOpen, tableClose;
  if (definition) {
    SplitDelimiterOption(definition->GetOption(u"Column Name Delimiter"_s), columnOpen, columnClose);
    SplitDelimiterOption(definition->GetOption(u"Table Name Delimiter"_s), tableOpen, tableClose);
  }
  if (!stream)
    return;

  m_stopped = false;
  const IdleOnExit idle{this};

  AdoConnection *ado = Ado();
  if (columnOpen.isEmpty() && ado)
    columnOpen = columnClose = ado->IdentifierQuote();
  if (tableOpen.isEmpty()) {
    tableOpen = columnOpen;
    tableClose = columnClose;
  }
  QStringList tableParts;
  for (const QString &part : tableName)
    tableParts << QuoteIdentifier(part, tableOpen, tableClose);
  const QString table = tableParts.join(u'.');
  const QString tableText = tableName.join(u'.');

  auto fail = [&](const QString &message) {
    const QString block = FillMessage(StatementErrorFormat, tableText, message);
    if (log)
      log->write((block + u"\r\n"_s).toUtf8());
    if (!m_errorText.isEmpty())
      m_errorText += u"\r\n"_s;
    m_errorText += block;
  };

  if (!ado || !ado->IsOpen() || !m_connection) {
    fail(u"Not connected."_s);
    return;
  }

  TsStreamHead head;
  try {
    stream->Reset();
    ado->Errors().Clear();
    ReadStreamHead(*stream, head, m_leftOutColumns, columnOpen, columnClose);
    result.RowsInStream = head.Rows;
  } catch (const TcException &failure) {
    result.RowsInStream = qMax(0, head.Rows);
    fail(failure.Message());
    return;
  }
  if (result.RowsInStream == 0) {
    result.Succeeded = true;
    return;
  }
  try {
    CheckStreamRows(*stream, result.RowsInStream, head.Fields.size());
  } catch (const TcException &failure) {
    fail(failure.Message() + u"; none of its rows was imported."_s);
    return;
  }
  const std::vector<TcFieldDefinition> &fields = head.Fields;
  const std::vector<bool> &sent = head.Sent;
  const std::vector<TcFieldDefinition> &inserted = head.Inserted;
  const QStringList &insertedNames = head.InsertedNames;

  // The product's form for inserting values into identity columns.
  const QString insertOverride =
      definition ? definition->GetOption(u"Insert Override"_s).trimmed() : QString();
  TcTableImport import(*ado, table, tableText, inserted, insertOverride,
                       BulkValues(*ado, definition, table, insertedNames), m_commitInterval, log,
                       [this] { return ProviderErrors(); });
  // By inserted column: the values of a row are those sent.
  import.SetTargetTypes(TargetColumnTypes(*ado, table, inserted));
  const bool callers = m_inCallersTransaction;
  if (callers ? !m_connection->InTransaction() : !m_connection->BeginTrans()) {
    fail(callers ? u"No transaction is open to import the rows in."_s : m_connection->LastError());
    return;
  }
  import.TransactionBegun();

  // Inside the caller's transaction nothing is committed here.
  const int interval = callers ? 0 : m_commitInterval;
  int committed = 0;
  int pending = 0;
  int read = 0;
  bool damaged = false;
  bool commitFailed = false;
  bool lost = false;

  // Rows count once the server confirmed their commit: a failed commit takes
  // them back.
  auto commit = [&]() -> bool {
    if (m_connection->CommitTrans()) {
      committed += pending;
      pending = 0;
      return true;
    }
    const QString reason = m_connection->LastError();
    m_connection->RollbackTrans();
    pending = 0;
    commitFailed = true;
    lost = lost || ErrorsSayConnectionLost(ado->Errors().Items());
    fail(reason);
    return false;
  };

  QList<QVariantList> batch;
  TsPreparedRows prepared;
  bool abandoned = false;
  TcStreamRowReader reader(
      *stream, fields, sent, result.RowsInStream, import.BatchRows(), interval,
      [&import](const QList<QVariantList> &rows, TsPreparedRows &ready) { import.Prepare(rows, ready); });
  while (read < result.RowsInStream && !damaged && !lost && !abandoned) {
    int wanted = qMin(import.BatchRows(), result.RowsInStream - read);
    if (interval >= 1)
      wanted = qMax(1, qMin(wanted, interval - pending));
    batch.clear();
    QString failure;
    if (!reader.Take(wanted, batch, prepared, failure)) {
      damaged = true;
      fail(failure);
    } else if (batch.isEmpty()) {
      damaged = true;
      fail(u"Damaged data stream: it ends after %1 of its %2 rows"_s.arg(read).arg(result.RowsInStream));
    }
    read += int(batch.size());
    for (qsizetype first = 0, stuck = 0; first < batch.size();) {
      qsizetype done = 0;
      bool broken = false;
      const QList<QVariantList> rest = first ? batch.mid(first) : batch;
      pending += import.Insert(rest, done, broken, first ? nullptr : &prepared);
      first += done;
      if (import.Lost()) {
        // Nothing since the last commit is confirmed; the connection is gone.
        lost = true;
        fail(u"The connection was lost; %1 rows since the last commit are not confirmed: %2"_s.arg(pending)
                 .arg(import.Reason()));
        pending = 0;
        m_connection->RollbackTrans();
        break;
      }
      if (!broken)
        break;
      if (callers) {
        // The caller's transaction is gone with the rows of the tables
        // before this one: the caller rolls it back.
        fail(u"The transaction broke: %1"_s.arg(import.Reason()));
        pending = 0;
        abandoned = true;
        break;
      }
      // The rows since the last commit went with the transaction: roll it
      // back, say so, and go on in a new one.
      fail(u"%1 rows since the last commit were rolled back: %2"_s.arg(pending).arg(import.Reason()));
      m_connection->RollbackTrans();
      pending = 0;
      stuck = done ? 0 : stuck + 1;
      if (stuck > 1 || !m_connection->BeginTrans()) {
        abandoned = true;
        break;
      }
      import.TransactionBegun();
    }
    if (lost || abandoned)
      break;
    if (interval >= 1 && pending >= interval) {
      if (!commit() && lost)
        break;
      if (m_onProgress)
        m_onProgress(committed);
      if (!m_connection->BeginTrans()) {
        fail(m_connection->LastError());
        break;
      }
      import.TransactionBegun();
      if (m_stopped)
        break;
    }
  }
  if (callers) {
    // Confirmed or taken back by the caller's commit.
    committed += pending;
    pending = 0;
  } else {
    if (m_connection->InTransaction() && !lost)
      commit();
    if (m_connection->InTransaction())
      m_connection->RollbackTrans();
  }
  if (m_onProgress)
    m_onProgress(committed);
  result.RowsInserted = committed;
  result.Succeeded = !damaged && !commitFailed && !lost && !abandoned && !import.Failed() &&
                     committed == result.RowsInStream;
}
