// The exact BSF distribution over a rectangular field.
//
// The differential-BSF table gives, per energy, what each 1 mm ring around a point sends back to it
// when the ring is wholly irradiated. Taking that contribution as spread evenly over the ring's area
// (the ring kernel), the BSF at a point P of a field is 1 plus the integral of the kernel over the
// field, and the field splits at P into four corner rectangles, each inside one quarter of the plane
// around P. The share of ring r's quarter inside a corner rectangle with sides a and b is
//   (A(r) - A(r - 1)) / (pi/4 ((0.1 r)^2 - (0.1 (r - 1))^2)),
// A(n) the area of the quarter disc of radius 0.1 n cm cut off by x <= a and y <= b. Unlike the
// design's map, which judges a ring by its mid-radius and counts every side below 1 cm as 1 cm (so
// that its outer centimetre repeats the value 1 cm inside), this sum has no clamp: a side of 0 takes
// no ring at all, and the outer centimetre falls as the kernel says. The true pi is used, as this is
// geometry and not the model's own arithmetic. No inverse-square weight, as in the design's map.
#pragma once

#include "DataTables.h"
#include "Distribution.h"

namespace dbsf {

// Area (cm^2) of {x >= 0, y >= 0, x <= a, y <= b, x^2 + y^2 <= R^2}.
double QuarterDiscInRectangle(double R, double a, double b);

// The dose-weighted BSF of corner rectangles and field points of one beam, its energies collapsed
// into one weight per ring (the distribution is linear in the table, the average linear in the
// per-grid values).
class ExactFieldBsf {
 public:
  ExactFieldBsf(const BinArray& doseWeight, double tubeVoltage, int topGridIndex, const DataTables& tables);

  // Dose-weighted BSF of a corner rectangle with sides a, b >= 0 cm (one quarter's rings, 1 added).
  double Corner(double a, double b) const;
  // BSF at (x, y) cm from the centre of a field of half sides hx, hy (|x| <= hx, |y| <= hy): the
  // average of its four corner rectangles.
  double At(double hx, double hy, double x, double y) const;
  // At(...) in percent of the field centre's value.
  double RelativePercent(double hx, double hy, double x, double y) const {
    return 100 * (At(hx, hy, x, y) / At(hx, hy, 0, 0));
  }

 private:
  double m_C0 = 0;        // sum of the grid weights: the "1" of every rectangle
  RingArray m_W{};        // effective weight of each ring
  RingArray m_prefixW{};  // sum of m_W over rings 1..r
  RingArray m_density{};  // m_W[r] / (pi/4 (R_r^2 - R_{r-1}^2)): per cm^2 of the ring's quarter
};

// The exact distribution on the map's grid: the octant mirrored for a square, the quadrant for a
// rectangle, normalised to 100 at the centre, as ComputeBsfDistribution lays out its map. Calls
// progress as the design's versions do.
bool ComputeBsfDistributionExact(const DistributionInputs& inputs, const DataTables& tables, RelBsfMapArray& RelBsfMap,
                                 const DistributionProgress& progress = {});

// The design's (ComputeBsfDistribution, through `loop`) or the exact one (in order).
bool ComputeBsfDistributionBy(MapMethod method, const DistributionInputs& inputs, const DataTables& tables,
                              RelBsfMapArray& RelBsfMap, const DistributionProgress& progress = {},
                              const IndexLoop& loop = {});

}  // namespace dbsf
