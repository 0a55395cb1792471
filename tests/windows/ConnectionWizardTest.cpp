// The connection wizard on its own: pages, captions and buttons of both
// modes, Step 2 rebuilt only for another definition, the connection string
// kept or rebuilt, bad input refused with a message, and Test Connection that
// keeps the window alive and shows no secret.
#include "ConnectionWizardTestSupport.h"

#include "platform/ado/AdoConnection.h"
#include "support/ShippedConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

using namespace Qt::StringLiterals;
using namespace dialogtest;
using wizardtest::Choose;
using wizardtest::Type;

namespace {

class ConnectionWizardTest : public DialogTest
{
protected:
  // The wizard is destroyed before the base teardown, and the connection-test timeout is put back
  // to 15 because the silent-server test lowers it to 2.
  void TearDown() override
  {
    m_wizard.reset();
    SetConnectionTestTimeout(15);
    DialogTest::TearDown();
  }

  // The wizard as the Database Connections dialog sets it up, shown without
  // blocking.
  TfrmConnectionWizard &Open(TcPreference &profile, bool wizardMode)
  {
    // Assigning a new wizard destroys any earlier one, so a test can open several in turn;
    // profile, connection and mode are all set before show.
    m_wizard = std::make_unique<TfrmConnectionWizard>();
    m_wizard->SetProfile(&profile);
    m_wizard->SetConnection(&Connection());
    m_wizard->SetWizardMode(wizardMode);
    m_wizard->show();
    return *m_wizard;
  }

  // A new entry of the store, as Add makes it.
  TcPreference &NewEntry()
  {
    // A new entry replaces and destroys the previous one; its kind is set to connection, as Add
    // does, so it is treated as a connection profile.
    m_entry = std::make_unique<TcPreference>(store.get());
    m_entry->SetPrefKind(epkConnection);
    return *m_entry;
  }

  // A definition document in the test's folder, listed as the program's are.
  QString AddDefinition(const QString &file, const QString &rdbms, const QString &body)
  {
    // For example, ("bare.xml", "Bare", {}) writes <DEFINITION RDBMS="Bare"></DEFINITION> to the
    // test folder and registers an entry named by the path with value "Bare", the name that the
    // tests then choose in the type list.
    const QString path = Dir() + u'/' + file;
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(u"<DEFINITION RDBMS=\"%1\">%2</DEFINITION>"_s.arg(rdbms, body).toUtf8());
    out.close();
    auto *entry = new TcObject(Connection().XMLList());
    entry->SetName(path);
    entry->SetValue(rdbms);
    Connection().XMLList()->Add(entry);
    return path;
  }

  // Only message prompts are kept; other prompt kinds in the records are dropped, so tests can
  // count what the user was told.
  static QStringList Messages()
  {
    QStringList texts;
    for (const TsPromptRecord &record : TcPrompt::Records())
      if (record.Kind == TePromptKind::Message)
        texts.append(record.Text);
    return texts;
  }

