// The Preferences window: every switch read as the store means it and
// written back as "TRUE" or "FALSE", the two numbers with their limits, the
// swatches, the enabled states; and File > Preferences, whose OK reaches an
// open SQL Console and the settings and whose Cancel reaches neither.
#include "SqlConsoleWindowTestSupport.h"

#include "ui/PreferencePanel.h"
#include "windows/frame/PreferencesWindow.h"

#include <Qsci/qscilexer.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Each test gets its own settings file under the scratch folder, prompts in test mode and an empty
// preference list; Open builds a window on that list and shows it.
class PreferencesWindowTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The file name is set before the preference list is made, and it is cleared only after the
    // list is gone.
    TcRegistry::SetDefaultFileName(testenv::scratchDir() + u"/settings.ini"_s);
    m_prompts.emplace();
    store = std::make_unique<TcPreferenceList>();
  }
  void TearDown() override
  {
    // The window was handed a raw pointer to the store, so it is destroyed first.
    window.reset();
    store.reset();
    m_prompts.reset();
    TcRegistry::SetDefaultFileName({});
  }

  // Assigning replaces and destroys any earlier window, so each call reads the store's current
  // values into a new window.
  TfrmPreferences &Open()
  {
    window = std::make_unique<TfrmPreferences>();
    window->SetPreferences(store.get());
    window->show();
    return *window;
  }

  std::unique_ptr<TcPreferenceList> store;
  std::unique_ptr<TfrmPreferences> window;

private:
  // Kept optional so test mode exists only between SetUp and TearDown.
  std::optional<TcPromptTestMode> m_prompts;
};

TEST_F(PreferencesWindowTest, SwitchesAreReadAsTheStoreMeansThemAndWrittenBackAsTrueOrFalse)
{
  // Each row gives a stored text and whether the switch shows checked. The reading differs per
  // switch: lowercase "false" leaves Object: Show Name checked, but lowercase "true" leaves Show
  // Graph unchecked. An empty value gives true for Transaction AutoCommit and false for Refresh
  // Schema Cache.
  const struct
  {
    const char *preference;
    const char *stored;
    bool shown;
  } cases[] = {
      {"Object: Show Name", "false", true},
      {"Object: Show Dependencies", "FALSE", false},
      {"Transaction AutoCommit", "", true},
      {"Enable Syntax Highlighting", "FALSE", false},
      {"Show Graph", "true", false},
      {"Wrap Text", "TRUE", true},
      {"Refresh Schema Cache", "", false},
      {"SQL Console Wrap Text", "TRUE", true},
      {"SQL Console Wrap Output", "yes", false},
      {"Session Enabled Timer", "TRUE", true},
      {"Reload Object before Edits", "true", true},
      {"Reload Object before Edits", "FALSE", false},
  };
  for (const auto &c : cases) {
    const QString preference = QString::fromLatin1(c.preference);
    // The value is stored before Open so that the new window reads it. For the repeated Reload
    // Object row, this overwrites what the first row's OK wrote.
    store->SetPrefValue(preference, QString::fromLatin1(c.stored));
    TfrmPreferences &shown = Open();
    ASSERT_TRUE(shown.SwitchFor(preference)) << c.preference;
    EXPECT_EQ(shown.SwitchFor(preference)->isChecked(), c.shown) << c.preference << " = " << c.stored;
    shown.btnOKClick();
    // Index 1 is the checked name and index 0 the unchecked one. Whatever text was stored, OK
    // writes back only one of the two.
    EXPECT_EQ(store->GetPrefValue(preference), BooleanNames[c.shown ? 1 : 0]) << c.preference;
  }
}

