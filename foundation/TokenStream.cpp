/*
 * Tokenizes definition expressions and configurable SQL dialects. SqlSyntaxFromText turns a
 * comma-separated list of item names and rule forms into a TcSqlSyntax, which TcTokenStream
 * consults while it scans. The stream holds one current token: Reset reads the first, and Match
 * checks its kind before NextToken replaces it. NextToken skips blanks and comments, then reads a
 * quoted text, a name or number, or an operator. Line and column counts advance with each token
 * start, and each scan failure throws a TcException whose text carries the line and column.
 */
#include "foundation/TokenStream.h"

#include "foundation/TextRoutines.h"
#include "platform/Exception.h"

using namespace Qt::StringLiterals;

namespace {

// Tabs separate tokens like blanks; inside quoted strings they are kept.
bool IsBlankChar(QChar c)
{
  return c == u' ' || c == u'\r' || c == u'\n' || c == u'\t';
}

bool IsLineBreak(QChar c)
{
  return c == u'\r' || c == u'\n';
}

// Control characters other than tab, CR and LF read as a blank; everything
// else, non-ASCII included, is read as it is.
QChar ReadAs(QChar c)
{
  const char16_t u = c.unicode();
  // Maps every C0 control except tab, CR and LF to a blank, so such characters separate tokens
  // outside quotes and become blanks inside them.
  return u < 32 && u != u'\t' && u != u'\r' && u != u'\n' ? QChar(u' ') : c;
}

QString FormatErrorAt(const QString &tokenText, qint32 line, qint32 column, const QString &message)
{
  return u"'%1': Error line[%2] col[%3]:\r\n%4"_s.arg(tokenText, QString::number(line),
                                                      QString::number(column), message);
}

bool IsAsciiLetter(QChar c)
{
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A dollar quote's tag follows the rules of an unquoted name, without "$":
// every non-ASCII character is a name character.
bool IsDollarTagChar(QChar c, bool first)
{
  return IsAsciiLetter(c) || c == u'_' || c.unicode() >= 0x80 || (!first && c >= u'0' && c <= u'9');
}

// These pairs are read as one token in expression syntax only; SQL reads each character that is
// not a name character as a token of its own.
constexpr QStringView TwoCharOperators[] = {u">=", u"!=", u"<=", u":=", u"->", u"(*", u"*)", u"::"};

struct SqlSyntaxItem
{
  QStringView Name;
  void (*Apply)(TcSqlSyntax &syntax);
};

// Each entry sets its flags on top of the starting values from SqlSyntaxFromText; the nested form
// also turns on block comments, because nesting needs them.
constexpr SqlSyntaxItem SqlSyntaxItems[] = {
    {u"double-quoted names", [](TcSqlSyntax &s) { s.DoubleQuotedNames = true; }},
    {u"bracketed names", [](TcSqlSyntax &s) { s.BracketedNames = true; }},
    {u"backquoted names", [](TcSqlSyntax &s) { s.BackquotedNames = true; }},
    {u"dash comments", [](TcSqlSyntax &s) { s.DashComments = true; }},
    {u"slash comments", [](TcSqlSyntax &s) { s.SlashComments = true; }},
    {u"comments end at line feed", [](TcSqlSyntax &s) { s.LineFeedEndsComments = true; }},
    {u"block comments", [](TcSqlSyntax &s) { s.BlockComments = true; }},
    {u"nested block comments",
     [](TcSqlSyntax &s) {
       s.BlockComments = true;
       s.NestedComments = true;
     }},
    {u"open block comments", [](TcSqlSyntax &s) { s.OpenBlockComments = true; }},
    {u"dollar-quoted strings", [](TcSqlSyntax &s) { s.DollarQuotes = true; }},
    {u"escape strings", [](TcSqlSyntax &s) { s.EscapeStrings = true; }},
    {u"parenthesis depth", [](TcSqlSyntax &s) { s.ParenthesisDepth = true; }},
    {u"heads count names only", [](TcSqlSyntax &s) { s.HeadsCountNamesOnly = true; }},
};

constexpr QStringView BodyUntilForm = u"body after ... until ...";
constexpr QStringView BlocksForm = u"blocks after ... from ... to ... [inner ...]";
constexpr QStringView MisreadForm = u"misread in comments: ...";
constexpr QStringView MisreadOutsideBodiesForm = u"misread in comments outside bodies: ...";

// "misread in comments[ outside bodies]: C C ...": single characters, at
// least one, none a comma (the list's own separator).
bool ReadMisread(const QString &item, TcSqlSyntax &syntax)
{
  const qsizetype colon = item.indexOf(u':');
  if (colon < 0)
    return false;
  // The head is everything before the first colon, compared with runs of blanks collapsed and
  // ASCII case ignored, so "Misread  in comments:" also matches.
  const QString head = item.left(colon).simplified();
  QString *target = nullptr;
  if (EqualsIgnoringAsciiCase(head, MisreadForm.left(MisreadForm.indexOf(u':'))))
    target = &syntax.MisreadInComments;
  else if (EqualsIgnoringAsciiCase(head,
                                   MisreadOutsideBodiesForm.left(MisreadOutsideBodiesForm.indexOf(u':'))))
    target = &syntax.MisreadInCommentsOutsideBodies;
  else
    return false;
  // Example: "misread in comments: # @" appends "#@"; any entry longer than one character rejects
  // the whole item.
  const QStringList characters = item.mid(colon + 1).split(u' ', Qt::SkipEmptyParts);
  if (characters.isEmpty())
    return false;
  QString read;
  for (const QString &character : characters) {
    if (character.size() != 1)
      return false;
    read += character;
  }
  *target += read;
  return true;
}

// "A|B": words of name characters, none empty.
bool ReadWords(const QString &field, QStringList &words)
{
  // Example: "BEGIN|DO" gives two words; "A||B" or a trailing bar yields an empty word and fails.
  words = field.split(u'|');
  for (const QString &word : std::as_const(words)) {
    if (word.isEmpty())
      return false;
    for (QChar c : word)
      if (!IsSqlWordChar(c))
        return false;
  }
  return true;
}

bool ReadHead(const QStringList &fields, QList<TcSqlBodyRule::TcElement> &head)
{
  using TeRepeat = TcSqlBodyRule::TcElement::TeRepeat;
  // "..." matches any run of words, and a trailing '*' marks a word list that may repeat; the head
  // "create ... function" reads as One, Any, One. The field is a copy because chop changes it.
  for (QString field : fields) {
    TcSqlBodyRule::TcElement element;
    if (field == u"..."_s) {
      element.Repeat = TeRepeat::Any;
    } else {
      if (field.endsWith(u'*')) {
        element.Repeat = TeRepeat::Many;
        field.chop(1);
      }
      if (!ReadWords(field, element.Words))
        return false;
    }
    head.append(element);
  }
  // The head must end in a word: the body begins after it.
  return !head.isEmpty() && head.last().Repeat == TeRepeat::One;
}

// "body after HEAD until W" and "blocks after HEAD from O to C [inner I]".
bool ReadBodyRule(const QString &item, TcSqlBodyRule &rule)
{
  const QStringList fields = item.split(u' ', Qt::SkipEmptyParts);
  if (fields.size() < 2 || !EqualsIgnoringAsciiCase(fields[1], u"after"))
    return false;
  // Returns the index of the first field at or after from that equals word, ignoring ASCII case,
  // or -1.
  const auto keyword = [&](QStringView word, qsizetype from) -> qsizetype {
    for (qsizetype i = from; i < fields.size(); ++i)
      if (EqualsIgnoringAsciiCase(fields[i], word))
        return i;
    return -1;
  };
  if (EqualsIgnoringAsciiCase(fields[0], u"body")) {
    const qsizetype until = keyword(u"until", 2);
    rule.Kind = TcSqlBodyRule::TeKind::UntilWord;
    // Trace "body after create ... function until end": there are seven fields and until is at 5,
    // so the head is fields 2 to 4 and "end" is the closing word list. until must leave at least
    // one head field and exactly one field after it.
    return until > 2 && until + 2 == fields.size() && ReadHead(fields.mid(2, until - 2), rule.Head) &&
           ReadWords(fields[until + 1], rule.Close);
  }
  if (!EqualsIgnoringAsciiCase(fields[0], u"blocks"))
    return false;
  rule.Kind = TcSqlBodyRule::TeKind::Blocks;
  const qsizetype from = keyword(u"from", 2);
  const qsizetype to = from < 0 ? -1 : keyword(u"to", from + 1);
  const qsizetype inner = to < 0 ? -1 : keyword(u"inner", to + 1);
  // Trace "blocks after do from begin to end inner case": over nine fields, from is at 3, to at 5
  // and inner at 7. from and to must each take exactly one word field, and inner, when present,
  // takes the last field.
  if (from <= 2 || to != from + 2 || !(inner < 0 ? to + 2 == fields.size() : inner == to + 2))
    return false;
  if (inner >= 0 && (inner + 2 != fields.size() || !ReadWords(fields[inner + 1], rule.Inner)))
    return false;
  return ReadHead(fields.mid(2, from - 2), rule.Head) && ReadWords(fields[from + 1], rule.Open) &&
         ReadWords(fields[to + 1], rule.Close);
}

} // namespace

QStringList SqlSyntaxItemNames()
{
  QStringList names;
  for (const SqlSyntaxItem &item : SqlSyntaxItems)
    names.append(item.Name.toString());
  // The rule forms follow the plain items as templates; SqlSyntaxFromText does not match them as
  // exact names.
  names.append(BodyUntilForm.toString());
  names.append(BlocksForm.toString());
  names.append(MisreadForm.toString());
  names.append(MisreadOutsideBodiesForm.toString());
  return names;
}

bool IsSqlWordChar(QChar c)
{
  // $ and non-ASCII characters are name characters, except the pilcrow, which separates
  // statements.
  return IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' ||
         (c.unicode() >= 0x80 && c != PilcrowChar);
}

bool IsSqlNameToken(const TcToken &token)
{
  if (token.Quoted || token.Text.isEmpty())
    return false;
  const QChar first = token.Text.front();
  // A name token starts with a name character that is neither $ nor a digit; quoted tokens never
  // count.
  return IsSqlWordChar(first) && first != u'$' && !(first >= u'0' && first <= u'9');
}

qsizetype SqlCommentEnd(QStringView text, qsizetype at, const TcSqlSyntax &syntax)
{
  const qsizetype size = text.size();
  // Returns the offset just past a comment that starts at at, or -1 when none starts there; at
  // must be inside the text.
  const QChar c = text[at];
  const QChar next = at + 1 < size ? text[at + 1] : QChar();
  if ((syntax.DashComments && c == u'-' && next == u'-') ||
      (syntax.SlashComments && c == u'/' && next == u'/')) {
    qsizetype end = at + 2;
    // The line break stays outside: it ends the comment and parts the lines.
    while (end < size && !(text[end] == u'\n' || (!syntax.LineFeedEndsComments && text[end] == u'\r')))
      ++end;
    return end;
  }
  if (!syntax.BlockComments || c != u'/' || next != u'*')
    return -1;
  int depth = 0;
  qsizetype end = at;
  while (end < size) {
    const QChar after = end + 1 < size ? text[end + 1] : QChar();
    if (text[end] == u'/' && after == u'*' && (depth == 0 || syntax.NestedComments)) {
      ++depth;
      end += 2;
    } else if (text[end] == u'*' && after == u'/') {
      end += 2;
      if (--depth == 0)
        break;
    } else {
      ++end;
    }
  }
  // An unclosed block comment runs to the end of the text, whose size is returned.
  return end;
}

TcSqlSyntax SqlSyntaxFromText(const QString &items, QStringList *unknown)
{
  // An empty or blank list gives the default-constructed syntax unchanged.
  if (items.trimmed().isEmpty())
    return {};
  TcSqlSyntax syntax;
  // A non-empty list starts from the default with these four members switched off, so it must name
  // them to have them; the other members keep their default values.
  syntax.DoubleQuotedNames = false;
  syntax.DashComments = false;
  syntax.BlockComments = false;
  syntax.NestedComments = false;
  for (const QString &field : items.split(u',')) {
    const QString name = field.simplified();
    if (name.isEmpty())
      continue;
    bool known = false;
    // Each name is tried as a plain item, then as a misread form, then as a body rule; the first
    // that reads it decides.
    for (const SqlSyntaxItem &item : SqlSyntaxItems)
      if (EqualsIgnoringAsciiCase(item.Name, name)) {
        item.Apply(syntax);
        known = true;
        break;
      }
    if (!known)
      known = ReadMisread(name, syntax);
    if (!known) {
      TcSqlBodyRule rule;
      known = ReadBodyRule(name, rule);
      if (known)
        syntax.Bodies.append(rule);
    }
    // Names that fit no form are collected only when the caller passes a list.
    if (!known && unknown)
      unknown->append(name);
  }
  return syntax;
}

TcTokenStream::TcTokenStream()
{
  Reset();
}

TcTokenStream::TcTokenStream(const QString &text, TeTokenSyntax syntax) : m_text(text), m_syntax(syntax)
{
  Reset();
}

TcTokenStream::TcTokenStream(const QString &text, const TcSqlSyntax &sql)
    : m_text(text), m_syntax(TeTokenSyntax::Sql), m_sql(sql)
{
  Reset();
}

void TcTokenStream::SetText(const QString &text)
{
  m_text = text;
  Reset();
}

void TcTokenStream::Reset()
{
  m_pos = 0;
  m_tokenStart = 0;
  m_prevTokenStart = 0;
  // An empty text is at its end at once and reads no first token.
  m_atEnd = m_text.isEmpty();
  m_line = 1;
  m_lineStart = 0;
  m_lineScanned = 0;
  m_columnCount = 0;
  // Reading the first token here lets callers look at the current token right after construction
  // or SetText.
  if (!m_text.isEmpty())
    Match(etkAny);
}

bool TcTokenStream::Match(TeTokenKind kind)
{
  // etkAny accepts whatever token is current. On a mismatch it throws with the context line, a
  // caret at the token and the expected kind; otherwise it returns true.
  if (kind != etkAny && kind != m_current.Kind)
    throw TcException(ContextLine() + u"\r\n"_s + FormatError(ExpectedMessage(kind)));
  NextToken();
  return true;
}

QChar TcTokenStream::Read()
{
  const QChar c = CharAt(m_pos);
  ++m_pos;
  // m_atEnd turns true only after Read has gone one character past the last one, where CharAt
  // yields a blank.
  m_atEnd = m_pos > m_text.size();
  return c;
}

QChar TcTokenStream::CharAt(qsizetype offset) const
{
  // Every offset outside the text reads as a blank.
  return offset >= 0 && offset < m_text.size() ? ReadAs(m_text[offset]) : QChar(u' ');
}

bool TcTokenStream::DigitAt(qsizetype offset) const
{
  // Reads the raw character, without the ReadAs mapping.
  if (offset < 0 || offset >= m_text.size())
    return false;
  const QChar c = m_text[offset];
  return c >= u'0' && c <= u'9';
}

bool TcTokenStream::LineCommentAt(QChar c) const
{
  const QChar next = CharAt(m_pos);
  // c is the character just read and next is the one at m_pos. Expression syntax always knows both
  // // and -- comments; SQL knows only the kinds its syntax enables.
  if (m_syntax == TeTokenSyntax::Expression)
    return (c == u'/' && next == u'/') || (c == u'-' && next == u'-');
  return (m_sql.DashComments && c == u'-' && next == u'-') ||
         (m_sql.SlashComments && c == u'/' && next == u'/');
}

void TcTokenStream::NextToken()
{
  const qsizetype size = m_text.size();
  const bool sql = m_syntax == TeTokenSyntax::Sql;
  TcToken token;
  m_prevTokenStart = m_pos;

  QChar c;
  for (;;) {
    c = Read();
    // Blanks read past the end are not collected, so Blanks holds only characters from the text.
    while (IsBlankChar(c)) {
      token.PrecededByBlank = true;
      if (!m_atEnd)
        token.Blanks += c;
      if (m_pos >= size)
        break;
      c = Read();
    }
    if (LineCommentAt(c)) {
      const bool lineFeedOnly = sql && m_sql.LineFeedEndsComments;
      // The loop also consumes the line break that ends the comment; with LineFeedEndsComments a
      // lone CR stays inside the comment.
      do
        c = Read();
      while (!(lineFeedOnly ? c == u'\n' : IsLineBreak(c)) && !m_atEnd);
      // Text remains after the comment, so scanning starts over for the token.
      if (m_pos < size)
        continue;
      // The text ends in this comment: what follows is the end token, or an
      // empty word at the comment's closing line break.
    } else if (sql && m_sql.BlockComments && c == u'/' && CharAt(m_pos) == u'*') {
      SkipBlockComment(m_pos - 1);
      // A comment parts the tokens around it as a blank does.
      token.PrecededByBlank = true;
      token.Blanks += u' ';
      if (m_pos < size)
        continue;
      c = Read(); // past the end: the end token
    }
    break;
  }
  // The end token always counts as preceded by a blank.
  if (m_atEnd)
    token.PrecededByBlank = true;

  // c was read at m_pos - 1, so this is the offset of the token's first character.
  m_tokenStart = m_pos - 1;
  // Line counting must reach the token start before its column is taken.
  AdvanceLineTo(m_tokenStart);
  token.Line = m_line;
  token.Column = ColumnOf(m_tokenStart);

  // SQL dialect quoting (E strings, dollar quotes, brackets and backquotes) is tried before the
  // apostrophe and double-quote forms.
  if (sql && ScanSqlQuoted(c, token)) {
    m_current = std::move(token);
    return;
  }

  // In SQL, a double quote opens a quoted token only when double-quoted names are on; otherwise it
  // is a one-character token.
  if (c == u'\'' || (c == u'"' && (!sql || m_sql.DoubleQuotedNames))) {
    token.Kind = etkString;
    token.Quoted = true;
    token.QuoteChar = c;
    for (;;) {
      // An unclosed quote throws with the line and column of its opening quote and leaves m_pos at
      // the end.
      if (m_pos >= size) {
        m_pos = qint32(size);
        throw TcException(FormatErrorAt(m_current.Text, token.Line, token.Column, u"Unterminated String"_s));
      }
      const QChar d = ReadAs(m_text[m_pos++]);
      if (d == c) {
        // A doubled quote stands for one quote character: 'it''s' gives it's.
        if (m_pos < size && m_text[m_pos] == c) {
          ++m_pos;
        } else {
          break;
        }
      }
      token.Text += d;
    }
    m_atEnd = false;
    m_current = std::move(token);
    return;
  }

  if (IsBlankChar(c)) {
    // Only at the end of the text: the end token, or the last blank taken as a token.
    token.Kind = etkString;
    m_current = std::move(token);
    return;
  }

  qsizetype end = m_tokenStart + 1;
  if (sql) {
    // A name or number runs over name characters; any other character is a
    // token of its own, so a quote or comment right after an operator ("||E'",
    // "~$$", "+/*") opens where the product opens it.
    // Where dollar quotes are read, a "$" right after digits that are all
    // the word holds so far (a number, a parameter such as $1) opens one, as
    // psql reads it: 1$$;$$ is a number and a quoted text, a1$$ a name.
    bool digitsOnly = m_sql.DollarQuotes && ((c >= u'0' && c <= u'9') || c == u'$');
    if (IsSqlWordChar(c))
      while (end < size && IsSqlWordChar(m_text[end])) {
        const QChar d = m_text[end];
        // Trace "$1$": the tag check in ScanSqlQuoted fails on the digit, so the word takes "$1"
        // and stops at the second '$', which begins the next token.
        if (d == u'$' && digitsOnly && end > m_tokenStart + (c == u'$' ? 1 : 0))
          break;
        digitsOnly = digitsOnly && d >= u'0' && d <= u'9';
        ++end;
      }
  } else if (!IsTokenDelimiter(c) || (c == u'-' && DigitAt(end))) {
    while (end < size) {
      const QChar d = ReadAs(m_text[end]);
      if (IsBlankChar(d))
        break;
      // A '.' stays inside a word only between two digits, so "1.5" is one token while "a.b"
      // splits at the dot.
      if (d == u'.') {
        if (!DigitAt(end - 1) || !DigitAt(end + 1))
          break;
      } else if (d == u'-') {
        // A '-' stays inside a word only before a digit, so "-3" and "a-1" are single tokens but
        // "a-b" is not.
        if (!DigitAt(end + 1))
          break;
      } else if (IsTokenDelimiter(d) || (sql && m_sql.BackquotedNames && d == u'`')) {
        break;
      }
      ++end;
    }
  }
  // A listed pair overrides the scanned end. For ":=" the scan would stop after ':', and for "!="
  // after '!', since '=' is a delimiter.
  if (!sql && m_tokenStart + 1 < size) {
    const QStringView pair = QStringView(m_text).mid(m_tokenStart, 2);
    for (QStringView op : TwoCharOperators) {
      if (pair == op) {
        end = m_tokenStart + 2;
        break;
      }
    }
  }
  token.Text = m_text.mid(m_tokenStart, end - m_tokenStart);
  m_pos = qint32(end);
  m_atEnd = false;

  // Integer is tested before real because IsRealText also accepts integers; words that are not
  // keywords become string tokens with control characters and blanks trimmed.
  if (IsIntegerText(token.Text)) {
    token.Kind = etkNumber;
  } else if (IsRealText(token.Text)) {
    token.Kind = etkReal;
  } else {
    token.Kind = KeywordKind(token.Text);
    if (token.Kind == etkUnknown) {
      token.Kind = etkString;
      token.Text = TrimText(token.Text);
    }
  }
  m_current = std::move(token);
}

bool TcTokenStream::ScanSqlQuoted(QChar c, TcToken &token)
{
  const qsizetype size = m_text.size();
  const qsizetype start = m_tokenStart;
  QChar quote = c;
  QString text;
  qsizetype end = 0; // just past the token
  // A backslash pair is kept as written, backslash included, while a doubled apostrophe collapses
  // to one; the token records the apostrophe as its quote character.
  if (m_sql.EscapeStrings && (c == u'E' || c == u'e') && start + 1 < size && m_text[start + 1] == u'\'') {
    // A backslash escapes the character after it, an apostrophe too.
    quote = u'\'';
    for (qsizetype i = start + 2;;) {
      if (i >= size)
        ThrowUnterminated(start, u"Unterminated String"_s);
      const QChar d = m_text[i];
      if (d == u'\\' && i + 1 < size) {
        text += QStringView(m_text).mid(i, 2);
        i += 2;
      } else if (d == u'\'' && i + 1 < size && m_text[i + 1] == u'\'') {
        text += d;
        i += 2;
      } else if (d == u'\'') {
        end = i + 1;
        break;
      } else {
        text += d;
        ++i;
      }
    }
  } else if (m_sql.DollarQuotes && c == u'$') {
    // Example: in "$fn$ x $fn$" the delimiter is "$fn$" and the text is " x "; the closing
    // delimiter must repeat the tag exactly.
    qsizetype i = start + 1;
    while (i < size && IsDollarTagChar(m_text[i], i == start + 1))
      ++i;
    if (i >= size || m_text[i] != u'$')
      return false; // a parameter such as $1, or a word
    const QString delimiter = m_text.mid(start, i - start + 1);
    const qsizetype close = m_text.indexOf(delimiter, i + 1);
    if (close < 0)
      ThrowUnterminated(start, u"Unterminated String"_s);
    text = m_text.mid(i + 1, close - i - 1);
    end = close + delimiter.size();
  } else if (m_sql.BracketedNames && c == u'[') {
    // Brackets have no escape: the first ']' closes the name.
    const qsizetype close = m_text.indexOf(u']', start + 1);
    if (close < 0)
      ThrowUnterminated(start, u"Unterminated Identifier"_s);
    text = m_text.mid(start + 1, close - start - 1);
    end = close + 1;
  } else if (m_sql.BackquotedNames && c == u'`') {
    for (qsizetype i = start + 1;;) {
      if (i >= size)
        ThrowUnterminated(start, u"Unterminated Identifier"_s);
      if (m_text[i] != u'`') {
        text += m_text[i++];
      } else if (i + 1 < size && m_text[i + 1] == u'`') {
        text += u'`';
        i += 2;
      } else {
        end = i + 1;
        break;
      }
    }
  } else {
    return false;
  }
  token.Kind = etkString;
  token.Quoted = true;
  token.QuoteChar = quote;
  token.Text = text;
  // m_pos moves just past the closing quote, so the next scan starts after the token.
  m_pos = qint32(end);
  m_atEnd = false;
  return true;
}

void TcTokenStream::SkipBlockComment(qsizetype open)
{
  const qsizetype size = m_text.size();
  int depth = 0;
  for (qsizetype i = open; i + 1 < size;) {
    if (m_text[i] == u'/' && m_text[i + 1] == u'*' && (depth == 0 || m_sql.NestedComments)) {
      ++depth;
      i += 2;
    } else if (m_text[i] == u'*' && m_text[i + 1] == u'/') {
      i += 2;
      if (--depth == 0) {
        m_pos = qint32(i);
        m_atEnd = false;
        return;
      }
    } else {
      ++i;
    }
  }
  // With open block comments, a comment may run to the end of the text without an error, and m_pos
  // then stands at the end.
  if (m_sql.OpenBlockComments) {
    m_pos = qint32(size);
    return;
  }
  ThrowUnterminated(open, u"Unterminated Comment"_s);
}

void TcTokenStream::ThrowUnterminated(qsizetype start, const QString &message)
{
  // The error points at the token's opening, and m_pos moves to the end so the stream is exhausted
  // after the throw.
  m_tokenStart = qint32(start);
  AdvanceLineTo(start);
  const qint32 line = m_line;
  const qint32 column = ColumnOf(start);
  m_pos = qint32(m_text.size());
  throw TcException(FormatErrorAt(m_current.Text, line, column, message));
}

QString TcTokenStream::CurrentSource() const
{
  // Returns the current token's raw source, quotes included; qMax keeps the length from going
  // negative.
  return m_text.mid(m_tokenStart, qMax(0, m_pos - m_tokenStart));
}

void TcTokenStream::AdvanceLineTo(qsizetype offset)
{
  // Scans only characters not yet counted, from m_lineScanned up to offset, so offsets must not go
  // backward until the next Reset.
  const qsizetype limit = qMin<qsizetype>(offset, m_text.size());
  for (qsizetype i = m_lineScanned; i < limit; ++i) {
    const QChar c = m_text[i];
    if (c == u'\n') {
      ++m_line;
      // m_lineStart is the LF's own offset; each later character on the line counts as a column,
      // except CR.
      m_lineStart = qint32(i);
      m_columnCount = 0;
    } else if (i > m_lineStart && c != u'\r') {
      ++m_columnCount;
    }
  }
  m_lineScanned = qMax<qint32>(m_lineScanned, qint32(limit));
}

qint32 TcTokenStream::ColumnOf(qsizetype offset) const
{
  const bool counted = offset > m_lineStart && offset < m_text.size() && !IsLineBreak(m_text[offset]);
  return m_columnCount + (counted ? 1 : 0);
}

QString TcTokenStream::FormatError(const QString &message) const
{
  return FormatErrorAt(m_current.Text, m_current.Line, m_current.Column, message);
}

TeTokenKind TcTokenStream::KeywordKind(const QString &text)
{
  if (text.isEmpty())
    return etkUnknown;
  // Kinds below etkLeftBracket are never produced from text; the first name that matches, ignoring
  // ASCII case, decides the kind.
  for (int kind = etkLeftBracket; kind < TokenKindCount; ++kind) {
    if (EqualsIgnoringAsciiCase(TokenKindNames[kind], text))
      return TeTokenKind(kind);
  }
  return etkUnknown;
}

QString TcTokenStream::ContextLine() const
{
  QString line = GetTextLine(m_text, m_current.Line);
  // The caret goes in at the token's column, clamped to the line's length.
  line.insert(qMin<qsizetype>(m_current.Column, line.size()), u'^');
  return line;
}

QString TcTokenStream::ExpectedMessage(TeTokenKind kind) const
{
  switch (kind) {
  case etkEOS:
    return u"End of file expected"_s;
  case etkLeftBrace:
    return u"Left curly sign expected"_s;
  case etkRightBrace:
    return u"Right curly sign expected"_s;
  case etkComma:
    return u"Comma expected"_s;
  case etkColon:
    return u"Colon expected"_s;
  case etkSemicolon:
    return u"Semicolon expected"_s;
  case etkEqual:
    return u"Equal sign expected"_s;
  default:
    // Kinds outside the name table fall back to etkUnknown's name.
    return u"%1 expected"_s.arg(kind < TokenKindCount ? TokenKindNames[kind] : TokenKindNames[etkUnknown]);
  }
}

std::unique_ptr<TcTokenStream> CreateTokenStream(const QString &text, TeTokenSyntax syntax)
{
  return std::make_unique<TcTokenStream>(text, syntax);
}

std::unique_ptr<TcTokenStream> CreateTokenStream(const QString &text, const TcSqlSyntax &sql)
{
  return std::make_unique<TcTokenStream>(text, sql);
}

bool EqualsIgnoringAsciiCase(QStringView a, QStringView b)
{
  // Only A to Z are folded, so non-ASCII letters must match exactly; texts of different lengths
  // never match.
  if (a.size() != b.size())
    return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a[i].unicode();
    char16_t y = b[i].unicode();
    if (x >= u'A' && x <= u'Z')
      x += u'a' - u'A';
    if (y >= u'A' && y <= u'Z')
      y += u'a' - u'A';
    if (x != y)
      return false;
  }
  return true;
}
