// The preference store over the registry.
#include "foundation/PreferenceLib.h"
#include "platform/Protect.h"
#include "platform/Registry.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Every test gets its own registry file and protection key.
class PreferenceLibTest : public ::testing::Test
{
protected:
  // Both paths sit in the scratch folder, so the store and the protection key never touch the
  // user's real files; the raw helpers below open the same configuration file.
  void SetUp() override
  {
    TcRegistry::SetDefaultFileName(dir + "/Tabulex.conf");
    TcProtect::SetKeyFileName(dir + "/Tabulex.key");
  }
  void TearDown() override
  {
    // Resets every static set in SetUp or by a test, so a hook or file name cannot leak into the
    // next test.
    TcPreferenceList::SetEditHook({});
    TcRegistry::SetDefaultFileName({});
    TcProtect::SetKeyFileName({});
  }

  // The stored text as it sits in the file.
  QVariant raw(const QString &key) const
  {
    // Reads the file straight through QSettings, bypassing the store, so the tests see exactly
    // what a save wrote, including protected text.
    QSettings settings(dir + "/Tabulex.conf", QSettings::IniFormat);
    return settings.value(key);
  }
  void setRaw(const QString &key, const QVariant &value) const
  {
    QSettings settings(dir + "/Tabulex.conf", QSettings::IniFormat);
    settings.setValue(key, value);
  }
  // True when the group sits directly under parent; used to check that a profile's whole group was
  // written or deleted.
  bool rawHasGroup(const QString &parent, const QString &group) const
  {
    QSettings settings(dir + "/Tabulex.conf", QSettings::IniFormat);
    settings.beginGroup(parent);
    return settings.childGroups().contains(group);
  }

  // Fills every field a profile saves, with the password both inside the connection string and as
  // a property, so the tests can check that neither copy is written as plain text.
  static TcPreference *addProfile(TcPreferenceList &store, const QString &name)
  {
    TcPreference *profile = store.AddPreference(name, epkConnection);
    profile->SetMetaFile("/defs/pg.xml");
    profile->SetConnectionString("Driver={PostgreSQL Unicode};Server=db;UID=ann;PWD=s3cret");
    profile->SetDescription("PostgreSQL");
    profile->SetDefaultForm(etlSQLConsole);
    profile->Properties().SetValue("User ID", "ann");
    profile->Properties().SetValue("Password", "s3cret");
    return profile;
  }

  // Set at construction, so it already holds the folder when SetUp builds the file names from it.
  QString dir = testenv::scratchDir();
};

TEST_F(PreferenceLibTest, FreshStoreHoldsTheDefaults)
{
  TcPreferenceList store;
  // A store built with no saved file holds exactly the built-in table of 41 entries and reports no
  // load problems.
  EXPECT_EQ(store.GetCount(), 41);
  EXPECT_TRUE(store.LoadErrors().isEmpty());
  EXPECT_EQ(store.GetPrefValue("SQL Console Field Width"), "240");
  EXPECT_EQ(store.GetPrefInteger("SQL Console Field Width"), 240);
  EXPECT_EQ(store.GetPrefValue("Show Graph"), "TRUE");
  EXPECT_EQ(store.GetPrefValue("Connection Form (Display Type)"), "TRUE");
  // The built-in text of this entry is "TRUE", which is no number, so the untyped integer read
  // gives 0.
  EXPECT_EQ(store.GetPrefInteger("Connection Form (Width)"), 0);

  // Each row pairs the stored text with the colour it parses to; named colours keep their name,
  // others use "$" and eight hex digits.
  const struct
  {
    const char *name;
    const char *text;
    TColor color;
  } colors[] = {
      {"Graph Node", "$00FF9D9D", 0x00FF9D9D},
      {"Fixed Graph Node", "clBlue", clBlue},
      {"Shadow Graph Node", "clWhite", clWhite},
      {"Syntax Hilighting: Datatype", "clPurple", clPurple},
      {"Console Background Color", "clWindow", 0x80000005},
      {"Editor Required Field Color", "$00C8FBFB", 0x00C8FBFB},
  };
  for (const auto &c : colors) {
    EXPECT_EQ(store.FindPreference(c.name, epkColor)->GetValue(), c.text) << c.name;
    EXPECT_EQ(store.GetPrefColor(c.name), c.color) << c.name;
  }

  const TcFont &font = store.GetPrefFont("Graph Node Font");
  EXPECT_EQ(font.Name, "Arial");
  EXPECT_EQ(font.Charset, 0);
  EXPECT_EQ(font.Height, -9);
  EXPECT_EQ(font.Color, clWindowText);
  // Reading the defaults adds nothing, so the count is still 41.
  EXPECT_EQ(store.GetCount(), 41);

  // Kinds in table order: colours, switches, the number, fonts.
  EXPECT_EQ(store.PreferenceAt(0)->PrefKind(), epkColor);
  // Index 24 already falls among the switches, and the fonts run from 33 to 40, eight in all.
  EXPECT_EQ(store.PreferenceAt(24)->PrefKind(), epkValue);
  EXPECT_EQ(store.PreferenceAt(32)->Name(), "SQL Console Field Width");
  EXPECT_EQ(store.PreferenceAt(33)->Name(), "Error Font");
  EXPECT_EQ(store.PreferenceAt(40)->Name(), "Session Grid Font");
}

