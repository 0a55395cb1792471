#include "foundation/DataStream.h"

#include "platform/Exception.h"

#include <QBuffer>
#include <QIODevice>
#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QDate &dayZero()
{
  static const QDate day(1899, 12, 30);
  return day;
}

constexpr qint64 MsecsPerDay = 86400000;
// 0001-01-01 and the day after 9999-12-31, the range of the stored date-times.
constexpr double FirstDay = -693593.0;
constexpr double EndDay = 2958466.0;
// Large payloads are read in pieces, so a damaged length never allocates more
// than the bytes actually there.
constexpr qint64 ReadChunk = 1 << 20;
// How much is read ahead from a device that can seek.
constexpr qsizetype AheadBytes = 64 << 10;

const char *tagName(qint16 tag)
{
  switch (tag) {
  case edkNull:
    return "null";
  case edkString:
    return "string";
  case edkInteger:
    return "integer";
  case edkDateTime:
    return "date-time";
  case edkBoolean:
    return "boolean";
  case edkFloat:
    return "float";
  case edkBinary:
    return "binary marker";
  case TcDataStream::TagInteger64:
    return "64-bit integer";
  case TcDataStream::TagBinaryContent:
    return "binary";
  case TcDataStream::TagDecimalText:
    return "decimal";
  case TcDataStream::TagDateTimeText:
    return "date-time text";
  case TcDataStream::TagWideText:
    return "wide string";
  default:
    return "unknown";
  }
}

[[noreturn]] void damaged(const QString &what)
{
  throw TcException(u"Damaged data stream: "_s + what);
}

bool storable(const QDateTime &value)
{
  if (!value.isValid())
    return false;
  const double days = TcDataStream::DateTimeToDays(value);
  return days > FirstDay - 1 && days < EndDay;
}

bool isNullValue(const QVariant &value)
{
  return !value.isValid() || value.isNull();
}

bool hasUnpairedSurrogate(const QString &text)
{
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
      ++i;
    else if (c.isSurrogate())
      return true;
  }
  return false;
}

} // namespace

TcDataStream::TcDataStream(QIODevice *device) : m_device(device) {}

TcDataStream::~TcDataStream()
{
  DropAhead();
  // A buffering writer has flushed already; nothing may be thrown here.
  try {
    Flush();
  } catch (const TcException &) {
  }
}

void TcDataStream::Reset()
{
  Seek(0);
}

qint64 TcDataStream::Position() const
{
  return m_device->pos() - Unread() + m_pendingSize;
}

void TcDataStream::Seek(qint64 position)
{
  Flush();
  m_aheadAt = m_aheadEnd = 0;
  if (!m_device->seek(position))
    throw TcException(u"Cannot move to byte %1 of the data stream"_s.arg(position));
}

void TcDataStream::DropAhead()
{
  if (Unread() == 0) {
    m_aheadAt = m_aheadEnd = 0;
    return;
  }
  // Only a device that can seek is read ahead.
  const qint64 position = Position();
  m_aheadAt = m_aheadEnd = 0;
  m_device->seek(position);
}

bool TcDataStream::Ensure(qsizetype n)
{
  if (Unread() >= n)
    return true;
  Flush();
  if (m_ahead.size() < AheadBytes)
    m_ahead.resize(AheadBytes);
  char *data = m_ahead.data();
  const qsizetype unread = Unread();
  if (m_aheadAt > 0) {
    std::memmove(data, data + m_aheadAt, size_t(unread));
    m_aheadAt = 0;
    m_aheadEnd = unread;
  }
  // A sequential device is read no further than asked: what follows the
  // stream there may belong to someone else.
  const bool sequential = m_device->isSequential();
  while (m_aheadEnd < n) {
    const qint64 want = sequential ? n - m_aheadEnd : AheadBytes - m_aheadEnd;
    const qint64 got = m_device->read(data + m_aheadEnd, want);
    if (got <= 0)
      return false;
    m_aheadEnd += qsizetype(got);
  }
  return true;
}

// Writers

QString WriteFailureReason(const QIODevice &device, int code)
{
  // A buffered file whose buffer could not be written out reports no reason
  // of its own ("Unknown error"); the system's is in errno then.
  static const QString noReason = QBuffer().errorString();
  const QString reason = device.errorString();
  if ((reason.isEmpty() || reason == noReason) && code != 0)
    return QString::fromLocal8Bit(std::strerror(code));
  return reason;
}

