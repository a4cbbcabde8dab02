#include "DoseReportWindow.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <QCoreApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QGuiApplication>
#include <QVBoxLayout>

#include "Controls.h"
#include "DoseReportColumns.h"
#include "DoseReportTable.h"
#include "DoseReportTexts.h"
#include "EventPhysics.h"
#include "Form1.h"
#include "MainActions.h"
#include "NumberText.h"
#include "ReportSkinMap.h"
#include "ResultCsv.h"
#include "SpectrumWindow.h"

namespace dbsf::ui {

namespace {

using rdsr::CsvText;

QString Number(double value) { return QString::number(value, 'g', 6); }

// The window's preferred size, what it leaves for the window manager's frame, and the widest a
// column of the events table starts.
constexpr QSize kPreferredSize(1100, 700);
constexpr QSize kFrameAllowance(16, 40);
constexpr int kWidestColumn = 320;

// The event rows of one report as the command line writes them.
std::string EventRowsCsv(const std::string& file, const rdsr::ReportResult& result) {
  std::string out;
  for (const rdsr::EventResult& event : result.events) {
    bool first = true;
    for (const rdsr::EventColumn& column : rdsr::EventColumns()) {
      if (!first) out += ',';
      out += CsvText(column.value(file, event));
      first = false;
    }
    out += '\n';
  }
  return out;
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
  out += EventRowsCsv(file, result);
  return out;
}

DoseReportWindow::DoseReportWindow(Form1& form1) : QWidget(nullptr, Qt::Window), m_form1(form1) {
  setObjectName(QStringLiteral("DoseReportWindow"));
  setWindowTitle(QCoreApplication::translate("DoseReportWindow", "線量レポート"));
  setFont(MeiryoFont(9.75));
  if (const Status status = LoadAirCoefficients(form1.dataDirectory(), m_air); !status.ok()) m_air.reset();

  auto* layout = new QVBoxLayout(this);
  // Tight margins and rows: on a laptop screen every pixel of height goes to the events table.
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(4);
  m_source = new QLabel(this);
  m_source->setObjectName(QStringLiteral("Source"));
  m_source->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long path must not widen the window; the whole text is in the tooltip.
  m_source->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(m_source);

  // The settings the report does not carry, the window's defaults at first.
  const rdsr::DoseReportSettings defaults = rdsr::DefaultDoseReportSettings();
  auto* settings = new QHBoxLayout;
  layout->addLayout(settings);
  auto* left = new QFormLayout;
  auto* right = new QFormLayout;
  left->setVerticalSpacing(2);
  right->setVerticalSpacing(2);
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
  m_tableTransmission = edit("TableTransmission", defaults.tableTransmission ? Number(*defaults.tableTransmission) : QString());
  m_tableTransmission->setPlaceholderText(QCoreApplication::translate("DoseReportWindow", "空欄: 照射方向から計算"));
  right->addRow(QCoreApplication::translate("DoseReportWindow", "寝台・マットの透過率"), m_tableTransmission);
  connect(m_skinPlane, &QComboBox::currentIndexChanged, this, &DoseReportWindow::recompute);
  connect(m_waveform, &QComboBox::currentIndexChanged, this, &DoseReportWindow::recompute);

  m_state = new QLabel(this);
  m_state->setObjectName(QStringLiteral("State"));
  m_state->setWordWrap(true);
  layout->addWidget(m_state);
  m_summary = new QLabel(this);
  m_summary->setObjectName(QStringLiteral("ReportSummary"));
  m_summary->setWordWrap(true);
  layout->addWidget(m_summary);
  // While the reports are read: how far, and the way to stop. Hidden otherwise.
  auto* progress = new QHBoxLayout;
  layout->addLayout(progress);
  m_readProgress = new QProgressBar(this);
  m_readProgress->setObjectName(QStringLiteral("ReadProgress"));
  m_readProgress->hide();
  m_cancelRead = new QPushButton(QCoreApplication::translate("DoseReportWindow", "キャンセル"), this);
  m_cancelRead->setObjectName(QStringLiteral("CancelRead"));
  m_cancelRead->hide();
  progress->addWidget(m_readProgress, 1);
  progress->addWidget(m_cancelRead);
  connect(m_cancelRead, &QPushButton::clicked, this, &DoseReportWindow::cancelReading);

  // The events, the totals and the reading notes share the room left, in a splitter the user can
  // move; the events take what the others do not need.
  // The pages: the tables, and the skin-dose map. Their tabs sit at the foot, beside the buttons, as
  // a spreadsheet's sheets do: a row of tabs on top would cost the events table its third row on a
  // laptop screen.
  m_pages = new QStackedWidget(this);
  m_pages->setObjectName(QStringLiteral("Pages"));
  m_tabs = new QTabBar(this);
  m_tabs->setObjectName(QStringLiteral("Tabs"));
  m_tabs->setShape(QTabBar::RoundedSouth);
  m_tabs->setDrawBase(false);
  m_tabs->setExpanding(false);
  auto* tables = m_tables = new QSplitter(Qt::Vertical, m_pages);
  tables->setObjectName(QStringLiteral("Tables"));
  tables->setChildrenCollapsible(false);
  m_events = new QTableWidget(tables);
  m_events->setObjectName(QStringLiteral("Events"));
  m_events->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_events->setSelectionMode(QAbstractItemView::SingleSelection);
  m_events->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_events->setMinimumHeight(108);  // the header and three rows
  m_events->setWordWrap(false);
  m_events->verticalHeader()->hide();  // the event number is a column of its own
  m_events->verticalHeader()->setDefaultSectionSize(m_events->fontMetrics().height() + 6);
  m_totals = new QTableWidget(tables);
  m_totals->setObjectName(QStringLiteral("Totals"));
  m_totals->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_totals->setMinimumHeight(56);
  m_totals->setWordWrap(false);
  m_totals->verticalHeader()->hide();
  m_totals->verticalHeader()->setDefaultSectionSize(m_totals->fontMetrics().height() + 6);
  tables->addWidget(m_events);
  tables->addWidget(m_totals);
  m_pages->addWidget(tables);
  m_tabs->addTab(QCoreApplication::translate("DoseReportWindow", "照射"));
  m_skinMap = new SkinMapTab(
      m_pages,
      [this](const rdsr::ReportSkinSettings& skin, QString* why) { return skinMapOf(skin, why); },
      [this](const QString& caption, const QString& suggested, const QString& filter) {
        return m_chooseFile(this, caption, suggested, filter);
      });
  m_pages->addWidget(m_skinMap);
  m_tabs->addTab(QCoreApplication::translate("DoseReportWindow", "皮膚線量マップ"));
  connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
  layout->addWidget(m_pages, 1);
  connect(tables, &QSplitter::splitterMoved, this, [this] { m_splitterMoved = true; });

  // The reading notes: a panel that scrolls, so that many notes never grow the window, and that
  // folds away by its button beside the window's buttons.
  m_notesToggle = new QToolButton(this);
  m_notesToggle->setObjectName(QStringLiteral("NotesToggle"));
  m_notesToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  m_notesToggle->setAutoRaise(true);
  m_notesToggle->setCheckable(true);
  m_notesToggle->setChecked(true);
  m_notesToggle->setArrowType(Qt::DownArrow);
  m_notesArea = new QScrollArea(tables);
  m_notesArea->setObjectName(QStringLiteral("NotesArea"));
  m_notesArea->setWidgetResizable(true);
  m_notesArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_notesArea->setMinimumHeight(40);
  m_notes = new QLabel;
  m_notes->setObjectName(QStringLiteral("Notes"));
  m_notes->setWordWrap(true);
  m_notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_notes->setContentsMargins(4, 2, 4, 2);
  m_notesArea->setWidget(m_notes);
  tables->addWidget(m_notesArea);
  tables->setStretchFactor(0, 6);
  tables->setStretchFactor(1, 2);
  tables->setStretchFactor(2, 1);
  connect(m_notesToggle, &QToolButton::toggled, this, [this](bool shown) {
    m_notesArea->setVisible(shown);
    m_notesToggle->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
  });
  setNotes({});

  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  m_load = new QPushButton(QCoreApplication::translate("DoseReportWindow", "選択した照射を主画面で計算する"), this);
  m_load->setObjectName(QStringLiteral("LoadEvent"));
  m_save = new QPushButton(QCoreApplication::translate("DoseReportWindow", "CSV で保存..."), this);
  m_save->setObjectName(QStringLiteral("SaveCsv"));
  auto* close = new QPushButton(QCoreApplication::translate("SpectrumWindow", "閉じる"), this);
  close->setObjectName(QStringLiteral("Close"));
  buttons->addWidget(m_tabs, 0, Qt::AlignTop);
  buttons->addWidget(m_notesToggle);
  buttons->addWidget(m_load);
  buttons->addStretch();
  buttons->addWidget(m_save);
  buttons->addWidget(close);
  connect(m_load, &QPushButton::clicked, this, &DoseReportWindow::loadSelectedEvent);
  connect(m_save, &QPushButton::clicked, this, &DoseReportWindow::saveCsv);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  connect(m_events, &QTableWidget::itemSelectionChanged, this,
          [this] { m_load->setEnabled(anyResult() && !m_events->selectedItems().isEmpty()); });

  m_commands = new CommandMenu(this, m_events);
  m_commands->add("SaveDoseReportCsv", QCoreApplication::translate("DoseReportWindow", "CSV で保存..."),
                  QKeySequence(Qt::CTRL | Qt::Key_S), [this] { saveCsv(); }, [this] { return anyResult(); });
  m_commands->add("LoadEventAction", QCoreApplication::translate("DoseReportWindow", "選択した照射を主画面で計算する"),
                  QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { loadSelectedEvent(); },
                  [this] { return anyResult() && !m_events->selectedItems().isEmpty(); });
  m_load->setEnabled(false);
  m_save->setEnabled(false);
  resize(kPreferredSize);
}

QSize DoseReportWindow::sizeFor(const QRect& available) const {
  // The title bar and frame of the window manager lie outside the window's own size.
  const QSize room(available.width() - kFrameAllowance.width(), available.height() - kFrameAllowance.height());
  return kPreferredSize.boundedTo(room).expandedTo(minimumSizeHint());
}

void DoseReportWindow::showInFront() {
  if (!m_sized) {
    const QScreen* screen = m_form1.screen() ? m_form1.screen() : QGuiApplication::primaryScreen();
    if (screen) resize(sizeFor(screen->availableGeometry()));
    m_sized = true;
    fitTotalsPane();
  }
  show();
  raise();
  activateWindow();
}

void DoseReportWindow::setState(const QString& text, bool warning) {
  QPalette p = m_state->palette();
  p.setColor(QPalette::WindowText, warning ? QColor(200, 0, 0) : QColor(Qt::black));
  m_state->setPalette(p);
  m_state->setText(text);
}

void DoseReportWindow::setNotes(const QStringList& notes) {
  m_notes->setText(notes.join(QStringLiteral("\n")));
  m_notesToggle->setText(QCoreApplication::translate("DoseReportWindow", "読み取りの注記（%1 件）").arg(notes.size()));
  m_notesToggle->setEnabled(!notes.isEmpty());
  m_notesArea->verticalScrollBar()->setValue(0);
}

bool DoseReportWindow::anyResult() const {
  for (const OpenReport& r : m_reports) {
    if (r.result) return true;
  }
  return false;
}

bool DoseReportWindow::openFiles(const QStringList& paths) {
  QString problem;
  const std::optional<rdsr::DoseReportSettings> settings = settingsFromFields(&problem);
  DoseReportReading reading(paths, settings, m_form1.calculator().Tables(), m_air, m_form1.pointSourceTables());
  std::optional<ReadingOutcome> outcome = runReading(reading, paths);
  if (!outcome) return false;
  if (!outcome->cancelled && !outcome->reports.empty() && !settings) {
    m_reports = std::move(outcome->reports);
    m_unreadable = outcome->unreadable;
    showOpened(paths);
    recompute();  // says which field is not a number
    return true;
  }
  return showOutcome(std::move(*outcome), paths, settings);
}

std::optional<ReadingOutcome> DoseReportWindow::runReading(DoseReportReading& reading, const QStringList& paths) {
  // A later reading takes the window over from one under way.
  if (m_reading) m_reading->cancel();
  const QPointer<DoseReportWindow> alive(this);
  const int opening = ++m_readings;
  m_reading = &reading;
  m_underWay.push_back(&reading);
  m_readingPaths = paths;
  showReadingStarted(reading);
  showOpened(paths);  // the files being read
  connect(&reading, &DoseReportReading::progressed, this, [this, opening](int done, int file, bool computing) {
    if (opening == m_readings) showProgress(done, file, computing);
  });
  QEventLoop loop;
  connect(&reading, &DoseReportReading::finished, &loop, &QEventLoop::quit);
  reading.start();
  loop.exec();
  // The loop also ends when the program quits under it: what still runs is stopped and waited for
  // (a reading that has ended gives what it read).
  ReadingOutcome outcome = reading.finish();
  if (!alive) return std::nullopt;  // the window is gone; its destructor waited for the reading
  std::erase(m_underWay, &reading);
  if (m_reading == &reading) m_reading = nullptr;
  if (opening != m_readings) return std::nullopt;  // a later reading has the window
  showReadingEnded();
  return outcome;
}

bool DoseReportWindow::showOutcome(ReadingOutcome outcome, const QStringList& paths,
                                   const std::optional<rdsr::DoseReportSettings>& settings) {
  if (outcome.cancelled) {
    showNothing(QCoreApplication::translate("DoseReportWindow", "線量レポートの読み取りを取り消しました"), true);
    return false;
  }
  m_reports = std::move(outcome.reports);
  showOpened(paths);
  if (m_reports.empty()) {
    showNothing(QCoreApplication::translate("DoseReportWindow", "線量レポートとして読めません: %1").arg(outcome.unreadable.join(QStringLiteral("; "))), true);
    return false;
  }
  m_unreadable = outcome.unreadable;
  showResults(*settings);
  return true;
}

void DoseReportWindow::cancelReading() {
  if (m_reading) m_reading->cancel();
}

void DoseReportWindow::closeEvent(QCloseEvent* event) {
  cancelReading();
  QWidget::closeEvent(event);
}

DoseReportWindow::~DoseReportWindow() {
  // The readings' threads use the main window's tables: they end before the window does.
  for (DoseReportReading* reading : m_underWay) reading->finish();
}

void DoseReportWindow::showNothing(const QString& state, bool warning) {
  m_reports.clear();
  m_unreadable.clear();
  fillTables();
  m_skinMap->invalidate();
  setNotes({});
  m_summary->clear();
  setState(state, warning);
}

void DoseReportWindow::setFieldsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{m_skinPlane, m_supportOffset, m_fixedFsd, m_targetAngle, m_inherentAl,
                                                    m_waveform, m_tableTransmission, m_pages, m_tabs}) {
    w->setEnabled(enabled);
  }
}