  // m_wizard is declared after m_entry, so it is destroyed first, before the profile it was given.
  std::unique_ptr<TcPreference> m_entry;
  std::unique_ptr<TfrmConnectionWizard> m_wizard;
};

using Page = TfrmConnectionWizard::TePage;

TEST_F(ConnectionWizardTest, WizardModeWalksStep1ToStep2WithTheDesignedCaptionsAndHeaders)
{
  // A new entry in wizard mode: nothing typed, no type chosen (index -1), Schema Explorer as the
  // default form, and focus in the name field.
  TfrmConnectionWizard &wizard = Open(NewEntry(), true);
  EXPECT_EQ(wizard.windowTitle(), u"Connection Wizard"_s);
  EXPECT_EQ(wizard.PageIndex(), Page::pgStep1);
  EXPECT_EQ(wizard.HeaderText(), u"Select a connection name, a database type and a default form."_s);
  EXPECT_EQ(wizard.NextButton()->text(), u"&Next"_s);
  EXPECT_FALSE(wizard.NextButton()->isEnabled());
  EXPECT_FALSE(wizard.PreviousButton()->isEnabled());
  EXPECT_FALSE(wizard.HelpButton()->isEnabled());
  EXPECT_TRUE(wizard.NextButton()->isDefault());
  EXPECT_EQ(wizard.TypeList(Page::pgStep1)->currentIndex(), -1);
  EXPECT_EQ(wizard.ToolList(Page::pgStep1)->currentText(), u"Schema Explorer"_s);
  EXPECT_EQ(wizard.focusWidget(), wizard.NameEdit(Page::pgStep1));

  Type(wizard.NameEdit(Page::pgStep1), u"Orders"_s);
  EXPECT_FALSE(wizard.NextButton()->isEnabled()) << "no database type yet";
  Choose(wizard.TypeList(Page::pgStep1), u"PostgreSQL"_s);
  ASSERT_TRUE(wizard.NextButton()->isEnabled());
  wizard.NextButton()->click();
  EXPECT_EQ(wizard.PageIndex(), Page::pgStep2);
  EXPECT_EQ(wizard.HeaderText(), u"Select database-specific connection profile properties."_s);
  EXPECT_EQ(wizard.NextButton()->text(), u"&Finish"_s);
  EXPECT_TRUE(wizard.PreviousButton()->isEnabled());
  // Step 2 for PostgreSQL requires server, database and user; adding only the first two keeps
  // Finish disabled, and the third enables both Finish and Test.
  EXPECT_FALSE(wizard.NextButton()->isEnabled()) << "server, database and user are required";
  EXPECT_FALSE(wizard.TestButton(Page::pgStep2)->isEnabled());

  QWidget *step2 = wizard.Page(Page::pgStep2);
  Type(Parameter<TParameterEdit>(step2, u"Server"_s), u"db.example"_s);
  Type(Parameter<TParameterEdit>(step2, u"Database"_s), u"shop"_s);
  EXPECT_FALSE(wizard.NextButton()->isEnabled());
  Type(Parameter<TParameterEdit>(step2, u"Uid"_s), u"clerk"_s);
  EXPECT_TRUE(wizard.NextButton()->isEnabled());
  EXPECT_TRUE(wizard.TestButton(Page::pgStep2)->isEnabled());
  // The work profile's string is rebuilt while fields are typed; a server of db.example shows up
  // as "Server=db.example;".
  EXPECT_TRUE(wizard.WorkProfile().ConnectionString().contains(u"Server=db.example;"_s))
      << wizard.WorkProfile().ConnectionString().toStdString();

  wizard.PreviousButton()->click();
  EXPECT_EQ(wizard.PageIndex(), Page::pgStep1);
  EXPECT_EQ(wizard.HeaderText(), u"Select a connection name, a database type and a default form."_s);
}

TEST_F(ConnectionWizardTest, ManualModeShowsOnePageAndTheStringWithItsPasswordMasked)
{
  // The braced password contains a semicolon, so masking has to treat the whole braced value as
  // one.
  TcPreference *profile = AddProfile(u"Server"_s, Definition(u"postgresql.xml"_s),
                                     u"Driver={PostgreSQL Unicode};Server=h;Uid=u;PASSWORD={top;secret};"_s);
  profile->SetDescription(u"PostgreSQL"_s);
  profile->SetLoginPrompt(true);
  TfrmConnectionWizard &wizard = Open(*profile, false);
  EXPECT_EQ(wizard.PageIndex(), Page::pgManual);
  EXPECT_TRUE(wizard.PreviousButton()->isHidden());
  EXPECT_EQ(wizard.NextButton()->text(), u"&OK"_s);
  EXPECT_TRUE(wizard.NextButton()->isEnabled());
  EXPECT_EQ(wizard.HeaderText(), u"Enter connection name, database type, default form, login prompt and "
                                 u"connection string profile parameters."_s);
  EXPECT_EQ(wizard.NameEdit(Page::pgManual)->text(), u"Server"_s);
  EXPECT_EQ(wizard.TypeList(Page::pgManual)->currentText(), u"PostgreSQL"_s);
  EXPECT_TRUE(wizard.LoginPromptBox()->isChecked());
  EXPECT_EQ(wizard.LoginPromptBox()->text(), u"&Present a login prompt"_s);
  EXPECT_EQ(wizard.ConnectionStringButton()->text(), u"Create/&Edit Connection String"_s);
  const QString memo = wizard.ConnectionStringMemo()->toPlainText();
  // The memo replaces the password value with eight asterisks, and it is read-only, so only the
  // button can change the string.
  EXPECT_FALSE(memo.contains(u"secret"_s)) << memo.toStdString();
  EXPECT_TRUE(memo.contains(u"PASSWORD=********"_s)) << memo.toStdString();
  EXPECT_TRUE(wizard.ConnectionStringMemo()->isReadOnly());

  // The connection-string dialog cancelled keeps the string; accepted, it replaces it.
  wizardtest::WhenModal<TfrmConnectionString>([](TfrmConnectionString *dialog) { dialog->reject(); });
  wizard.ConnectionStringButton()->click();
  EXPECT_EQ(wizard.WorkProfile().ConnectionString(), profile->ConnectionString());
  wizardtest::AnswerConnectionString(u"Driver=SQLite3;Database=%1;"_s.arg(SqliteDatabase(u"m.db"_s)));
  wizard.ConnectionStringButton()->click();
  EXPECT_EQ(wizard.WorkProfile().ConnectionString(),
            u"Driver=SQLite3;Database=%1;"_s.arg(SqliteDatabase(u"m.db"_s)));
  // The new string has no password, so the memo shows it unmasked and in full.
  EXPECT_EQ(wizard.ConnectionStringMemo()->toPlainText(), wizard.WorkProfile().ConnectionString());

  wizard.LoginPromptBox()->click();
  Choose(wizard.ToolList(Page::pgManual), u"SQL Console"_s);
  // Edits land in the wizard's work profile; the caller's profile changes only once OK is pressed.
  EXPECT_TRUE(profile->GetLoginPrompt()) << "the caller's profile waits for OK";
  wizard.NextButton()->click();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
  EXPECT_FALSE(profile->GetLoginPrompt());
  EXPECT_EQ(profile->DefaultForm(), etlSQLConsole);
  EXPECT_EQ(profile->ConnectionString(), u"Driver=SQLite3;Database=%1;"_s.arg(SqliteDatabase(u"m.db"_s)));
}

TEST_F(ConnectionWizardTest, AProfileWhoseDefinitionWasDeletedStartsWithoutADatabaseType)
{
  // The profile points at a definition file that does not exist in the test folder.
  const QString gone = Dir() + u"/gone.xml"_s;
  TcPreference *profile = AddProfile(u"Old"_s, gone, u"Driver=SQLite3;Database=x.db;"_s);
  TfrmConnectionWizard &wizard = Open(*profile, true);
  // With no definition found, no type is selected and the definition path is empty, so Next waits
  // for a type to be chosen.
  EXPECT_EQ(wizard.TypeList(Page::pgStep1)->currentIndex(), -1);
  EXPECT_TRUE(wizard.GetDefinitionPath().isEmpty());
  EXPECT_FALSE(wizard.NextButton()->isEnabled());
  Choose(wizard.TypeList(Page::pgStep1), u"SQLite"_s);
  EXPECT_TRUE(wizard.NextButton()->isEnabled());
  // Choosing a type does not touch the profile's MetaFile before Finish.
  EXPECT_EQ(profile->MetaFile(), gone) << "untouched until Finish";
}

TEST_F(ConnectionWizardTest, Step2IsRebuiltForAnotherDatabaseTypeOnlyAndTakesThatProductsString)
{
  TcPreference *profile = AddSqliteProfile(u"Shop"_s, SqliteDatabase(u"shop.db"_s));
  const QString original = profile->ConnectionString();
  TfrmConnectionWizard &wizard = Open(*profile, true);
  // A freshly opened profile reports its definition as changed, because Step 2 has not yet been
  // built for it.
  EXPECT_TRUE(wizard.DefinitionChanged());

  // Renaming on Step 1 keeps the connection string.
  Type(wizard.NameEdit(Page::pgStep1), u"Shop renamed"_s);
  wizard.NextButton()->click();
  ASSERT_EQ(wizard.PageIndex(), Page::pgStep2);
  // Once Step 2 is built the flag clears, and a rename alone leaves the original connection string
  // in place.
  EXPECT_FALSE(wizard.DefinitionChanged());
  EXPECT_EQ(wizard.WorkProfile().ConnectionString(), original);
  TChooser *first = Parameter<TChooser>(wizard.Page(Page::pgStep2), u"Database"_s);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Text(), SqliteDatabase(u"shop.db"_s));

