// The typed value stream of export files.
#include "foundation/DataStream.h"
#include "platform/Exception.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// QByteArray::fromHex skips every character that is not a hex digit, so the spaces in the literals
// only group the bytes by field.
QByteArray hex(const char *text)
{
  return QByteArray::fromHex(text);
}

// Runs a writer against a fresh write-only buffer and returns what the buffer holds once the
// writer returns, so a case can be compared as bytes without a device of its own.
QByteArray written(const std::function<void(TcDataStream &)> &write)
{
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  TcDataStream stream(&buffer);
  write(stream);
  return buffer.data();
}

// Hands out its bytes like a pipe: no size, no seeking.
class SequentialDevice final : public QIODevice
{
public:
  // Opens itself read-only at once, so a stream built on it can read without a separate open call.
  explicit SequentialDevice(const QByteArray &data) : m_data(data) { open(QIODevice::ReadOnly); }
  // Being sequential means the stream can learn neither the device size nor seek, and the length
  // checks must still work in that case.
  bool isSequential() const override { return true; }

protected:
  qint64 readData(char *data, qint64 maxSize) override
  {
    // Copies no more than what is left past m_at; once m_at reaches the end this returns 0, which
    // QIODevice takes as no more data.
    const qint64 n = qMin(maxSize, qint64(m_data.size() - m_at));
    memcpy(data, m_data.constData() + m_at, size_t(n));
    m_at += n;
    return n;
  }
  // Writing is refused with -1 because the device only serves reads.
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  QByteArray m_data;
  // Read position into m_data; it only moves forward.
  qint64 m_at = 0;
};

// The time parts default to zero, so utc(1899, 12, 30) is midnight of day zero.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Each value is a little-endian 16-bit tag and then its payload. 0100 is tag 1, null. 0200 is a
// string: a little-endian 32-bit byte count and then the UTF-8 bytes. 0300 is a 32-bit integer,
// 0400 a date-time held as a double count of days, 0500 one boolean byte and 0600 a double. 0800
// is a binary marker with no payload, 0900 a 64-bit integer and 0a00 binary content with a byte
// count. For example, -2 is feffffff.
TEST(DataStream, ByteLayout)
{
  // edkText is written as a plain string and edkOther as a bare null tag. 258 fits 32 bits, so
  // WriteInteger64 keeps tag 3, and only 0x100000000 needs tag 9. Noon of day zero is 0.5 days,
  // the double 3fe0000000000000 written low byte first.
  const struct
  {
    const char *what;
    std::function<void(TcDataStream &)> write;
    QByteArray bytes;
  } cases[] = {
      {"null integer", [](TcDataStream &s) { s.WriteValue(edkInteger, QVariant()); }, hex("0100")},
      {"abc", [](TcDataStream &s) { s.WriteString("abc"); }, hex("0200 03000000 616263")},
      {"empty string", [](TcDataStream &s) { s.WriteString(""); }, hex("0200 00000000")},
      {"utf-8 length in bytes", [](TcDataStream &s) { s.WriteString("\u00e9"); }, hex("0200 02000000 c3a9")},
      {"long text as string", [](TcDataStream &s) { s.WriteValue(edkText, "ab"); },
       hex("0200 02000000 6162")},
      {"integer", [](TcDataStream &s) { s.WriteInteger(-2); }, hex("0300 feffffff")},
      {"small 64-bit integer keeps tag 3", [](TcDataStream &s) { s.WriteInteger64(258); },
       hex("0300 02010000")},
      {"64-bit integer", [](TcDataStream &s) { s.WriteInteger64(0x100000000LL); },
       hex("0900 0000000001000000")},
      {"noon of day zero", [](TcDataStream &s) { s.WriteDateTime(utc(1899, 12, 30, 12)); },
       hex("0400 000000000000e03f")},
      {"boolean", [](TcDataStream &s) { s.WriteBoolean(true); }, hex("0500 01")},
      {"float", [](TcDataStream &s) { s.WriteFloat(1.0); }, hex("0600 000000000000f03f")},
      {"binary marker", [](TcDataStream &s) { s.WriteBinaryMarker(); }, hex("0800")},
      {"binary content", [](TcDataStream &s) { s.WriteValue(edkBinary, QByteArray("\0\1", 2)); },
       hex("0a00 02000000 0001")},
      {"other kind", [](TcDataStream &s) { s.WriteValue(edkOther, "guid"); }, hex("0100")},
  };
  // Comparing hex with spaces makes a mismatch print byte by byte, and the case text names the
  // row.
  for (const auto &c : cases)
    EXPECT_EQ(written(c.write).toHex(' '), c.bytes.toHex(' ')) << c.what;
}

