/*
 * Tests the frame's SQL Log window against real SQLite workspaces. It checks which workspace's
 * entries the list shows, newest first, and how a selected statement reaches that workspace's SQL
 * Console through Execute, PasteToQuery and the Enter key. Tests add entries with AddLogEntry and
 * read the list back through Numbers and LogTexts, with stub tool windows recording what they
 * receive. Other tests check the PlaceOnScreen routine on preference strings, and that closing the
 * frame stores the log's size, place and visibility, which the next Frame() restores.
 */
#include "FrameTestSupport.h"

#include "foundation/PreferenceLib.h"
#include "windows/frame/SqlLogWindow.h"

#include <QTreeWidget>

using namespace Qt::StringLiterals;

using namespace frametest;

namespace {

// AddLogEntry takes the elapsed time as a fraction of a day, so 0.25 / SecondsPerDay is a quarter
// of a second, shown as " 0.250".
constexpr double SecondsPerDay = 86400.0;

// Returns the number-column texts of the top-level rows from top to bottom. Because the list is
// newest first, two entries give {"1", "0"}.
QStringList Numbers(const TfrmSQLLog &log)
{
  QStringList numbers;
  for (int i = 0; i < log.List()->topLevelItemCount(); ++i)
    numbers.append(log.List()->topLevelItem(i)->text(TfrmSQLLog::colNumber));
  return numbers;
}

// Clears the selection, then selects the row whose number column equals entryIndex. A number not
// in the list leaves nothing selected.
void SelectEntry(TfrmSQLLog &log, int entryIndex)
{
  QTreeWidget *list = log.List();
  list->clearSelection();
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->text(TfrmSQLLog::colNumber) == QString::number(entryIndex))
      list->topLevelItem(i)->setSelected(true);
}

// The log ends each statement it sends to a console with CRLF and this character, so the tests
// compare the whole sent text with it appended.
const QString Pilcrow = QString(QChar(0x00B6));

} // namespace

using SqlLogWindowTest = FrameTest;

TEST_F(SqlLogWindowTest, ShowsTheEntriesOfTheActivatedWorkspaceOnly)
{
  const QString first = DatabasePath(u"first.db"_s);
  const QString second = DatabasePath(u"second.db"_s);
  TcFormSet *a = Connect(SqliteDefinition(), first);
  ASSERT_TRUE(a);
  TfrmSQLLog &log = *Frame().SQLLog();
  EXPECT_EQ(log.FormSet(), a);
  // Connecting is logged under the title the definition's CAPTION gives,
  // the one every later entry of the workspace carries.
  EXPECT_EQ(LogTexts(Frame()), QStringList({u"Schema Explorer Loaded"_s, u"Connected to '%1'"_s.arg(first)}));
  // Entries are numbered in the order they were logged: the connect message is 0 and "Schema
  // Explorer Loaded" is 1, shown above it as the newer one.
  EXPECT_EQ(Numbers(log), QStringList({"1", "0"}));

  TcFormSet *b = Connect(SqliteDefinition(), second);
  ASSERT_TRUE(b);
  EXPECT_EQ(log.FormSet(), b);
  EXPECT_EQ(LogTexts(Frame()),
            QStringList({u"Schema Explorer Loaded"_s, u"Connected to '%1'"_s.arg(second)}));

  // Back in the first workspace's window: its log again.
  Window(a, etlSchemaExplorer)->ActivateForm();
  QApplication::processEvents();
  EXPECT_EQ(log.FormSet(), a);
  EXPECT_EQ(LogTexts(Frame()).last(), u"Connected to '%1'"_s.arg(first));

  // A statement of the other workspace stays out of the list shown.
  b->AddLogEntry(u"delete from orders"_s, 1, 0);
  // The entry added to b does not reach the list, which still holds a's two entries.
  EXPECT_EQ(LogTexts(Frame()).size(), 2);
  EXPECT_FALSE(LogTexts(Frame()).contains(u"delete from orders"_s));
  a->AddLogEntry(u"select 1"_s, 1, 0);
  EXPECT_EQ(LogTexts(Frame()).first(), u"select 1"_s);
}

TEST_F(SqlLogWindowTest, ALoggedStatementRunsOnlyInItsOwnWorkspace)
{
  TcFormSet *a = Connect(SqliteDefinition(), DatabasePath(u"a.db"_s));
  TcFormSet *b = Connect(SqliteDefinition(), DatabasePath(u"b.db"_s));
  ASSERT_TRUE(a && b);
  TfrmSQLLog &log = *Frame().SQLLog();
  Window(a, etlSchemaExplorer)->ActivateForm();
  QApplication::processEvents();
  ASSERT_EQ(log.FormSet(), a);

  // AddLogEntry returns the new entry's index, which is used here to look up its stored statement.
  const int own = a->AddLogEntry(u"select * from a_table"_s, 1, 0);
  b->AddLogEntry(u"drop table b_table"_s, 1, 0);
  // The top row is the shown workspace's newest entry, not the other's.
  log.List()->clearSelection();
  log.List()->topLevelItem(0)->setSelected(true);
  ASSERT_EQ(log.SelectedEntry(), a->LogEntries()->Statement(own));
  // Execute sends the statement to a console of the log's own workspace. That console gets it once
  // with NoRun false, and b gets no console at all.
  log.Execute();
  QApplication::processEvents();

  StubToolWindow *consoleA = Window(a, etlSQLConsole);
  ASSERT_TRUE(consoleA);
  ASSERT_EQ(consoleA->Received.size(), 1);
  EXPECT_EQ(consoleA->Received.first().Sql, u"select * from a_table\r\n"_s + Pilcrow);
  EXPECT_FALSE(consoleA->Received.first().NoRun);
  EXPECT_FALSE(Window(b, etlSQLConsole));
}

