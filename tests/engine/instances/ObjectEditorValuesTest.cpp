// The values the object editor and the content import refuse before anything
// runs: a piece of SQL (a type, a default, a condition) that would add a
// statement or a comment as the target product reads SQL, and a name longer
// than the definition allows.
#include "engine/definitions/MetaData.h"
#include "engine/instances/ObjectEditor.h"
#include "engine/statements/StatementList.h"

#include "ReverseTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace reversetest;

namespace {

// Whether each product takes the text as one piece.
struct Piece
{
  QString text;
  bool sqlite;
  bool postgres;
};

// The SQL syntax each shipped definition declares.
struct Syntaxes
{
  TcSqlSyntax sqlite = ShippedDefinition(u"sqlite.xml"_s, nullptr)->SqlSyntax();
  TcSqlSyntax postgres = ShippedDefinition(u"postgresql.xml"_s, nullptr)->SqlSyntax();
};

void ExpectPieces(const QList<Piece> &pieces, TeSqlComments comments)
{
  const Syntaxes syntaxes;
  for (const Piece &piece : pieces)
    for (const auto &[product, syntax, accepted] :
         {std::tuple{"SQLite", syntaxes.sqlite, piece.sqlite},
          std::tuple{"PostgreSQL", syntaxes.postgres, piece.postgres}}) {
      const QString problem = SqlPieceProblem(piece.text, syntax, comments);
      EXPECT_EQ(problem.isEmpty(), accepted)
          << product << ": " << piece.text.toStdString() << ": " << problem.toStdString();
    }
}

// Each value is read as the target product reads SQL: one product's quoted
// name or string is another's separator.
TEST(ObjectEditorValues, ASqlPieceThatCouldAddAStatementIsRefused)
{
  ExpectPieces(
      {
          // One value each, on both products.
          {u""_s, true, true},
          {u"0"_s, true, true},
          {u"'it''s'"_s, true, true},
          {u"'a;b -- c /* d'"_s, true, true},
          {u"\"x;y\" || 'z'"_s, true, true},
          {u"'C:\\new\\table\\p1'"_s, true, true},
          {u"(datetime('now', '+1 day'))"_s, true, true},
          {u"'x'::text"_s, true, true},
          {u"nextval('s'::regclass)"_s, true, true},
          {u"numeric(10,2)"_s, true, true},
          {u"integer[]"_s, true, true},
          {u"timestamp(3) with time zone"_s, true, true},
          {u"$1 + 2"_s, true, true},
          {u"'K\u00e4se \u00b6'"_s, true, true},
          {u"10 / 2 - 1"_s, true, true},
          // A separator or a comment outside quotes.
          {u"0; DROP TABLE victim"_s, false, false},
          {u"0\u00b6DROP TABLE victim"_s, false, false},
          {u"0 -- x"_s, false, false},
          {u"0 /* x */"_s, false, false},
          {u"';' ; 1"_s, false, false},
          // Quotes and parentheses left open or closing nothing.
          {u"'it''s"_s, false, false},
          {u"\"name"_s, false, false},
          {u"(1"_s, false, false},
          {u"1)"_s, false, false},
          {u"1); DROP TABLE victim; SELECT (1"_s, false, false},
          // One product's quoted name or string, the other's separator.
          {u"[x]; DROP TABLE victim"_s, false, false},
          {u"[a;b]"_s, true, false},
          {u"`a;b`"_s, true, false},
          {u"b > 0 AND [b;c] < `d;e`"_s, true, false},
          {u"E'\\''; DROP TABLE victim; --'"_s, true, false},
          {u"E'x\\'; DROP TABLE victim; --'"_s, false, true},
          {u"$$a;b$$"_s, false, true},
          {u"$tag$ it's $tag$"_s, false, true},
      },
      TeSqlComments::Refused);
}

// A value as a database stored it (read from an export file) may hold a
// comment it ends itself.
TEST(ObjectEditorValues, AStoredValueMayHoldTheCommentsItCloses)
{
  ExpectPieces(
      {
          {u"0 /* x */"_s, true, true},
          {u"/* it's */ 0"_s, true, true},
          {u"0 -- x\n"_s, true, true},
          {u"0 -- x\r\n + 1"_s, true, true},
          {u"n > 0 /* a */ -- b\n and n < 9"_s, true, true},
          {u"'/*' || \"--\""_s, true, true},
          // Left open, it would take in what the script puts after the value.
          {u"0 -- x"_s, false, false},
          {u"0 /* x"_s, false, false},
          {u"0 /* x *"_s, false, false},
          // A carriage return ends it on PostgreSQL only, where the ")" then
          // closes nothing.
          {u"0 -- x\r) OR (1 = 1"_s, false, false},
          // PostgreSQL nests block comments, SQLite does not.
          {u"0 /* a /* b */"_s, true, false},
          // What a driver reading comments as SQL would act on.
          {u"0 /* x; DROP TABLE victim */"_s, false, false},
          {u"0 -- x\u00b6\n"_s, false, false},
          {u"0 -- why?\n"_s, false, false},
          // Outside the comment the piece is read as ever.
          {u"0 /* x */; DROP TABLE victim"_s, false, false},
          {u"0 -- x\n; DROP TABLE victim"_s, false, false},
      },
      TeSqlComments::Allowed);
}

TEST(ObjectEditorValues, TheNameLengthComesFromTheDefinition)
{
  const struct
  {
    QString document;
    int limit;
  } cases[] = {
      {u"<DEFINITION RDBMS=\"A\"><OPTION TYPE=\"Name Length\">63</OPTION></DEFINITION>"_s, 63},
      {u"<DEFINITION RDBMS=\"B\"/>"_s, 0},
      {u"<DEFINITION RDBMS=\"C\"><OPTION TYPE=\"Name Length\">many</OPTION></DEFINITION>"_s, 0},
  };
  for (const auto &c : cases) {
    TcMetaData definition;
    definition.SetXML(c.document);
    EXPECT_EQ(NameByteLimit(&definition), c.limit) << c.document.toStdString();
  }
  EXPECT_EQ(NameByteLimit(nullptr), 0);
}

} // namespace