void TcDataStream::SetWriteBuffered(bool buffered)
{
  if (!buffered)
    Flush();
  m_writeBuffered = buffered;
  if (buffered && m_pending.size() < AheadBytes * 2)
    m_pending.resize(AheadBytes * 2);
  m_pendingData = buffered ? m_pending.data() : nullptr;
  m_pendingRoom = buffered ? AheadBytes : 0;
}

void TcDataStream::Flush()
{
  if (m_pendingSize == 0)
    return;
  // The bytes leave the stream whether or not the device takes them.
  const qsizetype size = std::exchange(m_pendingSize, 0);
  errno = 0;
  if (m_device->write(m_pending.constData(), size) != size)
    WriteFailed(errno);
}

void TcDataStream::WriteFailed(int code)
{
  const QString message = u"Cannot write the data stream: %1"_s.arg(WriteFailureReason(*m_device, code));
  if (m_writeFailure.isEmpty())
    m_writeFailure = message;
  throw TcException(message);
}

void TcDataStream::WriteBytesFurther(const char *data, qint64 size)
{
  if (Unread() > 0)
    DropAhead();
  if (m_writeBuffered && size < AheadBytes) {
    // Copied into room made once: a value costs a copy of its few bytes.
    if (size > 0)
      std::memcpy(m_pendingData + m_pendingSize, data, size_t(size));
    m_pendingSize += qsizetype(size);
    if (m_pendingSize >= AheadBytes)
      Flush();
    return;
  }
  Flush();
  errno = 0;
  if (size > 0 && m_device->write(data, size) != size)
    WriteFailed(errno);
}

template <typename T> void TcDataStream::WriteNumber(T value)
{
  const T little = qToLittleEndian(value);
  WriteBytes(reinterpret_cast<const char *>(&little), sizeof little);
}

void TcDataStream::WriteTag(qint16 tag)
{
  WriteNumber<qint16>(tag);
}

void TcDataStream::WriteInteger(qint32 value)
{
  WriteTag(edkInteger);
  WriteNumber<qint32>(value);
}

void TcDataStream::WriteInteger64(qint64 value)
{
  if (value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max()) {
    WriteInteger(qint32(value));
    return;
  }
  WriteTag(TagInteger64);
  WriteNumber<qint64>(value);
}

void TcDataStream::WriteUtf8(qint16 tag, const QString &value)
{
  const QByteArray bytes = value.toUtf8();
  if (bytes.size() > std::numeric_limits<qint32>::max())
    throw TcException(u"A text of %1 bytes is too long for the data stream"_s.arg(bytes.size()));
  WriteTag(tag);
  WriteNumber<qint32>(qint32(bytes.size()));
  WriteBytes(bytes.constData(), bytes.size());
}

void TcDataStream::WriteUtf8Text(qint16 tag, QByteArrayView utf8)
{
  if (utf8.size() > std::numeric_limits<qint32>::max())
    throw TcException(u"A text of %1 bytes is too long for the data stream"_s.arg(utf8.size()));
  WriteTag(tag);
  WriteNumber<qint32>(qint32(utf8.size()));
  WriteBytes(utf8.data(), utf8.size());
}

void TcDataStream::WriteString(const QString &value)
{
  if (!hasUnpairedSurrogate(value)) {
    WriteUtf8(edkString, value);
    return;
  }
  // UTF-8 would turn the surrogate into a replacement character.
  if (value.size() > std::numeric_limits<qint32>::max() / 2)
    throw TcException(u"A text of %1 characters is too long for the data stream"_s.arg(value.size()));
  WriteTag(TagWideText);
  WriteNumber<qint32>(qint32(value.size()));
  for (const QChar c : value)
    WriteNumber<quint16>(c.unicode());
}

void TcDataStream::WriteDecimalText(const QString &value)
{
  if (!IsDecimalText(value))
    throw TcException(u"\"%1\" is no decimal number for the data stream"_s.arg(value));
  WriteUtf8(TagDecimalText, value);
}

void TcDataStream::WriteDateTimeText(const QString &value)
{
  if (!IsDateTimeText(value))
    throw TcException(u"\"%1\" is no date or time for the data stream"_s.arg(value));
  WriteUtf8(TagDateTimeText, value);
}

