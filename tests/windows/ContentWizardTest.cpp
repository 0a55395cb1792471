// The content wizards driven through their controls on a real SQLite
// database: the export's steps, messages and file; the import's steps,
// object dialog and result read back after reconnecting.
#include "engine/instances/ReverseTestSupport.h"

#include "engine/instances/ContentExport.h"
#include "ui/Prompt.h"
#include "windows/content/ContentExportWizard.h"
#include "windows/content/ContentImportWizard.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

using namespace reversetest;

namespace {

// Opens or creates the SQLite file at path and runs the optional script. The scripts here separate
// statements with a line of two dashes. It then loads the shipped sqlite.xml definition over that
// connection and reverse-engineers the schema into a new root. Members are destroyed in reverse
// order: Root, then Definition, then Connection.
struct SqliteDatabase
{
  std::unique_ptr<TcConnection> Connection;
  std::unique_ptr<TcMetaData> Definition;
  std::unique_ptr<TcData> Root;

  explicit SqliteDatabase(const QString &path, const QString &script = {})
  {
    Connection = Connect(u"Driver=SQLite3;Database=%1;"_s.arg(path));
    if (!script.isEmpty())
      Exec(*Connection, script);
    Definition = ShippedDefinition(u"sqlite.xml"_s, Connection.get());
    Root = NewRoot(Definition.get());
    ReverseEngineer(Definition.get(), Root.get());
  }
};

// Item texts in list order, for comparing a list with an expected QStringList.
QStringList Texts(const QListWidget *list)
{
  QStringList texts;
  for (int i = 0; i < list->count(); ++i)
    texts << list->item(i)->text();
  return texts;
}

// With TABULEX_SCREENSHOT_DIR set (a run under Xvfb), each step is saved
// as a picture to look at.
void Screenshot(QWidget *window, const QString &name)
{
  // Returns at once when the variable is unset or empty. Otherwise the window is shown and pending
  // events are processed so the grab catches painted content.
  const QString folder = qEnvironmentVariable("TABULEX_SCREENSHOT_DIR");
  if (folder.isEmpty())
    return;
  window->show();
  QCoreApplication::processEvents();
  window->grab().save(folder + u"/"_s + name + u".png"_s);
}

// Text of the newest prompt record, or an empty string when there is none.
QString LastMessage()
{
  return TcPrompt::Records().isEmpty() ? QString() : TcPrompt::Records().last().Text;
}

TEST(ContentWizardTest, ExportStepsMessagesAndFile)
{
  TcPromptTestMode prompts;
  const QString folder = testenv::scratchDir();
  // zeta gets two rows, alpha none, and beta is a view. The pool expected below lists only the two
  // tables, sorted.
  SqliteDatabase source(folder + u"/source.db"_s, u"create table zeta (id integer primary key, v text)\n--\n"
                                                  "insert into zeta values (1, 'one'), (2, NULL)\n--\n"
                                                  "create table alpha (id integer primary key)\n--\n"
                                                  "create view beta as select * from alpha"_s);
  QPointer<TfrmDataExport> wizard = new TfrmDataExport;
  wizard->Data = source.Root.get();
  wizard->MetaData = source.Definition.get();
  wizard->Connection = source.Connection.get();
  wizard->show();

  // Only tables have an export query; the pool is sorted.
  EXPECT_EQ(Texts(wizard->Chooser()->Pool()), QStringList({u"main.alpha"_s, u"main.zeta"_s}));
  EXPECT_FALSE(wizard->Chooser()->AddButton()->isEnabled());
  EXPECT_TRUE(wizard->Chooser()->AddAllButton()->isEnabled());
  EXPECT_FALSE(wizard->NextButton()->isEnabled());
  // Item 1 of the sorted pool is main.zeta. Selecting it allows Add. Remove All then empties the
  // selection again.
  wizard->Chooser()->Pool()->item(1)->setSelected(true);
  wizard->Chooser()->AddButton()->click();
  Screenshot(wizard, u"export-1"_s);
  wizard->Chooser()->RemoveAllButton()->click();
  // Records are cleared so that LastMessage can only show the message from the next step.
  TcPrompt::ClearRecords();
  // Called directly because the Next button is disabled while the selection is empty; the page
  // must stay at 0 with the message.
  wizard->btnNextClick();
  EXPECT_EQ(LastMessage(), u"Please select one or more objects before proceeding to the next page."_s);
  EXPECT_EQ(wizard->CurrentPage(), 0);

  wizard->Chooser()->AddAllButton()->click();
  EXPECT_EQ(Texts(wizard->Chooser()->Selection()), QStringList({u"main.alpha"_s, u"main.zeta"_s}));
  EXPECT_TRUE(wizard->NextButton()->isEnabled());
  wizard->NextButton()->click();
  EXPECT_EQ(wizard->CurrentPage(), 1);
  EXPECT_EQ(wizard->NextButton()->text(), u"&Export"_s);
  EXPECT_EQ(wizard->HeaderText()->text(), u"Select a name for the target export file."_s);
  wizard->btnNextClick();
  EXPECT_EQ(LastMessage(), u"Please enter a file name before proceeding to the next page."_s);

  const QString path = folder + u"/wizard.export"_s;
  wizard->FileNameEdit()->setText(path);
  Screenshot(wizard, u"export-2"_s);
  // No to the question keeps page 1 and writes no file.
  TcPrompt::QueueAnswer(TePromptAnswer::No);
  wizard->NextButton()->click();
  EXPECT_EQ(LastMessage(), u"Proceed to export?"_s);
  EXPECT_EQ(wizard->CurrentPage(), 1) << "No stays";
  EXPECT_FALSE(QFile::exists(path));

  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  wizard->NextButton()->click();
  // The QPointer is still set, so a successful export leaves the wizard open on the result page.
  ASSERT_TRUE(wizard);
  EXPECT_EQ(wizard->CurrentPage(), 2);
  EXPECT_EQ(LastMessage(), u"Export Complete."_s);
  EXPECT_TRUE(QFile::exists(path));
  ASSERT_EQ(wizard->ExportList()->topLevelItemCount(), 2);
  // zeta, second in the sorted selection, holds the two inserted rows, and the expected "2"
  // matches that count.
  EXPECT_EQ(wizard->ExportList()->topLevelItem(1)->text(1), u"2"_s);
  EXPECT_EQ(wizard->CancelButton()->text(), u"&Close"_s);
  EXPECT_FALSE(wizard->NextButton()->isVisible());
  EXPECT_TRUE(wizard->ObjectInProgress()->text().isEmpty());
  Screenshot(wizard, u"export-3"_s);
  wizard->CancelButton()->click();
  // Runs pending deleteLater calls now, so the QPointer is cleared if closing scheduled the
  // wizard's deletion.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(wizard) << "freed when closed";

  // Cancel on the question closes without a file.
  QPointer<TfrmDataExport> second = new TfrmDataExport;
  second->Data = source.Root.get();
  second->MetaData = source.Definition.get();
  second->Connection = source.Connection.get();
  second->show();
  second->Chooser()->AddAllButton()->click();
  second->NextButton()->click();
  second->FileNameEdit()->setText(folder + u"/never.export"_s);
  // Cancel on the question must close and free the wizard and write no file.
  TcPrompt::QueueAnswer(TePromptAnswer::Cancel);
  second->NextButton()->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(second);
  EXPECT_FALSE(QFile::exists(folder + u"/never.export"_s));
}

// An export in which every object fails writes no file: the message says
// so, and the file there before stays as it was.
TEST(ContentWizardTest, AnExportInWhichEveryObjectFailsKeepsTheEarlierFile)
{
  TcPromptTestMode prompts;
  const QString folder = testenv::scratchDir();
  SqliteDatabase source(folder + u"/failing.db"_s, u"create table zeta (id integer primary key)"_s);
  const QString path = folder + u"/kept.export"_s;
  // Each call builds a fresh wizard, exports every table to the same path with Yes, and keeps the
  // last message. It closes the wizard only if the wizard still exists, then runs pending
  // deletions.
  const auto exportAll = [&] {
    QPointer<TfrmDataExport> wizard = new TfrmDataExport;
    wizard->Data = source.Root.get();
    wizard->MetaData = source.Definition.get();
    wizard->Connection = source.Connection.get();
    wizard->show();
    wizard->Chooser()->AddAllButton()->click();
    wizard->NextButton()->click();
    wizard->FileNameEdit()->setText(path);
    TcPrompt::QueueAnswer(TePromptAnswer::Yes);
    wizard->NextButton()->click();
    const QString message = LastMessage();
    if (wizard)
      wizard->CancelButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return message;
  };
  ASSERT_EQ(exportAll(), u"Export Complete."_s);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  // The table goes after the schema was read: its export query fails.
  Exec(*Connect(u"Driver=SQLite3;Database=%1;"_s.arg(folder + u"/failing.db"_s)), u"drop table zeta"_s);
  EXPECT_EQ(exportAll(),
            u"Every object failed; no file was written, and \"%1\" was left as it was."_s.arg(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The failed run must leave the earlier file's bytes exactly as they were.
  EXPECT_EQ(file.readAll(), before);
}

TEST(ContentWizardTest, ImportStepsDialogAndRowsReadBack)
{
  TcPromptTestMode prompts;
  const QString folder = testenv::scratchDir();
  const QString file = folder + u"/content.export"_s;
  {
    // The export file is written directly with TcContentExport from both tables (items with two
    // rows, kept with row 7). The source is closed when this block ends.
    SqliteDatabase source(folder + u"/source.db"_s,
                          u"create table items (id integer primary key, v text)\n--\n"
                          "insert into items values (1, 'one'), (2, NULL)\n--\n"
                          "create table kept (id integer primary key)\n--\n"
                          "insert into kept values (7)"_s);
    QList<TcExportEntry> entries;
    for (TcData *instance : ExportableInstances(source.Definition.get(), source.Root.get())) {
      TcExportEntry entry;
      entry.Instance = instance;
      entry.Caption = instance->GetDisplayText();
      entries << entry;
    }
    TcContentExport exporter(source.Root.get(), source.Definition.get(), source.Connection.get());
    ASSERT_EQ(exporter.Run(file, entries), TcContentExport::ecCompleted);
  }
  // The target has "kept" already, with a row of its own.
  const QString targetPath = folder + u"/target.db"_s;
  SqliteDatabase target(targetPath,
                        u"create table kept (id integer primary key)\n--\ninsert into kept values (7)"_s);

  QPointer<TfrmDataImport> wizard = new TfrmDataImport;
  wizard->SetConnection(target.Connection.get());
  wizard->SetMetaData(target.Definition.get());
  wizard->SetTargetData(target.Root.get());
  wizard->show();
  EXPECT_EQ(wizard->CurrentPage(), 0);
  // Expected defaults: commit point 100 and object creation off. Next with no file name must only
  // show the message.
  EXPECT_EQ(wizard->CommitPointEdit()->text(), u"100"_s);
  EXPECT_FALSE(wizard->CreateObjectsBox()->isChecked());
  TcPrompt::ClearRecords();
  wizard->btnNextClick();
  EXPECT_EQ(LastMessage(), u"Please enter a file name before proceeding to the next page."_s);

  // A file that is no export file is refused with a message and an empty field.
  const QString foreign = folder + u"/foreign.export"_s;
  {
    QFile out(foreign);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("plain text");
  }
  // The queued text is the answer the file-choosing step receives, so btnFileNameClick gets the
  // foreign file without a real file dialog.
  TcPrompt::QueueText(foreign);
  wizard->btnFileNameClick();
  EXPECT_TRUE(wizard->FileNameEdit()->text().isEmpty());
  // It says what the file is, not that another program might hold it.
  const QString notExportFile =
      u"'%1' cannot be imported.\n\n\"foreign.export\" is not an export file."_s.arg(foreign);
  EXPECT_EQ(LastMessage(), notExportFile);

  // A typed name is read on Next; one that does not exist is refused there.
  const QString missing = folder + u"/missing.export"_s;
  // A typed name is checked only on Next. Missing and foreign files both keep page 0, and the
  // foreign file gives the same message as through the button.
  wizard->FileNameEdit()->setText(missing);
  wizard->NextButton()->click();
  EXPECT_EQ(wizard->CurrentPage(), 0);
  EXPECT_EQ(LastMessage(), u"The file '%1' does not exist."_s.arg(missing));
  wizard->FileNameEdit()->setText(foreign);
  wizard->NextButton()->click();
  EXPECT_EQ(wizard->CurrentPage(), 0);
  EXPECT_EQ(LastMessage(), notExportFile);
  wizard->FileNameEdit()->setText(file);
  wizard->NextButton()->click();
  ASSERT_EQ(wizard->CurrentPage(), 1);
  EXPECT_EQ(Texts(wizard->Chooser()->Pool()), QStringList({u"main.items"_s, u"main.kept"_s}));
  // Back to page 0 so the file can be chosen again with Create Objects turned on.
  wizard->PreviousButton()->click();

  TcPrompt::QueueText(file);
  wizard->btnFileNameClick();
  EXPECT_EQ(wizard->FileNameEdit()->text(), file);
  wizard->CreateObjectsBox()->setChecked(true);
  Screenshot(wizard, u"import-1"_s);
  wizard->NextButton()->click();
  ASSERT_EQ(wizard->CurrentPage(), 1);
  EXPECT_EQ(Texts(wizard->Chooser()->Pool()), QStringList({u"main.items"_s, u"main.kept"_s}));
  EXPECT_FALSE(wizard->NextButton()->isEnabled());
  wizard->Chooser()->AddAllButton()->click();
  Screenshot(wizard, u"import-2"_s);
  wizard->NextButton()->click();
  ASSERT_EQ(wizard->CurrentPage(), 2);
  Screenshot(wizard, u"import-3"_s);
  QTreeWidget *objects = wizard->ObjectList();
  ASSERT_EQ(objects->topLevelItemCount(), 2);
  EXPECT_EQ(objects->topLevelItem(0)->text(1), u"main.items"_s);
  EXPECT_EQ(objects->topLevelItem(0)->text(2), u"2"_s);
  EXPECT_FALSE(wizard->EditButton()->isEnabled());

  // The existing table is not marked for creation; its dialog says
  // "Recreate Object", the new one's "Create Object".
  TcImport *items = nullptr;
  TcImport *kept = nullptr;
  // Each import is sorted by name into kept or into items; the conditional expression picks which
  // pointer is assigned.
  for (int i = 0; i < wizard->Importer().Imports().GetCount(); ++i) {
    TcImport *item = wizard->Importer().Import(i);
    (item->Name() == u"main.kept"_s ? kept : items) = item;
  }
  ASSERT_TRUE(items && kept);
  // kept already exists in the target, so only eifExists is set. items is new, so only eifCreate
  // is set.
  EXPECT_EQ(kept->Flags & (eifCreate | eifExists), eifExists);
  EXPECT_EQ(items->Flags & (eifCreate | eifExists), eifCreate);
  {
    // Opened on kept and never confirmed, so nothing in kept changes. Creation is off and the
    // script is disabled.
    TfrmDataImportEdit dialog(kept);
    EXPECT_EQ(dialog.CreateObject()->text(), u"Recreate Object"_s);
    EXPECT_FALSE(dialog.CreateObject()->isChecked());
    EXPECT_FALSE(dialog.Script()->isEnabled());
  }
  {
    // Left alone, the script keeps its own line breaks (the editor gives LF
    // back) and the values it carries.
    const QString script = items->CreationScript;
    // The stored script uses CRLF. Pressing OK without an edit must give it back byte for byte,
    // even though the editor returns LF.
    ASSERT_TRUE(script.contains(u"\r\n"_s)) << script.toStdString();
    TfrmDataImportEdit dialog(items);
    dialog.btnOKClick();
    EXPECT_EQ(items->CreationScript, script);
  }
  {
    TfrmDataImportEdit dialog(items);
    EXPECT_EQ(dialog.CreateObject()->text(), u"Create Object"_s);
    EXPECT_TRUE(dialog.Script()->isEnabled());
    EXPECT_TRUE(dialog.Script()->toPlainText().contains(u"CREATE TABLE \"main\".\"items\""_s));
    Screenshot(&dialog, u"import-edit"_s);
    // An extra column is added after v. The read-back query later selects extra, which shows that
    // the edited script created the table.
    dialog.Script()->setPlainText(
        dialog.Script()->toPlainText().replace(u"\"v\" TEXT"_s, u"\"v\" TEXT, extra int"_s));
    dialog.btnOKClick();
  }

  // Yes answers "Proceed to import?", which is therefore the second-to-last record. The last one
  // is the summary of warnings.
  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  wizard->NextButton()->click();
  ASSERT_TRUE(wizard);
  EXPECT_EQ(wizard->CurrentPage(), 3);
  EXPECT_EQ(TcPrompt::Records().at(TcPrompt::Records().size() - 2).Text, u"Proceed to import?"_s)
      << "no object is dropped, so none is named";
  EXPECT_TRUE(LastMessage().startsWith(u"Import presented warning and/or errors."_s))
      << LastMessage().toStdString();
  EXPECT_EQ(wizard->CancelButton()->text(), u"&Close"_s);
  Screenshot(wizard, u"import-4"_s);
  QFile log(wizard->LogFileName());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray logText = log.readAll();
  EXPECT_TRUE(logText.contains("Created object main.items\r\n")) << logText.toStdString();
  EXPECT_TRUE(logText.contains("main.items: Imported successfuly 2 records\r\n")) << logText.toStdString();
  // The existing row 7 is kept, and the file's row 7 collides with it.
  EXPECT_TRUE(logText.contains("main.kept: Imported 0 out of 1 records")) << logText.toStdString();
  wizard->CancelButton()->click();

  // A fresh connection reads what the import left in the target file.
  std::unique_ptr<TcConnection> again = Connect(u"Driver=SQLite3;Database=%1;"_s.arg(targetPath));
  TcExecute runner;
  runner.SetConnection(again.get());
  AdoRecordsetPtr rows = runner.OpenQuery(u"select id, v, extra from main.items order by id"_s);
  ASSERT_TRUE(rows) << runner.GetErrors().toStdString();
  const QList<QVariantList> read = rows->GetRows();
  ASSERT_EQ(read.size(), 2);
  EXPECT_EQ(read[0][1].toString(), u"one"_s);
  EXPECT_TRUE(read[1][1].isNull());
  rows->Close();
  rows = runner.OpenQuery(u"select id from main.kept order by id"_s);
  ASSERT_TRUE(rows);
  // kept still holds only its own row 7.
  EXPECT_EQ(rows->GetRows().size(), 1) << "the existing table was neither dropped nor filled twice";
  rows->Close();
}

} // namespace
