/*
 * Tests for the main frame window, driven through the preference store it reads at start and
 * writes on close. StoreValues saves settings before a frame is built. StoredValue reads them back
 * after CloseFrame, so each test checks a full start–close round trip. The tests cover the
 * first-start defaults, geometry and log visibility, the status panel split and texts, and
 * progress painting. They also cover menu commands re-pointed by SetMainMenu and the Preferences
 * command with and without an edit hook.
 */
#include "FrameTestSupport.h"

#include "foundation/PreferenceLib.h"
#include "windows/frame/AboutWindow.h"
#include "windows/frame/SqlLogWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>

using namespace Qt::StringLiterals;

using namespace frametest;

namespace {

// A new TcPreferenceList is built on each call, so the value returned is whatever the store holds
// at that moment, such as what the frame wrote when it closed.
QString StoredValue(const QString &name)
{
  TcPreferenceList store;
  return store.GetPrefValue(name);
}

// All pairs are set and then saved once. This must run before the frame is constructed for the
// frame to start from these values.
void StoreValues(const QList<std::pair<QString, QString>> &values)
{
  TcPreferenceList store;
  for (const auto &[name, value] : values)
    store.SetPrefValue(name, value);
  store.Save();
}

// Titles keep their & access-key markers and their order, so a merged or misplaced menu changes
// the list.
QStringList MenuBarTitles(const TfrmMain &frame)
{
  QStringList titles;
  for (QAction *action : frame.menuBar()->actions())
    titles.append(action->text());
  return titles;
}

} // namespace

using MainWindowTest = FrameTest;

// With nothing stored, the frame must start at its designed size, not maximized, with the log
// hidden, no forms listed and no progress (-1 for both position and maximum).
TEST_F(MainWindowTest, FirstStartWithEmptySettings)
{
  TfrmMain &frame = Frame();
  EXPECT_EQ(frame.windowTitle(), u"Morrowlane Software's Tabulex"_s);
  EXPECT_EQ(frame.size(), QSize(TfrmMain::DesignedWidth, TfrmMain::DesignedHeight));
  EXPECT_FALSE(frame.isMaximized());
  EXPECT_FALSE(frame.SQLLog()->isVisible());
  EXPECT_EQ(frame.FormListCombo()->count(), 0);
  EXPECT_FALSE(frame.FormListCombo()->isEnabled());
  EXPECT_EQ(frame.ProgressPosition(), -1);
  EXPECT_EQ(frame.ProgressMaximum(), -1);
  // Kinds 0 to 3 are cast to TeToolKind. The streamed kind names the one that failed.
  for (int kind = 0; kind < 4; ++kind)
    EXPECT_FALSE(frame.ToolAction(TeToolKind(kind))->isEnabled()) << kind;

  // These commands must start disabled and the next set enabled. The streamed id names the failing
  // action.
  for (const TfrmMain::TeAction id :
       {TfrmMain::actFileNew, TfrmMain::actFileSave, TfrmMain::actFileSaveAs, TfrmMain::actFileClose,
        TfrmMain::actFilePrint, TfrmMain::actFilePrintSetup, TfrmMain::actEditRefresh,
        TfrmMain::mnuHelpContents, TfrmMain::mnuHelpSearch, TfrmMain::mnuHelpHowToUse})
    EXPECT_FALSE(frame.Action(id)->isEnabled()) << id;
  for (const TfrmMain::TeAction id :
       {TfrmMain::actFileConnect, TfrmMain::actFileOpen, TfrmMain::actFilePreferences, TfrmMain::actFileExit,
        TfrmMain::actViewNavigationSQLLog, TfrmMain::actHelpAbout})
    EXPECT_TRUE(frame.Action(id)->isEnabled()) << id;
  EXPECT_EQ(frame.Action(TfrmMain::actFileConnect)->shortcut(), QKeySequence(u"Ctrl+N"_s));
  EXPECT_EQ(MenuBarTitles(frame), QStringList({"&File", "&Edit", "&View", "&Window", "&Help"}));

  // The About window shows as a splash that closes itself.
  auto *splash = frame.findChild<TfrmAbout *>();
  ASSERT_TRUE(splash);
  EXPECT_TRUE(splash->TimerActive());
  EXPECT_EQ(splash->Interval(), TfrmAbout::SplashInterval);
  // The constant itself is pinned, so changing the splash length fails here too.
  EXPECT_EQ(TfrmAbout::SplashInterval, 4000);

  // Closing writes state "0" (not maximized), the designed size, and log visibility as the text
  // "FALSE".
  CloseFrame();
  EXPECT_EQ(StoredValue(u"MDI Window (State)"_s), u"0"_s);
  EXPECT_EQ(StoredValue(u"MDI Window (Width)"_s), QString::number(TfrmMain::DesignedWidth));
  EXPECT_EQ(StoredValue(u"MDI Window (Height)"_s), QString::number(TfrmMain::DesignedHeight));
  EXPECT_EQ(StoredValue(u"SQL Log Window (Visible)"_s), u"FALSE"_s);
}

