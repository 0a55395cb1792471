// The Schema Explorer on the sample SQLite database: reverse engineering,
// the object tree and its search, the Script, Graph and Alerts pages, handing
// SQL to a console, the text panes, and what the alert worker may and may
// not share with the window.
#include "SchemaExplorerWindowTestSupport.h"

#include "engine/instances/ProcessAlert.h"
#include "engine/instances/SchemaExplorer.h"
#include "foundation/TextRoutines.h"
#include "ui/SqlEditor.h"

#include <Qsci/qsciscintilla.h>

#include <QClipboard>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

using namespace explorertest;
using namespace Qt::StringLiterals;

namespace {

// The sample's foreign keys without an index raise alerts that carry the
// statement that mends them.
QString AlertDefinition()
{
  return ProgramFolder() + u"sqlite.xml"_s;
}

QString ScriptOfChoice(TfrmData *explorer, QTreeWidgetItem *node, const QString &choice)
{
  const QStringList choices = ScriptChoices(explorer->InstanceTree()->MetaData());
  explorer->onScriptMenuClick(int(choices.indexOf(choice)));
  explorer->ObjectTree()->setCurrentItem(node);
  EXPECT_TRUE(WaitUntil([&] { return !explorer->SelectionTimer().isActive(); }));
  QApplication::processEvents();
  return explorer->ScriptPane()->text();
}

bool Focus(QWidget *widget)
{
  widget->window()->activateWindow();
  widget->setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  return QApplication::focusWidget() == widget;
}

} // namespace

TEST_F(ExplorerTest, ReverseEngineeringFillsTheTreeAndComputesTheAlerts)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  const QStringList tree = TreeCaptions(explorer->ObjectTree());
  for (const char *caption : {"SCHEMA", "  main", "    TABLE", "      main.country", "      main.customer",
                              "      main.payment", "    VIEW", "      main.order_summary", "    INDEX",
                              "    TRIGGER", "      main.order_line_take_stock"})
    EXPECT_TRUE(tree.contains(QString::fromUtf8(caption))) << caption;
  // Each table lists its own foreign keys under a category node of its own,
  // as its Script page shows them.
  int keyNodes = 0;
  for (QTreeWidgetItemIterator it(explorer->ObjectTree()); *it; ++it) {
    if ((*it)->text(0) != u"FOREIGNKEY"_s)
      continue;
    ++keyNodes;
    const QString table = (*it)->parent()->text(0).mid(5); // after "main."
    ASSERT_GT((*it)->childCount(), 0) << table.toStdString();
    for (int i = 0; i < (*it)->childCount(); ++i)
      EXPECT_TRUE((*it)->child(i)->text(0).startsWith(table + u" ("_s))
          << table.toStdString() << ": " << (*it)->child(i)->text(0).toStdString();
  }
  EXPECT_EQ(tree.count(u"        FOREIGNKEY"_s), keyNodes);
  EXPECT_GT(keyNodes, 1);

  EXPECT_EQ(explorer->BusyCount(), 0);
  EXPECT_EQ(explorer->OpenMode(), efmConnect);
  EXPECT_TRUE(explorer->FileName().isEmpty());
  EXPECT_EQ(explorer->AlertPage()->AlertCount(), 6);
  QTabWidget *pages = explorer->PageControl();
  EXPECT_TRUE(pages->isTabVisible(TfrmData::pgGraph));
  EXPECT_TRUE(pages->isTabVisible(TfrmData::pgAlerts));
  EXPECT_FALSE(pages->isTabVisible(TfrmData::pgErrors));
  // Once the alerts are shown the first visible page of Graph, Script and
  // Alerts is the active one.
  EXPECT_EQ(pages->currentIndex(), TfrmData::pgGraph);
  EXPECT_FALSE(explorer->Graph()->GetIsEmpty());

  TcFormSet *workspace = explorer->FormSet();
  EXPECT_EQ(Frame().PanelText(1), u" Completed Reverse Engineering of '%1'"_s.arg(workspace->GetText()));
  const QString origin = workspace->MetaData()->GetAttributeValue(u"ORIGIN"_s, eakProperty);
  EXPECT_TRUE(origin.contains(DatabasePath(u"sample.db"_s))) << origin.toStdString();
  EXPECT_TRUE(QFile::exists(workspace->Connection()->GetCrypticFileName()));

  // The window's menus join the frame's menu bar. Without a selection only
  // the commands that need none are on; export and import are not built.
  QStringList merged;
  for (QMenu *menu : Frame().MergedMenus())
    merged.append(menu->title());
  EXPECT_EQ(merged, (QStringList{u"&Edit"_s, u"&Tools"_s, u"&Objects"_s, u"Act&ion"_s, u"F&avorites"_s}));
  for (const TfrmData::TeAction id :
       {TfrmData::actRefresh, TfrmData::actObjectEdit, TfrmData::actObjectDrop, TfrmData::actViewContent})
    EXPECT_FALSE(explorer->Action(id)->isEnabled()) << id;
  for (const TfrmData::TeAction id :
       {TfrmData::actObjectCreate, TfrmData::actTranslate, TfrmData::actOptions})
    EXPECT_TRUE(explorer->Action(id)->isEnabled()) << id;
  // The definition can read table rows, so the content wizards are offered.
  EXPECT_TRUE(explorer->Action(TfrmData::actExport)->isEnabled());
  EXPECT_TRUE(explorer->Action(TfrmData::actImport)->isEnabled());
  EXPECT_EQ(explorer->Action(TfrmData::actObjectEdit)->shortcut(), QKeySequence(Qt::Key_F2));
  EXPECT_EQ(explorer->Action(TfrmData::actObjectDrop)->shortcut(), QKeySequence(Qt::Key_Delete));
  EXPECT_EQ(explorer->Action(TfrmData::actRefresh)->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_FALSE(explorer->ActionMenu()->menuAction()->isEnabled());
  // The Tools menu holds the workspace's tools before the window's own items.
  const QList<QAction *> tools = explorer->ToolsMenu()->actions();
  ASSERT_GE(tools.size(), 4);
  EXPECT_EQ(tools.last()->text(), u"Tra&nslate"_s);
  EXPECT_TRUE(TcFormSet::HasMenuTag(tools.first()));
}