TEST_F(PreferenceLibTest, LookupsAreCaseSensitiveAndAddMissingEntries)
{
  TcPreferenceList store;
  // A lookup needs both the exact case of the name and the right kind; otherwise it finds nothing.
  EXPECT_EQ(store.FindPreference("show graph", epkValue), nullptr);
  EXPECT_EQ(store.FindPreference("Show Graph", epkColor), nullptr);
  EXPECT_EQ(store.GetPrefValue("show graph"), QString());
  // The three lookups above add a single new entry in all.
  EXPECT_EQ(store.GetCount(), 42);
  EXPECT_EQ(store.GetPrefValue("Show Graph"), "TRUE");

  // Reading an unknown name adds an empty entry, which a save then writes as an empty value under
  // Values, present rather than missing.
  EXPECT_EQ(store.GetPrefValue("MDI Window (Width)"), QString());
  EXPECT_EQ(store.GetCount(), 43);
  store.Save();
  EXPECT_EQ(raw("Values/MDI Window (Width)"), QString());
  EXPECT_TRUE(raw("Values/MDI Window (Width)").isValid());
}

// The first store saves and is destroyed, and the second store loads that file back.
TEST_F(PreferenceLibTest, StoredEntriesOverrideDefaultsAndUnknownOnesFollow)
{
  {
    TcPreferenceList store;
    store.SetPrefValue("Show Graph", "FALSE");
    store.SetPrefInteger("SQL Console Field Width", 80);
    store.SetPrefColor("Graph Node", clRed);
    store.SetPrefColor("My Colour", 0x00123456);
    TcFont font = store.GetPrefFont("Object Text Font");
    font.Name = "DejaVu Sans Mono";
    font.Height = -16;
    font.Color = clNavy;
    store.SetPrefFont("Object Text Font", font);
    store.SetPrefValue("Zeta", "z");
    store.SetPrefValue("Alpha", "TRUE");
    store.Save();
  }
  // Colours are written as text: a named colour by its name, any other as "$" and eight hex
  // digits.
  EXPECT_EQ(raw("Colors/Graph Node"), "clRed");
  EXPECT_EQ(raw("Colors/My Colour"), "$00123456");
  EXPECT_EQ(raw("Fonts/Object Text Font/COLOR"), "clNavy");

  TcPreferenceList store;
  EXPECT_TRUE(store.LoadErrors().isEmpty()) << store.LoadErrors().join("\n").toStdString();
  // 41 built-in entries plus the three names the table lacks: "My Colour", "Zeta" and "Alpha".
  EXPECT_EQ(store.GetCount(), 44);
  EXPECT_EQ(store.GetPrefValue("Show Graph"), "FALSE");
  EXPECT_FALSE(store.FindPreference("Show Graph", epkValue)->IsTrue());
  EXPECT_TRUE(store.FindPreference("Alpha", epkValue)->IsTrue());
  EXPECT_EQ(store.GetPrefInteger("SQL Console Field Width"), 80);
  EXPECT_EQ(store.GetPrefColor("Graph Node"), clRed);
  EXPECT_EQ(store.GetPrefColor("My Colour"), 0x00123456u);
  const TcFont &font = store.GetPrefFont("Object Text Font");
  EXPECT_EQ(font.Name, "DejaVu Sans Mono");
  EXPECT_EQ(font.Height, -16);
  // At 96 pixels per inch a height of -16 gives 16 × 72 / 96 = 12 points.
  EXPECT_EQ(font.Size(), 12);
  EXPECT_EQ(font.Color, clNavy);
  EXPECT_EQ(font.Charset, 0);
  // Object Text Font is the fourth font in table order, so its index counts from zero to 3.
  EXPECT_EQ(store.FindPreference("Object Text Font", epkFont)->FontIndex(), 3);
}

