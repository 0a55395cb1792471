// The frame with workspaces: connecting, the chooser and the tool buttons,
// the active window's tool bar, menus and commands, and closing.
#include "FrameTestSupport.h"

#include "foundation/PreferenceLib.h"

#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

using namespace frametest;

namespace {

QStringList MenuBarTitles(const TfrmMain &frame)
{
  QStringList titles;
  for (QAction *action : frame.menuBar()->actions())
    titles.append(action->text());
  return titles;
}

std::array<bool, 4> ToolButtons(const TfrmMain &frame)
{
  std::array<bool, 4> enabled{};
  for (int kind = 0; kind < 4; ++kind)
    enabled[kind] = frame.ToolAction(TeToolKind(kind))->isEnabled();
  return enabled;
}

} // namespace

using FrameWorkspaceTest = FrameTest;

TEST_F(FrameWorkspaceTest, ToolButtonsFollowTheDefinitionAndTheCurrentTool)
{
  const QString database = DatabasePath(u"orders.db"_s);
  TcFormSet *workspace = Connect(SqliteDefinition(), database);
  ASSERT_TRUE(workspace);
  TfrmMain &frame = Frame();
  ASSERT_TRUE(Window(workspace, etlSchemaExplorer));
  EXPECT_EQ(workspace->CurrentKind(), etlSchemaExplorer);
  // The chooser lists the workspace by its title and selects it.
  ASSERT_EQ(frame.FormListCombo()->count(), 1);
  EXPECT_TRUE(frame.FormListCombo()->isEnabled());
  EXPECT_EQ(frame.FormListCombo()->currentIndex(), 0);
  EXPECT_EQ(frame.FormListCombo()->itemText(0), database);
  // In the Schema Explorer: not its own button, and no Session Manager
  // without the definition's feature.
  EXPECT_EQ(ToolButtons(frame), (std::array<bool, 4>{false, true, true, false}));

  frame.ToolAction(etlSQLConsole)->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(Window(workspace, etlSQLConsole));
  EXPECT_EQ(workspace->CurrentKind(), etlSQLConsole);
  EXPECT_EQ(ToolButtons(frame), (std::array<bool, 4>{true, false, true, false}));

  TcFormSet *second = Connect(SessionDefinition(), DatabasePath(u"second.db"_s));
  ASSERT_TRUE(second);
  EXPECT_EQ(frame.FormListCombo()->count(), 2);
  EXPECT_EQ(frame.FormListCombo()->currentIndex(), 1);
  EXPECT_EQ(ToolButtons(frame), (std::array<bool, 4>{false, true, true, true}));
  frame.ToolAction(etlSessionManager)->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(Window(second, etlSessionManager));

  // Choosing the first workspace goes to its current tool's window.
  frame.FormListCombo()->setCurrentIndex(0);
  frame.cboFormListClick(0);
  QApplication::processEvents();
  EXPECT_EQ(frame.MdiArea()->activeSubWindow(), Window(workspace, etlSQLConsole)->SubWindow());
  EXPECT_EQ(ToolButtons(frame), (std::array<bool, 4>{true, false, true, false}));
}

TEST_F(FrameWorkspaceTest, AConnectWithoutAWindowLeavesNoWorkspace)
{
  // Cancelled in the Database Connections dialog.
  Frame();
  TcConnection::SetSelectProfileHook([](TcConnection &) { return false; });
  Frame().Action(TfrmMain::actFileConnect)->trigger();
  EXPECT_EQ(Frame().FormSetList()->GetCount(), 0);

  // Connected, but this program has no window of the start tool yet.
  TfrmMain::SetToolWindowFactory(etlSchemaExplorer, {});
  TcPrompt::ClearRecords();
  EXPECT_FALSE(Connect(SqliteDefinition(), DatabasePath(u"none.db"_s)));
  ASSERT_EQ(TcPrompt::Records().size(), 1);
  EXPECT_EQ(TcPrompt::Records().first().Text,
            u"The Schema Explorer is not available in this version of the program."_s);
  EXPECT_EQ(Frame().FormSetList()->GetCount(), 0);
  EXPECT_EQ(Frame().FormListCombo()->count(), 0);
  EXPECT_FALSE(Frame().FormListCombo()->isEnabled());
}