TEST_F(MainWindowTest, StartsFromTheStoredGeometryAndLogVisibility)
{
  // Each case pairs the raw stored strings with the size, maximized state and log visibility the
  // frame must start with.
  struct Case
  {
    const char *Width, *Height, *State, *LogVisible;
    QSize Size;
    bool Maximized, LogShown;
  };
  // The second case checks the fallbacks. An unreadable width and height give the designed size,
  // state "x" gives a normal window, and a lower-case "true" does not show the log.
  const Case cases[] = {
      {"800", "600", "0", "TRUE", QSize(800, 600), false, true},
      {"abc", "", "x", "true", QSize(TfrmMain::DesignedWidth, TfrmMain::DesignedHeight), false, false},
      {"900", "650", "1", "FALSE", QSize(900, 650), true, false},
  };
  for (const Case &c : cases) {
    StoreValues({{u"MDI Window (Width)"_s, QString::fromLatin1(c.Width)},
                 {u"MDI Window (Height)"_s, QString::fromLatin1(c.Height)},
                 {u"MDI Window (State)"_s, QString::fromLatin1(c.State)},
                 {u"SQL Log Window (Visible)"_s, QString::fromLatin1(c.LogVisible)}});
    // A fresh frame per case reads the values stored just before it.
    TfrmMain frame;
    EXPECT_EQ(frame.isMaximized(), c.Maximized) << c.Width;
    // The size is compared only for a normal window, since a maximized one takes the screen's
    // size.
    if (!c.Maximized) {
      EXPECT_EQ(frame.size(), c.Size) << c.Width;
    }
    // Log visibility is checked only after the frame is shown and pending events have run.
    frame.show();
    QApplication::processEvents();
    EXPECT_EQ(frame.SQLLog()->isVisible(), c.LogShown) << c.LogVisible;
    frame.close();
  }
}

TEST_F(MainWindowTest, ClosingStoresTheGeometry)
{
  StoreValues({{u"MDI Window (Width)"_s, u"800"_s}, {u"MDI Window (Height)"_s, u"600"_s}});
  Frame().showMaximized();
  QApplication::processEvents();
  ASSERT_TRUE(Frame().isMaximized());
  CloseFrame();
  // Maximised: the state, and the size the frame had before stays stored.
  EXPECT_EQ(StoredValue(u"MDI Window (State)"_s), u"1"_s);
  EXPECT_EQ(StoredValue(u"MDI Window (Width)"_s), u"800"_s);
  EXPECT_EQ(StoredValue(u"MDI Window (Height)"_s), u"600"_s);

  // After CloseFrame, Frame() gives a frame built from what was just stored, so it must start
  // maximized.
  TfrmMain &frame = Frame();
  EXPECT_TRUE(frame.isMaximized());
  // Restoring before resizing makes 900×640 the normal geometry that the next close stores.
  frame.showNormal();
  frame.resize(900, 640);
  QApplication::processEvents();
  CloseFrame();
  EXPECT_EQ(StoredValue(u"MDI Window (State)"_s), u"0"_s);
  EXPECT_EQ(StoredValue(u"MDI Window (Width)"_s), u"900"_s);
  EXPECT_EQ(StoredValue(u"MDI Window (Height)"_s), u"640"_s);
}