// Every case is written into one buffer and read back in the same order, so a value that reads
// more or fewer bytes than it wrote shifts every later row. Values a kind cannot hold come back
// differently: " 42 " as an integer comes back as 42. "3.5" comes back as its text, and so does
// the unsigned maximum 18446744073709551615, which is beyond qint64.
TEST(DataStream, ValuesSurviveARoundTrip)
{
  const QVariant null;
  const struct
  {
    TeDataKind kind;
    QVariant value;
    QVariant expected; // invalid: the value itself
  } cases[] = {
      {edkString, QString(""), {}},
      {edkString, null, {}},
      {edkString, QString("Gr\u00fc\u00dfe \u00b6 \u4e2d\U0001F600"), {}},
      {edkString, QString::fromUtf16(u"a\0b", 3), {}},
      {edkText, QString(100000, QChar(u'\u00e9')), {}},
      {edkText, null, {}},
      {edkInteger, 0, {}},
      {edkInteger, std::numeric_limits<int>::min(), {}},
      {edkInteger, std::numeric_limits<int>::max(), {}},
      {edkInteger, qlonglong(std::numeric_limits<int>::max()) + 1, {}},
      {edkInteger, std::numeric_limits<qlonglong>::min(), {}},
      {edkInteger, std::numeric_limits<qlonglong>::max(), {}},
      {edkInteger, QString(" 42 "), 42},
      {edkInteger, std::numeric_limits<qulonglong>::max(), QString("18446744073709551615")},
      {edkInteger, QString("3.5"), QString("3.5")},
      {edkInteger, null, {}},
      {edkDateTime, utc(2024, 2, 29, 23, 59, 59, 999), {}},
      {edkDateTime, utc(1899, 12, 29, 6), {}},
      {edkDateTime, utc(1, 1, 1), {}},
      {edkDateTime, utc(9999, 12, 31, 23, 59, 59, 999), {}},
      {edkDateTime, QDate(2001, 9, 9), utc(2001, 9, 9)},
      {edkDateTime, QTime(13, 14, 15), utc(1899, 12, 30, 13, 14, 15)},
      {edkDateTime, QString("infinity"), QString("infinity")},
      {edkDateTime, null, {}},
      {edkBoolean, true, {}},
      {edkBoolean, false, {}},
      {edkBoolean, 1, true},
      {edkBoolean, null, {}},
      {edkFloat, 0.1, {}},
      {edkFloat, -1e308, {}},
      {edkFloat, std::numeric_limits<double>::infinity(), {}},
      {edkFloat, QString("2.5"), QString("2.5")}, // an exact decimal never goes through a double
      {edkFloat, QString("1E-30"), {}},
      {edkInteger, QString("123456789012345678901234567890"), {}},
      {edkDateTime, QString("2024-01-01 12:00:00.123456+05:30"), {}},
      {edkDateTime, QString("10:00:00.5"), {}},
      {edkString,
       QString::fromUtf16(u"a\xD800"
                          u"b\xDC00",
                          4),
       {}},
      {edkFloat, QString("n/a"), QString("n/a")},
      {edkFloat, null, {}},
      {edkBinary, QByteArray("\0\xff\0", 3), {}},
      {edkBinary, QByteArray(""), {}},
      {edkBinary, null, {}},
      {edkOther, null, {}},
      {edkNull, null, {}},
  };

  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  TcDataStream stream(&buffer);
  for (const auto &c : cases)
    stream.WriteValue(c.kind, c.value);
  stream.Reset();
  int row = 0;
  for (const auto &c : cases) {
    // For a NULL row both expected and value are invalid, so the read must be invalid too, not an
    // empty value of the kind.
    const QVariant expected = c.expected.isValid() ? c.expected : c.value;
    const QVariant read = stream.ReadValue();
    if (!expected.isValid()) {
      EXPECT_FALSE(read.isValid()) << "row " << row << " NULL came back as " << read.toString().toStdString();
    } else {
      ASSERT_TRUE(read.isValid()) << "row " << row;
      EXPECT_EQ(read, expected) << "row " << row << ": " << read.toString().toStdString();
      // A string row must also come back typed as QString, not merely equal.
      if (expected.typeId() == QMetaType::QString) {
        EXPECT_EQ(read.typeId(), QMetaType::QString) << "row " << row;
      }
    }
    ++row;
  }
  // The reads must have used up every written byte and no more.
  EXPECT_TRUE(buffer.atEnd());
}

