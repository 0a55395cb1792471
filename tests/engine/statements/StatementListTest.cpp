/*
 * Checks how TcStatementList and TcStatement cut SQL text into statements, at semicolons or at
 * pilcrows, and where each statement's text and region fall. The syntaxes are standard SQL and the
 * PostgreSQL and SQLite syntaxes read from the definition files shipped beside the test binary.
 * Small helpers turn a parsed list into plain text-and-offset values and compare them with
 * expectations, while each shipped syntax is loaded once and shared by every test. Further tests
 * cover caret lookup, the errors raised by a script left open, the log entry methods, SplitScript
 * and SplitGeneratedScript, and comments the SQLite driver would misread. The last test splits
 * 4000 generated scripts and checks each against sqlite3_complete, loaded from the system library
 * at run time.
 */
#include "engine/statements/StatementList.h"
#include "engine/definitions/MetaData.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"

#include <QCoreApplication>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// One expected or actual statement: its text and its region in the parsed script, compared field
// by field in ExpectSplit.
struct Split
{
  QString sql;
  // Index of the region's first character, which can lie before the statement's first token when
  // comments or blanks precede it.
  int start;
  // Index of the separator that ends the region, or of the script's last character for the final
  // piece; "select 1; select 2" gives 8 and then 17.
  int end;
};

// Copies each statement's text and offsets in list order, so a parse can be compared as plain
// values.
std::vector<Split> Statements(const TcStatementList &list)
{
  std::vector<Split> result;
  for (int i = 0; i < list.GetCount(); ++i) {
    const TcStatement *statement = list.Statement(i);
    result.push_back({statement->GetSQL(), statement->StartOffset(), statement->EndOffset()});
  }
  return result;
}

// The syntax a shipped definition declares.
TcSqlSyntax ShippedSyntax(const QString &file)
{
  TcMetaData definition(nullptr);
  // The file is looked for next to the test binary; a failed load only marks the test as failed
  // (EXPECT, not ASSERT), and whatever syntax the definition then holds is still returned.
  EXPECT_TRUE(definition.LoadFromFile(QCoreApplication::applicationDirPath() + u"/"_s + file))
      << file.toStdString();
  return definition.SqlSyntax();
}

const TcSqlSyntax &Postgres()
{
  // A function-local static: the file is read on first use only, and every later test shares the
  // same syntax; C++ runs that first initialization once even with threads.
  static const TcSqlSyntax syntax = ShippedSyntax(u"postgresql.xml"_s);
  return syntax;
}

const TcSqlSyntax &Sqlite()
{
  // Same as Postgres(), for the SQLite definition.
  static const TcSqlSyntax syntax = ShippedSyntax(u"sqlite.xml"_s);
  return syntax;
}

// Parses text in the given mode and checks the statements against expected, in order; the default
// syntax is the one a definition gives when it declares nothing, standard SQL.
void ExpectSplit(TeSplitMode mode, const QString &text, const std::vector<Split> &expected,
                 const TcSqlSyntax &syntax = {})
{
  TcStatementList list;
  // Parse is expected to return true exactly when at least one statement comes out, so a script of
  // blanks, comments or bare separators must return false.
  EXPECT_EQ(list.Parse(mode, text, syntax), !expected.empty()) << text.toStdString();
  const std::vector<Split> actual = Statements(list);
  // ASSERT, so a count mismatch stops here before the loop indexes past the shorter vector.
  ASSERT_EQ(actual.size(), expected.size()) << text.toStdString();
  for (size_t i = 0; i < expected.size(); ++i) {
    // Each message carries the script and the statement index, to find the failing case.
    EXPECT_EQ(actual[i].sql, expected[i].sql) << text.toStdString() << " #" << i;
    EXPECT_EQ(actual[i].start, expected[i].start) << text.toStdString() << " #" << i;
    EXPECT_EQ(actual[i].end, expected[i].end) << text.toStdString() << " #" << i;
  }
}

} // namespace

TEST(StatementListTest, SplitsAtUnquotedSeparators)
{
  // The first region runs from 0 to the separator at 8; the second starts just after it, at 9, and
  // ends at the last character, 17.
  ExpectSplit(SplitAtSemicolon, u"select 1; select 2"_s, {{u"select 1"_s, 0, 8}, {u"select 2"_s, 9, 17}});
  // A semicolon in a quoted string does not cut, so the cut falls at 17, the first unquoted one.
  ExpectSplit(SplitAtSemicolon, u"select ';' from t; select 2"_s,
              {{u"select ';' from t"_s, 0, 17}, {u"select 2"_s, 18, 26}});
  // Nor does one in a double-quoted name; the single statement ends at 18, the last index of the
  // 19 characters.
  ExpectSplit(SplitAtSemicolon, u"select \"a;b\" from t"_s, {{u"select \"a;b\" from t"_s, 0, 18}});
  // The doubled quote stays inside the string instead of closing and reopening it, so the text is
  // one statement ending at 13.
  ExpectSplit(SplitAtSemicolon, u"select 'it''s'"_s, {{u"select 'it''s'"_s, 0, 13}});
  // Empty segments give nothing; the regions still count from the separators.
  ExpectSplit(SplitAtSemicolon, u";;select 1;;"_s, {{u"select 1"_s, 2, 10}});
  // Only blanks and line breaks: no statement, and Parse returns false.
  ExpectSplit(SplitAtSemicolon, u"   \r\n  "_s, {});
  ExpectSplit(SplitAtSemicolon, u";"_s, {});
  // Trailing blanks end the last statement's region.
  ExpectSplit(SplitAtSemicolon, u"select 1  "_s, {{u"select 1"_s, 0, 9}});
  // Line breaks and indentation inside a statement stay as written.
  ExpectSplit(SplitAtSemicolon, u"select a,\r\n  b\r\nfrom t;\r\nselect 2"_s,
              {{u"select a,\r\n  b\r\nfrom t"_s, 0, 22}, {u"select 2"_s, 23, 32}});
  // A comment inside a statement is part of its text, line break and all;
  // one before its first token or after its last is not. "//" is no comment
  // in SQL, so what follows it is kept.
  ExpectSplit(SplitAtSemicolon, u"select 1 -- one; not a separator\nfrom t; // two\nselect 2"_s,
              {{u"select 1 -- one; not a separator\nfrom t"_s, 0, 39}, {u"// two\nselect 2"_s, 40, 55}});
  // The leading comments put the first token at 17, yet the region starts at 0 and ends at the
  // first semicolon outside comments, 43; the inner comment and the control character stay, the
  // trailing comment goes, and the last segment, only a comment, gives no statement.
  ExpectSplit(SplitAtSemicolon, u"-- head\n/* a; */ select\t/* b */\x01 1 -- tail\n; -- c;\n /* d */ ;"_s,
              {{u"select\t/* b */\x01 1"_s, 0, 43}});
}