TEST_F(MainWindowTest, StatusPanelsShareTheWidthAndShowTexts)
{
  // Each tuple is a bar width with the expected widths of panels 0 and 1. The pairs fit this rule:
  // the bar less 200, split in two, with the odd pixel to panel 1 and at least 100 each. For
  // example, 1001 − 200 = 801 gives 400 and 401, and 300 − 200 = 100 gives 50, which is raised to
  // 100.
  const std::tuple<int, int, int> widths[] = {
      {500, 150, 150}, {300, 100, 100}, {1001, 400, 401}, {0, 100, 100}};
  for (const auto &[bar, first, second] : widths)
    EXPECT_EQ(TfrmMain::StatusPanelWidths(bar), std::make_pair(first, second)) << bar;

  TfrmMain &frame = Frame();
  // The live panels must match the static split for the status bar's current width.
  const auto [first, second] = TfrmMain::StatusPanelWidths(frame.statusBar()->width());
  EXPECT_EQ(frame.PanelWidth(0), first);
  EXPECT_EQ(frame.PanelWidth(1), second);

  frame.StatusText(u"Ready"_s);
  // StatusText goes to panel 3 unchanged. StatusText2 goes to panel 1 with a leading space.
  EXPECT_EQ(frame.PanelText(3), u"Ready"_s);
  frame.StatusText2(u"Initializing Form.."_s);
  EXPECT_EQ(frame.PanelText(1), u" Initializing Form.."_s);
  // The long hint of a command goes to panel 0.
  frame.Action(TfrmMain::actFileOpen)->showStatusText(&frame);
  // The status tip is the long text with a leading space, while the tool tip stays the short
  // "Open".
  EXPECT_EQ(frame.PanelText(0), u" Open a file"_s);
  frame.Action(TfrmMain::actFileConnect)->showStatusText(&frame);
  EXPECT_EQ(frame.PanelText(0), u" Connect to Database"_s);
  EXPECT_EQ(frame.Action(TfrmMain::actFileOpen)->toolTip(), u"Open"_s);
}

TEST_F(MainWindowTest, TheStatusPanelGrowsToItsTextAndTheOthersGiveWay)
{
  TfrmMain &frame = Frame();
  // The panel is found by object name so its contents rectangle and font can be measured.
  auto *panel = frame.findChild<QLabel *>(u"StatusPanel3"_s);
  ASSERT_TRUE(panel);
  const int bar = frame.statusBar()->width();
  const QString cell = u" Line 1, Column 1"_s;
  frame.StatusText(cell);
  EXPECT_EQ(frame.PanelText(3), cell);
  // The whole text shows, inside the panel's frame.
  EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(cell));
  // The growth is how far panel 3 went past its fixed width. Panels 0 and 1 must then split as if
  // the bar were that much narrower.
  const int grown = frame.PanelWidth(3) - TfrmMain::StatusPanelWidth;
  ASSERT_GT(grown, 0);
  const auto [first, second] = TfrmMain::StatusPanelWidths(bar - grown);
  EXPECT_EQ(frame.PanelWidth(0), first);
  EXPECT_EQ(frame.PanelWidth(1), second);

  // A short text gives the width back.
  frame.StatusText({});
  EXPECT_EQ(frame.PanelWidth(3), TfrmMain::StatusPanelWidth);
  EXPECT_EQ(frame.PanelWidth(0), TfrmMain::StatusPanelWidths(bar).first);
}

