#pragma once
// SQL Consoles in a real frame, on SQLite files and on the test PostgreSQL
// database, with prompts answered and a second connection to look at what
// the console's session committed.
#include "FrameTestSupport.h"

#include "engine/definitions/MetaData.h"
#include "foundation/PreferenceLib.h"
#include "foundation/TextRoutines.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoRecordset.h"
#include "ui/ResultGrid.h"
#include "ui/SqlEditor.h"
#include "windows/console/SqlConsoleWindow.h"

#include <Qsci/qsciscintilla.h>

#include <QUuid>

using namespace Qt::StringLiterals;

namespace consoletest {

class ConsoleTest : public frametest::FrameTest
{
protected:
  void SetUp() override
  {
    FrameTest::SetUp();
    TfrmQuery::Install();
  }

  // File > Connect with the SQL Console as the start tool.
  TcFormSet *ConnectTo(const QString &definition, const QString &connectionString)
  {
    return ConnectWith(definition, connectionString, etlSQLConsole);
  }

  static TfrmQuery *Console(TcFormSet *workspace, int index = 0)
  {
    TcFormList *list = workspace ? workspace->GetFormList(etlSQLConsole) : nullptr;
    if (!list || index >= list->GetCount())
      return nullptr;
    return dynamic_cast<TfrmQuery *>(list->GetForm(index));
  }

  // A console on a new SQLite file; the file's connection string in database.
  TfrmQuery *SqliteConsole(QString *connectionString = nullptr, const QString &definition = {})
  {
    const QString path = DatabasePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + u".db"_s);
    const QString text = ConnectionString(path);
    if (connectionString)
      *connectionString = text;
    return Console(ConnectTo(definition.isEmpty() ? SqliteDefinition() : definition, text));
  }

  // A console on a new SQLite database holding table t (x int), with
  // auto-commit off.
  TfrmQuery *ManualCommitConsole(QString *connectionString)
  {
    TfrmQuery *console = SqliteConsole(connectionString);
    if (console) {
      Run(console, u"create table t (x int)"_s);
      console->SetAutoCommit(false);
    }
    return console;
  }

  TfrmQuery *PostgresConsole()
  {
    return Console(
        ConnectTo(ProgramFolder() + u"postgresql.xml"_s, testenv::postgresShippedConnectionString()));
  }

  // The definition of SQLite with these FEATURE elements in place of the
  // shipped describe and ANALYZE ones.
  QString SqliteDefinitionWith(const QString &features, bool transactions = true)
  {
    const QString path =
        Dir() + u"/custom-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces) + u".xml"_s;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(u"<DEFINITION RDBMS=\"SQLite\" CAPTION=\"[Database]\">\n"
               "<FEATURE TYPE=\"TRANSACTION\">%2</FEATURE>\n"
               "<FEATURE TYPE=\"ASYNCHRONOUS\">TRUE</FEATURE>\n%1\n</DEFINITION>\n"_s
                   .arg(features, transactions ? u"TRUE"_s : u"FALSE"_s)
                   .toUtf8());
    return path;
  }

  // Runs text as the selection, as the user selecting it and pressing Start.
  static QString Run(TfrmQuery *console, const QString &text)
  {
    console->SqlEditor()->setText(text);
    console->SqlEditor()->selectAll(true);
    console->Action(TfrmQuery::actActionStart)->trigger();
    return console->ResultText();
  }

  // The console's editor holding the text, with the keyboard focus in the
  // active frame, as the user types into it.
  QsciScintilla *FocusEditor(TfrmQuery *console, const QString &text)
  {
    Frame().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    QsciScintilla *editor = console->SqlEditor();
    editor->setText(text);
    editor->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), editor);
    return editor;
  }

  // The caret at a QString index of the text, nothing selected.
  static void PlaceCaret(TfrmQuery *console, const QString &text, int index)
  {
    console->SqlEditor()->setText(text);
    EditorSelectIndexes(console->SqlEditor(), index, index);
  }

  // One value through a connection of its own; "<no row>" or "<null>".
  static QString Scalar(const QString &connectionString, const QString &sql)
  {
    AdoConnection connection;
    connection.Open(connectionString);
    AdoRecordsetPtr rs = connection.Execute(sql);
    QString value = u"<no row>"_s;
    if (rs && (rs->State() & adStateOpen) && !rs->Eof()) {
      const QVariant v = rs->Fields().Item(0).Value();
      value = v.isNull() ? u"<null>"_s : v.toString();
    }
    rs.reset();
    connection.Close();
    return value;
  }

  static void Execute(const QString &connectionString, const QString &sql)
  {
    AdoConnection connection;
    connection.Open(connectionString);
    connection.Execute(sql);
    connection.Close();
  }

  static QStringList PromptTexts(TePromptKind kind = TePromptKind::Message)
  {
    QStringList texts;
    for (const TsPromptRecord &record : TcPrompt::Records())
      if (record.Kind == kind)
        texts << record.Caption + u": "_s + record.Text;
    return texts;
  }

  static QString UniqueName(const QString &prefix)
  {
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(12);
  }
};

} // namespace consoletest