TEST(StatementListTest, PilcrowModeAndModesThatDoNotSplit)
{
  const QString pilcrow(PilcrowChar);
  // In pilcrow mode semicolons are ordinary text, so the whole line is one statement, its region
  // ending at its last index.
  ExpectSplit(SplitAtPilcrow, u"select 1; select 2"_s, {{u"select 1; select 2"_s, 0, 17}});
  // The statement keeps its own trailing semicolon while the line breaks around the pilcrow are
  // dropped; the first region ends at the pilcrow, index 15, and the second starts at 16.
  ExpectSplit(SplitAtPilcrow, u"drop table a;\r\n"_s + pilcrow + u"\r\ndrop table b"_s,
              {{u"drop table a;"_s, 0, 15}, {u"drop table b"_s, 16, 29}});
  // A pilcrow inside a quoted string does not separate.
  ExpectSplit(SplitAtPilcrow, u"select '"_s + pilcrow + u"' x"_s,
              {{u"select '"_s + pilcrow + u"' x"_s, 0, 11}});

  TcStatementList list;
  // With mode 2 nothing is split: Parse returns false with no statements, yet the text is still
  // kept as the list's value.
  EXPECT_FALSE(list.Parse(2, u"select 1; select 2"_s));
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetValue(), u"select 1; select 2"_s);
  // A null text also returns false and leaves the list without statements.
  EXPECT_FALSE(list.Parse(SplitAtSemicolon, QString()));
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(StatementListTest, FindAtOffsetPicksTheStatementUnderTheCaret)
{
  TcStatementList list;
  ASSERT_TRUE(list.Parse(SplitAtSemicolon, u"select 1; select 2"_s));
  // Offsets 0 through 8, the separator included, fall in the first region.
  for (int offset = 0; offset <= 8; ++offset)
    EXPECT_EQ(list.FindAtOffset(offset), list.Statement(0)) << offset;
  // Every offset after the first separator, even 100, past the end of the 18 characters, maps to
  // the last statement.
  for (int offset : {9, 12, 17, 100})
    EXPECT_EQ(list.FindAtOffset(offset), list.Statement(1)) << offset;

  // Reparsing the same list replaces the earlier statements.
  ASSERT_TRUE(list.Parse(SplitAtSemicolon, u";;select 1"_s));
  // Offsets 0 and 1 lie in the empty segments before each separator, which make no statement, so
  // nothing is found there.
  EXPECT_EQ(list.FindAtOffset(0), nullptr);
  EXPECT_EQ(list.FindAtOffset(1), nullptr);
  EXPECT_EQ(list.FindAtOffset(2), list.Statement(0));

  // Offsets are character indexes: text before the caret that is not ASCII,
  // a character outside the basic plane included, counts as what it is.
  const QString text = u"select '\u00e9\u00e8 \U0001F600' from t; select '\u4e2d'"_s;
  ASSERT_TRUE(list.Parse(SplitAtSemicolon, text));
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.Statement(0)->GetSQL(), u"select '\u00e9\u00e8 \U0001F600' from t"_s);
  EXPECT_EQ(list.Statement(1)->GetSQL(), u"select '\u4e2d'"_s);
  // QString::indexOf counts UTF-16 code units, so the emoji counts as two; the statement offsets
  // must agree with that count.
  const int semicolon = int(text.indexOf(u';'));
  EXPECT_EQ(list.Statement(0)->EndOffset(), semicolon);
  EXPECT_EQ(list.Statement(1)->StartOffset(), semicolon + 1);
  // The separator itself still belongs to the statement it ends.
  EXPECT_EQ(list.FindAtOffset(semicolon), list.Statement(0));
  EXPECT_EQ(list.FindAtOffset(semicolon + 1), list.Statement(1));
}

TEST(StatementListTest, GetIsEmptyTellsAParseThatFoundNothing)
{
  TcStatementList list;
  // A fresh list has never parsed anything, so it does not count as empty.
  EXPECT_FALSE(list.GetIsEmpty());
  list.Parse(SplitAtSemicolon, u";"_s);
  // A parse of real text that yields no statement is the case GetIsEmpty reports.
  EXPECT_TRUE(list.GetIsEmpty());
  list.Parse(SplitAtSemicolon, QString());
  // A null text does not count as a parse that found nothing, and GetIsEmpty turns false again
  // after the previous parse.
  EXPECT_FALSE(list.GetIsEmpty());
  list.Parse(SplitAtSemicolon, u"select 1"_s);
  EXPECT_FALSE(list.GetIsEmpty());
  // Clear drops the kept text as well as the statements.
  list.Clear();
  EXPECT_EQ(list.GetValue(), QString());
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(StatementListTest, UnterminatedStringReachesTheCallerAfterTheStatementsBefore)
{
  TcStatementList list;
  try {
    // The first statement is complete before the unterminated string is met.
    list.Parse(SplitAtSemicolon, u"select 1; select 'abc"_s);
    FAIL() << "no exception";
  } catch (const TcException &error) {
    // The exception leaves Parse; its message names the unterminated string.
    EXPECT_TRUE(error.Message().contains(u"Unterminated String"_s));
  }
  // Statements found before the failure stay in the list.
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.Statement(0)->GetSQL(), u"select 1"_s);
}

TEST(StatementListTest, SetSqlMakesAPlainStatement)
{
  TcStatement statement;
  // A statement that came from no parse has no region, marked by -1 offsets, and status 1.
  EXPECT_EQ(statement.StartOffset(), -1);
  EXPECT_EQ(statement.EndOffset(), -1);
  EXPECT_EQ(statement.Status(), 1);
  statement.SetStartOffset(4);
  statement.SetElapsed(2.5);
  statement.SetStatus(0);
  statement.SetDistinct(true);
  statement.SetValue(u"old"_s);
  // A part added here shows whether SetSQL drops parts: after it the count is 0.
  auto *part = new TcStatementPart(&statement);
  statement.Add(part);
  // SetSQL replaces the text and puts every field set above back to its default: no parts, offset
  // -1, zero elapsed, status 1, no distinct flag and an empty value.
  statement.SetSQL(u"select 3"_s);
  EXPECT_EQ(statement.GetCount(), 0);
  EXPECT_EQ(statement.GetSQL(), u"select 3"_s);
  EXPECT_EQ(statement.StartOffset(), -1);
  EXPECT_EQ(statement.Elapsed(), 0.0);
  EXPECT_EQ(statement.Status(), 1);
  EXPECT_FALSE(statement.Distinct());
  EXPECT_EQ(statement.GetValue(), QString());
}

