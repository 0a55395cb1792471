// The prompt service: recorded and answered in test mode, plain text when shown.
#include "ui/Prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

TEST(Prompt, TestModeRecordsEveryPromptAndTakesQueuedReplies)
{
  // Every prompt is recorded, and each question takes the next queued reply in turn.
  TcPromptTestMode testMode;
  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  TcPrompt::QueueAnswer(TePromptAnswer::Cancel);
  TcPrompt::QueueText(u"Ünïcode <b>name</b>"_s);
  // This Cancel is the reply to the second Input, which therefore yields nullopt.
  TcPrompt::QueueAnswer(TePromptAnswer::Cancel);
  // A text with a newline answers OpenFileNames with two names.
  TcPrompt::QueueText(u"/tmp/a.sql\n/tmp/b.sql"_s);
  TcPrompt::QueueText(u"/tmp/out.xml"_s);

  TcPrompt::SqlError(u"no such table: x"_s);
  TcPrompt::Abort(u"login failed"_s);
  EXPECT_TRUE(TcPrompt::AskYesNo(u"Delete Session?"_s));
  EXPECT_EQ(TcPrompt::AskYesNoCancel(u"Commit?"_s), TePromptAnswer::Cancel);
  EXPECT_EQ(TcPrompt::Input(u"Name"_s, u"Enter a name"_s, u"x"_s),
            std::optional<QString>(u"Ünïcode <b>name</b>"_s));
  EXPECT_EQ(TcPrompt::Input(u"Name"_s, u"Again"_s), std::nullopt);
  EXPECT_EQ(TcPrompt::OpenFileNames(u"Open"_s, {}, u"*.sql"_s), (QStringList{"/tmp/a.sql", "/tmp/b.sql"}));
  EXPECT_EQ(TcPrompt::SaveFileName(u"Save"_s, u"/tmp"_s), u"/tmp/out.xml"_s);
  // All six replies were used by the six questions.
  EXPECT_EQ(TcPrompt::PendingReplies(), 0);

  const QList<TsPromptRecord> &records = TcPrompt::Records();
  // There are eight records: two message boxes and six questions.
  ASSERT_EQ(records.size(), 8);
  EXPECT_EQ(records[0].Caption, u"SQL Error"_s);
  EXPECT_EQ(records[0].Icon, TePromptIcon::Warning);
  EXPECT_EQ(records[0].Text, u"no such table: x"_s);
  EXPECT_EQ(records[1].Caption, u"Abort"_s);
  EXPECT_EQ(records[1].Icon, TePromptIcon::Error);
  EXPECT_EQ(records[2].Kind, TePromptKind::Question);
  // AskYesNo records the caption Information.
  EXPECT_EQ(records[2].Caption, u"Information"_s);
  EXPECT_EQ(records[2].Buttons, TePromptButtons::YesNo);
  EXPECT_EQ(records[3].Buttons, TePromptButtons::YesNoCancel);
  EXPECT_EQ(records[4].Kind, TePromptKind::Input);
  EXPECT_EQ(records[4].Default, u"x"_s);
  EXPECT_EQ(records[6].Filter, u"*.sql"_s);
  EXPECT_EQ(records[7].Kind, TePromptKind::SaveFile);
  // The message boxes took no reply from the queue.
  for (const TsPromptRecord &record : records)
    EXPECT_TRUE(record.Answered);
}

TEST(Prompt, UnansweredQuestionsTakeTheAnswerThatDoesNotGoAhead)
{
  TcPromptTestMode testMode;
  // With nothing queued, each question takes the answer that does nothing: no, cancel, no text, no
  // folder.
  EXPECT_FALSE(TcPrompt::AskYesNo(u"Drop?"_s));
  EXPECT_EQ(TcPrompt::AskYesNoCancel(u"Commit?"_s), TePromptAnswer::Cancel);
  EXPECT_EQ(TcPrompt::Input(u"x"_s, u"y"_s), std::nullopt);
  EXPECT_TRUE(TcPrompt::DirectoryName(u"Folder"_s).isEmpty());
  // A reply that the question has no button for counts as none.
  TcPrompt::QueueAnswer(TePromptAnswer::Ok);
  EXPECT_FALSE(TcPrompt::AskYesNo(u"Drop?"_s));
  TcPrompt::QueueText(u"yes"_s);
  EXPECT_EQ(TcPrompt::AskYesNoCancel(u"Commit?"_s), TePromptAnswer::Cancel);
  for (const TsPromptRecord &record : TcPrompt::Records().mid(0, 4))
    EXPECT_FALSE(record.Answered);
}

