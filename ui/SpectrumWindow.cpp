#include "SpectrumWindow.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <sstream>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Beam.h"
#include "Form1.h"
#include "MainActions.h"
#include "MessageTexts.h"
#include "NumberText.h"
#include "ResultCsv.h"

namespace dbsf::ui {

namespace {

const QColor kSpectrumColour(0, 0, 255);
const QColor kDoseWeightColour(220, 0, 0);
constexpr int kLeft = 60, kRight = 16, kTop = 12, kBottom = 44;

double LargestOf(const BinArray& values, int topBin) {
  double largest = 0;
  for (int i = 1; i <= topBin; ++i) largest = std::max(largest, values[i]);
  return largest;
}

QString Fixed(double value, int decimals) { return QString::fromStdString(FormatFixed(value, decimals)); }
}  // namespace

SpectrumPlot::SpectrumPlot(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SpectrumPlot"));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  setFixedSize(sizeHint());
}

void SpectrumPlot::setCurves(const BinArray& spectrum, const BinArray& doseWeight, double tubeVoltage_kV) {
  m_spectrum = spectrum;
  m_doseWeight = doseWeight;
  m_tubeVoltage_kV = tubeVoltage_kV;
  m_topEnergy_keV = std::clamp(std::ceil(tubeVoltage_kV / 10) * 10, 10.0, 150.0);
  m_hasCurves = true;
  update();
}

void SpectrumPlot::clearCurves() {
  m_hasCurves = false;
  update();
}

QRectF SpectrumPlot::dataRect() const {
  return QRectF(kLeft, kTop, width() - kLeft - kRight, height() - kTop - kBottom);
}

QPointF SpectrumPlot::toPixel(double energy_keV, double relative) const {
  const QRectF r = dataRect();
  return QPointF(r.left() + r.width() * energy_keV / m_topEnergy_keV, r.bottom() - r.height() * relative / 1.05);
}

void SpectrumPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = dataRect();
  const QFont small = MeiryoFont(8.25);
  const QFontMetrics metrics(small);
  p.setFont(small);

  // Axes, ticks and their numbers.
  p.setPen(QPen(QColor(200, 200, 200), 1, Qt::DotLine));
  // Every 10 keV, or every 20 keV above 100 keV where that ends on the axis's end.
  const double step = m_topEnergy_keV > 100 && std::fmod(m_topEnergy_keV, 20) == 0 ? 20 : 10;
  for (double e = step; e <= m_topEnergy_keV + 1e-9; e += step) p.drawLine(toPixel(e, 0), toPixel(e, 1.05));
  for (int k = 1; k <= 5; ++k) p.drawLine(toPixel(0, 0.2 * k), toPixel(m_topEnergy_keV, 0.2 * k));
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(r);
  for (double e = 0; e <= m_topEnergy_keV + 1e-9; e += step) {
    const QPointF at = toPixel(e, 0);
    p.drawLine(at, at + QPointF(0, 4));
    const QString text = QString::number(e, 'f', 0);
    p.drawText(QPointF(at.x() - metrics.horizontalAdvance(text) / 2.0, at.y() + 6 + metrics.ascent()), text);
  }
  for (int k = 0; k <= 5; ++k) {
    const QPointF at = toPixel(0, 0.2 * k);
    p.drawLine(at, at - QPointF(4, 0));
    const QString text = QString::number(0.2 * k, 'f', 1);
    p.drawText(QPointF(at.x() - 7 - metrics.horizontalAdvance(text), at.y() + metrics.ascent() / 2.0 - 1), text);
  }
  const QString xTitle = QCoreApplication::translate("SpectrumWindow", "光子エネルギー (keV)");
  p.drawText(QPointF(r.center().x() - metrics.horizontalAdvance(xTitle) / 2.0, height() - 6), xTitle);
  p.save();
  p.translate(14, r.center().y());
  p.rotate(-90);
  const QString yTitle = QCoreApplication::translate("SpectrumWindow", "相対値（最大 = 1）");
  p.drawText(QPointF(-metrics.horizontalAdvance(yTitle) / 2.0, 0), yTitle);
  p.restore();