void TcDataStream::WriteDateTime(const QDateTime &value)
{
  if (!storable(value))
    throw TcException(u"The date-time \"%1\" cannot be written to the data stream"_s.arg(
        value.toString(Qt::ISODateWithMs)));
  WriteTag(edkDateTime);
  quint64 bits = 0;
  const double days = DateTimeToDays(value);
  std::memcpy(&bits, &days, sizeof bits);
  WriteNumber<quint64>(bits);
}

void TcDataStream::WriteBoolean(bool value)
{
  WriteTag(edkBoolean);
  const char byte = value ? 1 : 0;
  WriteBytes(&byte, 1);
}

void TcDataStream::WriteFloat(double value)
{
  WriteTag(edkFloat);
  quint64 bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  WriteNumber<quint64>(bits);
}

void TcDataStream::WriteBinaryMarker()
{
  WriteTag(edkBinary);
}

void TcDataStream::WriteBinary(const QByteArray &value)
{
  if (value.size() > std::numeric_limits<qint32>::max())
    throw TcException(u"A binary value of %1 bytes is too long for the data stream"_s.arg(value.size()));
  WriteTag(TagBinaryContent);
  WriteNumber<qint32>(qint32(value.size()));
  WriteBytes(value.constData(), value.size());
}

void TcDataStream::WriteValue(TeDataKind kind, const QVariant &value)
{
  if (isNullValue(value)) {
    WriteTag(edkNull);
    return;
  }
  // A value that its kind's tag cannot carry travels as its text, never as
  // a made-up number.
  const bool text = value.typeId() == QMetaType::QString;
  switch (kind) {
  case edkString:
  case edkText:
    WriteString(value.toString());
    return;
  case edkInteger: {
    bool ok = false;
    qint64 number = 0;
    if (value.typeId() == QMetaType::ULongLong) {
      const qulonglong unsignedNumber = value.toULongLong();
      ok = unsignedNumber <= qulonglong(std::numeric_limits<qint64>::max());
      number = qint64(unsignedNumber);
    } else {
      number = value.toString().trimmed().toLongLong(&ok);
    }
    if (ok)
      WriteInteger64(number);
    else if (text && IsDecimalText(value.toString()))
      WriteDecimalText(value.toString());
    else
      WriteString(value.toString());
    return;
  }
  case edkDateTime: {
    if (text) {
      if (IsDateTimeText(value.toString()))
        WriteDateTimeText(value.toString());
      else
        WriteString(value.toString());
      return;
    }
    QDateTime dateTime;
    if (value.typeId() == QMetaType::QDate)
      dateTime = QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
    else if (value.typeId() == QMetaType::QTime)
      dateTime = QDateTime(dayZero(), value.toTime(), Qt::UTC);
    else
      dateTime = value.toDateTime();
    if (storable(dateTime))
      WriteDateTime(dateTime);
    else
      WriteString(value.toString());
    return;
  }
  case edkBoolean:
    WriteBoolean(value.toBool());
    return;
  case edkFloat: {
    if (text) {
      if (IsDecimalText(value.toString()))
        WriteDecimalText(value.toString());
      else
        WriteString(value.toString());
      return;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (ok)
      WriteFloat(number);
    else
      WriteString(value.toString());
    return;
  }
  case edkBinary:
    WriteBinary(value.toByteArray());
    return;
  case edkOther:
  case edkNull:
    break;
  }
  WriteTag(edkNull);
}

// Readers

QByteArray TcDataStream::ReadBytes(qint64 size, const char *what)
{
  const qint64 at = Position();
  CheckRemaining(size, what, at);
  if (size <= AheadBytes)
    return QByteArray(TakeAhead(qsizetype(size), what), qsizetype(size));
  // Read in place, growing a chunk at a time so that a damaged length
  // cannot claim more memory than the bytes present.
  QByteArray bytes;
  qint64 got = 0;
  while (got < size) {
    const qint64 want = qMin(ReadChunk, size - got);
    bytes.resize(qsizetype(got + want));
    qint64 n = 0;
    if (Unread() > 0) {
      n = qMin<qint64>(Unread(), want);
      std::memcpy(bytes.data() + got, m_ahead.constData() + m_aheadAt, size_t(n));
      m_aheadAt += qsizetype(n);
    } else {
      n = m_device->read(bytes.data() + got, want);
    }
    if (n <= 0)
      damaged(u"the %1 at byte %2 is cut short"_s.arg(QLatin1String(what)).arg(at));
    got += n;
  }
  bytes.resize(qsizetype(got));
  return bytes;
}

void TcDataStream::CheckRemaining(qint64 size, const char *what, qint64 at) const
{
  if (size > ReadChunk && !m_device->isSequential() && size > Unread() + m_device->bytesAvailable())
    damaged(u"the %1 at byte %2 needs %3 bytes, but only %4 remain"_s.arg(QLatin1String(what))
                .arg(at)
                .arg(size)
                .arg(Unread() + m_device->bytesAvailable()));
}

const char *TcDataStream::TakeAhead(qsizetype size, const char *what)
{
  if (!Ensure(size))
    damaged(u"the %1 at byte %2 is cut short"_s.arg(QLatin1String(what)).arg(Position()));
  const char *bytes = m_ahead.constData() + m_aheadAt;
  m_aheadAt += size;
  return bytes;
}

void TcDataStream::SkipBytes(qint64 size, const char *what)
{
  const qint64 at = Position();
  CheckRemaining(size, what, at);
  while (size > 0) {
    if (Unread() == 0 && !Ensure(1))
      damaged(u"the %1 at byte %2 is cut short"_s.arg(QLatin1String(what)).arg(at));
    const qsizetype n = qsizetype(qMin<qint64>(Unread(), size));
    m_aheadAt += n;
    size -= n;
  }
}

template <typename T> T TcDataStream::ReadNumber(const char *what)
{
  return qFromLittleEndian<T>(TakeAhead(qsizetype(sizeof(T)), what));
}

qint32 TcDataStream::ReadLength(const char *what, qint64 at)
{
  const qint32 length = ReadNumber<qint32>(what);
  if (length < 0)
    damaged(u"negative %1 %2 at byte %3"_s.arg(QLatin1String(what)).arg(length).arg(at));
  return length;
}

qint32 TcDataStream::ReadWideCount(qint64 at)
{
  const qint32 count = ReadNumber<qint32>("wide string length");
  if (count < 0 || count > std::numeric_limits<qint32>::max() / 2)
    damaged(u"wide string length %1 at byte %2"_s.arg(count).arg(at));
  return count;
}

qint16 TcDataStream::ReadTag()
{
  return ReadNumber<qint16>("tag");
}

qint16 TcDataStream::ReadType()
{
  const qint64 at = Position();
  const qint16 tag = ReadTag();
  switch (tag) {
  case edkNull:
  case edkString:
  case edkInteger:
  case edkDateTime:
  case edkBoolean:
  case edkFloat:
  case edkBinary:
  case TagInteger64:
  case TagBinaryContent:
  case TagDecimalText:
  case TagDateTimeText:
  case TagWideText:
    return tag;
  default:
    damaged(u"unknown tag %1 at byte %2"_s.arg(tag).arg(at));
  }
}

qint16 TcDataStream::ReadOwnTag(std::initializer_list<qint16> own, const char *kindName)
{
  const qint64 at = Position();
  const qint16 tag = ReadType();
  for (const qint16 candidate : own) {
    if (tag == candidate)
      return tag;
  }
  if (tag == edkNull || tag == edkBinary)
    return 0;
  damaged(u"%1 value at byte %2 where %3 was expected"_s.arg(QLatin1String(tagName(tag)))
              .arg(at)
              .arg(QLatin1String(kindName)));
}

QString TcDataStream::ReadStringPayload(qint64 at)
{
  const qint32 length = ReadLength("string length", at);
  // Straight from the bytes read ahead when they hold it.
  if (length <= AheadBytes)
    return QString::fromUtf8(TakeAhead(length, "string"), length);
  return QString::fromUtf8(ReadBytes(length, "string"));
}

QString TcDataStream::ReadWidePayload(qint64 at)
{
  const qint32 count = ReadWideCount(at);
  const QByteArray bytes = ReadBytes(qint64(count) * 2, "wide string");
  QString text(count, Qt::Uninitialized);
  for (qint32 i = 0; i < count; ++i)
    text[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + 2 * i));
  return text;
}

