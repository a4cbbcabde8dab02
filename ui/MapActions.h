// The distribution window's added commands, from the context menu on the map and by shortcut:
// the map with its legend as a PNG picture at 1x or 2x, the map as CSV (the command line's --map
// file), printing, copying the read-out under the mouse, and the choice of the exact distribution
// in place of the design's.
#pragma once

#include <QImage>
#include <QObject>

#include "Calculator.h"
#include "CommandMenu.h"
#include "FileChoice.h"

namespace dbsf::ui {

class Form2;

class MapActions : public QObject {
  Q_OBJECT
 public:
  MapActions(Form2& form2, const Calculator& calculator);

  // The part of the window the picture shows: the map, the headings and the legend, from the top
  // left corner of the window down to just above the read-out line; at 1x its size in pixels.
  static QRect PictureArea() { return QRect(0, 0, 712, 520); }

  // The picture as the window draws it, without the cross-hair, at `scale` pixels per window pixel.
  QImage renderPicture(int scale) const;
  QByteArray mapCsv() const;       // exactly what dbsf-cli --map writes for this map
  QString readoutText() const;     // "x = .. mm, y = .. mm, BSF = .."; empty when the read-outs are
  bool hasMap() const;

  bool savePng(int scale);  // asks for the file; false when cancelled or not written
  bool saveCsv();
  bool print();
  void copyReadout();

  // Numbers (mm) beside the axis ticks, drawn over the map when switched on from the menu; off at
  // first, so that the picture is the designed one until the user asks for them.
  void setTickNumbersShown(bool shown);
  bool tickNumbersShown() const;

  CommandMenu& commands() const { return *m_commands; }

 signals:
  // The context menu's "exact distribution" entry was switched on (Exact) or off (Design).
  void mapMethodChosen(dbsf::MapMethod method);

 public:
  void setSaveFileChooser(SaveFileChooser chooser) { m_chooseFile = std::move(chooser); }
  void setPrintDialogRunner(PrintDialogRunner runner) { m_printDialog = std::move(runner); }

 protected:
  // The read-out boxes keep Ctrl+C for a selection of their own; without one it copies the read-out.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Form2& m_form2;
  const Calculator& m_calculator;
  CommandMenu* m_commands = nullptr;
  QWidget* m_tickNumbers = nullptr;
  SaveFileChooser m_chooseFile = DefaultSaveFileChooser();
  PrintDialogRunner m_printDialog = DefaultPrintDialogRunner();
};

}  // namespace dbsf::ui
