#include "CliOutput.h"

#include <cmath>
#include <cstdint>

#include "NumberText.h"

namespace dbsf::cli {

Json JsonValue(double value) {
  if (!std::isfinite(value)) return nullptr;
  // A whole number is written without ".0" (60, not 60.0), as the CSV writes it.
  if (const auto whole = ExactInteger(value)) return *whole;
  return value;
}

Json JsonValue(const std::optional<double>& value) { return value ? JsonValue(*value) : Json(nullptr); }

Json JsonValue(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

std::string JsonText(const Json& value) {
  // Not ASCII-only: UTF-8 stays readable; `replace`: a byte that is not UTF-8 becomes U+FFFD
  // instead of the exception the strict writer throws.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void WriteJsonLines(std::ostream& out, const Json& object) {
  std::string text = "{\n";
  bool first = true;
  for (const auto& [key, value] : object.items()) {
    if (!first) text += ",\n";
    text += "  " + JsonText(Json(key)) + ": " + JsonText(value);
    first = false;
  }
  out << text << "\n}\n";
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

}  // namespace dbsf::cli
