#include "MainActions.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>

#include "AboutWindow.h"
#if DBSF_HAVE_RDSR
#include "DoseReportWindow.h"
#endif
#include "Form1.h"
#include "SpectrumWindow.h"

namespace dbsf::ui {

namespace {
QString Number(double value) { return QString::number(value, 'g', 6); }
}  // namespace

MainActions::MainActions(Form1& form1) : QObject(&form1), m_form1(form1) {
  m_commands = new CommandMenu(&form1, &form1);
  m_commands->add("CopyResult", QCoreApplication::translate("MainActions", "BSF と条件をコピー"),
                  QKeySequence(Qt::CTRL | Qt::Key_C), [this] { copyResult(); },
                  [this] { return m_last.has_value(); });
  m_commands->addSeparator();
  m_commands->add("SpectrumWindow", QCoreApplication::translate("MainActions", "スペクトルと線質..."),
                  QKeySequence(Qt::Key_F3), [this] { showSpectrumWindow(); });
#if DBSF_HAVE_RDSR
  m_commands->add("OpenDoseReport", QCoreApplication::translate("MainActions", "線量レポートを開く..."),
                  QKeySequence(Qt::CTRL | Qt::Key_O), [this] { chooseDoseReport(); });
  form1.setAcceptDrops(true);
  form1.installEventFilter(this);
#endif
  m_commands->addSeparator();
  m_commands->add("About", QCoreApplication::translate("MainActions", "このプログラムについて..."),
                  QKeySequence(Qt::Key_F1), [this] { showAbout(); });

  connect(&form1, &Form1::calculated, this, &MainActions::recordCalculation);
  for (const BoxInfo& info : Boxes()) connect(form1.boxEdit(info.box), &QLineEdit::textChanged, this, &MainActions::inputsEdited);
  for (QRadioButton* option : form1.waveformOptions()) connect(option, &QRadioButton::toggled, this, &MainActions::inputsEdited);
  for (QRadioButton* option : form1.fieldOptions()) connect(option, &QRadioButton::toggled, this, &MainActions::inputsEdited);
}

MainActions::~MainActions() = default;

LastCalculation MainActions::current() const {
  LastCalculation now;
  now.settings = m_form1.calculator().Settings();
  for (std::size_t k = 0; k < Boxes().size(); ++k) now.boxTexts[k] = m_form1.boxEdit(Boxes()[k].box)->text();
  for (int k = 0; k < 3; ++k) {
    if (m_form1.waveformOptions()[static_cast<std::size_t>(k)]->isChecked()) now.waveformOption = k;
  }
  for (int k = 0; k < 4; ++k) {
    if (m_form1.fieldOptions()[static_cast<std::size_t>(k)]->isChecked()) now.fieldOption = k;
  }
  return now;
}

bool MainActions::inputsChangedSinceLast() const {
  if (!m_last) return false;
  const LastCalculation now = current();
  return now.boxTexts != m_last->boxTexts || now.waveformOption != m_last->waveformOption ||
         now.fieldOption != m_last->fieldOption;
}

BeamTexts MainActions::textsNow() const {
  const LastCalculation now = current();
  BeamTexts texts;
  for (std::size_t k = 0; k < Boxes().size(); ++k) texts[Boxes()[k].box] = now.boxTexts[k].toStdString();
  texts[Input::Waveform] = std::to_string(now.waveformOption + 1);
  texts[Input::Field] = std::to_string(static_cast<int>(kFieldOptions[static_cast<std::size_t>(now.fieldOption)]));
  return texts;
}

void MainActions::recordCalculation() {
  LastCalculation last = current();
  // The calculation's own field: HalfFieldMm is 5 x the full side in cm.
  last.fullSide_cm = m_form1.calculator().HalfFieldMm().value_or(0) / 5;
  last.beam = m_form1.calculator().BeamFor(FieldOptionFromSide(last.fullSide_cm).value_or(FieldOption::Option6));
  last.centralBsfText = QString::fromStdString(m_form1.calculator().CentralBsfText());
  m_last = last;
  emit lastCalculationChanged();
}

QString MainActions::resultLine() const {
  if (!m_last) return QString();
  const CalculationSettings& s = m_last->settings;
  const QString side = Number(m_last->fullSide_cm);
  return QCoreApplication::translate(
             "MainActions",
             "線束中心におけるBSF %1（%2 kV、ターゲット角度 %3 度、固有フィルタ %4 mm Al、付加フィルタ %5 mm Al + %6 mm "
             "Cu、%7、照射野 %8 × %8 cm、焦点-入射表面間距離 %9 cm）")
      .arg(m_last->centralBsfText, Number(s.TubeVoltage), Number(s.TargetAngle), Number(10 * s.InherentAl),
           Number(10 * s.AddedAl), Number(10 * s.AddedCu), WaveformName(s.Rectification), side,
           Number(s.FocusSurfaceDistance));
}

void MainActions::copyResult() {
  const QString line = resultLine();
  if (!line.isEmpty()) QGuiApplication::clipboard()->setText(line);
}

SpectrumWindow& MainActions::spectrumWindow() {
  if (!m_spectrum) m_spectrum = std::make_unique<SpectrumWindow>(m_form1);
  return *m_spectrum;
}

void MainActions::showSpectrumWindow() { spectrumWindow().showInFront(); }

AboutWindow& MainActions::aboutWindow() {
  if (!m_about) m_about = std::make_unique<AboutWindow>(m_form1.dataDirectory());
  return *m_about;
}

bool MainActions::eventFilter(QObject* watched, QEvent* event) {
#if DBSF_HAVE_RDSR
  // A file dropped on the main window is opened as a dose report.
  if (watched == &m_form1 && (event->type() == QEvent::DragEnter || event->type() == QEvent::Drop)) {
    auto* drop = static_cast<QDropEvent*>(event);
    // Several files dropped together are opened together.
    const QList<QUrl> urls = drop->mimeData() ? drop->mimeData()->urls() : QList<QUrl>();
    QStringList paths;
    for (const QUrl& url : urls) {
      if (!url.isLocalFile()) return false;
      paths << url.toLocalFile();
    }
    if (paths.isEmpty()) return false;
    drop->acceptProposedAction();
    if (event->type() == QEvent::Drop) openDoseReports(paths);
    return true;
  }
#endif
  return QObject::eventFilter(watched, event);
}

#if DBSF_HAVE_RDSR
DoseReportWindow& MainActions::doseReportWindow() {
  if (!m_doseReport) m_doseReport = std::make_unique<DoseReportWindow>(m_form1);
  return *m_doseReport;
}

void MainActions::chooseDoseReport() {
  const QStringList paths =
      m_chooseOpen(&m_form1, QCoreApplication::translate("MainActions", "線量レポートを開く"),
                   QCoreApplication::translate("MainActions", "線量レポート (*.dcm *.DCM *.sr *.SR);;すべてのファイル (*)"));
  if (!paths.isEmpty()) openDoseReports(paths);
}

bool MainActions::openDoseReports(const QStringList& paths) {
  DoseReportWindow& window = doseReportWindow();
  window.showInFront();  // the reading's progress, then the reports or why a file is not one
  // Nothing here after the reading: the main window may have been closed for good meanwhile.
  return window.openFiles(paths);
}
#endif

void MainActions::showAbout() {
  AboutWindow& about = aboutWindow();
  about.show();
  about.raise();
  about.activateWindow();
}

}  // namespace dbsf::ui
