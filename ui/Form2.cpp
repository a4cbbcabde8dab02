#include "Form2.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include "Drawings.h"
#include "MapActions.h"
#include "MapDisplay.h"

namespace dbsf::ui {

// The Qt-free pieces of the map and progress displays.
using namespace dbsf::display;

namespace {
QColor ToQColor(const Rgb& c) { return QColor(c.r, c.g, c.b); }
}  // namespace

MapPicture::MapPicture(QWidget* parent) : SunkenPicture("Picture1", QRect(8, 8, 505, 505), Qt::black, parent) {
  setMouseTracking(true);
  setCursor(Qt::CrossCursor);
  const QColor white = Qt::white;
  m_lines = {
      new LineElement("Line1", -250, 0, 250, 0, white, this),
      new LineElement("Line2", 0, 250, 0, -250, white, this),
      new LineElement("Line5", 100, 10, 100, -10, white, this),
      new LineElement("Line6", -100, 10, -100, -10, white, this),
      new LineElement("Line7", 200, 10, 200, -10, white, this),
      new LineElement("Line8", -200, 10, -200, -10, white, this),
      new LineElement("Line9", -10, 100, 10, 100, white, this),
      new LineElement("Line10", -10, -100, 10, -100, white, this),
      new LineElement("Line11", -10, 200, 10, 200, white, this),
      new LineElement("Line12", -10, -200, 10, -200, white, this),
      new LineElement("Line3", -210, 0, 210, 0, kLightCyan, this),
      new LineElement("Line4", 0, 210, 0, -210, kLightCyan, this),
  };
  const QFont axisFont = TimesFont(24, true);
  auto* x = MakeLabel(this, "Label4", QStringLiteral("x"), QRect(kBorder + 472, kBorder + 216, 14, 37), axisFont);
  auto* y = MakeLabel(this, "Label5", QStringLiteral("y"), QRect(kBorder + 232, kBorder + 0, 14, 37), axisFont);
  for (QLabel* label : {x, y}) {
    SetLabelColours(label, Qt::white);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);  // the map below still gets the pointer
  }
}

void MapPicture::setPixelMm(double x_mm, double y_mm, const QColor& color) {
  const int column = MapColumnOf(x_mm);
  const int row = MapRowOf(y_mm);
  if (column >= 0 && column < kMapPixels && row >= 0 && row < kMapPixels) image().setPixelColor(column, row, color);
}

LineElement* MapPicture::line(const char* name) const {
  for (LineElement* l : m_lines) {
    if (l->objectName() == QLatin1String(name)) return l;
  }
  return nullptr;
}

void MapPicture::mouseMoveEvent(QMouseEvent* event) {
  const int column = static_cast<int>(std::floor(event->position().x())) - kBorder;
  const int row = static_cast<int>(std::floor(event->position().y())) - kBorder;
  if (column < 0 || column >= kMapPixels || row < 0 || row >= kMapPixels) return;  // on the border
  emit mouseMovedMm(MapXOfColumn(column), MapYOfRow(row));
}

void MapPicture::paintOverlay(QPainter& p) {
  // Every line here is horizontal or vertical: one pixel wide, both end pixels included.
  for (const LineElement* l : m_lines) {
    if (!l->isVisible()) continue;
    const int c1 = MapColumnOf(l->x1), c2 = MapColumnOf(l->x2);
    const int r1 = MapRowOf(l->y1), r2 = MapRowOf(l->y2);
    const QRect r = QRect(QPoint(std::min(c1, c2), std::min(r1, r2)), QPoint(std::max(c1, c2), std::max(r1, r2)));
    p.fillRect(r, l->color);
  }
}