  if (!m_hasCurves) {
    p.drawText(r, Qt::AlignCenter, QCoreApplication::translate("SpectrumWindow", "計算するとスペクトルが表示されます"));
    return;
  }
  // Each curve through the bin values, bin i at E = i / 2 keV, up to the tube voltage.
  const int topBin = std::min(kBinCount, static_cast<int>(std::floor(2 * m_tubeVoltage_kV)));
  p.setClipRect(r);
  const auto curve = [&](const BinArray& values, const QColor& colour) {
    const double largest = LargestOf(values, topBin);
    if (!(largest > 0)) return;
    QPainterPath path(toPixel(0, 0));
    for (int i = 1; i <= topBin; ++i) path.lineTo(toPixel(i / 2.0, values[i] / largest));
    path.lineTo(toPixel(topBin / 2.0, 0));
    p.setPen(QPen(colour, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  };
  curve(m_spectrum, kSpectrumColour);
  curve(m_doseWeight, kDoseWeightColour);
  p.setClipping(false);

  // The legend in the top right corner of the axes.
  const QString names[2] = {QCoreApplication::translate("SpectrumWindow", "スペクトル（光子数）"), QCoreApplication::translate("SpectrumWindow", "皮膚線量の重み")};
  const QColor colours[2] = {kSpectrumColour, kDoseWeightColour};
  int widest = 0;
  for (const QString& n : names) widest = std::max(widest, metrics.horizontalAdvance(n));
  const QRectF box(r.right() - widest - 44, r.top() + 6, widest + 36, 2 * metrics.height() + 10);
  p.setPen(QPen(QColor(160, 160, 160), 1));
  p.setBrush(Qt::white);
  p.drawRect(box);
  for (int k = 0; k < 2; ++k) {
    const double y = box.top() + 5 + metrics.height() * (k + 0.5);
    p.setPen(QPen(colours[k], 2));
    p.drawLine(QPointF(box.left() + 6, y), QPointF(box.left() + 26, y));
    p.setPen(Qt::black);
    p.drawText(QPointF(box.left() + 32, y + metrics.ascent() / 2.0 - 1), names[k]);
  }
}

SpectrumWindow::SpectrumWindow(Form1& form1)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      m_form1(form1) {
  setObjectName(QStringLiteral("SpectrumWindow"));
  setWindowTitle(QCoreApplication::translate("SpectrumWindow", "スペクトルと線質"));
  setFont(MeiryoFont(9.75));

  if (const Status status = LoadAirCoefficients(form1.dataDirectory(), m_air); !status.ok()) {
    m_air.reset();
    m_airProblem = QString::fromStdString(status.message);
  } else if (!m_air) {
    m_airProblem = QCoreApplication::translate("SpectrumWindow", "データフォルダに %1 がないため、HVL と平均エネルギーは計算できません。")
                       .arg(QString::fromLatin1(kAirCoefficientFileName));
  }

  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  m_plot = new SpectrumPlot(this);
  layout->addWidget(m_plot);

  const auto label = [this](const char* name, const QString& text = QString()) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  m_conditions = label("Conditions");
  m_conditions->setWordWrap(true);
  m_conditions->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_conditions->setFixedWidth(m_plot->width());
  layout->addWidget(m_conditions);
  m_state = label("State");
  m_state->setWordWrap(true);
  m_state->setFixedWidth(m_plot->width());
  layout->addWidget(m_state);

  auto* columns = new QHBoxLayout;
  layout->addLayout(columns);
  auto* results = new QGridLayout;
  columns->addLayout(results);
  const QFont valueFont = MeiryoFont(12);
  const auto resultRow = [&](int row, const char* captionName, const QString& caption, const char* valueName,
                             const QString& unit) {
    results->addWidget(label(captionName, caption), row, 0);
    QLabel* value = label(valueName);
    value->setFont(valueFont);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setMinimumWidth(80);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    results->addWidget(value, row, 1);
    results->addWidget(label("", unit), row, 2);
    return value;
  };
  m_hvl1 = resultRow(0, "Hvl1Caption", QCoreApplication::translate("SpectrumWindow", "第1半価層 HVL1"), "Hvl1", QStringLiteral("mm Al"));
  m_hvl2 = resultRow(1, "Hvl2Caption", QCoreApplication::translate("SpectrumWindow", "第2半価層 HVL2"), "Hvl2", QStringLiteral("mm Al"));
  m_meanEnergy = resultRow(2, "MeanEnergyCaption", QCoreApplication::translate("SpectrumWindow", "平均エネルギー"), "MeanEnergy", QStringLiteral("keV"));
  m_centralBsf = resultRow(3, "CentralBsfCaption", QCoreApplication::translate("SpectrumWindow", "線束中心におけるBSF"), "CentralBsf", QString());
  m_pointSourceBsf = resultRow(4, "PointSourceBsfCaption", QCoreApplication::translate("SpectrumWindow", "点線源モデルのBSF（発散ビーム）"), "PointSourceBsf", QString());
  m_ratio = resultRow(5, "SkinAirRatioCaption", QCoreApplication::translate("SpectrumWindow", "皮膚／空気の質量エネルギー吸収係数比"), "SkinAirRatio", QString());
  // The media of the ratio: the skin coefficients of the attenuation file (ICRP skin) over those of
  // the air file (dry air).
  m_ratioMedia = label("SkinAirRatioMedia",
                       QCoreApplication::translate("SpectrumWindow", "（皮膚: ICRP の皮膚（%1）、空気: 乾燥空気（%2））")
                           .arg(QString::fromLatin1(kCoefficientFileName), QString::fromLatin1(kAirCoefficientFileName)));
  results->addWidget(m_ratioMedia, 6, 0, 1, 3, Qt::AlignRight);
  results->addWidget(label("AirKermaCaption", QCoreApplication::translate("SpectrumWindow", "入射空気カーマ（後方散乱なし）")), 7, 0);
  m_airKerma = new QLineEdit(this);
  m_airKerma->setObjectName(QStringLiteral("AirKerma"));
  m_airKerma->setAlignment(Qt::AlignCenter);
  m_airKerma->setFixedWidth(80);
  results->addWidget(m_airKerma, 7, 1, Qt::AlignRight);
  results->addWidget(label("", QStringLiteral("mGy")), 7, 2);
  m_skinDose = resultRow(8, "SkinDoseCaption", QCoreApplication::translate("SpectrumWindow", "入射皮膚線量"), "SkinDose", QStringLiteral("mGy"));
  m_skinDoseBsf = label("SkinDoseBsf");
  results->addWidget(m_skinDoseBsf, 9, 0, 1, 3, Qt::AlignRight);
  connect(m_airKerma, &QLineEdit::textChanged, this, [this] {
    evaluate();
    showReport();
  });
  columns->addSpacing(32);

  auto* match = new QGridLayout;
  columns->addLayout(match);
  match->addWidget(label("MeasuredHvl1Caption", QCoreApplication::translate("SpectrumWindow", "実測 HVL1")), 0, 0);
  m_measuredHvl1 = new QLineEdit(this);
  m_measuredHvl1->setObjectName(QStringLiteral("MeasuredHvl1"));
  m_measuredHvl1->setAlignment(Qt::AlignCenter);
  m_measuredHvl1->setFixedWidth(80);
  match->addWidget(m_measuredHvl1, 0, 1);
  match->addWidget(label("", QStringLiteral("mm Al")), 0, 2);
  auto* find = new QPushButton(QCoreApplication::translate("SpectrumWindow", "付加フィルタを求める"), this);
  find->setObjectName(QStringLiteral("FindAddedAl"));
  match->addWidget(find, 1, 0, 1, 3);
  m_foundAl = label("FoundAddedAl");
  m_foundAl->setWordWrap(true);
  m_foundAl->setFixedWidth(300);
  match->addWidget(m_foundAl, 2, 0, 1, 3);
  m_apply = new QPushButton(QCoreApplication::translate("SpectrumWindow", "付加フィルタに入れて計算する"), this);
  m_apply->setObjectName(QStringLiteral("ApplyAddedAl"));
  m_apply->setEnabled(false);
  match->addWidget(m_apply, 3, 0, 1, 3);
  columns->addStretch();
  connect(m_measuredHvl1, &QLineEdit::returnPressed, this, &SpectrumWindow::findAddedAl);
  connect(find, &QPushButton::clicked, this, &SpectrumWindow::findAddedAl);
  // A filter found for other boxes or another HVL1 is not offered: any change of either clears it.
  connect(m_measuredHvl1, &QLineEdit::textChanged, this, &SpectrumWindow::forgetAddedAl);
  connect(m_apply, &QPushButton::clicked, this, &SpectrumWindow::applyAddedAl);
  if (!m_air) {
    m_measuredHvl1->setEnabled(false);
    find->setEnabled(false);
  }

  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  m_saveCsv = new QPushButton(QCoreApplication::translate("SpectrumWindow", "スペクトルを CSV で保存..."), this);
  m_saveCsv->setObjectName(QStringLiteral("SaveSpectrumCsv"));
  auto* close = new QPushButton(QCoreApplication::translate("SpectrumWindow", "閉じる"), this);
  close->setObjectName(QStringLiteral("Close"));
  buttons->addWidget(m_saveCsv);
  buttons->addStretch();
  buttons->addWidget(close);
  connect(m_saveCsv, &QPushButton::clicked, this, &SpectrumWindow::saveSpectrumCsv);
  connect(close, &QPushButton::clicked, this, &QWidget::hide);

  m_commands = new CommandMenu(this, m_plot);
  m_commands->add("SaveSpectrumCsvAction", QCoreApplication::translate("SpectrumWindow", "スペクトルを CSV で保存..."), QKeySequence(Qt::CTRL | Qt::Key_S),
                  [this] { saveSpectrumCsv(); }, [this] { return m_form1.actions().last().has_value(); });

  MainActions& actions = form1.actions();
  connect(&actions, &MainActions::lastCalculationChanged, this, &SpectrumWindow::refresh);
  connect(&actions, &MainActions::inputsEdited, this, &SpectrumWindow::showReport);
  connect(&actions, &MainActions::inputsEdited, this, &SpectrumWindow::forgetAddedAl);
  connect(&actions, &MainActions::lastCalculationChanged, this, &SpectrumWindow::forgetAddedAl);
  refresh();
}

void SpectrumWindow::setAirKerma(double airKerma_mGy) { m_airKerma->setText(QString::number(airKerma_mGy, 'g', 6)); }

void SpectrumWindow::showInFront() {
  refresh();
  show();
  raise();
  activateWindow();
}

void SpectrumWindow::setNote(QLabel* label, const QString& text, bool warning) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, warning ? QColor(200, 0, 0) : QColor(Qt::black));
  label->setPalette(p);
  label->setText(text);
}

