#include "Controls.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace dbsf::ui {

QString ProgramTitle() { return QCoreApplication::translate("Controls", "診断X線の後方散乱係数 (BSF) 計算"); }

namespace {
QFont PinnedFont(const QStringList& families, double points) {
  QFont font;
  font.setFamilies(families);
  font.setPointSizeF(points);
  font.setStyleHint(QFont::AnyStyle, QFont::PreferDefault);
  return font;
}
}  // namespace

QFont MeiryoFont(double points) {
  return PinnedFont({QStringLiteral("メイリオ"), QStringLiteral("Meiryo"), QStringLiteral("Noto Sans CJK JP")}, points);
}

QFont MaruGothicFont(double points) {
  // A rounded gothic like the named one where Debian's fonts-motoya-l-maruberi is installed.
  return PinnedFont({QStringLiteral("HG丸ｺﾞｼｯｸM-PRO"), QStringLiteral("HGMaruGothicMPRO"), QStringLiteral("MotoyaLMaru"),
                     QStringLiteral("Noto Sans CJK JP")},
                    points);
}

QFont TimesFont(double points, bool italic) {
  QFont font = PinnedFont({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")}, points);
  font.setItalic(italic);
  return font;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry, const QFont& font,
                  Qt::Alignment alignment) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(geometry);
  label->setFont(font);
  label->setAlignment(alignment);
  label->setMargin(0);
  label->setIndent(0);
  return label;
}

void SetLabelColours(QLabel* label, const QColor& text, const QColor& background) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, text);
  if (background.isValid()) {
    palette.setColor(QPalette::Window, background);
    label->setAutoFillBackground(true);
  }
  label->setPalette(palette);
}

void SetSingleBorder(QLabel* label) {
  label->setFrameStyle(QFrame::Box | QFrame::Plain);
  label->setLineWidth(1);
}

QString WaveformName(std::int16_t code) {
  switch (code) {
    case 1: return QCoreApplication::translate("Form1", "定電圧・インバータ");
    case 2: return QCoreApplication::translate("Form1", "三相12ピーク");
    case 3: return QCoreApplication::translate("Form1", "単相全波");
    default: return QString::number(code);
  }
}

InputBox::InputBox(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this] { setReadNotice(QString()); });
}

void InputBox::setReadNotice(const QString& tooltip) {
  const bool notice = !tooltip.isEmpty();
  if (notice == m_readNotice && toolTip() == tooltip) return;
  m_readNotice = notice;
  setToolTip(tooltip);
  update();
}

void InputBox::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  if (!m_readNotice) return;
  // Over the box's own frame, so that nothing of the layout moves.
  QPainter p(this);
  p.setPen(QPen(QColor(220, 0, 0), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void InputBox::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  emit focusLost();
}

void InputBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    emit enterPressed();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

FlatButton::FlatButton(const QString& text, const QColor& face, QWidget* parent) : QPushButton(text, parent) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Button, face);
  palette.setColor(QPalette::Window, face);
  setPalette(palette);
  setAutoFillBackground(true);
}

void FlatButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, palette().color(QPalette::Button));
  // Raised edge of two pixels; pressed, the edge is sunken and the text moves by one pixel.
  const bool down = isDown();
  const QColor outerLight = down ? QColor(105, 105, 105) : QColor(255, 255, 255);
  const QColor innerLight = down ? QColor(160, 160, 160) : QColor(227, 227, 227);
  const QColor outerDark = down ? QColor(255, 255, 255) : QColor(105, 105, 105);
  const QColor innerDark = down ? QColor(227, 227, 227) : QColor(160, 160, 160);
  const int w = r.width(), h = r.height();
  p.fillRect(0, 0, w, 1, outerLight);
  p.fillRect(0, 0, 1, h, outerLight);
  p.fillRect(1, 1, w - 2, 1, innerLight);
  p.fillRect(1, 1, 1, h - 2, innerLight);
  p.fillRect(0, h - 1, w, 1, outerDark);
  p.fillRect(w - 1, 0, 1, h, outerDark);
  p.fillRect(1, h - 2, w - 2, 1, innerDark);
  p.fillRect(w - 2, 1, 1, h - 2, innerDark);

  p.setFont(font());
  QRect textRect = r.adjusted(2, 2, -2, -2);
  if (down) textRect.translate(1, 1);
  if (isEnabled()) {
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(textRect, Qt::AlignCenter, text());
  } else {
    p.setPen(Qt::white);
    p.drawText(textRect.translated(1, 1), Qt::AlignCenter, text());
    p.setPen(QColor(160, 160, 160));
    p.drawText(textRect, Qt::AlignCenter, text());
  }
  if (hasFocus()) {
    QPen pen(Qt::black, 1, Qt::DotLine);
    p.setPen(pen);
    p.drawRect(r.adjusted(4, 4, -5, -5));
  }
}

CaptionFrame::CaptionFrame(const QString& caption, QWidget* parent, const QColor& captionColor)
    : QGroupBox(caption, parent), m_captionColor(captionColor) {}

void CaptionFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFontMetrics metrics(font());
  const int lineY = metrics.height() / 2;
  const int w = width(), h = height();
  // Etched edge: a grey line with a white one beside it.
  p.setPen(QColor(160, 160, 160));
  p.drawRect(0, lineY, w - 2, h - lineY - 2);
  p.setPen(Qt::white);
  p.drawLine(1, lineY + 1, w - 3, lineY + 1);
  p.drawLine(1, lineY + 1, 1, h - 3);
  p.drawLine(0, h - 1, w - 1, h - 1);
  p.drawLine(w - 1, lineY, w - 1, h - 1);
  // The caption on the top edge, on the window's colour.
  const QString caption = title();
  const int textWidth = metrics.horizontalAdvance(caption);
  const QRect textRect(8, 0, textWidth, metrics.height());
  p.fillRect(textRect, palette().color(QPalette::Window));
  p.setPen(m_captionColor);
  p.setFont(font());
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, caption);
}

LineElement::LineElement(const char* name, double ax1, double ay1, double ax2, double ay2, const QColor& c,
                         QObject* parent)
    : QObject(parent), x1(ax1), y1(ay1), x2(ax2), y2(ay2), color(c) {
  setObjectName(QString::fromLatin1(name));
}

SunkenPicture::SunkenPicture(const char* name, const QRect& geometry, const QColor& background, QWidget* parent)
    : QWidget(parent),
      m_image(geometry.width() - 2 * kBorder, geometry.height() - 2 * kBorder, QImage::Format_RGB32),
      m_background(background) {
  setObjectName(QString::fromLatin1(name));
  setGeometry(geometry);
  setContentsMargins(kBorder, kBorder, kBorder, kBorder);
  clear();
}

void SunkenPicture::clear() {
  m_image.fill(m_background);
  update();
}

void SunkenPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width(), h = height();
  // Sunken edge of two pixels: dark on the top and left, light on the bottom and right.
  p.fillRect(0, 0, w, 1, QColor(160, 160, 160));
  p.fillRect(0, 0, 1, h, QColor(160, 160, 160));
  p.fillRect(1, 1, w - 2, 1, QColor(105, 105, 105));
  p.fillRect(1, 1, 1, h - 2, QColor(105, 105, 105));
  p.fillRect(0, h - 1, w, 1, Qt::white);
  p.fillRect(w - 1, 0, 1, h, Qt::white);
  p.fillRect(1, h - 2, w - 2, 1, QColor(227, 227, 227));
  p.fillRect(w - 2, 1, 1, h - 2, QColor(227, 227, 227));
  p.drawImage(kBorder, kBorder, m_image);
  p.translate(kBorder, kBorder);
  p.setClipRect(0, 0, m_image.width(), m_image.height());
  paintOverlay(p);
}

}  // namespace dbsf::ui
