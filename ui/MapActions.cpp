#include "MapActions.h"

#include <QCoreApplication>
#include <sstream>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>

#include "Controls.h"
#include "Form2.h"
#include "MessageTexts.h"
#include "NumberText.h"
#include "MapDisplay.h"
#include "ResultCsv.h"

namespace dbsf::ui {

// The Qt-free pieces of the map and progress displays.
using namespace dbsf::display;

namespace {

// A PNG of the picture says how large it is meant to be: 96 dots per inch at 1x.
void SetResolution(QImage& image, int scale) {
  const int dotsPerMeter = static_cast<int>(std::lround(96.0 * scale / 0.0254));
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
}
// The font's pixel size that gives Times digits about 11 pixels tall (digits are 0.66 em high).
constexpr int kTickNumberPixels = 17;

// The tick numbers: "100" and "200" (and their negatives) below the x axis's ticks and left of the
// y axis's, in white with a dark outline so that they read over any colour of the map.
class TickNumbers : public QWidget {
 public:
  explicit TickNumbers(MapPicture* map) : QWidget(map), m_map(map) {
    setObjectName(QStringLiteral("TickNumbers"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(SunkenPicture::kBorder, SunkenPicture::kBorder, kMapPixels, kMapPixels);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Digits 11 pixels tall at 1x, so that they read over the map's colours.
    QFont font = TimesFont(9);
    font.setPixelSize(kTickNumberPixels);
    const QFontMetricsF metrics(font);
    const auto label = [&](double x_mm, double y_mm, const QString& text, bool belowTick) {
      const double column = MapColumnOf(x_mm) + 0.5, row = MapRowOf(y_mm) + 0.5;
      const double w = metrics.horizontalAdvance(text);
      const QPointF at = belowTick ? QPointF(column - w / 2, row + 12 + metrics.ascent())
                                   : QPointF(column - 14 - w, row + metrics.ascent() / 2 - 1);
      QPainterPath path;
      path.addText(at, font, text);
      p.strokePath(path, QPen(QColor(0, 0, 0), 2.5));
      p.fillPath(path, Qt::white);
    };
    for (const int mm : {-200, -100, 100, 200}) {
      label(mm, 0, QString::number(mm), true);
      label(0, mm, QString::number(mm), false);
    }
    Q_UNUSED(m_map);
  }

 private:
  MapPicture* m_map;
};

}  // namespace

MapActions::MapActions(Form2& form2, const Calculator& calculator)
    : QObject(&form2), m_form2(form2), m_calculator(calculator) {
  m_commands = new CommandMenu(&form2, form2.mapPicture());
  m_commands->add("SavePng", QCoreApplication::translate("MapActions", "分布図を PNG で保存..."),
                  QKeySequence(Qt::CTRL | Qt::Key_S), [this] { savePng(1); }, [this] { return hasMap(); });
  m_commands->add("SavePng2x", QCoreApplication::translate("MapActions", "分布図を PNG (2倍) で保存..."),
                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { savePng(2); }, [this] { return hasMap(); });
  m_commands->add("SaveCsv", QCoreApplication::translate("MapActions", "分布を CSV で保存..."), QKeySequence(),
                  [this] { saveCsv(); }, [this] { return hasMap(); });
  m_commands->add("SaveAnnotatedCsv", QCoreApplication::translate("MapActions", "分布を注釈付き CSV で保存..."), QKeySequence(),
                  [this] { saveAnnotatedCsv(); }, [this] { return hasMap() && m_beam && m_beam(); });
  m_commands->add("Print", QCoreApplication::translate("MapActions", "印刷..."), QKeySequence(Qt::CTRL | Qt::Key_P),
                  [this] { print(); }, [this] { return hasMap(); });
  m_commands->addSeparator();
  QAction* ticks = m_commands->add("TickNumbers", QCoreApplication::translate("MapActions", "目盛の数値 (mm) を表示"),
                                   QKeySequence(), [] {});
  ticks->setCheckable(true);
  connect(ticks, &QAction::toggled, this, &MapActions::setTickNumbersShown);
  // The design's map is the default; the exact corner-rectangle sum is asked for here and stays
  // chosen until it is switched off.
  QAction* exact = m_commands->add("ExactMap", QCoreApplication::translate("MapActions", "正確な分布 (外周 1 cm まで厳密に計算)"),
                                   QKeySequence(), [] {});
  exact->setCheckable(true);
  connect(exact, &QAction::toggled, this,
          [this](bool on) { emit mapMethodChosen(on ? MapMethod::Exact : MapMethod::Design); });
  m_commands->add("CopyReadout", QCoreApplication::translate("MapActions", "読み取り値をコピー"),
                  QKeySequence(Qt::CTRL | Qt::Key_C), [this] { copyReadout(); },
                  [this] { return !readoutText().isEmpty(); });
  for (const char* name : {"Text1", "Text2", "Text3"}) {
    form2.findChild<QLineEdit*>(QString::fromLatin1(name))->installEventFilter(this);
  }
}

void MapActions::setTickNumbersShown(bool shown) {
  if (!m_tickNumbers) m_tickNumbers = new TickNumbers(m_form2.mapPicture());
  m_tickNumbers->setVisible(shown);
  QAction* ticks = m_commands->action("TickNumbers");
  if (ticks->isChecked() != shown) ticks->setChecked(shown);
}

bool MapActions::tickNumbersShown() const { return m_tickNumbers && !m_tickNumbers->isHidden(); }

bool MapActions::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    // Not taken by the box: the window's shortcut runs.
    if (box && !box->hasSelectedText() && key->matches(QKeySequence::Copy)) return true;
  }
  return QObject::eventFilter(watched, event);
}

bool MapActions::hasMap() const { return m_form2.mapDrawn(); }

QStringList MapActions::captionLines() const {
  const std::optional<MapBeam> beam = m_beam ? m_beam() : std::nullopt;
  if (!beam) return {};
  const BeamCalculation& c = beam->calculation;
  const CalculationSettings& s = c.beam.settings;
  const auto n = [](double v) { return QString::fromStdString(MessageNumber(v)); };
  QString tube;
  if (c.beam.monoEnergy_keV) {
    tube = QCoreApplication::translate("MapActions", "単一エネルギー %1 keV").arg(n(*c.beam.monoEnergy_keV));
  } else {
    tube = QCoreApplication::translate("MapActions", "%1 kV、ターゲット角度 %2 度、固有フィルタ %3 mm Al、付加フィルタ %4 mm Al + %5 mm Cu、%6")
               .arg(n(s.TubeVoltage), n(s.TargetAngle), n(10 * s.InherentAl), n(10 * s.AddedAl), n(10 * s.AddedCu),
                    WaveformName(s.Rectification));
  }
  const Field& f = c.beam.field;
  const QString field = f.IsCircle() ? QCoreApplication::translate("MapActions", "直径 %1 cm の円").arg(n(f.width_cm))
                                     : QStringLiteral("%1 × %2 cm").arg(n(f.width_cm), n(f.height_cm));
  const QString hvl1 = beam->hvl1_mmAl ? QString::fromStdString(FormatFixed(*beam->hvl1_mmAl, 3)) : QStringLiteral("—");
  return {tube, QCoreApplication::translate("MapActions", "照射野 %1、焦点-入射表面間距離 %2 cm、線束中心におけるBSF %3、HVL1 %4 mm Al")
                    .arg(field, n(s.FocusSurfaceDistance), QString::fromStdString(c.CentralBsfText), hvl1)};
}

QImage MapActions::renderPicture(int scale) const {
  const QRect area = PictureArea();
  QImage image(QSize(area.width(), area.height() + CaptionHeight()) * scale, QImage::Format_RGB32);
  image.setDevicePixelRatio(scale);
  image.fill(m_form2.palette().color(QPalette::Window));
  MapPicture* map = m_form2.mapPicture();
  LineElement* crossX = map->line("Line3");
  LineElement* crossY = map->line("Line4");
  const bool xVisible = crossX->isVisible(), yVisible = crossY->isVisible();
  crossX->setVisible(false);
  crossY->setVisible(false);
  {
    // Drawn at the scale's resolution: the map's pixels become scale x scale blocks of the same
    // colour, the texts are drawn sharp.
    QPainter painter(&image);
    m_form2.render(&painter, QPoint(), QRegion(area), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // The beam below the picture, so that the file says what it shows.
    painter.fillRect(QRect(0, area.height(), area.width(), CaptionHeight()), Qt::white);
    painter.setPen(Qt::black);
    painter.setFont(MeiryoFont(8.25));
    painter.drawText(QRect(8, area.height() + 4, area.width() - 16, CaptionHeight() - 8),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, captionLines().join(QStringLiteral("\n")));
  }
  crossX->setVisible(xVisible);
  crossY->setVisible(yVisible);
  image.setDevicePixelRatio(1);
  SetResolution(image, scale);
  return image;
}

QByteArray MapActions::mapCsv() const {
  std::ostringstream out;
  WriteMapCsv(out, m_calculator.RelBsfMap());
  return QByteArray::fromStdString(out.str());
}

QByteArray MapActions::annotatedMapCsv() const {
  const std::optional<MapBeam> beam = m_beam ? m_beam() : std::nullopt;
  if (!beam) return QByteArray();
  std::ostringstream out;
  WriteAnnotatedMapCsv(out, m_calculator.RelBsfMap(), beam->calculation, beam->hvl1_mmAl, m_calculator.GetMapMethod());
  return QByteArray::fromStdString(out.str());
}

QString MapActions::readoutText() const {
  const auto text = [this](const char* name) { return m_form2.findChild<QLineEdit*>(QString::fromLatin1(name))->text(); };
  const QString x = text("Text1"), y = text("Text2"), bsf = text("Text3");
  if (bsf.isEmpty()) return QString();
  return QStringLiteral("x = %1 mm, y = %2 mm, BSF = %3").arg(x, y, bsf);
}

bool MapActions::savePng(int scale) {
  if (!hasMap()) return false;
  const QString caption = scale == 1 ? QCoreApplication::translate("MapActions", "分布図を PNG で保存") : QCoreApplication::translate("MapActions", "分布図を PNG (2倍) で保存");
  const QString suggested = scale == 1 ? QStringLiteral("bsf-map.png") : QStringLiteral("bsf-map@2x.png");
  const QString path = m_chooseFile(&m_form2, caption, suggested, QCoreApplication::translate("MapActions", "PNG 画像 (*.png)"));
  if (path.isEmpty()) return false;
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    renderPicture(scale).save(&buffer, "PNG");
  }
  return WriteFileOrWarn(&m_form2, path, bytes);
}

bool MapActions::saveCsv() {
  if (!hasMap()) return false;
  const QString path = m_chooseFile(&m_form2, QCoreApplication::translate("MapActions", "分布を CSV で保存"), QStringLiteral("bsf-map.csv"), QCoreApplication::translate("MapActions", "CSV ファイル (*.csv)"));
  if (path.isEmpty()) return false;
  return WriteFileOrWarn(&m_form2, path, mapCsv());
}

bool MapActions::saveAnnotatedCsv() {
  if (!hasMap()) return false;
  const QByteArray bytes = annotatedMapCsv();
  if (bytes.isEmpty()) return false;
  const QString path = m_chooseFile(&m_form2, QCoreApplication::translate("MapActions", "分布を注釈付き CSV で保存"),
                                    QStringLiteral("bsf-map-annotated.csv"), QCoreApplication::translate("MapActions", "CSV ファイル (*.csv)"));
  if (path.isEmpty()) return false;
  return WriteFileOrWarn(&m_form2, path, bytes);
}

bool MapActions::print() {
  if (!hasMap()) return false;
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QStringLiteral("BSF Distribution"));
  if (!m_printDialog(&m_form2, printer)) return false;
  const QImage picture = renderPicture(2);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // The picture as large as the page allows, its proportions kept, at the top of the page.
  const QRect page = painter.viewport();
  QSize size = picture.size();
  size.scale(page.size(), Qt::KeepAspectRatio);
  painter.drawImage(QRect(QPoint(page.x() + (page.width() - size.width()) / 2, page.y()), size), picture);
  return painter.end();
}

void MapActions::copyReadout() {
  const QString text = readoutText();
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

}  // namespace dbsf::ui
