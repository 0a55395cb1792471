/*
 * Tests for the about window: shown on its own it closes itself when its interval ends, while a
 * non-positive interval or an opening from the Help menu keeps it up until clicked, and
 * StartIntervalTimer starts no timer for a non-positive interval.
 */
#include "FrameTestSupport.h"

#include "foundation/TextRoutines.h"
#include "windows/frame/AboutWindow.h"
#include "windows/frame/Timers.h"

#include <QPointer>

using namespace Qt::StringLiterals;

using namespace frametest;

using AboutWindowTest = FrameTest;

TEST_F(AboutWindowTest, TheSplashClosesItself)
{
  // QPointer turns null once the window is destroyed, so the waits below see it going away.
  QPointer<TfrmAbout> splash = new TfrmAbout(nullptr);
  EXPECT_EQ(splash->windowTitle(), u"About Morrowlane Software's Vantorel"_s);
  EXPECT_EQ(splash->size(), QSize(564, 175));
  // A 30 ms interval leaves ample margin inside the 2000 ms wait.
  splash->SetInterval(30);
  splash->show();
  EXPECT_TRUE(splash->TimerActive());
  EXPECT_EQ(splash->VersionText(), ProgramVersionText() + u"\nFull Version"_s);
  QTRY_VERIFY_WITH_TIMEOUT(!splash, 2000);
}

TEST_F(AboutWindowTest, AnIntervalThatIsNotPositiveNeverStartsTheTimer)
{
  for (const int interval : {0, -1, -4000}) {
    QPointer<TfrmAbout> splash = new TfrmAbout(nullptr);
    splash->SetInterval(interval);
    splash->show();
    EXPECT_FALSE(splash->TimerActive()) << interval;
    // Gives a wrongly started timer time to fire before checking that the window still exists.
    QTest::qWait(20);
    ASSERT_TRUE(splash) << interval;
    EXPECT_TRUE(splash->isVisible());
    // A click closes it.
    QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(100, 100));
    QTRY_VERIFY_WITH_TIMEOUT(!splash, 2000);
  }
  QTimer timer;
  EXPECT_FALSE(StartIntervalTimer(timer, 0));
  EXPECT_FALSE(timer.isActive());
  EXPECT_TRUE(StartIntervalTimer(timer, 10));
  EXPECT_TRUE(timer.isActive());
  // A non-positive interval also stops a timer that is already running.
  EXPECT_FALSE(StartIntervalTimer(timer, -1));
  EXPECT_FALSE(timer.isActive());
}

TEST_F(AboutWindowTest, FromTheHelpMenuItStaysUntilClicked)
{
  TfrmMain &frame = Frame();
  // The splash of the start goes by a click.
  for (TfrmAbout *splash : frame.findChildren<TfrmAbout *>())
    splash->close();
  // Gives the closed splashes time to go before the Help action opens its own window.
  QTest::qWait(10);
  frame.Action(TfrmMain::actHelpAbout)->trigger();
  QPointer<TfrmAbout> about = frame.findChild<TfrmAbout *>();
  ASSERT_TRUE(about);
  EXPECT_TRUE(about->isModal());
  EXPECT_FALSE(about->TimerActive());
  // The window reports the same preferences as the frame.
  EXPECT_EQ(about->Preferences(), frame.Preferences());
  QTest::qWait(20);
  ASSERT_TRUE(about);
  QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(10, 10));
  QTRY_VERIFY_WITH_TIMEOUT(!about, 2000);
}
