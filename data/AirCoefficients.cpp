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

const char* DoseMediumName(DoseMedium medium) {
  switch (medium) {
    case DoseMedium::SkinIcrp: return "skin-icrp";
    case DoseMedium::SkinIcru46: return "skin-icru46";
    case DoseMedium::TissueIcru44: return "tissue-icru44";
    case DoseMedium::Water: return "water";
  }
  return "skin-icrp";
}

std::optional<DoseMedium> DoseMediumByName(std::string_view name) {
  for (int m = 0; m < kDoseMediumCount; ++m) {
    const auto medium = static_cast<DoseMedium>(m);
    if (name == DoseMediumName(medium)) return medium;
  }
  return std::nullopt;
}

Status ReadMediumCoefficientFile(const std::string& path, MediumCoefficients& media) {
  detail::ValueStream in(path);
  if (Status s = in.Open(); !s.ok()) return s;
  if (!in.SkipLine()) return in.Fail("the file ends early: no end to the header line, bin 1 is missing");
  MediumCoefficients read{};
  constexpr int perBin = 1 + kDoseMediumCount;
  for (int i = 1; i <= kBinCount; ++i) {
    double energy = 0;
    if (Status s = in.ReadCoordinate("bin", i, perBin, "energy", i / 2.0, kBinEnergyTolerance_keV, " keV", energy);
        !s.ok()) {
      return s;
    }
    for (int m = 0; m < kDoseMediumCount; ++m) {
      const std::string what = std::string("energy-absorption coefficient of ") + DoseMediumName(static_cast<DoseMedium>(m));
      if (Status s = in.ReadPositive("bin", i, 2 + m, perBin, what.c_str(), read.MuEn[static_cast<std::size_t>(m)][i]);
          !s.ok()) {
        return s;
      }
    }
  }
  media = read;
  return {};
}

namespace {

// No such file: true with nothing read.
bool Absent(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found;
}

}  // namespace

Status LoadAirCoefficients(const std::string& directory, std::optional<AirCoefficients>& air) {
  namespace fs = std::filesystem;
  const fs::path folder = directory.empty() ? fs::path() : fs::path(directory);
  const fs::path path = folder / kAirCoefficientFileName;
  if (Absent(path)) {
    air.reset();
    return {};
  }
  AirCoefficients read{};
  if (Status s = ReadAirCoefficientFile(path.string(), read); !s.ok()) return s;
  if (const fs::path media = folder / kMediumCoefficientFileName; !Absent(media)) {
    MediumCoefficients coefficients{};
    if (Status s = ReadMediumCoefficientFile(media.string(), coefficients); !s.ok()) return s;
    read.media = coefficients;
  }
  air = read;
  return {};
}

}  // namespace dbsf