TEST_F(ExplorerTest, SelectingAnObjectNamesItsEditAndDropCommands)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  QTreeWidget *tree = explorer->ObjectTree();
  tree->setCurrentItem(FindNode(tree, u"main.customer"_s));
  EXPECT_EQ(explorer->Action(TfrmData::actObjectEdit)->text(), u"E&dit 'Table'"_s);
  EXPECT_EQ(explorer->Action(TfrmData::actObjectDrop)->text(), u"D&rop 'Table'"_s);
  EXPECT_EQ(explorer->Action(TfrmData::actObjectEdit)->toolTip(), u"Edit 'Table'"_s);
  tree->setCurrentItem(FindNode(tree, u"INDEX"_s));
  EXPECT_EQ(explorer->Action(TfrmData::actObjectDrop)->text(), u"D&rop 'Index'"_s);
  tree->setCurrentItem(nullptr);
  explorer->SetState();
  EXPECT_EQ(explorer->Action(TfrmData::actObjectEdit)->text(), u"E&dit Object"_s);

  // Expand and Collapse work on the selected node and everything below it.
  QTreeWidgetItem *schema = FindNode(tree, u"SCHEMA"_s);
  tree->setCurrentItem(schema);
  explorer->onCollapse();
  EXPECT_FALSE(schema->isExpanded());
  EXPECT_TRUE(explorer->Action(TfrmData::actExpand)->isEnabled());
  EXPECT_FALSE(explorer->Action(TfrmData::actCollapse)->isEnabled());
  explorer->onExpand();
  EXPECT_TRUE(FindNode(tree, u"main.customer"_s)->isExpanded());
  EXPECT_FALSE(explorer->Action(TfrmData::actExpand)->isEnabled());
  EXPECT_TRUE(explorer->Action(TfrmData::actCollapse)->isEnabled());
  explorer->onCollapse();
  EXPECT_FALSE(FindNode(tree, u"main.customer"_s)->isExpanded());
}

TEST_F(ExplorerTest, SearchingTheTree)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  QTreeWidget *tree = explorer->ObjectTree();
  QLineEdit *search = explorer->SearchEdit();
  const auto selected = [tree]() -> QString {
    QTreeWidgetItem *item = tree->currentItem();
    return item && item->isSelected() ? item->text(0) : u"(none)"_s;
  };

  // Only the first node holds this text: with no selection it is found.
  QTest::keyClicks(search, u"sche"_s);
  EXPECT_EQ(selected(), u"SCHEMA"_s);

  // Typing starts again from the top, matching ignoring case.
  search->clear();
  QTest::keyClicks(search, u"Cust"_s);
  EXPECT_EQ(selected(), u"main.customer"_s);
  // ">>" goes on after the selection, into collapsed parts too.
  explorer->SearchButton()->click();
  EXPECT_EQ(selected(), u"customer (country_code) to country"_s);
  explorer->SearchButton()->click();
  EXPECT_EQ(selected(), u"address (customer_id) to customer"_s);
  // Past the last match it starts over at the top.
  tree->setCurrentItem(FindNode(tree, u"main.customer_order_date_ix"_s));
  explorer->SearchButton()->click();
  EXPECT_EQ(selected(), u"main.customer"_s);

  // No match: the selection stays.
  search->setText(u"no such object"_s);
  explorer->SearchButton()->click();
  EXPECT_EQ(selected(), u"main.customer"_s);
  // Typing deselects first; an empty text selects nothing.
  search->selectAll();
  QTest::keyClick(search, Qt::Key_Backspace);
  EXPECT_TRUE(search->text().isEmpty());
  EXPECT_EQ(selected(), u"(none)"_s);
}

TEST_F(ExplorerTest, ScriptPageForATableAndForACategory)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  QTreeWidget *tree = explorer->ObjectTree();
  explorer->PageControl()->setCurrentIndex(TfrmData::pgScript);

  // The script choices: the definition's script types, then the documents,
  // the same in the menu and the pane's popup, the first one marked.
  const QStringList choices = ScriptChoices(explorer->InstanceTree()->MetaData());
  ASSERT_GE(choices.size(), 3);
  QStringList menu;
  for (QAction *item : explorer->ScriptMenu()->actions())
    menu.append(item->text());
  EXPECT_EQ(menu, choices);
  EXPECT_EQ(explorer->ScriptPopup()->actions().at(choices.size() - 1)->text(), choices.last());
  EXPECT_TRUE(explorer->ScriptPopup()->actions().first()->isChecked());
  EXPECT_EQ(explorer->GetScriptSelection(), choices.first());

  const QString table = ScriptOfChoice(explorer, FindNode(tree, u"main.customer"_s), u"CREATE"_s);
  EXPECT_TRUE(table.startsWith(u"CREATE TABLE \"main\".\"customer\" ("_s)) << table.toStdString();
  EXPECT_EQ(table.count(u"CREATE TABLE"_s), 1);
  EXPECT_TRUE(explorer->Action(TfrmData::actExecute)->isEnabled());

  // A category: every table, each after the tables it refers to.
  const QString all = ScriptOfChoice(explorer, FindNode(tree, u"TABLE"_s), u"CREATE"_s);
  EXPECT_EQ(all.count(u"CREATE TABLE"_s), 10);
  const auto at = [&all](const char *name) {
    return all.indexOf(u"CREATE TABLE \"main\".\"%1\" ("_s.arg(QLatin1String(name)));
  };
  EXPECT_LT(at("country"), at("customer"));
  EXPECT_LT(at("customer"), at("address"));
  EXPECT_LT(at("customer_order"), at("order_line"));
  EXPECT_LT(at("product"), at("order_line"));

  // The documents: the instance's own data, and its definition.
  const QString data = ScriptOfChoice(explorer, FindNode(tree, u"main.country"_s), InstanceDataXmlChoice);
  EXPECT_TRUE(data.startsWith(u'<')) << data.toStdString();
  EXPECT_TRUE(data.contains(u"country"_s));
  const QString definition = ScriptOfChoice(explorer, FindNode(tree, u"main.country"_s), MetaDataXmlChoice);
  EXPECT_TRUE(definition.contains(u"<OBJECT NAME=\"TABLE\""_s)) << definition.left(200).toStdString();
  EXPECT_TRUE(explorer->ScriptMenu()->actions().last()->isChecked());
  EXPECT_TRUE(explorer->ScriptPopup()->actions().at(choices.size() - 1)->isChecked());

  // Execute hands the selection, or the whole text, to a console.
  ScriptOfChoice(explorer, FindNode(tree, u"main.customer"_s), u"CREATE"_s);
  QsciScintilla *pane = explorer->ScriptPane();
  pane->setSelection(0, 0, 0, 6);
  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  explorer->Action(TfrmData::actExecute)->trigger();
  pane->setSelection(-1, -1, -1, -1);
  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  explorer->Action(TfrmData::actExecute)->trigger();
  StubToolWindow *console = Window(explorer->FormSet(), etlSQLConsole);
  ASSERT_TRUE(console);
  ASSERT_EQ(console->Received.size(), 2);
  EXPECT_EQ(console->Received.at(0).Sql, u"CREATE"_s);
  EXPECT_EQ(console->Received.at(1).Sql, table);
}