TEST_F(PreferenceLibTest, ColourTexts)
{
  const struct
  {
    TColor color;
    const char *text;
  } cases[] = {
      {clBlack, "clBlack"},        {clWhite, "clWhite"},      {clMoneyGreen, "clMoneyGreen"},
      {clMedGray, "clMedGray"},    {clNone, "clNone"},        {clDefault, "clDefault"},
      {0x80000000, "clScrollBar"}, {0x80000005, "clWindow"},  {0x80000008, "clWindowText"},
      {0x80000018, "clInfoBk"},    {0x00FF9D9D, "$00FF9D9D"}, {0x00000001, "$00000001"},
      {0x80000019, "$80000019"},   {0x12345678, "$12345678"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ColorToText(c.color), c.text);
    EXPECT_EQ(TextToColor(c.text), c.color) << c.text;
  }
  // Names match in any letter case, and hex may use "$" or "0x"; a plain decimal is read as the
  // colour value itself, so 255 is red in this blue-green-red layout.
  EXPECT_EQ(TextToColor("CLWINDOW"), clWindow);
  EXPECT_EQ(TextToColor("$ff"), 0xFFu);
  EXPECT_EQ(TextToColor("0x00ff00"), clLime);
  EXPECT_EQ(TextToColor("255"), clRed);
  // A negative decimal is the signed 32-bit form: 0x80000005 is 2147483653, minus 2^32 gives
  // -2147483643, the value of clWindow.
  EXPECT_EQ(TextToColor("-2147483643"), clWindow);
  // Rejected: empty text, an unknown name, "$" with no digits, nine hex digits, non-hex digits,
  // and a bare colour word.
  for (const char *bad : {"", "clNothing", "$", "$123456789", "$GG", "red"})
    EXPECT_FALSE(TextToColor(bad).has_value()) << bad;

  EXPECT_EQ(ColorToRgb(0x00123456), 0x00123456u);
  // System colours resolve to a fixed RGB; here clWindow becomes white and clWindowText black.
  EXPECT_EQ(ColorToRgb(clWindow), 0x00FFFFFFu);
  EXPECT_EQ(ColorToRgb(clWindowText), 0x00000000u);
  EXPECT_EQ(ColorToRgb(clInfoBk), 0x00E1FFFFu);
}

TEST_F(PreferenceLibTest, ColourWithoutValidTextFallsBack)
{
  TcPreferenceList store;
  store.FindPreference("Graph Node", epkColor)->SetValue("garbage");
  // Text that does not parse yields the entry's built-in colour; a name with no built-in entry
  // yields clDefault.
  EXPECT_EQ(store.GetPrefColor("Graph Node"), 0x00FF9D9Du);
  EXPECT_EQ(store.GetPrefColor("Never Set"), clDefault);
}

// Each switch reads its text as it always has; a missing entry reads as its
// built-in default.
TEST_F(PreferenceLibTest, TypedSwitchesKeepTheirReading)
{
  struct Case
  {
    const char *text; // nullptr: the entry as the defaults left it
    bool showGraph;   // exactly "TRUE", built-in "TRUE"
    bool highlight;   // unless exactly "FALSE", built-in "TRUE"
    bool autoCommit;  // unless exactly "FALSE", no built-in entry
    bool wrapOutput;  // exactly "TRUE", no built-in entry
    bool reload;      // "TRUE" in any letter case
  };
  const Case cases[] = {
      {nullptr, true, true, true, false, false},    {"TRUE", true, true, true, true, true},
      {"FALSE", false, false, false, false, false}, {"true", false, true, true, false, true},
      {"false", false, true, true, false, false},   {"", false, true, true, false, false},
  };
  // A fresh store per case, so one case's values cannot affect the next.
  for (const Case &c : cases) {
    TcPreferenceList store;
    // With no text the entries stay as the defaults left them, so the two with no built-in entry
    // are not in the table at all and read as their typed defaults.
    if (c.text)
      for (const TcSwitchPreference &preference :
           {PrefShowGraph, PrefEnableSyntaxHighlighting, PrefTransactionAutoCommit, PrefSqlConsoleWrapOutput,
            PrefReloadObjectBeforeEdits})
        store.SetPrefValue(QString::fromLatin1(preference.Name), QString::fromLatin1(c.text));
    const char *label = c.text ? c.text : "(default)";
    // A lowercase "true" reads as true only for the reload switch, and only Highlight and
    // AutoCommit read the empty text as true.
    EXPECT_EQ(store.GetPrefSwitch(PrefShowGraph), c.showGraph) << label;
    EXPECT_EQ(store.GetPrefSwitch(PrefEnableSyntaxHighlighting), c.highlight) << label;
    EXPECT_EQ(store.GetPrefSwitch(PrefTransactionAutoCommit), c.autoCommit) << label;
    EXPECT_EQ(store.GetPrefSwitch(PrefSqlConsoleWrapOutput), c.wrapOutput) << label;
    EXPECT_EQ(store.GetPrefSwitch(PrefReloadObjectBeforeEdits), c.reload) << label;
  }

  TcPreferenceList store;
  // Setting a switch stores the upper-case text "TRUE" or "FALSE".
  store.SetPrefSwitch(PrefSqlLogVisible, true);
  EXPECT_EQ(store.GetPrefValue("SQL Log Window (Visible)"), u"TRUE"_s);
  store.SetPrefSwitch(PrefSqlLogVisible, false);
  EXPECT_EQ(store.GetPrefValue("SQL Log Window (Visible)"), u"FALSE"_s);
}

