/*
 * Tests the tokenizer that CreateTokenStream builds. Current describes the token at the cursor.
 * Match(kind) advances past it when it fits, or throws TcException with a positioned message and
 * leaves the cursor where it was. AtEnd says when the text is used up. Scan and ScanSql walk a
 * stream to its end with etkAny to list what it produced, and ErrorOf turns a failed Match into
 * its message. The tests cover kinds and texts, quoting, line and column counting, offsets for
 * cutting text, error messages, and the SQL mode whose quoting and comment forms TcSqlSyntax
 * switches, including a syntax built from a text list by SqlSyntaxFromText.
 */
#include "foundation/TokenStream.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>
#include <ostream>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

// gtest uses this overload to print QString values in failure messages as quoted text.
static void PrintTo(const QString &text, std::ostream *os)
{
  *os << '"' << text.toStdString() << '"';
}

namespace {

using TokenList = std::vector<std::pair<int, QString>>;

// Kinds and texts of the tokens up to the end of the text.
TokenList Scan(const QString &text)
{
  // Kind and text are recorded before each Match(etkAny), which accepts any token. The list
  // therefore holds every token up to AtEnd, including an empty word the stream yields before the
  // end after trailing blanks.
  TokenList tokens;
  auto stream = CreateTokenStream(text);
  while (!stream->AtEnd()) {
    tokens.emplace_back(stream->Current().Kind, stream->Current().Text);
    stream->Match(etkAny);
  }
  return tokens;
}

QString ErrorOf(TcTokenStream &stream, TeTokenKind kind)
{
  // Gives the message of the TcException that a failed Match throws, or "<no error>" when Match
  // accepted the token.
  try {
    stream.Match(kind);
  } catch (const TcException &e) {
    return e.Message();
  }
  return u"<no error>"_s;
}

} // namespace

TEST(TokenStreamTest, SplitsWordsNumbersAndOperators)
{
  const struct
  {
    QString text;
    TokenList tokens;
  } cases[] = {
      {u"select a.b, 1.5"_s,
       {{2, u"select"_s}, {2, u"a"_s}, {16, u"."_s}, {2, u"b"_s}, {15, u","_s}, {4, u"1.5"_s}}},
      {u"x >= -3"_s, {{2, u"x"_s}, {30, u">="_s}, {3, u"-3"_s}}},
      {u"x - 3"_s, {{2, u"x"_s}, {23, u"-"_s}, {3, u"3"_s}}},
      {u"x-1 5-3"_s, {{2, u"x-1"_s}, {2, u"5-3"_s}}},
      {u"a!=b"_s, {{2, u"a!"_s}, {31, u"="_s}, {2, u"b"_s}}},
      {u"a != b"_s, {{2, u"a"_s}, {28, u"!="_s}, {2, u"b"_s}}},
      {u"1.2.3 a.b .5"_s,
       {{2, u"1.2.3"_s}, {2, u"a"_s}, {16, u"."_s}, {2, u"b"_s}, {16, u"."_s}, {3, u"5"_s}}},
      {u"a<>b"_s, {{2, u"a"_s}, {26, u"<"_s}, {29, u">"_s}, {2, u"b"_s}}},
      {u":= -> :: (* *) <= !"_s,
       {{32, u":="_s}, {38, u"->"_s}, {41, u"::"_s}, {2, u"(*"_s}, {2, u"*)"_s}, {27, u"<="_s}, {2, u"!"_s}}},
      {u"a::int"_s, {{2, u"a"_s}, {41, u"::"_s}, {2, u"int"_s}}},
      {u"[x]{y}(z);:^?*/+"_s,
       {{9, u"["_s},
        {2, u"x"_s},
        {10, u"]"_s},
        {13, u"{"_s},
        {2, u"y"_s},
        {14, u"}"_s},
        {11, u"("_s},
        {2, u"z"_s},
        {12, u")"_s},
        {18, u";"_s},
        {17, u":"_s},
        {25, u"^"_s},
        {24, u"?"_s},
        {20, u"*"_s},
        {21, u"/"_s},
        {22, u"+"_s}}},
      {u"NOT Like #PRAGMA or1 | a|b IN and OR Upper LOWER"_s,
       {{33, u"NOT"_s},
        {37, u"Like"_s},
        {40, u"#PRAGMA"_s},
        {2, u"or1"_s},
        {39, u"|"_s},
        {2, u"a|b"_s},
        {34, u"IN"_s},
        {35, u"and"_s},
        {36, u"OR"_s},
        {49, u"Upper"_s},
        {50, u"LOWER"_s}}},
      {u"a\u00b6b"_s, {{2, u"a"_s}, {42, u"\u00b6"_s}, {2, u"b"_s}}},
      {u"a // note\nb -- note\r\nc"_s, {{2, u"a"_s}, {2, u"b"_s}, {2, u"c"_s}}},
  };
  // A minus directly before a digit joins the number after a blank ("-3"), but stays inside a word
  // after a word character ("x-1"). A "!" glued to a word stays in the word, so "a!=b" gives "a!"
  // and "=". "1.5" is one number while "1.2.3" is one word, and ".5" splits into "." and "5". "<>"
  // gives two tokens, "(*" and "*)" are words, keywords match in any case, and // and -- comments
  // are skipped.
  for (const auto &c : cases)
    EXPECT_EQ(Scan(c.text), c.tokens) << c.text.toStdString();
}