TEST_F(ExplorerTest, TwoQuickSelectionsOnTheScriptPageBuildOneScript)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  QTreeWidget *tree = explorer->ObjectTree();
  explorer->PageControl()->setCurrentIndex(TfrmData::pgScript);
  Pause(TfrmData::ScriptDelay + 100);
  explorer->ScriptPane()->clear();
  QStringList shown;
  QObject::connect(explorer->ScriptPane(), &QsciScintilla::textChanged, explorer->ScriptPane(),
                   [&] { shown.append(explorer->ScriptPane()->text()); });

  tree->setCurrentItem(FindNode(tree, u"main.country"_s));
  Pause(TfrmData::ScriptDelay / 3);
  tree->setCurrentItem(FindNode(tree, u"main.product"_s));
  Pause(TfrmData::ScriptDelay / 3);
  EXPECT_TRUE(explorer->ScriptPane()->text().isEmpty());
  ASSERT_TRUE(WaitUntil([&] { return !explorer->ScriptPane()->text().isEmpty(); }, 3000));
  Pause(TfrmData::ScriptDelay + 100);
  EXPECT_TRUE(explorer->ScriptPane()->text().startsWith(u"CREATE TABLE \"main\".\"product\""_s));
  for (const QString &text : shown)
    EXPECT_FALSE(text.contains(u"\"country\" ("_s)) << text.toStdString();
}

TEST_F(ExplorerTest, TheGraphFollowsShowGraphExactly)
{
  Frame().Preferences()->SetPrefValue(u"Show Graph"_s, u"true"_s);
  TfrmData *hidden = OpenSample(u"one.db"_s);
  ASSERT_TRUE(hidden);
  EXPECT_FALSE(hidden->PageControl()->isTabVisible(TfrmData::pgGraph));
  // No graph document is built at all.
  EXPECT_TRUE(hidden->Graph()->GetIsEmpty());
  EXPECT_EQ(hidden->PageControl()->currentIndex(), TfrmData::pgScript);

  Frame().Preferences()->SetPrefValue(u"Show Graph"_s, u"TRUE"_s);
  TfrmData *explorer = OpenSample(u"two.db"_s);
  ASSERT_TRUE(explorer);
  ASSERT_TRUE(explorer->PageControl()->isTabVisible(TfrmData::pgGraph));
  ASSERT_EQ(explorer->PageControl()->currentIndex(), TfrmData::pgGraph);
  TcGraph &graph = explorer->Graph()->Graph();
  EXPECT_GE(graph.Nodes().GetCount(), 2);

  // The tree selection selects the object's graph node, and a graph node
  // selects its tree node.
  QTreeWidget *tree = explorer->ObjectTree();
  QTreeWidgetItem *customer = FindNode(tree, u"main.customer"_s);
  auto *instance = dynamic_cast<TcData *>(TfrmData::NodeData(customer));
  ASSERT_TRUE(instance);
  tree->setCurrentItem(customer);
  QApplication::processEvents();
  TcNode *node = graph.FindNodeByCode(instance->GetTag());
  ASSERT_TRUE(node);
  EXPECT_EQ(node->ColorIndex, 1);
  tree->setCurrentItem(FindNode(tree, u"main.country"_s));
  explorer->GraphNodeSelected(instance->GetTag());
  EXPECT_EQ(tree->currentItem(), customer);
  explorer->GraphNodeSelected(-42);
  EXPECT_FALSE(tree->currentItem());

  // Continue Draw runs the layout again over the same graph.
  ASSERT_TRUE(ClickMenuItem(Frame(), {u"Objects"_s, u"Graph"_s, u"Continue Draw"_s}));
  EXPECT_EQ(graph.FindNodeByCode(instance->GetTag()), node);
  EXPECT_FALSE(explorer->Action(TfrmData::actGraph3D)->isEnabled());
  EXPECT_TRUE(explorer->Action(TfrmData::actGraph2D)->isChecked());
}

TEST_F(ExplorerTest, AnEmptyDatabaseOpensWithoutAGraph)
{
  // A graph without nodes: the layout has nothing to place and ends.
  TfrmData *explorer = Explorer(ConnectTo(SqliteDefinition(), ConnectionString(DatabasePath(u"empty.db"_s))));
  ASSERT_TRUE(explorer);
  ASSERT_TRUE(WaitIdle(explorer));
  EXPECT_EQ(TreeCaptions(explorer->ObjectTree()), (QStringList{u"SCHEMA"_s, u"  main"_s}));
  EXPECT_FALSE(explorer->PageControl()->isTabVisible(TfrmData::pgGraph));
  EXPECT_FALSE(explorer->PageControl()->isTabVisible(TfrmData::pgAlerts));
  EXPECT_EQ(explorer->PageControl()->currentIndex(), TfrmData::pgScript);
}

