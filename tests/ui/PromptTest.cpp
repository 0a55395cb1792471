// The prompt service: recorded and answered in test mode, plain text when shown.
#include "ui/Prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(Prompt, TestModeRecordsEveryPromptAndTakesQueuedReplies)
{
  TcPromptTestMode testMode;
  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  TcPrompt::QueueAnswer(TePromptAnswer::Cancel);
  TcPrompt::QueueText(QStringLiteral("Ünïcode <b>name</b>"));
  TcPrompt::QueueAnswer(TePromptAnswer::Cancel);
  TcPrompt::QueueText(QStringLiteral("/tmp/a.sql\n/tmp/b.sql"));
  TcPrompt::QueueText(QStringLiteral("/tmp/out.xml"));

  TcPrompt::SqlError(QStringLiteral("no such table: x"));
  TcPrompt::Abort(QStringLiteral("login failed"));
  EXPECT_TRUE(TcPrompt::AskYesNo(QStringLiteral("Delete Session?")));
  EXPECT_EQ(TcPrompt::AskYesNoCancel(QStringLiteral("Commit?")), TePromptAnswer::Cancel);
  EXPECT_EQ(TcPrompt::Input(QStringLiteral("Name"), QStringLiteral("Enter a name"), QStringLiteral("x")),
            std::optional<QString>(QStringLiteral("Ünïcode <b>name</b>")));
  EXPECT_EQ(TcPrompt::Input(QStringLiteral("Name"), QStringLiteral("Again")), std::nullopt);
  EXPECT_EQ(TcPrompt::OpenFileNames(QStringLiteral("Open"), {}, QStringLiteral("*.sql")),
            (QStringList{"/tmp/a.sql", "/tmp/b.sql"}));
  EXPECT_EQ(TcPrompt::SaveFileName(QStringLiteral("Save"), QStringLiteral("/tmp")),
            QStringLiteral("/tmp/out.xml"));
  EXPECT_EQ(TcPrompt::PendingReplies(), 0);

  const QList<TsPromptRecord> &records = TcPrompt::Records();
  ASSERT_EQ(records.size(), 8);
  EXPECT_EQ(records[0].Caption, QStringLiteral("SQL Error"));
  EXPECT_EQ(records[0].Icon, TePromptIcon::Warning);
  EXPECT_EQ(records[0].Text, QStringLiteral("no such table: x"));
  EXPECT_EQ(records[1].Caption, QStringLiteral("Abort"));
  EXPECT_EQ(records[1].Icon, TePromptIcon::Error);
  EXPECT_EQ(records[2].Kind, TePromptKind::Question);
  EXPECT_EQ(records[2].Caption, QStringLiteral("Information"));
  EXPECT_EQ(records[2].Buttons, TePromptButtons::YesNo);
  EXPECT_EQ(records[3].Buttons, TePromptButtons::YesNoCancel);
  EXPECT_EQ(records[4].Kind, TePromptKind::Input);
  EXPECT_EQ(records[4].Default, QStringLiteral("x"));
  EXPECT_EQ(records[6].Filter, QStringLiteral("*.sql"));
  EXPECT_EQ(records[7].Kind, TePromptKind::SaveFile);
  // The message boxes took no reply from the queue.
  for (const TsPromptRecord &record : records)
    EXPECT_TRUE(record.Answered);
}

TEST(Prompt, UnansweredQuestionsTakeTheAnswerThatDoesNotGoAhead)
{
  TcPromptTestMode testMode;
  EXPECT_FALSE(TcPrompt::AskYesNo(QStringLiteral("Drop?")));
  EXPECT_EQ(TcPrompt::AskYesNoCancel(QStringLiteral("Commit?")), TePromptAnswer::Cancel);
  EXPECT_EQ(TcPrompt::Input(QStringLiteral("x"), QStringLiteral("y")), std::nullopt);
  EXPECT_TRUE(TcPrompt::DirectoryName(QStringLiteral("Folder")).isEmpty());
  // A reply that the question has no button for counts as none.
  TcPrompt::QueueAnswer(TePromptAnswer::Ok);
  EXPECT_FALSE(TcPrompt::AskYesNo(QStringLiteral("Drop?")));
  TcPrompt::QueueText(QStringLiteral("yes"));
  EXPECT_EQ(TcPrompt::AskYesNoCancel(QStringLiteral("Commit?")), TePromptAnswer::Cancel);
  for (const TsPromptRecord &record : TcPrompt::Records().mid(0, 4))
    EXPECT_FALSE(record.Answered);
}

TEST(Prompt, LeavingTestModeDropsRecordsAndReplies)
{
  {
    TcPromptTestMode testMode;
    TcPrompt::QueueAnswer(TePromptAnswer::Yes);
    TcPrompt::Information(QStringLiteral("x"));
  }
  EXPECT_FALSE(TcPrompt::TestMode());
  TcPromptTestMode again;
  EXPECT_TRUE(TcPrompt::Records().isEmpty());
  EXPECT_EQ(TcPrompt::PendingReplies(), 0);
}

// Texts from a database are shown as they are: markup is not interpreted.
TEST(Prompt, ShownBoxesAndInputLabelsArePlainText)
{
  const QString hostile = QStringLiteral("<b>bold</b> &amp; <img src=x>");
  Qt::TextFormat boxFormat = Qt::RichText;
  QString boxText;
  QString boxTitle;
  QTimer::singleShot(0, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    boxFormat = box->textFormat();
    boxText = box->text();
    boxTitle = box->windowTitle();
    box->button(QMessageBox::Ok)->click();
  });
  TcPrompt::Exception(hostile);
  EXPECT_EQ(boxFormat, Qt::PlainText);
  EXPECT_EQ(boxText, hostile);
  EXPECT_EQ(boxTitle, QStringLiteral("Exception"));

  TePromptAnswer answer = TePromptAnswer::Ok;
  QTimer::singleShot(0, [] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::No)->click();
  });
  answer = TcPrompt::AskYesNoCancel(hostile);
  EXPECT_EQ(answer, TePromptAnswer::No);

  Qt::TextFormat labelFormat = Qt::RichText;
  QTimer::singleShot(0, [&] {
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    labelFormat = dialog->findChild<QLabel *>()->textFormat();
    dialog->findChild<QLineEdit *>()->setText(QStringLiteral("typed"));
    dialog->accept();
  });
  EXPECT_EQ(TcPrompt::Input(QStringLiteral("Input"), hostile),
            std::optional<QString>(QStringLiteral("typed")));
  EXPECT_EQ(labelFormat, Qt::PlainText);
}

TEST(BusyCursor, IsRestoredOnEveryPath)
{
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  {
    TcBusyCursor hourglass;
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    {
      TcBusyCursor start(TcBusyCursor::Kind::AppStart);
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
      start.Release();
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  try {
    TcBusyCursor hourglass;
    throw std::runtime_error("failed");
  } catch (const std::runtime_error &) {
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