  // The same type again: the same controls.
  wizard.PreviousButton()->click();
  Choose(wizard.TypeList(Page::pgStep1), u"SQLite"_s);
  EXPECT_FALSE(wizard.DefinitionChanged());
  wizard.NextButton()->click();
  // Choosing SQLite again gives back the very same chooser object, so Step 2 was not rebuilt.
  EXPECT_EQ(Parameter<TChooser>(wizard.Page(Page::pgStep2), u"Database"_s), first);

  // Another type: Step 2 shows its parameters, and the string is that product's.
  wizard.PreviousButton()->click();
  Choose(wizard.TypeList(Page::pgStep1), u"PostgreSQL"_s);
  // A different type sets the flag; the next Next rebuilds Step 2 with PostgreSQL's fields and
  // that product's string.
  EXPECT_TRUE(wizard.DefinitionChanged());
  wizard.NextButton()->click();
  QWidget *step2 = wizard.Page(Page::pgStep2);
  EXPECT_FALSE(Parameter<TChooser>(step2, u"Database"_s));
  ASSERT_TRUE(Parameter<TParameterEdit>(step2, u"Server"_s));
  EXPECT_TRUE(wizard.WorkProfile().ConnectionString().startsWith(u"Driver={PostgreSQL Unicode}"_s))
      << wizard.WorkProfile().ConnectionString().toStdString();
  EXPECT_FALSE(wizard.NextButton()->isEnabled()) << "server, database and user are required";