TEST(TokenStreamTest, KeepsNonAsciiAndTabsInTokens)
{
  const QString text = u"SELECT '\u00e9\tx\U0001F600' FROM t\u00e5ble\twhere na\u00efve=\"\u4e2d\u6587\""_s;
  // Tabs and non-ASCII characters stay inside quoted text, and non-ASCII letters count as word
  // characters.
  EXPECT_EQ(Scan(text), (TokenList{{2, u"SELECT"_s},
                                   {2, u"\u00e9\tx\U0001F600"_s},
                                   {2, u"FROM"_s},
                                   {2, u"t\u00e5ble"_s},
                                   {2, u"where"_s},
                                   {2, u"na\u00efve"_s},
                                   {31, u"="_s},
                                   {2, u"\u4e2d\u6587"_s}}));

  auto stream = CreateTokenStream(u"t\u00e5ble\t\twhere"_s);
  stream->Match(etkAny);
  EXPECT_EQ(stream->Current().Text, "where");
  EXPECT_EQ(stream->Current().Blanks, "\t\t");
  EXPECT_TRUE(stream->Current().PrecededByBlank);
  EXPECT_EQ(stream->Current().Column, 7);
}

TEST(TokenStreamTest, QuotedStrings)
{
  auto stream = CreateTokenStream(u"'it''s' \"a\"\"b\" 'two\r\nlines' x"_s);
  // A doubled quote inside a string gives one quote character. TokenStart is the offset of the
  // opening quote, and "'it''s' " is 8 characters, so the next string starts at 8.
  EXPECT_EQ(stream->Current().Text, "it's");
  EXPECT_EQ(stream->Current().Kind, etkString);
  EXPECT_TRUE(stream->Current().Quoted);
  EXPECT_EQ(stream->Current().QuoteChar, u'\'');
  EXPECT_EQ(stream->TokenStart(), 0);

  stream->Match(etkString);
  EXPECT_EQ(stream->Current().Text, "a\"b");
  EXPECT_EQ(stream->Current().QuoteChar, u'"');
  EXPECT_EQ(stream->TokenStart(), 8);

  stream->Match(etkString);
  // Line is the line the token starts on, even when the string runs over a line break.
  EXPECT_EQ(stream->Current().Text, "two\r\nlines");
  EXPECT_EQ(stream->Current().Line, 1);

  stream->Match(etkString);
  EXPECT_EQ(stream->Current().Text, "x");
  EXPECT_FALSE(stream->Current().Quoted);
  EXPECT_EQ(stream->Current().QuoteChar, QChar());
  EXPECT_EQ(stream->Current().Line, 2);
  EXPECT_EQ(stream->Current().Column, 8);

  // A quoted word is never a keyword or number.
  EXPECT_EQ(Scan(u"'not' '12'"_s), (TokenList{{2, u"not"_s}, {2, u"12"_s}}));
}

