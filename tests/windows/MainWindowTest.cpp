#include "FrameTestSupport.h"

#include "foundation/PreferenceLib.h"
#include "windows/AboutWindow.h"
#include "windows/SqlLogWindow.h"

#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>

using namespace frametest;

namespace {

QString StoredValue(const QString &name)
{
  TcPreferenceList store;
  return store.GetPrefValue(name);
}

void StoreValues(const QList<std::pair<QString, QString>> &values)
{
  TcPreferenceList store;
  for (const auto &[name, value] : values)
    store.SetPrefValue(name, value);
  store.Save();
}

QStringList MenuBarTitles(const TfrmMain &frame)
{
  QStringList titles;
  for (QAction *action : frame.menuBar()->actions())
    titles.append(action->text());
  return titles;
}

} // namespace

using MainWindowTest = FrameTest;

TEST_F(MainWindowTest, FirstStartWithEmptySettings)
{
  TfrmMain &frame = Frame();
  EXPECT_EQ(frame.windowTitle(), QStringLiteral("Morrowlane Software's Tabulex"));
  EXPECT_EQ(frame.size(), QSize(TfrmMain::DesignedWidth, TfrmMain::DesignedHeight));
  EXPECT_FALSE(frame.isMaximized());
  EXPECT_FALSE(frame.SQLLog()->isVisible());
  EXPECT_EQ(frame.FormListCombo()->count(), 0);
  EXPECT_FALSE(frame.FormListCombo()->isEnabled());
  EXPECT_EQ(frame.ProgressPosition(), -1);
  EXPECT_EQ(frame.ProgressMaximum(), -1);
  for (int kind = 0; kind < 4; ++kind)
    EXPECT_FALSE(frame.ToolAction(TeToolKind(kind))->isEnabled()) << kind;

  for (const char *name :
       {"actFileNew", "actFileSave", "actFileSaveAs", "actFileClose", "actFilePrint", "actFilePrintSetup",
        "actEditRefresh", "mnuHelpContents", "mnuHelpSearch", "mnuHelpHowToUse"})
    EXPECT_FALSE(frame.Action(QString::fromLatin1(name))->isEnabled()) << name;
  for (const char *name : {"actFileConnect", "actFileOpen", "actFilePreferences", "actFileExit",
                           "actViewNavigationSQLLog", "actHelpAbout"})
    EXPECT_TRUE(frame.Action(QString::fromLatin1(name))->isEnabled()) << name;
  EXPECT_EQ(frame.Action(QStringLiteral("actFileConnect"))->shortcut(),
            QKeySequence(QStringLiteral("Ctrl+N")));
  EXPECT_EQ(MenuBarTitles(frame), QStringList({"&File", "&Edit", "&View", "&Window", "&Help"}));

  // The About window shows as a splash that closes itself.
  auto *splash = frame.findChild<TfrmAbout *>();
  ASSERT_TRUE(splash);
  EXPECT_TRUE(splash->TimerActive());
  EXPECT_EQ(splash->Interval(), TfrmAbout::SplashInterval);
  EXPECT_EQ(TfrmAbout::SplashInterval, 4000);

  CloseFrame();
  EXPECT_EQ(StoredValue(QStringLiteral("MDI Window (State)")), QStringLiteral("0"));
  EXPECT_EQ(StoredValue(QStringLiteral("MDI Window (Width)")), QString::number(TfrmMain::DesignedWidth));
  EXPECT_EQ(StoredValue(QStringLiteral("MDI Window (Height)")), QString::number(TfrmMain::DesignedHeight));
  EXPECT_EQ(StoredValue(QStringLiteral("SQL Log Window (Visible)")), QStringLiteral("FALSE"));
}

TEST_F(MainWindowTest, StartsFromTheStoredGeometryAndLogVisibility)
{
  struct Case
  {
    const char *Width, *Height, *State, *LogVisible;
    QSize Size;
    bool Maximized, LogShown;
  };
  const Case cases[] = {
      {"800", "600", "0", "TRUE", QSize(800, 600), false, true},
      {"abc", "", "x", "true", QSize(TfrmMain::DesignedWidth, TfrmMain::DesignedHeight), false, false},
      {"900", "650", "1", "FALSE", QSize(900, 650), true, false},
  };
  for (const Case &c : cases) {
    StoreValues({{QStringLiteral("MDI Window (Width)"), QString::fromLatin1(c.Width)},
                 {QStringLiteral("MDI Window (Height)"), QString::fromLatin1(c.Height)},
                 {QStringLiteral("MDI Window (State)"), QString::fromLatin1(c.State)},
                 {QStringLiteral("SQL Log Window (Visible)"), QString::fromLatin1(c.LogVisible)}});
    TfrmMain frame;
    EXPECT_EQ(frame.isMaximized(), c.Maximized) << c.Width;
    if (!c.Maximized) {
      EXPECT_EQ(frame.size(), c.Size) << c.Width;
    }
    frame.show();
    QApplication::processEvents();
    EXPECT_EQ(frame.SQLLog()->isVisible(), c.LogShown) << c.LogVisible;
    frame.close();
  }
}