Form2::Form2(const Calculator& calculator)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      m_calculator(calculator) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("BSF Distribution"));
  const QFont windowFont = TimesFont(15.75);
  setFont(windowFont);
  setFixedSize(712, 609);
  setGeometry(10, 33, 712, 609);

  m_map = new MapPicture(this);
  connect(m_map, &MapPicture::mouseMovedMm, this, &Form2::mapMouseMove);

  m_legend = new SunkenPicture("Picture7", QRect(552, 200, 97, 273), Qt::white, this);
  const QFont legendFont = TimesFont(14.25);
  for (const LegendEntry& e : LegendEntries()) {
    const int width = QFontMetrics(legendFont).horizontalAdvance(QString::fromLatin1(e.text));
    MakeLabel(m_legend, e.name, QString::fromLatin1(e.text),
              QRect(SunkenPicture::kBorder + e.left_px, SunkenPicture::kBorder + e.top_px, width, 22), legendFont,
              Qt::AlignLeft | Qt::AlignTop);
  }

  const QFont meiryo = MeiryoFont(14.25);
  MakeLabel(this, "Label1", QCoreApplication::translate("Form2", "照射野中心の"), QRect(528, 104, 114, 28), meiryo);
  MakeLabel(this, "Label2", QCoreApplication::translate("Form2", "BSF を 100 とした"), QRect(528, 128, 166, 28), meiryo);
  MakeLabel(this, "Label3", QCoreApplication::translate("Form2", "相対値で表示"), QRect(528, 152, 114, 28), meiryo);
  MakeLabel(this, "Label10", QCoreApplication::translate("Form2", "BSF分布上でマウスを動かすと、各点の BSF が下に表示されます"),
            QRect(24, 520, 470, 24), MeiryoFont(12));
  MakeLabel(this, "Label6", QStringLiteral("x ="), QRect(32, 560, 27, 23), windowFont);
  MakeLabel(this, "Label11", QStringLiteral("mm"), QRect(136, 560, 28, 21), TimesFont(14.25));
  MakeLabel(this, "Label7", QStringLiteral("y ="), QRect(192, 560, 26, 23), windowFont);
  MakeLabel(this, "Label12", QStringLiteral("mm"), QRect(296, 560, 28, 21), TimesFont(14.25));
  MakeLabel(this, "Label8", QStringLiteral("BSF ="), QRect(352, 560, 54, 23), windowFont);

  const auto readout = [&](const char* name, const QRect& geometry) {
    auto* box = new QLineEdit(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(geometry);
    box->setFont(windowFont);
    box->setAlignment(Qt::AlignCenter);
    box->setReadOnly(true);  // written only by the window
    return box;
  };
  m_text1 = readout("Text1", QRect(64, 557, 65, 32));
  m_text2 = readout("Text2", QRect(224, 557, 65, 32));
  m_text3 = readout("Text3", QRect(416, 557, 89, 32));

  auto* close = new FlatButton(QStringLiteral("Close"), kLightYellow, this);
  close->setObjectName(QStringLiteral("Command1"));
  close->setGeometry(616, 544, 65, 41);
  close->setFont(TimesFont(14.25));
  connect(close, &QPushButton::clicked, this, &QWidget::hide);

  const QPixmap tree = TreeIcon();
  for (const auto& [name, x] : {std::pair{"Picture3", 552}, std::pair{"Picture2", 592}, std::pair{"Picture4", 632}}) {
    auto* picture = MakeLabel(this, name, QString(), QRect(x, 40, 32, 32), windowFont);
    picture->setPixmap(tree);
  }

  // The Load of the window: the legend, and the cross-hair hidden.
  drawLegend();
  m_map->line("Line3")->setVisible(false);
  m_map->line("Line4")->setVisible(false);

  m_actions = new MapActions(*this, calculator);
}

void Form2::drawLegend() {
  m_legend->clear();
  QImage& image = m_legend->image();
  for (int k = 0; k <= 10; ++k) {
    // Band k from (0, 10k) to (30, 10k + 10), both corners included; band k + 1 overwrites the shared row.
    const QRect band(QPoint(LegendColumnOf(0), LegendRowOf(10.0 * k)),
                     QPoint(LegendColumnOf(30), LegendRowOf(10.0 * k + 10)));
    const QColor colour = ToQColor(ColourOfClass(k + 1));
    for (int row = band.top(); row <= band.bottom() && row < image.height(); ++row) {
      for (int column = band.left(); column <= band.right(); ++column) image.setPixelColor(column, row, colour);
    }
  }
  m_legend->update();
}

void Form2::clearMap() {
  m_map->clear();
  m_mapDrawn = false;
}

void Form2::drawMap(const RelBsfMapArray& map) {
  for (int i = 0; i < kMapSize; ++i) {
    for (int j = 0; j < kMapSize; ++j) {
      const QColor colour = ToQColor(ColourOfClass(ColourClassOf(map[i][j])));
      m_map->setPixelMm(i, j, colour);
      m_map->setPixelMm(-i, j, colour);
      m_map->setPixelMm(i, -j, colour);
      m_map->setPixelMm(-i, -j, colour);
    }
  }
  m_map->update();
  m_mapDrawn = true;
}

void Form2::clearReadouts() {
  m_text1->clear();
  m_text2->clear();
  m_text3->clear();
}

void Form2::showInFront() {
  show();
  raise();
  activateWindow();
}

void Form2::mapMouseMove(float x_mm, float y_mm) {
  LineElement* horizontal = m_map->line("Line3");
  LineElement* vertical = m_map->line("Line4");
  const std::optional<double> half = m_calculator.HalfFieldMm();
  const Readout r = half ? ReadoutAt(x_mm, y_mm, *half, m_calculator.CentralBsf(), m_calculator.RelBsfMap()) : Readout{};
  if (r.inside) {
    horizontal->y1 = horizontal->y2 = y_mm;
    vertical->x1 = vertical->x2 = x_mm;
    horizontal->setVisible(true);
    vertical->setVisible(true);
    m_text1->setText(QString::fromStdString(r.x));
    m_text2->setText(QString::fromStdString(r.y));
    m_text3->setText(QString::fromStdString(r.bsf));
  } else {
    horizontal->setVisible(false);
    vertical->setVisible(false);
    clearReadouts();
  }
  m_map->update();
}

}  // namespace dbsf::ui
