#include "AirCoefficients.h"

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
    // A shifted or mis-sorted file would weight every bin with another energy's coefficient.
    if (Status s = in.ReadCoordinate("bin", i, perBin, "energy", i / 2.0, kBinEnergyTolerance_keV, " keV",
                                     read.Energy_keV[i]);
        !s.ok()) {
      return s;
    }
    // Every bin's coefficient enters the air kerma; one not above 0 would give a kerma that does not
    // fall with the aluminium thickness, or none at all, and so no half-value layer.
    if (Status s = in.ReadPositive("bin", i, 2, perBin, "energy-absorption coefficient of air", read.MuEnAir[i]);
        !s.ok()) {
      return s;
    }
    read.Energy_keV[i] = i / 2.0;  // the bin energy itself, not its printed rounding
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
