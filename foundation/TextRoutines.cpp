/*
 * Implements the shared text routines. Most are scanners or one-pass builders that copy unchanged
 * runs of the input and splice in replacements; the rest are thin wrappers over Qt for files,
 * paths, URLs and DOM attributes. ReplaceInOnePass does the replacing for TextToRtf, and
 * DecodeReference reads each reference for XmlDecode. ProgramFolder and SetProgramFolder share one
 * function-local static that holds the folder override. SaveTextFile reports each failure through
 * errorText, taking the reason from Qt's error text or from errno.
 */
#include "foundation/TextRoutines.h"

#include "TabulexVersion.h"
#include "platform/ado/AdoDataLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomNamedNodeMap>
#include <QDomNode>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

// Only ASCII digits count. Base 16 adds a to f in either case, and any other base reads only 0 to
// 9, so DigitValue(u'b', 10) is -1 while DigitValue(u'B', 16) is 11.
int DigitValue(QChar c, int base)
{
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9')
    return u - u'0';
  if (base == 16 && u >= u'a' && u <= u'f')
    return u - u'a' + 10;
  if (base == 16 && u >= u'A' && u <= u'F')
    return u - u'A' + 10;
  return -1;
}

namespace {

bool IsAsciiDigit(QChar c)
{
  return c >= u'0' && c <= u'9';
}

struct TcReplacement
{
  QStringView from;
  QStringView to;
};

// Replaces several patterns in one left-to-right pass: at each position the
// first pattern in list order that matches wins, and inserted text is never
// examined again.
template <std::size_t N> QString ReplaceInOnePass(const QString &text, const TcReplacement (&rules)[N])
{
  QString out;
  // Reserves an eighth more than the input, so modest growth needs no reallocation.
  out.reserve(text.size() + text.size() / 8);
  // runStart marks the first character not yet copied; unmatched characters are copied in bulk
  // only when a match or the end is reached.
  qsizetype runStart = 0;
  qsizetype i = 0;
  while (i < text.size()) {
    const QStringView rest = QStringView(text).mid(i);
    const TcReplacement *hit = nullptr;
    // List order decides overlaps: a longer pattern must come before any of its own prefixes, as
    // CR LF comes before CR in TextToRtf.
    for (const TcReplacement &rule : rules) {
      if (rest.startsWith(rule.from)) {
        hit = &rule;
        break;
      }
    }
    if (!hit) {
      ++i;
      continue;
    }
    out += QStringView(text).mid(runStart, i - runStart);
    out += hit->to;
    // Scanning resumes after the matched source text, so the replacement just appended is never
    // scanned again.
    i += hit->from.size();
    runStart = i;
  }
  // Copies the last unmatched run; with no match at all the result equals the input.
  out += QStringView(text).mid(runStart);
  return out;
}

void AppendNumericReference(QString &out, char32_t code)
{
  // Writes a decimal character reference; code 0x1F600 gives "&#128512;".
  out += u"&#"_s;
  out += QString::number(quint32(code));
  out += u';';
}

// Decodes the reference at text[amp] == '&'. Returns its length, 0 when it is
// not a reference this decoder knows.
qsizetype DecodeReference(QStringView text, qsizetype amp, QString &out)
{
  // Each name carries its ';', so "&amp" without one is not decoded; a match consumes the name
  // plus the '&'.
  static const struct
  {
    QStringView name;
    QChar character;
  } entities[] = {{u"lt;", u'<'}, {u"gt;", u'>'}, {u"amp;", u'&'}, {u"quot;", u'"'}, {u"apos;", u'\''}};

  // rest starts after the '&', which is why every returned length adds 1 for it.
  const QStringView rest = text.mid(amp + 1);
  for (const auto &entity : entities) {
    if (rest.startsWith(entity.name)) {
      out += entity.character;
      return entity.name.size() + 1;
    }
  }
  if (!rest.startsWith(u'#'))
    return 0;
  qsizetype i = 1;
  int base = 10;
  // Only a lowercase x selects hex: "&#X41;" finds no digits and is left as it is.
  if (i < rest.size() && rest[i] == u'x') {
    base = 16;
    ++i;
  }
  const qsizetype digitsStart = i;
  quint32 code = 0;
  for (; i < rest.size(); ++i) {
    const int digit = DigitValue(rest[i], base);
    if (digit < 0)
      break;
    // Saturate above the Unicode range so that long digit runs cannot overflow.
    code = qMin<quint32>(code * base + digit, 0x110000);
  }
  // Rejects a reference with no digits, one that reaches the end without ';', and code points
  // above U+10FFFF. Trace "&#x41;": rest is "#x41;", the digits stop at index 4 on ';' with code
  // 0x41, and the length returned is 4 + 2 = 6, the whole reference.
  if (i == digitsStart || i >= rest.size() || rest[i] != u';' || code > 0x10FFFF)
    return 0;
  // Code points above U+FFFF are written as a UTF-16 surrogate pair.
  if (QChar::requiresSurrogates(code)) {
    out += QChar(QChar::highSurrogate(code));
    out += QChar(QChar::lowSurrogate(code));
  } else {
    out += QChar(char16_t(code));
  }
  return i + 2; // '&' + '#' ... ';'
}

bool IsCapitalizeSeparator(QChar c)
{
  static constexpr QStringView separators = u" -_!@#$%^&*()+=\":;<>,.?/~`";
  return separators.contains(c);
}

qsizetype LastPathSeparator(const QString &path)
{
  // lastIndexOf gives -1 for an absent character, so the larger index is the last separator of
  // either kind, or -1 when there is neither.
  return qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
}

QString &programFolderOverride()
{
  // Empty until SetProgramFolder stores a folder; an empty value means no override.
  static QString folder;
  return folder;
}

QString withTrailingSlash(const QString &folder)
{
  return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

QString QuoteOdbcValue(const QString &value)
{
  return AdoQuoteConnectionValue(value);
}

QString FileUri(const QString &path)
{
  // Example: "/tmp/a b.db" gives "file:/tmp/a%20b.db".
  return u"file:"_s + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

QString ProgramFolder()
{
  QString folder = programFolderOverride();
  // applicationDirPath needs a QCoreApplication, so with no override and no application object the
  // result is empty.
  if (folder.isEmpty() && QCoreApplication::instance())
    folder = QCoreApplication::applicationDirPath();
  return folder.isEmpty() ? QString() : withTrailingSlash(folder);
}

void SetProgramFolder(const QString &folder)
{
  programFolderOverride() = folder;
}

QString UserDataFolder()
{
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // mkpath also creates missing parent folders; it runs on every call.
  QDir().mkpath(folder);
  return withTrailingSlash(folder);
}

QString TrimText(const QString &text)
{
  qsizetype first = 0;
  qsizetype last = text.size();
  // Codes up to 32 cover the blank and every C0 control, tab, CR and LF among them.
  while (first < last && text[first].unicode() <= 32)
    ++first;
  while (last > first && text[last - 1].unicode() <= 32)
    --last;
  // When nothing is trimmed, the argument itself is returned rather than a substring.
  return first == 0 && last == text.size() ? text : text.mid(first, last - first);
}

QString ExpandEscapes(const QString &text)
{
  return ExpandEscapeSequences(TrimText(text));
}

QString ExpandEscapeSequences(const QString &text)
{
  QString result = text;
  // The order matters. CR LF first becomes a written backslash-n, so the next step, which turns
  // each LF into CR LF, cannot produce CR CR LF. The third step then turns it, and any backslash-n
  // already in the text, into CR LF. Trace a, CR LF, b: step one gives a, backslash, n, b; step
  // two finds no LF; step three gives a, CR LF, b.
  result.replace(u"\r\n"_s, u"\\n"_s);
  result.replace(u"\n"_s, u"\r\n"_s);
  result.replace(u"\\n"_s, u"\r\n"_s);
  result.replace(u"\\t"_s, u"  "_s);
  result.replace(u"\t"_s, u"  "_s);
  // Backslash-p is replaced after the LF steps, so the CR LF it inserts is not processed again.
  result.replace(u"\\p"_s, u"\r\n"_s + PilcrowChar);
  return result;
}

QString PlainText(const QString &text)
{
  return text;
}

QString XmlEncode(const QString &text)
{
  QString out;
  out.reserve(text.size() + text.size() / 8);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    // Only & < > and the double quote get named references; the apostrophe is printable ASCII and
    // passes through unchanged.
    switch (c) {
    case u'&':
      out += u"&amp;"_s;
      continue;
    case u'<':
      out += u"&lt;"_s;
      continue;
    case u'>':
      out += u"&gt;"_s;
      continue;
    case u'"':
      out += u"&quot;"_s;
      continue;
    default:
      break;
    }
    // Printable ASCII is copied; everything else, tab, CR and LF included, becomes a numeric
    // reference.
    if (c >= 32 && c < 128) {
      out += QChar(c);
      continue;
    }
    char32_t code = c;
    // A surrogate pair becomes one reference to its code point rather than two, and the loop then
    // skips the low half.
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      code = QChar::surrogateToUcs4(c, text[i + 1].unicode());
      ++i;
    }
    AppendNumericReference(out, code);
  }
  return out;
}

QString XmlDecode(const QString &text)
{
  qsizetype amp = text.indexOf(u'&');
  // With no '&' there is nothing to decode, and the input is returned unchanged.
  if (amp < 0)
    return text;
  QString out;
  out.reserve(text.size());
  qsizetype runStart = 0;
  while (amp >= 0) {
    out += QStringView(text).mid(runStart, amp - runStart);
    const qsizetype length = DecodeReference(text, amp, out);
    // An unknown reference keeps its '&', and scanning resumes right after it, so "&foo;" is
    // copied unchanged.
    if (length == 0) {
      out += u'&';
      runStart = amp + 1;
    } else {
      runStart = amp + length;
    }
    amp = text.indexOf(u'&', runStart);
  }
  out += QStringView(text).mid(runStart);
  return out;
}

QString TextToRtf(const QString &text)
{
  static const TcReplacement lineBreaks[] = {
      {u"\\n", u"\\par "}, {u"\\p", u"\\par "}, {u"\r\n", u"\\par "}, {u"\n", u"\\par "}, {u"\r", u"\\par "}};
  static const TcReplacement tabs[] = {{u"\\t", u"  "}, {u"\t", u"  "}};
  return ReplaceInOnePass(ReplaceInOnePass(TrimText(text), lineBreaks), tabs);
}

QString IndentXmlRtf(const QString &text)
{
  return IndentXml(text, u"\\par "_s);
}

QString IndentXml(const QString &text, const QString &lineBreak)
{
  QString result;
  result.reserve(text.size() + text.size() / 4);
  int depth = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // A break is added only where a '<' directly follows a '>', so tags separated by text or
    // blanks stay on their line.
    if (c == u'<' && i > 0 && text.at(i - 1) == u'>') {
      // A closing tag steps out one level before its break, so it lines up with its opening tag.
      if (i + 1 < text.size() && text.at(i + 1) == u'/') {
        --depth;
      } else {
        // An opening tag before this one deepens the nesting; a closing or
        // empty-element tag does not.
        qsizetype j = i - 2;
        // The backward scan starts before the preceding '>' and stops at that tag's '/' (closing
        // or empty element) or at its '<' (opening tag). In "<a><b/></a>", the break before "<b/>"
        // finds the '<' of "<a>" and indents by 2; the break before "</a>" goes back to depth 0.
        while (j >= 0 && text.at(j) != u'/' && text.at(j) != u'<')
          --j;
        if (j >= 0 && text.at(j) == u'<')
          ++depth;
      }
      // Depth can fall below zero on unbalanced input; RepeatText then adds no blanks.
      result += lineBreak + RepeatText(depth * 2, u" "_s);
    }
    result += c;
  }
  return result;
}