TEST_F(ExplorerTest, AnAlertShowsItsDetailAndExecuteSendsItsStatementToAConsole)
{
  const QString database = testenv::makeSampleDatabase(DatabasePath(u"sample.db"_s));
  TcFormSet *workspace = ConnectTo(AlertDefinition(), ConnectionString(database));
  TfrmData *explorer = Explorer(workspace);
  ASSERT_TRUE(explorer);
  ASSERT_TRUE(WaitIdle(explorer));
  ASSERT_EQ(explorer->AlertPage()->AlertCount(), 6);
  explorer->PageControl()->setCurrentIndex(TfrmData::pgAlerts);
  EXPECT_FALSE(explorer->Action(TfrmData::actExecute)->isEnabled());

  QTreeWidget *alerts = explorer->AlertPage()->List();
  alerts->setCurrentItem(alerts->topLevelItem(0));
  QApplication::processEvents();
  TcRuleResult *alert = explorer->AlertPage()->SelectedAlert();
  ASSERT_TRUE(alert);
  // The alerted object is selected in the tree, and the detail shows the
  // rule's text and statement.
  QTreeWidgetItem *node = explorer->ObjectTree()->currentItem();
  ASSERT_TRUE(node);
  EXPECT_EQ(TfrmData::NodeData(node), alert->Instance()->GetDisplayObject());
  const QString detail = explorer->AlertPage()->DetailText();
  EXPECT_TRUE(detail.contains(u"Index the key of "_s)) << detail.toStdString();
  EXPECT_TRUE(detail.contains(u"CREATE INDEX "_s)) << detail.toStdString();
  EXPECT_TRUE(explorer->Action(TfrmData::actExecute)->isEnabled());

  const QString sql = GetAlertText(alert, eatSQL, nullptr);
  ASSERT_TRUE(sql.startsWith(u"CREATE INDEX "_s)) << sql.toStdString();
  TcPrompt::ClearRecords();
  TcPrompt::QueueAnswer(TePromptAnswer::No);
  explorer->Action(TfrmData::actExecute)->trigger();
  EXPECT_FALSE(Window(workspace, etlSQLConsole));
  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  explorer->Action(TfrmData::actExecute)->trigger();
  ASSERT_EQ(TcPrompt::Records().size(), 2);
  EXPECT_EQ(TcPrompt::Records().at(0).Text, u"Execute SQL Statement?\r\n"_s + sql);
  EXPECT_EQ(TcPrompt::Records().at(0).Caption, u"Information"_s);
  EXPECT_EQ(TcPrompt::Records().at(0).Icon, TePromptIcon::Warning);
  StubToolWindow *console = Window(workspace, etlSQLConsole);
  ASSERT_TRUE(console);
  ASSERT_EQ(console->Received.size(), 1);
  EXPECT_EQ(console->Received.first().Sql, sql);
  EXPECT_FALSE(console->Received.first().NoRun);

  // Execute All asks for each alert in list order: Yes sends, No goes on,
  // Cancel stops.
  explorer->ActivateForm();
  explorer->PageControl()->setCurrentIndex(TfrmData::pgAlerts);
  const QList<TcRuleResult *> listed = explorer->AlertPage()->AlertsInListOrder();
  TcPrompt::ClearRecords();
  for (TePromptAnswer answer : {TePromptAnswer::No, TePromptAnswer::Yes, TePromptAnswer::Cancel})
    TcPrompt::QueueAnswer(answer);
  explorer->Action(TfrmData::actExecuteAll)->trigger();
  ASSERT_EQ(TcPrompt::Records().size(), 3);
  EXPECT_EQ(TcPrompt::Records().at(2).Buttons, TePromptButtons::YesNoCancel);
  ASSERT_EQ(console->Received.size(), 2);
  EXPECT_EQ(console->Received.last().Sql, GetAlertText(listed.at(1), eatSQL, nullptr));
}

TEST_F(ExplorerTest, TheAlertReportGoesToTheClipboard)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  QApplication::clipboard()->setText(u"before"_s);
  TcPrompt::ClearRecords();
  explorer->Action(TfrmData::actAlertsCopy)->trigger();
  const QString report = QApplication::clipboard()->text();
  EXPECT_EQ(report, GetAlertReport(explorer->InstanceTree()));
  const QStringList lines = report.split(u"\r\n"_s, Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 6);
  for (const QString &line : lines) {
    EXPECT_EQ(line.count(u'\t'), 2) << line.toStdString();
    EXPECT_TRUE(line.startsWith(u"Warning\t"_s)) << line.toStdString();
  }
  ASSERT_EQ(TcPrompt::Records().size(), 1);
  EXPECT_EQ(TcPrompt::Records().first().Text, u"The Alert Report was successfuly sent to the clipboard."_s);
  EXPECT_EQ(TcPrompt::Records().first().Icon, TePromptIcon::Information);

  // A database without alerts reports nothing, and says so all the same.
  const QString plain = DatabasePath(u"plain.db"_s);
  Execute(ConnectionString(plain), {u"create table t (id integer primary key)"_s});
  TfrmData *quiet = Explorer(ConnectTo(SqliteDefinition(), ConnectionString(plain)));
  ASSERT_TRUE(quiet);
  ASSERT_TRUE(WaitIdle(quiet));
  EXPECT_FALSE(quiet->PageControl()->isTabVisible(TfrmData::pgAlerts));
  TcPrompt::ClearRecords();
  quiet->Action(TfrmData::actAlertsCopy)->trigger();
  EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
  EXPECT_EQ(TcPrompt::Records().size(), 1);
}

