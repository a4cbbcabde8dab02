#include "CoefficientFiles.h"

#include <cstdio>

#include "PhotonData.h"
#include "TextFiles.h"

namespace dbsf::tools {
namespace {

std::string Format(double value) { return FormatNumber("%.10g", value); }

}  // namespace

std::array<double, 7> CoefficientRecord(int bin) {
  static const Material skin = NistMaterial(kSkinMaterial);
  static const Material phantom = NistMaterial(kPhantomMaterial);
  const double E = 0.5 * bin;
  return {E,
          ElementTotal(74, E) * kTungstenDensity,
          ElementTotal(13, E) * kAluminiumDensity,
          ElementTotal(29, E) * kCopperDensity,
          MassAttenuation(phantom, E),
          MassEnergyAbsorption(skin, E),
          MassEnergyAbsorption(phantom, E)};
}

std::string CoefficientFileText() {
  std::string text;
  for (int bin = 1; bin <= 300; ++bin) {
    const auto record = CoefficientRecord(bin);
    for (std::size_t v = 0; v < record.size(); ++v) {
      if (v) text += ' ';
      text += Format(record[v]);
    }
    text += '\n';
  }
  return text;
}

std::string MuEnAirFileText() {
  const Material air = NistMaterial(kAirMaterial);
  std::string text =
      "Mass energy-absorption coefficient of dry air (near sea level), cm2/g, per 0.5 keV bin: E keV, "
      "mu_en/rho. Computed from xraylib " +
      XraylibVersion() +
      " partial cross sections (photoabsorption less fluorescence, incoherent x Klein-Nishina-S energy "
      "fraction), not xraylib CS_Energy\n";
  for (int bin = 1; bin <= 300; ++bin) {
    const double E = 0.5 * bin;
    text += Format(E) + ' ' + Format(MassEnergyAbsorption(air, E)) + '\n';
  }
  return text;
}

}  // namespace dbsf::tools