TEST(StatementListTest, ParseSqlKeepsTheLastStatementOnOneLine)
{
  const struct
  {
    // Passed unchanged as ParseSQL's first argument.
    quint8 flag;
    // Raw input, which GetValue must give back unchanged.
    QString text;
    // ParseSQL's expected return value.
    bool result;
    // Expected SQLText: the last statement, its whitespace outside quotes collapsed to single
    // blanks.
    QString sql;
  } cases[] = {
      {0, u"select a,\r\n    b\r\n  from\tt\r\n where x = 'a  b'"_s, true,
       u"select a, b from t where x = 'a  b'"_s},
      {0, u"select 1; select  2"_s, true, u"select 2"_s},
      // The last segment is empty: the statement before it stays, the result is false.
      {0, u"select 1; "_s, false, u"select 1"_s},
      {0, u"select '\u00b6' ; select 'it''s'"_s, true, u"select 'it''s'"_s},
      {0, u"Connected to x\u00e9"_s, true, u"Connected to x\u00e9"_s},
      {2, u"select 1"_s, false, QString()},
      {0, QString(), false, QString()},
  };
  // A fresh statement per case, so no case sees another's fields.
  for (const auto &c : cases) {
    TcStatement statement;
    EXPECT_EQ(statement.ParseSQL(c.flag, c.text), c.result) << c.text.toStdString();
    // In the first case line breaks, indentation and the tab each collapse to one blank, while the
    // double blank inside 'a  b' stays.
    EXPECT_EQ(statement.SQLText(), c.sql) << c.text.toStdString();
    // Whatever the flag or result, the raw text is kept as the value.
    EXPECT_EQ(statement.GetValue(), c.text);
  }

  // It does not clear: a log entry keeps its fields.
  TcStatement entry;
  entry.SetElapsed(1.0);
  entry.SetSQLText(u"before"_s);
  // With flag 1 ParseSQL returns false and leaves the earlier SQL text and elapsed time as they
  // were.
  EXPECT_FALSE(entry.ParseSQL(1, u"select 9"_s));
  EXPECT_EQ(entry.SQLText(), u"before"_s);
  EXPECT_EQ(entry.Elapsed(), 1.0);
}

TEST(StatementListTest, LogEntriesAreStatementsOfTheList)
{
  TcStatementList log;
  // The entry is constructed with the list as its parent and then added to it.
  auto *entry = new TcStatement(&log);
  // Add returns the new statement's index, 0 for the first.
  const int index = log.Add(entry);
  EXPECT_EQ(index, 0);
  // ParseSQL turns the entry's SQL into one line without its trailing semicolon, and the list's
  // Statement(0) gives that same text back.
  entry->ParseSQL(0, u"select *\r\n  from t;"_s);
  entry->SetElapsed(0.5 / 86400.0);
  entry->SetStatus(1);
  EXPECT_EQ(log.Statement(0)->GetSQL(), u"select * from t"_s);

  TcStatementList copy;
  // Assign takes over the log's statements; the copy must give back the same SQL, elapsed time and
  // raw value.
  copy.Assign(&log);
  ASSERT_EQ(copy.GetCount(), 1);
  EXPECT_EQ(copy.Statement(0)->GetSQL(), u"select * from t"_s);
  EXPECT_EQ(copy.Statement(0)->Elapsed(), entry->Elapsed());
  EXPECT_EQ(copy.Statement(0)->GetValue(), entry->GetValue());
}

TEST(StatementListTest, NeverSplitsInsideCommentsQuotedTextsOrQuotedNames)
{
  const QString p(PilcrowChar);
  // Each script, split at semicolons and at pilcrows: a separator inside a
  // comment, a quoted text or a quoted name never cuts.
  const QString fn = u"create function f() returns int as $body$ begin /* x; "_s + p +
                     u" */ return 1; end $body$ language plpgsql"_s;
  const struct
  {
    TeSplitMode mode;
    QString text;
    std::vector<Split> statements;
    // Default: the syntax of a definition that declares nothing.
    TcSqlSyntax syntax = {};
  } cases[] = {
      {SplitAtSemicolon,
       u"select 1 /* a; b */; select 2"_s,
       {{u"select 1"_s, 0, 19}, {u"select 2"_s, 20, 28}}},
      {SplitAtSemicolon,
       u"select /* 1 /* 2; */ 3; */ 4; select 5"_s,
       {{u"select /* 1 /* 2; */ 3; */ 4"_s, 0, 28}, {u"select 5"_s, 29, 37}}},
      {SplitAtPilcrow,
       u"select 1 /* "_s + p + u" */"_s + p + u"select 2"_s,
       {{u"select 1"_s, 0, 16}, {u"select 2"_s, 17, 24}}},
      {SplitAtSemicolon,
       u"do $$ begin perform 1; perform 2; end $$; select 3"_s,
       {{u"do $$ begin perform 1; perform 2; end $$"_s, 0, 40}, {u"select 3"_s, 41, 49}},
       Postgres()},
      {SplitAtSemicolon,
       fn + u";select 2"_s,
       {{fn, 0, int(fn.size())}, {u"select 2"_s, int(fn.size()) + 1, int(fn.size()) + 8}},
       Postgres()},
      {SplitAtPilcrow,
       fn + u";\r\n"_s + p + u"\r\nselect 2"_s,
       {{fn + u";"_s, 0, int(fn.size()) + 3}, {u"select 2"_s, int(fn.size()) + 4, int(fn.size()) + 13}},
       Postgres()},
      {SplitAtSemicolon,
       u"select E'it\\'s; "_s + p + u"'; select 2"_s,
       {{u"select E'it\\'s; "_s + p + u"'"_s, 0, 18}, {u"select 2"_s, 19, 27}},
       Postgres()},
      {SplitAtSemicolon,
       u"select [a;"_s + p + u"b] from [t;]; select `c;``d`"_s,
       {{u"select [a;"_s + p + u"b] from [t;]"_s, 0, 23}, {u"select `c;``d`"_s, 24, 38}},
       Sqlite()},
      {SplitAtPilcrow,
       u"select `"_s + p + u"` "_s + p + u" select 2"_s,
       {{u"select `"_s + p + u"`"_s, 0, 11}, {u"select 2"_s, 12, 20}},
       Sqlite()},
      // Non-ASCII text before a statement: offsets count characters.
      {SplitAtSemicolon,
       u"select '\u00e9\U0001F600' /* \u4e2d; */; select $q$\u00fc;$q$"_s,
       {{u"select '\u00e9\U0001F600'"_s, 0, 21}, {u"select $q$\u00fc;$q$"_s, 22, 37}},
       Postgres()},
      // A comment alone is no statement.
      {SplitAtSemicolon, u"select 1; /* done; */"_s, {{u"select 1"_s, 0, 8}}},
  };
  // Every case goes through ExpectSplit, so text, region start and region end are all checked.
  for (const auto &c : cases)
    ExpectSplit(c.mode, c.text, c.statements, c.syntax);

  // The caret finds the statement it stands in, also inside a body.
  TcStatementList list;
  // The body's own semicolon after begin must not cut, so three statements come out.
  const QString script = u"select 1; do $$ begin; end $$; select 3"_s;
  ASSERT_TRUE(list.Parse(SplitAtSemicolon, script, Postgres()));
  ASSERT_EQ(list.GetCount(), 3);
  // Six past the start of "begin;" is the blank after that semicolon, still inside the second
  // statement's body.
  EXPECT_EQ(list.FindAtOffset(int(script.indexOf(u"begin;"_s)) + 6), list.Statement(1));
  // The offset one past the last character maps to the last statement.
  EXPECT_EQ(list.FindAtOffset(int(script.size())), list.Statement(2));
}

