#include "windows/CellValueDialog.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString Blanks(int n)
{
  return QString(n, QLatin1Char(' '));
}

TEST(CellValueDialogTest, HexadecimalDump)
{
  struct Case
  {
    QString Value;
    QStringList Lines;
  };
  const QString sixteen(16, QLatin1Char('x'));
  const QString xs = QString(16, QLatin1Char('x'));
  const Case cases[] = {
      {QStringLiteral("ABC"), {QStringLiteral("000000  41 42 43 ") + Blanks(50 - 9) + QStringLiteral("ABC")}},
      {QString(), {QStringLiteral("000000  ") + Blanks(50)}},
      {sixteen,
       {QStringLiteral("000000  ") + QStringLiteral("78 ").repeated(16) + Blanks(2) + xs,
        QStringLiteral("000010  ") + Blanks(50)}},
      {QString(QChar(9)) + QChar(200) + QLatin1Char('A'),
       {QStringLiteral("000000  09 c8 41 ") + Blanks(50 - 9) + QStringLiteral("..A")}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TfrmdbListViewEdit::HexDump(c.Value), c.Lines.join(QStringLiteral("\r\n")))
        << c.Value.toStdString();

  const QStringList big =
      TfrmdbListViewEdit::HexDump(QString(70000, QLatin1Char('z'))).split(QStringLiteral("\r\n"));
  EXPECT_EQ(big.size(), 70000 / 16 + 1);
  EXPECT_TRUE(big.last().startsWith(QStringLiteral("011170  ")));
}

TEST(CellValueDialogTest, HexadecimalOnlyForReadOnlyValues)
{
  TfrmdbListViewEdit dialog;
  dialog.SetValue(QStringLiteral("ABC"));
  dialog.SetOptions(cvoHexadecimal);
  EXPECT_EQ(dialog.DisplayedText(), QStringLiteral("ABC"));
  EXPECT_FALSE(dialog.FixCRLFBox()->isEnabled());
  EXPECT_FALSE(dialog.WrapBox()->isEnabled());
  dialog.SetOptions(cvoHexadecimal | cvoReadOnly);
  EXPECT_TRUE(dialog.DisplayedText().startsWith(QStringLiteral("000000  41 42 43")));
  EXPECT_EQ(dialog.Value(), QStringLiteral("ABC"));
}

TEST(CellValueDialogTest, LineBreakRepairShowsButNeverWritesBack)
{
  const QString value = QStringLiteral("a\rb\nc\r\nd");
  EXPECT_EQ(TfrmdbListViewEdit::FixLineBreaks(value), QStringLiteral("a\r\nb\r\nc\r\nd"));
  EXPECT_EQ(TfrmdbListViewEdit::FixLineBreaks(QString(QChar(31))), QStringLiteral("\r\n"));

  TfrmdbListViewEdit dialog;
  dialog.SetOptions(cvoFixCRLF | cvoWrap);
  dialog.SetValue(value);
  EXPECT_EQ(dialog.Memo()->document()->blockCount(), 4);
  // Not edited: the value goes back exactly as it came, its CRs included.
  EXPECT_EQ(dialog.GetValue(), value);

  dialog.Memo()->moveCursor(QTextCursor::End);
  QTest::keyClicks(dialog.Memo(), QStringLiteral("e"));
  EXPECT_EQ(dialog.GetValue(), QStringLiteral("a\nb\nc\nde"));
}

TEST(CellValueDialogTest, OptionBoxesSetTheBitsAndKeepReadOnly)
{
  TfrmdbListViewEdit dialog;
  dialog.SetOptions(cvoReadOnly | cvoWrap);
  EXPECT_TRUE(dialog.WrapBox()->isChecked());
  dialog.HexadecimalBox()->click();
  EXPECT_EQ(dialog.Options(), cvoReadOnly | cvoWrap | cvoHexadecimal);
  EXPECT_FALSE(dialog.WrapBox()->isEnabled());
  dialog.HexadecimalBox()->click();
  dialog.FixCRLFBox()->click();
  dialog.WrapBox()->click();
  EXPECT_EQ(dialog.Options(), cvoReadOnly | cvoFixCRLF);
}

TEST(CellValueDialogTest, ReadOnlyAndEditableLayouts)
{
  TfrmdbListViewEdit readOnly;
  readOnly.SetOptions(cvoReadOnly);
  readOnly.SetValue(QStringLiteral("v"));
  readOnly.show();
  EXPECT_TRUE(readOnly.Memo()->isReadOnly());
  EXPECT_FALSE(readOnly.OkButton()->isVisible());
  EXPECT_EQ(readOnly.CancelButton()->text(), QStringLiteral("&Close"));
  EXPECT_TRUE(readOnly.CancelButton()->isDefault());
  EXPECT_TRUE(readOnly.Pages()->isTabVisible(1));

  TfrmdbListViewEdit editable;
  editable.SetOptions(cvoWrap);
  editable.show();
  EXPECT_FALSE(editable.Memo()->isReadOnly());
  EXPECT_TRUE(editable.OkButton()->isVisible());
  EXPECT_FALSE(editable.Pages()->isTabVisible(1));
  EXPECT_EQ(editable.Pages()->currentIndex(), 0);
}

TEST(CellValueDialogTest, BoundsRoundTrip)
{
  TfrmdbListViewEdit dialog;
  dialog.SetBounds(QRect(30, 40, 420, 310), true);
  EXPECT_EQ(dialog.Bounds().size(), QSize(420, 310));
}

} // namespace