TEST_F(SqlLogWindowTest, ListsNewestFirstAndSendsOnlyStatements)
{
  TcFormSet *workspace = Connect(SqliteDefinition(), DatabasePath(u"log.db"_s));
  ASSERT_TRUE(workspace);
  TfrmSQLLog &log = *Frame().SQLLog();
  // Entries 0 (connect) and 1 (Loaded) are messages; 2 a statement of 0.25 s.
  workspace->AddLogEntry(u"select name\nfrom customer; select 'Zoë'"_s, 1, 0.25 / SecondsPerDay);
  workspace->AddLogEntry(u"Disconnected from 'x'"_s, 0, 0);
  // From the top: the message, the statement, Loaded, and the connect entry.
  EXPECT_EQ(Numbers(log), QStringList({"3", "2", "1", "0"}));
  QTreeWidgetItem *statement = log.List()->topLevelItem(1);
  EXPECT_EQ(statement->text(TfrmSQLLog::colTime), u" 0.250"_s);
  // The SQL column shows only "select 'Zoë'", while the text sent to the console below keeps the
  // whole multi-line statement.
  EXPECT_EQ(statement->text(TfrmSQLLog::colSQL), u"select 'Zoë'"_s);
  // FormatSeconds also takes days: 12.5 / 86400 becomes "12.500", with three decimals.
  EXPECT_EQ(TfrmSQLLog::FormatSeconds(12.5 / SecondsPerDay), u"12.500"_s);

  // A message: nothing to run, and the commands are disabled.
  SelectEntry(log, 1);
  // PopupOpening is what enables or disables the three actions for the current selection, so it
  // runs after each SelectEntry before the checks.
  log.PopupOpening();
  EXPECT_FALSE(log.ExecuteAction()->isEnabled());
  EXPECT_FALSE(log.PasteAction()->isEnabled());
  EXPECT_FALSE(log.ParseAction()->isEnabled());
  log.Execute();
  log.PasteToQuery();
  QApplication::processEvents();
  // With a message selected, neither Execute nor PasteToQuery opens a console.
  EXPECT_FALSE(Window(workspace, etlSQLConsole));

  SelectEntry(log, 2);
  log.PopupOpening();
  EXPECT_TRUE(log.ExecuteAction()->isEnabled());
  EXPECT_TRUE(log.PasteAction()->isEnabled());
  EXPECT_TRUE(log.ParseAction()->isEnabled());
  // PasteToQuery opens the console and sends the text with NoRun true. The Enter key then sends it
  // again with NoRun false, which makes two received items.
  log.PasteToQuery();
  QApplication::processEvents();
  StubToolWindow *console = Window(workspace, etlSQLConsole);
  ASSERT_TRUE(console);
  // Enter in the list runs it too.
  log.List()->setFocus();
  QTest::keyClick(log.List(), Qt::Key_Return);
  ASSERT_EQ(console->Received.size(), 2);
  const QString sent = u"select name\nfrom customer; select 'Zoë'\r\n"_s + Pilcrow;
  EXPECT_EQ(console->Received.at(0).Sql, sent);
  EXPECT_TRUE(console->Received.at(0).NoRun);
  EXPECT_EQ(console->Received.at(1).Sql, sent);
  EXPECT_FALSE(console->Received.at(1).NoRun);

  // Clears earlier prompts so that Parse's prompt is the only one counted.
  TcPrompt::ClearRecords();
  log.Parse();
  ASSERT_EQ(TcPrompt::Records().size(), 1);
  EXPECT_EQ(TcPrompt::Records().first().Caption, u"Parsed"_s);
  EXPECT_TRUE(TcPrompt::Records().first().Text.contains(u"from customer"_s));
  EXPECT_TRUE(TcPrompt::Records().first().Text.endsWith(u"select 'Zoë'"_s));

  // The last window closes: the log shows nothing.
  Window(workspace, etlSchemaExplorer)->CloseWindow();
  console->CloseWindow();
  QTest::qWait(10);
  // Once both of the workspace's windows are closed, the log has no workspace and its list is
  // empty.
  EXPECT_EQ(log.FormSet(), nullptr);
  EXPECT_EQ(log.List()->topLevelItemCount(), 0);
}

