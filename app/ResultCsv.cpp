#include "ResultCsv.h"

#include <vector>

namespace dbsf {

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
      p = AppendFullPrecision(p, end, map[i][j]);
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

}  // namespace dbsf
