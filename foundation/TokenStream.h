#pragma once
// The tokenizer of the expression language, of SQL script splitting, the SQL
// runner and the import: words, numbers, quoted strings, punctuation, a few
// two-character operators and keywords, and "--" and "//" line comments.
// Offsets are QString indexes into Text(); callers cut the text between them.
//
// SQL text needs more: a separator inside a comment or a quoted text must
// never be taken for one, and what is a comment or a quote depends on the
// product. With TeTokenSyntax::Sql the scanner reads the forms a TcSqlSyntax
// names instead of the expression language's "--" and "//" comments: block
// comments, quoted names, dollar-quoted texts, E'...' strings. Each quoted
// form is one quoted token; a block comment is skipped like a line comment and
// counts as one blank. A form the product does not have is plain text: on a
// product without [bracketed] names "[" is punctuation, so an apostrophe after
// it opens a string as the server reads it. In SQL a word is a run of name
// characters (IsSqlWordChar) and every other character a token of its own, so
// a quote right after an operator opens where the product opens it.
#include "foundation/Vocabulary.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

struct TcToken
{
  TeTokenKind Kind = etkUnknown;
  // For a quoted string the characters between the quotes, doubled quotes reduced to one.
  QString Text;
  qint32 Line = 0;   // from 1
  qint32 Column = 0; // see TcTokenStream
  bool Quoted = false;
  bool PrecededByBlank = false;
  // ' or " for a quoted string, else NUL. SQL syntax adds $ (dollar-quoted),
  // [ and ` (quoted names) where the product has them; an E'...' string has '.
  QChar QuoteChar;
  // The blank characters skipped before the token, in order.
  QString Blanks;
};

enum class TeTokenSyntax : quint8 {
  Expression, // the definition documents' expression language
  Sql,        // SQL scripts: the quoting and comments of a TcSqlSyntax
};

// Where a statement that opens with certain words ends, beside its quotes and
// comments. Head is the statement's opening: each element one token, in order,
// written in a definition as the words it may be ("TEMP|TEMPORARY"); a "*"
// after it lets it stand any number of times, and "..." stands for any tokens
// that are none of the rule's words. Words match unquoted tokens ignoring
// ASCII case.
struct TcSqlBodyRule
{
  enum class TeKind : quint8 {
    // "body after HEAD until W": the statement ends only at a separator that
    // follows a W standing alone after a separator of the body.
    UntilWord,
    // "blocks after HEAD from O to C inner I": outside parentheses O opens a
    // block, I opens one inside a block, C closes one; a separator inside a
    // block does not end the statement.
    Blocks,
  };
  struct TcElement
  {
    enum class TeRepeat : quint8 { One, Many, Any };
    QStringList Words; // empty for Any ("...")
    TeRepeat Repeat = TeRepeat::One;
    bool operator==(const TcElement &) const = default;
  };

  TeKind Kind = TeKind::UntilWord;
  QList<TcElement> Head;
  QStringList Open;  // Blocks
  QStringList Inner; // Blocks
  QStringList Close; // Blocks; for UntilWord the word W

  bool operator==(const TcSqlBodyRule &) const = default;
};

// The quoting and comment forms of one product's SQL. Strings in apostrophes
// (a doubled apostrophe inside) are read on every product. The defaults are
// standard SQL: "double-quoted" names, -- comments and /* */ comments, which
// nest. The rest says where the product's own client ends a statement that a
// semicolon does not end: inside parentheses, or in a body (TcSqlBodyRule).
struct TcSqlSyntax
{
  bool DoubleQuotedNames = true;     // "a ""b""", a doubled quote inside
  bool BracketedNames = false;       // [a b], up to the first ]
  bool BackquotedNames = false;      // `a ``b```, a doubled backquote inside
  bool DashComments = true;          // -- to the end of the line
  bool SlashComments = false;        // // to the end of the line
  bool LineFeedEndsComments = false; // a line comment ends at LF only, a CR is inside it
  bool BlockComments = true;         // /* ... */
  bool NestedComments = true;        // with BlockComments: a /* inside opens another
  bool OpenBlockComments = false;    // a block comment left open runs to the end of the text
  bool DollarQuotes = false;         // $$...$$ and $tag$...$tag$
  bool EscapeStrings = false;        // E'...', a backslash escaping the character after it
  bool ParenthesisDepth = false;     // a semicolon inside parentheses ends no statement
  // A body rule's head is matched against the statement's names alone
  // (unquoted words that begin with a letter or "_"), as psql does: a
  // literal, number, operator or quoted name before or inside it is passed over.
  bool HeadsCountNamesOnly = false;
  QList<TcSqlBodyRule> Bodies;
  // Characters the product's driver takes for SQL even inside a comment (a
  // parameter marker, a separator, a quote): a comment holding one is left
  // out of the text sent. The second set is read right inside a body rule's
  // region, which the first is not.
  QString MisreadInComments;
  QString MisreadInCommentsOutsideBodies;

  bool operator==(const TcSqlSyntax &) const = default;
};

