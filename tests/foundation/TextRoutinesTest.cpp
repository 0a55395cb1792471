/*
 * Tests the free-standing text helpers: escape expansion, XML encoding and decoding, RTF output,
 * field and connection-string parsing, ODBC quoting, character classes, stream reading, path
 * splitting, line extraction and text file saving. Most tests feed a table of inputs through one
 * routine and compare each result with its expected output. The round-trip tests check that
 * XmlDecode undoes XmlEncode and that a DOM parser reads encoded attribute values back unchanged.
 * The saving tests build real folders and use OrdinaryUserFiles and SmallDisk to make writes fail
 * by permission or by size, then check that the old file stayed as it was.
 */
#include "foundation/TextRoutines.h"

#include "TabulexVersion.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

#include <csignal>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// gtest uses this overload to print QString values in failure messages as quoted text.
static void PrintTo(const QString &text, std::ostream *os)
{
  *os << '"' << text.toStdString() << '"';
}

namespace {

// A one-character string holding PilcrowChar, used where \p expands to it and where it counts as a
// token delimiter.
const QString Pilcrow = QString(PilcrowChar);

QByteArray ReadBytes(const QString &path)
{
  QFile file(path);
  // A file that cannot be opened reads as the marker "<unreadable>", so a comparison with expected
  // content fails visibly instead of matching empty data.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool WriteBytes(const QString &path, const QByteArray &bytes)
{
  QFile file(path);
  // True only when the file opened and the write reported every byte written.
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Permission bits bind this thread, also when the tests run as root: root's
// file-system identity becomes an ordinary user's, which drops its right to
// override them.
class OrdinaryUserFiles
{
public:
  // m_root records whether the effective user is root; only in that case is the file-system uid
  // switched, and the destructor sets it back to 0.
  OrdinaryUserFiles() : m_root(geteuid() == 0)
  {
    if (m_root)
      setfsuid(65534);
  }
  ~OrdinaryUserFiles()
  {
    if (m_root)
      setfsuid(0);
  }
  Q_DISABLE_COPY_MOVE(OrdinaryUserFiles)

private:
  bool m_root;
};

// Files of this process grow to a few kilobytes at most, as on a disk that is
// nearly full; a write beyond fails instead of ending the process.
class SmallDisk
{
public:
  SmallDisk()
  {
    // The current file-size limit is saved so the destructor can restore it; the previous SIGXFSZ
    // handler is kept for the same reason.
    getrlimit(RLIMIT_FSIZE, &m_saved);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG, which is why the error text
    // later reads "File too large".
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops to 4096 bytes; the hard limit is kept, so the destructor is
    // allowed to raise the soft limit back.
    const rlimit small{4096, m_saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~SmallDisk()
  {
    setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_handler);
  }
  Q_DISABLE_COPY_MOVE(SmallDisk)

private:
  rlimit m_saved{};
  void (*m_handler)(int) = nullptr;
};

} // namespace

TEST(TextRoutinesTest, ExpandEscapes)
{
  // Leading and trailing blanks and control characters are trimmed (a tab, a blank and \x01 around
  // x leave "x"). The escapes \n and \p become CR LF and a pilcrow. A bare LF becomes CR LF, while
  // CR LF and a bare CR are kept. Both the \t escape and a real tab become two blanks.
  const struct
  {
    QString input;
    QString expected;
  } cases[] = {
      {u"  a\\nb\\pc\r\n"_s, u"a\r\nb\r\n"_s + Pilcrow + u"c"_s},
      {u"a\nb"_s, u"a\r\nb"_s},
      {u"a\r\nb"_s, u"a\r\nb"_s},
      {u"a\rb"_s, u"a\rb"_s},
      {u"a\\tb\tc"_s, u"a  b  c"_s},
      {u"\t x \x01"_s, u"x"_s},
      {u"caf\u00e9\\n"_s, u"caf\u00e9\r\n"_s},
      {u""_s, u""_s},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ExpandEscapes(c.input), c.expected) << c.input.toStdString();
}

TEST(TextRoutinesTest, XmlEncodeWritesAsciiReferences)
{
  // Only <, & and " get named references; the apostrophe stays as it is. Every non-ASCII character
  // becomes one decimal reference by code point, so U+1F600 gives 128512. Character 1 is encoded,
  // but 0x7f is kept literal.
  const struct
  {
    QString input;
    QString expected;
  } cases[] = {
      {u"a<b & c"_s, u"a&lt;b &amp; c"_s},
      {u"caf\u00e9"_s, u"caf&#233;"_s},
      {u"say \"hi\" it's"_s, u"say &quot;hi&quot; it's"_s},
      {u"\u4e2d\u00b6"_s, u"&#20013;&#182;"_s},
      // A character beyond the BMP is one reference, not two surrogates.
      {u"\U0001F600"_s, u"&#128512;"_s},
      // Kept as data: no trimming, no escape expansion.
      {u"  a\\nb\\p  "_s, u"  a\\nb\\p  "_s},
      // Line breaks and tabs as references survive attribute-value normalisation.
      {u"a\r\nb\tc"_s, u"a&#13;&#10;b&#9;c"_s},
      {QString(QChar(1)) + u"\x7f"_s, u"&#1;\x7f"_s},
  };
  for (const auto &c : cases)
    EXPECT_EQ(XmlEncode(c.input), c.expected) << c.input.toStdString();
}

TEST(TextRoutinesTest, XmlDecodeReadsEveryReferenceInOnePass)
{
  // Named references lt, gt, amp, quot and apos are decoded, as are decimal references with
  // leading zeros and hex references with a lower-case x and digits in either case. The whole text
  // is read in one pass, so "&amp;lt;" gives "&lt;" and not "<". The following are left as they
  // are: a bare &, empty numbers, a missing semicolon, other or upper-case names, an upper-case X,
  // a bad hex digit, values above 0x10FFFF (1114112 is 0x110000) and digit runs too long to fit.
  // In "&&amp;" the first & starts no reference, and scanning resumes at the second.
  const struct
  {
    QString input;
    QString expected;
  } cases[] = {
      {u"a&lt;b &amp; c&gt;"_s, u"a<b & c>"_s},
      {u"&quot;&apos;"_s, u"\"'"_s},
      {u"&amp;lt;"_s, u"&lt;"_s},
      {u"&amp;#65;"_s, u"&#65;"_s},
      {u"caf&#233;"_s, u"caf\u00e9"_s},
      {u"&#65;x"_s, u"Ax"_s},
      {u"&#x41;&#x4a;&#x4A;"_s, u"AJJ"_s},
      {u"&#0000065;"_s, u"A"_s},
      {u"&#128512;&#x1F600;"_s, u"\U0001F600\U0001F600"_s},
      {u"&#20013;"_s, u"\u4e2d"_s},
      // Not references: left as they are.
      {u"a & b"_s, u"a & b"_s},
      {u"&"_s, u"&"_s},
      {u"&#;&#x;&#65"_s, u"&#;&#x;&#65"_s},
      {u"&nbsp;&LT;"_s, u"&nbsp;&LT;"_s},
      {u"&#X41;&#xG;"_s, u"&#X41;&#xG;"_s},
      {u"&#1114112;"_s, u"&#1114112;"_s},
      {u"&#99999999999999999999999;"_s, u"&#99999999999999999999999;"_s},
      {u"&&amp;"_s, u"&&"_s},
  };
  for (const auto &c : cases)
    EXPECT_EQ(XmlDecode(c.input), c.expected) << c.input.toStdString();
}

TEST(TextRoutinesTest, XmlEncodeRoundTripsEveryText)
{
  const QString texts[] = {
      u""_s,
      u"  leading and trailing blanks  "_s,
      u"escapes stay: \\n \\t \\p \\"_s,
      u"\r\n\t\r\n"_s,
      u"<tag attr=\"v\" other='w'>&amp;&#65;</tag>"_s,
      u"caf\u00e9 \u00fc\u00df \u00b6 \u4e2d\u6587 \u20ac"_s,
      u"\U0001F600 \U0001D11E and \U0010FFFF"_s,
      QString(QChar(0)) + QChar(1) + QChar(0x1f) + QChar(0x7f),
      QString(QChar(0xD800)) + u"x"_s, // a lone surrogate
      u"&&&;;#"_s,
  };
  // Decoding must give back every text, including NUL, other control characters and a lone
  // surrogate, and the encoded form may contain only code units 32 to 127.
  for (const QString &text : texts) {
    const QString encoded = XmlEncode(text);
    EXPECT_EQ(XmlDecode(encoded), text) << encoded.toStdString();
    for (QChar c : encoded)
      EXPECT_TRUE(c.unicode() >= 32 && c.unicode() < 128) << encoded.toStdString();
  }
}

TEST(TextRoutinesTest, XmlEncodedAttributeValuesParseBackUnchanged)
{
  // Writers put XmlEncode output in double-quoted attributes; an XML parser
  // must give the original back, line breaks and tabs included.
  const QString texts[] = {
      u"select * from \"T\" where a < 1 & b > 2"_s,
      u"line one\r\nline two\n\tindented"_s,
      u"  blanks  \u00e9\U0001F600"_s,
  };
  for (const QString &text : texts) {
    QDomDocument document;
    // XmlAttribute is asked for "VALUE" while the attribute is named "value"; the lookup ignores
    // case, as the XmlAttribute test also shows.
    ASSERT_TRUE(document.setContent(u"<e value=\""_s + XmlEncode(text) + u"\"/>"_s)) << text.toStdString();
    EXPECT_EQ(XmlAttribute(document.documentElement(), u"VALUE"_s), text);
  }
}

TEST(TextRoutinesTest, TextToRtf)
{
  const struct
  {
    QString input;
    QString expected;
  } cases[] = {
      {u"a\r\nb"_s, u"a\\par b"_s},
      {u"a\nb\rc"_s, u"a\\par b\\par c"_s},
      // The "\par " that one replacement inserts is not taken for a "\p" escape.
      {u"a\\nb\\pc"_s, u"a\\par b\\par c"_s},
      {u"a\\tb\tc"_s, u"a  b  c"_s},
      {u" ~{\\b x}~ \r\n"_s, u"~{\\b x}~"_s},
  };
  // Every line-break form becomes "\par ", the \t escape and a real tab become two blanks, and
  // surrounding blanks and CR LF are trimmed. RTF braces and backslash commands in the text pass
  // through untouched.
  for (const auto &c : cases)
    EXPECT_EQ(TextToRtf(c.input), c.expected) << c.input.toStdString();
}

TEST(TextRoutinesTest, IndentXmlRtf)
{
  const struct
  {
    QString input;
    QString expected;
  } cases[] = {
      {u"<a><b>v</b></a>"_s, u"<a>\\par   <b>v</b>\\par </a>"_s},
      {u"<a><b/><c/></a>"_s, u"<a>\\par   <b/>\\par   <c/>\\par </a>"_s},
      {u"<a><b><c>x</c></b></a>"_s, u"<a>\\par   <b>\\par     <c>x</c>\\par   </b>\\par </a>"_s},
      {u"<a>\r\n<b>v</b>\r\n</a>"_s, u"<a>\r\n<b>v</b>\r\n</a>"_s},
      {u"no tags"_s, u"no tags"_s},
  };
  // Between adjacent tags a "\par " is inserted, followed by two blanks per nesting level. For
  // <a><b><c>x</c></b></a>, <b> gets one separator blank plus 2 (depth 1), <c> gets 1 plus 4, </b>
  // gets 1 plus 2 and </a> gets just the one. Text that already holds line breaks, or that has no
  // tags, is returned unchanged.
  for (const auto &c : cases)
    EXPECT_EQ(IndentXmlRtf(c.input), c.expected) << c.input.toStdString();
}

TEST(TextRoutinesTest, Fields)
{
  // Empty text has no fields rather than one empty field, while "a,,c," counts a, empty, c and a
  // trailing empty field, giving 4.
  EXPECT_EQ(CountFields(u""_s, u','), 0);
  EXPECT_EQ(CountFields(u"a"_s, u','), 1);
  EXPECT_EQ(CountFields(u"a,,c,"_s, u','), 4);

  const struct
  {
    QString text;
    int n;
    QString expected;
  } cases[] = {
      {u"a,b"_s, 0, u"a"_s},  {u"a,b"_s, 1, u"b"_s},     {u"a,b"_s, 2, u""_s}, {u"a,,c"_s, 1, u""_s},
      {u"a,,c"_s, 2, u"c"_s}, {u" a , b"_s, 1, u" b"_s}, {u""_s, 0, u""_s},    {u"a,b"_s, -1, u""_s},
  };
  // The field index is zero-based. An index past the last field, or a negative one, gives an empty
  // string, and blanks inside a field are kept.
  for (const auto &c : cases)
    EXPECT_EQ(ExtractField(c.text, u',', c.n), c.expected) << c.text.toStdString() << " " << c.n;
}

TEST(TextRoutinesTest, ConnectionStringValue)
{
  const QString text = u"Provider=MSDASQL; User ID = scott ;Password=a=b;Flag"_s;
  // Keys match without regard to case and with blanks around them trimmed, and values are trimmed
  // too. A value stops at the next '=' ("a=b" gives "a"). A key without '=' gives empty. With two
  // keys differing only in case, the first one wins.
  EXPECT_EQ(ConnectionStringValue(text, u"user id"_s), "scott");
  EXPECT_EQ(ConnectionStringValue(text, u" PROVIDER "_s), "MSDASQL");
  EXPECT_EQ(ConnectionStringValue(text, u"Password"_s), "a");
  EXPECT_EQ(ConnectionStringValue(text, u"Flag"_s), "");
  EXPECT_EQ(ConnectionStringValue(text, u"Data Source"_s), "");
  EXPECT_EQ(ConnectionStringValue(u"A=1;a=2"_s, u"a"_s), "1");
}

TEST(TextRoutinesTest, QuoteOdbcValue)
{
  const struct
  {
    QString value, expected;
  } cases[] = {
      {u""_s, u""_s},
      {u"plain"_s, u"plain"_s},
      {u"/tmp/a b/x.db"_s, u"/tmp/a b/x.db"_s},
      {u"pa;ss"_s, u"{pa;ss}"_s},
      {u"a=b"_s, u"{a=b}"_s},
      {u"x}y{z"_s, u"{x}}y{z}"_s},
      {u"}"_s, u"{}}}"_s},
      {u" lead"_s, u"{ lead}"_s},
      {u"p;Uid=admin"_s, u"{p;Uid=admin}"_s},
  };
  // The value is wrapped in braces when it contains ';', '=' or '}', or when it starts with a
  // blank; each '}' inside is doubled, while '{' and inner blanks are left alone. Wrapping keeps
  // "p;Uid=admin" as one value instead of a second key.
  for (const auto &c : cases)
    EXPECT_EQ(QuoteOdbcValue(c.value), c.expected) << c.value.toStdString();
}

TEST(TextRoutinesTest, SmallTextHelpers)
{
  // PadRight pads or cuts to exactly the width. RepeatText gives empty for zero or negative
  // counts. PluralSuffix is empty for 0 and 1 and gives "s" for 2. PlainText keeps blanks and
  // escapes as they are.
  EXPECT_EQ(PadRight(u"abc"_s, 5), "abc  ");
  EXPECT_EQ(PadRight(u"abcdef"_s, 3), "abc");
  EXPECT_EQ(PadRight(u"abc"_s, 0), "");
  EXPECT_EQ(RepeatText(3, u"ab"_s), "ababab");
  EXPECT_EQ(RepeatText(0, u"ab"_s), "");
  EXPECT_EQ(RepeatText(-2, u"ab"_s), "");
  EXPECT_EQ(PluralSuffix(0), "");
  EXPECT_EQ(PluralSuffix(1), "");
  EXPECT_EQ(PluralSuffix(2), "s");
  EXPECT_EQ(PlainText(u" a\\n "_s), " a\\n ");
}

TEST(TextRoutinesTest, ControlCharsToBlanksKeepsNonAsciiText)
{
  const QString input = u"a\tb"_s + QChar(1) + u"\u00e9\u4e2d\x7f\r\n"_s;
  // Each control character (tab, 0x01, 0x7f, CR and LF) becomes exactly one blank, so the length
  // is unchanged, and the non-ASCII letters are kept.
  EXPECT_EQ(ControlCharsToBlanks(input), u"a b \u00e9\u4e2d   "_s);
}

TEST(TextRoutinesTest, CapitalizeWords)
{
  const struct
  {
    QString input;
    QString expected;
  } cases[] = {
      {u"hELLO wORLD"_s, u"Hello World"_s},
      {u"first_name-and.last(name)"_s, u"First_Name-And.Last(Name)"_s},
      {u"o'neil x\ty"_s, u"O'neil X\ty"_s},
      {u"\u00c9LAN vital"_s, u"\u00c9lan Vital"_s},
      {u""_s, u""_s},
  };
  // A new word starts after a blank, tab, underscore, hyphen, dot or parenthesis, but not after an
  // apostrophe ("O'neil"). The rest of each word is lower-cased, non-ASCII letters included.
  for (const auto &c : cases)
    EXPECT_EQ(CapitalizeWords(c.input), c.expected) << c.input.toStdString();
}

TEST(TextRoutinesTest, CharacterTests)
{
  for (QChar c : u" (),.:;=[]{}*/+-<>?^'\""_s + Pilcrow)
    EXPECT_TRUE(IsTokenDelimiter(c)) << int(c.unicode());
  for (QChar c : u"!#|&%$@~\\\t\r\na_0\u00e9"_s)
    EXPECT_FALSE(IsTokenDelimiter(c)) << int(c.unicode());

  const struct
  {
    QString text;
    bool integer;
    bool real;
  } cases[] = {
      {u"-12"_s, true, false},   {u"007"_s, true, true},     {u"-"_s, false, false},
      {u"1-2"_s, false, false},  {u""_s, false, false},      {u"."_s, false, false},
      {u".5"_s, false, true},    {u"5."_s, false, true},     {u"1.5"_s, false, true},
      {u"-1.5"_s, false, false}, {u"1.2.3"_s, false, false}, {u"1e5"_s, false, false},
      {u"+1"_s, false, false},   {u"1,5"_s, false, false},   {u"\u0663"_s, false, false},
      {u" 1"_s, false, false},   {u"--1"_s, false, false},
  };
  // IsIntegerText accepts an optional leading minus followed by ASCII digits only. IsRealText
  // accepts ASCII digits with at most one dot, needs at least one digit and takes no sign. So
  // "007" passes both tests, "-12" passes only the integer test, and "-1.5" passes neither.
  for (const auto &c : cases) {
    EXPECT_EQ(IsIntegerText(c.text), c.integer) << c.text.toStdString();
    EXPECT_EQ(IsRealText(c.text), c.real) << c.text.toStdString();
  }
}

TEST(TextRoutinesTest, StreamToString)
{
  // Reading stops at the first NUL byte and drops a UTF-8 byte-order mark; bytes that are not
  // valid UTF-8 fall back to Latin-1.
  EXPECT_EQ(StreamToString(QByteArray("ab\0cd", 5)), "ab");
  EXPECT_EQ(StreamToString(u"caf\u00e9 \U0001F600"_s.toUtf8()), u"caf\u00e9 \U0001F600"_s);
  EXPECT_EQ(StreamToString(QByteArray("\xEF\xBB\xBFx")), "x");
  // Not UTF-8: read as Latin-1 rather than replaced.
  EXPECT_EQ(StreamToString(QByteArray("caf\xE9")), u"caf\u00e9"_s);

  QByteArray bytes("line\r\nnext");
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  buffer.seek(4);
  // Reading from a device starts at its beginning whatever its current position, so seeking to 4
  // still yields the whole text.
  EXPECT_EQ(StreamToString(buffer), "line\r\nnext");
}

TEST(TextRoutinesTest, SaveAndLoadTextFiles)
{
  const QString path = testenv::scratchDir() + u"/text.sql"_s;
  const QString text = u"select '\u00e9\U0001F600'\r\nfrom t;\n"_s;
  // Text is saved as UTF-8 with its line ends untouched, so CR LF and a bare LF both come back
  // exactly as they were.
  ASSERT_TRUE(SaveTextFile(path, text));
  EXPECT_EQ(ReadBytes(path), text.toUtf8());
  EXPECT_EQ(LoadTextFile(path), text);

  // An empty text empties the file instead of leaving the old content.
  ASSERT_TRUE(SaveTextFile(path, QString()));
  EXPECT_EQ(ReadBytes(path), QByteArray());
  EXPECT_EQ(LoadTextFile(path), "");

  // Saving empty text to a path that does not exist still creates the file, and loading a missing
  // file gives an empty string.
  const QString fresh = testenv::scratchDir() + u"/fresh.txt"_s;
  ASSERT_TRUE(SaveTextFile(fresh, QString()));
  EXPECT_TRUE(QFile::exists(fresh));

  EXPECT_EQ(LoadTextFile(testenv::scratchDir() + u"/missing.txt"_s), "");
}

TEST(TextRoutinesTest, SaveTextFileReportsFailures)
{
  QString error;
  // A null path fails and fills in an error message.
  EXPECT_FALSE(SaveTextFile(QString(), u"x"_s, &error));
  EXPECT_FALSE(error.isEmpty());

  // A regular file used as a folder cannot be written into, even by root.
  const QString file = testenv::scratchDir() + u"/plain.txt"_s;
  ASSERT_TRUE(WriteBytes(file, "old"));
  error.clear();
  EXPECT_FALSE(SaveTextFile(file + u"/inner.txt"_s, u"x"_s, &error));
  // A path going through a regular file is reported as "not a folder", and a folder given as the
  // target is reported as "is a folder". Neither attempt touches the regular file's content, as
  // the last check confirms.
  EXPECT_EQ(error, u"'%1' is not a folder."_s.arg(file));
  const QString folder = testenv::scratchDir();
  EXPECT_FALSE(SaveTextFile(folder, u"x"_s, &error));
  EXPECT_EQ(error, u"'%1' is a folder."_s.arg(folder));
  EXPECT_FALSE(SaveTextFile(file + u"/../missing/inner.txt"_s, u"x"_s, &error));
  EXPECT_TRUE(error.startsWith(u"The folder '"_s)) << error.toStdString();
  EXPECT_EQ(ReadBytes(file), "old");
}

TEST(TextRoutinesTest, AFailedSaveLeavesTheOldFileAsItWas)
{
  // Under /tmp itself, so that the ordinary user reaches it.
  QTemporaryDir base(u"/tmp/tabulex-save-XXXXXX"_s);
  ASSERT_TRUE(base.isValid());
  // 0755 lets the ordinary user enter the base folder and reach the folders made below it.
  ASSERT_EQ(chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
  const QByteArray old = "<FAVORITES>\n<ITEM NAME=\"kept\"/>\n</FAVORITES>\n";
  // 65536 characters is far above the 4096-byte limit SmallDisk sets, so any write of this text
  // has to fail.
  const QString big = QString(65536, u'x');

  // A read-only folder holding a writable file, on a nearly full disk: a save
  // that wrote in place would cut the file and call it a success.
  const QString readOnly = base.path() + u"/read-only"_s;
  ASSERT_TRUE(QDir().mkpath(readOnly));
  const QString favorites = readOnly + u"/Favorite Query SQL.xml"_s;
  ASSERT_TRUE(WriteBytes(favorites, old));
  ASSERT_EQ(chmod(QFile::encodeName(favorites).constData(), 0666), 0);
  // The file itself stays writable (0666) while its folder becomes 0555, so only a save that
  // creates a new file beside it fails.
  ASSERT_EQ(chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
  // A full folder of its own, writable: the new file fails half way.
  const QString writable = base.path() + u"/writable"_s;
  ASSERT_TRUE(QDir().mkpath(writable));
  ASSERT_EQ(chmod(QFile::encodeName(writable).constData(), 0777), 0);
  const QString cache = writable + u"/cache.xcf"_s;
  ASSERT_TRUE(WriteBytes(cache, old));

  QString readOnlyError;
  QString writableError;
  bool savedReadOnly = true;
  bool savedWritable = true;
  bool probeCreated = true;
  {
    // Both guards live in this block, so the uid and the file-size limit are restored before the
    // chmod and the checks below.
    const OrdinaryUserFiles user;
    const SmallDisk disk;
    QFile probe(readOnly + u"/probe"_s);
    // If the ordinary user could create this probe, the folder is not read-only for it and the
    // read-only case proves nothing; the assertion below stops the test in that case.
    probeCreated = probe.open(QIODevice::WriteOnly);
    savedReadOnly = SaveTextFile(favorites, big, &readOnlyError);
    savedWritable = SaveTextFile(cache, big, &writableError);
  }
  // The folder is made writable again so the temporary directory can be removed when the test
  // ends.
  chmod(QFile::encodeName(readOnly).constData(), 0755);
  ASSERT_FALSE(probeCreated) << "the folder did not become read-only";

  EXPECT_FALSE(savedReadOnly);
  EXPECT_EQ(ReadBytes(favorites), old);
  // The error names the folder and the system's reason, and states that the existing file was
  // kept.
  EXPECT_EQ(readOnlyError,
            u"No new file could be created in the folder '%1': Permission denied. The existing "
            u"file was left as it was."_s.arg(readOnly));
  EXPECT_FALSE(savedWritable);
  EXPECT_EQ(ReadBytes(cache), old);
  EXPECT_EQ(writableError,
            u"Writing the file failed: File too large. The existing file was left as it was."_s);
  // Nothing half-written stays behind.
  EXPECT_EQ(QDir(writable).entryList(QDir::Files | QDir::Hidden), QStringList{u"cache.xcf"_s});
  // Hidden files are listed too, so a leftover dot-named temporary file in either folder would
  // fail these checks.
  EXPECT_EQ(QDir(readOnly).entryList(QDir::Files | QDir::Hidden), QStringList{u"Favorite Query SQL.xml"_s});
}

TEST(TextRoutinesTest, PathParts)
{
  const struct
  {
    QString path;
    QString folder;
    QString leaf;
  } cases[] = {
      {u"/home/u/file.xml"_s, u"/home/u/"_s, u"file.xml"_s},
      {u"C:\\Program\\tabulex.exe"_s, u"C:\\Program\\"_s, u"tabulex.exe"_s},
      {u"mixed/dir\\leaf"_s, u"mixed/dir\\"_s, u"leaf"_s},
      {u"folder/"_s, u"folder/"_s, u""_s},
      {u"plain.txt"_s, u""_s, u"plain.txt"_s},
      {u""_s, u""_s, u""_s},
  };
  // The folder keeps its trailing separator, and whichever of '/' or '\' comes last splits the
  // path. With no separator the folder is empty and the whole path is the leaf.
  for (const auto &c : cases) {
    EXPECT_EQ(ExtractFolder(c.path), c.folder) << c.path.toStdString();
    EXPECT_EQ(ExtractLeafName(c.path), c.leaf) << c.path.toStdString();
  }
}

TEST(TextRoutinesTest, GetTextLine)
{
  const struct
  {
    QString text;
    int n;
    QString expected;
  } cases[] = {
      {u"ab\r\ncd"_s, 1, u"ab\r"_s},
      {u"ab\r\ncd"_s, 2, u"\ncd"_s},
      {u"ab\r\ncd"_s, 3, u""_s},
      {u"ab\ncd\nef"_s, 2, u"\ncd\n"_s},
      {u"ab\ncd\nef"_s, 3, u"\nef"_s},
      {u"ab"_s, 0, u""_s},
      {u"\nab"_s, 1, u""_s},
      {u"\nab"_s, 2, u"\nab"_s},
      {u"x"_s, 1, u""_s},
      {u"ab\n"_s, 2, u""_s},
      {u""_s, 1, u""_s},
  };
  for (const auto &c : cases)
    EXPECT_EQ(GetTextLine(c.text, c.n), c.expected) << c.text.toStdString() << " " << c.n;
}

TEST(TextRoutinesTest, ProgramVersionText)
{
  // Four dot-separated parts built from the version macros, in the order major, minor, patch,
  // build.
  EXPECT_EQ(ProgramVersionText(), u"%1.%2.%3.%4"_s.arg(TABULEX_VERSION_MAJOR)
                                      .arg(TABULEX_VERSION_MINOR)
                                      .arg(TABULEX_VERSION_PATCH)
                                      .arg(TABULEX_VERSION_BUILD));
  EXPECT_EQ(ProgramVersionText().count(u'.'), 3);
}

TEST(TextRoutinesTest, XmlAttribute)
{
  QDomDocument document;
  ASSERT_TRUE(document.setContent(u"<root Name=\"n\" TYPE=\"t\" empty=\"\">text</root>"_s));
  const QDomElement root = document.documentElement();
  // Names match without regard to case. A missing attribute, a non-element node such as the text
  // child, and a null node all give an empty string.
  EXPECT_EQ(XmlAttribute(root, u"name"_s), "n");
  EXPECT_EQ(XmlAttribute(root, u"Type"_s), "t");
  EXPECT_EQ(XmlAttribute(root, u"empty"_s), "");
  EXPECT_EQ(XmlAttribute(root, u"missing"_s), "");
  EXPECT_EQ(XmlAttribute(root.firstChild(), u"name"_s), "");
  EXPECT_EQ(XmlAttribute(QDomNode(), u"name"_s), "");
}
