#include "windows/console/CellValueDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <functional>
#include <random>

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

// A line too long to lay out at once is shown in pieces, so any value opens at
// once and every key answers at once; Wrap Display holds whatever the size.
// The breaks between pieces are no part of the value: an untouched value comes
// back as it was, and what the user types lands where the user sees it.
TEST(CellValueDialogTest, ALongLineIsShownInPiecesAndWrittenBackWhole)
{
  const QString large(1000000, QLatin1Char('x'));
  const qsizetype longLine = TfrmdbListViewEdit::LongLine;
  const qsizetype piece = TfrmdbListViewEdit::PieceLength;
  const struct
  {
    const char *label;
    quint8 options;
    QString value;
    qsizetype breaks; // between pieces
    QPlainTextEdit::LineWrapMode mode;
  } cases[] = {
      {"small, wrap on", cvoWrap, u"a b c"_s, 0, QPlainTextEdit::WidgetWidth},
      {"a line at the limit", cvoWrap, QString(longLine, QLatin1Char('y')), 0, QPlainTextEdit::WidgetWidth},
      {"a line over the limit", 0, QString(longLine + 1, QLatin1Char('y')), longLine / piece,
       QPlainTextEdit::NoWrap},
      {"a million characters, wrap on", cvoWrap, large, large.size() / piece - 1,
       QPlainTextEdit::WidgetWidth},
      {"a million, read-only", cvoWrap | cvoReadOnly, large, large.size() / piece - 1,
       QPlainTextEdit::WidgetWidth},
      {"long lines between short ones, CR LF", 0, u"a\r\n"_s + large + u"\r\n\r\nb\r\n"_s + large,
       2 * (large.size() / piece - 1), QPlainTextEdit::NoWrap},
      {"a character of two code units at a piece's end", 0,
       QString(piece - 1, QLatin1Char('z')) + u"\U0001F600"_s + QString(longLine, QLatin1Char('z')),
       longLine / piece, QPlainTextEdit::NoWrap},
      {"a no-break space", 0, QString(longLine, QLatin1Char('w')) + QChar(0xa0), longLine / piece,
       QPlainTextEdit::NoWrap},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    TfrmdbListViewEdit dialog;
    dialog.SetOptions(c.options);
    dialog.SetValue(c.value);
    EXPECT_EQ(dialog.Memo()->lineWrapMode(), c.mode);
    EXPECT_EQ(dialog.Options(), c.options);
    EXPECT_EQ(dialog.SoftBreaks().size(), c.breaks);
    EXPECT_EQ(dialog.PiecesNote()->isHidden(), c.breaks == 0);
    // No block is longer than a long line, and none splits a character.
    for (QTextBlock block = dialog.Memo()->document()->firstBlock(); block.isValid(); block = block.next()) {
      EXPECT_LE(block.length() - 1, longLine);
      EXPECT_FALSE(block.length() > 1 && block.text().back().isHighSurrogate());
    }
    EXPECT_EQ(dialog.GetValue(), c.value);
    EXPECT_EQ(dialog.DisplayedText(), TfrmdbListViewEdit::MemoText(c.value));
  }
}