// A text that is no number reads as the preference's default; the built-in
// "TRUE" of the "Connection Form" entries is such a text.
TEST_F(PreferenceLibTest, TypedNumbersAndColoursFallBackToTheirDefaults)
{
  TcPreferenceList store;
  EXPECT_EQ(store.GetPrefInteger(PrefSqlConsoleFieldWidth), 240);
  EXPECT_EQ(store.GetPrefValue("SQL Console Field Width"), u"240"_s);
  // The built-in "TRUE" is no number, so GetPrefNumber gives nothing and GetPrefInteger falls back
  // to the typed default, 300.
  EXPECT_EQ(store.GetPrefInteger(PrefConnectionFormWidth), 300);
  EXPECT_EQ(store.GetPrefNumber(PrefConnectionFormWidth), std::nullopt);
  EXPECT_EQ(store.GetPrefInteger(PrefMdiWindowWidth), 1000);
  // Spaces around the digits are tolerated, so " 812 " reads as 812.
  store.SetPrefValue("MDI Window (Width)", " 812 ");
  EXPECT_EQ(store.GetPrefInteger(PrefMdiWindowWidth), 812);
  store.SetPrefInteger(PrefMdiWindowHeight, 640);
  EXPECT_EQ(store.GetPrefValue("MDI Window (Height)"), u"640"_s);
  // Trailing letters make the whole text invalid, so the typed default 240 returns instead of 12.
  store.SetPrefValue("SQL Console Field Width", "12x");
  EXPECT_EQ(store.GetPrefInteger(PrefSqlConsoleFieldWidth), 240);
  EXPECT_EQ(store.GetPrefNumber(PrefSqlConsoleFieldWidth), std::nullopt);

  store.FindPreference("Graph Node", epkColor)->SetValue("garbage");
  EXPECT_EQ(store.GetPrefColor(PrefGraphNode), 0x00FF9D9Du);
  store.SetPrefColor("Grid Selection Color", clRed);
  EXPECT_EQ(store.GetPrefColor(PrefGridSelectionColor), clRed);
  EXPECT_EQ(store.GetPrefFont(PrefObjectTextFont).Name, u"Courier New"_s);
}

TEST_F(PreferenceLibTest, FontsInRtf)
{
  TcPreferenceList store;
  // The font index follows table order among fonts only; entries of any other kind report -1.
  EXPECT_EQ(store.FindPreference("SQL Console Grid Font", epkFont)->FontIndex(), 5);
  EXPECT_EQ(store.FindPreference("Show Graph", epkValue)->FontIndex(), -1);
  // The font number and colour number both equal the font index; fs is in half points, so a
  // default height of -11 (8 pt) gives fs16 and -9 (7 pt) gives fs14.
  EXPECT_EQ(store.GetPrefRtfFont("Object Text Font"), "{\\f3\\cf3\\fs16 %s}");
  EXPECT_EQ(store.GetPrefRtfFont("Graph Node Font"), "{\\f1\\cf1\\fs14 %s}");
  // An entry made outside the table has no index, even when its kind is font.
  TcPreference loose(&store);
  loose.SetPrefKind(epkFont);
  EXPECT_EQ(loose.FontIndex(), -1);

  const QString black = "\\red0\\green0\\blue0;";
  // One font-table line per font in index order, with fcharset from the charset and fprq from the
  // pitch; the colour table has one entry per font, and each default font colour resolves to
  // black.
  EXPECT_EQ(BuildRtfHeader(&store), "{\\rtf1\\ansi\\deff9{\\fonttbl"
                                    "{\\f0\\fcharset1\\fprq0 MS Sans Serif;}"
                                    "{\\f1\\fcharset0\\fprq0 Arial;}"
                                    "{\\f2\\fcharset0\\fprq0 Arial;}"
                                    "{\\f3\\fcharset0\\fprq0 Courier New;}"
                                    "{\\f4\\fcharset1\\fprq0 Courier New;}"
                                    "{\\f5\\fcharset0\\fprq0 Arial;}"
                                    "{\\f6\\fcharset0\\fprq0 Arial;}"
                                    "{\\f7\\fcharset0\\fprq0 Arial;}"
                                    "}{\\colortbl{" +
                                        black.repeated(8) +
                                        "}}\\pard\\margr720\\margl720\\margt720\\margb720 ");

  TcFont font = store.GetPrefFont("Error Font");
  // TColor keeps red in the low byte, so 0x00336699 becomes red 0x99 = 153, green 0x66 = 102 and
  // blue 0x33 = 51.
  font.Color = 0x00336699;
  font.Pitch = 1;
  // Braces in a face name are escaped with backslashes so they cannot end the RTF group early.
  font.Name = "Odd {Face}";
  store.SetPrefFont("Error Font", font);
  const QString header = BuildRtfHeader(&store);
  // Error Font is the first font, hence f0.
  EXPECT_TRUE(header.contains("{\\f0\\fcharset1\\fprq1 Odd \\{Face\\};}")) << header.toStdString();
  EXPECT_TRUE(header.contains("{\\colortbl{\\red153\\green102\\blue51;")) << header.toStdString();
}

