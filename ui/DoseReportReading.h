// Dose reports read and computed off the event thread, for the dose-report window: a thread of its
// own reads each file (rdsr::ReadDoseReport) and computes its events (rdsr::ComputeReport), telling
// how far it is after each step; cancel() stops the reader through its KeepGoing hook at its next
// check and skips every step not yet begun. The window stays responsive meanwhile: it shows the
// steps and offers the cancel.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "AirCoefficients.h"
#include "DataTables.h"
#include "DoseReport.h"
#include "EventBeam.h"
#include "PointSourceTables.h"

namespace dbsf::ui {

// One report the window holds: the file as opened, what was read and what was computed.
struct OpenReport {
  std::string path;
  rdsr::DoseReport report;
  std::optional<rdsr::ReportResult> result;
};

// What a reading gives: the reports read (each computed when settings were given), in the order of
// the files, and "file: why" for each file that is not a readable dose report. A cancelled reading
// gives nothing.
struct ReadingOutcome {
  std::vector<OpenReport> reports;
  QStringList unreadable;
  bool cancelled = false;
};

// One report computed as dbsf-cli --rdsr computes it on the same data folder: the point-source
// table where there is one, the command line's default BSF for the skin dose, and the table's
// transmission modelled for the events whose factor is not given.
rdsr::ReportResult ComputeOpenReport(const rdsr::DoseReport& report, const rdsr::DoseReportSettings& settings,
                                     const DataTables& tables, const AirCoefficients* air,
                                     const PointSourceTables* pointSource);

class DoseReportReading : public QObject {
  Q_OBJECT
 public:
  // The files, and the settings to compute them with (none: read only). The tables and the point-
  // source table must outlive the reading; the air coefficients are copied.
  DoseReportReading(QStringList paths, std::optional<rdsr::DoseReportSettings> settings, const DataTables& tables,
                    const std::optional<AirCoefficients>& air, const PointSourceTables* pointSource);
  // The reports already read, computed again with `settings` (their reading steps pass at once).
  DoseReportReading(std::vector<OpenReport> reports, rdsr::DoseReportSettings settings, const DataTables& tables,
                    const std::optional<AirCoefficients>& air, const PointSourceTables* pointSource);
  // Cancels what is still running and waits for it.
  ~DoseReportReading() override;
  DoseReportReading(const DoseReportReading&) = delete;
  DoseReportReading& operator=(const DoseReportReading&) = delete;

  // Two steps per file: reading it, computing it.
  int steps() const { return 2 * static_cast<int>(m_paths.size()); }
  bool computesOnly() const { return !m_given.empty(); }
  void start();
  // Safe from any thread and at any time; the reading ends at the reader's next check.
  void cancel() { m_cancel.store(true); }
  bool cancelRequested() const { return m_cancel.load(); }
  // Cancels what still runs, waits for the thread and gives what it read (all of it when it had
  // ended); once.
  ReadingOutcome finish();

 signals:
  // From the reading's thread, delivered on the receiver's: `done` of steps() steps are done; the
  // next is file `file` (index into the files), read or computed.
  void progressed(int done, int file, bool computing);
  void finished();

 private:
  void run();

  QStringList m_paths;
  std::vector<OpenReport> m_given;  // read already, one per path; empty: read the paths
  std::optional<rdsr::DoseReportSettings> m_settings;
  const DataTables& m_tables;
  std::optional<AirCoefficients> m_air;
  const PointSourceTables* m_pointSource;
  std::atomic<bool> m_cancel{false};
  ReadingOutcome m_outcome;  // the thread's until it ends
  std::thread m_thread;
};

}  // namespace dbsf::ui