TEST(TokenStreamTest, UnterminatedStringReportsTheOpeningQuote)
{
  try {
    // When the very first token is broken, CreateTokenStream itself throws, and the token named
    // before the position is the empty one.
    CreateTokenStream(u"'ab"_s);
    FAIL() << "no error";
  } catch (const TcException &e) {
    EXPECT_EQ(e.Message(), u"'': Error line[1] col[0]:\r\nUnterminated String"_s);
  }

  auto stream = CreateTokenStream(u"x\n y 'ab"_s);
  stream->Match(etkAny);
  EXPECT_EQ(ErrorOf(*stream, etkAny), u"'y': Error line[2] col[4]:\r\nUnterminated String"_s);
}

TEST(TokenStreamTest, LinesColumnsAndBlanks)
{
  auto stream = CreateTokenStream(u"a\n --note\r\nword\nx"_s);
  EXPECT_EQ(stream->Current().Line, 1);
  stream->Match(etkAny);
  EXPECT_EQ(stream->Current().Text, "word");
  EXPECT_EQ(stream->Current().Line, 3);
  EXPECT_EQ(stream->Current().Column, 1);
  EXPECT_EQ(stream->Current().Blanks, "\n \n"); // the CR ending the comment belongs to it
  stream->Match(etkAny);
  EXPECT_EQ(stream->Current().Line, 4);
  EXPECT_EQ(stream->Current().Column, 1);
  EXPECT_EQ(stream->Line(), 4);
  EXPECT_EQ(stream->LineStart(), 15);

  auto first = CreateTokenStream(u"a\n"_s);
  // The first line has no LF before it, so its first token is column 0, and in "ab cd" the second
  // word is column 3.
  EXPECT_EQ(first->Current().Line, 1);
  EXPECT_EQ(first->Current().Column, 0);

  auto second = CreateTokenStream(u"ab cd"_s);
  second->Match(etkAny);
  EXPECT_EQ(second->Current().Column, 3);
  EXPECT_TRUE(second->Current().PrecededByBlank);
  EXPECT_EQ(second->Current().Blanks, " ");
}

TEST(TokenStreamTest, OffsetsForCuttingText)
{
  auto stream = CreateTokenStream(u"select a; b"_s);
  EXPECT_EQ(stream->PrevTokenStart(), 0);
  EXPECT_EQ(stream->TokenStart(), 0);
  stream->Match(etkString);
  EXPECT_EQ(stream->PrevTokenStart(), 6);
  EXPECT_EQ(stream->TokenStart(), 7);
  stream->Match(etkString);
  stream->Match(etkSemicolon);
  EXPECT_EQ(stream->Current().Text, "b");
  EXPECT_EQ(stream->Text().mid(stream->PrevTokenStart()), " b");

  stream->Reset();
  EXPECT_EQ(stream->Current().Text, "select");
  EXPECT_EQ(stream->PrevTokenStart(), 0);
  EXPECT_EQ(stream->Current().Line, 1);
}

TEST(TokenStreamTest, EndOfText)
{
  // Once past the last token, Current is an empty string-kind token marked as preceded by a blank,
  // even though the text ends without one.
  auto plain = CreateTokenStream(u"a"_s);
  EXPECT_FALSE(plain->AtEnd());
  plain->Match(etkAny);
  EXPECT_TRUE(plain->AtEnd());
  EXPECT_EQ(plain->Current().Kind, etkString);
  EXPECT_EQ(plain->Current().Text, "");
  EXPECT_TRUE(plain->Current().PrecededByBlank);

  // Trailing blanks and a trailing comment with its line break give one more
  // empty word before the end.
  for (const QString &text : {u"a "_s, u"a  \r\n"_s, u"a --x\n"_s}) {
    auto stream = CreateTokenStream(text);
    stream->Match(etkAny);
    EXPECT_FALSE(stream->AtEnd()) << text.toStdString();
    EXPECT_EQ(stream->Current().Text, "");
    EXPECT_EQ(stream->Current().Kind, etkString);
    stream->Match(etkAny);
    EXPECT_TRUE(stream->AtEnd()) << text.toStdString();
    EXPECT_EQ(stream->Current().Text, "");
  }

  auto comment = CreateTokenStream(u"a --x"_s);
  comment->Match(etkAny);
  EXPECT_TRUE(comment->AtEnd());
  EXPECT_EQ(comment->Current().Text, "");
  EXPECT_TRUE(comment->Current().PrecededByBlank);

  // Empty text is at its end at once with an unknown-kind token, and a default-constructed stream
  // is at its end as well.
  auto empty = CreateTokenStream(QString());
  EXPECT_TRUE(empty->AtEnd());
  EXPECT_EQ(empty->Current().Kind, etkUnknown);
  EXPECT_TRUE(TcTokenStream().AtEnd());
}