TEST_F(PreferenceLibTest, ProfileRoundTripKeepsSecretsProtected)
{
  {
    TcPreferenceList store;
    TcPreference *profile = addProfile(store, "Prod/Main");
    profile->SetLoginPrompt(true);
    store.Save();
  }
  // The slash in "Prod/Main" is stored as %2F so QSettings keeps one group rather than nesting
  // "Main" under "Prod".
  const QString ado = raw("Connections/Prod%2FMain/ADO").toString();
  // The connection string and each property value in square brackets are stored protected: they
  // begin with the marker and hold no plain password.
  EXPECT_TRUE(ado.startsWith(TcProtect::Marker)) << ado.toStdString();
  EXPECT_FALSE(ado.contains("s3cret"));
  const QString password = raw("Connections/Prod%2FMain/[Password]").toString();
  EXPECT_TRUE(password.startsWith(TcProtect::Marker));
  EXPECT_FALSE(password.contains("s3cret"));
  EXPECT_EQ(raw("Connections/Prod%2FMain/META"), "/defs/pg.xml");
  // The default form is stored as its number; etlSQLConsole is 1 here.
  EXPECT_EQ(raw("Connections/Prod%2FMain/Default Form").toInt(), 1);

  TcPreferenceList store;
  ASSERT_TRUE(store.LoadErrors().isEmpty()) << store.LoadErrors().join("\n").toStdString();
  const TcPreference *profile = store.FindPreference("Prod/Main", epkConnection);
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->ConnectionString(), "Driver={PostgreSQL Unicode};Server=db;UID=ann;PWD=s3cret");
  EXPECT_EQ(profile->MetaFile(), "/defs/pg.xml");
  EXPECT_EQ(profile->Description(), "PostgreSQL");
  EXPECT_EQ(profile->DefaultForm(), etlSQLConsole);
  // QSettings lists value names sorted, so the lines come back in that order.
  EXPECT_EQ(profile->Properties().Lines(),
            QStringList({"LOGINPROMPT=TRUE", "Password=s3cret", "User ID=ann"}));
  EXPECT_TRUE(profile->GetLoginPrompt());
  // The built-in 41 plus the one loaded profile.
  EXPECT_EQ(store.GetCount(), 42);
}

TEST_F(PreferenceLibTest, ClearedParameterDoesNotComeBack)
{
  {
    TcPreferenceList store;
    addProfile(store, "Prod");
    store.Save();
  }
  {
    TcPreferenceList store;
    TcPreference *profile = store.FindPreference("Prod", epkConnection);
    // Names match in any case, and an empty value removes the property, so this drops "Password".
    profile->Properties().SetValue("password", "");
    profile->SetConnectionString("Driver={PostgreSQL Unicode};Server=db");
    store.Save();
  }
  // The save deletes the bracketed key instead of leaving the old protected value.
  EXPECT_FALSE(raw("Connections/Prod/[Password]").isValid());
  TcPreferenceList store;
  const TcPreference *profile = store.FindPreference("Prod", epkConnection);
  EXPECT_EQ(profile->Properties().Lines(), QStringList{"User ID=ann"});
  EXPECT_EQ(profile->ConnectionString(), "Driver={PostgreSQL Unicode};Server=db");
}

TEST_F(PreferenceLibTest, RenamedProfileLeavesNoStaleKey)
{
  {
    TcPreferenceList store;
    addProfile(store, "Old");
    addProfile(store, "Other");
    store.Save();
  }
  {
    TcPreferenceList store;
    // Renaming alone is enough for the save to delete the group under the old name.
    store.FindPreference("Old", epkConnection)->SetName("New");
    store.Save();
    // A second save under the same name deletes nothing more.
    store.Save();
  }
  EXPECT_FALSE(rawHasGroup("Connections", "Old"));
  EXPECT_TRUE(rawHasGroup("Connections", "New"));
  EXPECT_TRUE(rawHasGroup("Connections", "Other"));

  // Renamed and then removed in the same session: both names go.
  {
    TcPreferenceList store;
    TcPreference *profile = store.FindPreference("New", epkConnection);
    profile->SetName("Newer");
    // Remove returns the entry's index, so any value of 0 or more means it was removed.
    EXPECT_GE(store.Remove(profile), 0);
    store.Save();
  }
  // The store deletes both the name the profile was loaded under and the name it was renamed to.
  EXPECT_FALSE(rawHasGroup("Connections", "New"));
  EXPECT_FALSE(rawHasGroup("Connections", "Newer"));
  EXPECT_TRUE(rawHasGroup("Connections", "Other"));
}

