// The spectrum model's named laws, shared by the literal and the fast ComputeSpectrum so both
// evaluate the very same expressions (the fast one is tested against the literal one bin by bin).
#pragma once

#include <cmath>
#include <cstdint>

#include "Physics.h"

namespace dbsf::spectrum {

struct Phase {
  double angle_deg;
  double weight;
};

// Shape of the thick-target bremsstrahlung cross section in r = E / T.
inline double BremsstrahlungShape(double r) {
  return 1 - 5.049 * r + 10.847 * (r * r) - 10.516 * std::pow(r, 3) + 3.842 * std::pow(r, 4);
}

// The same polynomial with the powers formed as products (r^3 = r^2 r, r^4 = r^2 r^2) instead of
// pow: a few ulp of each term, and since the shape never falls below about 0.09 on 0 < r <= 1
// while its terms reach about 10, at most about 1e-14 relative of the shape.
// A template so that the fast spectrum can evaluate it on several lanes at once (the same operations
// on each).
template <class Real>
inline Real BremsstrahlungShapeByProducts(Real r) {
  const Real r2 = r * r;
  return 1 - 5.049 * r + 10.847 * r2 - 10.516 * (r2 * r) + 3.842 * (r2 * r2);
}

// Stopping power of tungsten for electrons of energy T (keV).
inline double StoppingPower(double T) { return 1036.1 * std::exp(-0.04695 * T) + 202.41; }

// Single-phase full-wave: relative tube current grows with the 1.5 power of the instantaneous
// voltage up to 75 % of the peak and is constant above.
inline double SinglePhaseWeight(double angle_deg) {
  double s = std::sin(kModelPi * angle_deg / 180) / 0.75;
  if (s > 1) s = 1;
  return std::pow(s, 1.5);
}

template <class Visit>
void ForEachPhase(std::int16_t rectification, Visit visit) {
  switch (rectification) {
    case 1:
      visit(Phase{90, 1});
      break;
    case 2:
      for (int p = 75; p <= 90; ++p) visit(Phase{double(p), 1});
      break;
    case 3:
      for (int p = 2; p <= 90; p += 2) visit(Phase{double(p), SinglePhaseWeight(p)});
      break;
    default:
      break;  // no phases: the spectrum stays empty and the caller refuses it
  }
}

// Bins i = 2, 3, ... while i <= bound (a real, never rounded), never past bin 300.
template <class Body>
void ForBinsUpTo(double bound, Body body) {
  for (int i = 2; i <= kBinCount && i <= bound; ++i) body(i);
}

// Tungsten K lines of a phase above 70 kV (all four bins lie below 2V there, so the phase has
// written them): 0.01 Kf of the phase's bremsstrahlung total, split 0.5048 / 0.2908 / 0.162 / 0.0424.
inline void AddKLines(double V, double Kf, BinArray& PhaseSpectrum) {
  if (!(V > 70)) return;
  double total = 0;
  ForBinsUpTo(2 * V, [&](int i) { total = total + PhaseSpectrum[i]; });
  const double K = 0.01 * Kf * total;
  PhaseSpectrum[119] += 0.5048 * K;  // W K-alpha1, 59.5 keV
  PhaseSpectrum[116] += 0.2908 * K;  // W K-alpha2, 58.0 keV
  PhaseSpectrum[134] += 0.162 * K;   // W K-beta1, 67.0 keV
  PhaseSpectrum[138] += 0.0424 * K;  // W K-beta2, 69.0 keV
}

// exp(-thickness mu), the transmission of a filter. Without the filter (a thickness of 0 and a
// finite mu) the exponent is a zero and the exponential exactly 1, which needs no call.
inline double Transmission(double thickness_cm, double mu) {
  if (thickness_cm == 0 && std::isfinite(mu)) return 1;
  return std::exp(-thickness_cm * mu);
}

// Filtration by Al and Cu, intensity to photon numbers (division by the bin energy) and the
// normalisation to a sum of 1 with entries below 1e-10 cut to 0. Returns the normalisation total;
// the spectrum is normalised only when that total is positive and finite.
inline double FilterAndNormalise(const CalculationSettings& s, const DataTables& t, BinArray& Spectrum) {
  const double bound = 2 * s.TubeVoltage;
  ForBinsUpTo(bound, [&](int i) {
    Spectrum[i] = Spectrum[i] * Transmission(s.AddedAl + s.InherentAl, t.MuAl[i]) *
                  Transmission(s.AddedCu, t.MuCu[i]) / (0.5 * i);
  });
  double total = 0;
  ForBinsUpTo(bound, [&](int i) { total = total + Spectrum[i]; });
  if (!(total > 0) || !std::isfinite(total)) return total;
  ForBinsUpTo(bound, [&](int i) {
    Spectrum[i] = Spectrum[i] / total;
    if (Spectrum[i] < 1e-10) Spectrum[i] = 0;
  });
  return total;
}

}  // namespace dbsf::spectrum