TEST(TokenStreamTest, MatchReportsTheExpectedToken)
{
  auto stream = CreateTokenStream(u"a\nb x"_s);
  stream->Match(etkString);
  stream->Match(etkString);
  ASSERT_EQ(stream->Current().Text, "x");
  // The message holds the current line up to the token with '^' marking it, then the token in
  // quotes with its line and column, then the expected-token text. The parts are separated by CR
  // LF, and the line here starts at its LF.
  EXPECT_EQ(ErrorOf(*stream, etkSemicolon), u"\nb ^x\r\n'x': Error line[2] col[3]:\r\nSemicolon expected"_s);
  // A failed match changes nothing.
  EXPECT_EQ(stream->Current().Text, "x");
  EXPECT_EQ(stream->TokenStart(), 4);

  auto first = CreateTokenStream(u"abc def"_s);
  first->Match(etkAny);
  EXPECT_EQ(first->ContextLine(), "abc ^def");

  const struct
  {
    TeTokenKind kind;
    QString message;
  } messages[] = {
      {etkEOS, u"End of file expected"_s},
      {etkLeftBrace, u"Left curly sign expected"_s},
      {etkRightBrace, u"Right curly sign expected"_s},
      {etkComma, u"Comma expected"_s},
      {etkColon, u"Colon expected"_s},
      {etkSemicolon, u"Semicolon expected"_s},
      {etkEqual, u"Equal sign expected"_s},
      {etkRightParen, u") expected"_s},
      {etkNumber, u"number expected"_s},
      {etkNot, u"not expected"_s},
  };
  // Each kind has its own fixed text at the end of the message. A number fails where a string is
  // expected, while a word passes.
  auto word = CreateTokenStream(u"x"_s);
  for (const auto &m : messages)
    EXPECT_TRUE(ErrorOf(*word, m.kind).endsWith(u"\r\n"_s + m.message)) << m.message.toStdString();
  auto number = CreateTokenStream(u"1"_s);
  EXPECT_TRUE(ErrorOf(*number, etkString).endsWith(u"\r\nstring expected"_s));
}

TEST(TokenStreamTest, KeywordKind)
{
  EXPECT_EQ(TcTokenStream::KeywordKind(u"LIKE"_s), etkLike);
  EXPECT_EQ(TcTokenStream::KeywordKind(u"#Pragma"_s), etkPragma);
  EXPECT_EQ(TcTokenStream::KeywordKind(u"?"_s), etkQuestion);
  EXPECT_EQ(TcTokenStream::KeywordKind(u"string"_s), etkUnknown);
  EXPECT_EQ(TcTokenStream::KeywordKind(u""_s), etkUnknown);
  EXPECT_EQ(TcTokenStream::KeywordKind(u"\u0130n"_s), etkUnknown);
}

TEST(TokenStreamTest, LargeSingleLineScriptScansInLinearTime)
{
  // A long one-line INSERT: column counting must not rescan the line per token.
  const int rows = 100000;
  QString text = u"insert into t values "_s;
  for (int i = 0; i < rows; ++i)
    text += u"(1, 'x'),"_s;
  text += u"(1, 'x');"_s;

  auto stream = CreateTokenStream(text);
  int tokens = 0;
  qint32 lastColumn = 0;
  while (!stream->AtEnd()) {
    ++tokens;
    lastColumn = stream->Current().Column;
    stream->Match(etkAny);
  }
  // "insert into t values" gives 4 tokens, and each of the 100001 rows gives 6: '(', 1, ',', the
  // string, ')' and a closing ',' or ';'.
  EXPECT_EQ(tokens, 4 + (rows + 1) * 6);
  EXPECT_EQ(lastColumn, text.size() - 1);
}

