// A dose report's results as one tree of values (numbers, texts, lists, objects with their keys in
// order): what the command line writes as JSON and Python hands out as dicts, built in one place so
// that the two front ends cannot disagree on a key, an order or a value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "EventBeam.h"
#include "ReportSkinMap.h"

namespace dbsf::rdsr {

struct Value {
  enum class Kind { Null, Integer, Number, Text, List, Object } kind = Kind::Null;
  std::int64_t integer = 0;
  double number = 0.0;  // finite: a number that is not is Null
  std::string text;
  std::vector<Value> items;                           // List
  std::vector<std::pair<std::string, Value>> fields;  // Object, in order

  static Value Count(std::int64_t n);
  static Value Count(std::size_t n) { return Count(static_cast<std::int64_t>(n)); }
  static Value Count(int n) { return Count(static_cast<std::int64_t>(n)); }
  static Value Of(double number);
  static Value Of(const std::optional<double>& number) { return number ? Of(*number) : Value{}; }
  static Value Of(std::string text);
  static Value Of(const char* text) { return Of(std::string(text)); }
  static Value List();
  static Value Object();
  // Appends to an object (key, value) or a list (value); returns *this.
  Value& Add(std::string key, Value value);
  Value& Add(Value value);
};

// The report: file, device, tolerated, flags, events (EventColumns), totals ({planes, report}),
// summary, notes and, when given, the skin_map.
Value ReportValue(const ReportResult& result, const DoseReportSettings& settings, const Value* skinMap = nullptr);
// The settings the run used: skin plane, offsets, tube settings, field rules, device entries.
Value SettingsValue(const DoseReportSettings& settings);
// The skin-dose map's summary: phantom, grid, peak and its place, events placed and skipped, the
// peak's contributions, each central ray's table transmission, patient, table, defaults used, and
// the files written (the key left out when none were).
Value SkinMapValue(const ReportSkinMap& skinMap, const std::vector<std::string>& files = {});

}  // namespace dbsf::rdsr
