#include "CliOutput.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace dbsf::cli {

namespace {

// The shortest text that reads back as the same double (std::to_chars without a format: fixed or
// scientific, whichever is shorter). Appends to `out` and returns the new end.
char* AppendShortest(char* out, char* end, double value) {
  const std::to_chars_result r = std::to_chars(out, end, value);
  return r.ptr;  // 32 characters always suffice for a double
}

}  // namespace

std::string FullPrecision(double value) {
  char text[40];
  return std::string(text, AppendShortest(text, text + sizeof text, value));
}

std::string JsonNumber(double value) { return std::isfinite(value) ? FullPrecision(value) : "null"; }

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out.push_back(ch);
        }
    }
  }
  return out + "\"";
}

bool SplitCsvLine(std::string_view line, std::vector<std::string>& cells, std::string& cause) {
  cells.clear();
  std::string cell;
  std::size_t i = 0;
  for (;;) {
    cell.clear();
    if (i < line.size() && line[i] == '"') {
      ++i;
      for (;;) {
        if (i >= line.size()) {
          cause = "a quoted cell is not closed";
          return false;
        }
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            cell.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        cell.push_back(line[i++]);
      }
      if (i < line.size() && line[i] != ',') {
        cause = "text follows the closing quote of cell " + std::to_string(cells.size() + 1);
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ',') cell.push_back(line[i++]);
    }
    cells.push_back(cell);
    if (i >= line.size()) return true;
    ++i;  // the comma
  }
}

std::string CsvCell(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  return out + "\"";
}

void WriteMapCsv(std::ostream& out, const RelBsfMapArray& map) {
  // One buffer for the whole map: 201 x 201 cells of at most 32 characters and a separator each.
  std::vector<char> text(static_cast<std::size_t>(kMapSize) * kMapSize * 33);
  char* p = text.data();
  char* const end = text.data() + text.size();
  for (int i = 0; i < kMapSize; ++i) {
    for (int j = 0; j < kMapSize; ++j) {
      p = AppendShortest(p, end, map[i][j]);
      *p++ = j + 1 < kMapSize ? ',' : '\n';
    }
  }
  out.write(text.data(), p - text.data());
}

void WriteSpectrumCsv(std::ostream& out, const BinArray& spectrum, const BinArray& doseWeight) {
  out << "bin,energy_keV,spectrum,dose_weight\n";
  for (int i = 1; i <= kBinCount; ++i) {
    out << i << ',' << FullPrecision(i / 2.0) << ',' << FullPrecision(spectrum[i]) << ','
        << FullPrecision(doseWeight[i]) << '\n';
  }
}

}  // namespace dbsf::cli
