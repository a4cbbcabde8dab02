#include "SkinMapTab.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "DoseReportTexts.h"
#include "FileChoice.h"
#include "NumberText.h"
#include "SkinMapFiles.h"

namespace dbsf::ui {

namespace {

QString Fixed(double value, int decimals) { return QString::fromStdString(FormatFixed(value, decimals)); }
QString Translated(const char* text) { return QCoreApplication::translate("SkinMapTab", text); }

// A dose in Gy to four significant digits (a fluoroscopy's mGy and an intervention's Gy alike).
QString DoseText(double gy) {
  if (!(gy > 0)) return QStringLiteral("0");
  return Fixed(gy, std::clamp(3 - static_cast<int>(std::floor(std::log10(gy))), 0, 9));
}

// A default the map took, in the window's language; the English translation is the command line's text.
QString DefaultShownText(const rdsr::SkinMapDefault& d) {
  using rdsr::SkinMapDefaultKind;
  const auto number = [](double value) { return QString::fromStdString(MessageNumber(value)); };
  switch (d.kind) {
    case SkinMapDefaultKind::Patient:
      return Translated("患者 %1 cm、%2 kg（記載のない値は ICRP Publication 89 の成人）").arg(number(d.first), number(d.second));
    case SkinMapDefaultKind::TableTopBelowIsocentre:
      return Translated("寝台天板は第 1 アイソセンタの %1 cm 下（患者の中心をアイソセンタに置く）").arg(number(d.first));
    case SkinMapDefaultKind::FirstIsocentreHeight:
      return Translated("第 1 アイソセンタは頭頂から身長の %1 下").arg(number(d.first));
    case SkinMapDefaultKind::Midline: return Translated("患者の正中線は第 1 アイソセンタを通る");
    case SkinMapDefaultKind::TableAl:
      return Translated("寝台天板 %1 mm Al、マット %2 mm Al（仮定: 1 mm Al は 100 kV で寝台面に一部の規制が許す上限、"
                        "マットの値は推定。インターベンション用の寝台とマットの公表された測定は見つからなかった。"
                        "装置ごとに table_al_mm と pad_al_mm を設定してください）")
          .arg(number(d.first), number(d.second));
    case SkinMapDefaultKind::TableAxes: {
      const char* const names[] = {QT_TRANSLATE_NOOP("SkinMapTab", "横方向"), QT_TRANSLATE_NOOP("SkinMapTab", "長手方向"),
                                   QT_TRANSLATE_NOOP("SkinMapTab", "高さ")};
      QStringList axes;
      for (const rdsr::TableAxis& a : d.axes) {
        axes << (a.sign < 0 ? QStringLiteral("-") : QStringLiteral("+")) + Translated(names[a.tableAxis]);
      }
      return Translated("寝台の軸 %1（DICOM の定義）").arg(axes.join(QLatin1Char(' ')));
    }
    case SkinMapDefaultKind::TablePositions: return Translated("記載のない寝台位置は動かないものとした");
    case SkinMapDefaultKind::TableAngles: return Translated("記載のない寝台の頭尾傾斜、水平回転、クレードル傾斜は 0 とした");
  }
  return {};
}

// The colour bar's width and the room for its numbers, pixels.
constexpr int kBarWidth = 18;
constexpr int kMargin = 8;
// The grid the command line takes (--grid-mm), mm.
constexpr double kGridLeast_mm = 1, kGridMost_mm = 50;

}  // namespace

SkinMapLayout LayOutSkinMap(const skin::SkinMap& map, const QRect& area) {
  SkinMapLayout layout;
  layout.rows = map.Rows();
  layout.columns = map.Columns();
  if (!layout.rows || !layout.columns || area.width() <= 0 || area.height() <= 0) return layout;
  // Every cell is a grid step square: the same scale along both axes.
  const double rows = static_cast<double>(layout.rows), columns = static_cast<double>(layout.columns);
  const double scale = std::min(area.width() / columns, area.height() / rows);
  const int w = std::max(1, static_cast<int>(std::floor(scale * columns)));
  const int h = std::max(1, static_cast<int>(std::floor(scale * rows)));
  layout.image = QRect(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2, w, h);
  return layout;
}

std::optional<std::pair<std::size_t, std::size_t>> SkinCellAt(const SkinMapLayout& layout, const QPoint& point) {
  if (!layout.rows || !layout.columns || !layout.image.contains(point)) return std::nullopt;
  // The pixel's centre, as a fraction of the cells' rectangle.
  const double fx = (point.x() - layout.image.left() + 0.5) / layout.image.width();
  const double fy = (point.y() - layout.image.top() + 0.5) / layout.image.height();
  const auto index = [](double fraction, std::size_t count) {
    return std::min(count - 1, static_cast<std::size_t>(fraction * static_cast<double>(count)));
  };
  return std::pair(layout.rows - 1 - index(fy, layout.rows), index(fx, layout.columns));
}

QPoint SkinCellCentre(const SkinMapLayout& layout, std::size_t row, std::size_t column) {
  const double fromTop = static_cast<double>(layout.rows - 1 - row) + 0.5;
  const double x = layout.image.left() + (static_cast<double>(column) + 0.5) * layout.image.width() / static_cast<double>(layout.columns);
  const double y = layout.image.top() + fromTop * layout.image.height() / static_cast<double>(layout.rows);
  return QPoint(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

QString SkinReadoutText(const skin::SkinMap& map, std::size_t row, std::size_t column) {
  const std::size_t i = row * map.Columns() + column;
  const skin::Vec3& p = map.position[i];
  const QString place = QStringLiteral("x %1, y %2, z %3 cm").arg(Fixed(p.x, 1), Fixed(p.y, 1), Fixed(p.z, 1));
  const QString dose = DoseText(map.dose_Gy[i]);
  if (map.phantom == skin::Phantom::Cylinder) {
    return Translated("周長 %1 cm（背側正中から左へ）, %2: %3 Gy").arg(Fixed(map.column_cm[column], 1), place, dose);
  }
  return QStringLiteral("%1: %2 Gy").arg(place, dose);
}

SkinMapView::SkinMapView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SkinMapView"));
  setMouseTracking(true);
  setMinimumSize(160, 80);  // the window fits a laptop screen; the map takes what it is given
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void SkinMapView::setMap(const skin::SkinMap* map) {
  m_map = map;
  update();
}

int SkinMapView::barLabelsWidth() const {
  // As wide as the longest value of the bar needs.
  const double peak = m_map ? m_map->peak_Gy : 0.0;
  int widest = 0;
  for (int k = 0; k <= 4; ++k) {
    widest = std::max(widest, fontMetrics().horizontalAdvance(QStringLiteral("%1 Gy").arg(DoseText(peak * k / 4))));
  }
  return widest + 10;
}

QRect SkinMapView::mapArea() const {
  return QRect(kMargin, kMargin, width() - 3 * kMargin - kBarWidth - barLabelsWidth(), height() - 2 * kMargin);
}

SkinMapLayout SkinMapView::mapLayout() const {
  return m_map ? LayOutSkinMap(*m_map, mapArea()) : SkinMapLayout{};
}

void SkinMapView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  if (!m_map || !m_map->Rows() || !m_map->Columns()) return;
  const SkinMapLayout layout = mapLayout();
  const double peak = m_map->peak_Gy;
  // One pixel per cell, the head's end at the top, scaled to the cells' rectangle.
  QImage cells(static_cast<int>(layout.columns), static_cast<int>(layout.rows), QImage::Format_RGB32);
  for (std::size_t r = 0; r < layout.rows; ++r) {
    for (std::size_t c = 0; c < layout.columns; ++c) {
      const skin::Rgb colour = skin::DoseColour(peak > 0 ? m_map->At(r, c) / peak : 0.0);
      cells.setPixel(static_cast<int>(c), static_cast<int>(layout.rows - 1 - r), qRgb(colour.r, colour.g, colour.b));
    }
  }
  painter.drawImage(layout.image, cells);
  painter.setPen(QPen(Qt::black, 1));
  painter.drawRect(layout.image.adjusted(0, 0, -1, -1));
  if (peak > 0) {
    // The peak: a cross in white with a black outline, seen on every colour of the scale.
    const std::size_t row = m_map->peakIndex / layout.columns, column = m_map->peakIndex % layout.columns;
    const QPoint at = SkinCellCentre(layout, row, column);
    for (const auto& [colour, width] : {std::pair(QColor(Qt::black), 4), std::pair(QColor(Qt::white), 2)}) {
      painter.setPen(QPen(colour, width));
      painter.drawLine(at + QPoint(-7, 0), at + QPoint(7, 0));
      painter.drawLine(at + QPoint(0, -7), at + QPoint(0, 7));
    }
  }
  // The colour bar, 0 at the bottom to the peak at the top, with its values in Gy.
  const int labels = barLabelsWidth();
  const QRect bar(width() - kMargin - labels - kBarWidth, layout.image.top(), kBarWidth, layout.image.height());
  for (int y = 0; y < bar.height(); ++y) {
    const skin::Rgb colour = skin::DoseColour(1.0 - (y + 0.5) / bar.height());
    painter.setPen(QColor(colour.r, colour.g, colour.b));
    painter.drawLine(bar.left(), bar.top() + y, bar.right(), bar.top() + y);
  }
  painter.setPen(Qt::black);
  painter.drawRect(bar.adjusted(0, 0, -1, -1));
  for (int k = 0; k <= (peak > 0 ? 4 : 0); ++k) {
    const int y = bar.bottom() - k * (bar.height() - 1) / 4;
    painter.drawLine(bar.right(), y, bar.right() + 3, y);
    const QString text = QStringLiteral("%1 Gy").arg(DoseText(peak * k / 4));
    painter.drawText(QRect(bar.right() + 6, y - 10, labels - 6, 20), Qt::AlignLeft | Qt::AlignVCenter, text);
  }
}

void SkinMapView::mouseMoveEvent(QMouseEvent* event) {
  if (!m_map) return;
  const auto cell = SkinCellAt(mapLayout(), event->position().toPoint());
  emit pointed(cell ? SkinReadoutText(*m_map, cell->first, cell->second) : QString());
}

void SkinMapView::leaveEvent(QEvent*) { emit pointed(QString()); }

SkinMapTab::SkinMapTab(QWidget* parent, Compute compute,
                       std::function<QString(const QString&, const QString&, const QString&)> chooseFile)
    : QWidget(parent), m_compute(std::move(compute)), m_chooseFile(std::move(chooseFile)) {
  setObjectName(QStringLiteral("SkinMapTab"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* fields = new QHBoxLayout;
  layout->addLayout(fields);
  auto* form = new QFormLayout;
  form->setVerticalSpacing(2);
  fields->addLayout(form);
  m_phantom = new QComboBox(this);
  m_phantom->setObjectName(QStringLiteral("SkinPhantom"));
  m_phantom->addItem(Translated("平面（寝台面のシート）"), QStringLiteral("plane"));
  m_phantom->addItem(Translated("楕円柱（体幹）"), QStringLiteral("cylinder"));
  form->addRow(Translated("患者モデル"), m_phantom);
  m_grid = new QLineEdit(QStringLiteral("5"), this);
  m_grid->setObjectName(QStringLiteral("SkinGrid"));
  m_grid->setFixedWidth(80);
  m_grid->setAlignment(Qt::AlignCenter);
  form->addRow(Translated("格子の間隔 (mm)"), m_grid);
  m_peak = new QLabel(this);
  m_peak->setObjectName(QStringLiteral("SkinPeak"));
  m_peak->setWordWrap(true);
  m_peak->setTextInteractionFlags(Qt::TextSelectableByMouse);
  fields->addSpacing(16);
  fields->addWidget(m_peak, 1);
  m_view = new SkinMapView(this);
  layout->addWidget(m_view, 1);
  m_readout = new QLabel(this);
  m_readout->setObjectName(QStringLiteral("SkinReadout"));
  layout->addWidget(m_readout);
  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  buttons->addStretch();
  m_savePng = new QPushButton(Translated("PNG で保存..."), this);
  m_savePng->setObjectName(QStringLiteral("SaveSkinPng"));
  m_saveCsv = new QPushButton(Translated("マップを CSV で保存..."), this);
  m_saveCsv->setObjectName(QStringLiteral("SaveSkinCsv"));
  for (QPushButton* b : {m_savePng, m_saveCsv}) {
    b->resize(b->sizeHint());  // its text's width before the tab is first laid out
    buttons->addWidget(b);
  }
  connect(m_savePng, &QPushButton::clicked, this, &SkinMapTab::savePng);
  connect(m_saveCsv, &QPushButton::clicked, this, &SkinMapTab::saveCsv);
  connect(m_view, &SkinMapView::pointed, m_readout, &QLabel::setText);
  connect(m_phantom, &QComboBox::currentIndexChanged, this, [this] {
    invalidate();
    refresh();
  });
  connect(m_grid, &QLineEdit::editingFinished, this, [this] {
    invalidate();
    refresh();
  });
  showMap();
}

std::optional<rdsr::ReportSkinSettings> SkinMapTab::settingsFromFields(QString* problem) const {
  rdsr::ReportSkinSettings s;
  s.phantom = m_phantom->currentIndex() == 1 ? skin::Phantom::Cylinder : skin::Phantom::Plane;
  bool ok = false;
  const double grid = m_grid->text().trimmed().toDouble(&ok);
  if (!ok || !(grid >= kGridLeast_mm && grid <= kGridMost_mm)) {
    if (problem) *problem = Translated("格子の間隔は %1 から %2 mm にしてください").arg(kGridLeast_mm).arg(kGridMost_mm);
    return std::nullopt;
  }
  s.grid_mm = grid;
  return s;
}

void SkinMapTab::invalidate() {
  m_stale = true;
  if (isVisible()) refresh();
}

void SkinMapTab::refresh() {
  if (!m_stale) return;
  m_stale = false;
  m_map.reset();
  QString why;
  if (const auto settings = settingsFromFields(&why)) m_map = m_compute(*settings, &why);
  showMap();
  // Without a map, why not; with one, what the caller had to say about it.
  if (!m_map) {
    m_peak->setText(why);
  } else if (!why.isEmpty()) {
    m_peak->setText(m_peak->text() + QStringLiteral("\n") + why);
  }
}

void SkinMapTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

void SkinMapTab::showMap() {
  m_view->setMap(m_map ? &m_map->map : nullptr);
  m_readout->clear();
  m_savePng->setEnabled(m_map.has_value());
  m_saveCsv->setEnabled(m_map.has_value());
  if (!m_map) {
    m_peak->clear();
    return;
  }
  const skin::SkinMap& m = m_map->map;
  QString text;
  if (m.position.empty() || !(m.peak_Gy > 0)) {
    text = Translated("この報告の照射は皮膚に届きません（ピーク皮膚線量 0 Gy）");
  } else {
    const skin::Vec3& p = m.position[m.peakIndex];
    text = Translated("ピーク皮膚線量 %1 Gy（%2, x %3, y %4, z %5 cm）")
               .arg(DoseText(m.peak_Gy), m.peakRegion ? SkinRegionShownText(*m.peakRegion) : QString(), Fixed(p.x, 1), Fixed(p.y, 1), Fixed(p.z, 1));
  }
  text += QStringLiteral("\n") + Translated("配置した照射 %1 件、配置できない照射 %2 件").arg(m.eventsUsed).arg(m.skipped.size());
  const auto from = [](rdsr::PatientValueSource source) {
    return source == rdsr::PatientValueSource::Report   ? Translated("線量レポートの値")
           : source == rdsr::PatientValueSource::Option ? Translated("指定値")
                                                        : Translated("既定の成人");
  };
  text += QStringLiteral("\n") + Translated("患者の身長 %1 cm（%2）、体重 %3 kg（%4）")
                                      .arg(Fixed(m_map->patient.height_cm, 1), from(m_map->heightFrom),
                                           Fixed(m_map->mass_kg, 1), from(m_map->massFrom));
  QStringList tip;
  for (const skin::SkippedEvent& s : m.skipped) {
    tip << QStringLiteral("%1: %2").arg(QString::fromStdString(m_map->eventNames[s.event]),
                                        SkippedShownText(s, m_map->eventProblems[s.event]));
  }
  for (const rdsr::SkinMapDefault& d : m_map->defaultsUsed) tip << Translated("既定値: %1").arg(DefaultShownText(d));
  m_peak->setText(text);
  m_peak->setToolTip(tip.join(QStringLiteral("\n")));
}

bool SkinMapTab::savePng() {
  if (!m_map) return false;
  const QString path = m_chooseFile(Translated("皮膚線量マップを PNG で保存"), QStringLiteral("skin-map.png"),
                                    Translated("PNG 画像 (*.png)"));
  if (path.isEmpty()) return false;
  return WriteFileOrWarn(this, path, QByteArray::fromStdString(skin::SkinMapPng(m_map->map)));
}

bool SkinMapTab::saveCsv() {
  if (!m_map) return false;
  const QString path = m_chooseFile(Translated("皮膚線量マップを CSV で保存"), QStringLiteral("skin-map.csv"),
                                    QCoreApplication::translate("MapActions", "CSV ファイル (*.csv)"));
  if (path.isEmpty()) return false;
  return WriteFileOrWarn(this, path, QByteArray::fromStdString(skin::SkinMapCsv(m_map->map)));
}

}  // namespace dbsf::ui
