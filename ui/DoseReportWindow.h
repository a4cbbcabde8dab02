// The dose-report window: the irradiation events of one or more X-ray radiation dose reports in one
// table (in the order a physicist reads them: event, time, type, plane, kVp, the reason an event
// has no number, filters, HVL1, field, FSD, BSF, skin dose, then every further column of
// dbsf-cli --rdsr), the totals per report and acquisition plane, the skin plane and the tube
// settings the reports do not carry as editable fields (every change computes the reports again),
// the reading notes in a scrollable panel that folds away, the events as CSV (the file
// dbsf-cli --rdsr writes for the same files), and a button that loads the selected event's beam into
// the main window. It fits a laptop screen: the table takes the room the rest leaves.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QStringList>
#include <QTableWidget>
#include <QToolButton>
#include <QWidget>

#include "AirCoefficients.h"
#include "CommandMenu.h"
#include "DoseReport.h"
#include "DoseReportReading.h"
#include "EventBeam.h"
#include "FileChoice.h"
#include "SkinMapTab.h"

namespace dbsf::ui {

class Form1;

// The CSV the command line writes for one report read from `file`: the header, then one line per
// event.
std::string DoseReportCsv(const std::string& file, const rdsr::ReportResult& result);

class DoseReportWindow : public QWidget {
  Q_OBJECT
 public:
  explicit DoseReportWindow(Form1& form1);
  ~DoseReportWindow() override;

  // Reads the reports and shows them together, in the order given; a file that is not a readable
  // dose report is named in the window and left out. False when none could be read, or when the
  // reading was cancelled (by its button or by closing the window) or taken over by a later one.
  // The reading and computing run on a thread of their own while the window shows their progress
  // and the event loop runs on: this returns when they are done.
  bool openFiles(const QStringList& paths);
  // Stops a reading under way (nothing when there is none).
  void cancelReading();
  bool reading() const { return m_reading != nullptr; }
  QProgressBar* readProgress() const { return m_readProgress; }
  bool openFile(const QString& path) { return openFiles({path}); }
  void showInFront();
  // The size the window takes on a screen whose free area is `available`: the preferred size, or
  // less down to the least the window needs.
  QSize sizeFor(const QRect& available) const;

  // The settings fields read into the settings of a run; nullopt (and the cause) for a field that
  // is not a number.
  std::optional<rdsr::DoseReportSettings> settingsFromFields(QString* problem) const;
  // The reports computed again with the fields' settings, on the reading's thread (with the same
  // progress and cancel); returns when done.
  void recompute();

  const std::vector<OpenReport>& reports() const { return m_reports; }
  // The first report's result (the only one's, when one is open).
  const std::optional<rdsr::ReportResult>& result() const { return m_reports.empty() ? kNoResult : m_reports.front().result; }
  QTableWidget* events() const { return m_events; }
  QTableWidget* totals() const { return m_totals; }
  QByteArray csv() const;
  bool saveCsv();
  // Puts the selected event's beam into the main window's boxes and options and calculates; the
  // event's incident air kerma goes into the spectrum window's air-kerma box.
  bool loadSelectedEvent();

  // The tab of the skin-dose map of the first report (made when the tab is shown).
  SkinMapTab* skinMapTab() const { return m_skinMap; }
  QTabBar* tabs() const { return m_tabs; }

  CommandMenu& commands() const { return *m_commands; }
  void setSaveFileChooser(SaveFileChooser chooser) { m_chooseFile = std::move(chooser); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Runs a reading to its end while the event loop runs on; nullopt when the window was destroyed
  // meanwhile or a later reading took it over.
  std::optional<ReadingOutcome> runReading(DoseReportReading& reading, const QStringList& paths);
  // What a reading gave, shown: its reports computed with `settings`, or why there are none.
  bool showOutcome(ReadingOutcome outcome, const QStringList& paths, const std::optional<rdsr::DoseReportSettings>& settings);
  void showResults(const rdsr::DoseReportSettings& settings);
  // The window with no report, saying `state`.
  void showNothing(const QString& state, bool warning);
  void setFieldsEnabled(bool enabled);
  void showReadingStarted(const DoseReportReading& reading);
  void showProgress(int done, int file, bool computing);
  void showReadingEnded();
  void showOpened(const QStringList& paths);
  void fillTables();
  std::optional<rdsr::ReportSkinMap> skinMapOf(const rdsr::ReportSkinSettings& skin, QString* why) const;
  void fillTotals();
  void fitTotalsPane();
  void setState(const QString& text, bool warning);
  void setNotes(const QStringList& notes);
  bool anyResult() const;
  // The report and event of a row of the events table.
  std::optional<std::pair<std::size_t, std::size_t>> eventOfRow(int row) const;
  inline static const std::optional<rdsr::ReportResult> kNoResult{};

  Form1& m_form1;
  std::optional<AirCoefficients> m_air;
  std::vector<OpenReport> m_reports;
  QStringList m_unreadable;  // "file: why", for the files of the last opening that could not be read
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
  QTabBar* m_tabs = nullptr;  // the pages' tabs
  QStackedWidget* m_pages = nullptr;  // the tables, and the skin-dose map
  SkinMapTab* m_skinMap = nullptr;
  QSplitter* m_tables = nullptr;  // the events, the totals and the notes
  QTableWidget* m_events = nullptr;
  QTableWidget* m_totals = nullptr;
  QToolButton* m_notesToggle = nullptr;
  QScrollArea* m_notesArea = nullptr;
  QLabel* m_notes = nullptr;
  QProgressBar* m_readProgress = nullptr;
  QPushButton* m_cancelRead = nullptr;
  QStringList m_readingPaths;            // of the reading under way
  DoseReportReading* m_reading = nullptr;  // the reading under way (owned by its openFiles)
  std::vector<DoseReportReading*> m_underWay;  // it, and any it replaced that have not yet ended
  int m_readings = 0;                    // openings begun, so that a replaced one knows it
  QPushButton* m_load = nullptr;
  QPushButton* m_save = nullptr;
  CommandMenu* m_commands = nullptr;
  SaveFileChooser m_chooseFile = DefaultSaveFileChooser();
  bool m_sized = false;  // sized to its screen at the first showing
  bool m_splitterMoved = false;  // the user divided the tables' room
};

}  // namespace dbsf::ui