TEST_F(MainWindowTest, ClosingStoresTheGeometry)
{
  StoreValues({{QStringLiteral("MDI Window (Width)"), QStringLiteral("800")},
               {QStringLiteral("MDI Window (Height)"), QStringLiteral("600")}});
  Frame().showMaximized();
  QApplication::processEvents();
  ASSERT_TRUE(Frame().isMaximized());
  CloseFrame();
  // Maximised: the state, and the size the frame had before stays stored.
  EXPECT_EQ(StoredValue(QStringLiteral("MDI Window (State)")), QStringLiteral("1"));
  EXPECT_EQ(StoredValue(QStringLiteral("MDI Window (Width)")), QStringLiteral("800"));
  EXPECT_EQ(StoredValue(QStringLiteral("MDI Window (Height)")), QStringLiteral("600"));

  TfrmMain &frame = Frame();
  EXPECT_TRUE(frame.isMaximized());
  frame.showNormal();
  frame.resize(900, 640);
  QApplication::processEvents();
  CloseFrame();
  EXPECT_EQ(StoredValue(QStringLiteral("MDI Window (State)")), QStringLiteral("0"));
  EXPECT_EQ(StoredValue(QStringLiteral("MDI Window (Width)")), QStringLiteral("900"));
  EXPECT_EQ(StoredValue(QStringLiteral("MDI Window (Height)")), QStringLiteral("640"));
}

TEST_F(MainWindowTest, StatusPanelsShareTheWidthAndShowTexts)
{
  const std::tuple<int, int, int> widths[] = {
      {500, 150, 150}, {300, 100, 100}, {1001, 400, 401}, {0, 100, 100}};
  for (const auto &[bar, first, second] : widths)
    EXPECT_EQ(TfrmMain::StatusPanelWidths(bar), std::make_pair(first, second)) << bar;

  TfrmMain &frame = Frame();
  const auto [first, second] = TfrmMain::StatusPanelWidths(frame.statusBar()->width());
  EXPECT_EQ(frame.PanelWidth(0), first);
  EXPECT_EQ(frame.PanelWidth(1), second);

  frame.StatusText(QStringLiteral("Ready"));
  EXPECT_EQ(frame.PanelText(3), QStringLiteral("Ready"));
  frame.StatusText2(QStringLiteral("Initializing Form.."));
  EXPECT_EQ(frame.PanelText(1), QStringLiteral(" Initializing Form.."));
  // The long hint of a command goes to panel 0.
  frame.Action(QStringLiteral("actFileOpen"))->showStatusText(&frame);
  EXPECT_EQ(frame.PanelText(0), QStringLiteral(" Open a file"));
  frame.Action(QStringLiteral("actFileConnect"))->showStatusText(&frame);
  EXPECT_EQ(frame.PanelText(0), QStringLiteral(" Connect to Database"));
  EXPECT_EQ(frame.Action(QStringLiteral("actFileOpen"))->toolTip(), QStringLiteral("Open"));
}

TEST_F(MainWindowTest, ProgressBarFillsItsShareOfThePanel)
{
  EXPECT_EQ(TfrmMain::ProgressFillWidth(51, 50, 100), 26);
  EXPECT_EQ(TfrmMain::ProgressFillWidth(51, 0, 100), 0);
  EXPECT_EQ(TfrmMain::ProgressFillWidth(51, 5, 0), 0);

  TfrmMain &frame = Frame();
  const QColor highlight = frame.palette().color(QPalette::Highlight);
  const QColor face = frame.palette().color(QPalette::Button);
  ASSERT_NE(highlight, face);
  const auto highlighted = [&](const QImage &image) {
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
      count += QColor(image.pixel(x, 0)) == highlight ? 1 : 0;
    return count;
  };

  frame.SetProgressBar(true, 50, 100);
  EXPECT_EQ(frame.ProgressPosition(), 50);
  EXPECT_EQ(frame.ProgressMaximum(), 100);
  QImage panel = frame.PaintProgressPanel(51, 4);
  EXPECT_EQ(highlighted(panel), 26);
  EXPECT_EQ(QColor(panel.pixel(25, 0)), highlight);
  EXPECT_EQ(QColor(panel.pixel(26, 0)), face);

  frame.SetProgressBar(false, 50, 100);
  EXPECT_EQ(frame.ProgressMaximum(), -1);
  EXPECT_EQ(highlighted(frame.PaintProgressPanel(51, 4)), 0);
  // A status text takes the panel back.
  frame.StatusText(QStringLiteral("done"));
  EXPECT_EQ(frame.PanelText(3), QStringLiteral("done"));
}

TEST_F(MainWindowTest, RePointedCommandsFollowTheirHandler)
{
  TfrmMain &frame = Frame();
  int saves = 0;
  QAction *save = frame.Action(QStringLiteral("actFileSave"));
  frame.SetMainMenu(emmSave, true, [&] { ++saves; });
  EXPECT_TRUE(save->isEnabled());
  save->trigger();
  EXPECT_EQ(saves, 1);
  frame.SetMainMenu(emmSave, false, [&] { ++saves; });
  EXPECT_FALSE(save->isEnabled());
  save->trigger();
  EXPECT_EQ(saves, 1);
  // No handler, no command.
  frame.SetMainMenu(emmNew, true, {});
  EXPECT_FALSE(frame.Action(QStringLiteral("actFileNew"))->isEnabled());
  frame.SetMainMenu(TeMainMenuCommand(7), true, [&] { ++saves; });
  frame.SetMainMenu(emmSaveAs, true, [&] { saves += 10; });
  frame.Action(QStringLiteral("actFileSaveAs"))->trigger();
  EXPECT_EQ(saves, 11);
}