// Keys typed into a value shown in pieces, as the user types them: each edit
// lands in the value where it shows, and the breaks between pieces never
// become part of it.
TEST(CellValueDialogTest, KeysTypedIntoALongLineLandWhereTheyShow)
{
  QString value;
  for (int i = 0; i < 12345; ++i)
    value += QChar(u'a' + i % 26);
  const auto right = [](QPlainTextEdit *memo, int times, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    for (int i = 0; i < times; ++i)
      QTest::keyClick(memo, Qt::Key_Right, modifiers);
  };
  const auto home = [](QPlainTextEdit *memo) { QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier); };
  const auto end = [](QPlainTextEdit *memo) { QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier); };
  const QString v = value;
  const struct
  {
    const char *label;
    std::function<void(QPlainTextEdit *)> keys;
    QString expected;
  } cases[] = {
      {"nothing typed", [](QPlainTextEdit *) {}, v},
      {"typed at the end",
       [&](QPlainTextEdit *m) {
         end(m);
         QTest::keyClicks(m, u"xyz"_s);
       },
       v + u"xyz"_s},
      {"typed at the end of the first piece",
       [&](QPlainTextEdit *m) {
         home(m);
         right(m, 1000);
         QTest::keyClicks(m, u"Q"_s);
       },
       QString(v).insert(1000, u"Q"_s)},
      {"typed after the break between pieces",
       [&](QPlainTextEdit *m) {
         home(m);
         right(m, 1001);
         QTest::keyClicks(m, u"R"_s);
       },
       QString(v).insert(1000, u"R"_s)},
      {"Backspace at a piece's start joins the pieces, then deletes",
       [&](QPlainTextEdit *m) {
         home(m);
         right(m, 1001);
         QTest::keyClick(m, Qt::Key_Backspace);
         QTest::keyClick(m, Qt::Key_Backspace);
       },
       QString(v).remove(999, 1)},
      {"Delete at a piece's end joins the pieces, then deletes",
       [&](QPlainTextEdit *m) {
         home(m);
         right(m, 1000);
         QTest::keyClick(m, Qt::Key_Delete);
         QTest::keyClick(m, Qt::Key_Delete);
       },
       QString(v).remove(1000, 1)},
      {"Enter inside a piece",
       [&](QPlainTextEdit *m) {
         home(m);
         right(m, 1500);
         QTest::keyClick(m, Qt::Key_Return);
       },
       QString(v).insert(1499, u"\n"_s)},
      {"Enter at a piece's end, then text",
       [&](QPlainTextEdit *m) {
         home(m);
         right(m, 1000);
         QTest::keyClick(m, Qt::Key_Return);
         QTest::keyClicks(m, u"S"_s);
       },
       QString(v).insert(1000, u"\nS"_s)},
      {"a selection across a break deleted",
       [&](QPlainTextEdit *m) {
         home(m);
         right(m, 998);
         right(m, 4, Qt::ShiftModifier);
         QTest::keyClick(m, Qt::Key_Delete);
       },
       QString(v).remove(998, 3)},
      {"a selection across a break copied to the end",
       [&](QPlainTextEdit *m) {
         home(m);
         right(m, 998);
         right(m, 4, Qt::ShiftModifier);
         QTest::keyClick(m, Qt::Key_C, Qt::ControlModifier);
         end(m);
         QTest::keyClick(m, Qt::Key_V, Qt::ControlModifier);
       },
       v + v.mid(998, 3)},
      {"no undo brings a break back",
       [&](QPlainTextEdit *m) {
         home(m);
         right(m, 1001);
         QTest::keyClick(m, Qt::Key_Backspace);
         QTest::keyClick(m, Qt::Key_Z, Qt::ControlModifier);
         QTest::keyClicks(m, u"T"_s);
       },
       QString(v).insert(1000, u"T"_s)},
      {"the last piece shortened",
       [&](QPlainTextEdit *m) {
         end(m);
         for (int i = 0; i < 3; ++i)
           QTest::keyClick(m, Qt::Key_Backspace);
       },
       v.left(v.size() - 3)},
      {"all replaced",
       [&](QPlainTextEdit *m) {
         QTest::keyClick(m, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClicks(m, u"new"_s);
       },
       u"new"_s},
  };
  for (const quint8 options : {quint8(0), quint8(cvoWrap)}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.label) + (options ? ", wrapped" : ""));
      TfrmdbListViewEdit dialog;
      dialog.SetOptions(options);
      dialog.SetValue(value);
      dialog.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
      ASSERT_FALSE(dialog.SoftBreaks().isEmpty());
      c.keys(dialog.Memo());
      QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      const QString written = dialog.GetValue();
      EXPECT_EQ(written.size(), c.expected.size());
      EXPECT_TRUE(written == c.expected);
    }
  }
}