TEST_F(PreferencesWindowTest, PagesSwatchesAndTheEnabledStatesFollowTheStore)
{
  store->SetPrefValue(u"Enable Syntax Highlighting"_s, u"FALSE"_s);
  store->SetPrefValue(u"Session Enabled Timer"_s, u"FALSE"_s);
  // The colour is set before Open; the matching swatch must show exactly this value.
  store->SetPrefColor(u"Grid Selection Color"_s, 0x00123456);
  TfrmPreferences &shown = Open();
  QStringList tabs;
  for (int i = 0; i < shown.Pages()->count(); ++i)
    tabs << shown.Pages()->tabText(i);
  EXPECT_EQ(tabs, QStringList(
                      {"&Schema Explorer", "S&QL Console", "Query &Builder", "Session Mgr", "Highlighting"}));
  EXPECT_EQ(shown.Pages()->currentIndex(), 0);

  int fonts = 0;
  for (TPreferencePanel *swatch : shown.Swatches()) {
    // A swatch's tool tip is the name of the preference it edits, used here to look up the stored
    // value.
    const QString preference = swatch->toolTip();
    if (swatch->Mode() == ectFont) {
      ++fonts;
      EXPECT_EQ(swatch->Font(), store->GetPrefFont(preference)) << preference.toStdString();
      // A font swatch's caption is a space followed by the font's name.
      EXPECT_EQ(swatch->Swatch()->text(), u" "_s + store->GetPrefFont(preference).Name);
    } else {
      EXPECT_EQ(swatch->Color(), store->GetPrefColor(preference)) << preference.toStdString();
    }
  }
  // Of the 30 swatches, 8 edit fonts and the other 22 edit colours.
  EXPECT_EQ(shown.Swatches().size(), 30);
  EXPECT_EQ(fonts, 8);
  EXPECT_EQ(shown.SwatchFor(u"Grid Selection Color"_s)->Color(), TColor(0x00123456));

  // The stored "FALSE" disables the colour group, and clicking the switch enables it. The timer's
  // interval edit and label follow Session Enabled Timer the same way.
  EXPECT_FALSE(shown.HighlightingColors()->isEnabled());
  shown.SwitchFor(u"Enable Syntax Highlighting"_s)->click();
  EXPECT_TRUE(shown.HighlightingColors()->isEnabled());
  EXPECT_FALSE(shown.TimeIntervalEdit()->isEnabled());
  EXPECT_FALSE(shown.TimeIntervalLabel()->isEnabled());
  shown.SwitchFor(u"Session Enabled Timer"_s)->click();
  EXPECT_TRUE(shown.TimeIntervalEdit()->isEnabled());
  EXPECT_TRUE(shown.TimeIntervalUpDown()->isEnabled());
}

TEST_F(PreferencesWindowTest, TheFieldWidthStaysWithin20And240AndTheIntervalStepsAlone)
{
  TfrmPreferences &shown = Open();
  QLineEdit *width = shown.FieldWidthEdit();
  // With nothing stored, the width starts at its upper limit.
  EXPECT_EQ(width->text(), u"240"_s);
  const struct
  {
    const char *typed;
    const char *shown;
  } exits[] = {{"500", "240"}, {"5", "20"}, {"", "240"}, {"120", "120"}, {"7x1", "71"}, {"1234", "123"}};
  for (const auto &c : exits) {
    // keyClicks appends to the text, so the edit is cleared first.
    width->clear();
    QTest::keyClicks(width, QString::fromLatin1(c.typed));
    // The exit handler is called directly, as leaving the edit would call it.
    shown.edtFieldDisplayWidthExit();
    EXPECT_EQ(width->text(), QString::fromLatin1(c.shown)) << c.typed;
  }
  width->setText(u"20"_s);
  // At 20 the down button, and at 240 the up button, leave the value unchanged. One step down from
  // 240 gives 239.
  shown.FieldWidthUpDown()->DownButton()->click();
  EXPECT_EQ(width->text(), u"20"_s);
  width->setText(u"240"_s);
  shown.FieldWidthUpDown()->UpButton()->click();
  EXPECT_EQ(width->text(), u"240"_s);
  shown.FieldWidthUpDown()->DownButton()->click();
  EXPECT_EQ(width->text(), u"239"_s);

  QLineEdit *interval = shown.TimeIntervalEdit();
  shown.SwitchFor(u"Session Enabled Timer"_s)->click();
  interval->setText(u"60"_s);
  shown.TimeIntervalUpDown()->UpButton()->click();
  EXPECT_EQ(interval->text(), u"61"_s);
  // Stepping the interval leaves the width at the 239 set above.
  EXPECT_EQ(width->text(), u"239"_s);
  interval->setText(u"999"_s);
  shown.TimeIntervalUpDown()->UpButton()->click();
  shown.TimeIntervalUpDown()->UpButton()->click();
  // From 999, two steps up stop at 1000, beyond what the edit accepts when typed.
  EXPECT_EQ(interval->text(), u"1000"_s) << "the up-down goes past what can be typed, to its end";

  // A width typed and accepted at once is limited too.
  width->setText(u"999"_s);
  // 999 was set without the exit handler, so OK itself must clamp it to 240.
  shown.btnOKClick();
  EXPECT_EQ(store->GetPrefValue(u"SQL Console Field Width"_s), u"240"_s);
  EXPECT_EQ(store->GetPrefValue(u"Session Time Interval"_s), u"1000"_s);
}

