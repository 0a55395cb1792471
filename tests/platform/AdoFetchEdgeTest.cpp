// Texts at the edge of the slot a column of unknown size is bound with: a
// value whose UTF-8 exactly fills it, and one byte more or less, read back
// whole, as rows and as cells, on both products.
#include "AdoTestSupport.h"

#include "platform/ado/AdoRecordset.h"

namespace {

class AdoFetchEdge : public AdoDriverTest
{
};

// UTF-8 lengths around the slot of a column of unknown size (256 characters
// of up to three bytes each, and its terminator), in one-, two- and
// three-byte characters.
QStringList EdgeTexts()
{
  QStringList texts;
  for (const int bytes : {767, 768, 769, 770}) {
    texts << QString(bytes, u'a');
    texts << QString(bytes % 2, u'b') + QString(bytes / 2, QChar(0x00E9));
    texts << QString(bytes % 3, u'c') + QString(bytes / 3, QChar(0x20AC));
  }
  return texts;
}

TEST_P(AdoFetchEdge, TextsThatFillTheBoundSlotReadBackWhole)
{
  Table(u"fetch_edge"_s, u"(id integer primary key, v text)"_s);
  const QStringList texts = EdgeTexts();
  for (int i = 0; i < texts.size(); ++i)
    m_connection->Execute(u"insert into fetch_edge values (%1, '%2')"_s.arg(i).arg(texts[i]));

  // Rows, read through the bound block.
  AdoRecordsetPtr rows = Query(u"select v from fetch_edge order by id"_s);
  const QList<QVariantList> read = rows->GetRows();
  ASSERT_EQ(read.size(), texts.size());
  for (int i = 0; i < texts.size(); ++i)
    EXPECT_EQ(read[i].value(0).toString(), texts[i])
        << "text " << i << ", " << texts[i].toUtf8().size() << " bytes";

  // Cells, as the export reads them.
  AdoRecordsetPtr forward = Query(u"select v from fetch_edge order by id"_s, adOpenForwardOnly);
  AdoCells cells;
  int row = 0;
  while (forward->GetCells(cells))
    for (int r = 0; r < cells.Rows(); ++r, ++row) {
      ASSERT_LT(row, texts.size());
      EXPECT_EQ(cells.AsVariant(r, 0).toString(), texts[row])
          << "text " << row << ", " << texts[row].toUtf8().size() << " bytes";
    }
  EXPECT_EQ(row, texts.size());
}

// Cells over several blocks read alike as rows: NULLs, texts longer than
// their slot, numbers kept as texts and texts in number columns, spread
// over the blocks and on their edges.
TEST_P(AdoFetchEdge, CellsOverSeveralBlocksReadAsRows)
{
  Table(u"fetch_blocks"_s, u"(id integer primary key, v text, n integer, d double precision)"_s);
  m_connection->BeginTrans();
  for (int i = 0; i < 2600; ++i) {
    const QString text = i % 7 == 0    ? u"NULL"_s
                         : i % 97 == 0 ? u"'%1'"_s.arg(QString(900 + i % 5, QChar(0x20AC)))
                                       : u"'row %1'"_s.arg(i);
    const QString number = i % 11 == 0 ? u"NULL"_s : u"%1"_s.arg(qlonglong(i) * 1003 - 5000);
    const QString real = i % 13 == 0 ? u"NULL"_s : u"%1.25"_s.arg(i);
    m_connection->Execute(
        u"insert into fetch_blocks values (%1, %2, %3, %4)"_s.arg(i).arg(text, number, real));
  }
  if (!IsPostgres())
    m_connection->Execute(
        u"update fetch_blocks set n = 'seven', d = 'x' || id where id in (999, 1000, 2001)"_s);
  m_connection->CommitTrans();

  const QString sql = u"select * from fetch_blocks order by id"_s;
  const QList<QVariantList> expected = Query(sql, adOpenForwardOnly)->GetRows();
  ASSERT_EQ(expected.size(), 2600);
  AdoRecordsetPtr forward = Query(sql, adOpenForwardOnly);
  AdoCells cells;
  int row = 0;
  int blocks = 0;
  while (forward->GetCells(cells)) {
    ++blocks;
    for (int r = 0; r < cells.Rows(); ++r, ++row) {
      ASSERT_LT(row, expected.size());
      for (int c = 0; c < cells.Columns(); ++c) {
        const QVariant value = cells.AsVariant(r, c);
        const QVariant &want = expected[row][c];
        EXPECT_EQ(value.isNull(), want.isNull()) << "row " << row << " column " << c;
        EXPECT_EQ(value.toString(), want.toString()) << "row " << row << " column " << c;
      }
    }
  }
  EXPECT_EQ(row, 2600);
  EXPECT_GT(blocks, 2);
}

ADO_BOTH_DRIVERS(AdoFetchEdge);

} // namespace