void DoseReportWindow::showReadingStarted(const DoseReportReading& reading) {
  showNothing(QString(), false);
  m_readProgress->setRange(0, std::max(reading.steps(), 1));
  m_readProgress->setValue(0);
  m_readProgress->show();
  m_cancelRead->show();
  setFieldsEnabled(false);
  showProgress(reading.computesOnly() ? 1 : 0, 0, reading.computesOnly());
}

void DoseReportWindow::showProgress(int done, int file, bool computing) {
  m_readProgress->setValue(done);
  if (done >= m_readProgress->maximum() || file < 0 || file >= m_readingPaths.size()) return;
  const QString name = QFileInfo(m_readingPaths[file]).fileName();
  const QString text = computing ? QCoreApplication::translate("DoseReportWindow", "線量を計算しています（%1 / %2）: %3")
                                 : QCoreApplication::translate("DoseReportWindow", "線量レポートを読み取っています（%1 / %2）: %3");
  setState(text.arg(file + 1).arg(m_readingPaths.size()).arg(name), false);
}

void DoseReportWindow::showReadingEnded() {
  m_readProgress->hide();
  m_cancelRead->hide();
  setFieldsEnabled(true);
}

void DoseReportWindow::showOpened(const QStringList& paths) {
  QStringList names;
  for (const OpenReport& open : m_reports) names << QFileInfo(QString::fromStdString(open.path)).fileName();
  if (m_reports.size() == 1) {
    const rdsr::Device& d = m_reports.front().report.device;
    m_source->setText(QStringLiteral("%1 — %2 %3").arg(QDir::toNativeSeparators(QString::fromStdString(m_reports.front().path)),
                                                       QString::fromStdString(d.manufacturer), QString::fromStdString(d.model)));
    setWindowTitle(QCoreApplication::translate("DoseReportWindow", "線量レポート") + QStringLiteral(" — ") + names.front());
  } else if (m_reports.size() > 1) {
    m_source->setText(QCoreApplication::translate("DoseReportWindow", "線量レポート %1 件: %2").arg(m_reports.size()).arg(names.join(QStringLiteral(", "))));
    setWindowTitle(QCoreApplication::translate("DoseReportWindow", "線量レポート") + QStringLiteral(" — ") +
                   QCoreApplication::translate("DoseReportWindow", "%1 件").arg(m_reports.size()));
  } else {
    QStringList shown;
    for (const QString& p : paths) shown << QDir::toNativeSeparators(p);
    m_source->setText(shown.join(QStringLiteral(", ")));
    setWindowTitle(QCoreApplication::translate("DoseReportWindow", "線量レポート"));
  }
  m_source->setToolTip(m_source->text());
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
  s.tableTransmission = *transmission;  // empty: modelled where the beam direction is known
  if (s.tableTransmission && !(*s.tableTransmission > 0 && *s.tableTransmission <= 1)) {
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
  if (m_reading || m_reports.empty()) return;
  QString problem;
  const std::optional<rdsr::DoseReportSettings> settings = settingsFromFields(&problem);
  if (!settings) {
    setState(problem, true);
    m_summary->clear();
    return;
  }
  // The reports read are computed again on the reading's thread, as they were first.
  QStringList paths;
  for (const OpenReport& open : m_reports) paths << QString::fromStdString(open.path);
  const QStringList unreadable = m_unreadable;
  DoseReportReading reading(std::exchange(m_reports, {}), *settings, m_form1.calculator().Tables(), m_air,
                            m_form1.pointSourceTables());
  std::optional<ReadingOutcome> outcome = runReading(reading, paths);
  if (!outcome) return;
  outcome->unreadable = unreadable;  // of the opening
  showOutcome(std::move(*outcome), paths, settings);
}

void DoseReportWindow::showResults(const rdsr::DoseReportSettings& settings) {
  std::size_t events = 0;
  int notComputed = 0;
  QStringList notes;
  const bool several = m_reports.size() > 1;
  for (const OpenReport& open : m_reports) {
    events += open.result->events.size();
    notComputed += open.result->notComputed();
    // The notes of every report, each once; what one report's reading tolerated or flagged, with its file.
    for (const rdsr::ReportNote& n : rdsr::ReportNotes(settings, open.result->events)) {
      const QString text = ReportNoteText(n);
      if (!notes.contains(text)) notes << text;
    }
  }
  QStringList summaries;  // one line per report
  for (const OpenReport& open : m_reports) {
    const QString file = several ? QFileInfo(QString::fromStdString(open.path)).fileName() + QStringLiteral(": ") : QString();
    summaries << file + SummaryShownText(rdsr::SummariseReport(open.result->events));
    for (const std::string& t : open.report.tolerated) notes << file + ToleratedText(t);
    for (const rdsr::Flag& f : open.report.flags) notes << file + FlagShownText(f);
  }
  setNotes(notes);
  m_summary->setText(summaries.join(QStringLiteral("\n")));
  QString state = notComputed ? QCoreApplication::translate("DoseReportWindow", "%1 件の照射のうち %2 件は計算できません（「計算できない理由」の列）")
                                    .arg(events)
                                    .arg(notComputed)
                              : QCoreApplication::translate("DoseReportWindow", "%1 件の照射をすべて計算しました").arg(events);
  if (!m_unreadable.isEmpty()) {
    state += QStringLiteral("\n") + QCoreApplication::translate("DoseReportWindow", "線量レポートとして読めません: %1").arg(m_unreadable.join(QStringLiteral("; ")));
  }
  setState(state, notComputed > 0 || !m_unreadable.isEmpty());
  fillTables();
  m_skinMap->invalidate();
}

std::optional<rdsr::ReportSkinMap> DoseReportWindow::skinMapOf(const rdsr::ReportSkinSettings& skin, QString* why) const {
  // As dbsf-cli --skin-map maps one report: the first one read (the others are named).
  const OpenReport* open = nullptr;
  for (const OpenReport& r : m_reports) {
    if (r.result) {
      open = &r;
      break;
    }
  }
  QString problem;
  const std::optional<rdsr::DoseReportSettings> settings = settingsFromFields(&problem);
  if (!open || !settings) {
    if (why) *why = open ? problem : QCoreApplication::translate("DoseReportWindow", "計算した線量レポートがありません");
    return std::nullopt;
  }
  if (m_reports.size() > 1 && why) {
    *why = QCoreApplication::translate("SkinMapTab", "最初の線量レポート %1 のマップです")
               .arg(QFileInfo(QString::fromStdString(open->path)).fileName());
  }
  const AirCoefficients* air = m_air ? &*m_air : nullptr;
  return rdsr::SkinMapOfReport(*open->result, *settings, skin, m_form1.calculator().Tables(), air);
}

std::optional<std::pair<std::size_t, std::size_t>> DoseReportWindow::eventOfRow(int row) const {
  if (row < 0) return std::nullopt;
  std::size_t left = static_cast<std::size_t>(row);
  for (std::size_t r = 0; r < m_reports.size(); ++r) {
    if (!m_reports[r].result) continue;
    const std::size_t n = m_reports[r].result->events.size();
    if (left < n) return std::pair(r, left);
    left -= n;
  }
  return std::nullopt;
}

void DoseReportWindow::fillTables() {
  m_events->clear();
  m_save->setEnabled(anyResult());
  m_load->setEnabled(false);
  const std::vector<ShownEventColumn> columns = ShownEventColumns(m_reports.size() > 1);
  int rows = 0;
  for (const OpenReport& open : m_reports) rows += open.result ? static_cast<int>(open.result->events.size()) : 0;
  if (!anyResult()) rows = 0;
  m_events->setRowCount(rows);
  m_events->setColumnCount(rows ? static_cast<int>(columns.size()) : 0);
  if (rows) {
    QStringList headers;
    for (const ShownEventColumn& c : columns) headers << c.header;
    m_events->setHorizontalHeaderLabels(headers);
    for (int c = 0; c < m_events->columnCount(); ++c) {
      m_events->horizontalHeaderItem(c)->setData(Qt::UserRole, QString::fromStdString(columns[c].key));
    }
  }
  // The command line's column behind each shown one, where there is one.
  std::vector<const rdsr::EventColumn*> core(columns.size(), nullptr);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    for (const rdsr::EventColumn& column : rdsr::EventColumns()) {
      if (columns[c].key == column.name) core[c] = &column;
    }
  }
  int row = 0;
  for (const OpenReport& open : m_reports) {
    if (!open.result) continue;
    for (const rdsr::EventResult& event : open.result->events) {
      const QString reason = ShownReason(event);
      for (int col = 0; col < static_cast<int>(columns.size()); ++col) {
        bool number = false;
        auto* item = new QTableWidgetItem(ShownEventCell(columns[col], open.path, event, &number));
        if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The cell as the CSV holds it, for anyone who needs every digit.
        if (core[col]) item->setData(Qt::UserRole, QString::fromStdString(CsvText(core[col]->value(open.path, event))));
        if (!event.computed()) {
          item->setBackground(QColor(255, 225, 225));
          item->setToolTip(reason);
        }
        m_events->setItem(row, col, item);
      }
      ++row;
    }
  }
  m_events->resizeColumnsToContents();
  // A long reason or flag list stays within a readable width; the whole text is in its tooltip.
  for (int c = 0; c < m_events->columnCount(); ++c) {
    if (m_events->columnWidth(c) > kWidestColumn) m_events->setColumnWidth(c, kWidestColumn);
  }
  for (int r = 0; r < m_events->rowCount(); ++r) {
    for (int c = 0; c < m_events->columnCount(); ++c) {
      QTableWidgetItem* item = m_events->item(r, c);
      if (item->toolTip().isEmpty() && m_events->fontMetrics().horizontalAdvance(item->text()) > kWidestColumn - 8) {
        item->setToolTip(item->text());
      }
    }
  }
  // Each opening starts at the first event and the first column.
  m_events->scrollToTop();
  m_events->horizontalScrollBar()->setValue(0);
  fillTotals();
}

