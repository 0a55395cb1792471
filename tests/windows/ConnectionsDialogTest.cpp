// The Database Connections dialog: its stored look, the list's views and
// sorting, adding, editing and deleting through the wizard hook, and
// connecting with and without a login (a typed connection string too),
// against SQLite and PostgreSQL.
#include "ConnectionDialogsTestSupport.h"
#include "ConnectionWizardTestSupport.h"

#include "foundation/TextRoutines.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoRecordset.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

using namespace Qt::StringLiterals;
using namespace dialogtest;

namespace {

// Fixture for the Database Connections dialog, built on DialogTest's preference store and
// connection. A modal dialog that a click will open is answered by queuing the answer before that
// click. The click blocks inside the dialog's own event loop, so an answer queued afterwards would
// never run.
class ConnectionsDialogTest : public DialogTest
{
protected:
  // The dialog as TcConnection::SelectProfile sets it up, shown without
  // blocking.
  std::unique_ptr<TfrmConnection> Open()
  {
    // Each call makes a new dialog over the same store, so a second Open reads whatever the first
    // one saved.
    auto dialog = std::make_unique<TfrmConnection>();
    dialog->SetConnection(&Connection());
    dialog->SetPreferences(store.get());
    // show() rather than exec() returns at once, so the test can drive the dialog directly instead
    // of blocking until something closes it.
    dialog->show();
    return dialog;
  }

  // A profile asking for its password on the private PostgreSQL server.
  TcPreference *AddPostgresProfile(const QString &name)
  {
    // Only Server, Port, Database and Uid are copied from the server string, so the profile never
    // holds Pwd and the login must supply it.
    const QString server = testenv::postgresConnectionString();
    TcPreference *profile = AddProfile(name, Definition(u"postgresql.xml"_s), {});
    for (const QString &key : {u"Server"_s, u"Port"_s, u"Database"_s, u"Uid"_s})
      profile->Properties().SetValue(key, ConnectionStringValue(server, key));
    // With the login prompt on, connecting opens TfrmConnectionLogin first; AnswerLogin and
    // WhenModal in the tests below depend on that.
    profile->SetLoginPrompt(true);
    // Built from the four property values set just above, so the stored string and the properties
    // agree and neither carries a password.
    profile->SetConnectionString(u"Driver={PostgreSQL Unicode};Server=%1;Port=%2;Database=%3;Uid=%4;"_s.arg(
        profile->Properties().Value(u"Server"_s), profile->Properties().Value(u"Port"_s),
        profile->Properties().Value(u"Database"_s), profile->Properties().Value(u"Uid"_s)));
    return profile;
  }

  // Answers the login dialog with a password, or cancels it.
  static void AnswerLogin(std::optional<QString> password)
  {
    // Must be queued before the click that opens the login. std::nullopt presses Cancel. Otherwise
    // the password is typed key by key into the Pwd parameter edit, so the edit reports the
    // change, and OK is pressed.
    WhenModal<TfrmConnectionLogin>([password](TfrmConnectionLogin *login) {
      if (!password) {
        login->CancelButton()->click();
        return;
      }
      // A failed ASSERT here leaves only this lambda, not the test.
      TParameterEdit *edit = Parameter<TParameterEdit>(login->ParameterPage(), u"Pwd"_s);
      ASSERT_TRUE(edit);
      QTest::keyClicks(edit, *password);
      login->OKButton()->click();
    });
  }

  // Counts only store items that are TcPreference of kind epkConnection, so other entries in the
  // store do not change the count.
  int ProfileCount() const
  {
    int count = 0;
    for (TcBag *item : store->Items())
      if (auto *entry = dynamic_cast<TcPreference *>(item); entry && entry->PrefKind() == epkConnection)
        ++count;
    return count;
  }
};

} // namespace