void SpectrumWindow::refresh() {
  evaluate();
  showReport();
}

void SpectrumWindow::evaluate() {
  m_report.reset();
  m_kermaProblem.clear();
  const std::optional<LastCalculation>& last = m_form1.actions().last();
  if (!last) return;
  Beam beam = last->beam;
  const QString kerma = m_airKerma->text();
  if (!kerma.trimmed().isEmpty()) {
    // The air kerma as the command line's --air-kerma reads it.
    BeamTexts texts;
    texts[Input::AirKerma] = kerma.toStdString();
    const BeamResolution resolved = ResolveBeam(texts);
    if (resolved.ok()) {
      beam.airKerma_mGy = resolved.beam.airKerma_mGy;
    } else {
      m_kermaProblem = QCoreApplication::translate("SpectrumWindow", "空気カーマは mGy の数値で入力してください");
    }
  }
  const AirCoefficients* air = m_air ? &*m_air : nullptr;
  BeamReport report;
  // The design's BSF for the skin dose, as --bsf-method design (the window shows the design's number).
  const PointSourceTables* pointSource = m_form1.pointSourceTables();
  Outcome outcome = EvaluateBeam(beam, m_form1.calculator().Tables(), air, report, pointSource, BsfMethod::Design);
  if (!outcome.ok() && beam.airKerma_mGy) {
    m_kermaProblem = MessageText(outcome).trimmed();
    beam.airKerma_mGy.reset();
    outcome = EvaluateBeam(beam, m_form1.calculator().Tables(), air, report, pointSource, BsfMethod::Design);
  }
  if (outcome.ok()) m_report = report;
}