namespace {

// source is the raw slice that CurrentSource returns, quotes and prefixes included; text is the
// value without them.
struct SqlToken
{
  QString source; // as the text has it
  QString text;
  bool quoted;
  bool operator==(const SqlToken &) const = default;
};

void PrintTo(const SqlToken &token, std::ostream *os)
{
  *os << '{' << token.source.toStdString() << " | " << token.text.toStdString() << " | " << token.quoted
      << '}';
}

// Every form some product has, for the scanner's own cases.
TcSqlSyntax EveryForm()
{
  // A default TcSqlSyntax has these four forms off, as the standard cases below show, so they are
  // switched on here.
  TcSqlSyntax syntax;
  syntax.BracketedNames = true;
  syntax.BackquotedNames = true;
  syntax.DollarQuotes = true;
  syntax.EscapeStrings = true;
  return syntax;
}

std::vector<SqlToken> ScanSql(const QString &text, const TcSqlSyntax &syntax = EveryForm())
{
  std::vector<SqlToken> tokens;
  auto stream = CreateTokenStream(text, syntax);
  while (!stream->AtEnd()) {
    // Empty unquoted tokens, such as the word yielded at the end, are skipped, but quoted tokens
    // are kept even when their value is empty.
    if (!stream->Current().Text.isEmpty() || stream->Current().Quoted)
      tokens.push_back({stream->CurrentSource(), stream->Current().Text, stream->Current().Quoted});
    stream->Match(etkAny);
  }
  return tokens;
}

} // namespace

TEST(TokenStreamTest, SqlSyntaxReadsCommentsAndEveryQuotedForm)
{
  const QString p(u'\u00b6');
  const struct
  {
    QString text;
    std::vector<SqlToken> tokens;
  } cases[] = {
      // Block comments are skipped, nested ones whole; a pilcrow or a
      // semicolon inside stays inside.
      {u"a /* x; "_s + p + u" */ b"_s, {{u"a"_s, u"a"_s, false}, {u"b"_s, u"b"_s, false}}},
      {u"a/* 1 /* 2; */ 3; */b"_s, {{u"a"_s, u"a"_s, false}, {u"b"_s, u"b"_s, false}}},
      {u"a /* -- ' \" $$ */ ;"_s, {{u"a"_s, u"a"_s, false}, {u";"_s, u";"_s, false}}},
      // Dollar quotes, with and without a tag; another tag inside is text.
      {u"as $$ begin x; end $$;"_s,
       {{u"as"_s, u"as"_s, false},
        {u"$$ begin x; end $$"_s, u" begin x; end "_s, true},
        {u";"_s, u";"_s, false}}},
      {u"$fn$ a $$ b; "_s + p + u" $x$ $fn$ c"_s,
       {{u"$fn$ a $$ b; "_s + p + u" $x$ $fn$"_s, u" a $$ b; "_s + p + u" $x$ "_s, true},
        {u"c"_s, u"c"_s, false}}},
      // A parameter is no dollar quote.
      {u"$1 + $2"_s, {{u"$1"_s, u"$1"_s, false}, {u"+"_s, u"+"_s, false}, {u"$2"_s, u"$2"_s, false}}},
      // E-strings: a backslash escapes the quote after it.
      {u"E'a\\'b;' x"_s, {{u"E'a\\'b;'"_s, u"a\\'b;"_s, true}, {u"x"_s, u"x"_s, false}}},
      {u"e'\\\\' ; 'c:\\'"_s,
       {{u"e'\\\\'"_s, u"\\\\"_s, true}, {u";"_s, u";"_s, false}, {u"'c:\\'"_s, u"c:\\"_s, true}}},
      // Quoted names in brackets and backticks.
      {u"select [a;b], `c``;d` from t"_s,
       {{u"select"_s, u"select"_s, false},
        {u"[a;b]"_s, u"a;b"_s, true},
        {u","_s, u","_s, false},
        {u"`c``;d`"_s, u"c`;d"_s, true},
        {u"from"_s, u"from"_s, false},
        {u"t"_s, u"t"_s, false}}},
      {u"x`y`"_s, {{u"x"_s, u"x"_s, false}, {u"`y`"_s, u"y"_s, true}}},
      // Non-ASCII text keeps its characters and offsets.
      {u"'\u00e9' /* \U0001F600 */ [\u4e2d]"_s,
       {{u"'\u00e9'"_s, u"\u00e9"_s, true}, {u"[\u4e2d]"_s, u"\u4e2d"_s, true}}},
  };
  // A tagged dollar quote ends only at the same tag, and a $ followed by a digit is a plain word.
  // In an E-string a backslash keeps the next quote from closing, and the backslash itself stays
  // in the value. Without the E prefix, 'c:\' ends at its quote. A doubled backquote gives one
  // backquote, and a quote glued to a word starts a new token.
  for (const auto &c : cases)
    EXPECT_EQ(ScanSql(c.text), c.tokens) << c.text.toStdString();

  // The expression language keeps its grammar: brackets are punctuation there.
  EXPECT_EQ(Scan(u"[a] /* b */"_s), (TokenList{{9, u"["_s},
                                               {2, u"a"_s},
                                               {10, u"]"_s},
                                               {21, u"/"_s},
                                               {20, u"*"_s},
                                               {2, u"b"_s},
                                               {20, u"*"_s},
                                               {21, u"/"_s}}));
}

