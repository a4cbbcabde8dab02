// The laws by which the 1 mm rings of the differential-BSF table meet a field: where a ring lies,
// whether it reaches past a side, which share of it lies inside, and how a side is clamped. Every
// ring sum of the program (beam centre, literal and fast distribution, rectangles and circles) and
// the validation code form these numbers here, so that one law has one spelling.
//
// Ring r (1 to 300) is the annulus from r - 1 to r mm around the point of interest; it is judged by
// its mid-radius. A corner rectangle with sides a >= b meeting at the point covers a quarter of the
// plane around it, cut off by its two far sides; the share of a ring's quarter inside it comes in
// three bands: 1 up to the short side (rings 1..Ns), the arc below the short side (Ns..Nl), and the
// arc between the two sides (Nl..Nd, up to the diagonal). The arcsines are written as arctangents
// with the model's pi, 3.14159.
#pragma once

#include <cmath>

#include "DataTables.h"

namespace dbsf {

inline constexpr double kModelPi = 3.14159;  // the model's pi, never the full-precision constant
inline constexpr double kModelHalfPi = 0.5 * kModelPi;

// Mid-radius of ring r in cm: 0.1 r - 0.05, the middle of the annulus from r - 1 to r mm.
inline double RingMidRadius(int r) { return 0.1 * r - 0.05; }

// Whether ring r reaches past a side at distance s cm from the point: rho^2 - s^2 >= 0.
inline bool RingReaches(int r, double s) {
  const double rho = RingMidRadius(r);
  return rho * rho - s * s >= 0;
}

// Half the arc angle of ring r beyond a side at distance s: arctan(sqrt(rho^2 - s^2) / s). Only for
// a ring that reaches past s.
inline double RingArcBeyond(int r, double s) {
  const double rho = RingMidRadius(r);
  return std::atan(std::sqrt(rho * rho - s * s) / s);
}

// The primary fluence at ring r relative to the beam axis, for the focus at fsd cm: fsd^2 /
// (fsd^2 + rho^2), with fsd2 = fsd^2 given.
inline double InverseSquareWeight(int r, double fsd2) {
  const double rho = RingMidRadius(r);
  return fsd2 / (fsd2 + rho * rho);
}

// A corner rectangle's side, clamped to 1..40 cm in this order (a side on the field edge, 0, counts
// as 1 cm, so no share divides by 0).
inline double ClampSide(double s) {
  if (s > 40) s = 40;
  if (s < 1) s = 1;
  return s;
}

// Int(x): the integer part toward minus infinity.
inline int IntPart(double x) { return static_cast<int>(std::floor(x)); }

// The three ring counts of a rectangle with sides a >= b: Ns = Int(10 b), Nl = Int(10 a) and
// Nd = Int(sqrt(a^2 + b^2) x 10), the root taken first.
struct RectangleRings {
  int Ns = 0;
  int Nl = 0;
  int Nd = 0;
};
inline RectangleRings RectangleRingsOf(double a, double b) {
  return {IntPart(10 * b), IntPart(10 * a), IntPart(std::sqrt(a * a + b * b) * 10)};
}

// Share of ring r's quarter that lies inside the rectangle a >= b (bands 1 to 3; 0 for a ring that
// fails a reach test of its band or lies beyond the diagonal). The bands' shares are
// 1, (pi/2 - t_b) / (pi/2) and ((pi/2 - t_b) - t_a) / (pi/2).
inline double RectangleRingShare(int r, double a, double b, const RectangleRings& n) {
  if (r <= n.Ns) return 1;
  if (r <= n.Nl) {
    if (!RingReaches(r, b)) return 0;
    return (kModelHalfPi - RingArcBeyond(r, b)) / kModelHalfPi;
  }
  if (r <= n.Nd) {
    if (!RingReaches(r, b) || !RingReaches(r, a)) return 0;
    return ((kModelHalfPi - RingArcBeyond(r, b)) - RingArcBeyond(r, a)) / kModelHalfPi;
  }
  return 0;
}

// A circle of radius R cm around the point: a ring counts wholly when its mid-radius lies inside
// (rho < R), else not at all.
inline double CircleRingShare(int r, double radius_cm) { return RingMidRadius(r) < radius_cm ? 1 : 0; }

// Energy bracket of the differential-BSF grid: the first grid index g >= 2 with GridEnergy(g) > E
// (capped at 31), so that GridEnergy(g - 1) <= E < GridEnergy(g) inside the grid.
inline int GridBracket(double energy_keV, const GridArray& gridEnergy) {
  int g = 2;
  while (g < kGridCount && energy_keV >= gridEnergy[g]) ++g;
  return g;
}

}  // namespace dbsf
