// The distribution window's added commands, from the context menu on the map and by shortcut:
// the map with its legend as a PNG picture at 1x or 2x and printing, each with a caption that names
// the beam; the map as CSV (the command line's --map file) and as CSV with a header of its beam
// and millimetre coordinates (--map-format annotated), copying the read-out under the mouse, and the choice of the exact distribution
// in place of the design's.
#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QObject>
#include <QStringList>

#include "BeamCalculation.h"
#include "Calculator.h"
#include "CommandMenu.h"
#include "FileChoice.h"

namespace dbsf::ui {

class Form2;

// The beam a map was computed for, as the exports name it: the calculation and its HVL1 (none
// without the air coefficients).
struct MapBeam {
  BeamCalculation calculation;
  std::optional<double> hvl1_mmAl;
};
using MapBeamSource = std::function<std::optional<MapBeam>()>;

class MapActions : public QObject {
  Q_OBJECT
 public:
  MapActions(Form2& form2, const Calculator& calculator);

  // The part of the window the picture shows: the map, the headings and the legend, from the top
  // left corner of the window down to just above the read-out line; at 1x its size in pixels.
  static QRect PictureArea() { return QRect(0, 0, 712, 520); }
  // The strip below that area in which the exports name their beam, at 1x.
  static int CaptionHeight() { return 48; }

  // The picture as the window draws it, without the cross-hair, at `scale` pixels per window pixel,
  // with the beam's caption below it.
  QImage renderPicture(int scale) const;
  // The caption: the settings, the field, the FSD, the beam-centre BSF and HVL1, in the program's
  // language; empty without a beam.
  QStringList captionLines() const;
  QByteArray mapCsv() const;       // exactly what dbsf-cli --map writes for this map
  // What dbsf-cli --map --map-format annotated writes for this map; empty without a beam.
  QByteArray annotatedMapCsv() const;
  // Where the exports learn the beam of the map on show.
  void setBeamSource(MapBeamSource source) { m_beam = std::move(source); }
  QString readoutText() const;     // "x = .. mm, y = .. mm, BSF = .."; empty when the read-outs are
  bool hasMap() const;

  bool savePng(int scale);  // asks for the file; false when cancelled or not written
  bool saveCsv();
  bool saveAnnotatedCsv();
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
  MapBeamSource m_beam;
};

}  // namespace dbsf::ui
