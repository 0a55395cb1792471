// SQLite's catalogue statements read a table's text token by token in a
// recursive query, the same reading copied into each statement that needs it.
// The reading took three steps of the recursion a token; it now takes one. A
// fixture keeps the former reading: on texts that try its corners (comments
// beside names, doubled quotes, brackets, unterminated comments and quotes,
// non-ASCII words, long runs of blanks) and on the rich application schema,
// both give the same tokens, numbers, positions and nesting levels, but for
// the two faults of the former one, which the new one mends.
#include "bench/RichSqliteSchema.h"

#include "ReverseTestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;
using namespace reversetest;

namespace {

QString SourceFile(const QString &path)
{
  QFile file(QString::fromUtf8(TABULEX_SOURCE_DIR) + u'/' + path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The reading (its r and tok) in every statement of the shipped definition
// that has one, as SQL: each statement writes it as a quoted literal.
QStringList ShippedReadings()
{
  QStringList readings;
  QXmlStreamReader reader(SourceFile(u"definitions/sqlite.xml"_s));
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"SQL"_s)
      continue;
    const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
    const qsizetype begin = text.indexOf(u"\nr(id, "_s);
    const qsizetype end = text.indexOf(u"\ntk AS "_s);
    if (begin >= 0 && end > begin)
      readings << text.mid(begin + 1, end - begin - 1).replace(u"''"_s, u"'"_s);
  }
  return readings;
}

QString FormerReading()
{
  QString text = SourceFile(u"tests/fixtures/catalogue/sqlite-tokenizer-before.sql"_s);
  return text.remove(QRegularExpression(u"^--[^\n]*\n"_s, QRegularExpression::MultilineOption));
}

// The tokens of the texts of the table texts, one row each: text, number,
// first and last byte, level, token.
QStringList Tokens(TcConnection &connection, QString reading)
{
  reading = reading.trimmed();
  if (reading.endsWith(u','))
    reading.chop(1);
  return RowsOf(
      connection,
      u"WITH RECURSIVE src(id, sql) AS MATERIALIZED (SELECT id, CAST(sql AS BLOB) FROM texts),\n"_s +
          reading + u"\nSELECT id, tn, p0, p1, lv, t FROM tok ORDER BY id, tn"_s);
}

QStringList RowsOfText(const QStringList &rows, qsizetype id)
{
  QStringList of;
  for (const QString &row : rows)
    if (row.startsWith(QString::number(id) + u'|'))
      of << row;
  return of;
}

QStringList TokensOf(const QStringList &rows, qsizetype id)
{
  QStringList tokens;
  for (const QString &row : RowsOfText(rows, id))
    tokens << row.section(u'|', 5);
  return tokens;
}

} // namespace

TEST(SqliteTokenizer, ReadsTextsAsTheFormerReadingDid)
{
  const QStringList readings = ShippedReadings();
  // The words of tables, filled once per reading and again for foreign keys
  // read alone; views; partial indexes; the columns of indexes.
  ASSERT_EQ(readings.size(), 5);
  for (const QString &reading : readings)
    EXPECT_TEXT(reading, readings.first());
  const QString former = FormerReading();
  ASSERT_TRUE(former.startsWith(u"r(id, "_s));

  const QString blanks = QString(64, u' ') + u"x"_s + QString(65, u'\t') + u"INT,"_s + QString(129, u'\n') +
                         u"y"_s + QString(400, u' ') + u"\r\n\t)"_s;
  QStringList texts{
      u"CREATE TABLE a(x)"_s,
      uR"(CREATE TABLE "we""ird" ([br]acket] INTEGER, `b``q` TEXT, 'lit''x' y))"_s,
      u"CREATE TABLE c (x INT /* unterminated"_s,
      u"CREATE TABLE c (x INT -- no newline"_s,
      u"CREATE TABLE c (x INT --\n, y)"_s,
      u"CREATE TABLE c (x/**/INT,/*a*//*b*/y--c\n--d\n)"_s,
      u"CREATE TABLE c (x INT CONSTRAINT /* before */ nm /* after */ CHECK (x > 0))"_s,
      u"CREATE TABLE c (x/*/ still a comment */y, z -- ) (\n)"_s,
      u"CREATE TABLE é (prénom TEXT, ñameéx INT, xé INT, éé INT, abc é, \"q\"é, abc/**/é, 's'é, [b]é, (é))"_s,
      u"CREATE TABLE c (a é\u0301 b, 1.5é, $é, x\U0001F600y)"_s,
      u"CREATE TABLE c ("_s + blanks,
      uR"(CREATE TABLE c (x INT DEFAULT 'it''s' , y DEFAULT "" , z DEFAULT '', w DEFAULT '''')"_s,
      u"CREATE TABLE c (x INT DEFAULT -1.5e+3, y $z, _w @v :u ?1, a-b, c/d, e- -f, g||h, i<>j)"_s,
      u"CREATE TABLE c (x 'unterminated"_s,
      u"CREATE TABLE c (x [unterminated"_s,
      u"CREATE TABLE c(((x)), y CHECK ((y)))"_s,
      u"CREATE TABLE c (x INT)\x01\x7f"_s,
      u"  \n CREATE TABLE c (x)   "_s,
      u"CREATE TABLE c (x INT CONSTRAINT \"a /* b */ c\" CHECK (x <> '-- d'), [e -- f] INT)"_s,
  };
  texts << richsqlite::Statements(6);
  // The former reading lost an unterminated quote that ends in a doubled
  // quote, and cut a word after 64 letters.
  const QString longWord(70, u'w');
  const QStringList mended{u"CREATE TABLE c (x \"ab\"\""_s, u"CREATE TABLE c ("_s + longWord + u" INT)"_s,
                           u"CREATE TABLE c (é"_s + longWord + u" INT)"_s};

  const QString folder = testenv::scratchDir();
  auto connection = NewSqlite(folder + u"/main.db"_s);
  Exec(*connection, u"CREATE TABLE texts (id INTEGER PRIMARY KEY, sql TEXT)"_s);
  const QStringList all = texts + mended;
  for (qsizetype i = 0; i < all.size(); ++i)
    Exec(*connection, u"INSERT INTO texts VALUES (%1, CAST(X'%2' AS TEXT))"_s.arg(i + 1).arg(
                          QString::fromLatin1(all[i].toUtf8().toHex())));

  const QStringList now = Tokens(*connection, readings.first());
  const QStringList before = Tokens(*connection, former);
  for (qsizetype i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i].left(80).toStdString());
    EXPECT_TEXT(RowsOfText(now, i + 1), RowsOfText(before, i + 1));
    EXPECT_FALSE(RowsOfText(now, i + 1).isEmpty());
  }
  const qsizetype first = texts.size() + 1;
  EXPECT_TEXT(TokensOf(now, first),
              QStringList({u"CREATE"_s, u"TABLE"_s, u"c"_s, u"("_s, u"x"_s, u"\"ab\"\""_s}));
  EXPECT_TEXT(TokensOf(now, first + 1),
              QStringList({u"CREATE"_s, u"TABLE"_s, u"c"_s, u"("_s, longWord, u"INT"_s, u")"_s}));
  EXPECT_TEXT(TokensOf(now, first + 2),
              QStringList({u"CREATE"_s, u"TABLE"_s, u"c"_s, u"("_s, u"é"_s + longWord, u"INT"_s, u")"_s}));
}