TEST_F(PreferenceLibTest, RemoveDeletesOnlyProfiles)
{
  {
    TcPreferenceList store;
    addProfile(store, "Gone");
    addProfile(store, "Kept");
    store.Save();
  }
  TcPreferenceList store;
  const int count = store.GetCount();
  // Only connection profiles can be removed; a built-in entry or null returns -1 and leaves the
  // count unchanged.
  EXPECT_EQ(store.Remove(store.FindPreference("Graph Node", epkColor)), -1);
  EXPECT_EQ(store.Remove(nullptr), -1);
  EXPECT_EQ(store.GetCount(), count);
  TcPreference *gone = store.FindPreference("Gone", epkConnection);
  const int index = store.IndexOf(gone);
  EXPECT_EQ(store.Remove(gone), index);
  EXPECT_EQ(store.GetCount(), count - 1);
  // Removed names wait in this list until the save deletes their groups.
  EXPECT_EQ(store.DeletedConnections(), QStringList{"Gone"});
  store.Save();
  EXPECT_FALSE(rawHasGroup("Connections", "Gone"));
  EXPECT_TRUE(rawHasGroup("Connections", "Kept"));
  // The save still writes the built-in entries it did not remove.
  EXPECT_EQ(raw("Colors/Graph Node"), "$00FF9D9D");
}

TEST_F(PreferenceLibTest, LoginPromptNeedsUpperCaseTrue)
{
  const struct
  {
    const char *valueName;
    const char *value;
    bool prompt;
  } cases[] = {
      {"[LOGINPROMPT]", "TRUE", true},
      {"[LOGINPROMPT]", "true", false},
      {"[loginprompt]", "TRUE", true},
      {"[LOGINPROMPT]", "FALSE", false},
  };
  for (const auto &c : cases) {
    // The bracketed value name matches in any case, but the value must be exactly "TRUE".
    setRaw(u"Connections/P/"_s + c.valueName, c.value);
    TcPreferenceList store;
    EXPECT_EQ(store.FindPreference("P", epkConnection)->GetLoginPrompt(), c.prompt) << c.valueName << c.value;
    // Deletes the profile group, so the next case's key, with a different case, does not sit
    // beside this one.
    QSettings(dir + "/Tabulex.conf", QSettings::IniFormat).remove("Connections/P");
  }
  TcPreference profile;
  profile.SetLoginPrompt(false);
  // SetLoginPrompt writes the property under the name LOGINPROMPT, and the lookup here finds it
  // despite the different case.
  EXPECT_EQ(profile.Properties().Value("LoginPrompt"), "FALSE");
}

TEST_F(PreferenceLibTest, ClearTextProfileStillLoads)
{
  // Values written without the protection marker, as an older file would hold them.
  setRaw("Connections/Legacy/META", "/defs/sqlite.xml");
  setRaw("Connections/Legacy/ADO", "Driver=SQLite3;Database=/tmp/x.db;PWD=open");
  setRaw("Connections/Legacy/Default Form", 2);
  // A lowercase "description" is still read.
  setRaw("Connections/Legacy/description", "SQLite");
  setRaw("Connections/Legacy/[Password]", "open");
  {
    TcPreferenceList store;
    ASSERT_TRUE(store.LoadErrors().isEmpty());
    const TcPreference *profile = store.FindPreference("Legacy", epkConnection);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->ConnectionString(), "Driver=SQLite3;Database=/tmp/x.db;PWD=open");
    // A stored default form of 2 is etlQueryBuilder.
    EXPECT_EQ(profile->DefaultForm(), etlQueryBuilder);
    EXPECT_EQ(profile->Description(), "SQLite");
    EXPECT_EQ(profile->Properties().Value("PASSWORD"), "open");
    // Loading accepts plain text, and saving it back writes it protected.
    store.Save();
  }
  // Written back protected.
  EXPECT_TRUE(raw("Connections/Legacy/ADO").toString().startsWith(TcProtect::Marker));
  EXPECT_TRUE(raw("Connections/Legacy/[Password]").toString().startsWith(TcProtect::Marker));
}

TEST_F(PreferenceLibTest, UnreadableProfileIsReportedAndNotRewritten)
{
  {
    TcPreferenceList store;
    addProfile(store, "Good");
    store.Save();
  }
  // A value protected with a key this user does not have.
  const QString foreign = TcProtect::Marker + QByteArray(64, '\x5a').toBase64();
  setRaw("Connections/Bad/META", "/defs/pg.xml");
  setRaw("Connections/Bad/ADO", foreign);
  setRaw("Connections/Bad/[Password]", foreign);

  TcPreferenceList store;
  // Only the one bad profile is reported, with its name in quotes; the good profile still loads,
  // password and all.
  ASSERT_EQ(store.LoadErrors().size(), 1);
  EXPECT_TRUE(store.LoadErrors().first().contains("\"Bad\"")) << store.LoadErrors().first().toStdString();
  const TcPreference *bad = store.FindPreference("Bad", epkConnection);
  ASSERT_NE(bad, nullptr);
  EXPECT_FALSE(bad->LoadError().isEmpty());
  EXPECT_EQ(store.FindPreference("Good", epkConnection)->Properties().Value("Password"), "s3cret");

  // Neither a save nor an accepted Preferences window writes it back.
  TcPreferenceList::SetEditHook([](TcPreferenceList &copy) {
    copy.SetPrefValue("Wrap Text", "FALSE");
    return true;
  });
  // An accepted edit saves the store, but a profile with a load error keeps its stored group
  // exactly as found, and nothing missing, such as Default Form, is added to it.
  EXPECT_TRUE(store.Edit());
  store.Save();
  EXPECT_EQ(raw("Connections/Bad/ADO"), foreign);
  EXPECT_EQ(raw("Connections/Bad/[Password]"), foreign);
  EXPECT_EQ(raw("Connections/Bad/META"), "/defs/pg.xml");
  EXPECT_FALSE(raw("Connections/Bad/Default Form").isValid());
  EXPECT_EQ(raw("Values/Wrap Text"), "FALSE");

  // Once the user has re-entered it, it is written.
  TcPreference *edited = store.FindPreference("Bad", epkConnection);
  edited->SetConnectionString("Driver=SQLite3");
  // Clearing the load error is what lets a save write the profile again.
  edited->SetLoadError({});
  store.Save();
  EXPECT_TRUE(raw("Connections/Bad/ADO").toString().startsWith(TcProtect::Marker));
  EXPECT_NE(raw("Connections/Bad/ADO"), foreign);
  // The key it could not read is not carried over.
  EXPECT_FALSE(raw("Connections/Bad/[Password]").isValid());
}