TEST_F(ConnectionsDialogTest, WithTheDefaultsItOpensSmallWithLargeIconsAndStoresItsLookOnClose)
{
  auto dialog = Open();
  // With nothing stored yet, the default size must be exactly 461 by 287.
  EXPECT_EQ(dialog->size(), QSize(461, 287));
  EXPECT_EQ(dialog->ViewStyle(), TfrmConnection::evsLargeIcons);
  EXPECT_TRUE(dialog->UseWizardBox()->isChecked());
  EXPECT_FALSE(dialog->ConnectButton()->isEnabled());
  EXPECT_FALSE(dialog->EditButton()->isEnabled());

  // View, wizard box and size are changed and the dialog is then rejected. The four values below
  // show that closing stores the look even without OK; for example, the width 520 is kept as the
  // text "520".
  dialog->popListClick(TfrmConnection::evsDetails);
  dialog->UseWizardBox()->setChecked(false);
  dialog->resize(520, 300);
  dialog->reject();
  EXPECT_EQ(store->GetPrefValue(u"Connection Form (Width)"_s), u"520"_s);
  EXPECT_EQ(store->GetPrefValue(u"Connection Form (Height)"_s), u"300"_s);
  EXPECT_EQ(store->GetPrefValue(u"Connection Form (Display Type)"_s), u"3"_s);
  EXPECT_EQ(store->GetPrefValue(u"User Connection Wizard"_s), u"FALSE"_s);

  // A fresh dialog over the same store must come back at 520 by 300 in Details view with the
  // wizard box off.
  auto again = Open();
  EXPECT_EQ(again->size(), QSize(520, 300));
  EXPECT_EQ(again->ViewStyle(), TfrmConnection::evsDetails);
  EXPECT_FALSE(again->UseWizardBox()->isChecked());
}

TEST_F(ConnectionsDialogTest, TheFourViewsShowTheSameListAndSelection)
{
  TcPreference *first = AddSqliteProfile(u"First"_s, SqliteDatabase(u"a.db"_s));
  AddSqliteProfile(u"Second"_s, SqliteDatabase(u"b.db"_s));
  auto dialog = Open();
  dialog->SelectProfile(first);
  // Indexed by style: the three icon styles share IconView, and only Details uses DetailsView.
  const QWidget *views[] = {dialog->IconView(), dialog->IconView(), dialog->IconView(),
                            dialog->DetailsView()};
  for (int style = TfrmConnection::evsLargeIcons; style <= TfrmConnection::evsDetails; ++style) {
    dialog->popListClick(style);
    EXPECT_EQ(dialog->ViewStyle(), style);
    EXPECT_TRUE(views[style]->isVisible()) << style;
    // The popup's first action holds a submenu of checkable view actions whose data is a style
    // value. Exactly the current style must be checked, and the selection must survive every
    // switch.
    dialog->popListPopup();
    int checked = -1;
    for (QAction *action : dialog->PopupMenu()->actions().first()->menu()->actions())
      if (action->isChecked())
        checked = action->data().toInt();
    EXPECT_EQ(checked, style);
    EXPECT_EQ(dialog->SelectedProfile(), first);
  }
  // The Connection column never shows a connection string.
  for (int row = 0; row < dialog->Model()->rowCount(); ++row)
    EXPECT_TRUE(dialog->Model()->item(row, TfrmConnection::colConnection)->text().isEmpty());
}

TEST_F(ConnectionsDialogTest, ClickingAHeaderSortsDescendingFirstThenAscendingIgnoringCase)
{
  // Insertion order is beta, Alpha, gamma. The three descriptions set here, SQLite, PostgreSQL and
  // Access, are what the Definition column orders below match: descending gives beta, Alpha,
  // gamma, and ascending gives the reverse.
  AddProfile(u"beta"_s, Definition(u"sqlite.xml"_s), {})->SetDescription(u"SQLite"_s);
  AddProfile(u"Alpha"_s, Definition(u"postgresql.xml"_s), {})->SetDescription(u"PostgreSQL"_s);
  TcPreference *gamma = AddProfile(u"gamma"_s, Definition(u"sqlite.xml"_s), {});
  gamma->SetDescription(u"Access"_s);
  auto dialog = Open();
  dialog->popListClick(TfrmConnection::evsDetails);
  EXPECT_EQ(dialog->ListedNames(), QStringList({u"beta"_s, u"Alpha"_s, u"gamma"_s}));
  dialog->SelectProfile(gamma);

  QHeaderView *header = dialog->DetailsView()->header();
  // Clicks 5 pixels inside the section's left edge at half the header's height, so sorting goes
  // through the header's own mouse handling rather than a direct sort call.
  const auto clickHeader = [&](int column) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
  };
  // The first click on a column sorts descending (gamma, beta, Alpha); the second click on the
  // same column sorts ascending.
  clickHeader(TfrmConnection::colName);
  EXPECT_EQ(dialog->ListedNames(), QStringList({u"gamma"_s, u"beta"_s, u"Alpha"_s}));
  clickHeader(TfrmConnection::colName);
  EXPECT_EQ(dialog->ListedNames(), QStringList({u"Alpha"_s, u"beta"_s, u"gamma"_s}));
  // Each column keeps its own direction; the selection follows its profile.
  clickHeader(TfrmConnection::colDefinition);
  EXPECT_EQ(dialog->ListedNames(), QStringList({u"beta"_s, u"Alpha"_s, u"gamma"_s}));
  clickHeader(TfrmConnection::colDefinition);
  EXPECT_EQ(dialog->ListedNames(), QStringList({u"gamma"_s, u"Alpha"_s, u"beta"_s}));
  // gamma was selected before any sorting and must stay selected after four re-sorts. Sorting must
  // raise no prompt.
  EXPECT_EQ(dialog->SelectedProfile(), gamma);
  EXPECT_TRUE(TcPrompt::Records().isEmpty());
}

