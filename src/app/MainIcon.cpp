#include <QIcon>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vantaro {

// Drawn rather than shipped: a rounded screen with a play mark. The
// installed hicolor icon is this image, saved at build time.
QImage MainIconImage() {
  QImage img(48, 48, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, 48);
  g.setColorAt(0, QColor(0x2b, 0x6c, 0xb0));
  g.setColorAt(1, QColor(0x14, 0x34, 0x5c));
  p.setBrush(g);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(2, 4, 44, 40), 8, 8);
  QPainterPath play;
  play.moveTo(19, 14);
  play.lineTo(35, 24);
  play.lineTo(19, 34);
  play.closeSubpath();
  p.setBrush(QColor(0xff, 0xc8, 0x3d));
  p.drawPath(play);
  p.end();
  return img;
}

QIcon MainIcon() { return QIcon(QPixmap::fromImage(MainIconImage())); }

}  // namespace vantaro
