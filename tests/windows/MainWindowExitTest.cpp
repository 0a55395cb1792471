// File > Exit with two workspaces open, consoles holding uncommitted work and
// typed SQL, and a Query Builder: every question is asked before the first
// window closes, Cancel leaves every window and its text as it was (and the
// answers given before it unused), and the answers are acted on only when the
// exit goes on.
#include "SqlConsoleWindowTestSupport.h"

#include "windows/query/QueryBuilderWindow.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

using namespace consoletest;
using namespace Qt::StringLiterals;

namespace {

// Answers the message boxes as they come up, one answer each in order, by a
// mouse click on its button; before each click it notes what seen() says.
class BoxAnswers final
{
public:
  BoxAnswers(QList<QMessageBox::StandardButton> answers, std::function<QString()> seen)
      : m_answers(std::move(answers)), m_seen(std::move(seen))
  {
    m_poll.setInterval(20);
    QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
    m_poll.start();
  }

  bool Done() const { return m_answers.isEmpty(); }
  const QStringList &Seen() const { return m_seenAtQuestions; }

private:
  void Poll()
  {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || box == m_last || m_answers.isEmpty())
      return;
    m_last = box;
    m_seenAtQuestions << m_seen();
    QAbstractButton *button = box->button(m_answers.takeFirst());
    if (!button) {
      ADD_FAILURE() << "the question has no such button: " << box->text().toStdString();
      return;
    }
    QTest::mouseClick(button, Qt::LeftButton);
  }

  QList<QMessageBox::StandardButton> m_answers;
  std::function<QString()> m_seen;
  QStringList m_seenAtQuestions;
  QPointer<QMessageBox> m_last;
  QTimer m_poll;
};

class MainWindowExitTest : public ConsoleTest
{
protected:
  void SetUp() override
  {
    ConsoleTest::SetUp();
    TfrmGrid::Install();
  }

  // Every tool window as the user sees it, in opening order: its caption,
  // whether it is minimised, and a console's text.
  QStringList OpenWindows()
  {
    QStringList windows;
    for (QMdiSubWindow *window : Frame().MdiArea()->subWindowList(QMdiArea::CreationOrder)) {
      QString line = window->windowTitle();
      if (window->isMinimized())
        line += u" (minimised)"_s;
      if (auto *console = dynamic_cast<TfrmQuery *>(window->widget()))
        line += u": "_s + console->SqlEditor()->text();
      windows << line;
    }
    return windows;
  }

  // The window in front, and every window.
  QString State()
  {
    QMdiSubWindow *active = Frame().MdiArea()->activeSubWindow();
    return (active ? active->windowTitle() : u"none"_s) + u" in front of\n"_s + OpenWindows().join(u'\n');
  }
};

} // namespace