TEST_F(ConnectionsDialogTest, AProfileWithoutItsDefinitionCanBeSelectedButNotConnected)
{
  // The definition path points to a file that is never created. The connection string itself is
  // well formed, so only the missing definition makes the profile invalid.
  TcPreference *broken =
      AddProfile(u"Broken"_s, Dir() + u"/missing.xml"_s, u"Driver=SQLite3;Database=x.db;"_s);
  auto dialog = Open();
  dialog->SelectProfile(broken);
  // Selecting the profile is enough to raise the warning; Connect is not needed.
  ASSERT_TRUE(LastPrompt());
  EXPECT_EQ(LastPrompt()->Caption, u"Information"_s);
  EXPECT_EQ(LastPrompt()->Icon, TePromptIcon::Warning);
  EXPECT_EQ(LastPrompt()->Text,
            u"The Connection profile parameters are not valid. Please edit the connection profile entry."_s);
  EXPECT_FALSE(dialog->ConnectButton()->isEnabled());
  EXPECT_TRUE(dialog->EditButton()->isEnabled());
  EXPECT_TRUE(dialog->DeleteButton()->isEnabled());
  // Selecting the invalid profile must not copy its string into the fixture's connection.
  EXPECT_TRUE(Connection().ConnectionString().isEmpty());

  // A double-click does nothing either.
  const QModelIndex index = dialog->Model()->index(0, 0);
  // The signal is emitted directly on row 0, the only profile, and must neither connect nor close
  // the dialog.
  emit dialog->IconView()->doubleClicked(index);
  EXPECT_FALSE(Connection().GetConnected());
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(ConnectionsDialogTest, AddingThroughTheWizardSavesOnlyAnAcceptedProfile)
{
  auto dialog = Open();
  int calls = 0;
  bool lastMode = false;
  // The hook stands in for the wizard. The first call returns false, a refusal. Later calls fill
  // in a complete SQLite profile and return true. wizardMode records the state of the Use Wizard
  // box at each call.
  TfrmConnection::SetWizardHook(
      [&](QWidget *, TcPreference &profile, TcConnection *connection, bool wizardMode) {
        ++calls;
        lastMode = wizardMode;
        EXPECT_EQ(connection, &Connection());
        EXPECT_EQ(profile.PrefKind(), epkConnection);
        if (calls == 1)
          return false;
        // The non-ASCII name checks that the name survives saving and being read back by a fresh
        // list.
        profile.SetName(u"New \u00e9t\u00e9"_s);
        profile.SetMetaFile(Definition(u"sqlite.xml"_s));
        profile.SetConnectionString(u"Driver=SQLite3;Database=%1;"_s.arg(SqliteDatabase(u"new.db"_s)));
        return true;
      });
  // The Use Wizard box is checked by default, so this first call gets wizardMode true; it is
  // refused and must leave no profile.
  dialog->actAddClick();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(lastMode);
  EXPECT_EQ(ProfileCount(), 0);

  dialog->UseWizardBox()->setChecked(false);
  dialog->actAddClick();
  EXPECT_FALSE(lastMode);
  EXPECT_EQ(ProfileCount(), 1);
  ASSERT_TRUE(dialog->SelectedProfile());
  EXPECT_EQ(dialog->SelectedProfile()->Name(), u"New \u00e9t\u00e9"_s);
  EXPECT_TRUE(dialog->ConnectButton()->isEnabled());
  // Saved at once.
  TcPreferenceList reread;
  ASSERT_TRUE(reread.FindPreference(u"New \u00e9t\u00e9"_s, epkConnection));
}

TEST_F(ConnectionsDialogTest, WithoutAWizardAddAndEditSaySoAndChangeNothing)
{
  // An empty hook stands for no wizard. Add and Edit each give one message, which makes exactly
  // two records, and neither may change the kept profile.
  TfrmConnection::SetWizardHook({});
  TcPreference *profile = AddSqliteProfile(u"Kept"_s, SqliteDatabase(u"k.db"_s));
  auto dialog = Open();
  dialog->actAddClick();
  dialog->SelectProfile(profile);
  dialog->actEditClick();
  EXPECT_EQ(ProfileCount(), 1);
  EXPECT_EQ(profile->Name(), u"Kept"_s);
  ASSERT_EQ(TcPrompt::Records().size(), 2);
  for (const TsPromptRecord &record : TcPrompt::Records())
    EXPECT_EQ(record.Text, u"The connection wizard is not available in this version of the program."_s);
}

TEST_F(ConnectionsDialogTest, DeletingAsksAndDecliningChangesNothing)
{
  TcPreference *doomed = AddSqliteProfile(u"Doomed"_s, SqliteDatabase(u"d.db"_s));
  AddSqliteProfile(u"Other"_s, SqliteDatabase(u"o.db"_s));
  // Saved first, so the re-read after the delete reflects the delete and not an unsaved store.
  store->Save();
  auto dialog = Open();
  dialog->SelectProfile(doomed);
  // The answer is queued before the action that asks. No must keep both profiles and leave Doomed
  // selected.
  TcPrompt::QueueAnswer(TePromptAnswer::No);
  dialog->actDeleteClick();
  ASSERT_TRUE(LastPrompt());
  EXPECT_EQ(LastPrompt()->Text, u"Delete database profile 'Doomed'?"_s);
  EXPECT_EQ(LastPrompt()->Buttons, TePromptButtons::YesNo);
  EXPECT_EQ(ProfileCount(), 2);
  EXPECT_EQ(dialog->SelectedProfile(), doomed);

  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  dialog->actDeleteClick();
  EXPECT_EQ(dialog->ListedNames(), QStringList({u"Other"_s}));
  // After the delete nothing is selected, and a fresh list no longer finds Doomed but still finds
  // Other.
  EXPECT_EQ(dialog->SelectedProfile(), nullptr);
  TcPreferenceList reread;
  EXPECT_FALSE(reread.FindPreference(u"Doomed"_s, epkConnection));
  EXPECT_TRUE(reread.FindPreference(u"Other"_s, epkConnection));
}

TEST_F(ConnectionsDialogTest, ConnectingASqliteProfileThroughTheInstalledHook)
{
  const QString database = SqliteDatabase(u"sample.db"_s);
  AddSqliteProfile(u"Sample"_s, database);
  QStringList log;
  // Every log message the connection sends is collected so the count can be checked afterwards.
  Connection().SetOnLog([&](const QString &text, quint8, double) {
    log.append(text);
    return 0;
  });
  // Queued before Connection().SelectProfile(), which shows the dialog modally and only returns
  // once it closes. The profile is looked up in the dialog's own preference store.
  WhenModal<TfrmConnection>([](TfrmConnection *dialog) {
    dialog->SelectProfile(dialog->Preferences()->FindPreference(u"Sample"_s, epkConnection));
    dialog->ConnectButton()->click();
  });
  ASSERT_TRUE(Connection().SelectProfile());
  EXPECT_TRUE(Connection().GetConnected());
  EXPECT_EQ(Connection().Name(), u"Sample"_s);
  EXPECT_EQ(Connection().MetaFile(), Definition(u"sqlite.xml"_s));
  // Exactly one log line is expected, and it must report the connection.
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log.first().startsWith(u"Connected to '"_s));
}

