#pragma once
// Typed values in a byte stream: each value is a 16-bit tag and its payload,
// all numbers little-endian. Table contents travel this way in export files.
//
// Tags 1 to 8 are the kinds below. More carry what those cannot, each written
// only for such a value, so a stream of values the first tags can carry is
// the original format:
//   9  a 64-bit integer that does not fit 32 bits;
//   10 binary content (32-bit length, then the bytes); tag 8 stays readable
//      as binary whose content was not stored;
//   11 an exact decimal as its text (a sign, digits, a point, an exponent,
//      or NaN and the infinities), never through a double;
//   12 a date, a time or a timestamp as the database wrote it in ISO 8601,
//      with every fraction digit and its offset where it has one;
//   13 a text that UTF-8 cannot hold (an unpaired surrogate): 32-bit count
//      of UTF-16 units, then the units.
// Tags 2, 11 and 12 hold UTF-8 with a 32-bit length in bytes.
//
// Readers check every tag and length against the bytes present: a damaged,
// cut or foreign stream raises TcException "Damaged data stream: ...".
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstring>
#include <initializer_list>

class QIODevice;

// Why a write to the device failed: its own error text, or the system's
// reason for code (errno right after the write) when the device gives none.
QString WriteFailureReason(const QIODevice &device, int code);

// The classification of column types; also the tags of the stream.
enum TeDataKind : quint8 {
  edkOther = 0,    // not written; such values are written as null
  edkNull = 1,     // tag only
  edkString = 2,   // 32-bit byte length, then UTF-8
  edkInteger = 3,  // 32-bit integer
  edkDateTime = 4, // double: days since 1899-12-30, the fraction being the time of day
  edkBoolean = 5,  // one byte
  edkFloat = 6,    // double
  edkText = 7,     // long or wide text; not written, such values are written as strings
  edkBinary = 8,   // tag only: binary whose content is not stored
};

class TcDataStream
{
public:
  static constexpr qint16 TagInteger64 = 9;
  static constexpr qint16 TagBinaryContent = 10;
  static constexpr qint16 TagDecimalText = 11;
  static constexpr qint16 TagDateTimeText = 12;
  static constexpr qint16 TagWideText = 13;

  // The device is not owned and must be open for what the caller does.
  // Reading a device that can seek reads ahead of the stream's position; a
  // write, a seek and the stream's end put the device back where the stream
  // is, so use the device itself only between those.
  explicit TcDataStream(QIODevice *device);
  virtual ~TcDataStream();
  TcDataStream(const TcDataStream &) = delete;
  TcDataStream &operator=(const TcDataStream &) = delete;

  QIODevice *Device() const { return m_device; }
  virtual void Reset();
  qint64 Position() const;
  void Seek(qint64 position);

  // While on, writes gather in the stream and reach the device 64 KiB at a
  // time, at Flush, at a seek or when turned off: for a writer of many small
  // values. A failed write then shows there, so such a writer flushes before
  // it counts anything written. Turning it off flushes.
  void SetWriteBuffered(bool buffered);
  void Flush();
  // Why the first write to the device that failed (a full disk) failed;
  // empty while none did. Kept after the failure, which a later seek or
  // write of the device may no longer show.
  const QString &WriteFailure() const { return m_writeFailure; }

  void WriteTag(qint16 tag);
  void WriteInteger(qint32 value);
  // Tag 3 when the value fits 32 bits, else tag 9.
  void WriteInteger64(qint64 value);
  // Tag 2, or tag 13 for a text with an unpaired surrogate.
  void WriteString(const QString &value);
  // Tag 11; the text must be an exact decimal (IsDecimalText).
  void WriteDecimalText(const QString &value);
  // Tag 12; the text must be an ISO date, time or timestamp (IsDateTimeText).
  void WriteDateTimeText(const QString &value);
  // Tag 2, 11 or 12 from a text already in valid UTF-8; the caller has
  // checked that the text is what the tag says.
  void WriteUtf8Text(qint16 tag, QByteArrayView utf8);
  void WriteDateTime(const QDateTime &value);
  void WriteBoolean(bool value);
  void WriteFloat(double value);
  void WriteBinaryMarker();
  void WriteBinary(const QByteArray &value);
  // A null QVariant (or a null value of any type) is written as tag 1. A
  // value its kind's tag cannot carry is written as what it is: a decimal
  // text of kind 3 or 6 with tag 11, a date-time text of kind 4 with tag 12,
  // any other text as a string.
  void WriteValue(TeDataKind kind, const QVariant &value);

  qint16 ReadTag();
  // The next tag, checked to be one this stream knows.
  qint16 ReadType();