  // And back: SQLite's string again, not PostgreSQL's.
  wizard.PreviousButton()->click();
  Choose(wizard.TypeList(Page::pgStep1), u"SQLite"_s);
  wizard.NextButton()->click();
  // Going back to SQLite builds a SQLite string again rather than keeping PostgreSQL's.
  EXPECT_TRUE(wizard.WorkProfile().ConnectionString().startsWith(u"Driver=SQLite3;"_s))
      << wizard.WorkProfile().ConnectionString().toStdString();
  // No Finish was pressed, so the caller's profile keeps its old name throughout.
  EXPECT_EQ(profile->Name(), u"Shop"_s);
}

TEST_F(ConnectionWizardTest, ADefinitionWithoutLogonHasAnEmptyStep2AndBuildsNoString)
{
  // A definition with an empty body has no LOGON feature, so Step 2 has nothing to ask for.
  AddDefinition(u"bare.xml"_s, u"Bare"_s, {});
  TcPreference &entry = NewEntry();
  TfrmConnectionWizard &wizard = Open(entry, true);
  Type(wizard.NameEdit(Page::pgStep1), u"Bare one"_s);
  Choose(wizard.TypeList(Page::pgStep1), u"Bare"_s);
  wizard.NextButton()->click();
  ASSERT_EQ(wizard.PageIndex(), Page::pgStep2);
  EXPECT_TRUE(Visible<TParameterEdit>(wizard.Page(Page::pgStep2)).isEmpty());
  // With no parameters, nothing is required, so Finish is enabled at once and stores an empty
  // connection string.
  EXPECT_TRUE(wizard.NextButton()->isEnabled());
  wizard.NextButton()->click();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
  EXPECT_EQ(entry.Name(), u"Bare one"_s);
  EXPECT_EQ(entry.Description(), u"Bare"_s);
  EXPECT_TRUE(entry.ConnectionString().isEmpty());
}

TEST_F(ConnectionWizardTest, BadInputGetsAClearMessageAndNothingIsStored)
{
  AddSqliteProfile(u"Sales"_s, SqliteDatabase(u"sales.db"_s));
  // This definition's file is deleted after it is chosen, to see Next refuse it.
  const QString doomed =
      AddDefinition(u"doomed.xml"_s, u"Doomed"_s,
                    u"<FEATURE TYPE=\"LOGON\"><SCRIPT>'Driver=SQLite3;'</SCRIPT></FEATURE>"_s);
  TcPreference &entry = NewEntry();
  TfrmConnectionWizard &wizard = Open(entry, true);

  // Blanks are no name.
  Type(wizard.NameEdit(Page::pgStep1), u"   "_s);
  Choose(wizard.TypeList(Page::pgStep1), u"SQLite"_s);
  EXPECT_FALSE(wizard.NextButton()->isEnabled());

  // Another profile's name, in any letter case.
  Type(wizard.NameEdit(Page::pgStep1), u"SALES"_s);
  ASSERT_TRUE(wizard.NextButton()->isEnabled());
  wizard.NextButton()->click();
  EXPECT_EQ(wizard.PageIndex(), Page::pgStep1);
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_EQ(Messages().last(), u"A connection profile named 'Sales' exists already. Choose another name."_s);

  // A definition deleted after it was chosen.
  Type(wizard.NameEdit(Page::pgStep1), u"Fresh"_s);
  Choose(wizard.TypeList(Page::pgStep1), u"Doomed"_s);
  // The file is removed after it was chosen, so the check happens when Next is pressed, not when
  // the type is picked.
  ASSERT_TRUE(QFile::remove(doomed));
  wizard.NextButton()->click();
  EXPECT_EQ(wizard.PageIndex(), Page::pgStep1);
  // The refusal names the missing file, and the entry keeps an empty name while the window stays
  // open.
  EXPECT_TRUE(Messages().last().contains(u"doomed.xml"_s)) << Messages().last().toStdString();
  EXPECT_TRUE(entry.Name().isEmpty());
  EXPECT_FALSE(wizard.isHidden());
}

