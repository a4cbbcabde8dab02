#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "DataTables.h"
#include "NumberText.h"
#include "ValueStream.h"

namespace dbsf {

using detail::ValueStream;

void BuildGridEnergy(GridArray& gridEnergy) {
  for (int k = 2; k <= kGridCount; ++k) gridEnergy[k] = 5.0 * (k - 1);
  gridEnergy[1] = 1.0;
}

namespace {

// The column of grid energy k, as a message names it: "65 keV".
std::string GridColumnName(const GridArray& gridEnergy, int k) {
  return ValueStream::Number(gridEnergy[k]) + " keV";
}

}  // namespace

bool RingSumPossible(double energy_keV, double sum) {
  if (!(sum <= kMaxRingSum)) return false;
  if (energy_keV >= kMarginFrom_keV && energy_keV <= kMarginTo_keV) return sum >= kMinRingSum + kBackscatterMargin;
  if (energy_keV > kBackscatterFrom_keV) return sum > kMinRingSum;
  return sum >= kMinRingSum;
}

std::string RingSumExpectation(double energy_keV) {
  std::string text = "expected " + ValueStream::Number(kMinRingSum) + " to " + ValueStream::Number(kMaxRingSum);
  if (energy_keV >= kMarginFrom_keV && energy_keV <= kMarginTo_keV) {
    text += ", and at least " + ValueStream::Number(kMinRingSum + kBackscatterMargin) + " at " +
            ValueStream::Number(kMarginFrom_keV) + " to " + ValueStream::Number(kMarginTo_keV) +
            " keV, where every phantom backscatters";
  } else if (energy_keV > kBackscatterFrom_keV) {
    text += ", and above " + ValueStream::Number(kMinRingSum) + " above " + ValueStream::Number(kBackscatterFrom_keV) +
            " keV, where every phantom backscatters";
  }
  return text;
}

namespace {

// Reads the file into `table`, which a failure leaves partly filled: the callers read into a table
// of their own and keep it only on success.
Status ReadDiffBsfInto(const std::string& path, RingTable& table) {
  ValueStream in(path);
  if (Status s = in.Open(); !s.ok()) return s;
  if (!in.SkipLine()) return in.Fail("the file ends early: no end to the header line, ring 1 is missing");
  GridArray gridEnergy{};
  BuildGridEnergy(gridEnergy);
  std::string valueNames[kGridCount + 1];
  for (int k = 1; k <= kGridCount; ++k) valueNames[k] = "differential BSF at " + GridColumnName(gridEnergy, k);
  constexpr int perRing = kGridCount + 1;
  for (int r = 1; r <= kRingCount; ++r) {
    double ringNumber = 0.0;
    if (Status s = in.ReadCoordinate("ring", r, perRing, "ring number", r, kRingNumberTolerance, "", ringNumber);
        !s.ok()) {
      return s;
    }
    for (int k = 1; k <= kGridCount; ++k) {
      if (Status s = in.ReadNonNegative("ring", r, k + 1, perRing, valueNames[k].c_str(), table[k][r]); !s.ok()) {
        return s;
      }
    }
  }
  for (int k = 1; k <= kGridCount; ++k) {
    double sum = 1.0;
    for (int r = 1; r <= kRingCount; ++r) sum += table[k][r];
    if (!RingSumPossible(gridEnergy[k], sum)) {
      return in.Fail("rings 1 to 300, value " + std::to_string(k + 1) + " of " + std::to_string(perRing) + " (" +
                     GridColumnName(gridEnergy, k) + "): the ring sum 1 + sum of the differential BSF is " +
                     ValueStream::Number(sum) + ", " + RingSumExpectation(gridEnergy[k]) +
                     (sum > kMaxRingSum ? " (no water or soft-tissue phantom backscatters more; is the table scaled, "
                                          "e.g. in percent?)"
                                        : ""));
    }
  }
  return {};
}

}  // namespace

Status ReadDiffBsfFile(const std::string& path, DataTables& tables) {
  // On the heap: a table is 77 KB.
  auto table = std::make_unique<RingTable>(tables.DiffBsf);
  if (Status s = ReadDiffBsfInto(path, *table); !s.ok()) return s;
  tables.DiffBsf = *table;
  return {};
}

Status ReadCoefficientFile(const std::string& path, DataTables& tables) {
  ValueStream in(path);
  if (Status s = in.Open(); !s.ok()) return s;
  in.SkipByteOrderMark();
  BinArray target = tables.MuTarget, al = tables.MuAl, cu = tables.MuCu, skin = tables.MuEnSkin;
  constexpr int perBin = 7;
  // The used columns, and what a message calls them.
  struct Used {
    int position;
    const char* what;
    BinArray* table;
  };
  const Used used[] = {{2, "tungsten attenuation coefficient", &target},
                       {3, "aluminium attenuation coefficient", &al},
                       {4, "copper attenuation coefficient", &cu},
                       {6, "skin energy-absorption coefficient", &skin}};
  for (int i = 1; i <= kBinCount; ++i) {
    double values[perBin + 1] = {};
    if (Status s = in.ReadCoordinate("bin", i, perBin, "energy", i / 2.0, kBinEnergyTolerance_keV, " keV", values[1]);
        !s.ok()) {
      return s;
    }
    std::size_t next = 0;
    for (int v = 2; v <= perBin; ++v) {
      if (next < std::size(used) && used[next].position == v) {
        if (Status s = in.ReadPositive("bin", i, v, perBin, used[next].what, values[v]); !s.ok()) return s;
        (*used[next].table)[i] = values[v];
        ++next;
      } else if (Status s = in.Read("bin", i, v, perBin, values[v]); !s.ok()) {
        return s;
      }
    }
  }
  tables.MuTarget = target;
  tables.MuAl = al;
  tables.MuCu = cu;
  tables.MuEnSkin = skin;
  return {};
}

Status LoadDataTables(const std::string& directory, DataTables& tables) {
  const auto inDirectory = [&](const char* name) {
    return directory.empty() ? std::string(name) : (std::filesystem::path(directory) / name).string();
  };
  DataTables loaded{};
  BuildGridEnergy(loaded.GridEnergy);
  // `loaded` is this function's own, kept only on success: the table is read into it directly.
  if (Status s = ReadDiffBsfInto(inDirectory(kDiffBsfFileName), loaded.DiffBsf); !s.ok()) return s;
  if (Status s = ReadCoefficientFile(inDirectory(kCoefficientFileName), loaded); !s.ok()) return s;
  tables = loaded;
  return {};
}

}  // namespace dbsf