TEST_F(PreferenceLibTest, MalformedFontKeepsItsDefaultsAndIsReported)
{
  setRaw("Fonts/Error Font/NAME", "Verdana");
  setRaw("Fonts/Error Font/HEIGHT", "big");
  TcPreferenceList store;
  const TcFont &font = store.GetPrefFont("Error Font");
  EXPECT_EQ(font.Name, "Verdana");
  // A HEIGHT that is no number keeps the built-in -11, while NAME, which parsed, still applies;
  // one load error names the font.
  EXPECT_EQ(font.Height, -11);
  EXPECT_EQ(font.Charset, 1);
  EXPECT_EQ(font.Color, clWindowText);
  ASSERT_EQ(store.LoadErrors().size(), 1);
  EXPECT_TRUE(store.LoadErrors().first().contains("Error Font"));
}

TEST_F(PreferenceLibTest, AFontKeepsItsStyleAndOneStoredWithoutAStyleIsPlain)
{
  {
    TcPreferenceList store;
    TcFont font = store.GetPrefFont("Object Text Font");
    font.Style = fsItalic | fsUnderline | fsStrikeOut;
    font.Color = 0x00336699;
    store.SetPrefFont("Object Text Font", font);
    store.Save();
  }
  // Style is stored as the sum of its flags: italic, underline and strike-out add up to 14.
  EXPECT_EQ(raw("Fonts/Object Text Font/STYLE").toInt(), 14);
  setRaw("Fonts/Error Font/NAME", "Verdana");
  setRaw("Fonts/Error Font/CHARSET", "0");
  setRaw("Fonts/Error Font/HEIGHT", "-12");
  setRaw("Fonts/Error Font/COLOR", "clRed");

  TcPreferenceList store;
  EXPECT_TRUE(store.LoadErrors().isEmpty()) << store.LoadErrors().join("\n").toStdString();
  EXPECT_EQ(store.GetPrefFont("Object Text Font").Style, fsItalic | fsUnderline | fsStrikeOut);
  EXPECT_EQ(store.GetPrefFont("Object Text Font").Color, 0x00336699u);
  // A stored font group with no STYLE key loads as plain, style 0, with no error.
  EXPECT_EQ(store.GetPrefFont("Error Font").Style, 0);

  // A STYLE that is no number also gives style 0, but this time a load error names the key.
  setRaw("Fonts/Error Font/STYLE", "bold");
  TcPreferenceList damaged;
  EXPECT_EQ(damaged.GetPrefFont("Error Font").Style, 0);
  ASSERT_EQ(damaged.LoadErrors().size(), 1);
  EXPECT_TRUE(damaged.LoadErrors().first().contains("STYLE")) << damaged.LoadErrors().first().toStdString();
}

TEST_F(PreferenceLibTest, EditWorksOnACopy)
{
  TcPreferenceList store;
  addProfile(store, "Prod");
  // With no edit hook set, Edit returns false and changes nothing.
  EXPECT_FALSE(store.Edit()) << "no window installed";

  TcPreferenceList *seen = nullptr;
  // The hook gets a separate copy of the store that includes the profiles.
  TcPreferenceList::SetEditHook([&](TcPreferenceList &copy) {
    seen = &copy;
    EXPECT_NE(copy.FindPreference("Prod", epkConnection), nullptr);
    copy.SetPrefValue("Show Graph", "FALSE");
    return false;
  });
  // When the hook returns false the copy is thrown away: the store keeps "TRUE" and nothing is
  // written.
  EXPECT_FALSE(store.Edit());
  EXPECT_NE(seen, &store);
  EXPECT_EQ(store.GetPrefValue("Show Graph"), "TRUE");
  EXPECT_FALSE(raw("Values/Show Graph").isValid()) << "a cancelled edit saves nothing";

  TcPreferenceList::SetEditHook([](TcPreferenceList &copy) {
    copy.SetPrefValue("Show Graph", "FALSE");
    return true;
  });
  // When the hook returns true the changes are copied back and saved at once, and the profile is
  // written with them.
  EXPECT_TRUE(store.Edit());
  EXPECT_EQ(store.GetPrefValue("Show Graph"), "FALSE");
  EXPECT_EQ(raw("Values/Show Graph"), "FALSE");
  EXPECT_TRUE(rawHasGroup("Connections", "Prod"));
}