TEST(StatementListTest, ScriptsSplitAtPilcrowSeparatorsOnlyWhenTheyAreSeparators)
{
  const QString p(PilcrowChar);
  // The runner's rule: pilcrows when one separates, else semicolons.
  EXPECT_EQ(SplitScript(u"select 1; select 2"_s), (QStringList{u"select 1"_s, u"select 2"_s}));
  // Here a pilcrow does separate, so semicolons are no separators at all: the first piece keeps
  // its own semicolon and the second keeps both statements together.
  EXPECT_EQ(SplitScript(u"select 1;\r\n"_s + p + u"select 2; select 3"_s),
            (QStringList{u"select 1;"_s, u"select 2; select 3"_s}));
  // A pilcrow in a comment or a literal separates nothing: semicolons do.
  EXPECT_EQ(SplitScript(u"select 1; /* "_s + p + u" */ select '"_s + p + u"'"_s),
            (QStringList{u"select 1"_s, u"select '"_s + p + u"'"_s}));

  // A generated script: the pilcrows part it, semicolons never.
  const QString trigger =
      u"create trigger t after insert on a begin insert into b values (1); delete from c; end;"_s;
  // No pilcrow and no semicolon cut, so the trigger comes back as one statement.
  EXPECT_EQ(SplitGeneratedScript(trigger), QStringList{trigger});
  // The trailing pilcrow leaves no empty statement, and the line breaks around each pilcrow are
  // dropped.
  EXPECT_EQ(SplitGeneratedScript(u"drop table a;\r\n"_s + p + u"\r\n"_s + trigger + u"\r\n"_s + p),
            (QStringList{u"drop table a;"_s, trigger}));
  // What a catalogue value holds stays inside its statement.
  const QString body = u"create function f() returns void as $$ /* "_s + p +
                       u" drop table y; -- */ select 1 $$ language sql;"_s;
  // With the PostgreSQL syntax the pilcrow inside the dollar-quoted body's comment separates
  // nothing; only the trailing one does, so the body stays whole with its final semicolon.
  EXPECT_EQ(SplitGeneratedScript(body + u"\r\n"_s + p, Postgres()), QStringList{body});
  // SplitScript sees the same trailing pilcrow as a separator and so also splits at pilcrows only.
  EXPECT_EQ(SplitScript(body + u"\r\n"_s + p, Postgres()), QStringList{body});
}

TEST(StatementListTest, ScriptsSplitAsTheirProductReadsThem)
{
  // A script gives exactly these statements, or these before the error that
  // reports what the product would not read.
  const struct
  {
    // Label for the failure trace only.
    const char *product;
    TcSqlSyntax syntax;
    QString text;
    QStringList statements;
    // Empty when the script must parse without error; otherwise the text the error message must
    // end with.
    QString error = {};
  } cases[] = {
      // PostgreSQL has no [quoted names] and no "//" comments.
      {"postgres",
       Postgres(),
       u"select array['a]b'] as x; select 2"_s,
       {u"select array['a]b'] as x"_s, u"select 2"_s}},
      {"postgres",
       Postgres(),
       u"select array['a]b']; delete from t; -- it's done\nselect 3"_s,
       {u"select array['a]b']"_s, u"delete from t"_s, u"select 3"_s}},
      {"postgres", Postgres(), u"select 1 // 2; select 3"_s, {u"select 1 // 2"_s, u"select 3"_s}},
      {"postgres", Postgres(), u"select `a;b`"_s, {u"select `a"_s, u"b`"_s}},
      // Its block comments nest.
      {"postgres",
       Postgres(),
       u"select /* a /* b; */ c; */ 1; select 2"_s,
       {u"select /* a /* b; */ c; */ 1"_s, u"select 2"_s}},
      // Dollar-quoted bodies keep their semicolons, quotes and other tags.
      {"postgres",
       Postgres(),
       u"create function f() returns text as $$ select 'x; y'; $$ language sql; select f()"_s,
       {u"create function f() returns text as $$ select 'x; y'; $$ language sql"_s, u"select f()"_s}},
      {"postgres",
       Postgres(),
       u"do $body$ begin raise notice '$$;'; end $body$; select 2"_s,
       {u"do $body$ begin raise notice '$$;'; end $body$"_s, u"select 2"_s}},
      // E'...' strings take backslash escapes; plain strings do not.
      {"postgres", Postgres(), u"select E'\\''; select 2"_s, {u"select E'\\''"_s, u"select 2"_s}},
      {"postgres", Postgres(), u"select E'\\\\'; select 2"_s, {u"select E'\\\\'"_s, u"select 2"_s}},
      {"postgres", Postgres(), u"select 'a\\'; select 2"_s, {u"select 'a\\'"_s, u"select 2"_s}},
      {"postgres", Postgres(), u"select E'\\'; select 2; --'"_s, {u"select E'\\'; select 2; --'"_s}},
      {"postgres", Postgres(), u"select 1; select 'it''s"_s, {u"select 1"_s}, u"Unterminated String"_s},
      {"postgres", Postgres(), u"select 1; select $$ x"_s, {u"select 1"_s}, u"Unterminated String"_s},
      {"postgres", Postgres(), u"select 1; /* a /* b */"_s, {u"select 1"_s}, u"Unterminated Comment"_s},

      // SQLite has [quoted names] and `quoted names`, flat block comments,
      // and neither E'...' strings nor dollar quotes.
      {"sqlite",
       Sqlite(),
       u"select [a;b] from [t;]; select 2"_s,
       {u"select [a;b] from [t;]"_s, u"select 2"_s}},
      {"sqlite", Sqlite(), u"select `c;``d` from t; select 2"_s, {u"select `c;``d` from t"_s, u"select 2"_s}},
      {"sqlite", Sqlite(), u"select \"a;b\"; select 'c;d'"_s, {u"select \"a;b\""_s, u"select 'c;d'"_s}},
      {"sqlite", Sqlite(), u"select 1 // 2; select 3"_s, {u"select 1 // 2"_s, u"select 3"_s}},
      {"sqlite", Sqlite(), u"select /* a /* b */ 1; select 2"_s, {u"select /* a /* b */ 1"_s, u"select 2"_s}},
      {"sqlite", Sqlite(), u"select E'\\'; select 2; --'"_s, {u"select E'\\'"_s, u"select 2"_s}},
      {"sqlite", Sqlite(), u"select $$; select 2$$"_s, {u"select $$"_s, u"select 2$$"_s}},
      {"sqlite", Sqlite(), u"select 1; select [a"_s, {u"select 1"_s}, u"Unterminated Identifier"_s},
      {"sqlite", Sqlite(), u"select 1; select `a"_s, {u"select 1"_s}, u"Unterminated Identifier"_s},
      {"sqlite", Sqlite(), u"select 1; select 'x"_s, {u"select 1"_s}, u"Unterminated String"_s},

      // A definition that says nothing: standard SQL.
      {"standard", TcSqlSyntax(), u"select [a;b]"_s, {u"select [a"_s, u"b]"_s}},
      {"standard", TcSqlSyntax(), u"select 1 // 2; select 3"_s, {u"select 1 // 2"_s, u"select 3"_s}},
      {"standard",
       TcSqlSyntax(),
       u"select \"a;b\" -- x; y\n; select 2"_s,
       {u"select \"a;b\""_s, u"select 2"_s}},
      {"standard", TcSqlSyntax(), u"select 1; select \"a"_s, {u"select 1"_s}, u"Unterminated String"_s},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.product) + ": " + c.text.toStdString());
    TcStatementList list;
    QString error;
    // Parse may throw; the statements it found before that are still compared below.
    try {
      list.Parse(SplitAtSemicolon, c.text, c.syntax);
    } catch (const TcException &failure) {
      error = failure.Message();
    }
    QStringList statements;
    for (int i = 0; i < list.GetCount(); ++i)
      statements << list.Statement(i)->GetSQL();
    // The statements must match whether or not an error followed them.
    EXPECT_EQ(statements, c.statements);
    if (c.error.isEmpty()) {
      EXPECT_EQ(error, QString());
      // The runner's split gives the same statements.
      EXPECT_EQ(SplitScript(c.text, c.syntax), c.statements);
    } else {
      // The message ends with a CR LF and then the expected text, so the kind of failure sits on
      // its own last line.
      EXPECT_TRUE(error.endsWith(u"\r\n"_s + c.error)) << error.toStdString();
      // SplitScript gives no partial list: it throws on the same script.
      EXPECT_THROW(SplitScript(c.text, c.syntax), TcException);
    }
  }
}