  // Each reads one value of its kind. A null (tag 1) or a binary marker
  // (tag 8), which have no payload, read as the empty value and leave the
  // stream at the next value; a value of another kind raises TcException,
  // since its payload would leave the stream misaligned.
  qint32 ReadInteger();
  qint64 ReadInteger64(); // tag 3 or 9
  // Any text: tags 2, 11, 12 and 13.
  QString ReadString();
  // The stored wall-clock time, in UTC so that no time-zone shift applies.
  QDateTime ReadDateTime();
  bool ReadBoolean();
  double ReadFloat();
  QByteArray ReadBinary(); // tag 10; tag 8 gives empty bytes

  // The next value whatever its kind: a null QVariant for tag 1, else a
  // QString (tags 2, 11, 12, 13), int, qlonglong, QDateTime, bool, double or
  // QByteArray (empty for a binary marker). tag receives the value's tag.
  QVariant ReadValue(qint16 *tag = nullptr);
  // Reads past the next value, checking it as ReadValue does, without
  // making it.
  void SkipValue();

  // "-12.50", "1E-30", "NaN", "-Infinity": what tag 11 holds.
  static bool IsDecimalText(QStringView text);
  // "2024-01-01", "10:00:00.5", "2024-01-01 12:00:00.123456+05:30",
  // "2021-01-01T00:00:00Z", "0044-03-15 BC": what tag 12 holds.
  static bool IsDateTimeText(QStringView text);

  // Days since 1899-12-30 (negative days count back; their fraction is still
  // the time of day forwards) and back, to the millisecond.
  static double DateTimeToDays(const QDateTime &value);
  static QDateTime DaysToDateTime(double days);

private:
  // At least n unread bytes in m_ahead (n at most its size) from m_aheadAt;
  // false when the device ends first.
  bool Ensure(qsizetype n);
  // Gives the device back the bytes read ahead.
  void DropAhead();
  qsizetype Unread() const { return m_aheadEnd - m_aheadAt; }
  // The next size bytes (at most the read-ahead's room), read past; valid
  // until the next read. A stream that ends first is damaged.
  const char *TakeAhead(qsizetype size, const char *what);
  // Only a length large enough to matter is checked against the device up
  // front (asking a file its size costs a system call); shorter reads find
  // a cut as they go.
  void CheckRemaining(qint64 size, const char *what, qint64 at) const;
  void SkipBytes(qint64 size, const char *what);
  // A length after its check; at is where the value starts.
  qint32 ReadLength(const char *what, qint64 at);
  qint32 ReadWideCount(qint64 at);
  void WriteBytes(const char *data, qint64 size)
  {
    // Nearly every write is a few bytes into the room of a buffered
    // writer: inline, a tag or a number is a move into that room.
    if (size > 0 && size < m_pendingRoom - m_pendingSize && m_aheadAt == m_aheadEnd) {
      std::memcpy(m_pendingData + m_pendingSize, data, size_t(size));
      m_pendingSize += qsizetype(size);
      return;
    }
    WriteBytesFurther(data, size);
  }
  void WriteBytesFurther(const char *data, qint64 size);
  // code: errno right after the write that failed.
  [[noreturn]] void WriteFailed(int code);
  template <typename T> void WriteNumber(T value);
  QByteArray ReadBytes(qint64 size, const char *what);
  template <typename T> T ReadNumber(const char *what);
  QVariant ReadPayload(qint16 tag, qint64 at);
  QString ReadStringPayload(qint64 at);
  QString ReadTextPayload(qint16 tag, qint64 at);
  QString ReadWidePayload(qint64 at);
  void WriteUtf8(qint16 tag, const QString &value);
  QDateTime ReadDateTimePayload(qint64 at);
  bool ReadBooleanPayload(qint64 at);
  QByteArray ReadBinaryPayload(qint64 at);
  // Reads the tag for a reader of one kind: the tag when it is one of its
  // own, 0 for a null or binary marker; raises for another kind.
  qint16 ReadOwnTag(std::initializer_list<qint16> own, const char *kindName);

  QIODevice *m_device;
  // Bytes read from the device that the stream has not reached yet: values
  // are small, and a device read per number costs more than the number.
  QByteArray m_ahead;
  qsizetype m_aheadAt = 0;
  qsizetype m_aheadEnd = 0;
  // Written bytes not yet on the device, the first m_pendingSize of
  // m_pending; never at once with bytes read ahead.
  QByteArray m_pending;
  qsizetype m_pendingSize = 0;
  // While writes are buffered: m_pending's bytes, and how many of them are
  // filled before they go to the device (0 while not buffered).
  char *m_pendingData = nullptr;
  qsizetype m_pendingRoom = 0;
  bool m_writeBuffered = false;
  QString m_writeFailure;
};
