// The physics data tables and their two text files.
//
// Pipeline: LoadDataTables builds the energy grid of the differential-BSF table, then reads
// "dBSF-SkinDose-SoftPhantom.dat" (one header line, then 300 rings of 32 values: the ring number and
// the 31 DiffBsf entries of the ring) and "Att_coeff2020.dat" (300 energy bins of 7 values: the bin
// energy, then values 2, 3, 4 and 6 are used). Both files are one stream of numbers separated by
// commas and/or white space; nothing after the last needed value is read. A file that fails leaves
// the tables untouched, so nothing is ever computed on partly filled tables.
//
// Every value that can be wrong in a way the results would hide is checked: each record's ring
// number or bin energy against its place in the file (a shifted, reversed or mis-sorted file), the
// coefficients above 0, the differential BSF not negative, and the ring sum 1 + sum of DiffBsf(k, r)
// over r = 1..300 inside the physically possible range at every grid energy (kMinRingSum to
// kMaxRingSum, above 1 above 5 keV and by a margin at 30 to 100 keV: RingSumPossible). Columns 5 and 7 of the coefficient file are not read for anything and may hold any
// number.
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
using RingTable = std::array<RingArray, kGridCount + 1>;  // [k][r]: DiffBsf and the point-source tables

// The ring sum 1 + sum over the 300 rings of DiffBsf(k, r) is the BSF at the centre of a 30 cm radius
// field without the inverse-square fall-off: the largest BSF the table can give at that energy,
// since every ring weight the computations use lies between 0 and 1. Published backscatter factors
// of semi-infinite water and soft-tissue phantoms, monoenergetic or for X-ray spectra and up to the
// largest fields, stay below about 1.8 from 1 to 150 keV (Grosswendt, Phys. Med. Biol. 35 (1990)
// 1233; Petoussi-Henss, Zankl, Drexler, Panzer and Regulla, Phys. Med. Biol. 43 (1998) 2237; ICRU
// Report 74 (2005), appendix tables of backscatter factors); the largest, for photons of 50 to 70
// keV on the widest fields, are about 1.6 to 1.7 (1.616 at 49.35 keV for a 30 cm circle in
// Poludniowski, Omar and Andreo, Calculating X-ray Tube Spectra (2022), ch. 9; the shipped table's
// ring sum peaks at 1.743 near 65 keV). Backscatter only adds to the primary dose, so the sum cannot
// be below 1. A table outside this range is mis-scaled (a percentage, a factor of 100) or of
// another quantity.
inline constexpr double kMinRingSum = 1.0;
inline constexpr double kMaxRingSum = 1.8;
// Above 5 keV every phantom backscatters something, so there the sum must exceed 1 (a table of
// zeros, which would give every BSF as 1, is refused). From 30 to 100 keV a 30 cm radius field on
// water or soft tissue backscatters 25 to 75 % of the primary dose (the references above; the
// shipped table's least sum there is 1.317 at 30 keV), so a sum below 1 + kBackscatterMargin
// there is no phantom's: a table of almost nothing, or of another quantity.
inline constexpr double kBackscatterFrom_keV = 5.0;
inline constexpr double kMarginFrom_keV = 30.0;
inline constexpr double kMarginTo_keV = 100.0;
inline constexpr double kBackscatterMargin = 0.05;

// Whether the ring sum at a grid energy is one a phantom can give (the bounds above); when not, the
// expectation as a message states it ("expected 1 to 1.8, and above 1 above 5 keV").
bool RingSumPossible(double energy_keV, double sum);
std::string RingSumExpectation(double energy_keV);

// The record coordinates are checked to a tenth of the step between records: far more than the
// rounding of any printed form of a whole ring number or a bin energy of 0.5 keV steps, far less
// than a shift by one record.
inline constexpr double kRingNumberTolerance = 0.1;   // mm, against ring r
inline constexpr double kBinEnergyTolerance_keV = 0.05;  // against i / 2 keV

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
