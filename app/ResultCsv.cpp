#include "ResultCsv.h"

#include <cstdio>

namespace dbsf {

std::string FullPrecision(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

void WriteMapCsv(std::ostream& out, const RelBsfMapArray& map) {
  std::string line;
  for (int i = 0; i < kMapSize; ++i) {
    line.clear();
    for (int j = 0; j < kMapSize; ++j) {
      if (j) line += ',';
      line += FullPrecision(map[i][j]);
    }
    line += '\n';
    out << line;
  }
}

void WriteSpectrumCsv(std::ostream& out, const BinArray& spectrum, const BinArray& doseWeight) {
  out << "bin,energy_keV,spectrum,dose_weight\n";
  for (int i = 1; i <= kBinCount; ++i) {
    out << i << ',' << FullPrecision(i / 2.0) << ',' << FullPrecision(spectrum[i]) << ','
        << FullPrecision(doseWeight[i]) << '\n';
  }
}

}  // namespace dbsf
