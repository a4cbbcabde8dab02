// Text forms of the CLI's results: full-precision numbers, JSON and CSV pieces, the output files.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Calculator.h"
#include "ResultCsv.h"

namespace dbsf::cli {

// Full-precision numbers and the map and spectrum files are shared with the windows.
using dbsf::FullPrecision;
using dbsf::WriteMapCsv;
using dbsf::WriteSpectrumCsv;

// JSON is built as nlohmann::json values (Debian's nlohmann-json3-dev), whose writer escapes every
// control byte, quote and backslash and writes each double as the shortest text that reads back as
// the same double (a whole number as an integer); members keep the order they are added in.
using Json = nlohmann::ordered_json;

// A number; null for a value that is not finite (JSON has no NaN) or absent.
Json JsonValue(double value);
Json JsonValue(const std::optional<double>& value);
// A text, as UTF-8: what is not well-formed UTF-8 (a dose report's raw Latin-1 byte, say) becomes
// U+FFFD when written, so that the output is always valid JSON in UTF-8.
inline Json JsonValue(std::string_view text) { return Json(std::string(text)); }
inline Json JsonValue(const char* text) { return Json(std::string(text)); }
inline Json JsonValue(const std::string& text) { return Json(text); }
// Absent: null.
Json JsonValue(const std::optional<std::string>& text);
template <class Array>
Json JsonArray(const Array& values) {
  Json out = Json::array();
  for (const double v : values) out.push_back(JsonValue(v));
  return out;
}

// One value as compact JSON text (no line end).
std::string JsonText(const Json& value);
// An object with one member per line ("  \"key\": value"), each value compact, and a line end.
void WriteJsonLines(std::ostream& out, const Json& object);

// One CSV line split into cells (RFC 4180 quoting: "a,b" and "" inside quotes). Returns false with
// a cause when a quote is not closed or text follows a closing quote.
bool SplitCsvLine(std::string_view line, std::vector<std::string>& cells, std::string& cause);
// A cell for output, quoted when it holds a comma, a quote or a line end (shared with the windows).
using dbsf::CsvCell;

}  // namespace dbsf::cli