TEST(TokenStreamTest, SqlSyntaxOffsetsLinesAndTheEndAroundComments)
{
  const QString text = u"a /* one\ntwo */ b /* three */"_s;
  auto stream = CreateTokenStream(text, TeTokenSyntax::Sql);
  stream->Match(etkAny);
  EXPECT_EQ(stream->Current().Text, u"b"_s);
  EXPECT_EQ(stream->PrevTokenStart(), 1);
  EXPECT_EQ(stream->TokenStart(), int(text.indexOf(u'b')));
  EXPECT_EQ(stream->Current().Line, 2);
  EXPECT_TRUE(stream->Current().PrecededByBlank);
  EXPECT_EQ(stream->Current().Blanks, u"   "_s); // blank, comment, blank
  stream->Match(etkAny);
  // The trailing comment adds no extra empty token, so one Match after "b" reaches the end.
  EXPECT_TRUE(stream->AtEnd());

  // Tokens glued by a comment stay apart.
  auto glued = CreateTokenStream(u"a/**/b"_s, TeTokenSyntax::Sql);
  glued->Match(etkAny);
  EXPECT_EQ(glued->Current().Text, u"b"_s);
  EXPECT_TRUE(glued->Current().PrecededByBlank);
}

TEST(TokenStreamTest, SqlSyntaxReportsWhatIsLeftOpen)
{
  const struct
  {
    QString text;
    QString error;
  } cases[] = {
      {u"x /* a /* b */"_s, u"'x': Error line[1] col[2]:\r\nUnterminated Comment"_s},
      {u"x\n $$ a"_s, u"'x': Error line[2] col[2]:\r\nUnterminated String"_s},
      {u"x $a$ b $b$"_s, u"'x': Error line[1] col[2]:\r\nUnterminated String"_s},
      {u"x E'a\\'"_s, u"'x': Error line[1] col[2]:\r\nUnterminated String"_s},
      {u"x [a"_s, u"'x': Error line[1] col[2]:\r\nUnterminated Identifier"_s},
      {u"x `a``"_s, u"'x': Error line[1] col[2]:\r\nUnterminated Identifier"_s},
  };
  for (const auto &c : cases) {
    auto stream = CreateTokenStream(c.text, EveryForm());
    // The error names the token before the open form, x, and gives the position where that form
    // opens. A nested comment needs two closes, $b$ does not close $a$, an escaped quote does not
    // end an E-string, and a doubled backquote does not end a name.
    EXPECT_EQ(ErrorOf(*stream, etkAny), c.error) << c.text.toStdString();
  }
}