TEST_F(FrameWorkspaceTest, FileOpenAddsAWorkspaceOnlyWhenTheExplorerOpenedTheFile)
{
  TfrmMain &frame = Frame();
  const QString file = Dir() + u"/schema.xml"_s;
  // Cancelled: nothing.
  TcPrompt::QueueAnswer(TePromptAnswer::Cancel);
  frame.Action(TfrmMain::actFileOpen)->trigger();
  EXPECT_EQ(frame.FormSetList()->GetCount(), 0);
  EXPECT_EQ(TcPrompt::Records().last().Kind, TePromptKind::OpenFile);

  // The explorer could not read it: its window closes, no workspace stays.
  TfrmMain::SetToolWindowFactory(etlSchemaExplorer, [](TfrmMain &owner) -> TcForm * {
    auto *window = new StubToolWindow(owner);
    window->InitializeResult = false;
    return window;
  });
  TcPrompt::QueueText(file);
  frame.Action(TfrmMain::actFileOpen)->trigger();
  QTest::qWait(10);
  EXPECT_EQ(frame.FormSetList()->GetCount(), 0);
  EXPECT_TRUE(frame.MdiArea()->subWindowList().isEmpty());

  TfrmMain::SetToolWindowFactory(etlSchemaExplorer,
                                 [](TfrmMain &owner) -> TcForm * { return new StubToolWindow(owner); });
  TcPrompt::QueueText(file);
  frame.Action(TfrmMain::actFileOpen)->trigger();
  QApplication::processEvents();
  ASSERT_EQ(frame.FormSetList()->GetCount(), 1);
  TcFormSet *workspace = frame.FormSetList()->FormSet(0);
  StubToolWindow *explorer = Window(workspace, etlSchemaExplorer);
  ASSERT_TRUE(explorer);
  EXPECT_EQ(explorer->OpenMode, efmFile);
  EXPECT_EQ(explorer->FileName, file);
  EXPECT_EQ(workspace->GetText(), file);
  // It joined after its window reported active: listed, not chosen.
  EXPECT_EQ(frame.FormListCombo()->count(), 1);
  EXPECT_EQ(frame.FormListCombo()->currentIndex(), -1);
  EXPECT_EQ(ToolButtons(frame), (std::array<bool, 4>{false, false, false, false}));
}

