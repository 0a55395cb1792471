// The values the object editor refuses before anything runs: a piece of SQL
// (a type, a default, a condition) that would add a statement or a comment
// under either product's reading, and a name longer than the definition
// allows.
#include "engine/definitions/MetaData.h"
#include "engine/instances/ObjectEditor.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Piece
{
  QString text;
  bool accepted;
};

TEST(ObjectEditorValues, ASqlPieceThatCouldAddAStatementIsRefused)
{
  const Piece pieces[] = {
      // One value each, on both products.
      {u""_s, true},
      {u"0"_s, true},
      {u"'it''s'"_s, true},
      {u"'a;b -- c /* d'"_s, true},
      {u"\"x;y\" || 'z'"_s, true},
      {u"'C:\\new\\table\\p1'"_s, true},
      {u"(datetime('now', '+1 day'))"_s, true},
      {u"'x'::text"_s, true},
      {u"nextval('s'::regclass)"_s, true},
      {u"numeric(10,2)"_s, true},
      {u"integer[]"_s, true},
      {u"timestamp(3) with time zone"_s, true},
      {u"$1 + 2"_s, true},
      {u"'K\u00e4se \u00b6'"_s, true},
      {u"10 / 2 - 1"_s, true},
      // A separator or a comment outside quotes.
      {u"0; DROP TABLE victim"_s, false},
      {u"0\u00b6DROP TABLE victim"_s, false},
      {u"0 -- x"_s, false},
      {u"0 /* x */"_s, false},
      {u"';' ; 1"_s, false},
      // Quotes and parentheses left open or closing nothing.
      {u"'it''s"_s, false},
      {u"\"name"_s, false},
      {u"(1"_s, false},
      {u"1)"_s, false},
      {u"1); DROP TABLE victim; SELECT (1"_s, false},
      // What one product reads as quoted and the other does not.
      {u"[x]; DROP TABLE victim"_s, false},
      {u"[a;b]"_s, false},
      {u"`a;b`"_s, false},
      {u"E'\\''; DROP TABLE victim; --'"_s, false},
      {u"$$a;b$$"_s, false},
      {u"$tag$ it's $tag$"_s, false},
  };
  for (const Piece &piece : pieces) {
    const QString problem = SqlPieceProblem(piece.text);
    EXPECT_EQ(problem.isEmpty(), piece.accepted) << piece.text.toStdString() << ": " << problem.toStdString();
  }
}

// A value as a database stored it (read from an export file) may hold a
// comment it ends itself, in every product's reading.
TEST(ObjectEditorValues, AStoredValueMayHoldTheCommentsItCloses)
{
  const Piece pieces[] = {
      {u"0 /* x */"_s, true},
      {u"/* it's */ 0"_s, true},
      {u"0 -- x\n"_s, true},
      {u"0 -- x\r\n + 1"_s, true},
      {u"n > 0 /* a */ -- b\n and n < 9"_s, true},
      {u"'/*' || \"--\""_s, true},
      // Left open, it would take in what the script puts after the value.
      {u"0 -- x"_s, false},
      {u"0 /* x"_s, false},
      {u"0 /* x *"_s, false},
      // A carriage return ends it on PostgreSQL only; nested on PostgreSQL only.
      {u"0 -- x\r) OR (1 = 1"_s, false},
      {u"0 /* a /* b */"_s, false},
      // What a driver reading comments as SQL would act on.
      {u"0 /* x; DROP TABLE victim */"_s, false},
      {u"0 -- x\u00b6\n"_s, false},
      {u"0 -- why?\n"_s, false},
      // Outside the comment the piece is read as ever.
      {u"0 /* x */; DROP TABLE victim"_s, false},
      {u"0 -- x\n; DROP TABLE victim"_s, false},
  };
  for (const Piece &piece : pieces) {
    const QString problem = SqlPieceProblem(piece.text, TeSqlComments::Allowed);
    EXPECT_EQ(problem.isEmpty(), piece.accepted) << piece.text.toStdString() << ": " << problem.toStdString();
  }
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
