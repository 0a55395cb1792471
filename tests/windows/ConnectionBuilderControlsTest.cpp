// The builder's Qt controls: only the user's changes are reported, a page
// rebuilt on a real form grows it once, and the chooser picks through the
// prompt service.
#include "ConnectionDialogsTestSupport.h"

#include "engine/running/Connection.h"
#include "engine/running/ConnectionBuilder.h"
#include "platform/ado/AdoConnection.h"

#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace dialogtest;

namespace {

// Builds a LOGON feature whose setup page has twenty required edits P0 to P19 and whose logon page
// has one edit A. Its script writes the P0 value as 'P0=<value>;', so the test can read a user
// edit back from the connection string. Twenty rows make the setup page taller than the 300-pixel
// form.
const QString TwentyEdits = [] {
  QString fields;
  for (int i = 0; i < 20; ++i)
    fields += u"<FIELD NAME=\"P%1\" TYPE=\"EDIT\" CAPTION=\"P%1\" required=\"TRUE\"/>"_s.arg(i);
  return u"<DEFINITION RDBMS=\"T\"><FEATURE TYPE=\"LOGON\"><OBJECT TYPE=\"SETUP\">%1</OBJECT>"
         u"<OBJECT TYPE=\"LOGON\"><FIELD NAME=\"A\" TYPE=\"EDIT\"/></OBJECT>"
         u"<SCRIPT>'P0=' [P0] ';'</SCRIPT></FEATURE></DEFINITION>"_s.arg(fields);
}();

// Builds a 400×300 form with a page covering it and a builder bound to the profile and loaded with
// the LOGON feature. Members are destroyed in reverse order, so the builder goes before the form
// and page.
class BuilderPage : public ::testing::Test
{
protected:
  void SetUp() override
  {
    definition.SetXML(TwentyEdits);
    form.resize(400, 300);
    // The form is the page's parent and deletes it.
    page = new QWidget(&form);
    page->setGeometry(0, 0, 400, 300);
    builder.SetProfile(&profile);
    builder.SetLayout(32, 136, 174, 160, 12, 24);
    // Finds the LOGON feature in the definition and loads its fields into the builder.
    builder.LoadDefinition(definition.FindChildByType(ekFeature, u"LOGON"_s));
  }

  TcMetaData definition;
  TcPreference profile;
  QWidget form;
  QWidget *page = nullptr;
  TcConnectionBuilder builder;
};

} // namespace

TEST_F(BuilderPage, RebuildingATallPageDoesNotGrowTheFormAgain)
{
  TParameterPage host(page, &form);
  // Returns the bottom of the lowest control, and the form grows by the amount past 235. With a
  // bottom of 400, for example, the form becomes 300 + 400 − 235 = 465 high.
  const int bottom = builder.BuildControls(eppSetup, host);
  ASSERT_GT(bottom, 235);
  EXPECT_EQ(form.height(), 300 + bottom - 235);
  // Building the same page twice more leaves the height where the first build put it; the growth
  // is not added again.
  builder.BuildControls(eppSetup, host);
  builder.BuildControls(eppSetup, host);
  EXPECT_EQ(form.height(), 300 + bottom - 235);
  // The released controls are hidden at once and gone with the next turn of the loop.
  EXPECT_EQ(Visible<TParameterEdit>(page).size(), 20);
  // Deletes the controls released by earlier builds, which are waiting for deferred deletion, so
  // only the twenty live edits remain.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Children<TParameterEdit>(page).size(), 20);

  // A short page gives the growth back.
  builder.BuildControls(eppLogon, host);
  // The one-field logon page needs no growth, and the form returns to its own 300 pixels.
  EXPECT_EQ(form.height(), 300);
}