// NaN never equals itself and -0.0 equals 0.0, so std::isnan and std::signbit check the bits where
// EXPECT_EQ could not.
TEST(DataStream, NaNAndNegativeZeroKeepTheirBits)
{
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  TcDataStream stream(&buffer);
  stream.WriteFloat(std::nan(""));
  stream.WriteFloat(-0.0);
  stream.Reset();
  EXPECT_TRUE(std::isnan(stream.ReadFloat()));
  EXPECT_TRUE(std::signbit(stream.ReadFloat()));
}

// Each writer is read back by its own typed reader in the written order. -5000000000 does not fit
// 32 bits and so takes tag 9. The bare binary marker reads back as an empty QByteArray.
TEST(DataStream, TypedReadersTakeTheirOwnTags)
{
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  TcDataStream stream(&buffer);
  stream.WriteInteger(7);
  stream.WriteInteger64(-5000000000LL);
  stream.WriteString("x");
  stream.WriteDateTime(utc(2020, 1, 2, 3, 4, 5));
  stream.WriteBoolean(true);
  stream.WriteFloat(2.25);
  stream.WriteBinary("bin");
  stream.WriteBinaryMarker();
  stream.Reset();
  EXPECT_EQ(stream.ReadInteger(), 7);
  EXPECT_EQ(stream.ReadInteger64(), -5000000000LL);
  EXPECT_EQ(stream.ReadString(), "x");
  EXPECT_EQ(stream.ReadDateTime(), utc(2020, 1, 2, 3, 4, 5));
  EXPECT_TRUE(stream.ReadBoolean());
  EXPECT_EQ(stream.ReadFloat(), 2.25);
  EXPECT_EQ(stream.ReadBinary(), QByteArray("bin"));
  EXPECT_EQ(stream.ReadBinary(), QByteArray());
  EXPECT_TRUE(buffer.atEnd());
}

