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
inline double BremsstrahlungShapeByProducts(double r) {
  const double r2 = r * r;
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

}  // namespace dbsf::spectrum