TEST_F(ExplorerTest, ReadOnlyPanesLeaveTheClipboardAlone)
{
  const QString database = testenv::makeSampleDatabase(DatabasePath(u"sample.db"_s));
  TfrmData *explorer = Explorer(ConnectTo(AlertDefinition(), ConnectionString(database)));
  ASSERT_TRUE(explorer);
  ASSERT_TRUE(WaitIdle(explorer));
  explorer->PageControl()->setCurrentIndex(TfrmData::pgAlerts);
  QTreeWidget *alerts = explorer->AlertPage()->List();
  alerts->setCurrentItem(alerts->topLevelItem(0));
  QApplication::processEvents();
  const QString detail = explorer->AlertPage()->DetailText();
  ASSERT_FALSE(detail.isEmpty());

  // The detail pane: Cut, Paste and Undo have nothing to act on.
  ASSERT_TRUE(Focus(explorer->AlertPage()->Details()));
  QClipboard *clipboard = QApplication::clipboard();
  for (TfrmData::TeClipboardAction action : {TfrmData::ecbCut, TfrmData::ecbPaste, TfrmData::ecbUndo}) {
    clipboard->setText(u"kept"_s);
    explorer->ClipboardAction(action);
    EXPECT_EQ(clipboard->text(), u"kept"_s) << int(action);
    EXPECT_EQ(explorer->AlertPage()->DetailText(), detail);
  }
  // So from the keyboard too, where Copy takes the whole detail.
  QTextEdit *details = explorer->AlertPage()->Details();
  for (Qt::Key key : {Qt::Key_X, Qt::Key_V, Qt::Key_Z}) {
    clipboard->setText(u"kept"_s);
    QTest::keyClick(details, key, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), u"kept"_s) << int(key);
  }
  QTest::keyClick(details, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), detail);
  clipboard->setText(u"kept"_s);
  explorer->ClipboardAction(TfrmData::ecbCopy);
  EXPECT_EQ(clipboard->text(), detail);

  // The Script pane: a selection can be copied, never cut, and nothing is
  // pasted into it.
  explorer->PageControl()->setCurrentIndex(TfrmData::pgScript);
  QTreeWidget *tree = explorer->ObjectTree();
  const QString script = ScriptOfChoice(explorer, FindNode(tree, u"main.country"_s), u"CREATE"_s);
  ASSERT_FALSE(script.isEmpty());
  QsciScintilla *pane = explorer->ScriptPane();
  ASSERT_TRUE(Focus(pane));
  pane->setSelection(0, 0, 0, 6);
  explorer->SetState();
  EXPECT_TRUE(explorer->Action(TfrmData::actEditCopy)->isEnabled());
  EXPECT_FALSE(explorer->Action(TfrmData::actEditCut)->isEnabled());
  clipboard->setText(u"kept"_s);
  EXPECT_FALSE(explorer->Action(TfrmData::actEditPaste)->isEnabled());
  explorer->ClipboardAction(TfrmData::ecbCut);
  explorer->ClipboardAction(TfrmData::ecbPaste);
  EXPECT_EQ(pane->text(), script);
  EXPECT_EQ(clipboard->text(), u"kept"_s);
  explorer->ClipboardAction(TfrmData::ecbCopy);
  EXPECT_EQ(clipboard->text(), u"CREATE"_s);
  explorer->ClipboardAction(TfrmData::ecbSelectAll);
  explorer->ClipboardAction(TfrmData::ecbCopy);
  EXPECT_EQ(clipboard->text(), script);
}

TEST_F(ExplorerTest, FindSearchesTheScriptPane)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  explorer->PageControl()->setCurrentIndex(TfrmData::pgScript);
  const QString script = ScriptOfChoice(explorer, FindNode(explorer->ObjectTree(), u"TABLE"_s), u"CREATE"_s);
  ASSERT_FALSE(script.isEmpty());
  QsciScintilla *pane = explorer->ScriptPane();
  ASSERT_TRUE(Focus(pane));
  explorer->SetState();
  EXPECT_TRUE(explorer->Action(TfrmData::actEditFind)->isEnabled());
  EXPECT_FALSE(explorer->Action(TfrmData::actEditFindNext)->isEnabled());

  // The selection becomes the find text.
  const int second = int(script.indexOf(u"REFERENCES"_s));
  ASSERT_GT(second, 0);
  EditorSelectIndexes(pane, second, second + 10);
  explorer->Action(TfrmData::actEditFind)->trigger();
  TcFindDialog *find = explorer->FindDialog();
  ASSERT_TRUE(find);
  EXPECT_TRUE(find->isVisible());
  EXPECT_EQ(find->FindText(), u"REFERENCES"_s);

  // The first search starts at the top, the next ones at the caret.
  find->FindNextButton()->click();
  int start = 0;
  int end = 0;
  EditorSelectionIndexes(pane, start, end);
  EXPECT_EQ(start, second);
  EXPECT_EQ(pane->selectedText(), u"REFERENCES"_s);
  explorer->onFindNext();
  EditorSelectionIndexes(pane, start, end);
  const int third = int(script.indexOf(u"REFERENCES"_s, second + 1));
  EXPECT_EQ(start, third);
  ASSERT_TRUE(Focus(pane));
  explorer->SetState();
  EXPECT_TRUE(explorer->Action(TfrmData::actEditFindNext)->isEnabled());

  // Find again starts over at the top.
  explorer->Action(TfrmData::actEditFind)->trigger();
  EXPECT_EQ(find->FindText(), u"REFERENCES"_s);
  find->FindNextButton()->click();
  EditorSelectionIndexes(pane, start, end);
  EXPECT_EQ(start, second);
}

TEST_F(ExplorerTest, TheCaretPositionShowsInTheStatusBar)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  explorer->PageControl()->setCurrentIndex(TfrmData::pgScript);
  ScriptOfChoice(explorer, FindNode(explorer->ObjectTree(), u"main.customer"_s), u"CREATE"_s);
  QsciScintilla *pane = explorer->ScriptPane();
  pane->setCursorPosition(2, 3);
  QApplication::processEvents();
  EXPECT_EQ(Frame().PanelText(3), u"Line 3, Col 4"_s);
  // Columns count characters, not the editor's UTF-8 bytes.
  pane->setText(u"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1 x"_s);
  pane->SendScintilla(QsciScintilla::SCI_GOTOPOS, EditorPositionFromIndex(pane, 7));
  QApplication::processEvents();
  EXPECT_EQ(Frame().PanelText(3), u"Line 1, Col 8"_s);
  // Changing the page clears it.
  explorer->PageControl()->setCurrentIndex(TfrmData::pgGraph);
  EXPECT_TRUE(Frame().PanelText(3).isEmpty());
}

TEST_F(ExplorerTest, ClosingIsRefusedWhileTheWindowIsBusy)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  const QPointer<TfrmData> window(explorer);
  const QString refusal = u"Alert Computation is in progres. This window cannot be closed at this time."_s;

  explorer->AdjustBusy(+1);
  TcPrompt::ClearRecords();
  EXPECT_FALSE(explorer->CloseWindow());
  QApplication::processEvents();
  ASSERT_TRUE(window);
  ASSERT_EQ(TcPrompt::Records().size(), 1);
  EXPECT_EQ(TcPrompt::Records().first().Text, refusal);
  EXPECT_EQ(TcPrompt::Records().first().Caption, u"Information"_s);
  EXPECT_EQ(TcPrompt::Records().first().Icon, TePromptIcon::Warning);
  explorer->AdjustBusy(-1);

  // A running computation: the list is emptied when it starts, closing is
  // refused until the alerts are shown again.
  explorer->GetAlerts();
  EXPECT_TRUE(explorer->AlertsRunning());
  EXPECT_EQ(explorer->BusyCount(), 1);
  EXPECT_EQ(explorer->AlertPage()->AlertCount(), 0);
  EXPECT_FALSE(explorer->CloseWindow());
  ASSERT_TRUE(window);
  EXPECT_EQ(PromptsStartingWith(refusal), 2);
  ASSERT_TRUE(WaitIdle(explorer));
  EXPECT_EQ(explorer->AlertPage()->AlertCount(), 6);
  EXPECT_TRUE(explorer->CloseWindow());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(window);
}

