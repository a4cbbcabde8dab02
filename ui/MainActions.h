// The main window's added commands, from its context menu and by shortcut: copying the beam-centre
// BSF with its settings as one line (Ctrl+C while no box has the focus), the spectrum and
// beam-quality window (F3), a dose report (Ctrl+O, or a file dropped on the window) and About (F1). Also keeps what the last calculation was done with, so
// that the added windows can show it and say when the boxes have changed since.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>

#include "Beam.h"
#include "Calculator.h"
#include "CommandMenu.h"
#include "FileChoice.h"

namespace dbsf::ui {

class Form1;
class SpectrumWindow;
class AboutWindow;
class DoseReportWindow;

// The inputs of one calculation that passed: the committed settings, the field, the box texts and
// options as they stood, and the result as Label68 shows it.
struct LastCalculation {
  Beam beam;                        // the beam the calculation computed
  CalculationSettings settings{};
  double fullSide_cm = 0;
  std::array<QString, 8> boxTexts;  // in the order of Boxes()
  int waveformOption = 0;           // 0..2: Option1..Option3
  int fieldOption = 0;              // 0..3: Option4..Option7
  QString centralBsfText;
};

class MainActions : public QObject {
  Q_OBJECT
 public:
  explicit MainActions(Form1& form1);
  ~MainActions() override;

  CommandMenu& commands() const { return *m_commands; }

  const std::optional<LastCalculation>& last() const { return m_last; }
  // The boxes and options of the main window now, in the form of LastCalculation.
  LastCalculation current() const;
  // True when a box text or an option differs from those of the last calculation.
  bool inputsChangedSinceLast() const;
  // The main window's boxes and options now as the texts of a beam (every box, the waveform code,
  // the field side), for the core's resolver.
  BeamTexts textsNow() const;

  // "線束中心におけるBSF 1.346（75 kV、…）": the result and the settings it was computed with; empty
  // before the first calculation.
  QString resultLine() const;
  void copyResult();

  SpectrumWindow& spectrumWindow();  // created, hidden, at the first use
  SpectrumWindow* spectrumWindowIfAny() const { return m_spectrum.get(); }
  void showSpectrumWindow();
  AboutWindow& aboutWindow();
  void showAbout();

#if DBSF_HAVE_RDSR
  DoseReportWindow& doseReportWindow();  // created, hidden, at the first use
  DoseReportWindow* doseReportWindowIfAny() const { return m_doseReport.get(); }
  // Asks for dose reports (one or several) and shows them; dropped files go straight to
  // openDoseReports. False when none could be read.
  void chooseDoseReport();
  bool openDoseReports(const QStringList& paths);
  bool openDoseReport(const QString& path) { return openDoseReports({path}); }
  void setOpenFileChooser(OpenFileChooser chooser) { m_chooseOpen = std::move(chooser); }
#endif

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void lastCalculationChanged();
  void inputsEdited();  // a box text or an option of the main window changed

 private:
  void recordCalculation();

  Form1& m_form1;
  CommandMenu* m_commands = nullptr;
  std::optional<LastCalculation> m_last;
  std::unique_ptr<SpectrumWindow> m_spectrum;
  std::unique_ptr<AboutWindow> m_about;
#if DBSF_HAVE_RDSR
  std::unique_ptr<DoseReportWindow> m_doseReport;
  OpenFileChooser m_chooseOpen = DefaultOpenFileChooser();
#endif
};

}  // namespace dbsf::ui