TEST(StatementListTest, GeneratedScriptsSplitAtTheirPilcrowsAsTheProductReadsThem)
{
  const QString p(PilcrowChar);
  // A value the script holds: text that would open a quote or a comment on
  // another product never swallows the pilcrow after it.
  const struct
  {
    const char *product;
    TcSqlSyntax syntax;
    QString text;
    QStringList statements;
  } cases[] = {
      {"postgres",
       Postgres(),
       u"create view v as select a[1] as x, ']' as y;"_s + p + u"comment on view v is 'z';"_s + p,
       {u"create view v as select a[1] as x, ']' as y;"_s, u"comment on view v is 'z';"_s}},
      {"postgres",
       Postgres(),
       u"select 'a' // 'b';"_s + p + u"select 2;"_s + p,
       {u"select 'a' // 'b';"_s, u"select 2;"_s}},
      {"postgres",
       Postgres(),
       u"create function f() returns int as $$ select 1 /* "_s + p + u" */ $$ language sql;"_s + p,
       {u"create function f() returns int as $$ select 1 /* "_s + p + u" */ $$ language sql;"_s}},
      {"sqlite",
       Sqlite(),
       u"create table [a"_s + p + u"] (x default 'it''s');"_s + p + u"select 2;"_s + p,
       {u"create table [a"_s + p + u"] (x default 'it''s');"_s, u"select 2;"_s}},
      {"sqlite",
       Sqlite(),
       u"select 1 /* a /* b */;"_s + p + u"select 2;"_s + p,
       {u"select 1 /* a /* b */;"_s, u"select 2;"_s}},
      // The statements are the text as written: a view's or trigger's
      // comments, tabs and line breaks are part of what the database keeps.
      {"sqlite",
       Sqlite(),
       u"create view v as\n\tselect 1 -- one\n\t, 2 /* two */;"_s + p + u"\r\n-- only a comment\r\n"_s + p,
       {u"create view v as\n\tselect 1 -- one\n\t, 2 /* two */;"_s}},
      {"postgres",
       Postgres(),
       u"create function f() returns int as $$ select 1 $$ language sql; -- kept\n"_s + p + u"select 2"_s,
       {u"create function f() returns int as $$ select 1 $$ language sql; -- kept"_s, u"select 2"_s}},
  };
  // The product label goes into the failure message.
  for (const auto &c : cases)
    EXPECT_EQ(SplitGeneratedScript(c.text, c.syntax), c.statements)
        << c.product << ": " << c.text.toStdString();
}

