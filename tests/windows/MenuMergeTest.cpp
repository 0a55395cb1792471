// A tool window's Edit menu in the frame's menu bar: it stands where the
// frame's Edit menu stood, and the keys both use belong to the one shown.
#include "FrameTestSupport.h"

#include <Qsci/qsciscintilla.h>

#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QVBoxLayout>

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

// A stub tool window with a read-only text pane (which leaves Ctrl+C to the
// shortcuts) and, when asked, an Edit menu of its own with Copy on Ctrl+C.
StubToolWindow *MakeWindow(TfrmMain &frame, bool ownEdit)
{
  auto *window = new StubToolWindow(frame);
  auto *pane = new QsciScintilla(window);
  pane->setObjectName(u"pane"_s);
  pane->setText(ownEdit ? u"select 'own'"_s : u"select 'frame'"_s);
  pane->setReadOnly(true);
  auto *layout = new QVBoxLayout(window);
  layout->addWidget(pane);
  auto *tools = new QMenu(u"&Tools"_s, window);
  window->Menus = {tools};
  if (ownEdit) {
    auto *edit = new QMenu(u"&Edit"_s, window);
    QAction *copy = edit->addAction(u"&Copy"_s);
    copy->setObjectName(u"actEditCopy"_s);
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    window->addAction(copy);
    QObject::connect(copy, &QAction::triggered, pane, [pane] { pane->copy(); });
    window->Menus.prepend(edit);
  }
  return window;
}

QsciScintilla *Pane(StubToolWindow *window)
{
  return window->findChild<QsciScintilla *>(u"pane"_s);
}

bool FocusPane(StubToolWindow *window)
{
  QsciScintilla *pane = Pane(window);
  // Selected before the focus comes, so that the frame's Copy is enabled.
  pane->clearFocus();
  pane->selectAll(true);
  pane->setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  return QApplication::focusWidget() == pane;
}

} // namespace

using MenuMergeTest = FrameTest;

TEST_F(MenuMergeTest, AWindowsEditMenuTakesThePlaceAndTheKeysOfTheFramesWhileItIsActive)
{
  TfrmMain::SetToolWindowFactory(etlSchemaExplorer,
                                 [](TfrmMain &frame) -> TcForm * { return MakeWindow(frame, true); });
  TfrmMain::SetToolWindowFactory(etlSQLConsole,
                                 [](TfrmMain &frame) -> TcForm * { return MakeWindow(frame, false); });
  TcFormSet *workspace = Connect(SqliteDefinition(), DatabasePath(u"menus.db"_s));
  ASSERT_TRUE(workspace);
  TfrmMain &frame = Frame();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  StubToolWindow *own = Window(workspace, etlSchemaExplorer);
  ASSERT_TRUE(own);
  QAction *ownCopy = own->findChild<QAction *>(u"actEditCopy"_s);
  QAction *frameCopy = frame.Action(TfrmMain::actEditCopy);
  int ownCopies = 0;
  int frameCopies = 0;
  QObject::connect(ownCopy, &QAction::triggered, [&] { ++ownCopies; });
  QObject::connect(frameCopy, &QAction::triggered, [&] { ++frameCopies; });
  QClipboard *clipboard = QApplication::clipboard();

  const QStringList frameMenus{"&File", "&Edit", "&View", "&Window", "&Help"};
  const auto expectOwnEdit = [&] {
    EXPECT_EQ(MenuBarTitles(frame), QStringList({"&File", "&Edit", "&View", "&Tools", "&Window", "&Help"}));
    EXPECT_EQ(frame.menuBar()->actions().at(1), own->Menus.first()->menuAction());
    EXPECT_FALSE(frame.ShownFrameMenus().contains(frame.EditMenu()));
  };
  expectOwnEdit();
  ASSERT_TRUE(FocusPane(own));
  ASSERT_TRUE(frameCopy->isEnabled());
  clipboard->clear();
  QTest::keyClick(Pane(own), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), u"select 'own'"_s);
  EXPECT_EQ(ownCopies, 1);
  EXPECT_EQ(frameCopies, 0);

  // A window without an Edit menu of its own: the frame's is back in its
  // place, and with it its keys.
  frame.ToolAction(etlSQLConsole)->trigger();
  QApplication::processEvents();
  StubToolWindow *plain = Window(workspace, etlSQLConsole);
  ASSERT_TRUE(plain);
  EXPECT_EQ(MenuBarTitles(frame), QStringList({"&File", "&Edit", "&View", "&Tools", "&Window", "&Help"}));
  EXPECT_EQ(frame.menuBar()->actions().at(1), frame.EditMenu()->menuAction());
  EXPECT_EQ(frame.ShownFrameMenus().size(), 5);
  ASSERT_TRUE(FocusPane(plain));
  clipboard->clear();
  QTest::keyClick(Pane(plain), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), u"select 'frame'"_s);
  EXPECT_EQ(frameCopies, 1);
  EXPECT_EQ(ownCopies, 1);

  // The SQL log merges nothing: shown, it leaves the bar as it is.
  frame.actViewNavigationExecute();
  QApplication::processEvents();
  EXPECT_TRUE(frame.SQLLog()->isVisible());
  EXPECT_EQ(frame.menuBar()->actions().at(1), frame.EditMenu()->menuAction());
  frame.actViewNavigationExecute();

  frame.MdiArea()->setActiveSubWindow(own->SubWindow());
  QApplication::processEvents();
  expectOwnEdit();

  // The window goes with its menu; the frame's comes back where it was.
  own->SubWindow()->close();
  QTest::qWait(10);
  EXPECT_FALSE(Window(workspace, etlSchemaExplorer));
  EXPECT_EQ(frame.menuBar()->actions().at(1), frame.EditMenu()->menuAction());
  // And so when the last window goes.
  frame.MdiArea()->setActiveSubWindow(plain->SubWindow());
  frame.ToolAction(etlSchemaExplorer)->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(Window(workspace, etlSchemaExplorer));
  EXPECT_FALSE(frame.ShownFrameMenus().contains(frame.EditMenu()));
  plain->SubWindow()->close();
  QTest::qWait(10);
  Window(workspace, etlSchemaExplorer)->SubWindow()->close();
  QTest::qWait(10);
  EXPECT_TRUE(frame.MdiArea()->subWindowList().isEmpty());
  EXPECT_EQ(MenuBarTitles(frame), frameMenus);
}
