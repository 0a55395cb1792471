// The Schema Explorer's object commands through its window on a real SQLite
// database with two schemas (an attached one on the workspace connection):
// refresh of a category, a table created while the second schema is selected
// through the object editor, dropped with its exact statement in the
// question, a definition action with its messages, the content commands, the
// options dialog and a translation into a new workspace whose script builds
// the schema in a new database.
#include "ObjectEditorControlsSupport.h"
#include "SchemaExplorerWindowTestSupport.h"

#include "engine/instances/ContentExport.h"
#include "engine/instances/ReverseEngineer.h"
#include "windows/content/ContentImportWizard.h"

#include "engine/running/Connection.h"
#include "engine/running/Execute.h"
#include "engine/statements/Statement.h"
#include "engine/statements/StatementList.h"
#include "support/Psql.h"
#include "ui/FormSet.h"
#include "windows/explorer/SchemaExplorerDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

using namespace explorertest;

namespace {

// Runs act on the next modal dialog once it is shown (inside its exec).
void WhenModal(std::function<void(QWidget *)> act)
{
  auto *timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget *modal = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      act(modal);
    }
  });
  timer->start();
}

QStringList Rows(const QString &connectionString, const QString &sql)
{
  AdoConnection connection;
  connection.Open(connectionString);
  QStringList rows;
  AdoRecordsetPtr result = connection.Execute(sql);
  while (result && !result->Eof()) {
    rows << result->Fields().Item(0).Value().toString();
    result->MoveNext();
  }
  connection.Close();
  return rows;
}

// Runs a generated script on a connection of its own; the errors of the
// statements that failed.
QStringList RunScript(const QString &connectionString, const QString &script)
{
  TcConnection connection;
  connection.SetConnectionString(connectionString);
  connection.Connect();
  QStringList failures;
  TcStatementList statements;
  statements.Parse(SplitAtPilcrow, script);
  for (int i = 0; i < statements.GetCount(); ++i) {
    const QString sql = TcExecute::Unquote(statements.Statement(i)->GetSQL());
    if (sql.isEmpty() || sql == u";"_s)
      continue;
    TcExecute runner;
    runner.SetConnection(&connection);
    AdoRecordsetPtr result = runner.OpenQuery(sql);
    if (const QString errors = runner.GetErrors(); !errors.isEmpty())
      failures << errors;
    if (result && (result->State() & adStateOpen))
      result->Close();
  }
  return failures;
}

class ExplorerOperationsTest : public ExplorerTest
{
protected:
  // The sample database with a second schema attached on the workspace
  // connection and read in by refreshing the schema category.
  void OpenWithSecondSchema()
  {
    explorer = OpenSample();
    ASSERT_NE(explorer, nullptr);
    workspace = explorer->FormSet();
    second = DatabasePath(u"second.db"_s);
    Execute(ConnectionString(second), {u"CREATE TABLE stock (id INTEGER PRIMARY KEY, qty INTEGER)"_s});
    workspace->Connection()->GetADOConnection()->Execute(u"ATTACH DATABASE '%1' AS second"_s.arg(second));
    Select(u"SCHEMA"_s);
    explorer->Action(TfrmData::actRefresh)->trigger();
    ASSERT_TRUE(WaitIdle(explorer));
    ASSERT_NE(FindNode(explorer->ObjectTree(), u"second"_s), nullptr)
        << Text(TreeCaptions(explorer->ObjectTree()));
  }

  QTreeWidgetItem *Select(const QString &caption)
  {
    QTreeWidgetItem *item = FindNode(explorer->ObjectTree(), caption);
    EXPECT_NE(item, nullptr) << caption.toStdString();
    EXPECT_TRUE(ClickNode(explorer->ObjectTree(), item)) << caption.toStdString();
    // The Script page shows its script once the selection has settled.
    EXPECT_TRUE(WaitUntil([&] { return !explorer->SelectionTimer().isActive(); }));
    return item;
  }

  QStringList MenuTexts(QMenu *menu) const
  {
    QStringList texts;
    for (QAction *action : menu->actions())
      if (!action->isSeparator())
        texts << action->text();
    return texts;
  }

  // The graph shows the object of that tree node.
  bool InGraph(const QString &caption) const
  {
    auto *instance = dynamic_cast<TcData *>(TfrmData::NodeData(FindNode(explorer->ObjectTree(), caption)));
    return instance && explorer->Graph()->Graph().FindNodeByCode(instance->GetTag());
  }

  static std::string Text(const QStringList &lines) { return lines.join(u'\n').toStdString(); }

  // many.db: the sample database and count tables extra_1... more, each
  // referring to customer.
  void MakeManyTables(int count)
  {
    const QString database = testenv::makeSampleDatabase(DatabasePath(u"many.db"_s));
    QStringList statements{u"BEGIN"_s};
    for (int t = 1; t <= count; ++t)
      statements
          << u"CREATE TABLE extra_%1 (id INTEGER PRIMARY KEY, customer INTEGER REFERENCES customer)"_s.arg(t);
    statements << u"COMMIT"_s;
    Execute(ConnectionString(database), statements);
  }

  // Thousands of tables under the sanitizers on a loaded machine: their
  // opening and closing may take minutes, which no step here measures.
  static constexpr int ManyTablesWait = 240000;

  // The program's event loop, as main runs it, until the frame's exit ends
  // it (0), or 1 when the exit never came; what the exit left to be deleted
  // is deleted.
  static int RunTheProgramsLoop()
  {
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    bound.start(ManyTablesWait);
    const int code = QApplication::exec();
    bound.stop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code;
  }