TEST(DataStream, NullsReadAsEmptyValuesAndKeepTheStreamAligned)
{
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  TcDataStream stream(&buffer);
  // Fourteen values result, the null tag and the binary marker in turn, then 99. Each typed reader
  // below takes one of them and returns its empty value, 0 up to the date-time of day zero,
  // whichever of the two tags it meets. Only ReadValue tells them apart: an invalid QVariant for
  // the null tag, an empty QByteArray for the marker. Reading 99 last shows each empty read took
  // exactly its two bytes.
  for (int i = 0; i < 7; ++i) {
    stream.WriteTag(edkNull);
    stream.WriteBinaryMarker();
  }
  stream.WriteInteger(99);
  stream.Reset();
  EXPECT_EQ(stream.ReadInteger(), 0);
  EXPECT_EQ(stream.ReadInteger(), 0);
  EXPECT_EQ(stream.ReadInteger64(), 0);
  EXPECT_EQ(stream.ReadString(), QString());
  EXPECT_EQ(stream.ReadString(), QString());
  EXPECT_EQ(stream.ReadDateTime(), utc(1899, 12, 30));
  EXPECT_FALSE(stream.ReadBoolean());
  EXPECT_FALSE(stream.ReadBoolean());
  EXPECT_EQ(stream.ReadFloat(), 0.0);
  EXPECT_EQ(stream.ReadFloat(), 0.0);
  EXPECT_EQ(stream.ReadBinary(), QByteArray());
  EXPECT_EQ(stream.ReadBinary(), QByteArray());
  EXPECT_FALSE(stream.ReadValue().isValid());
  EXPECT_EQ(stream.ReadValue(), QVariant(QByteArray()));
  EXPECT_EQ(stream.ReadInteger(), 99);
}

// Lengths are signed 32-bit little-endian: ffffff7f asks for 2147483647 bytes and ffffffff is -1.
// Tags 0b, 0c and 0d are the decimal, date-time text and wide text tags. Wide text counts UTF-16
// units of two bytes each, so a length of 2 followed only by 4100 is cut short.
TEST(DataStream, DamagedStreamsAreReported)
{
  const struct
  {
    const char *what;
    QByteArray bytes;
    std::function<void(TcDataStream &)> read;
  } cases[] = {
      {"empty", {}, [](TcDataStream &s) { s.ReadValue(); }},
      {"half a tag", hex("02"), [](TcDataStream &s) { s.ReadTag(); }},
      {"integer cut short", hex("0300 0100"), [](TcDataStream &s) { s.ReadInteger(); }},
      {"string length cut short", hex("0200 03"), [](TcDataStream &s) { s.ReadString(); }},
      {"string cut short", hex("0200 05000000 6162"), [](TcDataStream &s) { s.ReadString(); }},
      {"huge string length", hex("0200 ffffff7f 6162"), [](TcDataStream &s) { s.ReadValue(); }},
      {"negative string length", hex("0200 ffffffff"), [](TcDataStream &s) { s.ReadString(); }},
      {"huge binary length", hex("0a00 ffffff7f 00"), [](TcDataStream &s) { s.ReadBinary(); }},
      {"64-bit integer cut short", hex("0900 01020304"), [](TcDataStream &s) { s.ReadInteger64(); }},
      {"unknown tag 0", hex("0000"), [](TcDataStream &s) { s.ReadValue(); }},
      {"unknown tag 7", hex("0700 01000000 41"), [](TcDataStream &s) { s.ReadString(); }},
      {"unknown tag 99", hex("6300"), [](TcDataStream &s) { s.ReadType(); }},
      {"boolean byte 2", hex("0500 02"), [](TcDataStream &s) { s.ReadBoolean(); }},
      {"date-time NaN", hex("0400 000000000000f87f"), [](TcDataStream &s) { s.ReadDateTime(); }},
      {"date-time beyond 9999", hex("0400 00000000e0ff6f41"), [](TcDataStream &s) { s.ReadValue(); }},
      {"string where an integer is expected", hex("0200 01000000 41"),
       [](TcDataStream &s) { s.ReadInteger(); }},
      {"integer where a string is expected", hex("0300 41424344"), [](TcDataStream &s) { s.ReadString(); }},
      {"float where a date-time is expected", hex("0600 000000000000f03f"),
       [](TcDataStream &s) { s.ReadDateTime(); }},
      {"decimal that is no number", hex("0b00 03000000 616263"), [](TcDataStream &s) { s.ReadValue(); }},
      {"date-time text that is no time", hex("0c00 03000000 616263"),
       [](TcDataStream &s) { s.ReadString(); }},
      {"wide text cut short", hex("0d00 02000000 4100"), [](TcDataStream &s) { s.ReadValue(); }},
      {"negative wide text length", hex("0d00 feffffff"), [](TcDataStream &s) { s.ReadValue(); }},
  };
  // What reading a value says, and where it leaves the stream.
  const auto outcome = [](const QByteArray &bytes, const std::function<void(TcDataStream &)> &read) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TcDataStream stream(&buffer);
    try {
      read(stream);
      // On success the result is the position reached, so a skip and a read that both succeed must
      // still agree on where the value ended; a typed reader's failure may be a ReadValue success.
      return u"read to byte %1"_s.arg(stream.Position());
    } catch (const TcException &e) {
      return e.Message();
    }
  };
  for (const auto &c : cases) {
    // Only this prefix is shared by every case; the reason after it differs.
    EXPECT_TRUE(outcome(c.bytes, c.read).startsWith("Damaged data stream: ")) << c.what;
    // Skipping a value checks it as reading it does.
    EXPECT_EQ(outcome(c.bytes, [](TcDataStream &s) { s.SkipValue(); }).toStdString(),
              outcome(c.bytes, [](TcDataStream &s) { s.ReadValue(); }).toStdString())
        << c.what;
  }
}

