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