// File > Preferences in the frame, with a SQL Console open.
class PreferencesFrameTest : public consoletest::ConsoleTest
{
protected:
  void SetUp() override
  {
    ConsoleTest::SetUp();
    // The window is installed after the console fixture has built its frame.
    TfrmPreferences::Install();
  }
  void TearDown() override
  {
    // The edit hook is cleared so it does not carry over into the next test.
    TcPreferenceList::SetEditHook({});
    ConsoleTest::TearDown();
  }

  // File > Preferences, with edit run in the window once it is up; the window
  // is closed afterwards when edit left it open.
  void EditPreferences(const std::function<void(TfrmPreferences *)> &edit)
  {
    bool reached = false;
    // Other modal dialogs are rejected so they cannot block the menu command. reached shows that
    // the Preferences window itself came up.
    frametest::WhenModalShows([&](QWidget *modal) {
      auto *shown = dynamic_cast<TfrmPreferences *>(modal);
      if (!shown) {
        if (auto *other = qobject_cast<QDialog *>(modal))
          other->reject();
        return;
      }
      reached = true;
      edit(shown);
      // If edit left the window open, it is rejected so the modal run returns.
      if (shown->isVisible())
        shown->reject();
    });
    // File > Preferences, clicked.
    EXPECT_TRUE(frametest::ClickMenuItem(Frame(), {u"File"_s, u"Preferences"_s}));
    QApplication::processEvents();
    EXPECT_TRUE(reached);
  }

  static QFont Chosen(const QString &family, int points)
  {
    QFont font(family);
    font.setPointSize(points);
    return font;
  }
};

TEST_F(PreferencesFrameTest, OkSavesAndTheOpenConsoleShowsTheNewColourAndFont)
{
  TfrmQuery *console = SqliteConsole();
  ASSERT_TRUE(console);
  EditPreferences([](TfrmPreferences *window) {
    // Each queued text answers the prompt that the following Pick raises. Colours are given as
    // #rrggbb.
    TcPrompt::QueueText(u"#203040"_s);
    window->SwatchFor(u"Console Background Color"_s)->Pick();
    TcPrompt::QueueText(u"#00a0ff"_s);
    window->SwatchFor(u"Grid Background Color"_s)->Pick();
    TcPrompt::QueueText(u"#ff0080"_s);
    window->SwatchFor(u"Syntax Hilighting: Keyword"_s)->Pick();
    QFont underlined = Chosen(u"DejaVu Serif"_s, 15);
    underlined.setUnderline(true);
    // A font answer is the font's string, then "|", then its colour.
    TcPrompt::QueueText(underlined.toString() + u"|#336699"_s);
    window->SwatchFor(u"SQL Console & SQL Plan Console Font"_s)->Pick();
    TcPrompt::QueueText(Chosen(u"DejaVu Sans Mono"_s, 13).toString());
    window->SwatchFor(u"SQL Console Grid Font"_s)->Pick();
    window->SwitchFor(u"SQL Console Wrap Text"_s)->click();
    window->OKButton()->click();
  });

  // The console shows them at once.
  auto *lexer = qobject_cast<TcSqlLexer *>(console->SqlEditor()->lexer());
  ASSERT_TRUE(lexer);
  EXPECT_EQ(lexer->defaultPaper(), QColor(u"#203040"_s));
  EXPECT_EQ(lexer->font(TcSqlLexer::Default).family(), u"DejaVu Serif"_s);
  EXPECT_EQ(lexer->font(TcSqlLexer::Default).pointSize(), 15);
  EXPECT_TRUE(lexer->font(TcSqlLexer::Default).underline());
  EXPECT_EQ(lexer->color(TcSqlLexer::Default), QColor(u"#336699"_s));
  EXPECT_EQ(console->ResultPane()->color(), QColor(u"#336699"_s));
  EXPECT_EQ(lexer->color(TcSqlLexer::Keyword), QColor(u"#ff0080"_s));
  EXPECT_EQ(console->ResultPane()->paper(), QColor(u"#203040"_s));
  EXPECT_EQ(console->ResultGrid()->BackgroundColor(), QColor(u"#00a0ff"_s));
  EXPECT_EQ(console->ResultGrid()->font().family(), u"DejaVu Sans Mono"_s);
  EXPECT_EQ(console->SqlEditor()->wrapMode(), QsciScintilla::WrapWord);

  // And the settings keep them.
  TcPreferenceList reread;
  // TColor holds the bytes in the reverse order of the #rrggbb text: #203040 is stored as
  // 0x00403020, and #336699 as 0x00996633.
  EXPECT_EQ(reread.GetPrefColor(u"Console Background Color"_s), TColor(0x00403020));
  EXPECT_EQ(reread.GetPrefFont(u"SQL Console & SQL Plan Console Font"_s).Name, u"DejaVu Serif"_s);
  EXPECT_EQ(reread.GetPrefFont(u"SQL Console & SQL Plan Console Font"_s).Size(), 15);
  EXPECT_EQ(reread.GetPrefFont(u"SQL Console & SQL Plan Console Font"_s).Style, fsUnderline);
  EXPECT_EQ(reread.GetPrefFont(u"SQL Console & SQL Plan Console Font"_s).Color, TColor(0x00996633));
  EXPECT_EQ(reread.GetPrefValue(u"SQL Console Wrap Text"_s), u"TRUE"_s);
}

