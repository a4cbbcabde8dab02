/*
 * Builds the text of three photon coefficient tables in memory, computing every value from the
 * xraylib data layer. The tables share one energy grid of 300 bins at 0.5 keV spacing, so bin 1 is
 * 0.5 keV and bin 300 is 150 keV. Two of them open with a header line that records how the numbers
 * were obtained; the third is bare records. Nothing is written to disk here: the functions return
 * strings.
 */
#include "CoefficientFiles.h"

#include <cstdio>

#include "PhotonData.h"
#include "TextFiles.h"

namespace dbsf::tools {
namespace {

std::string Format(double value) { return FormatNumber("%.10g", value); }

}  // namespace

std::array<double, 7> CoefficientRecord(int bin) {
  // Function-local statics, so the NIST lookup is done once and not for each of the 300 bins. The
  // lookup throws when xraylib does not know the name.
  static const Material skin = NistMaterial(kSkinMaterial);
  static const Material phantom = NistMaterial(kPhantomMaterial);
  const double E = 0.5 * bin;
  // Cross section in cm2/g times density in g/cm3 gives 1/cm for the three metals; the last three
  // values stay per unit mass.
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

std::array<Material, 4> DoseMedia() {
  // ICRU Report 46 (1992), Photon, Electron, Proton and Neutron Interaction Data for Body Tissues,
  // adult skin, mass fractions; ICRU Report 44 (1989), Tissue Substitutes in Radiation Dosimetry
  // and Measurement, adult soft tissue.
  const Material skinIcru46{"Skin (ICRU-46, adult)", 1.09, {1, 6, 7, 8, 11, 15, 16, 17, 19},
                            {0.100, 0.204, 0.042, 0.645, 0.002, 0.001, 0.002, 0.003, 0.001}};
  // Z and massFraction are paired by index, and the weighted sum does not normalise them. Both
  // ICRU sets add up to 1.000, which an edit must preserve or the coefficients scale with the
  // error.
  const Material tissueIcru44{"Tissue, Soft (ICRU-44, adult)", 1.06, {1, 6, 7, 8, 11, 15, 16, 17, 19},
                              {0.102, 0.143, 0.034, 0.708, 0.002, 0.003, 0.003, 0.002, 0.003}};
  return {NistMaterial(kSkinMaterial), skinIcru46, tissueIcru44, NistMaterial("Water, Liquid")};
}

std::string MuEnMediaFileText() {
  const std::array<Material, 4> media = DoseMedia();
  // sources and names are matched to DoseMedia() by position, so reordering the media means
  // reordering both arrays.
  const char* sources[] = {"xraylib NIST compound, ICRP Publication 23", "ICRU Report 46 (1992)",
                           "ICRU Report 44 (1989)", "xraylib NIST compound"};
  const char* names[] = {"skin-icrp", "skin-icru46", "tissue-icru44", "water"};
  std::string text = "Mass energy-absorption coefficients of the dose media, cm2/g, per 0.5 keV bin: E keV, then";
  for (std::size_t m = 0; m < media.size(); ++m) {
    text += std::string(m ? ";" : "") + " " + names[m] + " = \"" + media[m].name + "\" (" + sources[m] + "; by mass";
    for (std::size_t k = 0; k < media[m].Z.size(); ++k)
      text += std::string(k ? ", " : " ") + "Z " + std::to_string(media[m].Z[k]) + " " + FormatNumber("%.6g", media[m].massFraction[k]);
    text += ")";
  }
  text += ". Computed from xraylib " + XraylibVersion() +
          " partial cross sections (photoabsorption less fluorescence, incoherent x Klein-Nishina-S energy "
          "fraction), not xraylib CS_Energy\n";
  for (int bin = 1; bin <= 300; ++bin) {
    const double E = 0.5 * bin;
    text += Format(E);
    for (const Material& m : media) text += ' ' + Format(MassEnergyAbsorption(m, E));
    text += '\n';
  }
  return text;
}

}  // namespace dbsf::tools
