#include "ResultCsv.h"

#include <functional>
#include <memory>
#include <string_view>

#include "NumberText.h"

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

void MapCsvPieces(const RelBsfMapArray& map, const std::function<bool(std::string_view)>& put) {
  // Lines gathered in one buffer and handed on when it is nearly full: about 11 pieces for a map of
  // 700 KB, which is never held whole.
  constexpr std::size_t kCell = 25;  // the longest shortest double, "-2.2250738585072014e-308", and a separator
  constexpr std::size_t kLine = kMapSize * kCell;
  constexpr std::size_t kBuffer = 64 * 1024 + kLine;
  const auto owned = std::make_unique_for_overwrite<char[]>(kBuffer);
  char* const buffer = owned.get();
  char* p = buffer;
  for (int i = 0; i < kMapSize; ++i) {
    for (int j = 0; j < kMapSize; ++j) {
      p = AppendFullPrecision(p, buffer + kBuffer, map[i][j]);
      *p++ = j + 1 < kMapSize ? ',' : '\n';
    }
    if (static_cast<std::size_t>(p - buffer) >= 64 * 1024 || i + 1 == kMapSize) {
      if (!put(std::string_view(buffer, static_cast<std::size_t>(p - buffer)))) return;
      p = buffer;
    }
  }
}

std::string MapCsvText(const RelBsfMapArray& map) {
  std::string text;
  text.reserve(static_cast<std::size_t>(kMapSize) * kMapSize * 18);  // 16 digits, a point and a separator
  MapCsvPieces(map, [&](std::string_view piece) {
    text.append(piece);
    return true;
  });
  return text;
}

void WriteMapCsv(std::ostream& out, const RelBsfMapArray& map) {
  const std::string text = MapCsvText(map);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void WriteAnnotatedMapCsv(std::ostream& out, const RelBsfMapArray& map, const BeamCalculation& calculation,
                          std::optional<double> hvl1_mmAl, MapMethod method) {
  const Beam& beam = calculation.beam;
  const CalculationSettings& s = beam.settings;
  const auto n = [](double v) { return MessageNumber(v); };
  out << "# dbsf BSF distribution: BSF in percent of the beam-centre BSF, one quadrant; x (lines) and y (columns) in "
         "mm from the beam axis\n";
  if (beam.monoEnergy_keV) {
    out << "# monoenergetic beam " << n(*beam.monoEnergy_keV) << " keV\n";
  } else {
    static constexpr const char* kWaveforms[] = {"constant potential", "three-phase 12-peak", "single-phase full-wave"};
    const int w = static_cast<int>(s.Rectification);
    out << "# tube voltage " << n(s.TubeVoltage) << " kV, target angle " << n(s.TargetAngle) << " deg, inherent filter "
        << n(10 * s.InherentAl) << " mm Al, added filter " << n(10 * s.AddedAl) << " mm Al + " << n(10 * s.AddedCu)
        << " mm Cu, waveform " << w << " (" << (w >= 1 && w <= 3 ? kWaveforms[w - 1] : "unknown") << ")\n";
  }
  const Field& f = beam.field;
  out << "# field " << (f.IsCircle() ? "circle " + n(f.width_cm) : n(f.width_cm) + " x " + n(f.height_cm))
      << " cm at the entrance surface, focus-skin distance " << n(s.FocusSurfaceDistance) << " cm\n";
  out << "# beam-centre BSF " << calculation.CentralBsfText << ", HVL1 "
      << (hvl1_mmAl ? FormatFixed(*hvl1_mmAl, 3) + " mm Al" : std::string("not known")) << ", map method "
      << MapMethodName(method) << "\n";
  out << "x_mm\\y_mm";
  for (int j = 0; j < kMapSize; ++j) out << ',' << j;
  out << '\n';
  const std::string text = MapCsvText(map);
  std::size_t start = 0;
  for (int i = 0; i < kMapSize; ++i) {
    const std::size_t end = text.find('\n', start);
    out << i << ',' << std::string_view(text).substr(start, end + 1 - start);
    start = end + 1;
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