// A profile that lists attached schemas connects with them, through its login
// too, so the workspace sees the databases the profile names.
TEST_F(ConnectionsDialogTest, AProfileAttachesItsSchemasWithAndWithoutItsLogin)
{
  {
    // The attached database file, named with a space, gets a table and is closed inside this block
    // before any profile connects to it.
    AdoConnection sales;
    sales.Open(u"Driver=SQLite3;Database=%1;"_s.arg(SqliteDatabase(u"Sales Dept.db"_s)));
    sales.Execute(u"CREATE TABLE shop (id INTEGER)"_s);
    sales.Close();
  }
  // Runs once without and once with a login. The login is answered with OK alone, since SQLite
  // needs no password.
  for (const bool prompted : {false, true}) {
    SCOPED_TRACE(prompted ? "with its login" : "without a login");
    TcPreference *profile = AddSqliteProfile(prompted ? u"Prompted"_s : u"Plain"_s,
                                             SqliteDatabase(prompted ? u"p.db"_s : u"q.db"_s), prompted);
    // "Sales Dept" is the file's base name. The query below reaches it as the quoted schema "Sales
    // Dept", which shows the attachment used that name.
    profile->Properties().SetValue(u"Attach"_s, u"Sales Dept"_s);
    auto dialog = Open();
    dialog->SelectProfile(profile);
    if (prompted)
      WhenModal<TfrmConnectionLogin>([](TfrmConnectionLogin *login) { login->OKButton()->click(); });
    dialog->ConnectButton()->click();
    ASSERT_TRUE(Connection().GetConnected());
    EXPECT_NO_THROW(Connection().GetADOConnection()->Execute(u"SELECT count(*) FROM \"Sales Dept\".shop"_s));
    EXPECT_TRUE(TcPrompt::Records().isEmpty());
    // Disconnected so the next pass starts from a closed connection.
    Connection().Disconnect();
  }
}