QString TcDataStream::ReadTextPayload(qint16 tag, qint64 at)
{
  switch (tag) {
  case TagWideText:
    return ReadWidePayload(at);
  case TagDecimalText: {
    const QString text = ReadStringPayload(at);
    if (!IsDecimalText(text))
      damaged(u"the decimal at byte %1 is no number"_s.arg(at));
    return text;
  }
  case TagDateTimeText: {
    const QString text = ReadStringPayload(at);
    if (!IsDateTimeText(text))
      damaged(u"the date-time text at byte %1 is no date or time"_s.arg(at));
    return text;
  }
  default:
    return ReadStringPayload(at);
  }
}

QDateTime TcDataStream::ReadDateTimePayload(qint64 at)
{
  const quint64 bits = ReadNumber<quint64>("date-time");
  double days = 0;
  std::memcpy(&days, &bits, sizeof days);
  const QDateTime value = DaysToDateTime(days);
  if (!value.isValid())
    damaged(u"date-time %1 at byte %2 is out of range"_s.arg(days).arg(at));
  return value;
}

bool TcDataStream::ReadBooleanPayload(qint64 at)
{
  const quint8 byte = ReadNumber<quint8>("boolean");
  if (byte != 0 && byte != 1)
    damaged(u"boolean byte %1 at byte %2"_s.arg(int(byte)).arg(at));
  return byte == 1;
}