// A device that can seek is read ahead; the stream still writes, seeks and
// hands the device back where its own position is.
TEST(DataStream, ReadingAheadLeavesTheDeviceWhereTheStreamIs)
{
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  {
    // The writing stream lives in its own scope, so it is gone before a second stream takes over
    // the same buffer.
    TcDataStream stream(&buffer);
    for (int i = 0; i < 20000; ++i)
      stream.WriteValue(i % 2 ? edkString : edkInteger, i % 2 ? QVariant(u"value %1"_s.arg(i)) : QVariant(i));
  }
  const QByteArray original = buffer.data();
  {
    TcDataStream stream(&buffer);
    stream.Reset();
    // Values alternate between integer i, six bytes, and the string "value i". Every third one is
    // read and checked and the rest are skipped, so skipping must end where reading does.
    for (int i = 0; i < 20000; ++i)
      if (i % 3)
        stream.SkipValue();
      else
        ASSERT_EQ(stream.ReadValue(), i % 2 ? QVariant(u"value %1"_s.arg(i)) : QVariant(i)) << i;
    EXPECT_EQ(stream.Position(), original.size());

    // Offset 6 is just past the integer 0. "value 1" then takes 2 + 4 + 7 = 13 bytes, so third is
    // 19.
    stream.Seek(6);
    EXPECT_EQ(stream.ReadValue(), QVariant(u"value 1"_s));
    const qint64 third = stream.Position();
    stream.WriteInteger(-7); // over the third value, not past what was read ahead
    // Six bytes over the integer 2 put the position at 25, the start of "value 3".
    EXPECT_EQ(stream.Position(), third + 6);
    stream.Seek(third);
    EXPECT_EQ(stream.ReadInteger(), -7);
    EXPECT_EQ(stream.ReadValue(), QVariant(u"value 3"_s));
  }
  EXPECT_EQ(buffer.pos(), 6 + 13 + 6 + 13); // the device follows the stream once it is done
  // Overwriting a value of the same size must not grow the buffer.
  EXPECT_EQ(buffer.size(), original.size());
}

// A device that takes no byte past a size, as a full disk does; bytes
// already there can be written over.
class FullDevice final : public QBuffer
{
public:
  // m_room is the highest end position any write may reach.
  explicit FullDevice(qint64 room) : m_room(room) { open(QIODevice::ReadWrite); }

protected:
  qint64 writeData(const char *data, qint64 size) override
  {
    // A write that would end past m_room fails whole with -1, so bytes before m_room can still be
    // overwritten.
    if (pos() + size > m_room)
      return -1;
    return QBuffer::writeData(data, size);
  }

private:
  qint64 m_room;
};