TEST_F(ConnectionsDialogTest, ALoginCancelledBeforeConnectingLeavesTheDialogOpenAndTheConnectionClosed)
{
  TcPreference *profile = AddSqliteProfile(u"Prompted"_s, SqliteDatabase(u"p.db"_s), true);
  // A snapshot of the properties, compared afterwards to show that a cancelled login writes
  // nothing back into the profile.
  const QStringList properties = profile->Properties().Lines();
  auto dialog = Open();
  dialog->SelectProfile(profile);
  AnswerLogin(std::nullopt);
  dialog->ConnectButton()->click();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(Connection().GetConnected());
  EXPECT_EQ(profile->Properties().Lines(), properties);
  EXPECT_TRUE(TcPrompt::Records().isEmpty());
}

TEST_F(ConnectionsDialogTest, AWrongPasswordGivesTheAbortBoxAndTheDialogStaysOpen)
{
  TABULEX_REQUIRE_POSTGRES();
  TcPreference *profile = AddPostgresProfile(u"Server"_s);
  auto dialog = Open();
  dialog->SelectProfile(profile);
  ASSERT_TRUE(dialog->ConnectButton()->isEnabled());

  // Wrong password first: an error box captioned Abort must appear, and its text must not echo the
  // password. The dialog stays open, the connection stays closed, and the stored string stays free
  // of the typed value.
  AnswerLogin(u"wrong-password"_s);
  dialog->ConnectButton()->click();
  ASSERT_TRUE(LastPrompt());
  EXPECT_EQ(LastPrompt()->Caption, u"Abort"_s);
  EXPECT_EQ(LastPrompt()->Icon, TePromptIcon::Error);
  EXPECT_FALSE(LastPrompt()->Text.isEmpty());
  EXPECT_FALSE(LastPrompt()->Text.contains(u"wrong-password"_s));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(Connection().GetConnected());
  // The stored profile never saw the typed password.
  EXPECT_FALSE(profile->ConnectionString().contains(u"wrong-password"_s));

  // Another try with the right one connects and closes the dialog.
  AnswerLogin(ConnectionStringValue(testenv::postgresConnectionString(), u"Pwd"_s));
  // The right password, taken from the server's own connection string, connects and accepts the
  // dialog. The profile's Pwd property stays empty afterwards.
  dialog->ConnectButton()->click();
  EXPECT_TRUE(Connection().GetConnected());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(profile->Properties().Value(u"Pwd"_s), QString());
  Connection().Disconnect();
}