  // many.db with count extra tables opened, its graph shown.
  void OpenManyOnTheGraph(int count)
  {
    Frame().Preferences()->SetPrefValue(u"Show Graph"_s, u"TRUE"_s);
    MakeManyTables(count);
    explorer = OpenSample(u"many.db"_s, false, ManyTablesWait);
    ASSERT_NE(explorer, nullptr);
    ASSERT_EQ(explorer->PageControl()->currentIndex(), TfrmData::pgGraph);
  }

  // The table of that node selected by a click and dropped by its key, Yes
  // answered; its document is being made afterwards.
  void DropByKey(const QString &caption)
  {
    Select(caption);
    ASSERT_TRUE(FocusObjectTree(explorer));
    TcPrompt::QueueAnswer(TePromptAnswer::Yes);
    QTest::keyClick(explorer->ObjectTree(), Qt::Key_Delete);
    ASSERT_EQ(FindNode(explorer->ObjectTree(), caption), nullptr);
    TcPrompt::ClearRecords();
  }

  static std::string PromptTexts()
  {
    QStringList texts;
    for (const TsPromptRecord &record : TcPrompt::Records())
      texts << record.Text;
    return Text(texts);
  }

  TfrmData *explorer = nullptr;
  TcFormSet *workspace = nullptr;
  QString second;
};

TEST_F(ExplorerOperationsTest, CreateUnderTheSelectedSchemaThenDrop)
{
  OpenWithSecondSchema();
  Select(u"second.stock"_s);
  EXPECT_EQ(explorer->Action(TfrmData::actObjectCreate)->text(), u"&Create 'Table'"_s);
  ASSERT_TRUE(explorer->Action(TfrmData::actObjectCreate)->isEnabled());

  bool edited = false;
  WhenModal([&](QWidget *modal) {
    auto *editor = qobject_cast<TfrmEditor *>(modal);
    ASSERT_NE(editor, nullptr);
    editortest::TypeField(editortest::EditFor(*editor, u"NAME"_s), u"gadget"_s);
    TExtendedGrid *grid = editortest::GridPanel(*editor);
    QTest::mouseClick(grid->AddButton(), Qt::LeftButton);
    editortest::TypeCell(grid->Grid(), 0, u"NAME"_s, u"id"_s);
    editortest::TypeCell(grid->Grid(), 0, u"DATATYPE"_s, u"INTEGER"_s);
    QTest::mouseClick(editor->OKButton(), Qt::LeftButton);
    edited = true;
  });
  explorer->Action(TfrmData::actObjectCreate)->trigger();
  ASSERT_TRUE(edited);
  EXPECT_EQ(
      Rows(ConnectionString(second), u"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY 1"_s),
      QStringList({u"gadget"_s, u"stock"_s}));
  QTreeWidgetItem *created = FindNode(explorer->ObjectTree(), u"second.gadget"_s);
  ASSERT_NE(created, nullptr) << Text(TreeCaptions(explorer->ObjectTree()));
  // In the second schema, not the first one.
  auto *instance = dynamic_cast<TcData *>(TfrmData::NodeData(created));
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->DataOwner()->GetDisplayText(), u"second"_s);
  EXPECT_TRUE(explorer->Modified());

  // Drop: the question shows the statement; No changes nothing. (The
  // commands wait while the graph's document of the changed tree is made.)
  ASSERT_TRUE(WaitIdle(explorer));
  Select(u"second.gadget"_s);
  TcPrompt::ClearRecords();
  TcPrompt::QueueAnswer(TePromptAnswer::No);
  explorer->Action(TfrmData::actObjectDrop)->trigger();
  ASSERT_EQ(TcPrompt::Records().size(), 1);
  EXPECT_EQ(TcPrompt::Records().first().Text,
            u"Permanently drop table \"second.gadget\"?\r\n\r\nDROP TABLE \"second\".\"gadget\";"_s);
  EXPECT_NE(FindNode(explorer->ObjectTree(), u"second.gadget"_s), nullptr);

  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  explorer->Action(TfrmData::actObjectDrop)->trigger();
  EXPECT_EQ(FindNode(explorer->ObjectTree(), u"second.gadget"_s), nullptr);
  EXPECT_EQ(Rows(ConnectionString(second), u"SELECT name FROM sqlite_master WHERE type = 'table'"_s),
            QStringList({u"stock"_s}));

  // A table of the graph leaves it with its node; the alert list is filled
  // again from what is left.
  ASSERT_TRUE(WaitIdle(explorer));
  ASSERT_TRUE(InGraph(u"main.payment"_s));
  const qint32 paymentTag = dynamic_cast<TcData *>(TfrmData::NodeData(Select(u"main.payment"_s)))->GetTag();
  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  explorer->Action(TfrmData::actObjectDrop)->trigger();
  EXPECT_EQ(FindNode(explorer->ObjectTree(), u"main.payment"_s), nullptr);
  ASSERT_TRUE(WaitIdle(explorer));
  EXPECT_EQ(explorer->Graph()->Graph().FindNodeByCode(paymentTag), nullptr);
  EXPECT_TRUE(InGraph(u"main.customer_order"_s));
  explorer->PageControl()->setCurrentIndex(TfrmData::pgAlerts);
  Select(u"main.customer_order"_s);

  // A failing drop keeps the object and says so.
  Execute(ConnectionString(second), {u"DROP TABLE stock"_s});
  Select(u"second.stock"_s);
  TcPrompt::ClearRecords();
  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  explorer->Action(TfrmData::actObjectDrop)->trigger();
  EXPECT_EQ(PromptsStartingWith(u"Statements failed. Please check your schema."_s), 1);
  EXPECT_NE(FindNode(explorer->ObjectTree(), u"second.stock"_s), nullptr);
}