void DoseReportWindow::fillTotals() {
  m_totals->clear();
  m_totals->setRowCount(0);
  m_totals->setColumnCount(0);
  if (!anyResult()) return;
  const bool several = m_reports.size() > 1;
  QStringList headers;
  if (several) headers << QCoreApplication::translate("DoseReportWindow", "ファイル");
  headers << QCoreApplication::translate("DoseReportWindow", "照射面")
          << QCoreApplication::translate("DoseReportWindow", "計算できた照射")
          << QCoreApplication::translate("DoseReportWindow", "Dose (RP) の和 (mGy)")
          << QCoreApplication::translate("DoseReportWindow", "DAP の和 (Gy·cm²)")
          << QCoreApplication::translate("DoseReportWindow", "入射皮膚線量の和 (mGy)")
          << QCoreApplication::translate("DoseReportWindow", "装置の Dose (RP) 合計 (mGy)")
          << QCoreApplication::translate("DoseReportWindow", "装置の DAP 合計 (Gy·cm²)");
  m_totals->setColumnCount(static_cast<int>(headers.size()));
  m_totals->setHorizontalHeaderLabels(headers);
  for (const OpenReport& open : m_reports) {
    if (!open.result) continue;
    for (const rdsr::DoseTotals& t : open.result->totals) {
      // How many of the plane's events carry each quantity: a sum of none is not a sum of 0.
      int withDoseRp = 0, withDap = 0;
      for (const rdsr::EventResult& e : open.result->events) {
        if (t.plane && e.event.plane != *t.plane) continue;
        withDoseRp += e.event.doseRp_Gy.has_value();
        withDap += e.event.dap_Gym2.has_value();
      }
      const auto sum = [&](double value, int count, int decimals) {
        if (count == 0) return QStringLiteral("—");
        const QString shown = QString::fromStdString(FormatFixed(value, decimals));
        return count == t.events ? shown : QStringLiteral("%1 (%2 / %3)").arg(shown).arg(count).arg(t.events);
      };
      const auto scaled = [](const std::optional<double>& v, double scale) {
        return v ? std::optional<double>(*v * scale) : std::nullopt;
      };
      QStringList cells;
      if (several) cells << QFileInfo(QString::fromStdString(open.path)).fileName();
      cells << (t.plane ? ShownPlane(*t.plane) : QCoreApplication::translate("DoseReportWindow", "全体"))
            << QCoreApplication::translate("DoseReportWindow", "%1 / %2").arg(t.computed).arg(t.events)
            << sum(1000 * t.doseRp_Gy, withDoseRp, 3) << sum(1e4 * t.dap_Gym2, withDap, 3)
            << sum(1000 * t.entranceSkinDoseSum_Gy.value_or(0.0), t.withSkinDose, 3)
            << FixedOrDash(scaled(t.reportedDoseRpTotal_Gy, 1000), 3) << FixedOrDash(scaled(t.reportedDapTotal_Gym2, 1e4), 3);
      const int row = m_totals->rowCount();
      m_totals->insertRow(row);
      for (int col = 0; col < cells.size(); ++col) {
        auto* item = new QTableWidgetItem(cells[col]);
        if (col >= (several ? 2 : 1)) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_totals->setItem(row, col, item);
      }
    }
  }
  m_totals->resizeColumnsToContents();
  m_totals->scrollToTop();
  m_totals->horizontalScrollBar()->setValue(0);
  fitTotalsPane();
}

void DoseReportWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!m_splitterMoved) fitTotalsPane();  // the user's own division stays
}

void DoseReportWindow::fitTotalsPane() {
  // The totals pane as tall as its rows need, up to a third of the tables' room.
  if (layout()) layout()->activate();
  QList<int> sizes = m_tables->sizes();
  const int total = sizes[0] + sizes[1];
  const int wanted = m_totals->horizontalHeader()->sizeHint().height() +
                     m_totals->rowCount() * m_totals->verticalHeader()->defaultSectionSize() +
                     m_totals->horizontalScrollBar()->sizeHint().height() + 2 * m_totals->frameWidth();
  if (total > 0) {
    sizes[1] = std::clamp(wanted, m_totals->minimumHeight(), std::max(m_totals->minimumHeight(), total / 3));
    sizes[0] = total - sizes[1];
    m_tables->setSizes(sizes);
  }
}

QByteArray DoseReportWindow::csv() const {
  if (!anyResult()) return QByteArray();
  // What dbsf-cli --rdsr writes for the same files: one header, then each report's events in turn.
  std::string out;
  for (const OpenReport& open : m_reports) {
    if (!open.result) continue;
    out += out.empty() ? DoseReportCsv(open.path, *open.result) : EventRowsCsv(open.path, *open.result);
  }
  return QByteArray::fromStdString(out);
}