QString RepeatText(int count, const QString &text)
{
  return count > 0 ? text.repeated(count) : QString();
}

int CountFields(const QString &text, QChar separator)
{
  // Examples: "a;;b" gives 3 and ";" gives 2, since empty fields count.
  return text.isEmpty() ? 0 : int(text.count(separator)) + 1;
}

QString ExtractField(const QString &text, QChar separator, int n)
{
  if (text.isEmpty() || n < 0)
    return {};
  qsizetype start = 0;
  // Skips n separators; for "a;b;c", n = 1 starts after index 1 and ends at index 3, giving "b",
  // while n = 3 runs out of separators and gives empty.
  for (int i = 0; i < n; ++i) {
    const qsizetype sep = text.indexOf(separator, start);
    if (sep < 0)
      return {};
    start = sep + 1;
  }
  const qsizetype end = text.indexOf(separator, start);
  return text.mid(start, end < 0 ? -1 : end - start);
}

QString ConnectionStringValue(const QString &text, const QString &key)
{
  const QString wanted = key.trimmed();
  // The first item whose key equals the trimmed key, ignoring case, decides the result; later
  // duplicates are not examined.
  for (const AdoConnectionItem &item : AdoParseConnectionString(text)) {
    if (item.key.compare(wanted, Qt::CaseInsensitive) != 0)
      continue;
    if (item.braced)
      return item.value;
    // An unbraced value ends at its first "=".
    const qsizetype eq = item.value.indexOf(u'=');
    // Example: an unbraced value "x=y" gives "x".
    return eq < 0 ? item.value : item.value.left(eq).trimmed();
  }
  return {};
}
QString PadRight(const QString &text, int width)
{
  // A width of zero or less gives an empty text; "abc" becomes "abc  " at width 5 and "ab" at
  // width 2.
  if (width <= 0)
    return {};
  return text.size() >= width ? text.left(width) : text.leftJustified(width, u' ');
}