TEST_F(ExplorerOperationsTest, EditKeepsTreeAndDatabaseInStep)
{
  OpenWithSecondSchema();
  QTreeWidgetItem *node = Select(u"second.stock"_s);
  auto *stock = dynamic_cast<TcData *>(TfrmData::NodeData(node));
  ASSERT_NE(stock, nullptr);
  bool edited = false;
  WhenModal([&](QWidget *modal) {
    auto *editor = qobject_cast<TfrmEditor *>(modal);
    ASSERT_NE(editor, nullptr);
    TExtendedGrid *grid = editortest::GridPanel(*editor);
    QTest::mouseClick(grid->AddButton(), Qt::LeftButton);
    const int row = grid->Grid()->RowCount() - 1;
    editortest::TypeCell(grid->Grid(), row, u"NAME"_s, u"note"_s);
    editortest::TypeCell(grid->Grid(), row, u"DATATYPE"_s, u"TEXT"_s);
    QTest::mouseClick(editor->OKButton(), Qt::LeftButton);
    edited = true;
  });
  explorer->Action(TfrmData::actObjectEdit)->trigger();
  ASSERT_TRUE(edited);
  EXPECT_EQ(Rows(ConnectionString(second), u"SELECT name FROM pragma_table_info('stock') ORDER BY cid"_s),
            QStringList({u"id"_s, u"qty"_s, u"note"_s}));
  // The same instance, now with the new column, under the same node.
  EXPECT_EQ(TfrmData::NodeData(FindNode(explorer->ObjectTree(), u"second.stock"_s)), stock);
  QStringList columns;
  for (TcBag *item : stock->Items())
    if (auto *child = dynamic_cast<TcData *>(item); child && child->Name() == u"COLUMN"_s)
      columns << child->FindItemByName(u"NAME"_s)->GetValue();
  EXPECT_EQ(columns, QStringList({u"id"_s, u"qty"_s, u"note"_s}));
  EXPECT_TRUE(explorer->Modified());
}

TEST_F(ExplorerOperationsTest, DefinitionActionsAndContent)
{
  OpenWithSecondSchema();
  Select(u"second.stock"_s);
  EXPECT_EQ(MenuTexts(explorer->ActionMenu()), QStringList({u"Analyze"_s, u"Reindex"_s}));
  EXPECT_EQ(MenuTexts(explorer->ObjectPopup()).mid(0, 2), QStringList({u"Analyze"_s, u"Reindex"_s}));
  if (!qEnvironmentVariableIsEmpty("TABULEX_SCREENSHOTS")) {
    for (QMenu *menu : {explorer->ActionMenu(), explorer->ObjectPopup()}) {
      menu->popup(explorer->mapToGlobal(QPoint(40, 40)));
      editortest::Screenshot(menu, menu == explorer->ActionMenu() ? u"explorer-action-menu"_s
                                                                  : u"explorer-object-popup"_s);
      menu->hide();
    }
  }
  TcPrompt::ClearRecords();
  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  explorer->ActionMenu()->actions().first()->trigger();
  ASSERT_EQ(TcPrompt::Records().size(), 2);
  EXPECT_EQ(TcPrompt::Records().at(0).Text, u"Execute \"ANALYZE \"second\".\"stock\"\"?"_s);
  EXPECT_EQ(TcPrompt::Records().at(1).Text, u"Statistics of second.stock were gathered."_s);

  // The schema's integrity check shows what it returns.
  Select(u"second"_s);
  EXPECT_EQ(MenuTexts(explorer->ActionMenu()),
            QStringList({u"Vacuum"_s, u"Analyze"_s, u"Integrity Check"_s, u"Foreign Key Check"_s}));
  TcPrompt::ClearRecords();
  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  explorer->ActionMenu()->actions().at(2)->trigger();
  EXPECT_EQ(TcPrompt::Records().last().Text, u"ok"_s);

  // A refused statement stops the action.
  Execute(ConnectionString(second), {u"DROP TABLE stock"_s});
  Select(u"second.stock"_s);
  TcPrompt::ClearRecords();
  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  explorer->ActionMenu()->actions().first()->trigger();
  EXPECT_EQ(PromptsStartingWith(u"\"ANALYZE \"second\".\"stock\"\" execution failed."_s), 1);
  EXPECT_EQ(PromptsStartingWith(u"Not all statements were successfuly executed."_s), 1);

  // Content: the console receives the query; the drop-down's Grid Query only
  // changes what the button runs, which then hands the query to the builder.
  Select(u"main.customer"_s);
  explorer->Action(TfrmData::actViewContent)->trigger();
  StubToolWindow *console = Window(workspace, etlSQLConsole);
  ASSERT_NE(console, nullptr);
  ASSERT_EQ(console->Received.size(), 1);
  EXPECT_EQ(console->Received.first().Sql, u"SELECT * FROM \"main\".\"customer\""_s);
  auto *button = explorer->ToolBar()->findChild<QToolButton *>(u"btnViewContent"_s);
  ASSERT_NE(button, nullptr);
  const auto imageOf = [](const QAction *action) { return action->icon().pixmap(16).toImage(); };
  EXPECT_EQ(imageOf(explorer->Action(TfrmData::actViewContent)), imageOf(button->menu()->actions().at(0)));
  TcPrompt::ClearRecords();
  button->menu()->actions().at(1)->trigger();
  EXPECT_EQ(explorer->ContentMode(), 1);
  EXPECT_TRUE(TcPrompt::Records().isEmpty()) << PromptTexts();
  // The button shows the chosen tool's image.
  EXPECT_EQ(imageOf(explorer->Action(TfrmData::actViewContent)), imageOf(button->menu()->actions().at(1)));
  EXPECT_NE(imageOf(button->menu()->actions().at(0)), imageOf(button->menu()->actions().at(1)));
  explorer->Action(TfrmData::actViewContent)->trigger();
  StubToolWindow *builder = Window(workspace, etlQueryBuilder);
  ASSERT_NE(builder, nullptr);
  ASSERT_EQ(builder->Received.size(), 1);
  EXPECT_EQ(builder->Received.first().Sql, u"SELECT * FROM \"main\".\"customer\""_s);
  EXPECT_EQ(console->Received.size(), 1);
}

