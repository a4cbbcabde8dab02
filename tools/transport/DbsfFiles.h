// Text of the differential-BSF file and of its statistics file.
//
// "dBSF-SkinDose-SoftPhantom.dat": one header line (generator version, materials, thickness,
// histories, seed, cutoff, xraylib version), then one record per ring r = 1..300: r and the
// dBSF of that ring at each energy of the run, "%.8e" separated by blanks.
// The statistics file: one header line; "#"-led section lines; per ring r the relative standard
// error (1 sigma) of dBSF(E, r) at each energy; then per R the relative standard error of the sum
// over rings 1..R.
#pragma once

#include <string>

#include "Transport.h"

namespace dbsf::tools {

inline constexpr const char* kGeneratorVersion = "dbsf_make_dbsf 1.0";

struct RunDescription {
  std::string phantom;  // material name
  std::string scoring;  // material whose mu_en is scored
  double density_g_cm3 = 1.0;
};

std::string RunHeader(const RunSettings& s, const RunDescription& d);
std::string DbsfFileText(const RunResult& r, const RunSettings& s, const RunDescription& d);
std::string StatisticsFileText(const RunResult& r, const RunSettings& s, const RunDescription& d);

}  // namespace dbsf::tools