TEST_F(BuilderPage, OnlyWhatTheUserDoesIsReported)
{
  TParameterPage host(page, &form);
  // Set before the build, so the edit starts with this value.
  profile.Properties().SetValue(u"P0"_s, u"start"_s);
  builder.BuildControls(eppSetup, host);
  int changes = 0;
  // The handler is installed after the build, so only later edits can reach it.
  builder.SetOnChange([&](TcParameterControl *) { ++changes; });
  TParameterEdit *first = Parameter<TParameterEdit>(page, u"P0"_s);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text(), u"start"_s);
  // Text set from code is neither reported nor written to the profile.
  first->SetText(u"from code"_s);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(profile.Properties().Value(u"P0"_s), u"start"_s);

  // A key press counts as a user edit: it is reported once, stored in the profile, and the script
  // rebuilds the connection string.
  QTest::sendKeyEvent(QTest::Click, first, Qt::Key_Udiaeresis, u"\u00fc"_s, Qt::NoModifier);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(profile.Properties().Value(u"P0"_s), u"from code\u00fc"_s);
  EXPECT_EQ(profile.ConnectionString(), u"P0=from code\u00fc;"_s);

  // Tab order follows the page from top to bottom.
  QWidget *next = first->nextInFocusChain();
  // Skips widgets that take no tab focus, such as labels, to find the next field.
  while (next && !(next->focusPolicy() & Qt::TabFocus))
    next = next->nextInFocusChain();
  EXPECT_EQ(next, Parameter<TParameterEdit>(page, u"P1"_s));
}

TEST_F(BuilderPage, ControlsOfEveryKindAreMadeAndFreedWithTheirPage)
{
  TParameterPage host(page, &form);
  const TeParameterKind kinds[] = {epaCaption,  epaDescription, epaLabel,  epaEdit, epaComboBox,
                                   epaCheckBox, epaFile,        epaFolder, epaMemo, epaButton,
                                   epaRadio,    epaPassword,    epaBevel};
  int top = 0;
  // Stacks one control of each kind down the page, each at its own height.
  for (TeParameterKind kind : kinds) {
    TcParameterControl *control = host.CreateControl(kind);
    ASSERT_TRUE(control) << int(kind);
    EXPECT_EQ(control->ParameterKind(), kind);
    EXPECT_GT(control->Height(), 0);
    control->SetGeometry(0, top, 200, control->Height());
    top += control->Height();
  }
  // epaNone makes no control.
  EXPECT_EQ(host.CreateControl(epaNone), nullptr);

  auto *chooser = dynamic_cast<TChooser *>(host.CreateControl(epaFolder));
  ASSERT_TRUE(chooser);
  EXPECT_EQ(chooser->Kind(), epaFolder);
  // Each browse button shows its kind's image.
  auto *fileChooser = dynamic_cast<TChooser *>(host.CreateControl(epaFile));
  ASSERT_TRUE(fileChooser);
  EXPECT_FALSE(chooser->Button()->icon().isNull());
  EXPECT_FALSE(fileChooser->Button()->icon().isNull());
  // Compares the rendered pixels of the two icons, so the folder and file buttons must show
  // different images.
  EXPECT_NE(chooser->Button()->icon().pixmap(16).toImage(),
            fileChooser->Button()->icon().pixmap(16).toImage());
  int reported = 0;
  chooser->SetOnChange([&](TcParameterControl *) { ++reported; });
  TcPrompt::ClearRecords();
  // While prompts is in scope, prompts are recorded and answered from the queue; a cancelled
  // browse changes nothing and reports nothing.
  TcPromptTestMode prompts;
  TcPrompt::QueueAnswer(TePromptAnswer::Cancel);
  chooser->BrowseClick();
  EXPECT_EQ(reported, 0);
  // The queued text becomes the chosen folder, and that choice is reported once.
  TcPrompt::QueueText(u"/tmp/\u00e9"_s);
  chooser->BrowseClick();
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(chooser->Text(), u"/tmp/\u00e9"_s);
  EXPECT_EQ(TcPrompt::Records().last().Caption, u"Select a Directory"_s);
  EXPECT_EQ(TcPrompt::Records().last().Kind, TePromptKind::Directory);
}