TEST_F(ExplorerOperationsTest, TablesAnImportCreatesAppearInTheTree)
{
  explorer = OpenSample();
  ASSERT_NE(explorer, nullptr);
  // An export file of another database's table.
  const QString file = DatabasePath(u"fresh.export"_s);
  {
    const QString source = ConnectionString(DatabasePath(u"fresh.db"_s));
    Execute(source, {u"create table fresh (id integer primary key, v text)"_s,
                     u"insert into fresh values (1, 'one')"_s});
    TcConnection connection;
    connection.SetConnectionString(source);
    connection.Connect();
    TcMetaData definition(nullptr);
    definition.LoadFromFile(ProgramFolder() + u"sqlite.xml"_s);
    definition.SetConnection(&connection);
    TcData root(nullptr);
    root.SetMetaData(&definition);
    ReverseEngineer(&definition, &root);
    QList<TcExportEntry> entries;
    for (TcData *instance : ExportableInstances(&definition, &root)) {
      TcExportEntry entry;
      entry.Instance = instance;
      entry.Caption = instance->GetDisplayText();
      entries.append(entry);
    }
    TcContentExport exporter(&root, &definition, &connection);
    ASSERT_EQ(exporter.Run(file, entries), TcContentExport::ecCompleted);
  }
  ASSERT_EQ(FindNode(explorer->ObjectTree(), u"main.fresh"_s), nullptr);

  WhenModal([&](QWidget *modal) {
    auto *wizard = dynamic_cast<TfrmDataImport *>(modal);
    ASSERT_NE(wizard, nullptr);
    TcPrompt::QueueText(file);
    wizard->btnFileNameClick();
    wizard->CreateObjectsBox()->setChecked(true);
    wizard->NextButton()->click();
    wizard->Chooser()->AddAllButton()->click();
    wizard->NextButton()->click();
    TcPrompt::QueueAnswer(TePromptAnswer::Yes);
    wizard->NextButton()->click();
    EXPECT_EQ(wizard->CurrentPage(), 3);
    wizard->CancelButton()->click();
  });
  explorer->Action(TfrmData::actImport)->trigger();
  ASSERT_TRUE(WaitIdle(explorer));
  EXPECT_NE(FindNode(explorer->ObjectTree(), u"main.fresh"_s), nullptr)
      << Text(TreeCaptions(explorer->ObjectTree()));
  EXPECT_EQ(Rows(ConnectionString(DatabasePath(u"sample.db"_s)), u"select v from fresh"_s),
            QStringList{u"one"_s});
}

// A check box of the list toggled as a user does: a click on its row, then
// Space.
void ToggleByKey(QListWidget *list, QListWidgetItem *item)
{
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
  QTest::keyClick(list, Qt::Key_Space);
}

Qt::CheckState TableState(const QListWidget *list)
{
  const QList<QListWidgetItem *> found = list->findItems(u"Table"_s, Qt::MatchExactly);
  return found.isEmpty() ? Qt::PartiallyChecked : found.first()->checkState();
}

// The explorer's dialogs open over the middle of the frame, wherever the
// explorer's own window is.
void ExpectCentredOnFrame(const QWidget *dialog, const QWidget &frame)
{
  const QPoint centre = dialog->frameGeometry().center();
  const QPoint expected = frame.frameGeometry().center();
  EXPECT_LE((centre - expected).manhattanLength(), 2)
      << centre.x() << "," << centre.y() << " vs " << expected.x() << "," << expected.y();
}

TEST_F(ExplorerOperationsTest, OptionsFilterTheGraph)
{
  explorer = OpenSample();
  ASSERT_NE(explorer, nullptr);
  ASSERT_TRUE(InGraph(u"main.customer"_s));
  QStringList types;
  WhenModal([&](QWidget *modal) {
    auto *dialog = qobject_cast<TfrmDataPreference *>(modal);
    ASSERT_NE(dialog, nullptr);
    ExpectCentredOnFrame(dialog, Frame());
    for (int i = 0; i < dialog->ObjectTypes()->count(); ++i) {
      QListWidgetItem *item = dialog->ObjectTypes()->item(i);
      types << item->text() + (item->checkState() == Qt::Checked ? u"+"_s : u"-"_s);
      if (item->text() == u"Table"_s)
        ToggleByKey(dialog->ObjectTypes(), item);
    }
    EXPECT_EQ(TableState(dialog->ObjectTypes()), Qt::Unchecked);
    editortest::Screenshot(dialog, u"explorer-options"_s);
    QTest::mouseClick(dialog->OKButton(), Qt::LeftButton);
  });
  explorer->Action(TfrmData::actOptions)->trigger();
  EXPECT_EQ(types, QStringList({u"Table+"_s, u"View+"_s}));
  ASSERT_TRUE(WaitIdle(explorer));
  EXPECT_FALSE(InGraph(u"main.customer"_s));
}