bool DoseReportWindow::saveCsv() {
  if (!anyResult()) return false;
  const QString suggested = m_reports.size() == 1
                                ? QFileInfo(QString::fromStdString(m_reports.front().path)).completeBaseName() + QStringLiteral(".csv")
                                : QStringLiteral("dose-reports.csv");
  const QString path = m_chooseFile(this, QCoreApplication::translate("DoseReportWindow", "線量レポートを CSV で保存"), suggested,
                                    QCoreApplication::translate("MapActions", "CSV ファイル (*.csv)"));
  if (path.isEmpty()) return false;
  return WriteFileOrWarn(this, path, csv());
}

bool DoseReportWindow::loadSelectedEvent() {
  const QList<QTableWidgetItem*> selected = m_events->selectedItems();
  if (selected.isEmpty()) return false;
  const auto at = eventOfRow(selected.front()->row());
  if (!at) return false;
  const rdsr::EventResult& event = m_reports[at->first].result->events[at->second];
  if (!event.beam.beamComplete) {
    m_state->setText(QCoreApplication::translate("DoseReportWindow", "この照射は計算できないため主画面に読み込めません"));
    return false;
  }
  // The main window has the four square fields: the one nearest in area to the event's rectangle.
  const Beam& beam = event.beam.beam;
  const double side = FullSideOf(m_form1.loadBeam(beam));
  m_form1.calculate();
  if (beam.field.width_cm != side || beam.field.height_cm != side) {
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
            .arg(width, height, bsfText, Number(side)));
  }
  m_state->setText(QCoreApplication::translate("DoseReportWindow",
                                               "照射 %1 を主画面で計算しました（照射野 %2 × %3 cm は主画面の %4 × %4 cm として）")
                       .arg(QString::fromStdString(event.event.uid), Number(beam.field.width_cm),
                            Number(beam.field.height_cm), Number(side)));
  return true;
}

}  // namespace dbsf::ui