TEST(TokenStreamTest, SqlSyntaxReadsOnlyTheFormsTheProductHas)
{
  // A list naming only escape strings, with that form then switched off, leaves every form off
  // except apostrophe strings.
  TcSqlSyntax none = SqlSyntaxFromText(u"escape strings"_s);
  none.EscapeStrings = false;
  TcSqlSyntax slash;
  slash.SlashComments = true;
  TcSqlSyntax flat;
  flat.NestedComments = false;
  const QString p(u'\u00b6');
  const struct
  {
    const char *label;
    TcSqlSyntax syntax;
    QString text;
    std::vector<SqlToken> tokens;
  } cases[] = {
      // Standard SQL: brackets are punctuation, so the apostrophe after one
      // opens a string; backquotes and dollars are ordinary characters.
      {"standard brackets", TcSqlSyntax(), u"[';]'"_s, {{u"["_s, u"["_s, false}, {u"';]'"_s, u";]"_s, true}}},
      {"standard backquotes",
       TcSqlSyntax(),
       u"`a;`"_s,
       {{u"`"_s, u"`"_s, false}, {u"a"_s, u"a"_s, false}, {u";"_s, u";"_s, false}, {u"`"_s, u"`"_s, false}}},
      {"standard dollars",
       TcSqlSyntax(),
       u"$$a;$$"_s,
       {{u"$$a"_s, u"$$a"_s, false}, {u";"_s, u";"_s, false}, {u"$$"_s, u"$$"_s, false}}},
      // Without escape strings a backslash is text and the apostrophe ends.
      {"standard E",
       TcSqlSyntax(),
       u"E'\\' x"_s,
       {{u"E"_s, u"E"_s, false}, {u"'\\'"_s, u"\\"_s, true}, {u"x"_s, u"x"_s, false}}},
      // "//" is an operator unless the product comments with it.
      {"standard slashes",
       TcSqlSyntax(),
       u"1 // 2"_s,
       {{u"1"_s, u"1"_s, false}, {u"/"_s, u"/"_s, false}, {u"/"_s, u"/"_s, false}, {u"2"_s, u"2"_s, false}}},
      {"slash comments", slash, u"1 // 2\n3"_s, {{u"1"_s, u"1"_s, false}, {u"3"_s, u"3"_s, false}}},
      {"standard nests",
       TcSqlSyntax(),
       u"a /* /* */ b */ c"_s,
       {{u"a"_s, u"a"_s, false}, {u"c"_s, u"c"_s, false}}},
      {"flat comments end at the first close",
       flat,
       u"a /* /* */ b */ c"_s,
       {{u"a"_s, u"a"_s, false},
        {u"b"_s, u"b"_s, false},
        {u"*"_s, u"*"_s, false},
        {u"/"_s, u"/"_s, false},
        {u"c"_s, u"c"_s, false}}},
      // Nothing but apostrophe strings: quotes and comments are punctuation.
      {"apostrophes only",
       none,
       u"\"a\" -- x"_s + p,
       {{u"\""_s, u"\""_s, false},
        {u"a"_s, u"a"_s, false},
        {u"\""_s, u"\""_s, false},
        {u"-"_s, u"-"_s, false},
        {u"-"_s, u"-"_s, false},
        {u"x"_s, u"x"_s, false},
        {p, p, false}}},
      {"apostrophes only, still strings", none, u"'a''b'"_s, {{u"'a''b'"_s, u"a'b"_s, true}}},
  };
  // The label is printed on failure so the failing case can be found in the table.
  for (const auto &c : cases)
    EXPECT_EQ(ScanSql(c.text, c.syntax), c.tokens) << c.label;
}