// Many edits typed at random places, checked against a model of the memo in
// which each character knows whether it is a break between pieces: after
// every edit the value is the model's characters without those breaks.
// (Wrapping changes only how the pieces are laid out; the keys above are
// typed both ways.)
TEST(CellValueDialogTest, RandomKeysIntoALongLineKeepTheValueExact)
{
  QString value;
  for (int i = 0; i < 12000; ++i)
    value += QChar(u'a' + i % 26);
  std::mt19937 random(20261216);
  {
    TfrmdbListViewEdit dialog;
    dialog.SetOptions(0);
    dialog.SetValue(value);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QPlainTextEdit *memo = dialog.Memo();
    // The memo as the model sees it: each character, and whether it is a
    // break between pieces.
    QString shown = memo->toPlainText();
    QList<bool> soft(shown.size(), false);
    for (const qsizetype at : dialog.SoftBreaks())
      soft[at] = true;
    const auto expected = [&] {
      QString text;
      for (qsizetype i = 0; i < shown.size(); ++i)
        if (!soft[i])
          text += shown[i];
      return text;
    };
    for (int step = 0; step < 150; ++step) {
      // Somewhere near a break between pieces, or anywhere.
      QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
      const qsizetype breaks = dialog.SoftBreaks().size();
      qsizetype target = std::uniform_int_distribution<qsizetype>(0, shown.size())(random);
      if (breaks > 0 && step % 2 == 0)
        target = qBound<qsizetype>(
            0,
            dialog.SoftBreaks()[std::uniform_int_distribution<qsizetype>(0, breaks - 1)(random)] +
                std::uniform_int_distribution<qsizetype>(-2, 2)(random),
            shown.size());
      // The caret goes there by keys: Down a piece at a time, then Right.
      QTextCursor cursor = memo->textCursor();
      while (cursor.position() < target) {
        const QTextBlock block = cursor.block();
        if (block.position() + block.length() <= target && block.next().isValid()) {
          QTest::keyClick(memo, Qt::Key_Down);
          const int before = cursor.position();
          cursor = memo->textCursor();
          if (cursor.position() <= before)
            break;
          if (cursor.position() > target) {
            QTest::keyClick(memo, Qt::Key_Home);
            cursor = memo->textCursor();
          }
        } else {
          QTest::keyClick(memo, Qt::Key_Right);
          cursor = memo->textCursor();
        }
      }
      const qsizetype at = memo->textCursor().position();
      switch (std::uniform_int_distribution<int>(0, 4)(random)) {
      case 0:
        QTest::keyClicks(memo, u"Q"_s);
        shown.insert(at, u'Q');
        soft.insert(at, false);
        break;
      case 1:
        QTest::keyClick(memo, Qt::Key_Return);
        shown.insert(at, u'\n');
        soft.insert(at, false);
        break;
      case 2:
        QTest::keyClick(memo, Qt::Key_Backspace);
        if (at > 0) {
          shown.remove(at - 1, 1);
          soft.remove(at - 1);
        }
        break;
      case 3:
        QTest::keyClick(memo, Qt::Key_Delete);
        if (at < shown.size()) {
          shown.remove(at, 1);
          soft.remove(at);
        }
        break;
      default: {
        QTest::keyClick(memo, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(memo, Qt::Key_Right, Qt::ShiftModifier);
        const QTextCursor selected = memo->textCursor();
        const qsizetype from = selected.selectionStart();
        const qsizetype to = selected.selectionEnd();
        QTest::keyClicks(memo, u"R"_s);
        shown.replace(from, to - from, u"R"_s);
        soft.remove(from, to - from);
        soft.insert(from, false);
      }
      }
      ASSERT_EQ(memo->toPlainText(), shown) << "step " << step;
      ASSERT_TRUE(dialog.GetValue() == expected()) << "step " << step;
    }
  }
}

} // namespace
