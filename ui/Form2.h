// The distribution window: the colour map of the BSF relative to the field centre over the whole
// field, the legend, the cross-hair that follows the mouse, and the read-outs of the position and
// of the absolute BSF under it.
#pragma once

#include <QLineEdit>
#include <QWidget>

#include "Calculator.h"
#include "Controls.h"

namespace dbsf::ui {

// The map picture Picture1: millimetres from -250 (left) to +250 (right) and from +250 (top) to
// -250 (bottom) over its 501 x 501 drawing area; a cross pointer; the axes, ticks and cross-hair as
// line elements over the persistent drawing.
class MapPicture : public SunkenPicture {
  Q_OBJECT
 public:
  explicit MapPicture(QWidget* parent);
  void setPixelMm(double x_mm, double y_mm, const QColor& color);  // one pixel of the drawing
  LineElement* line(const char* name) const;

 signals:
  void mouseMovedMm(float x_mm, float y_mm);  // the pointer in the picture's coordinates

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintOverlay(QPainter& p) override;

 private:
  std::vector<LineElement*> m_lines;  // drawn in this order: axes, ticks, cross-hair
};

class MapActions;

class Form2 : public QWidget {
  Q_OBJECT
 public:
  explicit Form2(const Calculator& calculator);

  void clearMap();                            // Picture1 to its black background
  void drawMap(const RelBsfMapArray& map);    // all four quadrants, pixel by pixel
  bool mapDrawn() const { return m_mapDrawn; }
  void clearReadouts();                       // empties Text1, Text2 and Text3
  void showInFront();                         // not modal, brought to the front

  // The MouseMove of Picture1 with the pointer at (x, y) mm: the cross-hair and the read-outs.
  void mapMouseMove(float x_mm, float y_mm);

  MapPicture* mapPicture() const { return m_map; }
  MapActions& actions() const { return *m_actions; }  // the context menu and shortcuts

 private:
  void drawLegend();

  const Calculator& m_calculator;
  MapPicture* m_map = nullptr;
  SunkenPicture* m_legend = nullptr;
  QLineEdit* m_text1 = nullptr;
  QLineEdit* m_text2 = nullptr;
  QLineEdit* m_text3 = nullptr;
  bool m_mapDrawn = false;
  MapActions* m_actions = nullptr;
};

}  // namespace dbsf::ui
