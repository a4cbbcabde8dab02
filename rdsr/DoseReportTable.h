// The per-event table of the dose-report mode: one list of columns from which the CSV header, the
// CSV rows and the JSON keys are all derived, so the front ends can never disagree on a name.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "EventBeam.h"

namespace dbsf::rdsr {

// One cell: a text, a number, or nothing (an empty CSV cell, JSON null).
struct Cell {
  enum class Kind { Text, Number, Empty } kind = Kind::Empty;
  std::string text;
  double number = 0.0;
  static Cell Of(std::string value) { return {Kind::Text, std::move(value), 0.0}; }
  // A number that is not finite (a field scaled by a vanishing distance) is no number to hand on:
  // the cell stays empty, and the event's error says why.
  static Cell Of(double value) { return std::isfinite(value) ? Cell{Kind::Number, {}, value} : Cell{}; }
  static Cell Of(const std::optional<double>& value) { return value ? Of(*value) : Cell{}; }
};

struct EventColumn {
  const char* name;  // the CSV header and the JSON key
  std::function<Cell(const std::string& file, const EventResult& result)> value;
};

// file, event_uid, datetime, event_type, plane, kvp, al_mm, cu_mm, field_width_cm, field_height_cm,
// fsd_cm, skin_plane, hvl1_mm_al, central_bsf, skin_air_muen_ratio, dose_rp_gy, d_rp_cm,
// entrance_skin_dose_gy, then the further inputs and results, then flags and error.
const std::vector<EventColumn>& EventColumns();

// A cell as the CSV writes it: a text quoted where needed, with its control characters and bytes
// that are not UTF-8 escaped (EscapedText: a report's text never reaches a terminal raw); a number
// in full precision; nothing for an empty cell.
std::string CsvText(const Cell& cell);

// The flags of the reading and of the resolution, in that order.
std::vector<Flag> AllFlags(const EventResult& result);

// What a report's output must say, as a value: the same-spot assumption of the summed entrance skin
// dose (or, when some events have none, that the sum bounds nothing), where the skin plane was put
// (with its distance, where it has one), when an event's table transmission was modelled, how, and,
// when an event had a table transmission of 1 that was not modelled, that the table and pad are not
// in its dose.
enum class NoteKind {
  SameSpotSum,
  PartialSum,
  SkinAtReferencePoint,
  SkinAtTablePlane,
  SkinAtFixedFsd,
  TableNotInDose,
  TableModelled
};
struct ReportNote {
  NoteKind kind;
  double number_cm = 0;  // the support offset (SkinAtTablePlane) or the fixed FSD (SkinAtFixedFsd)
  friend bool operator==(const ReportNote&, const ReportNote&) = default;
};
std::vector<ReportNote> ReportNotes(const DoseReportSettings& settings, const std::vector<EventResult>& events);
// The note in English, as the CSV mode's messages and the JSON write it.
std::string NoteText(const ReportNote& note);

// How many of a report's events were computed, and on which fields the computed ones rest where
// the report's own collimated field was not used.
struct ReportSummary {
  int events = 0;
  int computed = 0;
  int fieldFromDap = 0;
  int fieldFromShutters = 0;
  int defaultField = 0;  // the option's or the device settings'
};
ReportSummary SummariseReport(const std::vector<EventResult>& events);
// "86 of 89 events computed; field from DAP for 48", with "from shutters for N" and "default field
// for N" where they occur.
std::string SummaryText(const ReportSummary& summary);

}  // namespace dbsf::rdsr