// Where each product's own client ends a statement: SQLite's shell by
// sqlite3_complete (a trigger's body runs to "; END;"), psql by its scanner
// (BEGIN ATOMIC bodies, parentheses, quotes right after an operator). Each
// expectation was taken from the product's client.
TEST(StatementListTest, StatementsEndWhereTheProductsOwnClientEndsThem)
{
  const struct
  {
    // Shown as the trace for the case.
    const char *label;
    TcSqlSyntax syntax;
    QString text;
    QStringList statements;
  } cases[] = {
      {"sqlite trigger body",
       Sqlite(),
       u"create trigger tr after insert on x begin insert into log values (1); delete from y; end; select 2"_s,
       {u"create trigger tr after insert on x begin insert into log values (1); delete from y; end"_s,
        u"select 2"_s}},
      {"sqlite temporary trigger with CASE ... END",
       Sqlite(),
       u"CREATE TEMPORARY TRIGGER IF NOT EXISTS tr AFTER INSERT ON x BEGIN\n"
       u"  SELECT CASE WHEN new.a THEN 1 END;\n  DELETE FROM y;\nEND;\nselect 2"_s,
       {u"CREATE TEMPORARY TRIGGER IF NOT EXISTS tr AFTER INSERT ON x BEGIN\n"
        u"  SELECT CASE WHEN new.a THEN 1 END;\n  DELETE FROM y;\nEND"_s,
        u"select 2"_s}},
      {"sqlite trigger with RAISE",
       Sqlite(),
       u"create temp trigger tr before delete on y begin select raise(abort, 'no; end;'); end; select 2"_s,
       {u"create temp trigger tr before delete on y begin select raise(abort, 'no; end;'); end"_s,
        u"select 2"_s}},
      {"sqlite END that follows no separator",
       Sqlite(),
       u"create trigger end after insert on x begin delete from y; x.end; end;; select 2"_s,
       {u"create trigger end after insert on x begin delete from y; x.end; end"_s, u"select 2"_s}},
      {"sqlite explained trigger",
       Sqlite(),
       u"explain query plan create trigger tr after insert on x begin delete from y; end; select 2"_s,
       {u"explain query plan create trigger tr after insert on x begin delete from y; end"_s, u"select 2"_s}},
      {"sqlite trigger left open at the end",
       Sqlite(),
       u"select 1; create trigger tr after insert on x begin delete from y; end"_s,
       {u"select 1"_s, u"create trigger tr after insert on x begin delete from y; end"_s}},
      {"sqlite literal before a trigger's head",
       Sqlite(),
       u"'x' create trigger tr after insert on x begin delete from y; end; select 2"_s,
       {u"'x' create trigger tr after insert on x begin delete from y"_s, u"end"_s, u"select 2"_s}},
      {"sqlite words that open no body",
       Sqlite(),
       u"create table trigger_log (a); begin; select 1; end; create view trigger as select 2; select 3"_s,
       {u"create table trigger_log (a)"_s, u"begin"_s, u"select 1"_s, u"end"_s,
        u"create view trigger as select 2"_s, u"select 3"_s}},
      {"sqlite comments inside a trigger body",
       Sqlite(),
       u"create trigger tr after insert on x begin -- why; end;\n  insert into log values (1); /* end; "
       u"*/\nend; "
       u"-- only a comment;\n; select 2"_s,
       {u"create trigger tr after insert on x begin -- why; end;\n  insert into log values (1); /* end; */\nend"_s,
        u"select 2"_s}},
      {"sqlite comment ends at LF, not CR", Sqlite(), u"-- c\rselect 1;\nselect 2"_s, {u"select 2"_s}},
      {"sqlite block comment left open",
       Sqlite(),
       u"select 1; select 2 /* never closed; select 3"_s,
       {u"select 1"_s, u"select 2"_s}},
      {"sqlite parentheses do not hold a separator",
       Sqlite(),
       u"select (1; select 2)"_s,
       {u"select (1"_s, u"select 2)"_s}},

      {"postgres BEGIN ATOMIC function",
       Postgres(),
       u"create function f() returns void language sql begin atomic insert into log values (1); "
       u"delete from y; end; select 2"_s,
       {u"create function f() returns void language sql begin atomic insert into log values (1); "
        u"delete from y; end"_s,
        u"select 2"_s}},
      {"postgres BEGIN ATOMIC procedure with CASE ... END",
       Postgres(),
       u"CREATE OR REPLACE PROCEDURE p(x int) LANGUAGE sql BEGIN ATOMIC\n"
       u"  INSERT INTO log SELECT CASE WHEN x > 0 THEN 1 ELSE 0 END;\n  DELETE FROM y;\nEND;\nselect 2"_s,
       {u"CREATE OR REPLACE PROCEDURE p(x int) LANGUAGE sql BEGIN ATOMIC\n"
        u"  INSERT INTO log SELECT CASE WHEN x > 0 THEN 1 ELSE 0 END;\n  DELETE FROM y;\nEND"_s,
        u"select 2"_s}},
      {"postgres CASE ... END outside a body",
       Postgres(),
       u"create function h(x int) returns int language sql return case when x > 0 then 1 end; select 2"_s,
       {u"create function h(x int) returns int language sql return case when x > 0 then 1 end"_s,
        u"select 2"_s}},
      {"postgres a transaction's BEGIN and END",
       Postgres(),
       u"begin; delete from y; end; select 2"_s,
       {u"begin"_s, u"delete from y"_s, u"end"_s, u"select 2"_s}},
      {"postgres parentheses",
       Postgres(),
       u"create rule r as on insert to t do also (insert into a values (1); insert into b values (2)); "
       u"select 2"_s,
       {u"create rule r as on insert to t do also (insert into a values (1); insert into b values (2))"_s,
        u"select 2"_s}},
      {"postgres quotes right after an operator",
       Postgres(),
       u"select 'a'||E'it\\'s;'; select 'a'||$$b;c$$; select 'x' ~$$x;$$; select 5 &$$3;$$; select 2"_s,
       {u"select 'a'||E'it\\'s;'"_s, u"select 'a'||$$b;c$$"_s, u"select 'x' ~$$x;$$"_s, u"select 5 &$$3;$$"_s,
        u"select 2"_s}},
      {"postgres names holding E and $",
       Postgres(),
       u"select aE'x;'; select a$$b; select 2"_s,
       {u"select aE'x;'"_s, u"select a$$b"_s, u"select 2"_s}},
      {"postgres a dollar quote right after a number or a parameter",
       Postgres(),
       u"select 1$$;$$; select $1$$;$$; select 1.5$$;$$; select a1$$b; select 1e5$$x; select 2"_s,
       {u"select 1$$;$$"_s, u"select $1$$;$$"_s, u"select 1.5$$;$$"_s, u"select a1$$b"_s, u"select 1e5$$x"_s,
        u"select 2"_s}},
      {"postgres literals, numbers, operators and quoted names around a body's head",
       Postgres(),
       u"'x' create function f() returns int language sql begin atomic select 1; end; "
       u"1 + create function f() returns int language sql begin atomic select 1; end; "
       u"create \"or\" function f() returns int language sql begin atomic select 1; end; "
       u"create or replace 5 function f() begin atomic select 1; end; select 2"_s,
       {u"'x' create function f() returns int language sql begin atomic select 1; end"_s,
        u"1 + create function f() returns int language sql begin atomic select 1; end"_s,
        u"create \"or\" function f() returns int language sql begin atomic select 1; end"_s,
        u"create or replace 5 function f() begin atomic select 1; end"_s, u"select 2"_s}},
      {"postgres non-ASCII dollar-quote tag",
       Postgres(),
       u"select $\u20ac$a;b$\u20ac$; select 2"_s,
       {u"select $\u20ac$a;b$\u20ac$"_s, u"select 2"_s}},
      {"postgres comments inside a statement",
       Postgres(),
       u"-- head\nselect 1 /* a; */ -- b;\n + 2; -- only a comment;\n/* c; */ ; select 3"_s,
       {u"select 1 /* a; */ -- b;\n + 2"_s, u"select 3"_s}},
      {"postgres comment ends at CR",
       Postgres(),
       u"-- c\rselect 1;\nselect 2"_s,
       {u"select 1"_s, u"select 2"_s}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // The expected lists are what each product's own client makes of the script.
    EXPECT_EQ(SplitScript(c.text, c.syntax), c.statements);
    // The log keeps the last of them.
    TcStatement entry;
    // ParseSQL with flag 0 and the case's syntax must keep the same last statement that
    // SplitScript ends with, its whitespace collapsed as QString::simplified collapses it.
    entry.ParseSQL(0, c.text, c.syntax);
    EXPECT_EQ(entry.SQLText(), c.statements.last().simplified());
  }

  // The caret anywhere in a body picks the whole statement.
  const QString script =
      u"select 1;\ncreate trigger tr after insert on x begin\n  delete from y;\nend;\nselect 2"_s;
  TcStatementList list;
  // With the SQLite syntax the semicolon after "delete from y" lies inside the trigger body and
  // does not cut.
  ASSERT_TRUE(list.Parse(SplitAtSemicolon, script, Sqlite()));
  ASSERT_EQ(list.GetCount(), 3);
  // One past the start of each word, from the trigger's head to its closing end, must land in the
  // trigger statement.
  for (const QString &at : {u"trigger"_s, u"delete"_s, u"y;"_s, u"end;"_s})
    EXPECT_EQ(list.FindAtOffset(int(script.indexOf(at)) + 1), list.Statement(1)) << at.toStdString();
  // The statement keeps its line breaks and the body's semicolon, and loses only the final
  // separator.
  EXPECT_EQ(list.Statement(1)->GetSQL(),
            u"create trigger tr after insert on x begin\n  delete from y;\nend"_s);
}

namespace {

// SQLite's own rule for where a statement ends, from the library its ODBC
// driver runs on.
using CompleteFunction = int (*)(const char *);

// Opens the shared SQLite library by its soname and looks up sqlite3_complete; either step failing
// yields nullptr. The lambda runs once, on the first call, and the handle stays open, so the
// pointer stays usable for every later call.
CompleteFunction Sqlite3Complete()
{
  static const CompleteFunction complete = [] {
    void *library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    return library ? reinterpret_cast<CompleteFunction>(dlsym(library, "sqlite3_complete")) : nullptr;
  }();
  return complete;
}

bool Complete(const QString &text)
{
  // Callers check Sqlite3Complete for null first. sqlite3_complete takes a NUL-terminated UTF-8
  // string and returns nonzero when the text ends a complete statement, hence the UTF-8
  // conversion.
  return Sqlite3Complete()(text.toUtf8().constData()) != 0;
}

// Where SQLite's shell ends each statement of the script: at the first
// semicolon at which the text since the last end is complete. A piece that
// holds only blanks and comments is no statement; what is left after the last
// end is one when it holds more. Each statement as its region's start and
// separator offset (-1 for the last piece).
std::vector<std::pair<int, int>> SqliteStatements(const QString &text, bool endsInOpenComment)
{
  const auto holdsStatement = [](const QString &piece) { return !Complete(u"select 1;"_s + piece); };
  std::vector<std::pair<int, int>> statements;
  // Where the current region begins: 0, then one past each cut.
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Only semicolons can end a statement, and only those where the text since start, this
    // semicolon included, is complete; a semicolon inside a trigger body fails the check and is
    // passed over. For "select 1; select 2" the first cut comes at 8.
    if (text[i] != u';' || !Complete(text.mid(start, i - start + 1)))
      continue;
    // The piece without its semicolon counts only when it holds a token; a region of blanks or
    // comments is skipped yet still moves start on.
    if (holdsStatement(text.mid(start, i - start)))
      statements.emplace_back(int(start), int(i));
    start = i + 1;
  }
  // SQLite reads a block comment left open as running to the end.
  if (holdsStatement(text.mid(start) + (endsInOpenComment ? u"*/"_s : QString())))
    statements.emplace_back(int(start), -1);
  return statements;
}

} // namespace

