// The dose-report window: the irradiation events of an X-ray radiation dose report in a table (the
// columns of dbsf-cli --rdsr, flags and errors included), the totals per acquisition plane, the
// skin plane and the tube settings the report does not carry as editable fields (every change
// computes the report again), the events as CSV (the file dbsf-cli --rdsr writes), and a button
// that loads the selected event's beam into the main window.
#pragma once

#include <optional>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include "AirCoefficients.h"
#include "CommandMenu.h"
#include "DoseReport.h"
#include "EventBeam.h"
#include "FileChoice.h"

namespace dbsf::ui {

class Form1;

// The CSV the command line writes for one report read from `file`: the header, then one line per
// event.
std::string DoseReportCsv(const std::string& file, const rdsr::ReportResult& result);

class DoseReportWindow : public QWidget {
  Q_OBJECT
 public:
  explicit DoseReportWindow(Form1& form1);

  // Reads the report and shows it; false (the window says why) when it is not a readable dose report.
  bool openFile(const QString& path);
  void showInFront();

  // The settings fields read into the settings of a run; nullopt (and the cause) for a field that
  // is not a number.
  std::optional<rdsr::DoseReportSettings> settingsFromFields(QString* problem) const;
  void recompute();

  const std::optional<rdsr::ReportResult>& result() const { return m_result; }
  QTableWidget* events() const { return m_events; }
  QTableWidget* totals() const { return m_totals; }
  QByteArray csv() const;
  bool saveCsv();
  // Puts the selected event's beam into the main window's boxes and options and calculates; the
  // event's incident air kerma goes into the spectrum window's air-kerma box.
  bool loadSelectedEvent();

  CommandMenu& commands() const { return *m_commands; }
  void setSaveFileChooser(SaveFileChooser chooser) { m_chooseFile = std::move(chooser); }

 private:
  void fillTables();

  Form1& m_form1;
  std::optional<AirCoefficients> m_air;
  std::string m_path;  // the report's file as opened
  std::optional<rdsr::DoseReport> m_report;
  std::optional<rdsr::ReportResult> m_result;
  QLabel* m_source = nullptr;
  QLabel* m_state = nullptr;
  QLabel* m_summary = nullptr;  // how many events were computed, and on which fields
  QComboBox* m_skinPlane = nullptr;
  QLineEdit* m_supportOffset = nullptr;
  QLineEdit* m_fixedFsd = nullptr;
  QLineEdit* m_targetAngle = nullptr;
  QLineEdit* m_inherentAl = nullptr;
  QComboBox* m_waveform = nullptr;
  QLineEdit* m_tableTransmission = nullptr;
  QTableWidget* m_events = nullptr;
  QTableWidget* m_totals = nullptr;
  QLabel* m_notes = nullptr;
  QPushButton* m_load = nullptr;
  QPushButton* m_save = nullptr;
  CommandMenu* m_commands = nullptr;
  SaveFileChooser m_chooseFile = DefaultSaveFileChooser();
};

}  // namespace dbsf::ui
