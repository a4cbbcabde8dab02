#include "DoseReportWindow.h"

#include <cmath>
#include <string_view>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Controls.h"
#include "DoseReportTable.h"
#include "DoseReportTexts.h"
#include "EventPhysics.h"
#include "Form1.h"
#include "MainActions.h"
#include "NumberText.h"
#include "ResultCsv.h"
#include "SpectrumWindow.h"

namespace dbsf::ui {

namespace {

std::string CsvText(const rdsr::Cell& cell) {
  switch (cell.kind) {
    case rdsr::Cell::Kind::Text: return CsvCell(cell.text);
    case rdsr::Cell::Kind::Number: return FullPrecision(cell.number);
    case rdsr::Cell::Kind::Empty: return "";
  }
  return "";
}

QString ShownText(const rdsr::Cell& cell) {
  switch (cell.kind) {
    case rdsr::Cell::Kind::Text: return QString::fromStdString(cell.text);
    case rdsr::Cell::Kind::Number: return QString::number(cell.number, 'g', 6);
    case rdsr::Cell::Kind::Empty: return QString();
  }
  return QString();
}

QString Number(double value) { return QString::number(value, 'g', 6); }

QString PlaneText(const std::optional<rdsr::Plane>& plane) {
  if (!plane) return QCoreApplication::translate("DoseReportWindow", "全体");
  return QString::fromLatin1(rdsr::PlaneName(*plane));
}

// A field of the settings: empty gives `fallback` (nullopt for an optional field), else the
// number by the box rule; a text that is not a number is refused.
std::optional<std::optional<double>> FieldValue(const QLineEdit* edit, std::optional<double> fallback) {
  const QString text = edit->text().trimmed();
  if (text.isEmpty()) return std::optional<std::optional<double>>(fallback);
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return std::optional<std::optional<double>>(value);
}

}  // namespace

std::string DoseReportCsv(const std::string& file, const rdsr::ReportResult& result) {
  std::string out;
  bool first = true;
  for (const rdsr::EventColumn& column : rdsr::EventColumns()) {
    if (!first) out += ',';
    out += column.name;
    first = false;
  }
  out += '\n';
  for (const rdsr::EventResult& event : result.events) {
    first = true;
    for (const rdsr::EventColumn& column : rdsr::EventColumns()) {
      if (!first) out += ',';
      out += CsvText(column.value(file, event));
      first = false;
    }
    out += '\n';
  }
  return out;
}

DoseReportWindow::DoseReportWindow(Form1& form1) : QWidget(nullptr, Qt::Window), m_form1(form1) {
  setObjectName(QStringLiteral("DoseReportWindow"));
  setWindowTitle(QCoreApplication::translate("DoseReportWindow", "線量レポート"));
  setFont(MeiryoFont(9.75));
  if (const Status status = LoadAirCoefficients(form1.dataDirectory(), m_air); !status.ok()) m_air.reset();

  auto* layout = new QVBoxLayout(this);
  m_source = new QLabel(this);
  m_source->setObjectName(QStringLiteral("Source"));
  m_source->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(m_source);

  // The settings the report does not carry, the window's defaults at first.
  const rdsr::DoseReportSettings defaults = rdsr::DefaultDoseReportSettings();
  auto* settings = new QHBoxLayout;
  layout->addLayout(settings);
  auto* left = new QFormLayout;
  auto* right = new QFormLayout;
  settings->addLayout(left);
  settings->addSpacing(24);
  settings->addLayout(right);
  settings->addStretch();
  const auto edit = [this](const char* name, const QString& text) {
    auto* e = new QLineEdit(text, this);
    e->setObjectName(QString::fromLatin1(name));
    e->setFixedWidth(80);
    e->setAlignment(Qt::AlignCenter);
    connect(e, &QLineEdit::editingFinished, this, &DoseReportWindow::recompute);
    return e;
  };
  m_skinPlane = new QComboBox(this);
  m_skinPlane->setObjectName(QStringLiteral("SkinPlane"));
  m_skinPlane->addItem(QCoreApplication::translate("DoseReportWindow", "基準点（Dose (RP) の点）"));
  m_skinPlane->addItem(QCoreApplication::translate("DoseReportWindow", "寝台面 + 支持台の厚さ"));
  m_skinPlane->addItem(QCoreApplication::translate("DoseReportWindow", "固定の焦点-皮膚間距離"));
  left->addRow(QCoreApplication::translate("DoseReportWindow", "皮膚面"), m_skinPlane);
  m_supportOffset = edit("SupportOffset", Number(defaults.patientSupportOffset_cm));
  left->addRow(QCoreApplication::translate("DoseReportWindow", "寝台面から皮膚まで (cm)"), m_supportOffset);
  m_fixedFsd = edit("FixedFsd", QString());
  left->addRow(QCoreApplication::translate("DoseReportWindow", "固定の焦点-皮膚間距離 (cm)"), m_fixedFsd);
  m_targetAngle = edit("TargetAngle", Number(defaults.targetAngle_deg));
  right->addRow(QCoreApplication::translate("DoseReportWindow", "ターゲット角度 (度)"), m_targetAngle);
  m_inherentAl = edit("InherentAl", Number(defaults.inherentAl_mm));
  right->addRow(QCoreApplication::translate("DoseReportWindow", "固有フィルタ (mm Al)"), m_inherentAl);
  m_waveform = new QComboBox(this);
  m_waveform->setObjectName(QStringLiteral("Waveform"));
  m_waveform->addItem(QCoreApplication::translate("Form1", "定電圧・インバータ"));
  m_waveform->addItem(QCoreApplication::translate("Form1", "三相12ピーク"));
  m_waveform->addItem(QCoreApplication::translate("Form1", "単相全波"));
  m_waveform->setCurrentIndex(defaults.waveform - 1);
  right->addRow(QCoreApplication::translate("DoseReportWindow", "高電圧波形"), m_waveform);
  m_tableTransmission = edit("TableTransmission", Number(defaults.tableTransmission));
  right->addRow(QCoreApplication::translate("DoseReportWindow", "寝台・マットの透過率"), m_tableTransmission);
  connect(m_skinPlane, &QComboBox::currentIndexChanged, this, &DoseReportWindow::recompute);
  connect(m_waveform, &QComboBox::currentIndexChanged, this, &DoseReportWindow::recompute);

  m_state = new QLabel(this);
  m_state->setObjectName(QStringLiteral("State"));
  m_state->setWordWrap(true);
  layout->addWidget(m_state);

  m_events = new QTableWidget(this);
  m_events->setObjectName(QStringLiteral("Events"));
  m_events->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_events->setSelectionMode(QAbstractItemView::SingleSelection);
  m_events->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_events->setMinimumSize(960, 320);
  layout->addWidget(m_events, 1);

  m_totals = new QTableWidget(this);
  m_totals->setObjectName(QStringLiteral("Totals"));
  m_totals->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_totals->setMinimumHeight(120);
  layout->addWidget(m_totals);

  m_notes = new QLabel(this);
  m_notes->setObjectName(QStringLiteral("Notes"));
  m_notes->setWordWrap(true);
  layout->addWidget(m_notes);

  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  m_load = new QPushButton(QCoreApplication::translate("DoseReportWindow", "選択した照射を主画面で計算する"), this);
  m_load->setObjectName(QStringLiteral("LoadEvent"));
  m_save = new QPushButton(QCoreApplication::translate("DoseReportWindow", "CSV で保存..."), this);
  m_save->setObjectName(QStringLiteral("SaveCsv"));
  auto* close = new QPushButton(QCoreApplication::translate("SpectrumWindow", "閉じる"), this);
  close->setObjectName(QStringLiteral("Close"));
  buttons->addWidget(m_load);
  buttons->addStretch();
  buttons->addWidget(m_save);
  buttons->addWidget(close);
  connect(m_load, &QPushButton::clicked, this, &DoseReportWindow::loadSelectedEvent);
  connect(m_save, &QPushButton::clicked, this, &DoseReportWindow::saveCsv);
  connect(close, &QPushButton::clicked, this, &QWidget::hide);
  connect(m_events, &QTableWidget::itemSelectionChanged, this,
          [this] { m_load->setEnabled(m_result && !m_events->selectedItems().isEmpty()); });

  m_commands = new CommandMenu(this, m_events);
  m_commands->add("SaveDoseReportCsv", QCoreApplication::translate("DoseReportWindow", "CSV で保存..."),
                  QKeySequence(Qt::CTRL | Qt::Key_S), [this] { saveCsv(); }, [this] { return m_result.has_value(); });
  m_commands->add("LoadEventAction", QCoreApplication::translate("DoseReportWindow", "選択した照射を主画面で計算する"),
                  QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { loadSelectedEvent(); },
                  [this] { return m_result && !m_events->selectedItems().isEmpty(); });
  m_load->setEnabled(false);
  m_save->setEnabled(false);
  resize(1100, 640);
}

void DoseReportWindow::showInFront() {
  show();
  raise();
  activateWindow();
}

bool DoseReportWindow::openFile(const QString& path) {
  const std::string file = path.toStdString();
  rdsr::ReadResult read = rdsr::ReadDoseReport(file);
  if (!read.ok()) {
    m_report.reset();
    m_result.reset();
    m_path.clear();
    fillTables();
    m_source->setText(QDir::toNativeSeparators(path));
    QPalette p = m_state->palette();
    p.setColor(QPalette::WindowText, QColor(200, 0, 0));
    m_state->setPalette(p);
    m_state->setText(QCoreApplication::translate("DoseReportWindow", "線量レポートとして読めません: %1")
                         .arg(QString::fromStdString(read.error)));
    return false;
  }
  m_path = file;
  m_report = std::move(*read.report);
  const rdsr::Device& d = m_report->device;
  m_source->setText(QStringLiteral("%1 — %2 %3").arg(QDir::toNativeSeparators(path), QString::fromStdString(d.manufacturer),
                                                     QString::fromStdString(d.model)));
  setWindowTitle(QCoreApplication::translate("DoseReportWindow", "線量レポート") + QStringLiteral(" — ") +
                 QFileInfo(path).fileName());
  recompute();
  return true;
}

std::optional<rdsr::DoseReportSettings> DoseReportWindow::settingsFromFields(QString* problem) const {
  rdsr::DoseReportSettings s = rdsr::DefaultDoseReportSettings();
  const auto read = [&](const QLineEdit* e, std::optional<double> fallback, const QString& what) {
    const auto value = FieldValue(e, fallback);
    if (!value && problem) *problem = QCoreApplication::translate("DoseReportWindow", "%1 が数値ではありません").arg(what);
    return value;
  };
  const auto offset = read(m_supportOffset, s.patientSupportOffset_cm, QCoreApplication::translate("DoseReportWindow", "寝台面から皮膚まで"));
  const auto fsd = read(m_fixedFsd, std::nullopt, QCoreApplication::translate("DoseReportWindow", "固定の焦点-皮膚間距離"));
  const auto angle = read(m_targetAngle, s.targetAngle_deg, QCoreApplication::translate("DoseReportWindow", "ターゲット角度"));
  const auto inherent = read(m_inherentAl, s.inherentAl_mm, QCoreApplication::translate("DoseReportWindow", "固有フィルタ"));
  const auto transmission = read(m_tableTransmission, s.tableTransmission, QCoreApplication::translate("DoseReportWindow", "寝台・マットの透過率"));
  if (!offset || !fsd || !angle || !inherent || !transmission) return std::nullopt;
  s.skinPlane = m_skinPlane->currentIndex() == 1   ? rdsr::SkinPlane::TablePlane
                : m_skinPlane->currentIndex() == 2 ? rdsr::SkinPlane::FixedFsd
                                                   : rdsr::SkinPlane::ReferencePoint;
  s.patientSupportOffset_cm = offset->value_or(0);
  s.fixedFsd_cm = *fsd;
  s.targetAngle_deg = angle->value_or(s.targetAngle_deg);
  s.inherentAl_mm = inherent->value_or(s.inherentAl_mm);
  s.waveform = static_cast<std::int16_t>(m_waveform->currentIndex() + 1);
  s.tableTransmission = transmission->value_or(1);
  if (!(s.tableTransmission > 0 && s.tableTransmission <= 1)) {
    if (problem) *problem = QCoreApplication::translate("DoseReportWindow", "寝台・マットの透過率は 0 より大きく 1 以下にしてください");
    return std::nullopt;
  }
  if (s.skinPlane == rdsr::SkinPlane::FixedFsd && !s.fixedFsd_cm) {
    if (problem) *problem = QCoreApplication::translate("DoseReportWindow", "固定の焦点-皮膚間距離を入力してください");
    return std::nullopt;
  }
  return s;
}

void DoseReportWindow::recompute() {
  if (!m_report) return;
  QString problem;
  const std::optional<rdsr::DoseReportSettings> settings = settingsFromFields(&problem);
  QPalette p = m_state->palette();
  if (!settings) {
    p.setColor(QPalette::WindowText, QColor(200, 0, 0));
    m_state->setPalette(p);
    m_state->setText(problem);
    return;
  }
  const AirCoefficients* air = m_air ? &*m_air : nullptr;
  m_result = rdsr::ComputeReport(*m_report, *settings, rdsr::CalculatorOver(m_form1.calculator().Tables(), air));
  const int notComputed = m_result->notComputed();
  p.setColor(QPalette::WindowText, notComputed ? QColor(200, 0, 0) : QColor(Qt::black));
  m_state->setPalette(p);
  m_state->setText(notComputed ? QCoreApplication::translate("DoseReportWindow", "%1 件の照射のうち %2 件は計算できません（error 列に理由）")
                                     .arg(m_result->events.size())
                                     .arg(notComputed)
                               : QCoreApplication::translate("DoseReportWindow", "%1 件の照射をすべて計算しました")
                                     .arg(m_result->events.size()));
  QStringList notes;
  for (const std::string& n : rdsr::ReportNotes(*settings, m_result->events)) notes << ReportNoteText(n);
  for (const std::string& t : m_report->tolerated) notes << ToleratedText(t);
  for (const rdsr::Flag& f : m_report->flags) notes << FlagShownText(f);
  m_notes->setText(notes.join(QStringLiteral("\n")));
  fillTables();
}

void DoseReportWindow::fillTables() {
  const auto& columns = rdsr::EventColumns();
  m_events->clear();
  m_totals->clear();
  m_save->setEnabled(m_result.has_value());
  m_load->setEnabled(false);
  if (!m_result) {
    m_events->setRowCount(0);
    m_totals->setRowCount(0);
    return;
  }
  m_events->setColumnCount(static_cast<int>(columns.size()));
  QStringList headers;
  for (const rdsr::EventColumn& c : columns) headers << QString::fromLatin1(c.name);
  m_events->setHorizontalHeaderLabels(headers);
  m_events->setRowCount(static_cast<int>(m_result->events.size()));
  for (int row = 0; row < m_events->rowCount(); ++row) {
    const rdsr::EventResult& event = m_result->events[row];
    for (int col = 0; col < static_cast<int>(columns.size()); ++col) {
      const rdsr::Cell cell = columns[col].value(m_path, event);
      // The flags in the program's language; the CSV keeps the core's English.
      const bool flags = std::string_view(columns[col].name) == "flags";
      auto* item = new QTableWidgetItem(flags ? FlagsShownText(rdsr::AllFlags(event)) : ShownText(cell));
      // The cell as the CSV holds it, for the export and for anyone who needs every digit.
      item->setData(Qt::UserRole, QString::fromStdString(CsvText(cell)));
      if (cell.kind == rdsr::Cell::Kind::Number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (!event.computed()) item->setBackground(QColor(255, 225, 225));
      m_events->setItem(row, col, item);
    }
  }
  m_events->resizeColumnsToContents();

  const QStringList totalHeaders = {
      QCoreApplication::translate("DoseReportWindow", "照射面"),
      QCoreApplication::translate("DoseReportWindow", "照射数"),
      QCoreApplication::translate("DoseReportWindow", "計算できた照射"),
      QCoreApplication::translate("DoseReportWindow", "Dose (RP) の和 (Gy)"),
      QCoreApplication::translate("DoseReportWindow", "DAP の和 (Gy·m²)"),
      QCoreApplication::translate("DoseReportWindow", "入射皮膚線量の和 (Gy)"),
      QCoreApplication::translate("DoseReportWindow", "装置の Dose (RP) 合計 (Gy)"),
      QCoreApplication::translate("DoseReportWindow", "装置の DAP 合計 (Gy·m²)"),
  };
  m_totals->setColumnCount(static_cast<int>(totalHeaders.size()));
  m_totals->setHorizontalHeaderLabels(totalHeaders);
  m_totals->setRowCount(static_cast<int>(m_result->totals.size()));
  for (int row = 0; row < m_totals->rowCount(); ++row) {
    const rdsr::DoseTotals& t = m_result->totals[row];
    const auto optional = [](const std::optional<double>& v) { return v ? Number(*v) : QString(); };
    const QStringList cells = {PlaneText(t.plane),          QString::number(t.events),
                               QString::number(t.computed), Number(t.doseRp_Gy),
                               Number(t.dap_Gym2),          Number(t.entranceSkinDoseSum_Gy),
                               optional(t.reportedDoseRpTotal_Gy), optional(t.reportedDapTotal_Gym2)};
    for (int col = 0; col < cells.size(); ++col) m_totals->setItem(row, col, new QTableWidgetItem(cells[col]));
  }
  m_totals->resizeColumnsToContents();
}

QByteArray DoseReportWindow::csv() const {
  if (!m_result) return QByteArray();
  return QByteArray::fromStdString(DoseReportCsv(m_path, *m_result));
}

bool DoseReportWindow::saveCsv() {
  if (!m_result) return false;
  const QString path = m_chooseFile(this, QCoreApplication::translate("DoseReportWindow", "線量レポートを CSV で保存"),
                                    QFileInfo(QString::fromStdString(m_path)).completeBaseName() + QStringLiteral(".csv"),
                                    QCoreApplication::translate("MapActions", "CSV ファイル (*.csv)"));
  if (path.isEmpty()) return false;
  return WriteFileOrWarn(this, path, csv());
}

bool DoseReportWindow::loadSelectedEvent() {
  if (!m_result) return false;
  const QList<QTableWidgetItem*> selected = m_events->selectedItems();
  if (selected.isEmpty()) return false;
  const rdsr::EventResult& event = m_result->events[selected.front()->row()];
  if (!event.beam.beamComplete) {
    m_state->setText(QCoreApplication::translate("DoseReportWindow", "この照射は計算できないため主画面に読み込めません"));
    return false;
  }
  const Beam beam = rdsr::BeamOf(event.beam);
  const CalculationSettings& s = beam.settings;
  const auto box = [this](const char* name, double value) {
    m_form1.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(Number(value));
  };
  box("Text1", s.TargetAngle);
  box("Text2", 10 * s.InherentAl);
  box("Text3", 10 * s.AddedAl);
  box("Text4", 10 * s.AddedCu);
  box("Text5", s.TubeVoltage);
  box("Text8", s.FocusReceptorDistance);
  box("Text9", s.FocusSurfaceDistance);
  box("Text23", s.SubjectThickness);
  constexpr const char* waveforms[] = {"Option1", "Option2", "Option3"};
  m_form1.findChild<QRadioButton*>(QString::fromLatin1(waveforms[std::clamp<int>(s.Rectification, 1, 3) - 1]))->click();
  // The main window has the four square fields: the one nearest in area to the event's rectangle.
  const double side = std::sqrt(beam.field.width_cm * beam.field.height_cm);
  constexpr std::pair<const char*, double> squares[] = {{"Option4", 10}, {"Option5", 20}, {"Option6", 30}, {"Option7", 40}};
  const auto* nearest = &squares[0];
  for (const auto& sq : squares) {
    if (std::fabs(sq.second - side) < std::fabs(nearest->second - side)) nearest = &sq;
  }
  m_form1.findChild<QRadioButton*>(QString::fromLatin1(nearest->first))->click();
  if (beam.airKerma_mGy) {
    SpectrumWindow& spectrum = m_form1.actions().spectrumWindow();
    spectrum.findChild<QLineEdit*>(QStringLiteral("AirKerma"))->setText(Number(*beam.airKerma_mGy));
  }
  m_form1.calculate();
  if (beam.field.width_cm != nearest->second || beam.field.height_cm != nearest->second) {
    // The main window shows the square's BSF; the note under it names the event's own field and
    // the BSF the table computed for it.
    const std::optional<double>& bsf = event.physics.centralBsf;
    const QString width = QString::fromStdString(FormatFixed(beam.field.width_cm, 1));
    const QString height = QString::fromStdString(FormatFixed(beam.field.height_cm, 1));
    const QString bsfText = bsf ? QString::fromStdString(FormatFixed(*bsf, 3)) : QStringLiteral("—");
    m_form1.setResultNote(
        QCoreApplication::translate("DoseReportWindow", "照射野 %1 × %2 cm の BSF は %3").arg(width, height, bsfText),
        QCoreApplication::translate("DoseReportWindow",
                                    "線量レポートの表の、この照射の照射野 %1 × %2 cm での BSF は %3 です。主画面の結果は最も近い正方形 %4 × %4 cm のものです。")
            .arg(width, height, bsfText, Number(nearest->second)));
  }
  m_state->setText(QCoreApplication::translate("DoseReportWindow",
                                               "照射 %1 を主画面で計算しました（照射野 %2 × %3 cm は主画面の %4 × %4 cm として）")
                       .arg(QString::fromStdString(event.event.uid), Number(beam.field.width_cm),
                            Number(beam.field.height_cm), Number(nearest->second)));
  return true;
}

}  // namespace dbsf::ui