// The caption label beside the named field.
TParameterLabel *CaptionOf(QWidget *page, const QString &name)
{
  // Only visible caption labels tied to a node with the given name count; null when there is none.
  for (TParameterLabel *label : Visible<TParameterLabel>(page))
    if (label->ParameterKind() == epaCaption && label->Node() && label->Node()->Name() == name)
      return label;
  return nullptr;
}

// The widgets Tab visits from the focus, until it comes back or count ran.
QList<QWidget *> TabStops(int count)
{
  // Each step presses Tab on whichever widget has focus now and records where focus lands, so the
  // result is the tab order starting from the current focus.
  QList<QWidget *> stops;
  for (int i = 0; i < count; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    stops << QApplication::focusWidget();
  }
  return stops;
}

TEST_F(ConnectionWizardTest, TabStartsAtEachPagesFirstFieldAndRequiredFieldsAreMarked)
{
  TfrmConnectionWizard &wizard = Open(NewEntry(), true);
  // Focus and Tab act only in the active window, so the test waits for activation before reading
  // focus.
  wizard.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
  ASSERT_EQ(QApplication::focusWidget(), wizard.NameEdit(Page::pgStep1));
  // Disabled Previous and Next are skipped, so Cancel follows the default-form list.
  EXPECT_EQ(TabStops(3), (QList<QWidget *>{wizard.TypeList(Page::pgStep1), wizard.ToolList(Page::pgStep1),
                                           wizard.CancelButton()}))
      << "Previous and Next are disabled";
  EXPECT_EQ(wizard.MissingLabel()->text(), u"Required: Name, Database Type"_s);
  for (QLabel *label : wizard.Page(Page::pgStep1)->findChildren<QLabel *>()) {
    // On Step 1 every caption ending in a colon except the login prompt is required, and required
    // ones are bold with the tooltip "Required".
    const bool required = label->text() != u"Login Prompt:"_s && label->text().endsWith(u':');
    EXPECT_EQ(label->font().bold(), required) << label->text().toStdString();
    EXPECT_EQ(label->toolTip(), required ? u"Required"_s : QString()) << label->text().toStdString();
  }

  Type(wizard.NameEdit(Page::pgStep1), u"Orders"_s);
  Choose(wizard.TypeList(Page::pgStep1), u"PostgreSQL"_s);
  EXPECT_TRUE(wizard.MissingLabel()->isHidden());
  QTest::mouseClick(wizard.NextButton(), Qt::LeftButton);
  ASSERT_EQ(wizard.PageIndex(), Page::pgStep2);

  QWidget *step2 = wizard.Page(Page::pgStep2);
  const auto edit = [step2](const char *name) {
    return Parameter<TParameterEdit>(step2, QString::fromLatin1(name));
  };
  // Step 2 opens with focus on its first field, Server.
  ASSERT_EQ(QApplication::focusWidget(), edit("Server"));
  EXPECT_EQ(TabStops(8), (QList<QWidget *>{edit("Port"), edit("Database"), edit("Uid"), edit("Pwd"),
                                           Parameter<TParameterCheckBox>(step2, u"LOGINPROMPT"_s),
                                           Parameter<TParameterComboBox>(step2, u"SSLMode"_s),
                                           wizard.PreviousButton(), wizard.CancelButton()}))
      << "Test Connection and Finish are disabled";
  // The hint names fields by their captions, so Uid appears as "User name".
  EXPECT_EQ(wizard.MissingLabel()->text(), u"Required: Server, Database, User name"_s);
  const struct
  {
    const char *field;
    bool required;
  } marks[] = {{"Server", true}, {"Port", false}, {"Database", true}, {"Uid", true}, {"Pwd", false}};
  for (const auto &mark : marks) {
    SCOPED_TRACE(mark.field);
    TParameterLabel *caption = CaptionOf(step2, QString::fromLatin1(mark.field));
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->font().bold(), mark.required);
    // On Step 2 the tooltip sits on the edit while the bold font is on its caption.
    EXPECT_EQ(edit(mark.field)->toolTip(), mark.required ? u"Required"_s : QString());
  }

  // Filling them in by keyboard enables Finish and clears the hint.
  for (const char *field : {"Server", "Database", "Uid"}) {
    edit(field)->setFocus();
    QTest::keyClicks(edit(field), u"x"_s);
  }
  EXPECT_TRUE(wizard.MissingLabel()->isHidden());
  EXPECT_TRUE(wizard.NextButton()->isEnabled());

  QTest::mouseClick(wizard.PreviousButton(), Qt::LeftButton);
  // Going back focuses Step 1's first field again.
  EXPECT_EQ(QApplication::focusWidget(), wizard.NameEdit(Page::pgStep1));

  // A file chooser first: its box takes the focus.
  Choose(wizard.TypeList(Page::pgStep1), u"SQLite"_s);
  QTest::mouseClick(wizard.NextButton(), Qt::LeftButton);
  ASSERT_EQ(wizard.PageIndex(), Page::pgStep2);
  TChooser *chooser = Parameter<TChooser>(step2, u"Database"_s);
  ASSERT_TRUE(chooser);
  EXPECT_EQ(QApplication::focusWidget(), chooser->Edit());
  // The SQLite chooser shows "x" because the PostgreSQL Database field used the same parameter
  // name.
  EXPECT_EQ(chooser->Text(), u"x"_s) << "the profile's Database value from before";
  EXPECT_TRUE(wizard.NextButton()->isEnabled());
  // Select-all then Backspace empties the box, which disables Finish and brings back the hint.
  QTest::keyClick(chooser->Edit(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(chooser->Edit(), Qt::Key_Backspace);
  EXPECT_FALSE(wizard.NextButton()->isEnabled());
  EXPECT_EQ(wizard.MissingLabel()->text(), u"Required: Database file"_s);
  // Tab from the chooser's box goes to its browse button.
  EXPECT_EQ(TabStops(1), QList<QWidget *>{chooser->Button()});
  EXPECT_TRUE(CaptionOf(step2, u"Database"_s)->font().bold());
}

TEST_F(ConnectionWizardTest, ManualSetupMarksItsRequiredFieldsAndNamesThoseMissing)
{
  // A manual-mode entry starts with all three required items missing, and focus in the name field.
  TfrmConnectionWizard &wizard = Open(NewEntry(), false);
  wizard.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
  ASSERT_EQ(QApplication::focusWidget(), wizard.NameEdit(Page::pgManual));
  EXPECT_EQ(wizard.MissingLabel()->text(), u"Required: Name, Database Type, Connection String"_s);
  EXPECT_EQ(TabStops(6), (QList<QWidget *>{wizard.TypeList(Page::pgManual), wizard.ToolList(Page::pgManual),
                                           wizard.LoginPromptBox(), wizard.ConnectionStringButton(),
                                           wizard.ConnectionStringMemo(), wizard.CancelButton()}));
  // The button that builds the string carries the required mark; the optional login prompt has
  // none.
  EXPECT_EQ(wizard.ConnectionStringButton()->toolTip(), u"Required"_s);
  EXPECT_EQ(wizard.LoginPromptBox()->toolTip(), QString());

  Type(wizard.NameEdit(Page::pgManual), u"Orders"_s);
  Choose(wizard.TypeList(Page::pgManual), u"SQLite"_s);
  // With name and type set, only the connection string is missing, and OK stays disabled until it
  // is supplied.
  EXPECT_EQ(wizard.MissingLabel()->text(), u"Required: Connection String"_s);
  EXPECT_FALSE(wizard.NextButton()->isEnabled());
}

TEST_F(ConnectionWizardTest, FinishWantsTheRequiredDatabaseFile)
{
  TcPreference &entry = NewEntry();
  TfrmConnectionWizard &wizard = Open(entry, true);
  Type(wizard.NameEdit(Page::pgStep1), u"Orders"_s);
  Choose(wizard.TypeList(Page::pgStep1), u"SQLite"_s);
  wizard.NextButton()->click();
  ASSERT_EQ(wizard.PageIndex(), Page::pgStep2);

  // Neither Test Connection nor Finish acts without it: both are disabled,
  // the hint says what is missing, and no file of their own is made.
  EXPECT_FALSE(wizard.TestButton(Page::pgStep2)->isEnabled());
  EXPECT_FALSE(wizard.NextButton()->isEnabled());
  EXPECT_FALSE(wizard.MissingLabel()->isHidden());
  EXPECT_EQ(wizard.MissingLabel()->text(), u"Required: Database file"_s);
  // The current folder's file list is kept so that any file made by the clicks below would show.
  const QStringList before = QDir::current().entryList(QDir::Files);
  // Clicks on the disabled buttons, and Return on the window, must do nothing: no message, no new
  // file, no accept.
  QTest::mouseClick(wizard.TestButton(Page::pgStep2), Qt::LeftButton);
  QTest::mouseClick(wizard.NextButton(), Qt::LeftButton);
  QTest::keyClick(&wizard, Qt::Key_Return);
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'\n').toStdString();
  EXPECT_EQ(QDir::current().entryList(QDir::Files), before);
  EXPECT_NE(wizard.result(), QDialog::Accepted);
  EXPECT_FALSE(wizard.isHidden());
  EXPECT_TRUE(entry.Name().isEmpty());

  // The path is queued as the answer to the chooser's browse prompt, which fills the required
  // field.
  TcPrompt::QueueText(SqliteDatabase(u"orders.db"_s));
  Parameter<TChooser>(wizard.Page(Page::pgStep2), u"Database"_s)->BrowseClick();
  EXPECT_TRUE(wizard.MissingLabel()->isHidden());
  EXPECT_TRUE(wizard.TestButton(Page::pgStep2)->isEnabled());
  wizard.NextButton()->click();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
  // Finish stores the chosen path as the entry's Database property.
  EXPECT_EQ(entry.Properties().Value(u"Database"_s), SqliteDatabase(u"orders.db"_s));
}

