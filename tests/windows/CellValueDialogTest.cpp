#include "windows/console/CellValueDialog.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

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
      {u"ABC"_s, {u"000000  41 42 43 "_s + Blanks(50 - 9) + u"ABC"_s}},
      {QString(), {u"000000  "_s + Blanks(50)}},
      {sixteen, {u"000000  "_s + u"78 "_s.repeated(16) + Blanks(2) + xs, u"000010  "_s + Blanks(50)}},
      {QString(QChar(9)) + QChar(200) + QLatin1Char('A'),
       {u"000000  09 c8 41 "_s + Blanks(50 - 9) + u"..A"_s}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TfrmdbListViewEdit::HexDump(c.Value), c.Lines.join(u"\r\n"_s)) << c.Value.toStdString();

  const QStringList big = TfrmdbListViewEdit::HexDump(QString(70000, QLatin1Char('z'))).split(u"\r\n"_s);
  EXPECT_EQ(big.size(), 70000 / 16 + 1);
  EXPECT_TRUE(big.last().startsWith(u"011170  "_s));
}

TEST(CellValueDialogTest, HexadecimalOnlyForReadOnlyValues)
{
  TfrmdbListViewEdit dialog;
  dialog.SetValue(u"ABC"_s);
  dialog.SetOptions(cvoHexadecimal);
  EXPECT_EQ(dialog.DisplayedText(), u"ABC"_s);
  EXPECT_FALSE(dialog.FixCRLFBox()->isEnabled());
  EXPECT_FALSE(dialog.WrapBox()->isEnabled());
  dialog.SetOptions(cvoHexadecimal | cvoReadOnly);
  EXPECT_TRUE(dialog.DisplayedText().startsWith(u"000000  41 42 43"_s));
  EXPECT_EQ(dialog.Value(), u"ABC"_s);
}

TEST(CellValueDialogTest, LineBreakRepairShowsButNeverWritesBack)
{
  const QString value = u"a\rb\nc\r\nd"_s;
  EXPECT_EQ(TfrmdbListViewEdit::FixLineBreaks(value), u"a\r\nb\r\nc\r\nd"_s);
  EXPECT_EQ(TfrmdbListViewEdit::FixLineBreaks(QString(QChar(31))), u"\r\n"_s);

  TfrmdbListViewEdit dialog;
  dialog.SetOptions(cvoFixCRLF | cvoWrap);
  dialog.SetValue(value);
  EXPECT_EQ(dialog.Memo()->document()->blockCount(), 4);
  // Not edited: the value goes back exactly as it came, its CRs included.
  EXPECT_EQ(dialog.GetValue(), value);

  // Edited: the value's own line breaks stay where the user changed nothing.
  dialog.Memo()->moveCursor(QTextCursor::End);
  QTest::keyClicks(dialog.Memo(), u"e"_s);
  EXPECT_EQ(dialog.GetValue(), u"a\rb\nc\r\nde"_s);
}

TEST(CellValueDialogTest, AnEditKeepsTheValuesOwnLineBreaks)
{
  struct Case
  {
    QString Original;
    QString Edited; // as the memo gives it: every break one LF
    QString Expected;
  };
  const Case cases[] = {
      // Unchanged: the value as it was.
      {u"a\r\nb"_s, u"a\nb"_s, u"a\r\nb"_s},
      // A changed word between CR LF lines.
      {u"one\r\ntwo\r\nthree"_s, u"one\nTWO\nthree"_s, u"one\r\nTWO\r\nthree"_s},
      // A new line in a CR LF value is a CR LF line.
      {u"one\r\ntwo"_s, u"one\nnew\ntwo"_s, u"one\r\nnew\r\ntwo"_s},
      // A removed break goes, the others stay.
      {u"a\r\nb\r\nc"_s, u"ab\nc"_s, u"ab\r\nc"_s},
      // Mixed breaks: the untouched ones stay; a new one is LF.
      {u"a\rb\nc"_s, u"a\rb\nc"_s.replace(u'\r', u'\n') + u"\nd"_s, u"a\rb\nc\nd"_s},
      {u"x\ry"_s, u"X\ny"_s, u"X\ry"_s},
      // A value without breaks gets LF; an emptied value is empty.
      {u"ab"_s, u"a\nb"_s, u"a\nb"_s},
      {u"a\r\nb"_s, QString(), QString()},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TfrmdbListViewEdit::KeepLineBreaks(c.Original, c.Edited), c.Expected)
        << c.Original.toStdString() << " / " << c.Edited.toStdString();

  // Typed in the dialog: Enter in a CR LF value.
  TfrmdbListViewEdit dialog;
  dialog.SetValue(u"first\r\nlast"_s);
  QTextCursor cursor = dialog.Memo()->textCursor();
  cursor.setPosition(5);
  dialog.Memo()->setTextCursor(cursor);
  QTest::keyClick(dialog.Memo(), Qt::Key_Return);
  QTest::keyClicks(dialog.Memo(), u"middle"_s);
  EXPECT_EQ(dialog.GetValue(), u"first\r\nmiddle\r\nlast"_s);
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
  readOnly.SetValue(u"v"_s);
  readOnly.show();
  EXPECT_TRUE(readOnly.Memo()->isReadOnly());
  EXPECT_FALSE(readOnly.OkButton()->isVisible());
  EXPECT_EQ(readOnly.CancelButton()->text(), u"&Close"_s);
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

// Wrapping a long line costs time that grows with its square: a large value
// is shown unwrapped whatever the option says, so it opens at once. The
// option stays for the next value, and the value comes back unchanged.
TEST(CellValueDialogTest, ALargeValueIsShownWithoutWrapping)
{
  const QString large(1000000, QLatin1Char('x'));
  const struct
  {
    const char *label;
    quint8 options;
    QString value;
    QPlainTextEdit::LineWrapMode mode;
  } cases[] = {
      {"small, wrap on", cvoWrap, u"a b c"_s, QPlainTextEdit::WidgetWidth},
      {"at the limit", cvoWrap, QString(TfrmdbListViewEdit::WrapLimit, QLatin1Char('y')),
       QPlainTextEdit::WidgetWidth},
      {"over the limit", cvoWrap, QString(TfrmdbListViewEdit::WrapLimit + 1, QLatin1Char('y')),
       QPlainTextEdit::NoWrap},
      {"a million characters", cvoWrap, large, QPlainTextEdit::NoWrap},
      {"a million, read-only", cvoWrap | cvoReadOnly, large, QPlainTextEdit::NoWrap},
      {"small, wrap off", 0, u"a b c"_s, QPlainTextEdit::NoWrap},
  };
  for (const auto &c : cases) {
    TfrmdbListViewEdit dialog;
    dialog.SetOptions(c.options);
    dialog.SetValue(c.value);
    EXPECT_EQ(dialog.Memo()->lineWrapMode(), c.mode) << c.label;
    EXPECT_EQ(dialog.Options(), c.options) << c.label;
    EXPECT_EQ(dialog.GetValue(), c.value) << c.label;
  }
  // Ticking the box again for a large value keeps it unwrapped.
  TfrmdbListViewEdit dialog;
  dialog.SetOptions(cvoReadOnly);
  dialog.SetValue(large);
  dialog.WrapBox()->click();
  EXPECT_EQ(dialog.Options(), cvoReadOnly | cvoWrap);
  EXPECT_EQ(dialog.Memo()->lineWrapMode(), QPlainTextEdit::NoWrap);
}

} // namespace