// The first profile of a freshly shown list looks chosen, so it is: Enter,
// or a click on Connect, connects it without a click on the item first.
TEST_F(ConnectionsDialogTest, TheProfileShownAsChosenIsTheOneConnected)
{
  // The same checks run twice, once pressing Enter on the list and once clicking Connect with the
  // mouse.
  const struct
  {
    const char *label;
    bool byEnter;
  } cases[] = {{"Enter", true}, {"Connect clicked", false}};
  AddSqliteProfile(u"First"_s, SqliteDatabase(u"first.db"_s));
  AddSqliteProfile(u"Second"_s, SqliteDatabase(u"second.db"_s));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    auto dialog = Open();
    dialog->activateWindow();
    // Waits for real window activation so that focus and the current index can be checked as a
    // user would find them.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    QWidget *list = dialog->IconView();
    ASSERT_EQ(QApplication::focusWidget(), list);
    ASSERT_TRUE(list->hasFocus());
    const QModelIndex current = dialog->IconView()->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_TRUE(dialog->IconView()->selectionModel()->isSelected(current));
    // With no click on any item, the first profile added is already current, selected and reported
    // as the chosen profile.
    ASSERT_EQ(dialog->SelectedProfile(), store->FindPreference(u"First"_s, epkConnection));
    EXPECT_TRUE(dialog->ConnectButton()->isEnabled());
    EXPECT_TRUE(dialog->EditButton()->isEnabled());

    if (c.byEnter)
      QTest::keyClick(list, Qt::Key_Return);
    else
      QTest::mouseClick(dialog->ConnectButton(), Qt::LeftButton);
    EXPECT_TRUE(Connection().GetConnected());
    EXPECT_EQ(Connection().Name(), u"First"_s);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Disconnected so that the next case starts closed.
    Connection().Disconnect();
  }
}