TEST_F(ConnectionWizardTest, ADriverThisMachineLacksKeepsTheWizardOpen)
{
  // The definition is SQLite's but the string names a driver this machine does not have.
  TcPreference *profile =
      AddProfile(u"Elsewhere"_s, Definition(u"sqlite.xml"_s), u"Driver={Oracle in OraClient};Dbq=x;"_s);
  TfrmConnectionWizard &wizard = Open(*profile, false);
  TcPrompt::ClearRecords();
  wizard.TestButton(Page::pgManual)->click();
  ASSERT_EQ(Messages().size(), 1);
  // Test Connection puts "Connection Failed: " in front of the driver error.
  EXPECT_EQ(Messages().last(),
            u"Connection Failed: The ODBC driver 'Oracle in OraClient' is not installed."_s);

  Type(wizard.NameEdit(Page::pgManual), u"Elsewhere 2"_s);
  // OK checks the driver too, shows the bare error without that prefix, and refuses to accept, so
  // the profile keeps its old name.
  wizard.NextButton()->click();
  EXPECT_EQ(Messages().last(), u"The ODBC driver 'Oracle in OraClient' is not installed."_s);
  EXPECT_NE(wizard.result(), QDialog::Accepted);
  EXPECT_EQ(profile->Name(), u"Elsewhere"_s);
}