// A file chooser names a file that may not exist yet: typed into its box or
// picked in a dialog that takes a new name without asking to overwrite.
TEST_F(BuilderPage, AFileChooserTakesATypedOrANewFileName)
{
  TParameterPage host(page, &form);
  auto *chooser = dynamic_cast<TChooser *>(host.CreateControl(epaFile));
  ASSERT_TRUE(chooser);
  auto *before = dynamic_cast<QWidget *>(host.CreateControl(epaEdit));
  ASSERT_TRUE(before);
  // Tab positions 0 and 1 put the chooser directly after the edit in the focus chain.
  host.SetTabPosition(dynamic_cast<TcParameterControl *>(before), 0);
  host.SetTabPosition(chooser, 1);
  QStringList reported;
  chooser->SetOnChange([&](TcParameterControl *control) { reported << control->Text(); });
  form.show();
  // Focus and Tab key handling need the form to be the active window.
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

  // Tab from the previous field reaches the box, and what is typed there is the value.
  before->setFocus();
  QTest::keyClick(before, Qt::Key_Tab);
  // Tab lands on the chooser's text box, not on its browse button.
  ASSERT_EQ(QApplication::focusWidget(), chooser->Edit());
  const QString typed = testenv::scratchDir() + u"/new file.db"_s;
  QTest::keyClicks(chooser->Edit(), typed);
  EXPECT_EQ(chooser->Text(), typed);
  ASSERT_FALSE(reported.isEmpty());
  EXPECT_EQ(reported.last(), typed);
  // Typing a name only sets the value; no file is created.
  EXPECT_FALSE(QFileInfo::exists(typed));

  TcPromptTestMode prompts;
  const QString picked = testenv::scratchDir() + u"/picked.db"_s;
  // The queued text answers the save dialog opened by the browse button.
  TcPrompt::QueueText(picked);
  QTest::mouseClick(chooser->Button(), Qt::LeftButton);
  EXPECT_EQ(chooser->Text(), picked);
  EXPECT_EQ(reported.last(), picked);
  ASSERT_EQ(TcPrompt::Records().size(), 1);
  EXPECT_EQ(TcPrompt::Records().last().Kind, TePromptKind::SaveFile);
  // The save dialog starts from the typed value, and a SaveFile prompt accepts a name that does
  // not exist yet.
  EXPECT_EQ(TcPrompt::Records().last().Default, typed);
}

TEST(BuilderComboBox, EnteringAComboFillsItFromItsQueryAndChoosingReportsTheValue)
{
  const QString database = testenv::scratchDir() + u"/modes.db"_s;
  {
    // The setup connection is scoped, so it ends before the builder's combo queries the file.
    TcConnection setup;
    setup.SetConnectionString(u"Driver=SQLite3;Database=%1;"_s.arg(database));
    ASSERT_TRUE(setup.Connect());
    setup.GetADOConnection()->Execute(u"create table modes (name text)"_s);
    setup.GetADOConnection()->Execute(u"insert into modes values ('fast'), ('safe')"_s);
  }
  TcMetaData definition;
  definition.SetXML(u"<DEFINITION RDBMS=\"T\"><FEATURE TYPE=\"LOGON\"><OBJECT TYPE=\"SETUP\">"
                    u"<FIELD NAME=\"Mode\" TYPE=\"COMBOBOX\" SQL=\"select name from modes order by name\"/>"
                    u"<FIELD NAME=\"Other\" TYPE=\"EDIT\"/></OBJECT></FEATURE></DEFINITION>"_s);
  TcPreference profile;
  profile.SetConnectionString(u"Driver=SQLite3;Database=%1;"_s.arg(database));
  QWidget form;
  form.resize(400, 200);
  TcConnectionBuilder builder;
  builder.SetProfile(&profile);
  builder.SetLayout(12, 90, 110, 175, 4, 8);
  builder.LoadDefinition(definition.FindChildByType(ekFeature, u"LOGON"_s));
  TParameterPage host(&form, nullptr);
  builder.BuildControls(eppSetup, host);
  auto *combo = Parameter<TParameterComboBox>(&form, u"Mode"_s);
  ASSERT_TRUE(combo);
  // Focus starts on Other, so focusing the combo afterwards counts as entering it.
  Parameter<TParameterEdit>(&form, u"Other"_s)->setFocus();
  form.show();
  QApplication::setActiveWindow(&form);
  QApplication::processEvents();
  // The list stays empty until the combo is entered; its query runs only then.
  EXPECT_EQ(combo->count(), 0);
  combo->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(1), u"safe"_s);
  // Filling the list does not set the profile value.
  EXPECT_TRUE(profile.Properties().Value(u"Mode"_s).isEmpty());

  // Choosing from the list is the user's change.
  combo->setCurrentIndex(1);
  // setCurrentIndex alone counts as a change from code; emitting activated stands in for the
  // user's choice, which is what writes the value.
  emit combo->activated(1);
  EXPECT_EQ(profile.Properties().Value(u"Mode"_s), u"safe"_s);
}