// A PostgreSQL profile made from a typed connection string (wizard off) that
// asks for a login: the login starts from the typed database and adds only
// user and password, and the connection goes to the server, port and
// database typed. The profile keeps no password.
TEST_F(ConnectionsDialogTest, ATypedConnectionStringReachesTheServerThroughItsLogin)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString server = testenv::postgresConnectionString();
  const auto value = [&server](const QString &key) { return ConnectionStringValue(server, key); };
  // The typed string carries server, port and database but no user or password; those come only
  // from the login.
  const QString typed = u"Driver={PostgreSQL Unicode};Server=%1;Port=%2;Database=%3;"_s.arg(
      value(u"Server"_s), value(u"Port"_s), value(u"Database"_s));
  QStringList log;
  Connection().SetOnLog([&](const QString &text, quint8, double) {
    log.append(text);
    return 0;
  });
  auto dialog = Open();

  // "Use Connection Wizard" off, by a click.
  if (!dialog->UseWizardBox()->isChecked())
    QTest::mouseClick(dialog->UseWizardBox(), Qt::LeftButton);
  ASSERT_TRUE(dialog->UseWizardBox()->isChecked());
  QTest::mouseClick(dialog->UseWizardBox(), Qt::LeftButton);
  ASSERT_FALSE(dialog->UseWizardBox()->isChecked());

  // The Add button is found by its visible text, so it is pressed as a user would press it.
  QPushButton *add = nullptr;
  for (QPushButton *button : dialog->findChildren<QPushButton *>())
    if (button->text() == u"&Add"_s)
      add = button;
  ASSERT_TRUE(add);
  bool added = false;
  // Queued before Add is clicked. With the wizard box off, the wizard must open on the manual
  // page. Inside it, the connection-string dialog is queued before the button that opens it,
  // because that button blocks too.
  wizardtest::WhenModal<TfrmConnectionWizard>([&](TfrmConnectionWizard *wizard) {
    ASSERT_EQ(wizard->PageIndex(), TfrmConnectionWizard::pgManual);
    wizardtest::Type(wizard->NameEdit(TfrmConnectionWizard::pgManual), u"Typed server"_s);
    wizardtest::Choose(wizard->TypeList(TfrmConnectionWizard::pgManual), u"PostgreSQL"_s);
    wizardtest::WhenModal<TfrmConnectionString>([&](TfrmConnectionString *edit) {
      // Old text is removed by select-all and Delete, then the string is typed key by key, all
      // before OK.
      edit->TextEdit()->selectAll();
      QTest::keyClick(edit->TextEdit(), Qt::Key_Delete);
      QTest::keyClicks(edit->TextEdit(), typed);
      QTest::mouseClick(edit->OKButton(), Qt::LeftButton);
    });
    QTest::mouseClick(wizard->ConnectionStringButton(), Qt::LeftButton);
    // The login prompt box starts unchecked and is turned on by a click, and Next is pressed.
    // result() is read inside the lambda, while the wizard can still be read.
    ASSERT_FALSE(wizard->LoginPromptBox()->isChecked());
    QTest::mouseClick(wizard->LoginPromptBox(), Qt::LeftButton);
    ASSERT_TRUE(wizard->LoginPromptBox()->isChecked());
    ASSERT_TRUE(wizard->NextButton()->isEnabled());
    QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
    added = wizard->result() == QDialog::Accepted;
  });
  QTest::mouseClick(add, Qt::LeftButton);
  ASSERT_TRUE(added);
  TcPreference *profile = store->FindPreference(u"Typed server"_s, epkConnection);
  ASSERT_TRUE(profile);
  // The saved profile keeps the typed server, port and database unchanged.
  for (const QString &key : {u"Server"_s, u"Port"_s, u"Database"_s})
    EXPECT_EQ(ConnectionStringValue(profile->ConnectionString(), key), value(key));
  ASSERT_TRUE(profile->GetLoginPrompt());
  ASSERT_EQ(dialog->SelectedProfile(), profile);

  QString shownDatabase;
  // Queued before Connect. It records the database field the login shows, then types user and
  // password into their parameter edits.
  wizardtest::WhenModal<TfrmConnectionLogin>([&](TfrmConnectionLogin *login) {
    auto *database = Parameter<TParameterEdit>(login->ParameterPage(), u"Database"_s);
    auto *user = Parameter<TParameterEdit>(login->ParameterPage(), u"Uid"_s);
    auto *password = Parameter<TParameterEdit>(login->ParameterPage(), u"Pwd"_s);
    ASSERT_TRUE(database && user && password);
    shownDatabase = database->text();
    QTest::keyClicks(user, value(u"Uid"_s));
    QTest::keyClicks(password, value(u"Pwd"_s));
    QTest::mouseClick(login->OKButton(), Qt::LeftButton);
  });
  QTest::mouseClick(dialog->ConnectButton(), Qt::LeftButton);
  EXPECT_EQ(shownDatabase, value(u"Database"_s));
  // On failure, prints the last prompt's text to show why the connection failed.
  ASSERT_TRUE(Connection().GetConnected()) << (LastPrompt() ? LastPrompt()->Text.toStdString() : "");
  EXPECT_EQ(dialog->result(), QDialog::Accepted);

  // The server itself is asked which database, port and user the session has, so the test does not
  // trust the connection string alone.
  auto rows = std::make_shared<AdoRecordset>();
  rows->Open(u"select current_database(), current_setting('port'), current_user"_s,
             *Connection().GetADOConnection());
  const QVariantList row = rows->GetRows().value(0);
  ASSERT_EQ(row.size(), 3);
  EXPECT_EQ(row.at(0).toString(), value(u"Database"_s));
  EXPECT_EQ(row.at(1).toString(), value(u"Port"_s));
  EXPECT_EQ(row.at(2).toString(), value(u"Uid"_s));
  // The recordset is released before Disconnect so it no longer uses the connection when that
  // closes.
  rows.reset();
  EXPECT_EQ(ConnectionStringValue(Connection().ConnectionString(), u"Server"_s), value(u"Server"_s));
  Connection().Disconnect();

  // The profile keeps what was typed and the user name, never the password.
  EXPECT_EQ(ConnectionStringValue(profile->ConnectionString(), u"Server"_s), value(u"Server"_s));
  // The user name typed at the login is written back into the profile's string; Pwd is neither in
  // the string nor in the properties.
  EXPECT_EQ(ConnectionStringValue(profile->ConnectionString(), u"Uid"_s), value(u"Uid"_s));
  EXPECT_EQ(ConnectionStringValue(profile->ConnectionString(), u"Pwd"_s), QString());
  EXPECT_EQ(profile->Properties().Value(u"Pwd"_s), QString());
  // No log line may contain a password setting, in any letter case.
  for (const QString &text : std::as_const(log))
    EXPECT_FALSE(text.contains(u"Pwd="_s, Qt::CaseInsensitive)) << text.toStdString();
}