QString ControlCharsToBlanks(const QString &text)
{
  QString result = text;
  for (QChar &c : result) {
    if (c.unicode() < 32 || c.unicode() == 127)
      c = u' ';
  }
  return result;
}

QString PluralSuffix(qint64 count)
{
  // Zero, one and negative counts give no suffix.
  return count > 1 ? u"s"_s : QString();
}

QString CapitalizeWords(const QString &text)
{
  QString result = text;
  for (qsizetype i = 0; i < result.size(); ++i) {
    const char16_t c = text[i].unicode();
    // The case decision reads the unchanged input; "hELLO wORLD" becomes "Hello World".
    const bool upper = i == 0 || IsCapitalizeSeparator(text[i - 1]);
    if (upper && c >= u'a' && c <= u'z')
      result[i] = QChar(char16_t(c - u'a' + u'A'));
    else if (!upper && c >= u'A' && c <= u'Z')
      result[i] = QChar(char16_t(c - u'A' + u'a'));
  }
  return result;
}

bool IsTokenDelimiter(QChar c)
{
  static constexpr QStringView delimiters = u" (),.:;=[]{}*/+-<>?^'\"\u00B6";
  return delimiters.contains(c);
}

bool IsIntegerText(const QString &text)
{
  // An empty text or a lone "-" is not an integer, and a plus sign is not accepted.
  const qsizetype first = text.startsWith(u'-') ? 1 : 0;
  if (first >= text.size())
    return false;
  for (qsizetype i = first; i < text.size(); ++i) {
    if (!IsAsciiDigit(text[i]))
      return false;
  }
  return true;
}

