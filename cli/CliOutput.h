// Text forms of the CLI's results: full-precision numbers, JSON and CSV pieces, the output files.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "Calculator.h"
#include "ResultCsv.h"

namespace dbsf::cli {

// Full-precision numbers and the map and spectrum files are shared with the windows.
using dbsf::FullPrecision;
using dbsf::WriteMapCsv;
using dbsf::WriteSpectrumCsv;

// A JSON number in full precision; null for a value that is not finite (JSON has no NaN).
std::string JsonNumber(double value);
// A JSON string literal with its quotes; bytes of 0x80 and above pass through (UTF-8).
std::string JsonString(std::string_view text);
template <class Array>
std::string JsonArray(const Array& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ",";
    out += JsonNumber(values[i]);
  }
  return out + "]";
}

// One CSV line split into cells (RFC 4180 quoting: "a,b" and "" inside quotes). Returns false with
// a cause when a quote is not closed or text follows a closing quote.
bool SplitCsvLine(std::string_view line, std::vector<std::string>& cells, std::string& cause);
// A cell for output, quoted when it holds a comma, a quote or a line end (shared with the windows).
using dbsf::CsvCell;

}  // namespace dbsf::cli