// The computed alerts are listed in steps (one instance a step here): the
// window stays busy until the list is complete, and then shows what one fill
// shows. Closing the window or the frame meanwhile is not refused: the list
// goes with the window.
TEST_F(ExplorerTest, TheAlertListFillsInStepsAndClosingMeanwhileIsNotRefused)
{
  const QString refusal = u"Alert Computation is in progres"_s;
  // The computation ends, its alerts are being listed. One pass of the event
  // loop at a time: a longer wait would see the list complete.
  const auto startFilling = [](TfrmData *explorer) {
    explorer->AlertPage()->SetFillStep(0, 1);
    explorer->GetAlerts();
    QElapsedTimer timer;
    timer.start();
    while (explorer->AlertsRunning() && timer.elapsed() < 30000) {
      QApplication::processEvents();
      QThread::msleep(1);
    }
    return !explorer->AlertsRunning() && explorer->AlertPage()->Filling();
  };
  for (const bool frame : {false, true}) {
    SCOPED_TRACE(frame ? "frame" : "window");
    TfrmData *explorer = OpenSample();
    ASSERT_TRUE(explorer);
    const QPointer<TfrmData> window(explorer);
    const int listed = explorer->AlertPage()->AlertCount();
    ASSERT_GT(listed, 0);
    ASSERT_TRUE(FocusObjectTree(explorer));

    ASSERT_TRUE(startFilling(explorer));
    EXPECT_EQ(explorer->BusyCount(), 1);
    EXPECT_LT(explorer->AlertPage()->AlertCount(), listed);
    ASSERT_TRUE(WaitIdle(explorer));
    EXPECT_EQ(explorer->AlertPage()->AlertCount(), listed);
    EXPECT_TRUE(explorer->PageControl()->isTabVisible(TfrmData::pgAlerts));

    ASSERT_TRUE(startFilling(explorer));
    ASSERT_EQ(QApplication::focusWidget(), explorer->ObjectTree());
    TcPrompt::ClearRecords();
    // File > Exit or File > Close, by its key.
    if (frame)
      QTest::keyClick(explorer->ObjectTree(), Qt::Key_F4, Qt::AltModifier);
    else
      QTest::keyClick(explorer->ObjectTree(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(PromptsStartingWith(refusal), 0);
    if (frame) {
      EXPECT_FALSE(Frame().isVisible());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    // Nothing of the fill is left to run.
    Pause(50);
  }
}

TEST_F(ExplorerTest, TheErrorPageWaitsForTheAlertComputation)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  ASSERT_FALSE(explorer->PageControl()->isTabVisible(TfrmData::pgErrors));
  explorer->GetAlerts();
  ASSERT_TRUE(explorer->AlertsRunning());
  // The worker may add messages while it runs: they are not read meanwhile.
  explorer->FormSet()->MetaData()->AddMessage(emlWarning, u"noted while computing"_s, {});
  explorer->ShowErrors();
  EXPECT_EQ(explorer->ErrorPage()->MessageCount(), 0);
  ASSERT_TRUE(WaitIdle(explorer));
  EXPECT_EQ(explorer->ErrorPage()->MessageCount(), 1);
  EXPECT_TRUE(explorer->PageControl()->isTabVisible(TfrmData::pgErrors));
}

TEST_F(ExplorerTest, AClosingFrameCancelsTheAlertComputation)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  const QPointer<TfrmData> window(explorer);
  explorer->GetAlerts();
  ASSERT_TRUE(explorer->AlertsRunning());
  TcPrompt::ClearRecords();
  EXPECT_TRUE(Frame().close());
  EXPECT_EQ(PromptsStartingWith(u"Alert Computation"_s), 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(window);
}

TEST_F(ExplorerTest, AFrameFreedDuringTheAlertComputationJoinsTheWorkerFirst)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  explorer->GetAlerts();
  ASSERT_TRUE(explorer->AlertsRunning());
  // The test's end frees the frame without a close event: its workspaces go,
  // definitions included, while the worker still holds the trees. The window
  // cancels and joins it before the workspace goes on.
}

TEST_F(ExplorerTest, TheWindowsKeysWorkInsideIt)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  explorer->PageControl()->setCurrentIndex(TfrmData::pgScript);
  ScriptOfChoice(explorer, FindNode(explorer->ObjectTree(), u"main.customer"_s), u"CREATE"_s);
  QsciScintilla *pane = explorer->ScriptPane();
  ASSERT_TRUE(Focus(pane));
  pane->setSelection(0, 0, 0, 6);
  QTest::keyClick(pane, Qt::Key_F, Qt::ControlModifier);
  TcFindDialog *find = explorer->FindDialog();
  ASSERT_TRUE(find);
  EXPECT_EQ(find->FindText(), u"CREATE"_s);
  ASSERT_TRUE(Focus(pane));
  pane->setCursorPosition(0, 0);
  QTest::keyClick(pane, Qt::Key_F3);
  QApplication::processEvents();
  EXPECT_EQ(pane->selectedText(), u"CREATE"_s);

  // The window's Edit menu stands in for the frame's: its keys are the
  // window's alone, and they work without the menu being open.
  TfrmMain &frame = Frame();
  EXPECT_FALSE(frame.ShownFrameMenus().contains(frame.EditMenu()));
  int ownCopies = 0;
  int frameCopies = 0;
  QObject::connect(explorer->Action(TfrmData::actEditCopy), &QAction::triggered, [&] { ++ownCopies; });
  QObject::connect(frame.Action(TfrmMain::actEditCopy), &QAction::triggered, [&] { ++frameCopies; });
  QClipboard *clipboard = QApplication::clipboard();
  clipboard->setText(u"kept"_s);
  ASSERT_TRUE(Focus(pane));
  const QString script = pane->text();
  // The pane is read-only: Cut and Paste leave it and the clipboard alone.
  pane->setSelection(0, 0, 0, 6);
  for (Qt::Key key : {Qt::Key_X, Qt::Key_V})
    QTest::keyClick(pane, key, Qt::ControlModifier);
  EXPECT_EQ(pane->text(), script);
  EXPECT_EQ(clipboard->text(), u"kept"_s);
  pane->setSelection(0, 0, 0, 6);
  QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), u"CREATE"_s);
  EXPECT_EQ(ownCopies, 1);
  EXPECT_EQ(frameCopies, 0);
  QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), script);
  EXPECT_EQ(ownCopies, 2);
}

