#include "ResultCsv.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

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

namespace {

// Rows of the map formatted as one piece: 26 pieces of at most 40 KB for the 201 lines.
constexpr int kPieceRows = 8;
constexpr int kPieces = (kMapSize + kPieceRows - 1) / kPieceRows;
constexpr std::size_t kCell = 25;  // the longest shortest double, "-2.2250738585072014e-308", and a separator
constexpr std::size_t kPieceBytes = kPieceRows * kMapSize * kCell;

// Lines first .. first + kPieceRows - 1 (those of the map) as text at `buffer` (kPieceBytes); returns
// the length. A cell whose bits equal the previous cell's (the zeros outside the field, say) takes
// that cell's text instead of forming it again: the same bytes, as the shortest form is a function
// of the bits.
std::size_t FormatPiece(const RelBsfMapArray& map, int first, char* const buffer) {
  char* p = buffer;
  for (int i = first; i < first + kPieceRows && i < kMapSize; ++i) {
    const char* previous = nullptr;
    std::size_t previousSize = 0;
    for (int j = 0; j < kMapSize; ++j) {
      const double v = map[i][j];
      char* const cell = p;
      if (previous && std::bit_cast<std::uint64_t>(v) == std::bit_cast<std::uint64_t>(map[i][j - 1])) {
        std::memcpy(p, previous, previousSize);
        p += previousSize;
      } else {
        p = AppendFullPrecision(p, buffer + kPieceBytes, v);
      }
      previous = cell;
      previousSize = static_cast<std::size_t>(p - cell);
      *p++ = j + 1 < kMapSize ? ',' : '\n';
    }
  }
  return static_cast<std::size_t>(p - buffer);
}

}  // namespace

void MapCsvPieces(const RelBsfMapArray& map, const std::function<bool(std::string_view)>& put, const IndexLoop& loop) {
  // Each piece is formatted by one piece of the loop into a free slot and handed on as soon as every
  // piece before it has been: whichever thread finds the next piece ready writes it and those ready
  // after it, while the others go on formatting. A written piece's slot is the next one taken, so
  // only as many slots are ever touched as pieces were waiting at once (one on a single thread):
  // fresh memory costs more here than the formatting. After the first refused piece no piece is
  // handed on and none is formatted any more.
  const auto slots = std::make_unique_for_overwrite<char[]>(kPieces * kPieceBytes);
  struct Ready {
    int slot = -1;  // -1: not formatted yet
    std::size_t size = 0;
  };
  std::mutex mutex;
  std::array<Ready, kPieces> ready;
  std::vector<int> freeSlots;  // the slot taken next at the back
  freeSlots.reserve(kPieces);
  for (int slot = kPieces - 1; slot >= 0; --slot) freeSlots.push_back(slot);
  int next = 0;          // the first piece not yet handed on
  bool writing = false;  // a thread is handing pieces on
  std::atomic<bool> refused{false};
  RunIndexLoop(loop, kPieces, [&](std::size_t k) {
    if (refused.load()) return;
    std::unique_lock lock(mutex);
    const int slot = freeSlots.back();
    freeSlots.pop_back();
    lock.unlock();
    char* const text = slots.get() + static_cast<std::size_t>(slot) * kPieceBytes;
    const std::size_t size = FormatPiece(map, static_cast<int>(k) * kPieceRows, text);
    lock.lock();
    ready[k] = {slot, size};
    if (writing) return;  // the thread handing pieces on takes this one when its turn comes
    writing = true;
    while (next < kPieces && ready[next].slot >= 0 && !refused.load()) {
      const Ready out = ready[next];
      lock.unlock();
      const bool taken = put(std::string_view(slots.get() + static_cast<std::size_t>(out.slot) * kPieceBytes, out.size));
      lock.lock();
      if (!taken) refused.store(true);
      freeSlots.push_back(out.slot);
      ++next;
    }
    writing = false;
  });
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
