// The third, optional data file: the mass energy-absorption coefficient of dry air per energy bin.
//
// "MuEn-Air.dat": line 1 a header of free text; then 300 records, bin i = 1..300 in order, two
// values each: the bin energy in keV (i / 2, checked) and mu_en/rho of dry air in cm^2/g. The values
// are one stream separated by commas and/or white space, as in the other two files, and nothing
// after the last needed value is read. The air coefficients weight the spectrum by air kerma for
// the half-value layers (physics/BeamQuality.h); nothing else reads them. A folder without the
// file is not an error: the beam-quality figures are then absent.
#pragma once

#include <optional>
#include <string>

#include "DataTables.h"

namespace dbsf {

inline constexpr const char* kAirCoefficientFileName = "MuEn-Air.dat";

struct AirCoefficients {
  BinArray Energy_keV{};  // bins 1..300: i / 2
  BinArray MuEnAir{};     // bins 1..300: mu_en/rho of dry air, cm^2/g
};

// Reads the whole file; `air` is changed only when every value was read. The message of a failure
// names the file, the bin and value position, and the offending text.
Status ReadAirCoefficientFile(const std::string& path, AirCoefficients& air);

// Reads "MuEn-Air.dat" from `directory` (empty: the current folder). No such file: success with
// `air` empty. A file that is there but cannot be read or is broken: the reader's failure, `air`
// unchanged.
Status LoadAirCoefficients(const std::string& directory, std::optional<AirCoefficients>& air);

}  // namespace dbsf