// The graph's document of a large schema is made off the window's thread
// after Continue Draw; meanwhile the commands that change what it reads
// wait, greyed: Refresh and the Options. Options set once it is made
// filter the graph.
TEST_F(ExplorerOperationsTest, OptionsWaitForTheGraphDocumentBeingMade)
{
  ASSERT_NO_FATAL_FAILURE(OpenManyOnTheGraph(1000));
  ASSERT_TRUE(InGraph(u"main.customer"_s));
  ASSERT_TRUE(InGraph(u"main.extra_1"_s));
  Select(u"main.customer"_s);
  ASSERT_TRUE(explorer->Action(TfrmData::actRefresh)->isEnabled());
  ASSERT_TRUE(FocusObjectTree(explorer));

  ASSERT_TRUE(ClickMenuItem(Frame(), {u"Objects"_s, u"Graph"_s, u"Continue Draw"_s}));
  // Its document is being made.
  ASSERT_GT(explorer->BusyCount(), 0);
  EXPECT_FALSE(explorer->Action(TfrmData::actRefresh)->isEnabled());
  const bool waits = !explorer->Action(TfrmData::actOptions)->isEnabled();
  EXPECT_TRUE(waits);
  if (waits) {
    ASSERT_TRUE(WaitIdle(explorer));
    EXPECT_TRUE(explorer->Action(TfrmData::actOptions)->isEnabled());
  }
  WhenModal([&](QWidget *modal) {
    auto *dialog = qobject_cast<TfrmDataPreference *>(modal);
    ASSERT_NE(dialog, nullptr);
    for (int i = 0; i < dialog->ObjectTypes()->count(); ++i)
      if (QListWidgetItem *item = dialog->ObjectTypes()->item(i); item->text() == u"Table"_s)
        ToggleByKey(dialog->ObjectTypes(), item);
    EXPECT_EQ(TableState(dialog->ObjectTypes()), Qt::Unchecked);
    QTest::mouseClick(dialog->OKButton(), Qt::LeftButton);
  });
  ASSERT_TRUE(ClickMenuItem(Frame(), {u"Objects"_s, u"Options"_s}));
  ASSERT_TRUE(WaitIdle(explorer));
  EXPECT_FALSE(InGraph(u"main.customer"_s));
  EXPECT_FALSE(InGraph(u"main.extra_1"_s));
}

// Closing right after a drop does not wait for the graph's document of a
// large schema: the window stays, busy, and closes once the document is
// made, writing the cache of the changed tree, which the next connect reads.
// The frame's exit goes on the same way.
TEST_F(ExplorerOperationsTest, ClosingWhileTheGraphDocumentIsMadeClosesOnceItIs)
{
  ASSERT_NO_FATAL_FAILURE(OpenManyOnTheGraph(3000));
  const QString cache = explorer->FormSet()->Connection()->GetCrypticFileName();
  ASSERT_TRUE(QFile::remove(cache));

  // File > Close by its key.
  DropByKey(u"main.extra_2999"_s);
  ASSERT_GT(explorer->BusyCount(), 0);
  const QStringList tree = TreeCaptions(explorer->ObjectTree());
  QPointer<TfrmData> window(explorer);
  QTest::keyClick(explorer->ObjectTree(), Qt::Key_W, Qt::ControlModifier);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Still there while the document is made (a fast machine may have made it).
  if (window) {
    EXPECT_FALSE(explorer->Action(TfrmData::actRefresh)->isEnabled());
  }
  EXPECT_TRUE(WaitUntil(
      [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
      },
      ManyTablesWait));
  EXPECT_TRUE(TcPrompt::Records().isEmpty()) << PromptTexts();
  ASSERT_TRUE(QFile::exists(cache));
  explorer = OpenSample(u"many.db"_s, false, ManyTablesWait);
  ASSERT_NE(explorer, nullptr);
  EXPECT_EQ(explorer->OpenMode(), efmFile);
  EXPECT_EQ(TreeCaptions(explorer->ObjectTree()), tree);

  // File > Exit by its key, in the program's event loop: the frame closes
  // with the window, the cache written, and the loop ends as the program's
  // last window goes. A second Alt+F4 while the window waits is refused and
  // changes nothing.
  ASSERT_TRUE(QFile::remove(cache));
  DropByKey(u"main.extra_3000"_s);
  ASSERT_GT(explorer->BusyCount(), 0);
  window = explorer;
  QTimer::singleShot(0, explorer->ObjectTree(), [&] {
    ASSERT_EQ(QApplication::focusWidget(), explorer->ObjectTree());
    QTimer::singleShot(0, explorer->ObjectTree(), [&] {
      if (QWidget *focused = QApplication::focusWidget())
        QTest::keyClick(focused, Qt::Key_F4, Qt::AltModifier);
    });
    QTest::keyClick(explorer->ObjectTree(), Qt::Key_F4, Qt::AltModifier);
  });
  EXPECT_EQ(RunTheProgramsLoop(), 0);
  EXPECT_TRUE(window.isNull());
  EXPECT_FALSE(Frame().isVisible());
  EXPECT_EQ(Frame().FormSetList(), nullptr);
  EXPECT_TRUE(TcPrompt::Records().isEmpty()) << PromptTexts();
  ASSERT_TRUE(QFile::exists(cache));
  const QString written = LoadTextFile(cache);
  EXPECT_FALSE(written.contains(u"extra_2999"_s));
  EXPECT_FALSE(written.contains(u"extra_3000"_s));
  EXPECT_TRUE(written.contains(u"extra_2998"_s));
}