TEST_F(ConnectionWizardTest, TestingASilentServerKeepsTheWindowAliveAndShowsNoSecret)
{
  const testenv::SilentServer server;
  // A short test timeout keeps the wait brief; TearDown puts back the normal value.
  SetConnectionTestTimeout(2);
  TcPreference *profile =
      AddProfile(u"Far"_s, Definition(u"postgresql.xml"_s), server.PostgresConnectionString(u"pa55-word"_s));
  TfrmConnectionWizard &wizard = Open(*profile, false);
  TcPrompt::ClearRecords();

  // The event loop runs while the test waits: the window stays painted.
  int ticks = 0;
  bool disabledMeanwhile = false;
  QTimer tick;
  // The timer fires only while the event loop runs, so a count above 5 at 50 ms intervals shows
  // the loop kept running during the test.
  QObject::connect(&tick, &QTimer::timeout, [&] {
    ++ticks;
    // Seeing the wizard disabled at any tick shows input was blocked while the test ran.
    disabledMeanwhile = disabledMeanwhile || !wizard.isEnabled();
  });
  tick.start(50);
  QElapsedTimer clock;
  clock.start();
  wizard.TestButton(Page::pgManual)->click();
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_GT(ticks, 5);
  EXPECT_TRUE(disabledMeanwhile) << "no input while the test runs";
  EXPECT_TRUE(wizard.isEnabled());

  ASSERT_EQ(TcPrompt::Records().size(), 1);
  const TsPromptRecord &record = TcPrompt::Records().first();
  EXPECT_EQ(record.Caption, u"Error"_s);
  EXPECT_EQ(record.Icon, TePromptIcon::Error);
  EXPECT_TRUE(record.Text.startsWith(u"Connection Failed: "_s)) << record.Text.toStdString();
  // The error must leak neither the password nor any part of the connection string.
  EXPECT_FALSE(record.Text.contains(u"pa55-word"_s));
  EXPECT_FALSE(record.Text.contains(u"Driver="_s, Qt::CaseInsensitive));
}