TEST_F(FrameWorkspaceTest, TheActiveWindowBringsItsToolBarMenusAndCommands)
{
  for (int kind = 0; kind < 4; ++kind)
    TfrmMain::SetToolWindowFactory(TeToolKind(kind), [kind](TfrmMain &frame) -> TcForm * {
      auto *window = new StubToolWindow(frame);
      window->Furnish(u"Kind%1"_s.arg(kind));
      return window;
    });
  TcFormSet *workspace = Connect(SqliteDefinition(), DatabasePath(u"bars.db"_s));
  ASSERT_TRUE(workspace);
  TfrmMain &frame = Frame();
  StubToolWindow *explorer = Window(workspace, etlSchemaExplorer);
  ASSERT_TRUE(explorer);
  EXPECT_TRUE(explorer->Bar->isVisible());
  EXPECT_EQ(MenuBarTitles(frame), QStringList({"&File", "&Edit", "&View", "Kind0", "&Window", "&Help"}));
  // The active child window can be closed from the File menu.
  EXPECT_TRUE(frame.Action(TfrmMain::actFileClose)->isEnabled());

  int saves = 0;
  explorer->SetMainMenuAction(emmSave, true, [&] { ++saves; });
  EXPECT_TRUE(frame.Action(TfrmMain::actFileSave)->isEnabled());

  frame.ToolAction(etlSQLConsole)->trigger();
  QApplication::processEvents();
  StubToolWindow *console = Window(workspace, etlSQLConsole);
  ASSERT_TRUE(console);
  EXPECT_TRUE(console->Bar->isVisible());
  EXPECT_FALSE(explorer->Bar->isVisible());
  EXPECT_TRUE(frame.ControlBar()->isVisible());
  EXPECT_EQ(MenuBarTitles(frame), QStringList({"&File", "&Edit", "&View", "Kind1", "&Window", "&Help"}));
  // Save no longer reaches the window that re-pointed it.
  EXPECT_FALSE(frame.Action(TfrmMain::actFileSave)->isEnabled());
  frame.Action(TfrmMain::actFileSave)->trigger();
  EXPECT_EQ(saves, 0);

  // The Window menu lists both windows and checks the active one.
  emit frame.WindowMenu()->aboutToShow();
  QStringList listed;
  for (QAction *item : frame.WindowMenu()->actions())
    if (item->isCheckable())
      listed.append(item->text() + (item->isChecked() ? u" *"_s : QString()));
  ASSERT_EQ(listed.size(), 2);
  EXPECT_TRUE(listed.at(0).endsWith(u"Schema Explorer"_s));
  EXPECT_TRUE(listed.at(1).endsWith(u"SQL Console *"_s));

  // File > Close closes the console; its bar and menu go with it.
  QPointer<QToolBar> consoleBar = console->Bar;
  QPointer<StubToolWindow> consoleAlive = console;
  frame.Action(TfrmMain::actFileClose)->trigger();
  QTest::qWait(10);
  EXPECT_FALSE(consoleAlive);

  EXPECT_FALSE(Window(workspace, etlSQLConsole));
  EXPECT_FALSE(consoleBar);
  EXPECT_EQ(MenuBarTitles(frame), QStringList({"&File", "&Edit", "&View", "Kind0", "&Window", "&Help"}));
}

TEST_F(FrameWorkspaceTest, TheFrameDoesNotCloseWhileAToolWindowRefuses)
{
  TcFormSet *workspace = Connect(SqliteDefinition(), DatabasePath(u"busy.db"_s));
  ASSERT_TRUE(workspace);
  TfrmMain &frame = Frame();
  frame.ToolAction(etlSQLConsole)->trigger();
  QApplication::processEvents();
  StubToolWindow *explorer = Window(workspace, etlSchemaExplorer);
  StubToolWindow *console = Window(workspace, etlSQLConsole);
  ASSERT_TRUE(explorer && console);
  // The first window is busy; the last closes first, then the frame stops.
  explorer->RefuseClose = true;
  EXPECT_FALSE(frame.close());
  QTest::qWait(10);
  EXPECT_TRUE(frame.isVisible());
  EXPECT_FALSE(Window(workspace, etlSQLConsole));
  ASSERT_EQ(frame.FormSetList()->GetCount(), 1);
  EXPECT_EQ(frame.FormSetList()->FormSet(0), workspace);
  EXPECT_EQ(Window(workspace, etlSchemaExplorer), explorer);
  EXPECT_TRUE(workspace->Connection()->GetConnected());
  // Nothing was stored: the frame has not gone.
  EXPECT_EQ(TcPreferenceList().GetPrefValue(u"MDI Window (State)"_s), QString());

  explorer->RefuseClose = false;
  EXPECT_TRUE(frame.close());
  EXPECT_EQ(TcPreferenceList().GetPrefValue(u"MDI Window (State)"_s), u"0"_s);
}