TEST(TokenStreamTest, SqlSyntaxFromADefinitionsList)
{
  // The expected syntaxes are written out field by field so that each parsed list can be compared
  // with == as a whole.
  TcSqlSyntax sqlite;
  sqlite.BracketedNames = true;
  sqlite.BackquotedNames = true;
  sqlite.NestedComments = false;
  TcSqlSyntax postgres;
  postgres.DollarQuotes = true;
  postgres.EscapeStrings = true;
  TcSqlSyntax nothing;
  nothing.DoubleQuotedNames = false;
  nothing.DashComments = false;
  nothing.BlockComments = false;
  nothing.NestedComments = false;
  TcSqlSyntax slashOnly = nothing;
  slashOnly.SlashComments = true;
  using TcElement = TcSqlBodyRule::TcElement;
  TcSqlSyntax trigger = slashOnly;
  trigger.Bodies.append({TcSqlBodyRule::TeKind::UntilWord,
                         {{{u"EXPLAIN"_s}, TcElement::TeRepeat::One},
                          {{}, TcElement::TeRepeat::Any},
                          {{u"CREATE"_s}, TcElement::TeRepeat::One},
                          {{u"TEMP"_s, u"TEMPORARY"_s}, TcElement::TeRepeat::Many},
                          {{u"TRIGGER"_s}, TcElement::TeRepeat::One}},
                         {},
                         {},
                         {u"END"_s}});
  TcSqlSyntax blocks = slashOnly;
  blocks.Bodies.append({TcSqlBodyRule::TeKind::Blocks,
                        {{{u"create"_s}, TcElement::TeRepeat::One},
                         {{u"function"_s, u"procedure"_s}, TcElement::TeRepeat::One}},
                        {u"BEGIN"_s},
                        {u"CASE"_s, u"IF"_s},
                        {u"END"_s}});
  TcSqlSyntax misread = slashOnly;
  misread.MisreadInComments = u"?{'\""_s;
  misread.MisreadInCommentsOutsideBodies = u";"_s;
  // Names are split on commas, matched without regard to case and trimmed, and empty items are
  // ignored. Empty or blank text gives the default syntax, while any other list starts from
  // nothing and switches on only what it names. In body patterns "..." stands for any words, "|"
  // separates alternatives and a trailing "*" repeats a word. Misread characters must be single
  // and are collected across entries. Each item that does not parse is reported in its written
  // form and adds nothing, so the last case equals slashOnly.
  const struct
  {
    QString text;
    TcSqlSyntax syntax;
    QStringList unknown;
  } cases[] = {
      // Nothing said: standard SQL.
      {QString(), TcSqlSyntax(), {}},
      {u"  "_s, TcSqlSyntax(), {}},
      {u"double-quoted names, bracketed names, backquoted names, dash comments, block comments"_s,
       sqlite,
       {}},
      {u"Double-Quoted Names,dash comments ,NESTED BLOCK COMMENTS, dollar-quoted strings, escape strings"_s,
       postgres,
       {}},
      // Only what is listed: a list without quoted names has none.
      {u"slash comments"_s, slashOnly, {}},
      // Unknown names are told and name nothing.
      {u"slash comments, hash comments,, square names"_s, slashOnly, {u"hash comments"_s, u"square names"_s}},
      // Body rules: the words of the statement's opening, then how the body ends.
      {u"slash comments, body after EXPLAIN ... CREATE  TEMP|TEMPORARY* TRIGGER until END"_s, trigger, {}},
      {u"slash comments, blocks after create function|procedure from BEGIN to END inner CASE|IF"_s,
       blocks,
       {}},
      // What the driver misreads in a comment: single characters parted by blanks.
      {u"slash comments, Misread In Comments: ? { ', misread in comments:\", misread in comments outside "
       u"bodies : ;, "
       u"misread in comments:, misread in comments: ab, misread in comments outside: ?"_s,
       misread,
       {u"misread in comments:"_s, u"misread in comments: ab"_s, u"misread in comments outside: ?"_s}},
      {u"slash comments, body after until END, body after CREATE TRIGGER* until END, "
       u"body after CREATE ... until END, body after CREATE TRIG;GER until END, body after CREATE until A|, "
       u"blocks after CREATE from BEGIN, blocks after CREATE from BEGIN to END inner, "
       u"blocks after CREATE to END from BEGIN, body CREATE until END"_s,
       slashOnly,
       {u"body after until END"_s, u"body after CREATE TRIGGER* until END"_s,
        u"body after CREATE ... until END"_s, u"body after CREATE TRIG;GER until END"_s,
        u"body after CREATE until A|"_s, u"blocks after CREATE from BEGIN"_s,
        u"blocks after CREATE from BEGIN to END inner"_s, u"blocks after CREATE to END from BEGIN"_s,
        u"body CREATE until END"_s}},
  };
  for (const auto &c : cases) {
    QStringList unknown;
    // TcSqlSyntax is compared with == and EXPECT_TRUE rather than EXPECT_EQ.
    EXPECT_TRUE(SqlSyntaxFromText(c.text, &unknown) == c.syntax) << c.text.toStdString();
    EXPECT_EQ(unknown, c.unknown) << c.text.toStdString();
  }
  // Every name the list offers names a form; the body rules are patterns.
  for (const QString &name : SqlSyntaxItemNames()) {
    if (name.contains(u"..."_s))
      continue;
    QStringList unknown;
    EXPECT_FALSE(SqlSyntaxFromText(name, &unknown) == nothing) << name.toStdString();
    EXPECT_TRUE(unknown.isEmpty()) << name.toStdString();
  }
}