TEST_F(ExplorerTest, ATranslationBuildsTheTreeInAnotherDefinition)
{
  TfrmData *source = OpenSample();
  ASSERT_TRUE(source);
  TfrmMain &frame = Frame();
  auto *workspace = new TcFormSet(frame.FormSetList());
  workspace->SetPreferences(frame.Preferences());
  workspace->SetAlertImageList(&frame.AlertImageList());
  workspace->Connection()->SetMetaFile(ProgramFolder() + u"postgresql.xml"_s);
  workspace->SetTranslateSource(source->InstanceTree());
  frame.FormSetList()->Add(workspace);
  ASSERT_TRUE(workspace->OpenForm(etlSchemaExplorer, &frame, efmTranslate, {}));
  TfrmData *translated = Explorer(workspace);
  ASSERT_TRUE(translated);
  ASSERT_TRUE(WaitIdle(translated));
  EXPECT_EQ(translated->OpenMode(), efmTranslate);
  // SQLite's main schema stands for PostgreSQL's public.
  EXPECT_TRUE(FindNode(translated->ObjectTree(), u"public.customer"_s))
      << TreeCaptions(translated->ObjectTree()).join(u'\n').toStdString();
  EXPECT_FALSE(translated->ExportEnabled());
  EXPECT_EQ(frame.PanelText(1), u" Completed Translation of '%1'"_s.arg(workspace->GetText()));
  // Nothing was read from a database, so there is no cache to write.
  EXPECT_FALSE(translated->SaveCache());
}

// The graph's panels stay apart: after the first layout, after F5 on the
// tables (the tables come back as new nodes) and after Continue Draw, which
// never makes the picture worse.
TEST_F(ExplorerTest, GraphPanelsStayApartAfterRefreshAndContinueDraw)
{
  Frame().Preferences()->SetPrefValue(u"Show Graph"_s, u"TRUE"_s);
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  ASSERT_EQ(explorer->PageControl()->currentIndex(), TfrmData::pgGraph);
  const auto laidOut = [explorer] {
    return WaitUntil([explorer] { return explorer->BusyCount() == 0 && !explorer->GraphLayoutRunning(); });
  };
  ASSERT_TRUE(laidOut());
  TcGraph &graph = explorer->Graph()->Graph();
  ASSERT_GE(graph.Nodes().GetCount(), 4);
  EXPECT_EQ(graph.CountOverlaps(), 0) << "first layout";

  Frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
  QTreeWidget *tree = explorer->ObjectTree();
  ASSERT_TRUE(ClickNode(tree, FindNode(tree, u"TABLE"_s)));
  const QStringList before = TreeCaptions(tree);
  for (int refresh = 0; refresh < 3; ++refresh) {
    QTest::keyClick(tree, Qt::Key_F5);
    ASSERT_TRUE(laidOut());
    EXPECT_EQ(TreeCaptions(tree), before);
    EXPECT_EQ(graph.CountOverlaps(), 0) << "refresh " << refresh;
  }

  for (int draw = 0; draw < 3; ++draw) {
    const std::pair<int, int> shown{graph.CountOverlaps(), graph.CountCrossings()};
    // Objects > Graph > Continue Draw, clicked.
    ASSERT_TRUE(ClickMenuItem(Frame(), {u"Objects"_s, u"Graph"_s, u"Continue Draw"_s}));
    ASSERT_TRUE(laidOut());
    EXPECT_EQ(graph.CountOverlaps(), 0) << "continue draw " << draw;
    EXPECT_LE((std::pair{graph.CountOverlaps(), graph.CountCrossings()}), shown) << "continue draw " << draw;
  }
}

// The graph is read, laid out and finished on threads of its own while the
// window answers: closing the window meanwhile ends them with it, and its
// scene follows.
TEST_F(ExplorerTest, ClosingWhileTheGraphIsBuiltEndsItsThreads)
{
  Frame().Preferences()->SetPrefValue(u"Show Graph"_s, u"TRUE"_s);
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  ASSERT_EQ(explorer->PageControl()->currentIndex(), TfrmData::pgGraph);
  ASSERT_TRUE(
      WaitUntil([explorer] { return explorer->BusyCount() == 0 && !explorer->GraphLayoutRunning(); }));
  const QPointer<TfrmData> window(explorer);
  ASSERT_TRUE(FocusObjectTree(explorer));
  ASSERT_TRUE(ClickMenuItem(Frame(), {u"Objects"_s, u"Graph"_s, u"Continue Draw"_s}));
  // Its document is being made, or it is being read or laid out.
  ASSERT_TRUE(explorer->BusyCount() > 0 || explorer->GraphLayoutRunning());
  // File > Close, by its key.
  ASSERT_EQ(QApplication::focusWidget(), explorer->ObjectTree());
  QTest::keyClick(explorer->ObjectTree(), Qt::Key_W, Qt::ControlModifier);
  // A document being made closes the window once it is made.
  EXPECT_TRUE(WaitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !window;
  }));
  // The graph's scene goes afterwards, from the event loop.
  EXPECT_TRUE(WaitUntil([] { return ScenesBeingReleased() == 0; }));
}