TEST_F(SqlLogWindowTest, PlacesItselfInsideTheScreen)
{
  const QRect screen(0, 0, 1024, 768);
  const QSize current(199, 356);
  struct Case
  {
    const char *X, *Y, *Width, *Height;
    QRect Expected;
  };
  // An X of -50 clamps to 0 and a Y of 5000 clamps to 768 - 356. Unparsable or empty numbers fall
  // back to (0, 30) and the current size. An X of 900 with a width of 200 moves left to 824, and a
  // Y of -4 moves up to 0.
  const Case cases[] = {
      {"-50", "5000", "", "", QRect(0, 768 - 356, 199, 356)},
      {"abc", "", "x", "", QRect(0, 30, 199, 356)},
      {"900", "10", "200", "300", QRect(824, 10, 200, 300)},
      {"100", "-4", "250", "400", QRect(100, 0, 250, 400)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TfrmSQLLog::PlaceOnScreen(screen, PreferenceNumber(QString::fromLatin1(c.X)),
                                        PreferenceNumber(QString::fromLatin1(c.Y)),
                                        PreferenceNumber(QString::fromLatin1(c.Width)),
                                        PreferenceNumber(QString::fromLatin1(c.Height)), current),
              c.Expected)
        << c.X << " " << c.Y;
}

TEST_F(SqlLogWindowTest, StoresItsPlaceAndVisibility)
{
  // Runs twice: once leaving the log open and once closing it before the frame ends.
  for (const bool leftOpen : {true, false}) {
    TfrmMain &frame = Frame();
    TfrmSQLLog &log = *frame.SQLLog();
    if (!log.isVisible())
      frame.actViewNavigationExecute();
    ASSERT_TRUE(log.isVisible());
    log.resize(260, 300);
    log.move(40, 50);
    QApplication::processEvents();
    if (!leftOpen) {
      log.close();
      EXPECT_FALSE(log.isVisible());
      // Closed by the user while it showed.
      EXPECT_EQ(frame.Preferences()->GetPrefValue(u"SQL Log Window (Visible)"_s), u"TRUE"_s);
    }
    // Closing the frame saves the preferences, and a fresh TcPreferenceList reads them back.
    CloseFrame();
    TcPreferenceList stored;
    EXPECT_EQ(stored.GetPrefValue(u"SQL Log Window (Visible)"_s), leftOpen ? u"TRUE"_s : u"FALSE"_s);
    EXPECT_EQ(stored.GetPrefValue(u"SQL Log Window (Width)"_s), u"260"_s);
    EXPECT_EQ(stored.GetPrefValue(u"SQL Log Window (Height)"_s), u"300"_s);
    EXPECT_EQ(stored.GetPrefValue(u"SQL Log Window (X)"_s), u"40"_s);
    EXPECT_EQ(stored.GetPrefValue(u"SQL Log Window (Y)"_s), u"50"_s);

    // The next start shows it again exactly when it was left open.
    EXPECT_EQ(Frame().SQLLog()->isVisible(), leftOpen);
    // The stored size is applied only when the log is shown again.
    if (leftOpen) {
      EXPECT_EQ(Frame().SQLLog()->geometry().size(), QSize(260, 300));
    }
    CloseFrame();
  }
}

// A log never shown has no place of its own: the frame's end stores none, and
// the first View > SQL Log on a maximised frame opens it where an unset
// place goes (the left edge, 30 pixels down), not at the corner over the
// frame's menus.
TEST_F(SqlLogWindowTest, AFirstShowingTakesThePlaceOfNoStoredPosition)
{
  {
    TcPreferenceList preferences;
    // A stored window state of 1, with which the next frame is expected to start maximised.
    preferences.SetPrefInteger(PrefMdiWindowState, 1);
    preferences.Save();
  }
  TfrmMain &frame = Frame();
  ASSERT_FALSE(frame.SQLLog()->isVisible());
  // The frame closes without the log ever having been shown.
  CloseFrame();
  TcPreferenceList stored;
  for (const char *name : {"SQL Log Window (X)", "SQL Log Window (Y)", "SQL Log Window (Width)"})
    EXPECT_EQ(stored.GetPrefValue(QString::fromLatin1(name)), QString()) << name;
  EXPECT_EQ(stored.GetPrefValue(u"SQL Log Window (Visible)"_s), u"FALSE"_s);

  TfrmMain &again = Frame();
  EXPECT_TRUE(again.isMaximized());
  ASSERT_TRUE(ClickMenuItem(again, {u"View"_s, u"SQL Log"_s}));
  TfrmSQLLog &log = *again.SQLLog();
  ASSERT_TRUE(log.isVisible());
  const QRect screen = log.screen()->geometry();
  // Offset from the screen's top-left corner, the same place (0, 30) that PlaceOnScreen gives when
  // no position is set.
  EXPECT_EQ(log.pos() - screen.topLeft(), QPoint(0, 30));
  CloseFrame();
}
