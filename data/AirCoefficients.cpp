#include "AirCoefficients.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "ValueStream.h"

namespace dbsf {

Status ReadAirCoefficientFile(const std::string& path, AirCoefficients& air) {
  detail::ValueStream in(path);
  if (Status s = in.Open(); !s.ok()) return s;
  if (!in.SkipLine()) return in.Fail("the file ends early: no end to the header line, bin 1 is missing");
  AirCoefficients read{};
  constexpr int perBin = 2;
  for (int i = 1; i <= kBinCount; ++i) {
    if (Status s = in.Read("bin", i, 1, perBin, read.Energy_keV[i]); !s.ok()) return s;
    if (Status s = in.Read("bin", i, 2, perBin, read.MuEnAir[i]); !s.ok()) return s;
    // A shifted or mis-sorted file would weight every bin with another energy's coefficient.
    const double expected = i / 2.0;
    if (std::fabs(read.Energy_keV[i] - expected) > 1e-9 * expected) {
      char text[64];
      std::snprintf(text, sizeof text, "%.17g", read.Energy_keV[i]);
      return in.Fail("bin " + std::to_string(i) + ", value 1 of 2: the energy " + text +
                     " keV is not the bin energy " + std::to_string(i / 2) + (i % 2 ? ".5" : "") + " keV");
    }
  }
  air = read;
  return {};
}

Status LoadAirCoefficients(const std::string& directory, std::optional<AirCoefficients>& air) {
  namespace fs = std::filesystem;
  const fs::path path = directory.empty() ? fs::path(kAirCoefficientFileName) : fs::path(directory) / kAirCoefficientFileName;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) {
    air.reset();
    return {};
  }
  AirCoefficients read{};
  if (Status s = ReadAirCoefficientFile(path.string(), read); !s.ok()) return s;
  air = read;
  return {};
}

}  // namespace dbsf
