// The look of the windows: pinned fonts, the design's colours, and the few controls that Qt Widgets
// does not draw the design's way (flat coloured buttons, framed option groups with a coloured
// caption, input boxes that commit on every loss of focus, persistent pictures with line elements).
#pragma once

#include <cstdint>

#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace dbsf::ui {

// The program's title: the main window's caption and the title of its message boxes.
QString ProgramTitle();

// The named family first, then a pinned fallback from Debian's fonts, so that no locale picks the
// glyph forms. Sizes in points (at 96 dpi).
QFont MeiryoFont(double points);
QFont MaruGothicFont(double points);
QFont TimesFont(double points, bool italic = false);
// The waveform (1, 2, 3) as its option in the main window reads, in the program's language.
QString WaveformName(std::int16_t code);

inline const QColor kLightYellow{255, 255, 192};
inline const QColor kLightCyan{192, 255, 255};
inline const QColor kBlue{0, 0, 255};

// A label at a fixed place; `border` gives the single-line border, `background` an opaque colour.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry, const QFont& font,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
void SetLabelColours(QLabel* label, const QColor& text, const QColor& background = QColor());
void SetSingleBorder(QLabel* label);

// A single-line input box with centred text. Emits focusLost on every loss of the focus, whether or
// not its text changed, and enterPressed for Return or Enter with any modifier.
// A read notice (a red frame and `tooltip`) stays until the text changes.
class InputBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit InputBox(QWidget* parent = nullptr);
  void setReadNotice(const QString& tooltip);  // an empty tooltip clears the notice
  bool hasReadNotice() const { return m_readNotice; }
 signals:
  void focusLost();
  void enterPressed();

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_readNotice = false;
};

// A button with a flat face in its palette's Button colour and a raised edge, as a coloured
// graphical button; its text turns grey and embossed when disabled.
class FlatButton : public QPushButton {
  Q_OBJECT
 public:
  FlatButton(const QString& text, const QColor& face, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A frame with an etched border and its caption on the top edge in captionColor.
class CaptionFrame : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(QColor captionColor READ captionColor)
 public:
  CaptionFrame(const QString& caption, QWidget* parent, const QColor& captionColor = Qt::black);
  QColor captionColor() const { return m_captionColor; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_captionColor;
};

// A straight line element inside a picture, in the picture's own coordinates; its end points can be
// moved and it can be hidden.
class LineElement : public QObject {
  Q_OBJECT
 public:
  LineElement(const char* name, double x1, double y1, double x2, double y2, const QColor& color, QObject* parent);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  QColor color;
  bool isVisible() const { return m_visible; }
  void setVisible(bool visible) { m_visible = visible; }

 private:
  bool m_visible = true;
};

// A picture box with a sunken border of 2 pixels and a persistent drawing area inside it: what is
// drawn into image() stays until it is cleared. Child widgets are placed relative to the inside.
class SunkenPicture : public QWidget {
  Q_OBJECT
 public:
  SunkenPicture(const char* name, const QRect& geometry, const QColor& background, QWidget* parent);
  static constexpr int kBorder = 2;
  QImage& image() { return m_image; }
  const QImage& image() const { return m_image; }
  void clear();  // the whole drawing area to the background colour
  QColor background() const { return m_background; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  virtual void paintOverlay(QPainter&) {}

 private:
  QImage m_image;
  QColor m_background;
};

}  // namespace dbsf::ui