// A writer of many small values gathers them; what reaches the device is
// what unbuffered writes give, and a write that fails says so at the flush.
TEST(DataStream, BufferedWritesReachTheDeviceWhole)
{
  // 30000 alternating integers and strings, more than the stream gathers into one block; the
  // second full device below fails inside this writer.
  const auto write = [](TcDataStream &stream) {
    for (int i = 0; i < 30000; ++i)
      stream.WriteValue(i % 2 ? edkString : edkInteger, i % 2 ? QVariant(u"value %1"_s.arg(i)) : QVariant(i));
  };
  // The unbuffered result, which buffered writing has to reproduce byte for byte.
  const QByteArray plain = written(write);

  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  {
    TcDataStream stream(&buffer);
    // A placeholder written before buffering starts; once all the values are in, it is overwritten
    // with their count, 30000.
    stream.WriteInteger(0);
    stream.SetWriteBuffered(true);
    write(stream);
    // Position already counts bytes still held by the stream, 6 for the placeholder plus all of
    // plain.
    EXPECT_EQ(stream.Position(), 6 + plain.size());
    stream.Seek(0); // reaches the device first
    stream.WriteInteger(30000);
    stream.SetWriteBuffered(false);
    stream.Seek(6);
    // After the six-byte header comes integer 0, the first value write produced.
    EXPECT_EQ(stream.ReadValue(), QVariant(0));
  }
  // The device holds the header and then plain, so the gathered writes arrived whole and in order.
  EXPECT_EQ(buffer.data(), written([](TcDataStream &s) { s.WriteInteger(30000); }) + plain);

  // Fewer bytes than a block: the failure shows at the flush.
  FullDevice full(1000);
  TcDataStream stream(&full);
  stream.SetWriteBuffered(true);
  // 200 strings of 2 + 4 + 22 = 28 bytes each are 5600 bytes, past the room of 1000.
  for (int i = 0; i < 200; ++i)
    stream.WriteString(u"a value of some length"_s);
  EXPECT_THROW(stream.Flush(), TcException);
  // Whatever reached the device stays within its room.
  EXPECT_LE(full.size(), 1000);
  // More than a block: at the write that fills one.
  FullDevice fuller(1000);
  TcDataStream again(&fuller);
  again.SetWriteBuffered(true);
  EXPECT_THROW(write(again), TcException);
}

// A full disk gives the system's reason, also when the file's own buffer
// is what could not be written out (the file then reports no reason).
TEST(DataStream, AFullDiskIsReportedWithTheSystemsReason)
{
  // Writes to /dev/full fail with ENOSPC; systems without it skip the test.
  if (!QFileInfo::exists(u"/dev/full"_s))
    GTEST_SKIP() << "this system has no /dev/full";
  // The expected reason is the C library's message for ENOSPC.
  const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
  for (const bool buffered : {false, true}) {
    SCOPED_TRACE(buffered ? "stream buffered" : "stream unbuffered");
    QFile full(u"/dev/full"_s);
    ASSERT_TRUE(full.open(QIODevice::WriteOnly));
    TcDataStream stream(&full);
    stream.SetWriteBuffered(buffered);
    try {
      // 100000 integers are 600000 bytes, so a failure must surface before the loop ends or at the
      // flush.
      for (int i = 0; i < 100000; ++i)
        stream.WriteInteger(i);
      stream.Flush();
      ADD_FAILURE() << "no write failed";
    } catch (const TcException &failure) {
      EXPECT_EQ(failure.Message(), u"Cannot write the data stream: "_s + reason);
      // After throwing, the stream keeps the same message in WriteFailure.
      EXPECT_EQ(stream.WriteFailure(), failure.Message());
    }
  }
}

