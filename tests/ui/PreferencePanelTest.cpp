// The colour and font swatch: its geometry, the two modes, and the pickers
// answered through the prompt service.
#include "ui/PreferencePanel.h"
#include "ui/Prompt.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The swatch takes the width minus the 18-pixel button on its right: 150 - 18 = 132, and after
// resizing 100 - 18 = 82.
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
  // TColor is $00BBGGRR, so red and green are 0xD1 and blue is 0xE9.
  panel.SetColor(0x00E9D1D1); // $00BBGGRR
  EXPECT_EQ(panel.Swatch()->palette().color(QPalette::Window), QColor(0xD1, 0xD1, 0xE9));
  // A system colour constant is shown through PreferenceQColor and stored as the constant itself.
  panel.SetColor(clWindow);
  EXPECT_EQ(panel.Swatch()->palette().color(QPalette::Window), PreferenceQColor(clWindow));
  EXPECT_EQ(panel.Color(), clWindow) << "the system colour is kept, not its value";

  // The height -16 shows as 12 points, which matches 16 × 72 / 96.
  panel.SetFont(TcFont{u"DejaVu Sans Mono"_s, 0, -16, clRed, 1});
  panel.SetMode(ectFont);
  // In font mode, the swatch shows the face name after one space and writes it in that face.
  EXPECT_EQ(panel.Swatch()->text(), u" DejaVu Sans Mono"_s);
  EXPECT_EQ(panel.Swatch()->font().family(), u"DejaVu Sans Mono"_s);
  EXPECT_EQ(panel.Swatch()->font().pointSize(), 12);
  // The background is the panel's Base colour, and the text is the font's colour, red here.
  EXPECT_EQ(panel.Swatch()->palette().color(QPalette::Window), panel.palette().color(QPalette::Base));
  EXPECT_EQ(panel.Swatch()->palette().color(QPalette::WindowText), QColor(Qt::red));

  // Back in colour mode the text goes away and the stored colour shows again.
  panel.SetMode(ectColor);
  EXPECT_TRUE(panel.Swatch()->text().isEmpty());
  EXPECT_EQ(panel.Swatch()->palette().color(QPalette::Window), PreferenceQColor(clWindow));
  EXPECT_EQ(panel.Font().Name, u"DejaVu Sans Mono"_s) << "the font stays for the next switch";
}

TEST(PreferencePanel, ThePickersApplyAnAcceptedChoiceAndCancellingKeepsTheValue)
{
  // While prompts lives, every prompt is answered from the queue and recorded.
  TcPromptTestMode prompts;
  TPreferencePanel panel;
  QPixmap glyph(12, 12);
  glyph.fill(Qt::blue);
  panel.SetImage(&glyph);
  EXPECT_FALSE(panel.Button()->icon().isNull());

  panel.SetColor(0x00FF9D9D);
  // The colour dialog answers #102030, which is stored as 0x00302010 because TColor keeps blue in
  // the high byte.
  TcPrompt::QueueText(u"#102030"_s);
  QTest::mouseClick(panel.Button(), Qt::LeftButton);
  EXPECT_EQ(panel.Color(), TColor(0x00302010));
  EXPECT_EQ(TcPrompt::Records().last().Kind, TePromptKind::Color);
  EXPECT_EQ(TcPrompt::Records().last().Default, u"#9d9dff"_s) << "the dialog starts at the stored colour";

  // A click on the swatch opens the same picker, and cancelling it keeps the colour.
  TcPrompt::QueueAnswer(TePromptAnswer::Cancel);
  QTest::mouseClick(panel.Swatch(), Qt::LeftButton);
  EXPECT_EQ(panel.Color(), TColor(0x00302010));

  const TcFont courier{u"Courier New"_s, 1, -11, clWindowText, 1};
  panel.SetFont(courier);
  panel.SetMode(ectFont);
  TcPrompt::QueueAnswer(TePromptAnswer::Cancel);
  // Pick opens the picker for the current mode, the font dialog here.
  panel.Pick();
  EXPECT_EQ(panel.Font(), courier);

  QFont chosen(u"DejaVu Serif"_s);
  chosen.setPointSize(14);
  TcPrompt::QueueText(chosen.toString());
  panel.Swatch()->setFocus();
  // Space on the focused swatch opens the picker too.
  QTest::keyClick(panel.Swatch(), Qt::Key_Space);
  EXPECT_EQ(panel.Font().Name, u"DejaVu Serif"_s);
  EXPECT_EQ(panel.Font().Size(), 14);
  EXPECT_EQ(panel.Font().Charset, 1) << "kept from the font it replaces";
  EXPECT_EQ(panel.Font().Pitch, 0) << "a new face has its own pitch";
  EXPECT_EQ(panel.Swatch()->text(), u" DejaVu Serif"_s);
}