// A window that goes leaves its tree's items to be freed afterwards: Ctrl+W,
// a connect again at once, which reads the cache whole, then Alt+F4 while
// the items of the first window may still be waiting, in the program's event
// loop.
TEST_F(ExplorerOperationsTest, ClosingALargeTreeThenTheFrameAtOnceLosesNothing)
{
  ASSERT_NO_FATAL_FAILURE(OpenManyOnTheGraph(3000));
  ASSERT_TRUE(WaitIdle(explorer, ManyTablesWait));
  const QStringList tree = TreeCaptions(explorer->ObjectTree());
  ASSERT_GT(tree.size(), 3000);
  QPointer<TfrmData> window(explorer);
  QPointer<QTreeWidget> objects(explorer->ObjectTree());
  ASSERT_TRUE(FocusObjectTree(explorer));
  QTest::keyClick(explorer->ObjectTree(), Qt::Key_W, Qt::ControlModifier);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  EXPECT_TRUE(TcPrompt::Records().isEmpty()) << PromptTexts();

  explorer = OpenSample(u"many.db"_s, false, ManyTablesWait);
  ASSERT_NE(explorer, nullptr);
  EXPECT_EQ(explorer->OpenMode(), efmFile);
  EXPECT_EQ(TreeCaptions(explorer->ObjectTree()), tree);
  ASSERT_TRUE(WaitIdle(explorer, ManyTablesWait));

  window = explorer;
  ASSERT_TRUE(FocusObjectTree(explorer));
  QTimer::singleShot(0, explorer->ObjectTree(), [&] {
    if (QWidget *focused = QApplication::focusWidget())
      QTest::keyClick(focused, Qt::Key_F4, Qt::AltModifier);
  });
  EXPECT_EQ(RunTheProgramsLoop(), 0);
  EXPECT_TRUE(window.isNull());
  EXPECT_FALSE(Frame().isVisible());
  EXPECT_TRUE(TcPrompt::Records().isEmpty()) << PromptTexts();
  // The first window's tree went afterwards, without the window.
  EXPECT_TRUE(WaitUntil([&] { return objects.isNull(); }, ManyTablesWait));
}

TEST_F(ExplorerOperationsTest, TranslateIntoANewWorkspace)
{
  explorer = OpenSample();
  ASSERT_NE(explorer, nullptr);
  TcFormSetList *list = Frame().FormSetList();
  const int before = list->GetCount();

  // Cancel leaves the workspace list as it was.
  WhenModal([this](QWidget *modal) {
    auto *dialog = qobject_cast<TfrmDataTranslate *>(modal);
    ASSERT_NE(dialog, nullptr);
    ExpectCentredOnFrame(dialog, Frame());
    EXPECT_FALSE(dialog->TranslateButton()->isEnabled());
    dialog->reject();
  });
  explorer->Action(TfrmData::actTranslate)->trigger();
  EXPECT_EQ(list->GetCount(), before);

  QStringList offered;
  WhenModal([&](QWidget *modal) {
    auto *dialog = qobject_cast<TfrmDataTranslate *>(modal);
    ASSERT_NE(dialog, nullptr);
    for (int i = 0; i < dialog->DatabaseTypes()->count(); ++i)
      offered << dialog->DatabaseTypes()->itemText(i);
    const int sqlite = dialog->DatabaseTypes()->findText(u"SQLite"_s);
    ASSERT_GE(sqlite, 0);
    dialog->DatabaseTypes()->setCurrentIndex(sqlite);
    dialog->cboXMLClick(sqlite);
    ASSERT_TRUE(dialog->TranslateButton()->isEnabled());
    editortest::Screenshot(dialog, u"explorer-translate"_s);
    QTest::mouseClick(dialog->TranslateButton(), Qt::LeftButton);
  });
  explorer->Action(TfrmData::actTranslate)->trigger();
  EXPECT_TRUE(offered.contains(u"SQLite"_s) && offered.contains(u"PostgreSQL"_s)) << Text(offered);
  ASSERT_EQ(list->GetCount(), before + 1);
  TfrmData *translated = Explorer(list->FormSet(list->GetCount() - 1));
  ASSERT_NE(translated, nullptr);
  ASSERT_TRUE(WaitIdle(translated));
  EXPECT_EQ(translated->FormSet()->TranslateSource(), nullptr);
  // Titled by the workspace it came from and its product, not by a path.
  const QString title = explorer->FormSet()->GetText() + u" (SQLite)"_s;
  EXPECT_EQ(translated->FormSet()->GetText(), title);
  EXPECT_TRUE(translated->Caption().startsWith(u"'%1'"_s.arg(title))) << translated->Caption().toStdString();

  // The translated schema's script builds it in a new database.
  const QString script = BuildScriptText(translated->InstanceTree(), translated->InstanceTree(), u"CREATE"_s);
  EXPECT_EQ(RunScript(ConnectionString(DatabasePath(u"target.db"_s)), script), QStringList())
      << script.toStdString();
  const QStringList tables = Rows(ConnectionString(DatabasePath(u"target.db"_s)),
                                  u"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY 1"_s);
  EXPECT_TRUE(tables.contains(u"customer"_s)) << Text(tables);
  EXPECT_EQ(tables, Rows(ConnectionString(DatabasePath(u"sample.db"_s)),
                         u"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY 1"_s));

  // The translation has no database: Refresh is not offered there, and F5
  // on a category the user clicked asks for no login, while the workspace
  // it came from keeps it.
  int logins = 0;
  TcConnection::SetLoginHook([&](TcConnection &, TcPreference &) {
    ++logins;
    return false;
  });
  for (TfrmData *window : {translated, explorer}) {
    const bool connected = window == explorer;
    SCOPED_TRACE(connected ? "connected workspace" : "translated workspace");
    window->ActivateForm();
    QApplication::processEvents();
    QTreeWidget *tree = window->ObjectTree();
    QTreeWidgetItem *category = FindNode(tree, u"TABLE"_s);
    ASSERT_TRUE(ClickNode(tree, category));
    EXPECT_EQ(window->Action(TfrmData::actRefresh)->isEnabled(), connected);
    const QStringList before = TreeCaptions(tree);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F5);
    ASSERT_TRUE(WaitIdle(window));
    EXPECT_EQ(logins, 0);
    EXPECT_EQ(TreeCaptions(tree), before);
  }

  // Its last window closed by Ctrl+W, the translated workspace leaves the
  // list and the chooser, as every workspace does.
  const auto chooserTexts = [this] {
    QStringList texts;
    for (int i = 0; i < Frame().FormListCombo()->count(); ++i)
      texts << Frame().FormListCombo()->itemText(i);
    return texts;
  };
  EXPECT_TRUE(chooserTexts().contains(title)) << Text(chooserTexts());
  Frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
  translated->ActivateForm();
  translated->ObjectTree()->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), translated->ObjectTree());
  const QPointer<QWidget> translatedAlive(translated);
  QTest::keyClick(translated->ObjectTree(), Qt::Key_W, Qt::ControlModifier);
  EXPECT_TRUE(WaitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return translatedAlive.isNull() && list->GetCount() == before;
  }));
  EXPECT_FALSE(chooserTexts().contains(title)) << Text(chooserTexts());
  EXPECT_EQ(chooserTexts().size(), before) << Text(chooserTexts());
  EXPECT_EQ(Explorer(list->FormSet(0)), explorer);
}

