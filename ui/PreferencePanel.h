#pragma once
// The colour and font swatch: a sunken panel that shows one colour, or one
// font's face name written in that font, with a flat picker button beside it.
// Clicking either (or Space on the focused swatch) opens the colour or font
// dialog through TcPrompt (the font dialog with the font's colour); an
// accepted choice is applied, a cancelled one changes nothing. A font shows
// in its style and colour. The Preferences window places one per colour and font
// preference and reads Color or Font back when the user accepts.
//
// Beside it, the conversions between the preference store's colour and font
// records and Qt's.
#include "foundation/PreferenceLib.h"

#include <QColor>
#include <QFont>
#include <QFrame>

class QLabel;
class QPixmap;
class QToolButton;

enum TeColorMode : quint8 { ectColor, ectFont };

// The colour as it shows; system colours through the standard palette.
QColor PreferenceQColor(TColor color);
// An RGB colour as the store keeps it.
TColor PreferenceTColor(const QColor &color);
// The font at its point size (96 pixels per inch), or at its cell height in
// pixels when the record gives one, in its style.
QFont PreferenceQFont(const TcFont &font);
// The face, size and style of a chosen font; character set and colour come
// from the record it replaces, and so does the pitch unless the face changed.
TcFont PreferenceTcFont(const QFont &chosen, const TcFont &replaced);

class TPreferencePanel final : public QFrame
{
public:
  static constexpr int ButtonWidth = 18;

  explicit TPreferencePanel(QWidget *parent = nullptr);

  TColor Color() const { return m_color; }
  void SetColor(TColor color);
  const TcFont &Font() const { return m_font; }
  void SetFont(const TcFont &font);
  TeColorMode Mode() const { return m_mode; }
  void SetMode(TeColorMode mode);
  // The picker button's glyph; not owned. A null or empty image leaves the
  // button as it is.
  const QPixmap *Image() const { return m_image; }
  void SetImage(const QPixmap *image);

  // The colour or font dialog for the mode.
  void Pick();

  QLabel *Swatch() const { return m_swatch; }
  QToolButton *Button() const { return m_button; }

  QSize sizeHint() const override { return {150, 24}; }

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void Layout();

  QLabel *m_swatch;
  QToolButton *m_button;
  TColor m_color = clBlack;
  TcFont m_font;
  TeColorMode m_mode = ectColor;
  const QPixmap *m_image = nullptr;
};