// The SQLite driver scans a statement's text itself, knowing no comments: a
// "?" in one is a parameter marker to it, a quote opens a string, a "{" an
// escape it rewrites, and outside a trigger's body a ";" a second statement.
// A comment holding one of those is left out (a blank stands for it, its
// line break stays); every other comment goes as written. PostgreSQL's
// driver reads comments, so they always go as written.
TEST(StatementListTest, CommentsTheDriverMisreadsAreLeftOut)
{
  struct Case
  {
    const char *label;
    TeSplitMode mode;
    TcSqlSyntax syntax;
    QString text;
    QStringList statements;
  };
  const QString p(PilcrowChar);
  const std::vector<Case> cases = {
      {"a parameter marker in a line comment",
       SplitAtSemicolon,
       Sqlite(),
       u"select a, -- is it ok?\n b from t; select 2"_s,
       {u"select a,  \n b from t"_s, u"select 2"_s}},
      {"a separator, quotes and an escape in block comments",
       SplitAtSemicolon,
       Sqlite(),
       u"insert into t /* ; */ values (1 /* it's */, /* {fn now()} */ 2 /* \"q */)"_s,
       {u"insert into t   values (1  ,   2  )"_s}},
      {"comments holding none stay; so does one where a blank could not stand",
       SplitAtSemicolon,
       Sqlite(),
       u"select 1 /* a, b: (c) */ -- fine\r\n+/**/2 from t"_s,
       {u"select 1 /* a, b: (c) */ -- fine\r\n+/**/2 from t"_s}},
      {"a line comment runs to the line feed, a CR inside it",
       SplitAtSemicolon,
       Sqlite(),
       u"select 1 -- a\r? b\n, 2"_s,
       {u"select 1  \n, 2"_s}},
      {"a nested comment goes whole",
       SplitAtSemicolon,
       SqlSyntaxFromText(u"dash comments, nested block comments, misread in comments: ?"_s),
       u"select 1 /* a /* ? */ b */ + 2"_s,
       {u"select 1   + 2"_s}},
      {"in a trigger's body a separator in a comment stays, the rest go",
       SplitAtSemicolon,
       Sqlite(),
       u"create trigger tr after insert on x /* on; */ begin -- why; end;\n"
       u"  insert into log values ('?'); -- it's\n  /* {fn now()} */ select 1 /* ? */; end; select 2"_s,
       {u"create trigger tr after insert on x /* on; */ begin -- why; end;\n"
        u"  insert into log values ('?');  \n    select 1  ; end"_s,
        u"select 2"_s}},
      {"outside a body a separator in a comment goes, in a table as anywhere",
       SplitAtSemicolon,
       Sqlite(),
       u"create table c (a /* a; b */ int -- the key\n)"_s,
       {u"create table c (a   int -- the key\n)"_s}},
      {"at pilcrows too",
       SplitAtPilcrow,
       Sqlite(),
       u"select 1 /* ? */ + 2"_s + p + u"select 3"_s,
       {u"select 1   + 2"_s, u"select 3"_s}},
      {"postgresql takes every comment",
       SplitAtSemicolon,
       Postgres(),
       u"select a, -- is it ok? it's; {fn x}\n b /* \" */ from t"_s,
       {u"select a, -- is it ok? it's; {fn x}\n b /* \" */ from t"_s}},
  };
  // Each case parses into a fresh list, so no statement carries over between cases.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    TcStatementList list;
    // Parse is not wrapped in a try: none of these scripts is expected to raise.
    list.Parse(c.mode, c.text, c.syntax);
    QStringList actual;
    for (int i = 0; i < list.GetCount(); ++i)
      actual.append(list.Statement(i)->GetSQL());
    // The statements are compared as the driver gets them, with each left-out comment already
    // replaced by a blank.
    EXPECT_EQ(actual, c.statements);
  }
}