TEST(PreferencePanel, TheFontSwatchShowsStyleAndColourAndTheDialogChangesBoth)
{
  TcPromptTestMode prompts;
  QWidget window;
  TPreferencePanel panel(&window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  panel.SetFont(TcFont{u"DejaVu Sans"_s, 0, -13, clWindowText, 0, fsBold | fsUnderline});
  panel.SetMode(ectFont);
  EXPECT_TRUE(panel.Swatch()->font().bold());
  EXPECT_TRUE(panel.Swatch()->font().underline());
  EXPECT_FALSE(panel.Swatch()->font().italic());
  EXPECT_FALSE(panel.Swatch()->font().strikeOut());

  // The dialog's reply is the font string, followed by | and a colour when the colour was changed.
  const struct
  {
    const char *name;
    bool italic, underline, strikeOut, bold;
    QString color; // empty: the dialog's colour left alone
    int style;
    // This is the TColor expected afterwards; #ff0000 gives 0x000000FF because TColor is
    // $00BBGGRR.
    TColor stored;
  } cases[] = {
      {"italic and struck out, colour left alone",
       true,
       false,
       true,
       false,
       {},
       fsItalic | fsStrikeOut,
       clWindowText},
      {"underlined in red", false, true, false, false, u"#ff0000"_s, fsUnderline, 0x000000FF},
      {"bold, plain again in blue", false, false, false, true, u"#0000ff"_s, fsBold, 0x00FF0000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts the dialog from what the previous case left, so the first case keeps
    // clWindowText, the font's own colour.
    QFont chosen(u"DejaVu Serif"_s, 11);
    chosen.setItalic(c.italic);
    chosen.setUnderline(c.underline);
    chosen.setStrikeOut(c.strikeOut);
    chosen.setBold(c.bold);
    TcPrompt::QueueText(c.color.isEmpty() ? chosen.toString() : chosen.toString() + u'|' + c.color);
    QTest::mouseClick(panel.Button(), Qt::LeftButton);
    EXPECT_EQ(panel.Font().Style, c.style);
    EXPECT_EQ(panel.Font().Color, c.stored);
    EXPECT_EQ(panel.Swatch()->font().italic(), c.italic);
    EXPECT_EQ(panel.Swatch()->font().underline(), c.underline);
    EXPECT_EQ(panel.Swatch()->font().strikeOut(), c.strikeOut);
    EXPECT_EQ(panel.Swatch()->font().bold(), c.bold);
    EXPECT_EQ(panel.Swatch()->palette().color(QPalette::WindowText), PreferenceQColor(c.stored));
  }
  // The dialog starts at the stored font with its colour.
  EXPECT_TRUE(TcPrompt::Records().last().Default.endsWith(u"|#ff0000"_s))
      << TcPrompt::Records().last().Default.toStdString();

  // The swatch is drawn in the colour: text pixels of it appear.
  const QImage image = panel.Swatch()->grab().toImage();
  // Only the blue text from the last case can produce a pixel with strong blue and weak red and
  // green.
  bool blue = false;
  for (int y = 0; y < image.height() && !blue; ++y)
    for (int x = 0; x < image.width() && !blue; ++x) {
      const QColor pixel = image.pixelColor(x, y);
      blue = pixel.blue() > 150 && pixel.red() < 100 && pixel.green() < 100;
    }
  EXPECT_TRUE(blue);
}

} // namespace