// Decimals, date-time texts and texts UTF-8 cannot hold get tags of their own;
// everything else keeps the original tags, so a stream of such values is the
// original format.
TEST(DataStream, AddedTagsCarryWhatTheOriginalOnesCannot)
{
  // "0.1" under the float kind is decimal text: tag 0b, a byte count of 3, then the characters.
  EXPECT_EQ(written([](TcDataStream &s) { s.WriteValue(edkFloat, QString("0.1")); }),
            hex("0b00 03000000 302e31"));
  EXPECT_EQ(written([](TcDataStream &s) { s.WriteValue(edkDateTime, QString("10:00")); }),
            hex("0c00 05000000 31303a3030"));
  // A lone high surrogate has no UTF-8 form, so it goes out as tag 0d with a count of UTF-16
  // units, 2 here, each written low byte first.
  EXPECT_EQ(written([](TcDataStream &s) { s.WriteString(QString::fromUtf16(u"a\xD800", 2)); }),
            hex("0d00 02000000 6100 00d8"));
  EXPECT_EQ(written([](TcDataStream &s) { s.WriteString(QString::fromUtf16(u"\xD83D\xDE00", 2)); }),
            hex("0200 04000000 f09f9880")); // a pair is UTF-8
  // A float given as a double keeps the original tag 6.
  EXPECT_EQ(written([](TcDataStream &s) { s.WriteValue(edkFloat, 0.5); }), hex("0600 000000000000e03f"));

  QBuffer buffer;
  buffer.setData(hex("0b00 03000000 302e31 0c00 05000000 31303a3030 0d00 01000000 00d8"));
  buffer.open(QIODevice::ReadOnly);
  TcDataStream stream(&buffer);
  // ReadValue fills tag with the tag it read, which tells a decimal text from a plain string of
  // the same characters.
  qint16 tag = 0;
  EXPECT_EQ(stream.ReadValue(&tag), QVariant(QString("0.1")));
  EXPECT_EQ(tag, TcDataStream::TagDecimalText);
  EXPECT_EQ(stream.ReadString(), QString("10:00")); // the string reader takes every text
  // One wide-text unit, 00d8, reads back as the unpaired surrogate 0xD800.
  EXPECT_EQ(stream.ReadValue(&tag), QVariant(QString(QChar(0xD800))));
  EXPECT_EQ(tag, TcDataStream::TagWideText);

  // The text writers check their text first and refuse what is no decimal or no date-time.
  EXPECT_THROW(written([](TcDataStream &s) { s.WriteDecimalText("12a"); }), TcException);
  EXPECT_THROW(written([](TcDataStream &s) { s.WriteDateTimeText("tomorrow"); }), TcException);
}

TEST(DataStream, DecimalAndDateTimeTexts)
{
  // Accepted are a sign, a dot with digits on at least one side, an exponent with optional sign,
  // and NaN and infinity words. Refused are a lone dot or sign, an exponent without digits, hex, a
  // comma and a trailing space.
  for (const char *text : {"0", "-12.50", "+.5", "1E-30", "1e+308", "7.", "NaN", "-Infinity", "inf"})
    EXPECT_TRUE(TcDataStream::IsDecimalText(QString(text))) << text;
  for (const char *text : {"", ".", "-", "1e", "1.2.3", "0x10", "12 ", "NaNa", "1,5"})
    EXPECT_FALSE(TcDataStream::IsDecimalText(QString(text))) << text;
  // Accepted are a zero-padded date, time or both joined by T or a space, and fractions. Zones may
  // be Z or an offset with two-digit hours and optional minutes and seconds. 24:00:00, a BC suffix
  // and years past 9999 are accepted too. Refused are unpadded fields, slashes, a bare year, a dot
  // with no digits after it and a one-digit offset.
  for (const char *text : {"2024-01-01", "2024-01-01 12:00", "2021-01-01T00:00:00", "2021-01-01 00:00:00.000",
                           "2022-06-21 07:41:50.707316+00", "2024-01-01 12:00:00+05:30",
                           "2024-01-01T12:00:00Z", "10:00:00.5", "10:00:00.5+02", "24:00:00", "0044-03-15 BC",
                           "294276-12-31 23:59:59", "1900-01-01 00:00:00+05:53:28"})
    EXPECT_TRUE(TcDataStream::IsDateTimeText(QString(text))) << text;
  for (const char *text :
       {"", "infinity", "2024-1-1", "2024-01-01 1:00", "12:00:00.", "10:00+5", "2024/01/01", "1.5", "2021"})
    EXPECT_FALSE(TcDataStream::IsDateTimeText(QString(text))) << text;
}

