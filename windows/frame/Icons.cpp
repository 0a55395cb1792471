/*
 * Draws every picture the frame uses with QPainter at run time. Paint makes a transparent pixmap,
 * switches on antialiasing and hands the painter to a drawing callback. The anonymous helpers each
 * draw one shape, inside a given rectangle or at fixed 16 × 16 coordinates; DrawAction, TableGlyph
 * and the exported Paint functions combine them. Coordinates ending in .5 put one-pixel outlines
 * on pixel centres so they stay sharp. Helpers change the pen and brush and leave them changed, so
 * each drawing sets what it needs before it paints.
 */
#include "windows/frame/Icons.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Shared colours of the helpers; Navy is the same RGB 0, 0, 128 the About window gives its version
// text.
const QColor Outline(70, 70, 80);
const QColor Paper(255, 255, 255);
const QColor Folder(232, 184, 58);
const QColor Navy(0, 0, 128);
const QColor Teal(0, 120, 130);
const QColor DbBlue(52, 101, 164);
const QColor Green(40, 150, 60);
const QColor Red(200, 40, 40);

// A new QPixmap has undefined contents, so it is filled transparent first; anything no shape
// covers stays see-through.
QPixmap Blank(int width, int height)
{
  QPixmap pixmap(width, height);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// The callback gets a painter that is already antialiased; std::function lets each caller pass a
// lambda that captures its own index or size.
QPixmap Paint(int width, int height, const std::function<void(QPainter &)> &draw)
{
  QPixmap pixmap = Blank(width, height);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  return pixmap;
}

// Dog-eared sheet whose fold is a third of the width. For QRectF(3.5, 1.5, 9, 13) the outline cuts
// from (9.5, 1.5) to (12.5, 4.5), and the two lines after the path draw the fold's inner edges.
void Page(QPainter &p, const QRectF &r)
{
  const qreal fold = r.width() / 3;
  QPainterPath path;
  path.moveTo(r.topLeft());
  path.lineTo(r.right() - fold, r.top());
  path.lineTo(r.right(), r.top() + fold);
  path.lineTo(r.bottomRight());
  path.lineTo(r.bottomLeft());
  path.closeSubpath();
  p.setPen(QPen(Outline, 1));
  p.setBrush(Paper);
  p.drawPath(path);
  p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
  p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

void Cylinder(QPainter &p, const QRectF &r, const QColor &color)
{
  const qreal lid = r.height() / 4;
  QLinearGradient shade(r.topLeft(), r.topRight());
  shade.setColorAt(0, color.lighter(140));
  shade.setColorAt(1, color.darker(120));
  QPainterPath body;
  body.moveTo(r.left(), r.top() + lid / 2);
  body.lineTo(r.left(), r.bottom() - lid / 2);
  // The arc starts at 180°, the left end, and sweeps 180° counter-clockwise through the bottom,
  // giving the rounded base.
  body.arcTo(QRectF(r.left(), r.bottom() - lid, r.width(), lid), 180, 180);
  body.lineTo(r.right(), r.top() + lid / 2);
  body.closeSubpath();
  // The 36- and 64-pixel-wide cylinders of the header and logo get a 2-pixel edge; the 9-pixel
  // icon one keeps 1.
  p.setPen(QPen(color.darker(160), r.width() > 20 ? 2 : 1));
  p.setBrush(shade);
  p.drawPath(body);
  // The lid is drawn last, over the body's flat top, so only the ellipse shows there.
  p.setBrush(color.lighter(160));
  p.drawEllipse(QRectF(r.left(), r.top(), r.width(), lid));
}

// A child window: a white pane with a 3-pixel blue title strip along its top.
void Window(QPainter &p, const QRectF &r)
{
  p.setPen(QPen(Outline, 1));
  p.setBrush(Paper);
  p.drawRect(r);
  p.setBrush(DbBlue);
  p.drawRect(QRectF(r.left(), r.top(), r.width(), 3));
}

// Ten points alternate between the full radius and 45 % of it, 36° apart. They start at -90°,
// which in y-down coordinates is straight up, so one point is at the top and two at the bottom.
void Star(QPainter &p, const QPointF &centre, qreal radius, const QColor &color)
{
  QPolygonF star;
  for (int i = 0; i < 10; ++i) {
    const qreal angle = -M_PI / 2 + i * M_PI / 5;
    const qreal length = i % 2 == 0 ? radius : radius * 0.45;
    star << centre + QPointF(length * std::cos(angle), length * std::sin(angle));
  }
  p.setPen(QPen(color.darker(150), 1));
  p.setBrush(color);
  p.drawPolygon(star);
}

void Terminal(QPainter &p)
{
  p.setPen(QPen(Outline, 1));
  p.setBrush(QColor(40, 44, 52));
  p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
  p.setPen(QPen(QColor(120, 230, 120), 1.4));
  p.drawPolyline(QPolygonF({QPointF(4, 6), QPointF(6.5, 8), QPointF(4, 10)}));
  p.drawLine(QPointF(8, 10.5), QPointF(12, 10.5));
}

void Diagram(QPainter &p)
{
  p.setPen(QPen(Outline, 1));
  p.setBrush(QColor(255, 244, 200));
  p.drawRect(QRectF(1.5, 1.5, 6, 7));
  p.drawRect(QRectF(8.5, 7.5, 6, 7));
  p.setPen(QPen(Navy, 1.2));
  p.drawPolyline(QPolygonF({QPointF(7.5, 5), QPointF(11.5, 5), QPointF(11.5, 7.5)}));
}

// The head is a triangle built on the unit vector u along the shaft and its normal n. Its tip is 2
// px beyond `to` and its base corners are 3 px back and 3 px to each side, so it covers the
// shaft's rounded end.
void Arrow(QPainter &p, const QPointF &from, const QPointF &to, const QColor &color)
{
  p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(from, to);
  const QPointF d = to - from;
  const qreal length = std::hypot(d.x(), d.y());
  const QPointF u = d / length;
  const QPointF n(-u.y(), u.x());
  p.setBrush(color);
  p.setPen(Qt::NoPen);
  p.drawPolygon(QPolygonF({to + u * 2, to - u * 3 + n * 3, to - u * 3 - n * 3}));
}

// index is an ActionImage value; any index without a case gets the default mark, and Preferences
// and PreferencesMenu share one picture.
void DrawAction(QPainter &p, int index)
{
  switch (index) {
  case ActionImage::New:
    Page(p, QRectF(3.5, 1.5, 9, 13));
    break;
  case ActionImage::Open: {
    p.setPen(QPen(Folder.darker(150), 1));
    p.setBrush(Folder.darker(110));
    p.drawRect(QRectF(1.5, 3.5, 12, 10));
    p.setBrush(Folder);
    p.drawPolygon(
        QPolygonF({QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
    break;
  }
  case ActionImage::Save:
    p.setPen(QPen(DbBlue.darker(160), 1));
    p.setBrush(DbBlue);
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
    p.setBrush(Paper);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(QRectF(4.5, 9.5, 7, 5));
    break;
  case ActionImage::Refresh: {
    p.setPen(QPen(Green, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree. The arc starts at 30° and spans 280°, which
    // leaves an 80° gap on the right side; the arrowhead is drawn next to it at the upper right.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 280 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Green);
    p.drawPolygon(QPolygonF({QPointF(10, 1), QPointF(15, 4), QPointF(10, 7.5)}));
    break;
  }
  case ActionImage::Paste:
    p.setPen(QPen(Outline, 1));
    p.setBrush(QColor(170, 120, 70));
    p.drawRoundedRect(QRectF(1.5, 2.5, 10, 12), 1, 1);
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(4.5, 1.5, 4, 3));
    Page(p, QRectF(7.5, 6.5, 7, 9));
    break;
  case ActionImage::Cut:
    p.setPen(QPen(Outline, 1.3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2, 10, 4, 4));
    p.drawEllipse(QRectF(10, 10, 4, 4));
    p.drawLine(QPointF(5.5, 10.5), QPointF(11, 2));
    p.drawLine(QPointF(10.5, 10.5), QPointF(5, 2));
    break;
  case ActionImage::Copy:
    Page(p, QRectF(1.5, 1.5, 8, 10));
    Page(p, QRectF(6.5, 4.5, 8, 10));
    break;
  case ActionImage::Preferences:
  case ActionImage::PreferencesMenu:
    p.setPen(QPen(Outline, 1.2));
    // Three slider rails at y 3.5, 8 and 12.5, each with one knob at a different x, filled with
    // the brush set after the rails.
    for (int row = 0; row < 3; ++row)
      p.drawLine(QPointF(2, 3.5 + row * 4.5), QPointF(14, 3.5 + row * 4.5));
    p.setBrush(QColor(90, 140, 200));
    for (const QPointF &knob : {QPointF(5, 3.5), QPointF(11, 8), QPointF(7, 12.5)})
      p.drawEllipse(knob, 2, 2);
    break;
  case ActionImage::Connect:
    Cylinder(p, QRectF(1.5, 2, 9, 12), DbBlue);
    Arrow(p, QPointF(8, 11), QPointF(13.5, 11), Green);
    break;
  case ActionImage::SqlConsole:
    Terminal(p);
    break;
  case ActionImage::SchemaExplorer:
    p.setPen(QPen(Outline, 1));
    p.drawLine(QPointF(4, 5), QPointF(4, 12.5));
    p.drawLine(QPointF(4, 8), QPointF(9, 8));
    p.drawLine(QPointF(4, 12.5), QPointF(9, 12.5));
    p.setBrush(DbBlue);
    p.drawRect(QRectF(1.5, 1.5, 5, 4));
    p.setBrush(Folder);
    p.drawRect(QRectF(9.5, 6, 5, 4));
    p.setBrush(Green);
    p.drawRect(QRectF(9.5, 10.5, 5, 4));
    break;
  case ActionImage::StoredQueries:
    Page(p, QRectF(1.5, 1.5, 10, 13));
    Star(p, QPointF(11, 11), 4.5, QColor(250, 200, 40));
    break;
  case ActionImage::Cascade:
    Window(p, QRectF(1.5, 1.5, 9, 8));
    Window(p, QRectF(5.5, 6.5, 9, 8));
    break;
  case ActionImage::TileVertical:
    Window(p, QRectF(1.5, 2.5, 6, 11));
    Window(p, QRectF(8.5, 2.5, 6, 11));
    break;
  case ActionImage::TileHorizontal:
    Window(p, QRectF(1.5, 1.5, 13, 6));
    Window(p, QRectF(1.5, 8.5, 13, 6));
    break;
  case ActionImage::Undo: {
    p.setPen(QPen(DbBlue, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath curve;
    curve.moveTo(5, 6);
    curve.cubicTo(11, 4, 15, 9, 10, 14);
    p.drawPath(curve);
    p.setPen(Qt::NoPen);
    p.setBrush(DbBlue);
    p.drawPolygon(QPolygonF({QPointF(1, 6.5), QPointF(6.5, 2), QPointF(6.5, 10)}));
    break;
  }
  case ActionImage::Print:
    p.setPen(QPen(Outline, 1));
    p.setBrush(Paper);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(150, 150, 160));
    p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1, 1);
    p.setBrush(Paper);
    p.drawRect(QRectF(4.5, 9.5, 7, 5));
    break;
  case ActionImage::QueryBuilder:
    Diagram(p);
    break;
  case ActionImage::ConsoleFavorite:
    Terminal(p);
    Star(p, QPointF(12, 12), 3.8, QColor(250, 200, 40));
    break;
  case ActionImage::BuilderFavorite:
    Diagram(p);
    Star(p, QPointF(12, 4), 3.8, QColor(250, 200, 40));
    break;
  case ActionImage::SessionManager:
    p.setPen(QPen(Outline, 1));
    // Two figures 5 px apart, each a lighter head above a rounded body; the second is drawn later
    // and overlaps the first.
    for (const auto &[x, color] :
         {std::pair{2.0, QColor(110, 150, 210)}, std::pair{7.0, QColor(90, 170, 110)}}) {
      p.setBrush(color.lighter(130));
      p.drawEllipse(QRectF(x + 1.5, 2, 4.5, 4.5));
      p.setBrush(color);
      p.drawRoundedRect(QRectF(x, 7.5, 7.5, 7), 3, 3);
    }
    break;
  default:
    // Not yet given a picture: a neutral mark, so the slot is visibly used.
    p.setPen(QPen(QColor(150, 150, 160), 1));
    p.setBrush(QColor(235, 235, 240));
    p.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 2, 2);
    break;
  }
}

// A table of five bands, each height/(rows + 1) high; the first is filled teal as a header, and
// two column lines sit at a third and two thirds of the width. For the logo's 100 × 86 table the
// bands are 17.2 px high, the pen is 2.5 px and the corner radius is 6.25.
void TableGlyph(QPainter &p, const QRectF &r)
{
  const int rows = 4;
  const int columns = 3;
  const qreal rowHeight = r.height() / (rows + 1);
  p.setPen(QPen(Navy, std::max<qreal>(1, r.width() / 40)));
  p.setBrush(Paper);
  p.drawRoundedRect(r, r.width() / 16, r.width() / 16);
  p.setBrush(Teal);
  p.drawRect(QRectF(r.left(), r.top(), r.width(), rowHeight));
  // Draws four lines: below the header and below each of the first three data rows. The last row
  // ends at the rounded border.
  for (int row = 1; row <= rows; ++row) {
    const qreal y = r.top() + row * rowHeight;
    p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
  }
  for (int column = 1; column < columns; ++column) {
    const qreal x = r.left() + column * r.width() / columns;
    p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
  }
}

} // namespace

// Returns ActionImage::Count (65) pixmaps whose list positions are the ActionImage values; each
// lambda captures i by value and runs inside Paint before the loop moves on.
QList<QPixmap> PaintActionImages()
{
  QList<QPixmap> images;
  for (int i = 0; i < ActionImage::Count; ++i)
    images.append(Paint(16, 16, [i](QPainter &p) { DrawAction(p, i); }));
  return images;
}

// The order of the appends fixes the indexes: a page with three text lines, a blue disc with a dot
// over a bar, a yellow triangle with a bar over a dot, and a red disc with a cross.
QList<QPixmap> PaintAlertImages()
{
  QList<QPixmap> images;
  images.append(Paint(16, 16, [](QPainter &p) {
    Page(p, QRectF(2.5, 1.5, 10, 13));
    p.setPen(QPen(DbBlue, 1));
    for (int line = 0; line < 3; ++line)
      p.drawLine(QPointF(4.5, 6.5 + line * 2.5), QPointF(10.5, 6.5 + line * 2.5));
  }));
  images.append(Paint(16, 16, [](QPainter &p) {
    p.setPen(QPen(DbBlue.darker(140), 1));
    p.setBrush(DbBlue);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(Paper, 2));
    p.drawPoint(QPointF(8, 4.8));
    p.drawLine(QPointF(8, 7.5), QPointF(8, 12));
  }));
  images.append(Paint(16, 16, [](QPainter &p) {
    p.setPen(QPen(QColor(150, 110, 0), 1));
    p.setBrush(QColor(250, 205, 40));
    p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(15, 14.5), QPointF(1, 14.5)}));
    p.setPen(QPen(Qt::black, 1.8));
    p.drawLine(QPointF(8, 5.5), QPointF(8, 10));
    p.drawPoint(QPointF(8, 12.5));
  }));
  images.append(Paint(16, 16, [](QPainter &p) {
    p.setPen(QPen(QColor(140, 20, 20), 1));
    p.setBrush(QColor(210, 40, 40));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(Paper, 2));
    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
  }));
  return images;
}

