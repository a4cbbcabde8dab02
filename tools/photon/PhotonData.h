// Photon interaction data from xraylib, for the data generators only (never linked into the program).
//
// Pipeline: a material is looked up by its NIST compound name; its mass attenuation coefficient is
// the mass-fraction-weighted sum of xraylib's elemental total cross sections (coherent scattering
// included). The mass energy-absorption coefficient is computed here from xraylib's partial cross
// sections, not taken from CS_Energy (which is tens of percent low at 20-60 keV):
//
//   mu_en/rho = sum_Z w_Z [ tau_Z(E) (1 - X_Z(E) / E) + sigma_inc,Z(E) f_inc,Z(E) ] (1 - g)
//
// with tau the photoabsorption cross section, X the mean fluorescence energy emitted per
// photoabsorption (K and L shells: shell share of tau x fluorescence yield x mean line energy),
// sigma_inc the incoherent cross section and f_inc the mean fraction of the photon energy given to
// the electron, averaged over the Klein-Nishina cross section times the incoherent scattering
// function S(x, Z) (Hubbell 1982, Int. J. Appl. Radiat. Isot. 33, 1269; Seltzer 1993, Radiat. Res.
// 136, 147). The radiative-loss fraction g of the secondary electrons is below 1e-3 for electrons
// under 150 keV in low-Z matter and is taken as 0. Pair production does not occur below 1.022 MeV.
#pragma once

#include <string>
#include <vector>

namespace dbsf::tools {

inline constexpr double kElectronRestEnergy_keV = 510.99895;
// keV x Angstrom: xraylib's momentum transfer x = E / kKeVAngstrom x sin(theta / 2), in 1/Angstrom.
inline constexpr double kKeVAngstrom = 12.39841930;

struct Material {
  std::string name;
  double density_g_cm3 = 0;
  std::vector<int> Z;
  std::vector<double> massFraction;
};

// xraylib's NIST compound of that exact name; throws std::runtime_error when there is none.
Material NistMaterial(const std::string& name);
// A pure element at the given density.
Material ElementMaterial(int Z, double density_g_cm3, const std::string& name);

// xraylib's version as found at build time, e.g. "4.0.0".
std::string XraylibVersion();

// Elemental cross sections in cm^2/g (xraylib); 0 where xraylib reports an error.
double ElementPhoto(int Z, double E_keV);
double ElementIncoherent(int Z, double E_keV);
double ElementCoherent(int Z, double E_keV);
double ElementTotal(int Z, double E_keV);  // photo + incoherent + coherent (xraylib CS_Total)
double FormFactor(int Z, double x_invAngstrom);               // F(x, Z)
double IncoherentScatteringFunction(int Z, double x_invAngstrom);  // S(x, Z); 0 at x = 0

// E'/E of Compton scattering off a free electron at rest through an angle of cosine cosTheta.
double ComptonEnergyRatio(double E_keV, double cosTheta);
// The momentum transfer x = E / (hc) sin(theta / 2) in 1/Angstrom.
double MomentumTransfer(double E_keV, double cosTheta);
// Klein-Nishina d sigma / d cos(theta), up to a constant factor.
double KleinNishinaShape(double E_keV, double cosTheta);

// Mean energy fraction given to the electron in incoherent scattering: KN x S weighted.
double IncoherentEnergyFraction(int Z, double E_keV);
// Mean fluorescence energy (keV) emitted per photoabsorption in element Z at E.
double MeanFluorescenceEnergy(int Z, double E_keV);

// Mass-fraction-weighted coefficients of a material, cm^2/g.
double MassAttenuation(const Material& m, double E_keV);
double MassPhoto(const Material& m, double E_keV);
double MassIncoherent(const Material& m, double E_keV);
double MassCoherent(const Material& m, double E_keV);
double MassEnergyAbsorption(const Material& m, double E_keV);
// xraylib's own CS_Energy, weighted the same way: for comparison in the validation only, never used.
double XraylibMassEnergyAbsorption(const Material& m, double E_keV);

}  // namespace dbsf::tools
