// The Session Manager on the test PostgreSQL server with the shipped
// definition: a second connection that holds a table lock is listed with its
// lock, deleting it ends that connection, the window's own session cannot
// be deleted, and the timer follows the preferences.
#include "../ui/ResultGridTestSupport.h"
#include "FrameTestSupport.h"
#include "ObjectEditorControlsSupport.h"

#include "foundation/PreferenceLib.h"
#include "platform/ado/AdoConnection.h"
#include "ui/PreferencePanel.h"
#include "ui/ResultGrid.h"
#include "windows/frame/PreferencesWindow.h"
#include "windows/sessions/SessionManagerWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

using namespace frametest;
using gridtest::ClickCell;
using namespace Qt::StringLiterals;

namespace {

class SessionManagerTest : public FrameTest
{
protected:
  void SetUp() override
  {
    FrameTest::SetUp();
    TfrmSessionManager::Install();
  }
  void TearDown() override
  {
    CloseFrame();
    if (!m_name.isEmpty()) {
      try {
        m_admin.Execute(u"drop database if exists %1 with (force)"_s.arg(m_name));
      } catch (...) {
      }
      m_admin.Close();
    }
    FrameTest::TearDown();
  }

  QString MakeDatabase()
  {
    m_name = u"tabulex_s"_s + QUuid::createUuid().toString(QUuid::Id128).left(10);
    m_admin.Open(testenv::postgresConnectionString());
    m_admin.Execute(u"create database %1"_s.arg(m_name));
    QString cs = testenv::postgresConnectionString();
    const qsizetype at = cs.indexOf(u"Database="_s, 0, Qt::CaseInsensitive);
    cs.replace(at, cs.indexOf(u';', at) - at, u"Database="_s + m_name);
    return cs;
  }

  // The row of the session list whose first cell is text; -1 when none.
  static int RowOf(TDBListView *grid, const QString &text)
  {
    for (int row = 0; row < grid->model()->rowCount(); ++row)
      if (grid->model()->index(row, 0).data().toString() == text)
        return row;
    return -1;
  }
  static QStringList Column(TDBListView *grid, int column)
  {
    QStringList texts;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
      texts << grid->model()->index(row, column).data().toString();
    return texts;
  }

  QString m_name;
  AdoConnection m_admin;
};

TEST_F(SessionManagerTest, ListsALockingSessionAndDeletesIt)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString cs = MakeDatabase();
  {
    AdoConnection setup;
    setup.Open(cs);
    setup.Execute(u"CREATE TABLE public.held (id integer)"_s);
    setup.Close();
  }
  AdoConnection other;
  other.Open(cs);
  other.BeginTrans();
  other.Execute(u"LOCK TABLE public.held IN SHARE MODE"_s);
  const QString otherPid = other.Execute(u"SELECT pg_backend_pid()"_s)->Fields().Item(0).Value().toString();

  TcFormSet *workspace = ConnectWith(ProgramFolder() + u"postgresql.xml"_s, cs, etlSessionManager);
  ASSERT_NE(workspace, nullptr);
  auto *manager = dynamic_cast<TfrmSessionManager *>(workspace->GetFirstForm(etlSessionManager));
  ASSERT_NE(manager, nullptr);
  TDBListView *sessions = manager->Sessions();
  const int row = RowOf(sessions, otherPid);
  ASSERT_GE(row, 0) << Column(sessions, 0).join(u',').toStdString();
  EXPECT_FALSE(manager->DeleteAction()->isEnabled());

  // A click on the empty area below the rows chooses no session: Delete
  // stays off and does nothing.
  // The list shows every session of the server, and tests running beside
  // this one add theirs: the window grows until the rows leave room below.
  const auto lastRow = [&] {
    return sessions->visualRect(sessions->model()->index(sessions->model()->rowCount() - 1, 0));
  };
  for (int grown = 0; lastRow().bottom() + 10 >= sessions->viewport()->height() && grown < 20; ++grown) {
    manager->resize(manager->width(), manager->height() + 200);
    QApplication::processEvents();
  }
  const QRect last = lastRow();
  ASSERT_LT(last.bottom() + 10, sessions->viewport()->height());
  QTest::mouseClick(sessions->viewport(), Qt::LeftButton, {}, QPoint(5, last.bottom() + 8));
  QApplication::processEvents();
  EXPECT_FALSE(manager->DeleteAction()->isEnabled());
  TcPrompt::ClearRecords();
  manager->DeleteAction()->trigger();
  EXPECT_TRUE(TcPrompt::Records().isEmpty());

  // Its locks, under the title the definition gives.
  ClickCell(*sessions, 0, row);
  QApplication::processEvents();
  EXPECT_TRUE(manager->ObjectTitle()->text().startsWith(u"Objects held by session %1"_s.arg(otherPid)));
  EXPECT_TRUE(Column(manager->SessionObjects(), 1).contains(u"public.held"_s))
      << Column(manager->SessionObjects(), 1).join(u',').toStdString();
  EXPECT_TRUE(manager->DeleteAction()->isEnabled());
  editortest::Screenshot(&Frame(), u"session-manager"_s);

  // No keeps it; Yes ends it, and the list no longer shows it.
  TcPrompt::QueueAnswer(TePromptAnswer::No);
  manager->DeleteAction()->trigger();
  EXPECT_GE(RowOf(sessions, otherPid), 0);
  TcPrompt::ClearRecords();
  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  manager->DeleteAction()->trigger();
  ASSERT_EQ(TcPrompt::Records().size(), 1);
  EXPECT_EQ(TcPrompt::Records().first().Text, u"Delete Session?"_s);
  EXPECT_ANY_THROW(other.Execute(u"SELECT 1"_s));
  // The refresh after the deletion waited for the server to end it.
  EXPECT_EQ(RowOf(sessions, otherPid), -1) << Column(sessions, 0).join(u',').toStdString();

