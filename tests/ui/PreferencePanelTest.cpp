// The colour and font swatch: its geometry, the two modes, and the pickers
// answered through the prompt service.
#include "ui/PreferencePanel.h"
#include "ui/Prompt.h"

#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(PreferencePanel, ANewSwatchIsABlackColourSwatchOf150By24AndFollowsItsWidth)
{
  QWidget window;
  TPreferencePanel panel(&window);
  EXPECT_EQ(panel.size(), QSize(150, 24));
  EXPECT_EQ(panel.Mode(), ectColor);
  EXPECT_EQ(panel.Color(), clBlack);
  EXPECT_TRUE(panel.Swatch()->text().isEmpty());
  EXPECT_EQ(panel.Swatch()->palette().color(QPalette::Window), QColor(Qt::black));
  EXPECT_EQ(panel.Swatch()->geometry(), QRect(0, 0, 132, 24));
  EXPECT_EQ(panel.Button()->geometry(), QRect(132, 0, 18, 24));

  window.show();
  panel.resize(100, 30);
  EXPECT_EQ(panel.Swatch()->geometry(), QRect(0, 0, 82, 30));
  EXPECT_EQ(panel.Button()->geometry(), QRect(82, 0, 18, 30));
}

TEST(PreferencePanel, FontModeShowsTheFaceNameOnTheWindowColourAndColourModeTheColourAlone)
{
  TPreferencePanel panel;
  panel.SetColor(0x00E9D1D1); // $00BBGGRR
  EXPECT_EQ(panel.Swatch()->palette().color(QPalette::Window), QColor(0xD1, 0xD1, 0xE9));
  panel.SetColor(clWindow);
  EXPECT_EQ(panel.Swatch()->palette().color(QPalette::Window), PreferenceQColor(clWindow));
  EXPECT_EQ(panel.Color(), clWindow) << "the system colour is kept, not its value";

  panel.SetFont(TcFont{u"DejaVu Sans Mono"_s, 0, -16, clRed, 1});
  panel.SetMode(ectFont);
  EXPECT_EQ(panel.Swatch()->text(), u" DejaVu Sans Mono"_s);
  EXPECT_EQ(panel.Swatch()->font().family(), u"DejaVu Sans Mono"_s);
  EXPECT_EQ(panel.Swatch()->font().pointSize(), 12);
  EXPECT_EQ(panel.Swatch()->palette().color(QPalette::Window), panel.palette().color(QPalette::Base));
  EXPECT_EQ(panel.Swatch()->palette().color(QPalette::WindowText), QColor(Qt::red));

  panel.SetMode(ectColor);
  EXPECT_TRUE(panel.Swatch()->text().isEmpty());
  EXPECT_EQ(panel.Swatch()->palette().color(QPalette::Window), PreferenceQColor(clWindow));
  EXPECT_EQ(panel.Font().Name, u"DejaVu Sans Mono"_s) << "the font stays for the next switch";
}

TEST(PreferencePanel, ThePickersApplyAnAcceptedChoiceAndCancellingKeepsTheValue)
{
  TcPromptTestMode prompts;
  TPreferencePanel panel;
  QPixmap glyph(12, 12);
  glyph.fill(Qt::blue);
  panel.SetImage(&glyph);
  EXPECT_FALSE(panel.Button()->icon().isNull());

  panel.SetColor(0x00FF9D9D);
  TcPrompt::QueueText(u"#102030"_s);
  QTest::mouseClick(panel.Button(), Qt::LeftButton);
  EXPECT_EQ(panel.Color(), TColor(0x00302010));
  EXPECT_EQ(TcPrompt::Records().last().Kind, TePromptKind::Color);
  EXPECT_EQ(TcPrompt::Records().last().Default, u"#9d9dff"_s) << "the dialog starts at the stored colour";

  TcPrompt::QueueAnswer(TePromptAnswer::Cancel);
  QTest::mouseClick(panel.Swatch(), Qt::LeftButton);
  EXPECT_EQ(panel.Color(), TColor(0x00302010));

  const TcFont courier{u"Courier New"_s, 1, -11, clWindowText, 1};
  panel.SetFont(courier);
  panel.SetMode(ectFont);
  TcPrompt::QueueAnswer(TePromptAnswer::Cancel);
  panel.Pick();
  EXPECT_EQ(panel.Font(), courier);

  QFont chosen(u"DejaVu Serif"_s);
  chosen.setPointSize(14);
  TcPrompt::QueueText(chosen.toString());
  panel.Swatch()->setFocus();
  QTest::keyClick(panel.Swatch(), Qt::Key_Space);
  EXPECT_EQ(panel.Font().Name, u"DejaVu Serif"_s);
  EXPECT_EQ(panel.Font().Size(), 14);
  EXPECT_EQ(panel.Font().Charset, 1) << "kept from the font it replaces";
  EXPECT_EQ(panel.Font().Pitch, 0) << "a new face has its own pitch";
  EXPECT_EQ(panel.Swatch()->text(), u" DejaVu Serif"_s);
}

} // namespace
