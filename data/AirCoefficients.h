// The third, optional data file: the mass energy-absorption coefficient of dry air per energy bin.
//
// "MuEn-Air.dat": line 1 a header of free text; then 300 records, bin i = 1..300 in order, two
// values each: the bin energy in keV (i / 2, checked) and mu_en/rho of dry air in cm^2/g. The values
// are one stream separated by commas and/or white space, as in the other two files, and nothing
// after the last needed value is read. The air coefficients weight the spectrum by air kerma for
// the half-value layers (physics/BeamQuality.h); nothing else reads them. A folder without the
// file is not an error: the beam-quality figures are then absent.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "DataTables.h"

namespace dbsf {

inline constexpr const char* kAirCoefficientFileName = "MuEn-Air.dat";
// Beside it, optional: "MuEn-Media.dat", line 1 a header naming each medium's composition and its
// source; then 300 records, bin i = 1..300: the bin energy (i / 2, checked) and mu_en/rho in cm^2/g
// of each dose medium in the order of DoseMedium. The skin dose in another medium than the design's
// skin needs it; the design's skin itself keeps value 6 of Att_coeff2020.dat.
inline constexpr const char* kMediumCoefficientFileName = "MuEn-Media.dat";

// The medium a skin dose is given in: the design's ICRP skin, ICRU 46 adult skin, ICRU 44 soft
// tissue, or water (the medium of most published backscatter factors).
enum class DoseMedium { SkinIcrp, SkinIcru46, TissueIcru44, Water };
inline constexpr int kDoseMediumCount = 4;
inline constexpr DoseMedium kDefaultDoseMedium = DoseMedium::SkinIcrp;
const char* DoseMediumName(DoseMedium medium);  // "skin-icrp", "skin-icru46", "tissue-icru44", "water"
std::optional<DoseMedium> DoseMediumByName(std::string_view name);

struct MediumCoefficients {
  std::array<BinArray, kDoseMediumCount> MuEn{};  // [medium][bin], cm^2/g
};

struct AirCoefficients {
  BinArray Energy_keV{};  // bins 1..300: i / 2
  BinArray MuEnAir{};     // bins 1..300: mu_en/rho of dry air, cm^2/g
  std::optional<MediumCoefficients> media;  // MuEn-Media.dat, when the folder has it
};

// Reads MuEn-Media.dat; `media` is changed only when every value was read.
Status ReadMediumCoefficientFile(const std::string& path, MediumCoefficients& media);

// Reads the whole file; `air` is changed only when every value was read. The message of a failure
// names the file, the bin and value position, and the offending text.
Status ReadAirCoefficientFile(const std::string& path, AirCoefficients& air);

// Reads "MuEn-Air.dat" from `directory` (empty: the current folder), and "MuEn-Media.dat" beside
// it when there. No such air file: success with `air` empty. A file that is there but cannot be
// read or is broken: the reader's failure, `air` unchanged.
Status LoadAirCoefficients(const std::string& directory, std::optional<AirCoefficients>& air);

}  // namespace dbsf