  // The window's own session is marked and refused.
  const int own = Column(sessions, 8).indexOf(u"this session"_s);
  ASSERT_GE(own, 0);
  ClickCell(*sessions, 0, own);
  QApplication::processEvents();
  TcPrompt::ClearRecords();
  manager->DeleteAction()->trigger();
  ASSERT_EQ(TcPrompt::Records().size(), 1);
  EXPECT_EQ(TcPrompt::Records().first().Text, u"The selected session cannot be deleted."_s);
  EXPECT_GE(Column(sessions, 8).indexOf(u"this session"_s), 0);
}

TEST_F(SessionManagerTest, TimerFollowsThePreferences)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString cs = MakeDatabase();
  TcFormSet *workspace = ConnectWith(ProgramFolder() + u"postgresql.xml"_s, cs, etlSessionManager);
  ASSERT_NE(workspace, nullptr);
  auto *manager = dynamic_cast<TfrmSessionManager *>(workspace->GetFirstForm(etlSessionManager));
  ASSERT_NE(manager, nullptr);
  TcPreferenceList *preferences = workspace->Preferences();
  preferences->SetPrefValue(u"Session Time Interval"_s, u"abc"_s);
  preferences->SetPrefValue(u"Session Enabled Timer"_s, u"TRUE"_s);
  manager->onPreferenceChange();
  EXPECT_EQ(manager->Timer().interval(), 60000);
  EXPECT_TRUE(manager->Timer().isActive());
  preferences->SetPrefValue(u"Session Time Interval"_s, u"5"_s);
  preferences->SetPrefValue(u"Session Enabled Timer"_s, u"true"_s);
  manager->onPreferenceChange();
  EXPECT_EQ(manager->Timer().interval(), 5000);
  EXPECT_FALSE(manager->Timer().isActive());
  // No interval, or one below none, is one second.
  for (const char *interval : {"0", "-3"}) {
    preferences->SetPrefValue(u"Session Time Interval"_s, QString::fromLatin1(interval));
    manager->onPreferenceChange();
    EXPECT_EQ(manager->Timer().interval(), 1000) << interval;
  }
}

TEST_F(SessionManagerTest, TheGridFontAppliesAndDeactivationClearsTheStatusText)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString cs = MakeDatabase();
  TcFormSet *workspace = ConnectWith(ProgramFolder() + u"postgresql.xml"_s, cs, etlSessionManager);
  ASSERT_NE(workspace, nullptr);
  auto *manager = dynamic_cast<TfrmSessionManager *>(workspace->GetFirstForm(etlSessionManager));
  ASSERT_NE(manager, nullptr);
  TcPreferenceList *preferences = workspace->Preferences();
  TcFont font = preferences->GetPrefFont(PrefSessionGridFont);
  font.Name = u"DejaVu Serif"_s;
  font.SetSize(15);
  preferences->SetPrefFont(QString::fromLatin1(PrefSessionGridFont.Name), font);
  manager->onPreferenceChange();
  for (TDBListView *grid : {manager->Sessions(), manager->SessionObjects()}) {
    EXPECT_EQ(grid->font().family(), u"DejaVu Serif"_s);
    EXPECT_EQ(grid->font().pointSize(), 15);
  }

  // Another window becomes the active one: the status text goes.
  auto *status = Frame().findChild<QLabel *>(u"StatusPanel3"_s);
  ASSERT_TRUE(status);
  Frame().StatusText(u"Session text"_s);
  manager->FormDeactivate();
  EXPECT_EQ(status->text(), QString());
  Frame().StatusText(u"Session text"_s);
  workspace->OpenTool(etlSQLConsole);
  QApplication::processEvents();
  EXPECT_NE(status->text(), u"Session text"_s);
}

// The column headers show their whole captions in the grid font, also after
// a larger one is chosen in File > Preferences, which shows in its colour.
TEST_F(SessionManagerTest, ColumnHeadersFitTheGridFontFromThePreferences)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString cs = MakeDatabase();
  TcFormSet *workspace = ConnectWith(ProgramFolder() + u"postgresql.xml"_s, cs, etlSessionManager);
  ASSERT_NE(workspace, nullptr);
  auto *manager = dynamic_cast<TfrmSessionManager *>(workspace->GetFirstForm(etlSessionManager));
  ASSERT_NE(manager, nullptr);
  const auto clipped = [manager] {
    QStringList cut;
    for (TDBListView *grid : {manager->Sessions(), manager->SessionObjects()})
      for (int column = 0; column + 1 < grid->model()->columnCount(); ++column) {
        const QString caption = grid->model()->headerData(column, Qt::Horizontal).toString();
        if (grid->horizontalHeader()->fontMetrics().horizontalAdvance(caption) + 8 >
            grid->columnWidth(column))
          cut << caption;
      }
    return cut;
  };
  ASSERT_GT(manager->Sessions()->model()->columnCount(), 1);
  EXPECT_EQ(clipped(), QStringList());

  ASSERT_TRUE(ChooseFontInPreferences(u"Session Grid Font"_s, 22, u"#0000c0"_s));
  ASSERT_EQ(manager->Sessions()->font().pointSize(), 22);
  EXPECT_EQ(clipped(), QStringList());
  EXPECT_EQ(manager->Sessions()->TextColor(), QColor(0, 0, 0xc0));
}

} // namespace
