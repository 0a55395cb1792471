// Going between the real tool windows of a workspace: every way back to an
// open window makes it the active MDI child, with its menus and tool bar,
// and the window left behind runs its deactivation.
#include "SchemaExplorerWindowTestSupport.h"

#include "ui/SqlEditor.h"
#include "windows/console/SqlConsoleWindow.h"

#include <Qsci/qsciscintilla.h>

#include <QMdiArea>
#include <QMdiSubWindow>

using namespace explorertest;
using namespace Qt::StringLiterals;

namespace {

class ActivationTest : public ExplorerTest
{
protected:
  void SetUp() override
  {
    ExplorerTest::SetUp();
    TfrmQuery::Install();
  }

  // The window the frame shows as active, with its menus and tool bar.
  void ExpectActive(TcFormWindow *window, QToolBar *toolBar, const QList<QMenu *> &menus, const char *step)
  {
    QApplication::processEvents();
    EXPECT_EQ(Frame().MdiArea()->activeSubWindow(), window->SubWindow()) << step;
    EXPECT_EQ(Frame().MergedMenus(), menus) << step;
    EXPECT_TRUE(toolBar && toolBar->isVisible()) << step;
  }
};

} // namespace

TEST_F(ActivationTest, EveryWayBackToAnOpenWindowActivatesIt)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  TcFormSet *workspace = explorer->FormSet();
  // The explorer's status text, to see its deactivation clear it.
  explorer->PageControl()->setCurrentIndex(TfrmData::pgScript);
  explorer->ScriptPane()->setText(u"select 1\nfrom t"_s);
  explorer->ScriptPane()->setFocus();
  explorer->ScriptPane()->setCursorPosition(1, 2);
  QApplication::processEvents();
  ASSERT_FALSE(Frame().PanelText(3).isEmpty());

  // Another window that writes no status of its own: the explorer's
  // deactivation has cleared its text.
  ASSERT_TRUE(workspace->OpenTool(etlQueryBuilder));
  QApplication::processEvents();
  StubToolWindow *builder = Window(workspace, etlQueryBuilder);
  ASSERT_TRUE(builder);
  EXPECT_EQ(Frame().MdiArea()->activeSubWindow(), builder->SubWindow());
  EXPECT_TRUE(Frame().PanelText(3).isEmpty()) << Frame().PanelText(3).toStdString();
  EXPECT_FALSE(Frame().Action(TfrmMain::actFileSave)->isEnabled());

  ASSERT_TRUE(workspace->OpenTool(etlSQLConsole));
  auto *console = dynamic_cast<TfrmQuery *>(workspace->GetFirstForm(etlSQLConsole));
  ASSERT_TRUE(console);
  ExpectActive(console, console->ToolBar(), console->MergedMenus(), "new console");
  EXPECT_FALSE(explorer->ToolBar()->isVisible());
  // The console's loading left no "Initializing Form.." behind.
  EXPECT_EQ(Frame().PanelText(1).trimmed(), QString());

  // The frame's tool button.
  ASSERT_TRUE(Frame().ToolAction(etlSchemaExplorer)->isEnabled());
  Frame().ToolAction(etlSchemaExplorer)->trigger();
  ExpectActive(explorer, explorer->ToolBar(), explorer->MergedMenus(), "tool button");
  EXPECT_FALSE(console->ToolBar()->isVisible());
  EXPECT_TRUE(Frame().Action(TfrmMain::actFileSave)->isEnabled());

  // The open-console item of the Tools menu.
  QMenu *tools = explorer->ToolsMenu();
  emit tools->aboutToShow();
  QAction *item = nullptr;
  for (QAction *entry : tools->actions())
    if (entry->menu())
      for (QAction *sub : entry->menu()->actions())
        if (sub->text() == console->Caption())
          item = sub;
  ASSERT_TRUE(item);
  item->trigger();
  ExpectActive(console, console->ToolBar(), console->MergedMenus(), "Tools menu console item");

  // Alt+1 in the console goes to the open explorer.
  console->SqlEditor()->setFocus();
  QApplication::processEvents();
  QTest::keyClick(console->SqlEditor(), Qt::Key_1, Qt::AltModifier);
  ExpectActive(explorer, explorer->ToolBar(), explorer->MergedMenus(), "Alt+1");

  // Opening the kind again goes to the window as well.
  Frame().MdiArea()->setActiveSubWindow(console->SubWindow());
  ASSERT_TRUE(workspace->OpenTool(etlSchemaExplorer));
  ExpectActive(explorer, explorer->ToolBar(), explorer->MergedMenus(), "OpenTool");
  EXPECT_EQ(workspace->GetFormList(etlSchemaExplorer)->GetCount(), 1);
}

TEST_F(ActivationTest, TheStatusBarShowsTheActiveWindowsOwnTexts)
{
  TfrmData *first = OpenSample(u"first.db"_s);
  ASSERT_TRUE(first);
  const QString firstTitle = first->FormSet()->GetText();
  const QString firstDone = u"Completed Reverse Engineering of '%1'"_s.arg(firstTitle);
  EXPECT_EQ(Frame().PanelText(1).trimmed(), firstDone);

  // A second workspace, and a console in it whose caret shows in panel 3.
  TfrmData *second = OpenSample(u"second.db"_s);
  ASSERT_TRUE(second);
  const QString secondTitle = second->FormSet()->GetText();
  ASSERT_NE(secondTitle, firstTitle);
  EXPECT_EQ(Frame().PanelText(1).trimmed(), u"Completed Reverse Engineering of '%1'"_s.arg(secondTitle));
  ASSERT_TRUE(second->FormSet()->OpenTool(etlSQLConsole));
  auto *console = dynamic_cast<TfrmQuery *>(second->FormSet()->GetFirstForm(etlSQLConsole));
  ASSERT_TRUE(console);
  console->SqlEditor()->setFocus();
  QTest::keyClicks(console->SqlEditor(), u"select 1"_s);
  QApplication::processEvents();
  ASSERT_EQ(Frame().PanelText(3), u"Line 1, Col 9"_s);

  // Back to each explorer: the texts are its own.
  struct Case
  {
    const char *label;
    TfrmData *explorer;
    QString done;
  };
  for (const Case &c : {Case{"first", first, firstDone},
                        Case{"second", second, u"Completed Reverse Engineering of '%1'"_s.arg(secondTitle)},
                        Case{"first again", first, firstDone}}) {
    SCOPED_TRACE(c.label);
    console->ActivateForm();
    QApplication::processEvents();
    ASSERT_EQ(Frame().MdiArea()->activeSubWindow(), console->SubWindow());
    // What another window leaves in the status bar.
    Frame().StatusText(u"Line 1, Col 2"_s);
    Frame().StatusText2(u"Completed Reverse Engineering of 'elsewhere'"_s);
    c.explorer->ActivateForm();
    QApplication::processEvents();
    EXPECT_EQ(Frame().MdiArea()->activeSubWindow(), c.explorer->SubWindow());
    EXPECT_EQ(Frame().PanelText(3), QString());
    EXPECT_EQ(Frame().PanelText(1).trimmed(), c.done);
  }

  // A text loaded into a console that is not the active window leaves the
  // explorer's status alone.
  console->SqlEditor()->setText(u"select 2\nfrom t"_s);
  console->SqlEditor()->setCursorPosition(1, 3);
  QApplication::processEvents();
  EXPECT_EQ(Frame().PanelText(3), QString());
}