// Many scripts made of the pieces that decide where a statement ends, each
// split as SQLite's own completeness rule splits it.
TEST(StatementListTest, SqliteScriptsSplitAsSqlite3CompleteSplitsThem)
{
  // Without the library or the symbol the test stops here, since Complete calls through the
  // returned pointer.
  ASSERT_NE(Sqlite3Complete(), nullptr) << "libsqlite3.so.0 with sqlite3_complete";
  // Where statements end, each kept as written.
  TcSqlSyntax splitting = Sqlite();
  splitting.MisreadInComments.clear();
  splitting.MisreadInCommentsOutsideBodies.clear();
  // Collects each token's source text as the SQLite token stream reads it, so two statement texts
  // can be compared by their tokens alone.
  const auto Tokens = [](const QString &statement) {
    QStringList tokens;
    // Match(etkAny) moves past the current token whatever its kind, until the stream is at its
    // end.
    for (TcTokenStream stream(statement, Sqlite()); !stream.AtEnd(); stream.Match(etkAny))
      tokens.append(stream.CurrentSource());
    return tokens;
  };
  // Keywords in both cases that open or close a trigger body, quoted strings and names holding
  // separators, comments, brackets and non-ASCII letters; ";" is listed three times so separators
  // come up more often.
  const QStringList pieces = {u"create"_s,
                              u"CREATE"_s,
                              u"temp"_s,
                              u"Temporary"_s,
                              u"trigger"_s,
                              u"TRIGGER"_s,
                              u"end"_s,
                              u"END"_s,
                              u"explain"_s,
                              u"begin"_s,
                              u"case"_s,
                              u"select"_s,
                              u"x"_s,
                              u"1"_s,
                              u";"_s,
                              u";"_s,
                              u";"_s,
                              u"; end;"_s,
                              u"'a;b'"_s,
                              u"'it''s'"_s,
                              u"\"c;\""_s,
                              u"[d;]"_s,
                              u"`e;`"_s,
                              u"/* f; */"_s,
                              u"-- g;\n"_s,
                              u"-- h;\r"_s,
                              u"("_s,
                              u")"_s,
                              u"."_s,
                              u"-"_s,
                              u"$"_s,
                              u"_"_s,
                              u"\u00e9"_s,
                              u"end\u00e9"_s,
                              u"x.end"_s,
                              u"raise(abort, 'end;')"_s,
                              u"create trigger t"_s,
                              u"CREATE TEMP TRIGGER"_s,
                              u"create temporary temp trigger"_s,
                              u"explain query plan create trigger"_s};
  // Mostly a blank between pieces; none lets them run into one word.
  const QStringList gaps = {u" "_s, u" "_s, u" "_s, u"\n"_s, u"\r"_s, u"\t"_s, u""_s, u"/**/"_s};
  // A fixed seed makes the 4000 scripts the same on every run, so a failing one can be reproduced
  // from its trace.
  std::mt19937 random(20261216);
  // pick indexes pieces uniformly, so the repeated ";" entries weight its choice, as the repeated
  // blank does among the gaps.
  std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<qsizetype> gap(0, gaps.size() - 1);
  // Each script has between 1 and 24 pieces.
  std::uniform_int_distribution<int> length(1, 24);
  for (int n = 0; n < 4000; ++n) {
    QString text;
    for (int i = length(random); i > 0; --i)
      text += pieces[pick(random)] + gaps[gap(random)];
    // Every tenth script, n = 0 included, ends in a block comment that never closes, with a
    // semicolon and an end inside.
    const bool openComment = n % 10 == 0;
    if (openComment)
      text += u"/* open; end;"_s;
    SCOPED_TRACE(text.toStdString());
    TcStatementList list;
    // No generated script may make Parse throw, open comment included.
    ASSERT_NO_THROW(list.Parse(SplitAtSemicolon, text, splitting));
    // The shipped syntax leaves out comments the driver misreads: the same
    // statements, the same tokens in each.
    TcStatementList sent;
    // The shipped syntax, with its misread lists, must cut at the same places.
    ASSERT_NO_THROW(sent.Parse(SplitAtSemicolon, text, Sqlite()));
    ASSERT_EQ(sent.GetCount(), list.GetCount());
    for (int i = 0; i < list.GetCount(); ++i)
      EXPECT_EQ(Tokens(sent.Statement(i)->GetSQL()), Tokens(list.Statement(i)->GetSQL()));
    // The cuts sqlite3_complete makes, as region starts and separator offsets.
    const std::vector<std::pair<int, int>> expected = SqliteStatements(text, openComment);
    std::vector<std::pair<int, int>> actual;
    for (int i = 0; i < list.GetCount(); ++i) {
      const TcStatement *statement = list.Statement(i);
      // What the end of the text ends has no separator to compare.
      const bool rest = size_t(i) + 1 == expected.size() && expected.back().second < 0;
      actual.emplace_back(statement->StartOffset(), rest ? -1 : statement->EndOffset());
      // The text sent is the script's own, and what its region holds beside
      // it is, to SQLite, no statement: blanks and comments only.
      const qsizetype regionEnd = rest ? text.size() : statement->EndOffset();
      const QString region = text.mid(statement->StartOffset(), regionEnd - statement->StartOffset());
      const QString sql = statement->GetSQL();
      // The open comment that ends the script must be closed for sqlite3_complete to accept the
      // blanks and comments after the statement.
      const QString closing = rest && openComment ? u"*/"_s : QString();
      bool found = false;
      // Tries each place the statement's text occurs in its region, stopping at the first where
      // what precedes it and what follows it, each behind "select 1;", are complete, that is,
      // blanks and comments only.
      for (qsizetype at = region.indexOf(sql); at >= 0 && !found; at = region.indexOf(sql, at + 1))
        found = Complete(u"select 1;"_s + region.left(at)) &&
                Complete(u"select 1;"_s + region.mid(at + sql.size()) + closing);
      // A statement whose text cannot be placed that way in its region fails here with its index
      // and text.
      EXPECT_TRUE(found) << i << ": " << sql.toStdString();
    }
    // ASSERT, so the first script that splits differently stops the loop instead of flooding the
    // output.
    ASSERT_EQ(actual, expected);
  }
}