// Test Connection, clicked on Step 2, reads from the database: a file that
// is no SQLite database fails with the driver's reason, and a missing file
// fails without being made, since the user never pressed Finish; the message
// says the file is missing and what Connect will do with it.
TEST_F(ConnectionWizardTest, TestConnectionReadsTheDatabaseAndMakesNoFile)
{
  const QString database = SqliteDatabase(u"real.db"_s);
  {
    // Creating a table turns the file into a real SQLite database.
    AdoConnection connection;
    connection.Open(testenv::sqliteConnectionString(database));
    connection.Execute(u"create table t (x int)"_s);
    connection.Close();
  }
  const QString text = SqliteDatabase(u"notes.txt"_s);
  {
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Text long enough to fill SQLite's header area, so the driver can reject it as not a
    // database.
    file.write("These are notes, not a database; long enough to fill a page header of SQLite.\n");
  }
  struct TestCase
  {
    const char *Label;
    QString Path;
    bool MustExist;
    bool Succeeds;
    QString Says; // part of the message
  };
  const QString missing = SqliteDatabase(u"missing.db"_s);
  // Each case names a file, whether the must-exist box is ticked, the expected outcome and a
  // fragment the message must contain; two cases use the same missing file with and without the
  // box.
  const TestCase cases[] = {
      {"a SQLite database", database, false, true, u"Connection Succeeded."_s},
      {"a text file", text, false, false, u"not a database"_s},
      {"a missing file", missing, false, false,
       u"\nThe file '%1' does not exist.\nThe test makes no file; Connect creates it as a new, empty database."_s
           .arg(missing)},
      {"a missing file that must exist", missing, true, false,
       u"\nThe file '%1' does not exist.\nConnect fails as well while \"Must exist\" is ticked."_s.arg(
           missing)},
      {"a missing folder", SqliteDatabase(u"no-such-folder/orders.db"_s), false, false,
       u"its folder '%1' does not exist"_s.arg(SqliteDatabase(u"no-such-folder"_s))},
  };
  for (const TestCase &c : cases) {
    // Whether the file existed beforehand is noted, so the check at the end shows the test made no
    // file.
    const bool existed = QFileInfo::exists(c.Path);
    TcPreference &entry = NewEntry();
    // Each case gets a fresh entry and wizard; the previous wizard was destroyed at the end of the
    // last pass.
    TfrmConnectionWizard &wizard = Open(entry, true);
    Type(wizard.NameEdit(Page::pgStep1), u"Orders"_s);
    Choose(wizard.TypeList(Page::pgStep1), u"SQLite"_s);
    QTest::mouseClick(wizard.NextButton(), Qt::LeftButton);
    ASSERT_EQ(wizard.PageIndex(), Page::pgStep2) << c.Label;
    TcPrompt::QueueText(c.Path);
    Parameter<TChooser>(wizard.Page(Page::pgStep2), u"Database"_s)->BrowseClick();
    if (c.MustExist) {
      auto *mustExist = Parameter<TParameterCheckBox>(wizard.Page(Page::pgStep2), u"NoCreate"_s);
      ASSERT_TRUE(mustExist);
      // The click lands half the box's height in from the left and top, on the check indicator.
      QTest::mouseClick(mustExist, Qt::LeftButton, {},
                        QPoint(mustExist->height() / 2, mustExist->height() / 2));
      ASSERT_TRUE(mustExist->isChecked());
    }
    ASSERT_TRUE(wizard.TestButton(Page::pgStep2)->isEnabled()) << c.Label;
    TcPrompt::ClearRecords();
    QTest::mouseClick(wizard.TestButton(Page::pgStep2), Qt::LeftButton);
    ASSERT_EQ(Messages().size(), 1) << c.Label;
    if (c.Succeeds)
      EXPECT_EQ(Messages().first(), u"Connection Succeeded."_s) << c.Label;
    else
      EXPECT_TRUE(Messages().first().startsWith(u"Connection Failed"_s))
          << c.Label << ": " << Messages().first().toStdString();
    EXPECT_TRUE(Messages().first().contains(c.Says)) << c.Label << ": " << Messages().first().toStdString();
    // Testing must neither create a missing file nor remove an existing one.
    EXPECT_EQ(QFileInfo::exists(c.Path), existed) << c.Label;
    // Destroying the wizard before the next case replaces the entry it points to.
    m_wizard.reset();
  }
}

} // namespace
