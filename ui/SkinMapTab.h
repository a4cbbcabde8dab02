// The dose-report window's skin-dose map: the map of one report's procedure on the chosen patient
// model (skin/SkinDoseMap.h, computed by rdsr/ReportSkinMap.h as dbsf-cli --skin-map computes it),
// drawn with the head at the top and a colour bar in Gy, the peak marked by a cross, the position
// and dose under the mouse, the phantom and the grid as fields, and the PNG and CSV the command line
// writes.
#pragma once

#include <functional>
#include <optional>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QWidget>

#include "ReportSkinMap.h"

namespace dbsf::ui {

// Where each cell of the map is drawn: the map fills `area` at the same scale along both axes
// (centred), the last row (the head's end) at the top.
struct SkinMapLayout {
  QRect image;  // the cells' rectangle in the widget
  std::size_t rows = 0, columns = 0;
};
SkinMapLayout LayOutSkinMap(const skin::SkinMap& map, const QRect& area);
// The cell under `point` (row, column), or nothing outside the map.
std::optional<std::pair<std::size_t, std::size_t>> SkinCellAt(const SkinMapLayout& layout, const QPoint& point);
// The centre of a cell in the widget.
QPoint SkinCellCentre(const SkinMapLayout& layout, std::size_t row, std::size_t column);
// The read-out of a cell: its map coordinates, its place in patient coordinates and its dose.
QString SkinReadoutText(const skin::SkinMap& map, std::size_t row, std::size_t column);

// The picture: the cells, the peak's cross and the colour bar; the read-out under the mouse.
class SkinMapView : public QWidget {
  Q_OBJECT
 public:
  explicit SkinMapView(QWidget* parent);
  void setMap(const skin::SkinMap* map);  // nullptr: nothing to show
  SkinMapLayout mapLayout() const;

 signals:
  void pointed(const QString& readout);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QRect mapArea() const;
  int barLabelsWidth() const;
  const skin::SkinMap* m_map = nullptr;
};

class SkinMapTab : public QWidget {
  Q_OBJECT
 public:
  // `compute` makes the map for the settings, or nothing (with the reason) when there is none; with a
  // map, what it puts in `why` is shown under the peak.
  using Compute = std::function<std::optional<rdsr::ReportSkinMap>(const rdsr::ReportSkinSettings&, QString* why)>;
  SkinMapTab(QWidget* parent, Compute compute, std::function<QString(const QString&, const QString&, const QString&)> chooseFile);

  // Marks the map out of date (the reports or their settings changed); it is made again when shown.
  void invalidate();
  // Makes the map now when it is out of date.
  void refresh();
  const std::optional<rdsr::ReportSkinMap>& map() const { return m_map; }
  std::optional<rdsr::ReportSkinSettings> settingsFromFields(QString* problem) const;
  bool savePng();
  bool saveCsv();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showMap();
  Compute m_compute;
  std::function<QString(const QString&, const QString&, const QString&)> m_chooseFile;
  std::optional<rdsr::ReportSkinMap> m_map;
  bool m_stale = true;
  QComboBox* m_phantom = nullptr;
  QLineEdit* m_grid = nullptr;
  QLabel* m_peak = nullptr;
  QLabel* m_readout = nullptr;
  SkinMapView* m_view = nullptr;
  QPushButton* m_savePng = nullptr;
  QPushButton* m_saveCsv = nullptr;
};

}  // namespace dbsf::ui