TEST_F(MainWindowTest, ProgressBarFillsItsShareOfThePanel)
{
  // 51 × 50 / 100 = 25.5 is expected as 26. A zero position gives 0, and a zero maximum gives 0
  // instead of a division by zero.
  EXPECT_EQ(TfrmMain::ProgressFillWidth(51, 50, 100), 26);
  EXPECT_EQ(TfrmMain::ProgressFillWidth(51, 0, 100), 0);
  EXPECT_EQ(TfrmMain::ProgressFillWidth(51, 5, 0), 0);

  TfrmMain &frame = Frame();
  const QColor highlight = frame.palette().color(QPalette::Highlight);
  const QColor face = frame.palette().color(QPalette::Button);
  // Counting highlight pixels only works if the highlight and button colours differ.
  ASSERT_NE(highlight, face);
  // Counts highlight-coloured pixels along the top row of a painted panel.
  const auto highlighted = [&](const QImage &image) {
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
      count += QColor(image.pixel(x, 0)) == highlight ? 1 : 0;
    return count;
  };

  frame.SetProgressBar(true, 50, 100);
  EXPECT_EQ(frame.ProgressPosition(), 50);
  EXPECT_EQ(frame.ProgressMaximum(), 100);
  // In a 51×4 panel at 50 of 100, pixels 0 to 25 (26 of them) are highlight and pixel 26 is button
  // face.
  QImage panel = frame.PaintProgressPanel(51, 4);
  EXPECT_EQ(highlighted(panel), 26);
  EXPECT_EQ(QColor(panel.pixel(25, 0)), highlight);
  EXPECT_EQ(QColor(panel.pixel(26, 0)), face);

  // Hiding resets the maximum to -1 and paints no highlight.
  frame.SetProgressBar(false, 50, 100);
  EXPECT_EQ(frame.ProgressMaximum(), -1);
  EXPECT_EQ(highlighted(frame.PaintProgressPanel(51, 4)), 0);
  // A status text takes the panel back.
  frame.StatusText(u"done"_s);
  EXPECT_EQ(frame.PanelText(3), u"done"_s);
}

TEST_F(MainWindowTest, RePointedCommandsFollowTheirHandler)
{
  TfrmMain &frame = Frame();
  int saves = 0;
  QAction *save = frame.Action(TfrmMain::actFileSave);
  // A handler enables the command, and triggering it runs the handler once.
  frame.SetMainMenu(emmSave, true, [&] { ++saves; });
  EXPECT_TRUE(save->isEnabled());
  save->trigger();
  EXPECT_EQ(saves, 1);
  // Disabled again: QAction::trigger on a disabled action emits nothing, so the count stays at 1.
  frame.SetMainMenu(emmSave, false, [&] { ++saves; });
  EXPECT_FALSE(save->isEnabled());
  save->trigger();
  EXPECT_EQ(saves, 1);
  // No handler, no command.
  frame.SetMainMenu(emmNew, true, {});
  EXPECT_FALSE(frame.Action(TfrmMain::actFileNew)->isEnabled());
  // The handler given for command 7 must not be what Save As runs: triggering Save As adds only
  // 10, so 1 + 10 = 11.
  frame.SetMainMenu(TeMainMenuCommand(7), true, [&] { ++saves; });
  frame.SetMainMenu(emmSaveAs, true, [&] { saves += 10; });
  frame.Action(TfrmMain::actFileSaveAs)->trigger();
  EXPECT_EQ(saves, 11);
}

// Preferences says so while no Preferences window is installed, and edits a
// copy through it once one is.
TEST_F(MainWindowTest, PreferencesWithoutItsWindowSaysSo)
{
  TfrmMain &frame = Frame();
  frame.Action(TfrmMain::actFilePreferences)->trigger();
  // With no hook set, the first trigger must only record this prompt.
  ASSERT_FALSE(TcPrompt::Records().isEmpty());
  EXPECT_EQ(TcPrompt::Records().last().Text,
            u"The Preferences window is not available in this version of the program."_s);

  // The count is kept so the hooked trigger can be shown to add no prompt.
  const qsizetype prompts = TcPrompt::Records().size();
  int edits = 0;
  // The hook counts calls and returns false. It is cleared right after so later tests run without
  // it.
  TcPreferenceList::SetEditHook([&edits](TcPreferenceList &) {
    ++edits;
    return false;
  });
  frame.Action(TfrmMain::actFilePreferences)->trigger();
  TcPreferenceList::SetEditHook({});
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(TcPrompt::Records().size(), prompts);
}