// A PostgreSQL schema translated into SQLite from its explorer: the new
// workspace's Errors page names each piece SQLite cannot hold, written with
// jsonb operators, and its script builds every table and view in a new
// database, a view reading a column named by one of SQLite's own words
// among them.
TEST_F(ExplorerOperationsTest, TranslatingPostgresIntoSqliteNamesWhatItLeavesOut)
{
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase database;
  ASSERT_EQ(testenv::loadWithPsql(database.ConnectionString(), uR"(CREATE SCHEMA shop;
CREATE TABLE shop.item (id integer PRIMARY KEY, doc jsonb NOT NULL DEFAULT '{}', "commit" text,
  CONSTRAINT doc_named CHECK (doc ? 'name'), CONSTRAINT commit_set CHECK ("commit" <> ''));
CREATE INDEX item_kind ON shop.item ((doc ->> 'kind'));
CREATE INDEX item_named ON shop.item (id) WHERE doc @> '{"name": "a"}';
CREATE VIEW shop.item_commits AS SELECT i.id, i."commit", i.id AS transaction FROM shop.item i;
CREATE VIEW shop.named AS SELECT i.id FROM shop.item i WHERE i.doc ?| ARRAY['name', 'title'];
)"_s),
            QString());
  explorer = Explorer(ConnectTo(ProgramFolder() + u"postgresql.xml"_s, database.ConnectionString()));
  ASSERT_NE(explorer, nullptr);
  ASSERT_TRUE(WaitIdle(explorer));
  TcFormSetList *list = Frame().FormSetList();
  const int before = list->GetCount();

  // The product is chosen by typing its first letter into the list; a
  // dialog that cannot go on is cancelled, so a failure cannot leave it open.
  WhenModal([](QWidget *modal) {
    auto *dialog = qobject_cast<TfrmDataTranslate *>(modal);
    if (!dialog) {
      ADD_FAILURE() << "no translation dialog";
      modal->close();
      return;
    }
    QTest::keyClicks(dialog->DatabaseTypes(), u"S"_s);
    EXPECT_EQ(dialog->DatabaseTypes()->currentText(), u"SQLite"_s);
    if (!dialog->TranslateButton()->isEnabled()) {
      ADD_FAILURE() << "Translate is not enabled";
      dialog->reject();
      return;
    }
    QTest::mouseClick(dialog->TranslateButton(), Qt::LeftButton);
  });
  explorer->Action(TfrmData::actTranslate)->trigger();
  ASSERT_EQ(list->GetCount(), before + 1);
  TfrmData *translated = Explorer(list->FormSet(list->GetCount() - 1));
  ASSERT_NE(translated, nullptr);
  ASSERT_TRUE(WaitIdle(translated));

  QTabBar *tabs = translated->PageControl()->tabBar();
  ASSERT_TRUE(translated->PageControl()->isTabVisible(TfrmData::pgErrors));
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(TfrmData::pgErrors).center());
  QStringList messages;
  QTreeWidget *errors = translated->ErrorPage()->List();
  for (int i = 0; i < errors->topLevelItemCount(); ++i)
    messages << errors->topLevelItem(i)->text(2);
  messages.sort();
  EXPECT_EQ(
      messages,
      QStringList({u"Index shop.item_kind is written in terms SQLite does not have; it is not translated."_s,
                   u"Index shop.item_named is written in terms SQLite does not have; it is not translated."_s,
                   u"The check doc_named of shop.item is written in terms SQLite does not have; it is not "
                   "translated."_s,
                   u"The query of view shop.named is written in terms SQLite does not have; the view is not "
                   "translated."_s}))
      << Text(messages);

  const QString target = DatabasePath(u"translated.db"_s);
  const QString script = BuildScriptText(translated->InstanceTree(), translated->InstanceTree(), u"CREATE"_s);
  // The schema is attached from a file beside the database.
  EXPECT_EQ(RunScript(ConnectionString(target), script), QStringList()) << script.toStdString();
  AdoConnection connection;
  connection.Open(ConnectionString(target));
  connection.Execute(u"ATTACH DATABASE '%1' AS shop"_s.arg(DatabasePath(u"shop.db"_s)));
  QStringList made;
  for (AdoRecordsetPtr rows =
           connection.Execute(u"SELECT name FROM shop.sqlite_master WHERE type IN ('table', "
                              "'view') ORDER BY 1"_s);
       !rows->Eof(); rows->MoveNext())
    made << rows->Fields().Item(0).Value().toString();
  EXPECT_EQ(made, QStringList({u"item"_s, u"item_commits"_s}));
  connection.Execute(u"SELECT \"commit\", \"transaction\" FROM shop.item_commits"_s);
  connection.Close();
}

} // namespace