// The syntax a definition declares as a comma-separated list of the names in
// SqlSyntaxItemNames (ignoring case and surrounding blanks): only the forms
// listed, beside apostrophe strings. An empty text gives standard SQL. Names
// not in the list, and body rules that cannot be read, are put into unknown,
// and name no form.
TcSqlSyntax SqlSyntaxFromText(const QString &items, QStringList *unknown = nullptr);
// The names a definition lists, one per form of TcSqlSyntax: "double-quoted
// names", "bracketed names", "backquoted names", "dash comments", "slash
// comments", "comments end at line feed", "block comments", "nested block
// comments", "open block comments", "dollar-quoted strings", "escape
// strings", "parenthesis depth", "heads count names only", and the two body
// rules "body after ... until ..." and "blocks after ... from ... to ...
// [inner ...]".
QStringList SqlSyntaxItemNames();
// A token that can be one of a body rule's words: letters, digits, "_", "$"
// and non-ASCII characters other than the pilcrow, as an unquoted SQL name.
bool IsSqlWordChar(QChar c);
// A token that can be a name in a body rule's head: unquoted, beginning with
// a letter, "_" or a non-ASCII character.
bool IsSqlNameToken(const TcToken &token);

// The end of the comment of the syntax opening at offset at of text, which
// holds only blanks and comments from there on (the gap between two tokens);
// -1 when none opens there. A line comment ends before its line break; a block
// comment left open runs to the end.
qsizetype SqlCommentEnd(QStringView text, qsizetype at, const TcSqlSyntax &syntax);

// Two words equal as SQL keywords are: ignoring the letter case of ASCII
// letters only.
bool EqualsIgnoringAsciiCase(QStringView a, QStringView b);

// Line and column of a token: the line is 1 plus the LFs before it; the column
// counts the characters after the last LF before it (CR and LF not counted) up
// to and including its first character, the text's very first character never
// counted. ContextLine relies on this to put its caret before the token.
class TcTokenStream final
{
public:
  TcTokenStream();
  // TeTokenSyntax::Sql reads standard SQL; the second form a product's SQL.
  explicit TcTokenStream(const QString &text, TeTokenSyntax syntax = TeTokenSyntax::Expression);
  TcTokenStream(const QString &text, const TcSqlSyntax &sql);

  // Replaces the text and scans its first token (see Reset).
  void SetText(const QString &text);
  const QString &Text() const { return m_text; }

  // Back to the start; scans the first token unless the text is empty, in
  // which case AtEnd is true and Current keeps what it held.
  void Reset();
  // Advances when kind is etkAny or the current token's kind; otherwise throws
  // TcException with the context line and the "... expected" error.
  bool Match(TeTokenKind kind);
  void NextToken();

  QString FormatError(const QString &message) const;
  // The keyword, punctuation or operator kind (9 to 50) named by text
  // ignoring ASCII case; 0 when none.
  static TeTokenKind KeywordKind(const QString &text);
  // The current token's line with "^" inserted before the token.
  QString ContextLine() const;

  // True once a scan had to read past the end of the text.
  bool AtEnd() const { return m_atEnd; }
  // Offset of the current token's first character (its opening quote); after
  // an unterminated quote or comment was reported, where it opens.
  qint32 TokenStart() const { return m_tokenStart; }
  // Offset just past the token the last Match consumed, where the scan for the
  // current token began.
  qint32 PrevTokenStart() const { return m_prevTokenStart; }
  // Just past the current token once it is scanned: the token's own text in
  // Text() runs from TokenStart() to here.
  qint32 Position() const { return m_pos; }
  // The current token exactly as the text has it (quotes and escapes included).
  QString CurrentSource() const;
  TeTokenSyntax Syntax() const { return m_syntax; }
  const TcSqlSyntax &SqlSyntax() const { return m_sql; }
  const TcToken &Current() const { return m_current; }
  // Line of the current token and the offset its columns are counted from.
  qint32 Line() const { return m_line; }
  qint32 LineStart() const { return m_lineStart; }

private:
  QChar Read();
  QChar CharAt(qsizetype offset) const;
  bool DigitAt(qsizetype offset) const;
  // A line comment opens with c and the character at the scan position.
  bool LineCommentAt(QChar c) const;
  void AdvanceLineTo(qsizetype offset);
  qint32 ColumnOf(qsizetype offset) const;
  QString ExpectedMessage(TeTokenKind kind) const;
  // SQL syntax: the quoted form opening at the token start, if any; scans it
  // into token and answers true.
  bool ScanSqlQuoted(QChar c, TcToken &token);
  // SQL syntax: skips the block comment opening at offset open, nested ones
  // too when the product nests them.
  void SkipBlockComment(qsizetype open);
  [[noreturn]] void ThrowUnterminated(qsizetype start, const QString &message);

  QString m_text;
  TeTokenSyntax m_syntax = TeTokenSyntax::Expression;
  TcSqlSyntax m_sql;
  qint32 m_pos = 0;
  bool m_atEnd = true;
  qint32 m_tokenStart = 0;
  qint32 m_prevTokenStart = 0;
  TcToken m_current;

  // Line counting runs forward with the token starts: the characters before
  // m_lineScanned are accounted for in m_line, m_lineStart and m_columnCount.
  qint32 m_line = 1;
  qint32 m_lineStart = 0;
  qint32 m_lineScanned = 0;
  qint32 m_columnCount = 0;
};

// A stream over text with its first token scanned (nothing when text is empty).
std::unique_ptr<TcTokenStream> CreateTokenStream(const QString &text,
                                                 TeTokenSyntax syntax = TeTokenSyntax::Expression);
std::unique_ptr<TcTokenStream> CreateTokenStream(const QString &text, const TcSqlSyntax &sql);
