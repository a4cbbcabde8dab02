#include "DoseReportReading.h"

#include <QFileInfo>

#include "EventPhysics.h"
#include "ReportSkinMap.h"

namespace dbsf::ui {

rdsr::ReportResult ComputeOpenReport(const rdsr::DoseReport& report, const rdsr::DoseReportSettings& settings,
                                     const DataTables& tables, const AirCoefficients* air,
                                     const PointSourceTables* pointSource) {
  return rdsr::ComputeReportThroughTable(report, settings, rdsr::CalculatorOver(tables, air, pointSource), {},
                                         rdsr::ReportSkinSettings{}, &tables, air);
}

DoseReportReading::DoseReportReading(QStringList paths, std::optional<rdsr::DoseReportSettings> settings,
                                     const DataTables& tables, const std::optional<AirCoefficients>& air,
                                     const PointSourceTables* pointSource)
    : m_paths(std::move(paths)), m_settings(std::move(settings)), m_tables(tables), m_air(air), m_pointSource(pointSource) {}

DoseReportReading::DoseReportReading(std::vector<OpenReport> reports, rdsr::DoseReportSettings settings,
                                     const DataTables& tables, const std::optional<AirCoefficients>& air,
                                     const PointSourceTables* pointSource)
    : m_given(std::move(reports)), m_settings(std::move(settings)), m_tables(tables), m_air(air), m_pointSource(pointSource) {
  for (const OpenReport& open : m_given) m_paths << QString::fromStdString(open.path);
}

DoseReportReading::~DoseReportReading() { finish(); }

void DoseReportReading::start() {
  if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
}

ReadingOutcome DoseReportReading::finish() {
  cancel();
  if (m_thread.joinable()) m_thread.join();
  return std::move(m_outcome);
}

void DoseReportReading::run() {
  const rdsr::KeepGoing keepGoing = [this] { return !m_cancel.load(); };
  ReadingOutcome outcome;
  for (int i = 0; i < m_paths.size() && !outcome.cancelled; ++i) {
    OpenReport open;
    if (m_given.empty()) {
      emit progressed(2 * i, i, false);
      const std::string file = m_paths[i].toStdString();
      rdsr::ReadResult read = rdsr::ReadDoseReport(file, keepGoing);
      if (read.stopped || m_cancel.load()) {
        outcome.cancelled = true;
        break;
      }
      if (!read.ok()) {
        outcome.unreadable << QStringLiteral("%1: %2").arg(QFileInfo(m_paths[i]).fileName(), QString::fromStdString(read.error));
        continue;
      }
      open = {file, std::move(*read.report), std::nullopt};
    } else {
      open = std::move(m_given[static_cast<std::size_t>(i)]);
    }
    emit progressed(2 * i + 1, i, true);
    if (m_settings) open.result = ComputeOpenReport(open.report, *m_settings, m_tables, m_air ? &*m_air : nullptr, m_pointSource);
    outcome.cancelled = m_cancel.load();
    outcome.reports.push_back(std::move(open));
  }
  if (outcome.cancelled) {
    outcome.reports.clear();
    outcome.unreadable.clear();
  } else {
    emit progressed(steps(), static_cast<int>(m_paths.size()) - 1, true);
  }
  m_outcome = std::move(outcome);
  emit finished();
}

}  // namespace dbsf::ui