// The graph's build lets events through before it asks for the document of
// the tree: a user who leaves its page and comes back meanwhile builds it
// from the inner call, and the outer one then has nothing left to start.
// The window is idle afterwards, its commands enabled, the graph shown.
TEST_F(ExplorerTest, TheGraphPageShownAgainWhileItsGraphIsBuiltLeavesTheWindowIdle)
{
  Frame().Preferences()->SetPrefValue(u"Show Graph"_s, u"TRUE"_s);
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  ASSERT_TRUE(WaitIdle(explorer));
  QTabBar *tabs = explorer->PageControl()->tabBar();
  const auto clickTab = [tabs](int page) {
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
  };
  // On the Script page, Continue Draw leaves the graph due, its document to
  // be made when the page shows.
  clickTab(TfrmData::pgScript);
  ASSERT_EQ(explorer->PageControl()->currentIndex(), TfrmData::pgScript);
  ASSERT_TRUE(FocusObjectTree(explorer));
  ASSERT_TRUE(ClickMenuItem(Frame(), {u"Objects"_s, u"Graph"_s, u"Continue Draw"_s}));
  ASSERT_TRUE(WaitIdle(explorer));

  bool again = false;
  QTimer::singleShot(0, explorer, [&] {
    again = true;
    clickTab(TfrmData::pgScript);
    clickTab(TfrmData::pgGraph);
    // The small sample's document is made by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  clickTab(TfrmData::pgGraph);
  ASSERT_TRUE(again);
  EXPECT_TRUE(
      WaitUntil([explorer] { return explorer->BusyCount() == 0 && !explorer->GraphLayoutRunning(); }, 5000))
      << "busy " << explorer->BusyCount();
  EXPECT_EQ(explorer->PageControl()->currentIndex(), TfrmData::pgGraph);
  EXPECT_GT(explorer->Graph()->Graph().Nodes().GetCount(), 0);
  ASSERT_TRUE(ClickNode(explorer->ObjectTree(), FindNode(explorer->ObjectTree(), u"main.customer"_s)));
  EXPECT_TRUE(explorer->Action(TfrmData::actRefresh)->isEnabled());
}

// Every alert the user clicks on the Alerts page shows what it means in the
// detail pane, also those of the rules that hold only their message.
TEST_F(ExplorerTest, EveryAlertTheUserClicksShowsItsDetail)
{
  const QString database = DatabasePath(u"loose.db"_s);
  Execute(ConnectionString(database), {u"create table loose (a, b int)"_s});
  TfrmData *explorer = Explorer(ConnectTo(SqliteDefinition(), ConnectionString(database)));
  ASSERT_TRUE(explorer);
  ASSERT_TRUE(WaitIdle(explorer));
  const QList<QPair<QString, QString>> shown = ClickEveryAlert(explorer);
  QStringList messages;
  for (const auto &[message, detail] : shown) {
    messages << message;
    EXPECT_FALSE(detail.isEmpty()) << message.toStdString();
  }
  EXPECT_TRUE(messages.contains(u"Table main.loose has no primary key."_s))
      << messages.join(u'\n').toStdString();
  EXPECT_TRUE(messages.contains(u"Column a of main.loose has no type."_s))
      << messages.join(u'\n').toStdString();
}

// A refresh of a category reads its objects again as new nodes; what the
// user had opened below it is open again: here a table and its foreign keys,
// opened with the keyboard, after F5 on the tables.
TEST_F(ExplorerTest, RefreshKeepsWhatWasOpenBelowTheCategoryOpen)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  Frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
  QTreeWidget *tree = explorer->ObjectTree();
  const auto keysOf = [tree](const QString &table) -> QTreeWidgetItem * {
    QTreeWidgetItem *node = FindNode(tree, table);
    for (int i = 0; node && i < node->childCount(); ++i)
      if (node->child(i)->text(0) == u"FOREIGNKEY"_s)
        return node->child(i);
    return nullptr;
  };
  QTreeWidgetItem *table = FindNode(tree, u"main.order_line"_s);
  ASSERT_TRUE(ClickNode(tree, table)) << TreeCaptions(tree).join(u'\n').toStdString();
  QTest::keyClick(tree, Qt::Key_Right);
  ASSERT_TRUE(table->isExpanded());
  QTreeWidgetItem *keys = keysOf(u"main.order_line"_s);
  ASSERT_TRUE(ClickNode(tree, keys)) << TreeCaptions(tree).join(u'\n').toStdString();
  QTest::keyClick(tree, Qt::Key_Right);
  ASSERT_TRUE(keys->isExpanded());
  ASSERT_GT(keys->childCount(), 0);
  const QStringList before = TreeCaptions(tree);

  ASSERT_TRUE(ClickNode(tree, FindNode(tree, u"TABLE"_s)));
  QTest::keyClick(tree, Qt::Key_F5);
  ASSERT_TRUE(WaitIdle(explorer));
  EXPECT_EQ(TreeCaptions(tree), before);
  QTreeWidgetItem *tableAgain = FindNode(tree, u"main.order_line"_s);
  QTreeWidgetItem *keysAgain = keysOf(u"main.order_line"_s);
  ASSERT_TRUE(tableAgain && keysAgain);
  EXPECT_TRUE(tableAgain->isExpanded());
  EXPECT_TRUE(keysAgain->isExpanded());
  // What was closed stays closed.
  EXPECT_FALSE(FindNode(tree, u"main.customer"_s)->isExpanded());
}

// Opening the explorer again leaves the style's pixmap cache as it was: the
// cache keys its drawings (the tree's branch marks, the tool bar's scaled
// icons) by palette and icon, and the new window's tree takes the palette,
// its commands the icons, that the window before had.
TEST_F(ExplorerTest, ANewWindowDrawsWithThePaletteAndIconsOfTheOneBefore)
{
  TfrmData *explorer = OpenSample();
  ASSERT_TRUE(explorer);
  TcFormSet *workspace = explorer->FormSet();
  // A second window keeps the workspace while the explorer is closed.
  ASSERT_TRUE(workspace->OpenTool(etlSQLConsole));
  const qint64 palette = explorer->ObjectTree()->palette().cacheKey();
  const qint64 alertsPalette = explorer->AlertPage()->List()->palette().cacheKey();
  const qint64 icon = explorer->Action(TfrmData::actRefresh)->icon().cacheKey();
  ASSERT_FALSE(explorer->Action(TfrmData::actRefresh)->icon().isNull());
  ASSERT_TRUE(explorer->CloseWindow());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  ASSERT_TRUE(workspace->OpenTool(etlSchemaExplorer));
  TfrmData *again = Explorer(workspace);
  ASSERT_TRUE(again);
  ASSERT_TRUE(WaitIdle(again));
  EXPECT_EQ(again->ObjectTree()->palette().cacheKey(), palette);
  EXPECT_EQ(again->AlertPage()->List()->palette().cacheKey(), alertsPalette);
  EXPECT_EQ(again->Action(TfrmData::actRefresh)->icon().cacheKey(), icon);
  // The selection still shows when the tree loses the focus.
  const QPalette shown = again->ObjectTree()->palette();
  EXPECT_EQ(shown.color(QPalette::Inactive, QPalette::Highlight),
            shown.color(QPalette::Active, QPalette::Highlight));
}