bool IsRealText(const QString &text)
{
  int points = 0;
  int digits = 0;
  for (QChar c : text) {
    if (c == u'.')
      ++points;
    else if (IsAsciiDigit(c))
      ++digits;
    else
      return false;
  }
  // An integer text also passes, so callers that need to tell the two apart test IsIntegerText
  // first. "5." and ".5" pass; "." does not.
  return points <= 1 && digits > 0;
}

QString StreamToString(const QByteArray &bytes)
{
  // Content ends at the first NUL byte; everything after it is dropped.
  const qsizetype nul = bytes.indexOf('\0');
  const QByteArrayView content = QByteArrayView(bytes).first(nul < 0 ? bytes.size() : nul);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(content);
  // On any invalid UTF-8 the whole content is read again as Latin-1, one character per byte, so no
  // byte is lost or replaced.
  if (utf8.hasError())
    return QString::fromLatin1(content);
  return text;
}

QString StreamToString(QIODevice &device)
{
  // A sequential device cannot seek and is read from wherever it stands.
  if (!device.isSequential())
    device.seek(0);
  return StreamToString(device.readAll());
}

QString LoadTextFile(const QString &path)
{
  QFile file(path);
  // An open failure gives the same empty result as an empty file.
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return StreamToString(file);
}

namespace {

// The system's reason for the last failure of a file operation: Qt's text,
// or the error number's when Qt gives none ("Unknown error").
QString FileFailureReason(const QFileDevice &file, int code)
{
  const QString own = file.errorString();
  if (code != 0 && (own.isEmpty() || own == u"Unknown error"_s))
    return QString::fromLocal8Bit(std::strerror(code));
  return own.isEmpty() ? u"Unknown error"_s : own;
}

} // namespace