QByteArray TcDataStream::ReadBinaryPayload(qint64 at)
{
  return ReadBytes(ReadLength("binary length", at), "binary value");
}

qint32 TcDataStream::ReadInteger()
{
  const qint64 at = Position();
  const qint16 tag = ReadOwnTag({edkInteger, TagInteger64}, "integer");
  if (tag == edkInteger)
    return ReadNumber<qint32>("integer");
  if (tag == TagInteger64) {
    const qint64 value = ReadNumber<qint64>("64-bit integer");
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
      throw TcException(
          u"The integer %1 at byte %2 of the data stream does not fit 32 bits"_s.arg(value).arg(at));
    return qint32(value);
  }
  return 0;
}

qint64 TcDataStream::ReadInteger64()
{
  const qint16 tag = ReadOwnTag({edkInteger, TagInteger64}, "integer");
  if (tag == edkInteger)
    return ReadNumber<qint32>("integer");
  if (tag == TagInteger64)
    return ReadNumber<qint64>("64-bit integer");
  return 0;
}

QString TcDataStream::ReadString()
{
  const qint64 at = Position();
  const qint16 tag = ReadOwnTag({edkString, TagDecimalText, TagDateTimeText, TagWideText}, "string");
  return tag ? ReadTextPayload(tag, at) : QString();
}

QDateTime TcDataStream::ReadDateTime()
{
  const qint64 at = Position();
  return ReadOwnTag({edkDateTime}, "date-time") ? ReadDateTimePayload(at) : DaysToDateTime(0);
}

bool TcDataStream::ReadBoolean()
{
  const qint64 at = Position();
  return ReadOwnTag({edkBoolean}, "boolean") ? ReadBooleanPayload(at) : false;
}