TEST_F(MainWindowExitTest, EveryQuestionComesBeforeAnyWindowClosesAndCancelKeepsEveryWindow)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString postgres = testenv::postgresShippedConnectionString();
  const QString table = UniqueName(u"exit_"_s);
  Execute(postgres, u"create table %1 (x int)"_s.arg(table));
  const auto dropTable = qScopeGuard([&] {
    CloseFrame();
    Execute(postgres, u"drop table %1"_s.arg(table));
  });

  // A PostgreSQL workspace: a console with an INSERT not yet committed, and
  // a Query Builder.
  TfrmQuery *pgConsole = PostgresConsole();
  ASSERT_TRUE(pgConsole);
  pgConsole->SetAutoCommit(false);
  const QString pgInsert = u"insert into %1 values (1)"_s.arg(table);
  Run(pgConsole, pgInsert);
  ASSERT_TRUE(pgConsole->Session()->InTransaction());
  ASSERT_TRUE(pgConsole->FormSet()->OpenTool(etlQueryBuilder));
  const QPointer<QWidget> builder =
      dynamic_cast<TfrmGrid *>(pgConsole->FormSet()->GetFirstForm(etlQueryBuilder));
  ASSERT_TRUE(builder);

  // A SQLite workspace: a console with an uncommitted INSERT, and a second
  // one holding SQL the user typed and did not run.
  QString sqlite;
  TfrmQuery *sqliteConsole = ManualCommitConsole(&sqlite);
  ASSERT_TRUE(sqliteConsole);
  Run(sqliteConsole, u"insert into t values (2)"_s);
  ASSERT_TRUE(sqliteConsole->Session()->InTransaction());
  sqliteConsole->FormSet()->OpenTool(etlSQLConsole);
  TfrmQuery *typed = Console(sqliteConsole->FormSet(), 1);
  ASSERT_TRUE(typed);
  QsciScintilla *editor = FocusEditor(typed, {});
  QTest::keyClicks(editor, u"select 'typed, not run'"_s);
  ASSERT_EQ(editor->text(), u"select 'typed, not run'"_s);

  const QPointer<TfrmQuery> pgAlive(pgConsole), sqliteAlive(sqliteConsole), typedAlive(typed);
  const QString pgCaption = pgConsole->Caption();
  const QString sqliteCaption = sqliteConsole->Caption();
  const QStringList before = OpenWindows();
  const QString inFront = Frame().MdiArea()->activeSubWindow()->windowTitle();
  ASSERT_EQ(before.size(), 4) << before.join(u'\n').toStdString();
  ASSERT_EQ(Frame().FormSetList()->GetCount(), 2);

  // Yes to the first console's question, Cancel to the second's.
  TcPrompt::ClearRecords();
  TcPrompt::QueueShowBox();
  TcPrompt::QueueShowBox();
  {
    BoxAnswers answers({QMessageBox::Yes, QMessageBox::Cancel}, [this] { return State(); });
    ASSERT_TRUE(frametest::ClickMenuItem(Frame(), {u"File"_s, u"Exit"_s}));
    ASSERT_TRUE(answers.Done()) << State().toStdString();
    // At each question every window was open, the console that asks in front.
    ASSERT_EQ(answers.Seen().size(), 2);
    QStringList askedBy;
    for (const QString &seen : answers.Seen()) {
      askedBy << seen.section(u" in front of\n"_s, 0, 0);
      EXPECT_EQ(seen.section(u" in front of\n"_s, 1), before.join(u'\n'));
    }
    askedBy.sort();
    QStringList consoles{pgCaption, sqliteCaption};
    consoles.sort();
    EXPECT_EQ(askedBy, consoles);
  }
  EXPECT_EQ(PromptTexts(TePromptKind::Question).size(), 2)
      << PromptTexts(TePromptKind::Question).join(u'\n').toStdString();

  // Everything as it was: every window with its text, the window the user
  // was in in front, both workspaces, and both transactions still open (the
  // Yes given before the Cancel was not acted on).
  EXPECT_TRUE(Frame().isVisible());
  EXPECT_EQ(OpenWindows(), before);
  ASSERT_TRUE(pgAlive && sqliteAlive && typedAlive);
  EXPECT_EQ(Frame().MdiArea()->activeSubWindow()->windowTitle(), inFront);
  EXPECT_EQ(Frame().FormSetList()->GetCount(), 2);
  EXPECT_TRUE(builder);
  EXPECT_TRUE(pgConsole->Session()->InTransaction());
  EXPECT_TRUE(sqliteConsole->Session()->InTransaction());
  EXPECT_EQ(Scalar(postgres, u"select count(*) from %1"_s.arg(table)), u"0"_s);
  EXPECT_EQ(Scalar(sqlite, u"select count(*) from t"_s), u"0"_s);

  // Exit again: Yes commits the PostgreSQL console's work, No rolls back the
  // SQLite console's, and the frame closes.
  TcPrompt::QueueShowBox();
  TcPrompt::QueueShowBox();
  {
    // Which console asks first is the frame's order; each answer goes to the
    // console that asks, seen by the one in front.
    QStringList askedBy;
    QPointer<QMessageBox> last;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (!box || box == last)
        return;
      last = box;
      const QString asking = Frame().MdiArea()->activeSubWindow()->windowTitle();
      askedBy << asking;
      QTest::mouseClick(box->button(asking == pgCaption ? QMessageBox::Yes : QMessageBox::No),
                        Qt::LeftButton);
    });
    poll.start();
    ASSERT_TRUE(frametest::ClickMenuItem(Frame(), {u"File"_s, u"Exit"_s}));
    EXPECT_EQ(askedBy.size(), 2) << askedBy.join(u'\n').toStdString();
  }
  EXPECT_TRUE(QTest::qWaitFor([this] { return !Frame().isVisible(); }, 5000));
  EXPECT_EQ(Frame().FormSetList(), nullptr);
  EXPECT_EQ(Scalar(postgres, u"select count(*) from %1"_s.arg(table)), u"1"_s);
  EXPECT_EQ(Scalar(sqlite, u"select count(*) from t"_s), u"0"_s);
}
