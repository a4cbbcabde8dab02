// The coefficient files the program reads: "Att_coeff2020.dat" (no header; 300 records of seven
// values, bin i at E = i / 2 keV) and "MuEn-Air.dat" (one header line; 300 records of the energy
// and the mass energy-absorption coefficient of dry air).
//
// Att_coeff2020.dat, per record:
//   1  E in keV
//   2  MuTarget: tungsten, linear attenuation coefficient with coherent scattering, 1/cm (19.3 g/cm3)
//   3  MuAl: aluminium, 1/cm (2.699 g/cm3)
//   4  MuCu: copper, 1/cm (8.96 g/cm3)
//   5  mass attenuation coefficient of the phantom, ICRU four-component soft tissue, cm2/g
//   6  MuEnSkin: mass energy-absorption coefficient of skin (ICRP), cm2/g
//   7  mass energy-absorption coefficient of the phantom, ICRU four-component soft tissue, cm2/g
// Values 1, 5 and 7 are not read by the calculator; they document the table and the phantom.
#pragma once

#include <array>
#include <string>

#include "PhotonData.h"

namespace dbsf::tools {

inline constexpr double kTungstenDensity = 19.3;
inline constexpr double kAluminiumDensity = 2.699;
inline constexpr double kCopperDensity = 8.96;
inline constexpr const char* kSkinMaterial = "Skin (ICRP)";
inline constexpr const char* kPhantomMaterial = "Tissue, Soft (ICRU four-component)";
inline constexpr const char* kAirMaterial = "Air, Dry (near sea level)";
inline constexpr const char* kMuEnAirFileName = "MuEn-Air.dat";

// The seven values of bin i (1..300).
std::array<double, 7> CoefficientRecord(int bin);

// The whole text of each file, one record per line, values "%.10g" separated by blanks.
std::string CoefficientFileText();
std::string MuEnAirFileText();

// The dose media of the skin-to-air ratio, in the order of the calculator's DoseMedium: the
// design's skin (xraylib's NIST compound "Skin (ICRP)", ICRP Publication 23), ICRU Report 46 adult
// skin, ICRU Report 44 adult soft tissue (the compositions of those reports' tables, by mass), and
// liquid water (xraylib's NIST compound "Water, Liquid").
std::array<Material, 4> DoseMedia();
// "MuEn-Media.dat": a header naming each medium's composition and source, then per bin E keV and
// mu_en/rho of each medium, by the same method as the other coefficients.
inline constexpr const char* kMuEnMediaFileName = "MuEn-Media.dat";
std::string MuEnMediaFileText();

}  // namespace dbsf::tools
