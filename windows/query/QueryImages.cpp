/*
 * Draws the query lists' small icons on transparent 16×16 pixmaps and returns them as
 * function-local static lists, built on the first call and shared by reference after that. Key
 * draws an outlined, filled key shape in a given colour. Arrow draws a shaft with a filled head
 * pointing up or down.
 */
#include "windows/query/QueryImages.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QPixmap Key(const QColor &color)
{
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The outline is a darker shade of the fill, so both key colours keep a visible edge.
  p.setPen(QPen(color.darker(160), 1));
  p.setBrush(color);
  p.drawEllipse(QRectF(1.5, 4.5, 7, 7));
  p.drawRect(QRectF(8.5, 7, 6, 2));
  p.drawRect(QRectF(11.5, 9, 1.5, 2.5));
  p.drawRect(QRectF(13.5, 9, 1, 2));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(3.5, 6.5, 2.5, 2.5));
  return pixmap;
}

QPixmap Arrow(bool down)
{
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor color(40, 90, 160);
  p.setPen(QPen(color, 1.5));
  p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
  QPainterPath head;
  if (down) {
    head.moveTo(4, 9.5);
    head.lineTo(8, 14);
    head.lineTo(12, 9.5);
  } else {
    head.moveTo(4, 6.5);
    head.lineTo(8, 2);
    head.lineTo(12, 6.5);
  }
  p.setBrush(color);
  p.drawPath(head);
  return pixmap;
}

} // namespace

const QList<QPixmap> &KeyImages()
{
  // The order is the tag order the lists index by, so slot 0 must stay the first colour.
  static const QList<QPixmap> images{Key(QColor(150, 160, 175)), Key(QColor(232, 184, 58))};
  return images;
}

const QList<QPixmap> &SortImages()
{
  // Ascending comes first, matching tag 0.
  static const QList<QPixmap> images{Arrow(false), Arrow(true)};
  return images;
}
