// The physics data tables and their two text files.
//
// Pipeline: LoadDataTables builds the energy grid of the differential-BSF table, then reads
// "dBSF-SkinDose-SoftPhantom.dat" (one header line, then 300 rings of 32 values: a skipped value and
// the 31 DiffBsf entries of the ring) and "Att_coeff2020.dat" (300 energy bins of 7 values, of which
// 2, 3, 4 and 6 are used). Both files are one stream of numbers separated by commas and/or white
// space; nothing after the last needed value is read. A file that fails leaves the tables untouched,
// so nothing is ever computed on partly filled tables.
#pragma once

#include <array>
#include <string>

namespace dbsf {

inline constexpr int kBinCount = 300;   // energy bins 1..300, bin i at E = i / 2 keV
inline constexpr int kGridCount = 31;   // grid energies 1..31: 1, 5, 10, ... 150 keV
inline constexpr int kRingCount = 300;  // rings 1..300, ring r between r - 1 and r mm

using BinArray = std::array<double, kBinCount + 1>;    // index = bin; entry 0 unused
using GridArray = std::array<double, kGridCount + 1>;  // index = grid index; entry 0 unused
using RingArray = std::array<double, kRingCount + 1>;  // index = ring; entry 0 unused

inline constexpr const char* kDiffBsfFileName = "dBSF-SkinDose-SoftPhantom.dat";
inline constexpr const char* kCoefficientFileName = "Att_coeff2020.dat";

struct DataTables {
  GridArray GridEnergy{};                // keV
  std::array<RingArray, kGridCount + 1> DiffBsf{};  // DiffBsf[k][r]
  BinArray MuTarget{};                   // tungsten, 1/cm
  BinArray MuAl{};                       // aluminium, 1/cm
  BinArray MuCu{};                       // copper, 1/cm
  BinArray MuEnSkin{};                   // skin energy absorption; only ratios between bins matter
};

// A user-caused failure: empty message means success.
struct Status {
  std::string message;
  bool ok() const { return message.empty(); }
};

// GridEnergy(1) = 1.0, GridEnergy(k) = 5 (k - 1) for k = 2..31; entry 0 stays 0.
void BuildGridEnergy(GridArray& gridEnergy);

// Each reader fills only its own tables and only when the whole file was read.
Status ReadDiffBsfFile(const std::string& path, DataTables& tables);
Status ReadCoefficientFile(const std::string& path, DataTables& tables);

// Builds the grid and reads both files from `directory` (empty: the current folder).
// On failure `tables` is left as it was and the message names the file, the place and the cause.
Status LoadDataTables(const std::string& directory, DataTables& tables);

}  // namespace dbsf