void SpectrumWindow::showReport() {
  const MainActions& actions = m_form1.actions();
  const std::optional<LastCalculation>& last = actions.last();
  m_saveCsv->setEnabled(last.has_value());
  const QList<QLabel*> values = {m_hvl1, m_hvl2, m_meanEnergy, m_centralBsf, m_pointSourceBsf, m_ratio, m_skinDose, m_skinDoseBsf};
  if (!last || !m_report) {
    m_plot->clearCurves();
    for (QLabel* l : values) l->clear();
    m_conditions->clear();
    setNote(m_state,
            QCoreApplication::translate("SpectrumWindow",
                                        "まだ計算していません。主画面で「この条件で計算する」を押すと表示されます。"),
            false);
    return;
  }
  const BeamCalculation& calculation = m_report->calculation;
  m_plot->setCurves(calculation.Spectrum, calculation.Central.DoseWeight, calculation.BinVoltage);
  const QString none = QStringLiteral("—");
  if (const auto& q = m_report->quality) {
    m_hvl1->setText(Fixed(q->Hvl1_mmAl, 3));
    m_hvl2->setText(Fixed(q->Hvl2_mmAl, 3));
    m_meanEnergy->setText(Fixed(q->MeanEnergy_keV, 2));
  } else {
    for (QLabel* l : {m_hvl1, m_hvl2, m_meanEnergy}) l->setText(none);
  }
  m_centralBsf->setText(QString::fromStdString(calculation.CentralBsfText));
  const std::optional<double>& pointSourceBsf = m_report->pointSource.CentralBsfPointSource;
  m_pointSourceBsf->setText(pointSourceBsf ? Fixed(*pointSourceBsf, 3) : none);
  const SkinDose& dose = m_report->skinDose;
  m_ratio->setText(dose.SkinAirMuEnRatio ? Fixed(*dose.SkinAirMuEnRatio, 4) : none);
  m_skinDose->setText(dose.EntranceSkinDose_mGy ? Fixed(*dose.EntranceSkinDose_mGy, 3) : QString());
  if (!dose.SkinAirMuEnRatio) {
    m_skinDoseBsf->clear();
  } else if (m_report->bsfMethodUsed == BsfMethod::PointSource) {
    m_skinDoseBsf->setText(QCoreApplication::translate("SpectrumWindow", "（点線源モデルのBSF %1 を使用）").arg(Fixed(m_report->OutputBsf(), 3)));
  } else {
    m_skinDoseBsf->setText(QCoreApplication::translate("SpectrumWindow", "（線束中心におけるBSF %1 を使用）").arg(QString::fromStdString(calculation.CentralBsfText)));
  }
  m_conditions->setText(actions.resultLine());
  QString state;
  bool warning = false;
  if (actions.inputsChangedSinceLast()) {
    state = QCoreApplication::translate(
        "SpectrumWindow", "主画面の入力が最後の計算から変わっています。表示は最後の計算の結果です（「この条件で計算する」で更新）。");
    warning = true;
  } else {
    state = QCoreApplication::translate("SpectrumWindow", "主画面の最後の計算の結果です。");
  }
  if (!m_air) {
    state += QStringLiteral("\n") + m_airProblem;
    warning = true;
  }
  if (!m_kermaProblem.isEmpty()) {
    state += QStringLiteral("\n") + m_kermaProblem;
    warning = true;
  }
  if (!pointSourceBsf) state += QStringLiteral("\n") + pointSourceAbsence();
  setNote(m_state, state, warning);
}

