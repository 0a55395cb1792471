/*
 * Implements the colour and font swatch panel and the conversions between the store's colour and
 * font records and Qt's. The panel keeps a colour, a font and a mode side by side, and SetMode
 * repaints the swatch from whichever of the two the mode selects. Pick opens the matching TcPrompt
 * dialog and writes an accepted choice back through SetColor or SetFont. TSwatch forwards left
 * clicks and Space to Pick, and so does the button.
 */
#include "ui/PreferencePanel.h"

#include "ui/Prompt.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The swatch opens the picker on a click, and on Space when it has the focus.
class TSwatch final : public QLabel
{
public:
  TSwatch(TPreferencePanel *panel) : QLabel(panel), m_panel(panel)
  {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAutoFillBackground(true);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::StrongFocus);
  }

protected:
  void mouseReleaseEvent(QMouseEvent *event) override
  {
    QLabel::mouseReleaseEvent(event);
    // Only a left release inside the label counts, so a press dragged off the swatch and released
    // elsewhere does not open the picker.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      m_panel->Pick();
  }
  void keyPressEvent(QKeyEvent *event) override
  {
    if (event->key() == Qt::Key_Space) {
      m_panel->Pick();
      return;
    }
    QLabel::keyPressEvent(event);
  }

private:
  TPreferencePanel *m_panel;
};

} // namespace

QColor PreferenceQColor(TColor color)
{
  const TColor rgb = ColorToRgb(color);
  // After ColorToRgb, red is the low byte, green the next and blue the third: 0x00FF8000 gives red
  // 0, green 128, blue 255.
  return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

TColor PreferenceTColor(const QColor &color)
{
  const QColor rgb = color.toRgb();
  return TColor(rgb.red()) | TColor(rgb.green()) << 8 | TColor(rgb.blue()) << 16;
}

QFont PreferenceQFont(const TcFont &font)
{
  QFont result(font.Name);
  // A positive Size wins; otherwise a positive Height is taken as pixels; with neither, the
  // family's default size stays.
  if (font.Size() > 0)
    result.setPointSize(font.Size());
  else if (font.Height > 0)
    result.setPixelSize(font.Height);
  if (font.Pitch == 1)
    result.setFixedPitch(true);
  result.setBold(font.Style & fsBold);
  result.setItalic(font.Style & fsItalic);
  result.setUnderline(font.Style & fsUnderline);
  result.setStrikeOut(font.Style & fsStrikeOut);
  return result;
}

TcFont PreferenceTcFont(const QFont &chosen, const TcFont &replaced)
{
  TcFont font = replaced;
  font.Name = chosen.family();
  if (chosen.pointSize() > 0)
    font.SetSize(chosen.pointSize());
  else if (chosen.pixelSize() > 0)
    font.Height = -chosen.pixelSize();
  // When the face changed, the pitch of the old face no longer applies, so it is reset to 0.
  if (font.Name != replaced.Name)
    font.Pitch = 0;
  font.Style = (chosen.bold() ? fsBold : 0) | (chosen.italic() ? fsItalic : 0) |
               (chosen.underline() ? fsUnderline : 0) | (chosen.strikeOut() ? fsStrikeOut : 0);
  return font;
}

TPreferencePanel::TPreferencePanel(QWidget *parent)
    : QFrame(parent), m_swatch(new TSwatch(this)), m_button(new QToolButton(this))
{
  setFrameShape(QFrame::NoFrame);
  m_button->setAutoRaise(true);
  m_button->setFocusPolicy(Qt::NoFocus);
  m_button->setText(u"..."_s);
  connect(m_button, &QToolButton::clicked, this, [this] { Pick(); });
  // Focus given to the panel goes to the swatch, which handles Space; the button takes no focus,
  // so tabbing skips it.
  setFocusProxy(m_swatch);
  resize(150, 24);
  // A hidden widget gets its resize event only when shown.
  Layout();
  // The mode starts as colour, so the swatch starts as a black fill with no text.
  SetColor(clBlack);
}

void TPreferencePanel::resizeEvent(QResizeEvent *event)
{
  QFrame::resizeEvent(event);
  Layout();
}

void TPreferencePanel::Layout()
{
  // The button keeps its fixed width at the right; a panel narrower than ButtonWidth gets a
  // zero-width swatch.
  const int swatchWidth = qMax(0, width() - ButtonWidth);
  m_swatch->setGeometry(0, 0, swatchWidth, height());
  m_button->setGeometry(swatchWidth, 0, ButtonWidth, height());
}

void TPreferencePanel::SetColor(TColor color)
{
  m_color = color;
  QPalette colors = m_swatch->palette();
  colors.setColor(QPalette::Window, PreferenceQColor(color));
  m_swatch->setPalette(colors);
  // clear removes any font name left from font mode, so colour mode shows only the fill.
  m_swatch->clear();
}

void TPreferencePanel::SetFont(const TcFont &font)
{
  m_font = font;
  QPalette colors = m_swatch->palette();
  colors.setColor(QPalette::Window, palette().color(QPalette::Base));
  colors.setColor(QPalette::WindowText, PreferenceQColor(font.Color));
  m_swatch->setPalette(colors);
  m_swatch->setFont(PreferenceQFont(font));
  m_swatch->setText(u" "_s + font.Name);
}

void TPreferencePanel::SetMode(TeColorMode mode)
{
  m_mode = mode;
  // Switching mode repaints from the stored colour or font, so neither is lost while the other
  // mode is shown.
  if (mode == ectFont)
    SetFont(m_font);
  else
    SetColor(m_color);
}

void TPreferencePanel::SetImage(const QPixmap *image)
{
  m_image = image;
  if (image && !image->isNull()) {
    m_button->setIcon(QIcon(*image));
    m_button->setText({});
  }
}

void TPreferencePanel::Pick()
{
  if (m_mode == ectFont) {
    const QColor shown = PreferenceQColor(m_font.Color);
    QColor color = shown;
    if (const std::optional<QFont> chosen = TcPrompt::ChooseFont(PreferenceQFont(m_font), this, &color)) {
      TcFont font = PreferenceTcFont(*chosen, m_font);
      // A system colour the user left alone stays a system colour.
      if (color != shown)
        font.Color = PreferenceTColor(color);
      SetFont(font);
    }
  } else if (const std::optional<QColor> chosen = TcPrompt::ChooseColor(PreferenceQColor(m_color), this)) {
    SetColor(PreferenceTColor(*chosen));
  }
}