TEST_F(FrameWorkspaceTest, WindowArrangementCommands)
{
  TcFormSet *workspace = Connect(SqliteDefinition(), DatabasePath(u"tile.db"_s));
  ASSERT_TRUE(workspace);
  TfrmMain &frame = Frame();
  frame.ToolAction(etlSQLConsole)->trigger();
  QApplication::processEvents();
  QMdiSubWindow *first = Window(workspace, etlSchemaExplorer)->SubWindow();
  QMdiSubWindow *second = Window(workspace, etlSQLConsole)->SubWindow();
  const QRect area = frame.MdiArea()->viewport()->rect();

  frame.Action(TfrmMain::actWindowTileVertical)->trigger();
  EXPECT_EQ(first->geometry().top(), 0);
  EXPECT_EQ(second->geometry().top(), 0);
  EXPECT_EQ(first->height(), area.height());
  EXPECT_EQ(first->width() + second->width(), area.width());

  frame.Action(TfrmMain::actWindowTileHorizontal)->trigger();
  EXPECT_EQ(first->geometry().left(), 0);
  EXPECT_EQ(first->width(), area.width());
  EXPECT_EQ(first->height() + second->height(), area.height());

  frame.Action(TfrmMain::actWindowMinimizeAll)->trigger();
  EXPECT_TRUE(first->isMinimized());
  EXPECT_TRUE(second->isMinimized());
}

// The hint and the progress text tell of the workspace whose window wrote
// them: a click into another workspace's window clears them.
TEST_F(FrameWorkspaceTest, StatusTextsOfOneWorkspaceLeaveWithItsWindow)
{
  TcFormSet *first = Connect(SqliteDefinition(), DatabasePath(u"first.db"_s));
  TcFormSet *second = Connect(SqliteDefinition(), DatabasePath(u"second.db"_s));
  ASSERT_TRUE(first && second);
  TfrmMain &frame = Frame();
  frame.MdiArea()->tileSubWindows();
  StubToolWindow *firstWindow = Window(first, etlSchemaExplorer);
  StubToolWindow *secondWindow = Window(second, etlSchemaExplorer);
  ASSERT_TRUE(firstWindow && secondWindow);
  // A click on the window's title bar.
  QTest::mouseClick(secondWindow->SubWindow(), Qt::LeftButton, {},
                    QPoint(secondWindow->SubWindow()->width() / 2, 8));
  QApplication::processEvents();
  ASSERT_EQ(frame.MdiArea()->activeSubWindow(), secondWindow->SubWindow());
  secondWindow->SetProgressText(u"Completed Reverse Engineering of 'second'"_s);
  frame.Action(TfrmMain::actFileOpen)->showStatusText(secondWindow);
  ASSERT_EQ(frame.PanelText(1), u" Completed Reverse Engineering of 'second'"_s);

  QTest::mouseClick(firstWindow->SubWindow(), Qt::LeftButton, {},
                    QPoint(firstWindow->SubWindow()->width() / 2, 8));
  QApplication::processEvents();
  ASSERT_EQ(frame.MdiArea()->activeSubWindow(), firstWindow->SubWindow());
  EXPECT_EQ(frame.PanelText(1).trimmed(), QString());
  EXPECT_EQ(frame.PanelText(0).trimmed(), QString());
}