QString SpectrumWindow::pointSourceAbsence() const {
  const PointSourceTables* table = m_form1.pointSourceTables();
  if (!table) {
    return QCoreApplication::translate("SpectrumWindow", "データフォルダに %1 がないため、点線源モデルのBSFは表示できません。")
        .arg(QString::fromLatin1(kPointSourceFileName));
  }
  const double fsd = m_report->calculation.beam.settings.FocusSurfaceDistance;
  if (!table->Fsd_cm.empty() && fsd < table->Fsd_cm.front()) {
    return QCoreApplication::translate("SpectrumWindow", "焦点-入射表面間距離 %1 cm が点線源の表の最短距離 %2 cm より短いため、点線源モデルのBSFは表示できません。")
        .arg(QString::number(fsd, 'g', 6), QString::number(table->Fsd_cm.front(), 'g', 6));
  }
  return QCoreApplication::translate("SpectrumWindow", "点線源モデルのBSFは表示できません（%1）。")
      .arg(QString::fromStdString(m_report->pointSource.absentBecause));
}

void SpectrumWindow::findAddedAl() {
  m_found_mm.reset();
  m_apply->setEnabled(false);
  if (!m_air) return;
  // The main window's boxes as they are now, the measured HVL1 in place of the added aluminium:
  // the command line's --hvl1 case.
  BeamTexts texts = m_form1.actions().textsNow();
  texts[Input::AddedAl].reset();
  texts[Input::Hvl1] = m_measuredHvl1->text().toStdString();
  const BeamResolution resolved = ResolveBeam(texts);
  const DataTables& tables = m_form1.calculator().Tables();
  BeamCalculation found;
  const Outcome outcome = resolved.ok() ? CalculateBeam(resolved.beam, tables, &*m_air, found) : Outcome{};
  if (resolved.ok() && outcome.ok() && found.FoundAddedAl_cm) {
    m_found_mm = 10 * *found.FoundAddedAl_cm;
    setNote(m_foundAl,
            QCoreApplication::translate("SpectrumWindow", "付加フィルタ (アルミ) %1 mm").arg(Fixed(*m_found_mm, 3)), false);
    m_apply->setEnabled(true);
    return;
  }
  if (!resolved.ok()) {
    // The only text here the resolver can refuse is the measured HVL1 (the boxes are the window's).
    setNote(m_foundAl, QCoreApplication::translate("SpectrumWindow", "実測 HVL1 は mm Al の数値で入力してください"), true);
    return;
  }
  if (outcome.refusal != Refusal::Hvl1Unusable) {
    setNote(m_foundAl, MessageText(outcome).trimmed(), true);
    return;
  }
  // Out of reach: the core says what the model reaches with no added aluminium and with the most searched.
  if (const std::optional<Hvl1Reach>& reach = outcome.hvl1Reach) {
    setNote(m_foundAl,
            QCoreApplication::translate(
                "SpectrumWindow", "付加フィルタ 0〜%1 mm では HVL1 %2 mm Al になりません（この条件の HVL1 は %3〜%4 mm Al）。")
                .arg(QString::number(10 * kMaxAddedAlForHvl1_cm), QString::number(reach->target_mmAl, 'g', 6),
                     Fixed(reach->withNoAddedAl_mmAl, 3), Fixed(reach->withMostAddedAl_mmAl, 3)),
            true);
  } else {
    setNote(m_foundAl, MessageText(outcome).trimmed(), true);
  }
}