TEST_F(PreferenceLibTest, ConnectionFileExists)
{
  const QString definition = dir + "/pg.xml";
  QFile file(definition);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();

  TcPreferenceList store;
  TcPreference *profile = store.AddPreference("P", epkConnection);
  profile->SetMetaFile(definition);
  // True only when the meta file names an existing regular file; a missing path, empty text or a
  // folder gives false.
  EXPECT_TRUE(ConnectionFileExists(profile));
  QFile::remove(definition);
  EXPECT_FALSE(ConnectionFileExists(profile));
  profile->SetMetaFile(QString());
  EXPECT_FALSE(ConnectionFileExists(profile));
  profile->SetMetaFile(dir);
  EXPECT_FALSE(ConnectionFileExists(profile)) << "a folder is no definition file";
  // An entry that is no connection profile always passes this check.
  EXPECT_TRUE(ConnectionFileExists(store.FindPreference("Graph Node", epkColor)));
}

TEST_F(PreferenceLibTest, EntryCopiesAndResets)
{
  TcPreferenceList store;
  TcPreference *profile = addProfile(store, "Prod");
  profile->SetIsTrue(true);
  profile->Font().Name = "Arial";

  TcPreference copy;
  // Assign copies every field shown here, but each entry keeps its own tag.
  copy.Assign(profile);
  EXPECT_EQ(copy.Name(), "Prod");
  EXPECT_EQ(copy.PrefKind(), epkConnection);
  EXPECT_EQ(copy.ConnectionString(), profile->ConnectionString());
  EXPECT_EQ(copy.Properties(), profile->Properties());
  EXPECT_EQ(copy.Font(), profile->Font());
  EXPECT_EQ(copy.DefaultForm(), etlSQLConsole);
  EXPECT_TRUE(copy.IsTrue());
  EXPECT_NE(copy.GetTag(), profile->GetTag());

  // Clear resets the name, kind, properties, connection string and description, but leaves the
  // meta file and the IsTrue flag unchanged.
  copy.Clear();
  EXPECT_EQ(copy.Name(), QString());
  EXPECT_EQ(copy.PrefKind(), epkNone);
  EXPECT_EQ(copy.Properties().Count(), 0);
  EXPECT_EQ(copy.ConnectionString(), QString());
  EXPECT_EQ(copy.Description(), QString());
  // Not reset by the Clear.
  EXPECT_EQ(copy.MetaFile(), "/defs/pg.xml");
  EXPECT_TRUE(copy.IsTrue());
}

TEST(PreferenceNameValueList, NamesIgnoreCase)
{
  TcNameValueList list;
  list.SetValue("Data Source", "db");
  // Setting a name that exists in another case replaces the whole line, name included, so "DATA
  // SOURCE=db2" replaces "Data Source=db".
  list.SetValue("DATA SOURCE", "db2");
  // An empty value is not kept, and a value may itself contain "=" because only the first one
  // splits the line.
  list.SetValue("Empty", "");
  list.SetValue("Eq", "a=b");
  EXPECT_EQ(list.Lines(), QStringList({"DATA SOURCE=db2", "Eq=a=b"}));
  EXPECT_EQ(list.Value("data source"), "db2");
  EXPECT_EQ(list.Value("eq"), "a=b");
  EXPECT_EQ(list.IndexOfName("missing"), -1);
  // SetText accepts both CRLF and LF line ends and drops the empty trailing line; Text joins with
  // LF and adds no final line end.
  list.SetText("a=1\r\nb=2\n");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.NameAt(1), "b");
  EXPECT_EQ(list.ValueAt(1), "2");
  EXPECT_EQ(list.Text(), "a=1\nb=2");
}

TEST(PreferenceFont, SizeAt96PixelsPerInch)
{
  const struct
  {
    int height;
    int points;
  } cases[] = {{-11, 8}, {-9, 7}, {-16, 12}, {-13, 10}, {-12, 9}, {-15, 11}};
  // Points are -height × 72 / 96 rounded to the nearest whole: -11 gives 8.25, which becomes 8; -9
  // gives 6.75, which becomes 7.
  for (const auto &c : cases) {
    TcFont font;
    font.Height = c.height;
    EXPECT_EQ(font.Size(), c.points) << c.height;
  }
  TcFont font;
  // The reverse: 10 × 96 / 72 is 13.33, which becomes a height of -13.
  font.SetSize(10);
  EXPECT_EQ(font.Height, -13);
}

} // namespace