// A new tool window uses the frame; the size the user drags a window to is
// the size the next window of its kind opens at.
TEST_F(FrameWorkspaceTest, ToolWindowsOpenLargeAndAtTheSizeTheUserChose)
{
  TcFormSet *workspace = Connect(SqliteDefinition(), DatabasePath(u"sizes.db"_s));
  ASSERT_TRUE(workspace);
  TfrmMain &frame = Frame();
  const QSize area = frame.MdiArea()->viewport()->size();
  QMdiSubWindow *explorer = Window(workspace, etlSchemaExplorer)->SubWindow();
  ASSERT_TRUE(explorer);
  EXPECT_GE(explorer->width(), area.width() * 3 / 4);
  EXPECT_GE(explorer->height(), area.height() * 3 / 4);
  EXPECT_LE(explorer->width(), area.width());
  EXPECT_LE(explorer->height(), area.height());

  // The console's tool button; then its lower right corner dragged.
  QWidget *button = frame.ControlBar()->widgetForAction(frame.ToolAction(etlSQLConsole));
  ASSERT_TRUE(button);
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  StubToolWindow *console = Window(workspace, etlSQLConsole);
  ASSERT_TRUE(console);
  QMdiSubWindow *sub = console->SubWindow();
  // Beside the Schema Explorer, yet whole inside the area.
  EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(sub->geometry()))
      << sub->geometry().x() << "," << sub->geometry().y() << " " << sub->width() << "x" << sub->height();
  sub->move(0, 0);
  const QPoint corner(sub->width() - 2, sub->height() - 2);
  const QPoint target = corner - QPoint(150, 100);
  // The pointer over the corner first: the window picks its resize there.
  QTest::mouseMove(sub, corner);
  QTest::mousePress(sub, Qt::LeftButton, {}, corner);
  // Moves with the button held (QTest's own moves carry no button).
  for (int step = 1; step <= 5; ++step) {
    const QPoint at = corner + (target - corner) * step / 5;
    QMouseEvent move(QEvent::MouseMove, at, sub->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(sub, &move);
  }
  QTest::mouseRelease(sub, Qt::LeftButton, {}, target);
  QApplication::processEvents();
  const QSize chosen = sub->size();
  ASSERT_LT(chosen.width(), area.width() * 3 / 4);

  // A console of another workspace opens at that size.
  TcFormSet *other = Connect(SqliteDefinition(), DatabasePath(u"sizes2.db"_s));
  ASSERT_TRUE(other);
  ASSERT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  StubToolWindow *second = Window(other, etlSQLConsole);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->SubWindow()->size(), chosen);

  // That workspace's Schema Explorer maximised with a double click on its
  // title.
  QMdiSubWindow *maximized = Window(other, etlSchemaExplorer)->SubWindow();
  QTest::mouseClick(maximized, Qt::LeftButton, {}, QPoint(maximized->width() / 2, 8));
  QTest::mouseDClick(maximized, Qt::LeftButton, {}, QPoint(maximized->width() / 2, 8));
  QApplication::processEvents();
  ASSERT_TRUE(maximized->isMaximized());

  // The next run, in a frame over the same settings: a console opens at the
  // size chosen, the Schema Explorer maximised.
  CloseFrame();
  TcFormSet *next = Connect(SqliteDefinition(), DatabasePath(u"sizes3.db"_s), etlSQLConsole);
  ASSERT_TRUE(next);
  QMdiSubWindow *console3 = Window(next, etlSQLConsole)->SubWindow();
  EXPECT_FALSE(console3->isMaximized());
  EXPECT_EQ(console3->size(), chosen);
  QWidget *explorerButton = Frame().ControlBar()->widgetForAction(Frame().ToolAction(etlSchemaExplorer));
  ASSERT_TRUE(explorerButton);
  QTest::mouseClick(explorerButton, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(Window(next, etlSchemaExplorer));
  EXPECT_TRUE(Window(next, etlSchemaExplorer)->SubWindow()->isMaximized());

  // A run whose frame is smaller than the size chosen: the console is kept
  // whole inside the frame's area.
  Frame().resize(chosen.width() / 2 + 200, chosen.height() / 2 + 150);
  QApplication::processEvents();
  CloseFrame();
  TcFormSet *small = Connect(SqliteDefinition(), DatabasePath(u"sizes4.db"_s), etlSQLConsole);
  ASSERT_TRUE(small);
  const QSize smallArea = Frame().MdiArea()->viewport()->size();
  ASSERT_LT(smallArea.width(), chosen.width());
  QMdiSubWindow *console4 = Window(small, etlSQLConsole)->SubWindow();
  EXPECT_TRUE(QRect(QPoint(0, 0), smallArea).contains(console4->geometry()))
      << console4->geometry().x() << "," << console4->geometry().y() << " " << console4->width() << "x"
      << console4->height() << " in " << smallArea.width() << "x" << smallArea.height();
}