TEST(Prompt, LeavingTestModeDropsRecordsAndReplies)
{
  {
    TcPromptTestMode testMode;
    TcPrompt::QueueAnswer(TePromptAnswer::Yes);
    // Information asks nothing, so the queued Yes is still pending when test mode ends.
    TcPrompt::Information(u"x"_s);
  }
  EXPECT_FALSE(TcPrompt::TestMode());
  TcPromptTestMode again;
  // The new test mode starts with neither the old record nor the leftover reply.
  EXPECT_TRUE(TcPrompt::Records().isEmpty());
  EXPECT_EQ(TcPrompt::PendingReplies(), 0);
}

// Texts from a database are shown as they are: markup is not interpreted.
TEST(Prompt, ShownBoxesAndInputLabelsArePlainText)
{
  const QString hostile = u"<b>bold</b> &amp; <img src=x>"_s;
  Qt::TextFormat boxFormat = Qt::RichText;
  QString boxText;
  QString boxTitle;
  // The timer fires once the box's modal loop is running; it reads the box and closes it with Ok
  // so that Exception returns.
  QTimer::singleShot(0, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    boxFormat = box->textFormat();
    boxText = box->text();
    boxTitle = box->windowTitle();
    box->button(QMessageBox::Ok)->click();
  });
  // The markup comes back as the very same text, and the box shows it as plain text.
  TcPrompt::Exception(hostile);
  EXPECT_EQ(boxFormat, Qt::PlainText);
  EXPECT_EQ(boxText, hostile);
  EXPECT_EQ(boxTitle, u"Exception"_s);

  TePromptAnswer answer = TePromptAnswer::Ok;
  QTimer::singleShot(0, [] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::No)->click();
  });
  // The reply comes from the clicked button, No.
  answer = TcPrompt::AskYesNoCancel(hostile);
  EXPECT_EQ(answer, TePromptAnswer::No);

  Qt::TextFormat labelFormat = Qt::RichText;
  // The input dialog's label holds the question, and the typed text is what Input returns.
  QTimer::singleShot(0, [&] {
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    labelFormat = dialog->findChild<QLabel *>()->textFormat();
    dialog->findChild<QLineEdit *>()->setText(u"typed"_s);
    dialog->accept();
  });
  EXPECT_EQ(TcPrompt::Input(u"Input"_s, hostile), std::optional<QString>(u"typed"_s));
  EXPECT_EQ(labelFormat, Qt::PlainText);
}

// The font dialog's sample is written in the colour the font has, and in
// the one the user picks with "Color...", before he accepts it.
TEST(Prompt, TheFontDialogsSampleShowsTheChosenColour)
{
  QColor shownAtFirst;
  QColor shownAfterPick;
  // The outer timer works the font dialog, and its nested timer works the colour dialog that the
  // Color button opens.
  QTimer::singleShot(0, [&] {
    auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto *sample = dialog->findChild<QLineEdit *>(u"qt_fontDialog_sampleEdit"_s);
    ASSERT_NE(sample, nullptr);
    shownAtFirst = sample->palette().color(QPalette::Text);
    QPushButton *pick = nullptr;
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
      if (button->text() == u"C&olor..."_s)
        pick = button;
    ASSERT_NE(pick, nullptr);
    // The colour dialog: the colour typed into its "HTML" field, then Enter.
    QTimer::singleShot(0, [] {
      auto *colors = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
      ASSERT_NE(colors, nullptr);
      // The colour dialog's field whose text starts with # takes the new colour, and Enter accepts
      // the dialog.
      for (QLineEdit *edit : colors->findChildren<QLineEdit *>())
        if (edit->text().startsWith(u'#')) {
          edit->setFocus();
          QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
          QTest::keyClicks(edit, u"#0000c0"_s);
          QTest::keyClick(edit, Qt::Key_Return);
        }
      // If Enter did not close the colour dialog, rejecting it leaves the font dialog's colour
      // unchanged.
      if (colors->isVisible())
        colors->reject();
    });
    QTest::mouseClick(pick, Qt::LeftButton);
    shownAfterPick = sample->palette().color(QPalette::Text);
    // Escape cancels the font dialog, so ChooseFont yields nullopt.
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  QColor color(0xc0, 0, 0);
  // The colour passed in is the colour the sample starts with.
  EXPECT_EQ(TcPrompt::ChooseFont(QFont(u"DejaVu Sans"_s, 12), nullptr, &color), std::nullopt);
  EXPECT_EQ(shownAtFirst, QColor(0xc0, 0, 0));
  EXPECT_EQ(shownAfterPick, QColor(0, 0, 0xc0));
}

TEST(BusyCursor, IsRestoredOnEveryPath)
{
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  {
    // Each TcBusyCursor sets an override cursor, and its end restores the one before.
    TcBusyCursor hourglass;
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    {
      TcBusyCursor start(TcBusyCursor::Kind::AppStart);
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
      // Release gives the previous cursor back early; the destructor after it does not restore
      // again, so WaitCursor stays.
      start.Release();
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  try {
    TcBusyCursor hourglass;
    // Unwinding through the exception also ends the cursor.
    throw std::runtime_error("failed");
  } catch (const std::runtime_error &) {
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
