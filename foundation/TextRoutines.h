#pragma once
// Text routines shared by every layer: escapes of definition templates, XML
// character encoding, plain text to RTF, delimited fields, connection strings,
// file load and save, path splitting and the tokenizer's character tests.
// Positions are 0-based QString indexes unless said otherwise.
#include <QByteArray>
#include <QChar>
#include <QString>

class QDomNode;
class QIODevice;

// The statement separator of scripts.
inline constexpr QChar PilcrowChar = u'\u00B6';

// Trims characters with codes 0 to 32 at both ends (QString::trimmed trims
// Unicode white space instead).
QString TrimText(const QString &text);

// For definition templates and script output, never for stored values: trims
// characters up to code 32, turns CR LF, LF and backslash-n into CR LF,
// backslash-t and tab into two blanks and backslash-p into CR LF + pilcrow.
QString ExpandEscapes(const QString &text);
// ExpandEscapes without the trimming: for the literal pieces of a template,
// whose blanks at either end count.
QString ExpandEscapeSequences(const QString &text);
// The plain counterpart of TextToRtf, for callers that build either form.
QString PlainText(const QString &text);

// Lossless, for element text and double-quoted attribute values: & < > and "
// become entity references; every character outside printable ASCII (control
// characters, tab, CR, LF and all non-ASCII) becomes a decimal reference of its
// code point, so the output is ASCII and survives XML attribute normalisation.
QString XmlEncode(const QString &text);
// Decodes &lt; &gt; &amp; &quot; &apos; &#N; and &#xH; in one left-to-right
// pass; anything else, a lone & included, stays as it is.
QString XmlDecode(const QString &text);

// RTF body text: trims as ExpandEscapes, line breaks and backslash-n/-p become
// "\par ", backslash-t and tab two blanks. Everything else passes unchanged so
// callers can embed RTF control words.
QString TextToRtf(const QString &text);
// Breaks XML between adjacent tags into RTF lines indented by nesting depth.
QString IndentXmlRtf(const QString &text);
// The same layout with lineBreak before each indented tag.
QString IndentXml(const QString &text, const QString &lineBreak);
QString RepeatText(int count, const QString &text);
// The value of an ASCII digit in base 10 or 16, or -1.
int DigitValue(QChar c, int base);

// 0 for an empty text, else the number of separators plus 1.
int CountFields(const QString &text, QChar separator);
// Field n (from 0) of a text split at separator, untrimmed; empty when absent.
QString ExtractField(const QString &text, QChar separator, int n);
// The value of the first pair named key in "key=value;key=value" (key
// ignoring case, both trimmed). A value in braces is read as ODBC reads it
// ("}}" stands for "}", and ";" or "=" do not end it); an unbraced value
// holding "=" is cut there. Empty when the key is absent.
QString ConnectionStringValue(const QString &text, const QString &key);
// Cut to width characters or filled with blanks on the right to width.
QString PadRight(const QString &text, int width);
// Control characters (below 32, and 127) become blanks; the length stays.
QString ControlCharsToBlanks(const QString &text);
// "s" when count is above 1.
QString PluralSuffix(qint64 count);
// Upper case at the start and after a word separator, lower case elsewhere;
// only ASCII letters change.
QString CapitalizeWords(const QString &text);

// The tokenizer's single-character tokens.
bool IsTokenDelimiter(QChar c);
// Decimal digits, optionally after one "-".
bool IsIntegerText(const QString &text);
// Digits with at most one "." and at least one digit (C locale; no sign, no exponent).
bool IsRealText(const QString &text);

// Bytes as UTF-8 text up to the first NUL byte. Bytes that are not valid UTF-8
// are read as Latin-1 rather than replaced. A leading byte-order mark is skipped.
QString StreamToString(const QByteArray &bytes);
// The device's whole content from position 0, as above.
QString StreamToString(QIODevice &device);
// The file's content as text; empty when it is missing or unreadable.
QString LoadTextFile(const QString &path);
// Writes the text as UTF-8, creating or replacing the file (an empty text
// leaves an empty file). The file is replaced only by a complete new one,
// written beside it and renamed over it, so on every failure the old file
// stays as it was. False for an empty path or when anything fails; the reason
// then goes to errorText when given.
bool SaveTextFile(const QString &path, const QString &text, QString *errorText = nullptr);
// Up to and including the last "/" or "\"; empty when there is none.
QString ExtractFolder(const QString &path);
// After the last "/" or "\"; the whole path when there is none.
QString ExtractLeafName(const QString &path);
// A connection-string attribute value as ODBC reads it back unchanged: in
// braces, with each closing brace doubled, when it holds ";", "{", "}", "=",
// or white space at either end; otherwise as it is (AdoQuoteConnectionValue).
QString QuoteOdbcValue(const QString &value);
// A file path as a "file:" URI (RFC 8089): every character but the
// unreserved ones and "/" percent-encoded from UTF-8, so the result holds no
// character that a connection string reads specially. For drivers that read
// no braced values but open URI file names (the SQLite driver).
QString FileUri(const QString &path);
// The folder the definition documents are read from, with a trailing "/": the
// executable's folder, unless a test set another with SetProgramFolder. Empty
// before the application object exists.
QString ProgramFolder();
// An empty path restores the executable's folder.
void SetProgramFolder(const QString &folder);
// The per-user data folder the program writes its files to (schema cache,
// favourites, import logs), with a trailing "/"; created when missing.
QString UserDataFolder();
// Line n (from 1) of a text whose lines end with LF, in the form the tokenizer's
// context line expects: line 1 without, later lines with their leading LF, each
// through its ending CR or LF.
QString GetTextLine(const QString &text, int n);

// "major.minor.patch.build" of the program.
QString ProgramVersionText();
// The value of the element's first attribute named name ignoring case (an
// exact-case match wins); empty for non-element nodes and missing attributes.
QString XmlAttribute(const QDomNode &node, const QString &name);