void SpectrumWindow::forgetAddedAl() {
  if (!m_found_mm && m_foundAl->text().isEmpty()) return;
  m_found_mm.reset();
  m_apply->setEnabled(false);
  setNote(m_foundAl, QCoreApplication::translate("SpectrumWindow", "入力が変わりました。「付加フィルタを求める」で求め直してください。"), false);
}

void SpectrumWindow::applyAddedAl() {
  if (!m_found_mm) return;
  const QString found = Fixed(*m_found_mm, 3);
  auto* text3 = m_form1.findChild<QLineEdit*>(QStringLiteral("Text3"));
  text3->setText(found);  // the box changes: the filter found is forgotten
  m_form1.calculate();
  setNote(m_foundAl, QCoreApplication::translate("SpectrumWindow", "付加フィルタ (アルミ) に %1 mm を入れて計算しました").arg(found), false);
}

QByteArray SpectrumWindow::spectrumCsv() const {
  std::ostringstream out;
  WriteSpectrumCsv(out, m_form1.calculator().Spectrum(), m_form1.calculator().Central().DoseWeight);
  return QByteArray::fromStdString(out.str());
}

bool SpectrumWindow::saveSpectrumCsv() {
  if (!m_form1.actions().last()) return false;
  const QString path =
      m_chooseFile(this, QCoreApplication::translate("SpectrumWindow", "スペクトルを CSV で保存"), QStringLiteral("spectrum.csv"), QCoreApplication::translate("SpectrumWindow", "CSV ファイル (*.csv)"));
  if (path.isEmpty()) return false;
  return WriteFileOrWarn(this, path, spectrumCsv());
}

}  // namespace dbsf::ui
