#include "Drawings.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace dbsf::ui {

namespace {
QPixmap Blank(int w, int h, const QColor& fill = Qt::transparent) {
  QPixmap pixmap(w, h);
  pixmap.fill(fill);
  return pixmap;
}
}  // namespace

QPixmap PencilOnPadIcon() {
  QPixmap pixmap = Blank(32, 32);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The note pad: green cover band, pale green sheet with ruled lines.
  p.setPen(QPen(QColor(0, 100, 0), 1));
  p.setBrush(QColor(200, 240, 190));
  p.drawRect(QRectF(3.5, 5.5, 20, 24));
  p.setBrush(QColor(0, 150, 60));
  p.drawRect(QRectF(3.5, 3.5, 20, 5));
  p.setPen(QPen(QColor(80, 160, 90), 1));
  for (int y = 13; y <= 25; y += 4) p.drawLine(QPointF(6, y + 0.5), QPointF(21, y + 0.5));
  // The pencil, leaning from the top right down to its point on the sheet.
  p.save();
  p.translate(15, 23);
  p.rotate(-45);
  p.setPen(QPen(QColor(120, 90, 0), 1));
  p.setBrush(QColor(255, 210, 0));
  p.drawRect(QRectF(5, -2.5, 15, 5));  // yellow body
  p.setBrush(QColor(230, 130, 150));
  p.drawRect(QRectF(20, -2.5, 3, 5));  // eraser
  p.setBrush(QColor(240, 205, 150));
  p.drawPolygon(QPolygonF({QPointF(5, -2.5), QPointF(5, 2.5), QPointF(0, 0)}));  // wood
  p.setBrush(QColor(40, 40, 40));
  p.drawPolygon(QPolygonF({QPointF(1.6, -0.8), QPointF(1.6, 0.8), QPointF(0, 0)}));  // lead
  p.restore();
  return pixmap;
}

QPixmap GreyArrowIcon() {
  QPixmap pixmap = Blank(32, 32);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QPolygonF arrow({QPointF(3, 12), QPointF(17, 12), QPointF(17, 5), QPointF(29, 16), QPointF(17, 27),
                         QPointF(17, 20), QPointF(3, 20)});
  p.setPen(QPen(QColor(90, 90, 90), 1.2));
  p.setBrush(QColor(160, 160, 160));
  p.drawPolygon(arrow);
  return pixmap;
}

QPixmap OrangeDogIcon() {
  QPixmap pixmap = Blank(32, 32);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor orange(240, 140, 30);
  const QColor dark(150, 75, 10);
  p.setPen(QPen(dark, 1));
  p.setBrush(orange);
  // Tail, body, legs, head, ear, eye and nose of a dog standing to the left.
  p.drawLine(QPointF(26, 17), QPointF(30, 11));
  p.drawEllipse(QRectF(10, 13, 17, 9));
  p.drawRect(QRectF(11.5, 20, 2.5, 7));
  p.drawRect(QRectF(15.5, 20, 2.5, 7));
  p.drawRect(QRectF(20.5, 20, 2.5, 7));
  p.drawRect(QRectF(24, 19, 2.5, 8));
  p.drawEllipse(QRectF(3, 7, 11, 10));
  p.drawEllipse(QRectF(1, 12, 6, 5));  // muzzle
  p.setBrush(dark);
  p.drawEllipse(QRectF(9, 6, 4, 8));  // ear
  p.drawEllipse(QRectF(6.5, 10, 2, 2));  // eye
  p.drawEllipse(QRectF(0.5, 13, 2.2, 2));  // nose
  return pixmap;
}

QPixmap TreeIcon() {
  QPixmap pixmap = Blank(32, 32);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(128, 0, 0));  // dark red trunk
  p.drawRect(QRectF(14, 20, 4, 11));
  p.setBrush(QColor(128, 128, 0));  // olive leaves behind
  p.drawEllipse(QRectF(4, 9, 12, 12));
  p.drawEllipse(QRectF(16, 9, 12, 12));
  p.setBrush(QColor(0, 160, 0));  // green leaves in front
  p.drawEllipse(QRectF(8, 1, 16, 14));
  p.drawEllipse(QRectF(9, 11, 14, 10));
  p.setBrush(QColor(128, 128, 0));
  p.drawEllipse(QRectF(12, 5, 5, 5));
  return pixmap;
}

QPixmap HourglassIcon() {
  QPixmap pixmap = Blank(20, 32, Qt::white);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor grey(128, 128, 128);
  p.setPen(Qt::NoPen);
  p.setBrush(grey);
  p.drawRect(QRectF(1, 1, 18, 3));   // top plate
  p.drawRect(QRectF(1, 28, 18, 3));  // bottom plate
  p.setPen(QPen(grey, 1.2));
  p.setBrush(QColor(235, 235, 235));
  const QPolygonF glass({QPointF(3, 4), QPointF(17, 4), QPointF(11, 16), QPointF(17, 28), QPointF(3, 28),
                         QPointF(9, 16)});
  p.drawPolygon(glass);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(170, 170, 170));  // the sand: a little left above, a heap below
  p.drawPolygon(QPolygonF({QPointF(7, 10), QPointF(13, 10), QPointF(10, 15)}));
  p.drawPolygon(QPolygonF({QPointF(4.5, 27), QPointF(15.5, 27), QPointF(10, 21)}));
  p.drawRect(QRectF(9.6, 15, 0.8, 7));
  return pixmap;
}

}  // namespace dbsf::ui