TEST_F(PreferencesFrameTest, CancelChangesNeitherTheStoreNorTheSettingsNorTheConsole)
{
  TfrmQuery *console = SqliteConsole();
  ASSERT_TRUE(console);
  // The values are taken before the window opens so the test can show that Cancel restored
  // neither.
  const QColor paper = console->ResultPane()->paper();
  const TColor stored = Frame().Preferences()->GetPrefColor(u"Console Background Color"_s);
  EditPreferences([](TfrmPreferences *window) {
    TcPrompt::QueueText(u"#203040"_s);
    window->SwatchFor(u"Console Background Color"_s)->Pick();
    window->SwitchFor(u"Show Graph"_s)->click();
    window->CancelButton()->click();
  });
  EXPECT_EQ(Frame().Preferences()->GetPrefColor(u"Console Background Color"_s), stored);
  EXPECT_EQ(console->ResultPane()->paper(), paper);
  // A fresh list reads the settings file, showing nothing was written on Cancel.
  TcPreferenceList reread;
  EXPECT_EQ(reread.GetPrefColor(u"Console Background Color"_s), stored);
  EXPECT_NE(reread.GetPrefValue(u"Show Graph"_s), u"FALSE"_s);
}

TEST_F(PreferencesFrameTest, SettingsThatCannotBeWrittenAreReportedAndTheWindowsStillShowTheChange)
{
  TfrmQuery *console = SqliteConsole();
  ASSERT_TRUE(console);
  // A folder where the settings file would go is a file: nothing can be written.
  const QString blocked = Dir() + u"/blocked"_s;
  // A plain file takes the name the settings folder would need, so the settings file cannot be
  // created under it.
  QFile file(blocked);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  TcRegistry::SetDefaultFileName(blocked + u"/settings.ini"_s);
  EditPreferences([](TfrmPreferences *window) {
    TcPrompt::QueueText(u"#203040"_s);
    window->SwatchFor(u"Console Background Color"_s)->Pick();
    window->OKButton()->click();
  });
  QStringList errors;
  for (const TsPromptRecord &record : TcPrompt::Records())
    if (record.Kind == TePromptKind::Message && record.Caption == u"Error"_s)
      errors << record.Text;
  // The failed write is reported once as an Error message, yet the console still shows the new
  // paper colour.
  EXPECT_EQ(errors.size(), 1);
  EXPECT_EQ(console->ResultPane()->paper(), QColor(u"#203040"_s));
  // The settings are pointed back at the test folder after the blocked path.
  TcRegistry::SetDefaultFileName(Dir() + u"/settings.ini"_s);
}

} // namespace
