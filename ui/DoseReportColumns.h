// The dose-report window's event table: its columns in the order a physicist reads them (event,
// time, type, plane, kVp, the reason an event has no number, Cu, Al, HVL1, the field at the skin,
// FSD, BSF, skin dose), then every further column of the command line's table in its order; headers
// in the program's language, doses in mGy and DAP in Gy·cm² with fixed decimals. Built on
// rdsr::EventColumns, so a column the core adds appears here with its CSV name; the CSV export
// keeps the core's columns and units.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "DoseReportTable.h"

namespace dbsf::ui {

struct ShownEventColumn {
  std::string key;  // the CSV column, or "field" (width × height) and "file_name"
  QString header;   // in the program's language
};

// The columns the window shows; with several reports open the file's name comes first.
std::vector<ShownEventColumn> ShownEventColumns(bool severalReports);

// One cell as the window shows it, and whether it is a number (shown right-aligned).
QString ShownEventCell(const ShownEventColumn& column, const std::string& file, const rdsr::EventResult& event,
                       bool* number = nullptr);

// The plane in the program's language: "A", "B", "単一" / "single", "不明" / "unknown".
QString ShownPlane(rdsr::Plane plane);

// Why the event has no number, in the program's language; empty when it was computed.
QString ShownReason(const rdsr::EventResult& event);
// The same for an event's reasons as values (its English `error` where there are none).
QString ShownReason(const std::vector<rdsr::EventProblem>& problems, const std::string& error);

// A number in a fixed number of decimals, and "—" for none.
QString FixedOrDash(const std::optional<double>& value, int decimals);

}  // namespace dbsf::ui