bool SaveTextFile(const QString &path, const QString &text, QString *errorText)
{
  // Checked before anything is written, so every failure message can say whether an older file
  // exists.
  const bool existed = !path.isEmpty() && QFileInfo(path).isFile();
  auto fail = [&](const QString &reason) {
    if (errorText)
      *errorText = existed ? reason + u" The existing file was left as it was."_s : reason;
    return false;
  };
  if (path.isEmpty())
    return fail(u"No file name was given."_s);
  const QFileInfo target(path);
  const QString folder = QDir::toNativeSeparators(target.absolutePath());
  if (target.isDir())
    return fail(u"'%1' is a folder."_s.arg(QDir::toNativeSeparators(path)));
  const QFileInfo folderInfo(target.absolutePath());
  if (!folderInfo.exists())
    return fail(u"The folder '%1' does not exist."_s.arg(folder));
  if (!folderInfo.isDir())
    return fail(u"'%1' is not a folder."_s.arg(folder));

  // A complete new file is written beside the old one and renamed over it.
  // Never written in place: a failure half way would leave neither version.
  QSaveFile file(path);
  // Without this, QSaveFile may write straight into the target when it cannot create a temporary
  // file beside it, and the old file would not survive a failure.
  file.setDirectWriteFallback(false);
  // errno is cleared before each call, so a reason read afterwards comes from that call and not
  // from an earlier one.
  errno = 0;
  if (!file.open(QIODevice::WriteOnly))
    return fail(u"No new file could be created in the folder '%1': %2."_s.arg(
        folder, FileFailureReason(file, errno)));
  const QByteArray bytes = text.toUtf8();
  errno = 0;
  const qint64 written = file.write(bytes);
  // A short write with errno unset and a non-negative count is reported with both byte counts.
  if (written != bytes.size()) {
    const int code = errno;
    const QString reason = code != 0 || written < 0
                               ? FileFailureReason(file, code)
                               : u"only %1 of %2 bytes could be written"_s.arg(written).arg(bytes.size());
    // Cancelling drops the partial temporary file; the target is left untouched.
    file.cancelWriting();
    return fail(u"Writing the file failed: %1."_s.arg(reason));
  }
  errno = 0;
  // commit renames the finished temporary file over the target; if that fails, the old file is
  // still in place.
  if (!file.commit())
    return fail(u"The new file could not replace '%1': %2."_s.arg(QDir::toNativeSeparators(path),
                                                                  FileFailureReason(file, errno)));
  return true;
}

QString ExtractFolder(const QString &path)
{
  const qsizetype sep = LastPathSeparator(path);
  // Example: "a/b\c.txt" gives "a/b\", and ExtractLeafName gives "c.txt".
  return sep < 0 ? QString() : path.left(sep + 1);
}

QString ExtractLeafName(const QString &path)
{
  // With no separator the index is -1, so mid(0) returns the whole path.
  return path.mid(LastPathSeparator(path) + 1);
}

QString GetTextLine(const QString &text, int n)
{
  if (n < 1)
    return {};
  qsizetype start = 0;
  if (n == 1) {
    if (text.startsWith(u'\n'))
      return {};
  } else {
    start = -1;
    for (int i = 1; i < n; ++i) {
      // Each step finds the next LF after the previous one, so start ends on the LF that opens
      // line n, and the result keeps that LF.
      start = text.indexOf(u'\n', start + 1);
      if (start < 0)
        return {};
    }
  }
  if (start >= text.size() - 1)
    return {};
  qsizetype end = start + 1;
  // The scan starts one past start, so the LF that opens a later line is not taken as its end; the
  // ending CR or LF is included in the result.
  while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
    ++end;
  return text.mid(start, qMin(end + 1, text.size()) - start);
}

QString ProgramVersionText()
{
  return u"%1.%2.%3.%4"_s.arg(TABULEX_VERSION_MAJOR)
      .arg(TABULEX_VERSION_MINOR)
      .arg(TABULEX_VERSION_PATCH)
      .arg(TABULEX_VERSION_BUILD);
}

QString XmlAttribute(const QDomNode &node, const QString &name)
{
  if (!node.isElement())
    return {};
  const QDomNamedNodeMap attributes = node.attributes();
  // An exact-case match is tried first; only after that does a case-insensitive scan take the
  // first attribute in the map's order.
  const QDomNode exact = attributes.namedItem(name);
  if (!exact.isNull())
    return exact.nodeValue();
  for (int i = 0; i < attributes.length(); ++i) {
    const QDomNode attribute = attributes.item(i);
    if (attribute.nodeName().compare(name, Qt::CaseInsensitive) == 0)
      return attribute.nodeValue();
  }
  return {};
}