TEST(DataStream, LengthsAreCheckedOnSequentialDevices)
{
  // With no size to compare against, a length of 2147483647 with three bytes behind it only shows
  // as wrong when the bytes run out, and it must still be reported as cut short.
  SequentialDevice device(hex("0200 ffffff7f 616263"));
  TcDataStream stream(&device);
  try {
    stream.ReadString();
    FAIL() << "no error";
  } catch (const TcException &e) {
    EXPECT_TRUE(e.Message().contains("cut short")) << e.what();
  }
}

TEST(DataStream, OversizedIntegerIsRefusedByThe32BitReader)
{
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  TcDataStream stream(&buffer);
  // The largest qint64 goes out under tag 9; the 32-bit reader must throw on it.
  stream.WriteInteger64(std::numeric_limits<qint64>::max());
  stream.Reset();
  EXPECT_THROW(stream.ReadInteger(), TcException);
}

// Days count from midnight UTC on 1899-12-30, with the fraction as the time of day: 1899-12-31
// 18:00 is 1 + 18/24 = 1.75. Before day zero the fraction runs the same way as the whole days, so
// 1899-12-29 06:00 is -1.25, not the -0.75 a plain difference gives.
TEST(DataStream, DaysSinceDayZero)
{
  const struct
  {
    QDateTime value;
    double days;
  } cases[] = {
      {utc(1899, 12, 30), 0.0},       {utc(1899, 12, 31, 18), 1.75},  {utc(1899, 12, 29, 6), -1.25},
      {utc(1900, 1, 1), 2.0},         {utc(2000, 1, 1, 12), 36526.5}, {utc(1, 1, 1), -693593.0},
      {utc(9999, 12, 31), 2958465.0},
  };
  for (const auto &c : cases) {
    EXPECT_DOUBLE_EQ(TcDataStream::DateTimeToDays(c.value), c.days) << c.value.toString().toStdString();
    // Each case is checked both ways, so the conversion must be exact for these values.
    EXPECT_EQ(TcDataStream::DaysToDateTime(c.days), c.value) << c.days;
  }
  // Rounding to the millisecond may carry into the next day.
  EXPECT_EQ(TcDataStream::DaysToDateTime(1.9999999999999), utc(1900, 1, 1));
  // Infinity, and 3e6 days, beyond the 2958465 days of 9999-12-31, both give an invalid QDateTime.
  EXPECT_FALSE(TcDataStream::DaysToDateTime(std::numeric_limits<double>::infinity()).isValid());
  EXPECT_FALSE(TcDataStream::DaysToDateTime(3e6).isValid());
}

TEST(DataStream, WritersRefuseWhatTheyCannotStore)
{
  QBuffer buffer;
  // A read-only buffer takes no write, so even an integer is refused.
  buffer.open(QIODevice::ReadOnly);
  TcDataStream stream(&buffer);
  EXPECT_THROW(stream.WriteInteger(1), TcException);
  QBuffer other;
  other.open(QIODevice::WriteOnly);
  TcDataStream writer(&other);
  // An invalid date-time and one in year 10000 are both refused.
  EXPECT_THROW(writer.WriteDateTime(QDateTime()), TcException);
  EXPECT_THROW(writer.WriteDateTime(utc(10000, 1, 1)), TcException);
}

} // namespace