double TcDataStream::ReadFloat()
{
  if (!ReadOwnTag({edkFloat}, "float"))
    return 0.0;
  const quint64 bits = ReadNumber<quint64>("float");
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

QByteArray TcDataStream::ReadBinary()
{
  const qint64 at = Position();
  return ReadOwnTag({TagBinaryContent}, "binary") ? ReadBinaryPayload(at) : QByteArray();
}

QVariant TcDataStream::ReadValue(qint16 *tag)
{
  const qint64 at = Position();
  const qint16 read = ReadType();
  if (tag)
    *tag = read;
  return ReadPayload(read, at);
}

void TcDataStream::SkipValue()
{
  const qint64 at = Position();
  const qint16 tag = ReadType();
  switch (tag) {
  case edkString:
    SkipBytes(ReadLength("string length", at), "string");
    return;
  case TagWideText:
    SkipBytes(qint64(ReadWideCount(at)) * 2, "wide string");
    return;
  case TagBinaryContent:
    SkipBytes(ReadLength("binary length", at), "binary value");
    return;
  case edkInteger:
    ReadNumber<qint32>("integer");
    return;
  case edkFloat:
    ReadNumber<quint64>("float");
    return;
  case TagInteger64:
    ReadNumber<qint64>("64-bit integer");
    return;
  case edkNull:
  case edkBinary:
    return;
  default:
    // What the tag's text or number must be is checked on the value.
    ReadPayload(tag, at);
  }
}

QVariant TcDataStream::ReadPayload(qint16 tag, qint64 at)
{
  switch (tag) {
  case edkString:
  case TagDecimalText:
  case TagDateTimeText:
  case TagWideText:
    return ReadTextPayload(tag, at);
  case edkInteger:
    return ReadNumber<qint32>("integer");
  case edkDateTime:
    return ReadDateTimePayload(at);
  case edkBoolean:
    return ReadBooleanPayload(at);
  case edkFloat: {
    const quint64 bits = ReadNumber<quint64>("float");
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  case edkBinary:
    return QByteArray();
  case TagInteger64:
    return qlonglong(ReadNumber<qint64>("64-bit integer"));
  case TagBinaryContent:
    return ReadBinaryPayload(at);
  default:
    return {};
  }
}

// Texts of the added tags

namespace {

// Scanners over a text, by hand: they run for every value exported.
struct Scan
{
  QStringView t;
  qsizetype pos = 0;

  bool AtEnd() const { return pos >= t.size(); }
  bool Take(char16_t c)
  {
    if (pos < t.size() && t[pos].unicode() == c) {
      ++pos;
      return true;
    }
    return false;
  }
  qsizetype Digits()
  {
    const qsizetype start = pos;
    while (pos < t.size() && t[pos].unicode() >= '0' && t[pos].unicode() <= '9')
      ++pos;
    return pos - start;
  }
  bool Exactly(qsizetype n) { return Digits() == n; }
  // hh:mm[:ss[.f...]]
  bool Time()
  {
    if (!Exactly(2) || !Take(u':') || !Exactly(2))
      return false;
    if (Take(u':')) {
      if (!Exactly(2))
        return false;
      if (Take(u'.') && Digits() == 0)
        return false;
    }
    return true;
  }
};

} // namespace

bool TcDataStream::IsDecimalText(QStringView text)
{
  Scan s{text};
  if (!s.Take(u'+'))
    s.Take(u'-');
  const QStringView word = text.mid(s.pos);
  for (const char16_t *special : {u"NaN", u"Infinity", u"Inf"})
    if (word.compare(QStringView(special), Qt::CaseInsensitive) == 0)
      return true;
  const qsizetype whole = s.Digits();
  const qsizetype fraction = s.Take(u'.') ? s.Digits() : 0;
  if (whole + fraction == 0)
    return false;
  if (s.Take(u'e') || s.Take(u'E')) {
    if (!s.Take(u'+'))
      s.Take(u'-');
    if (s.Digits() == 0)
      return false;
  }
  return s.AtEnd();
}

bool TcDataStream::IsDateTimeText(QStringView text)
{
  // A date, a time of day, or both with "T" or a blank between; a fraction
  // of any length, an offset or Z, and an era.
  Scan s{text};
  const qsizetype start = s.pos;
  if (!s.Take(u'+'))
    s.Take(u'-');
  const qsizetype lead = s.Digits();
  if (lead >= 4 && s.Take(u'-')) {
    if (!s.Exactly(2) || !s.Take(u'-') || !s.Exactly(2))
      return false;
    const bool timeFollows =
        s.pos + 1 < text.size() && (text[s.pos] == u'T' || text[s.pos] == u' ') && text[s.pos + 1].isDigit();
    if (timeFollows && !(++s.pos, s.Time()))
      return false;
  } else {
    s.pos = start;
    if (!s.Time())
      return false;
  }
  const qsizetype beforeOffset = s.pos;
  s.Take(u' ');
  if (s.Take(u'Z')) {
  } else if (s.Take(u'+') || s.Take(u'-')) {
    if (!s.Exactly(2))
      return false;
    for (int part = 0; part < 2; ++part) {
      const qsizetype mark = s.pos;
      s.Take(u':');
      if (s.Digits() != 2) {
        s.pos = mark;
        break;
      }
    }
  } else {
    s.pos = beforeOffset;
  }
  if (text.mid(s.pos) == u" BC")
    return true;
  return s.AtEnd();
}

// Date-times

double TcDataStream::DateTimeToDays(const QDateTime &value)
{
  const double day = double(dayZero().daysTo(value.date()));
  const double time = double(value.time().msecsSinceStartOfDay()) / double(MsecsPerDay);
  return day >= 0 ? day + time : day - time;
}

QDateTime TcDataStream::DaysToDateTime(double days)
{
  if (!std::isfinite(days) || days <= FirstDay - 1 || days >= EndDay)
    return {};
  double whole = std::trunc(days);
  qint64 msecs = std::llround(std::fabs(days - whole) * double(MsecsPerDay));
  if (msecs >= MsecsPerDay) {
    msecs -= MsecsPerDay;
    whole += 1;
  }
  return QDateTime(dayZero().addDays(qint64(whole)), QTime::fromMSecsSinceStartOfDay(int(msecs)), Qt::UTC);
}