namespace {

// The definition actions the "Act&ion" menu offers, top to bottom.
QStringList ActionItems(TfrmData *explorer)
{
  QStringList items;
  for (QAction *action : explorer->ActionMenu()->actions())
    if (!action->isSeparator())
      items << action->text();
  return items;
}

} // namespace

TEST_F(ExplorerOperationsTest, CommandsFollowTheNodeTheMouseOrTheKeysSelect)
{
  OpenWithSecondSchema();
  QTreeWidget *tree = explorer->ObjectTree();
  const QStringList schemaActions{u"Vacuum"_s, u"Analyze"_s, u"Integrity Check"_s, u"Foreign Key Check"_s};
  const QStringList tableActions{u"Analyze"_s, u"Reindex"_s};
  struct Case
  {
    const char *label;
    QString caption;
    bool edit;
    bool drop;
    bool content;
    QStringList actions;
  };
  // Each click goes to a node of another kind than the one before, so no
  // command can pass for right by keeping what the previous node offered.
  const QList<Case> cases{
      {"a table", u"main.customer"_s, true, true, true, tableActions},
      {"the trigger", u"main.order_line_take_stock"_s, true, true, false, {}},
      {"the second schema", u"second"_s, true, true, false, schemaActions},
      {"a table of the second schema", u"second.stock"_s, true, true, true, tableActions},
      {"an index", u"main.customer_email_ux"_s, true, true, false, {u"Reindex"_s}},
      {"a category", u"TABLE"_s, false, false, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    QTreeWidgetItem *node = FindNode(tree, c.caption);
    ASSERT_NE(node, nullptr) << Text(TreeCaptions(tree));
    ASSERT_TRUE(ClickNode(tree, node));
    EXPECT_TRUE(explorer->Action(TfrmData::actRefresh)->isEnabled());
    EXPECT_EQ(explorer->Action(TfrmData::actObjectEdit)->isEnabled(), c.edit);
    EXPECT_EQ(explorer->Action(TfrmData::actObjectDrop)->isEnabled(), c.drop);
    EXPECT_EQ(explorer->Action(TfrmData::actViewContent)->isEnabled(), c.content);
    EXPECT_EQ(ActionItems(explorer), c.actions);
    EXPECT_EQ(explorer->ActionMenu()->menuAction()->isEnabled(), !c.actions.isEmpty());
  }

  // The keyboard: Down from a table selects its first child, a category of
  // its own, whose commands are a category's.
  ASSERT_TRUE(ClickNode(tree, FindNode(tree, u"main.customer"_s)));
  FindNode(tree, u"main.customer"_s)->setExpanded(true);
  tree->setFocus();
  QTest::keyClick(tree->viewport(), Qt::Key_Down);
  QApplication::processEvents();
  ASSERT_NE(tree->currentItem(), nullptr);
  EXPECT_EQ(tree->currentItem()->parent(), FindNode(tree, u"main.customer"_s));
  EXPECT_TRUE(dynamic_cast<TcMetaData *>(TfrmData::NodeData(tree->currentItem())));
  EXPECT_FALSE(explorer->Action(TfrmData::actObjectDrop)->isEnabled());
  EXPECT_EQ(ActionItems(explorer), QStringList());
}

TEST_F(ExplorerOperationsTest, RefreshOfACategoryUnderOneSchemaKeepsTheOthersWhole)
{
  OpenWithSecondSchema();
  Execute(ConnectionString(second), {u"CREATE TABLE shelf (id INTEGER PRIMARY KEY)"_s});
  QTreeWidget *tree = explorer->ObjectTree();
  const QStringList before = TreeCaptions(tree);
  ASSERT_NE(FindNode(tree, u"main.customer"_s), nullptr);

  // The table category under the second schema.
  QTreeWidgetItem *secondTables = nullptr;
  for (int i = 0; i < FindNode(tree, u"second"_s)->childCount(); ++i)
    if (FindNode(tree, u"second"_s)->child(i)->text(0) == u"TABLE"_s)
      secondTables = FindNode(tree, u"second"_s)->child(i);
  ASSERT_NE(secondTables, nullptr) << Text(before);
  ASSERT_TRUE(ClickNode(tree, secondTables));
  ASSERT_TRUE(explorer->Action(TfrmData::actRefresh)->isEnabled());
  explorer->Action(TfrmData::actRefresh)->trigger();
  ASSERT_TRUE(WaitIdle(explorer));

  // The new table is there once; every other node is as it was, none twice.
  QStringList expected = before;
  expected.insert(expected.indexOf(u"      second.stock"_s) + 1, u"      second.shelf"_s);
  QStringList after = TreeCaptions(tree);
  QStringList sortedExpected = expected;
  QStringList sortedAfter = after;
  sortedExpected.sort();
  sortedAfter.sort();
  EXPECT_EQ(sortedAfter, sortedExpected) << Text(after);

  // Every node points into the instance tree, and each one can be selected.
  const QSet<const TcObject *> instances = InstancesOf(explorer->InstanceTree());
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    TcObject *data = TfrmData::NodeData(*it);
    if (dynamic_cast<TcMetaData *>(data))
      continue;
    EXPECT_TRUE(instances.contains(data)) << (*it)->text(0).toStdString();
  }
  for (const QString &caption :
       {u"main.customer"_s, u"main.payment"_s, u"second.shelf"_s, u"second.stock"_s}) {
    SCOPED_TRACE(caption.toStdString());
    ASSERT_TRUE(ClickNode(tree, FindNode(tree, caption)));
    EXPECT_TRUE(explorer->Action(TfrmData::actObjectEdit)->isEnabled());
  }
}