// Each header picture is 64 × 65 with a database cylinder at the left. Page 0 adds a green arrow;
// the other pages add a teal disc showing the page number in white.
QList<QPixmap> PaintHeaderImages()
{
  QList<QPixmap> images;
  for (int page = 0; page < HeaderImageCount; ++page) {
    images.append(Paint(HeaderImageWidth, HeaderImageHeight, [page](QPainter &p) {
      Cylinder(p, QRectF(8, 8, 36, 48), DbBlue);
      if (page == 0) {
        Arrow(p, QPointF(36, 44), QPointF(58, 44), Green);
        return;
      }
      p.setPen(QPen(Teal.darker(130), 1.5));
      p.setBrush(Teal);
      p.drawEllipse(QRectF(34, 34, 26, 26));
      // The family is requested by name; where it is not installed, Qt's font matching picks
      // another, so the digit's width can vary.
      QFont font(u"DejaVu Sans"_s);
      font.setPixelSize(16);
      font.setBold(true);
      p.setFont(font);
      p.setPen(Paper);
      p.drawText(QRectF(34, 34, 26, 26), Qt::AlignCenter, QString::number(page));
    }));
  }
  return images;
}

// Text rectangles are w - 200 wide, which leaves the right 200 px for the cylinder and table. In
// the About window's 551 × 161 the text ends near x 370. The cylinder spans x 381 to 445, and the
// table spans x 431 to 531, drawn over the cylinder's right edge.
QPixmap PaintAboutLogo(QSize size)
{
  return Paint(size.width(), size.height(), [size](QPainter &p) {
    const int w = size.width();
    const int h = size.height();
    // The band fades horizontally from pale blue at the left edge to white at the right, across
    // the whole logo.
    QLinearGradient band(0, 0, w, 0);
    band.setColorAt(0, QColor(230, 240, 250));
    band.setColorAt(1, Paper);
    p.fillRect(QRect(0, 0, w, h), band);
    QFont title(u"DejaVu Sans"_s);
    title.setPixelSize(44);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Navy);
    p.drawText(QRect(18, 6, w - 200, 56), Qt::AlignLeft | Qt::AlignVCenter, u"Tabulex"_s);
    QFont maker(u"DejaVu Sans"_s);
    maker.setPixelSize(15);
    p.setFont(maker);
    p.setPen(Teal);
    p.drawText(QRect(20, 62, w - 200, 22), Qt::AlignLeft | Qt::AlignVCenter, u"Morrowlane Software"_s);
    QFont line(u"DejaVu Sans"_s);
    line.setPixelSize(12);
    p.setFont(line);
    p.setPen(QColor(90, 90, 100));
    p.drawText(QRect(20, 86, w - 200, 20), Qt::AlignLeft | Qt::AlignVCenter,
               u"Explore, query and change relational databases"_s);
    Cylinder(p, QRectF(w - 170, 22, 64, 90), DbBlue);
    TableGlyph(p, QRectF(w - 120, 50, 100, 86));
  });
}

// The margin is a tenth of the size, with one and a half margins above and below the table. For
// size 32 the table is QRectF(3.2, 4.8, 25.6, 22.4).
QPixmap PaintProgramIcon(int size)
{
  return Paint(size, size, [size](QPainter &p) {
    const qreal margin = size / 10.0;
    TableGlyph(p, QRectF(margin, margin * 1.5, size - 2 * margin, size - 3 * margin));
  });
}
