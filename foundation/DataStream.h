#pragma once
// Typed values in a byte stream: each value is a 16-bit tag and its payload,
// all numbers little-endian. Table contents travel this way in export files.
//
// Tags 1 to 8 are the kinds below. Two more carry what those cannot:
// tag 9, a 64-bit integer (written only when the value does not fit 32 bits),
// and tag 10, binary content (32-bit length, then the bytes). Tag 8 stays
// readable as binary whose content was not stored. Strings are UTF-8 with
// their length in bytes.
//
// Readers check every tag and length against the bytes present: a damaged,
// cut or foreign stream raises TcException "Damaged data stream: ...".
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <initializer_list>

class QIODevice;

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

  // The device is not owned and must be open for what the caller does.
  explicit TcDataStream(QIODevice *device);
  virtual ~TcDataStream() = default;
  TcDataStream(const TcDataStream &) = delete;
  TcDataStream &operator=(const TcDataStream &) = delete;

  QIODevice *Device() const { return m_device; }
  virtual void Reset();
  qint64 Position() const;
  void Seek(qint64 position);

  void WriteTag(qint16 tag);
  void WriteInteger(qint32 value);
  // Tag 3 when the value fits 32 bits, else tag 9.
  void WriteInteger64(qint64 value);
  void WriteString(const QString &value);
  void WriteDateTime(const QDateTime &value);
  void WriteBoolean(bool value);
  void WriteFloat(double value);
  void WriteBinaryMarker();
  void WriteBinary(const QByteArray &value);
  // A null QVariant (or a null value of any type) is written as tag 1.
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
  QString ReadString();
  // The stored wall-clock time, in UTC so that no time-zone shift applies.
  QDateTime ReadDateTime();
  bool ReadBoolean();
  double ReadFloat();
  QByteArray ReadBinary(); // tag 10; tag 8 gives empty bytes

  // The next value whatever its kind: a null QVariant for tag 1, else a
  // QString, int, qlonglong, QDateTime, bool, double or QByteArray (empty
  // for a binary marker).
  QVariant ReadValue();

  // Days since 1899-12-30 (negative days count back; their fraction is still
  // the time of day forwards) and back, to the millisecond.
  static double DateTimeToDays(const QDateTime &value);
  static QDateTime DaysToDateTime(double days);

private:
  void WriteBytes(const char *data, qint64 size);
  template <typename T> void WriteNumber(T value);
  QByteArray ReadBytes(qint64 size, const char *what);
  template <typename T> T ReadNumber(const char *what);
  QVariant ReadPayload(qint16 tag, qint64 at);
  QString ReadStringPayload(qint64 at);
  QDateTime ReadDateTimePayload(qint64 at);
  bool ReadBooleanPayload(qint64 at);
  QByteArray ReadBinaryPayload(qint64 at);
  // Reads the tag for a reader of one kind: the tag when it is one of its
  // own, 0 for a null or binary marker; raises for another kind.
  qint16 ReadOwnTag(std::initializer_list<qint16> own, const char *kindName);

  QIODevice *m_device;
};
