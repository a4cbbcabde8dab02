#include "PhotonData.h"

#include <xraylib.h>

#include <cmath>
#include <stdexcept>

#ifndef DBSF_XRAYLIB_VERSION
#define DBSF_XRAYLIB_VERSION "unknown"
#endif

namespace dbsf::tools {
namespace {

// Calls an xraylib function and turns its error report into 0 (e.g. a shell that does not exist).
template <typename F>
double Checked(F&& call) {
  xrl_error* error = nullptr;
  const double value = call(&error);
  if (error != nullptr) {
    xrl_error_free(error);
    return 0.0;
  }
  return std::isfinite(value) ? value : 0.0;
}

template <typename F>
double Weighted(const Material& m, F&& perElement) {
  double sum = 0;
  for (std::size_t i = 0; i < m.Z.size(); ++i) sum += m.massFraction[i] * perElement(m.Z[i]);
  return sum;
}

}  // namespace

Material NistMaterial(const std::string& name) {
  xrl_error* error = nullptr;
  compoundDataNIST* data = GetCompoundDataNISTByName(name.c_str(), &error);
  if (data == nullptr) {
    std::string message = "xraylib has no NIST compound named \"" + name + "\"";
    if (error != nullptr) {
      message += std::string(": ") + error->message;
      xrl_error_free(error);
    }
    throw std::runtime_error(message);
  }
  Material m;
  m.name = data->name;
  m.density_g_cm3 = data->density;
  for (int i = 0; i < data->nElements; ++i) {
    m.Z.push_back(data->Elements[i]);
    m.massFraction.push_back(data->massFractions[i]);
  }
  FreeCompoundDataNIST(data);
  return m;
}

Material ElementMaterial(int Z, double density_g_cm3, const std::string& name) {
  return Material{name, density_g_cm3, {Z}, {1.0}};
}

std::string XraylibVersion() { return DBSF_XRAYLIB_VERSION; }

double ElementPhoto(int Z, double E) { return Checked([&](xrl_error** e) { return CS_Photo(Z, E, e); }); }
double ElementIncoherent(int Z, double E) { return Checked([&](xrl_error** e) { return CS_Compt(Z, E, e); }); }
double ElementCoherent(int Z, double E) { return Checked([&](xrl_error** e) { return CS_Rayl(Z, E, e); }); }
double ElementTotal(int Z, double E) { return Checked([&](xrl_error** e) { return CS_Total(Z, E, e); }); }
double FormFactor(int Z, double x) { return Checked([&](xrl_error** e) { return FF_Rayl(Z, x, e); }); }
double IncoherentScatteringFunction(int Z, double x) {
  if (x <= 0) return 0.0;
  return Checked([&](xrl_error** e) { return SF_Compt(Z, x, e); });
}

double ComptonEnergyRatio(double E, double cosTheta) {
  return 1.0 / (1.0 + E / kElectronRestEnergy_keV * (1.0 - cosTheta));
}

double MomentumTransfer(double E, double cosTheta) {
  const double s2 = 0.5 * (1.0 - cosTheta);  // sin^2(theta / 2)
  return E / kKeVAngstrom * std::sqrt(s2 > 0 ? s2 : 0.0);
}

double KleinNishinaShape(double E, double cosTheta) {
  // d sigma / d Omega = r_e^2 / 2 P^2 (P + 1/P - sin^2 theta), P = E'/E (Klein and Nishina 1929).
  const double P = ComptonEnergyRatio(E, cosTheta);
  return P * P * (P + 1.0 / P - (1.0 - cosTheta * cosTheta));
}

double IncoherentEnergyFraction(int Z, double E) {
  // Simpson's rule over cos(theta); the integrand is smooth and 2000 intervals keep it within 1e-4 of a 16000-interval sum.
  constexpr int n = 2000;
  double num = 0, den = 0;
  for (int j = 0; j <= n; ++j) {
    const double c = -1.0 + 2.0 * j / n;
    const double w = (j == 0 || j == n) ? 1.0 : (j % 2 ? 4.0 : 2.0);
    const double dsigma = KleinNishinaShape(E, c) * IncoherentScatteringFunction(Z, MomentumTransfer(E, c));
    num += w * dsigma * (1.0 - ComptonEnergyRatio(E, c));
    den += w * dsigma;
  }
  return den > 0 ? num / den : 0.0;
}

double MeanFluorescenceEnergy(int Z, double E) {
  const double tau = ElementPhoto(Z, E);
  if (tau <= 0) return 0.0;
  // Each shell's share of the photoabsorption, its fluorescence yield and its mean line energy
  // (K: the K-alpha and K-beta groups weighted by their radiative rates; L: the L-alpha and L-beta
  // groups). Coster-Kronig transfers and cascades after a K vacancy are neglected: for the low-Z
  // materials weighed here (Z <= 30) L-shell fluorescence yields are below 1 %.
  struct ShellLines {
    int shell;
    int lines[2];
  };
  const ShellLines shells[] = {{K_SHELL, {KA_LINE, KB_LINE}}, {L3_SHELL, {LA_LINE, LB_LINE}}};
  double X = 0;
  for (const ShellLines& s : shells) {
    const double edge = Checked([&](xrl_error** e) { return EdgeEnergy(Z, s.shell, e); });
    if (edge <= 0 || E <= edge) continue;
    const double share = Checked([&](xrl_error** e) { return CS_Photo_Partial(Z, s.shell, E, e); }) / tau;
    const double yield = Checked([&](xrl_error** e) { return FluorYield(Z, s.shell, e); });
    double rateSum = 0, energySum = 0;
    for (int line : s.lines) {
      const double rate = Checked([&](xrl_error** e) { return RadRate(Z, line, e); });
      const double lineEnergy = Checked([&](xrl_error** e) { return LineEnergy(Z, line, e); });
      rateSum += rate;
      energySum += rate * lineEnergy;
    }
    if (rateSum > 0) X += share * yield * energySum / rateSum;
  }
  return X;
}

double MassAttenuation(const Material& m, double E) {
  return Weighted(m, [&](int Z) { return ElementTotal(Z, E); });
}
double MassPhoto(const Material& m, double E) {
  return Weighted(m, [&](int Z) { return ElementPhoto(Z, E); });
}
double MassIncoherent(const Material& m, double E) {
  return Weighted(m, [&](int Z) { return ElementIncoherent(Z, E); });
}
double MassCoherent(const Material& m, double E) {
  return Weighted(m, [&](int Z) { return ElementCoherent(Z, E); });
}

double MassEnergyAbsorption(const Material& m, double E) {
  return Weighted(m, [&](int Z) {
    return ElementPhoto(Z, E) * (1.0 - MeanFluorescenceEnergy(Z, E) / E) +
           ElementIncoherent(Z, E) * IncoherentEnergyFraction(Z, E);
  });
}

double XraylibMassEnergyAbsorption(const Material& m, double E) {
  return Weighted(m, [&](int Z) { return Checked([&](xrl_error** e) { return CS_Energy(Z, E, e); }); });
}

}  // namespace dbsf::tools
