// The divergent-beam BSF at the field centre: a point source at distance FSD above it.
//
// Pipeline: the point-source tables (data/PointSourceTables.h) hold, for a few source distances,
// D(E, r; FSD), what ring r of the entrance surface adds to the BSF at the field centre. At each
// grid energy the field's BSF at one distance is 1 + the sum over the rings of their in-field share
// times D (the share of ring r of a 2a x 2b rectangle or of a circle, at the ring's mid-radius for a
// rectangle as in the beam-centre computation, exact for a circle), with no further inverse-square
// factor: D already holds the fall-off of the fluence, the divergence with depth and the oblique
// entry. Between the tabulated distances these per-energy BSFs are interpolated in u = 1 / FSD,
// piecewise quadratic through the three nearest of the nodes (the tabulated distances and the
// parallel table DiffBsf at u = 0, the limit FSD -> infinity); a distance beyond the largest node
// thus lies between it and the parallel beam. Distances below the smallest node are refused, not
// extrapolated. Finally the per-energy BSFs are averaged over the spectrum with the dose weights of
// the beam-centre computation (DoseWeightedAverage), as the design's BSF is.
#pragma once

#include <optional>
#include <string>

#include "DataTables.h"
#include "Physics.h"
#include "PointSourceTables.h"

namespace dbsf {

// A field at the entrance surface, centred on the beam axis.
struct PointSourceField {
  enum class Shape { Rectangle, Circle };
  Shape shape = Shape::Rectangle;
  double halfX_cm = 0;  // rectangle: half of the side along x; circle: the radius
  double halfY_cm = 0;  // rectangle: half of the side along y; circle: unused
  static PointSourceField Square(double side_cm) { return {Shape::Rectangle, 0.5 * side_cm, 0.5 * side_cm}; }
  static PointSourceField Rectangle(double sideX_cm, double sideY_cm) {
    return {Shape::Rectangle, 0.5 * sideX_cm, 0.5 * sideY_cm};
  }
  static PointSourceField Circle(double diameter_cm) { return {Shape::Circle, 0.5 * diameter_cm, 0.5 * diameter_cm}; }
};

// Share of ring r (1 mm wide, from r - 1 to r mm) inside the field, centred on the field centre.
// Rectangle 2a x 2b: at the mid-radius rho, the quarter ring inside the a x b corner rectangle,
// (pi / 2 - arctan(sqrt(rho^2 - b^2) / b) [rho > b] - arctan(sqrt(rho^2 - a^2) / a) [rho > a]) / (pi / 2),
// not below 0. Circle of radius R: the share of the ring's area inside, from 0 to 1.
double RingShareInField(const PointSourceField& field, int ring);

// 1 + sum over the rings of RingShareInField x table[k][r], for grid indices 1..top.
void FieldBsfAtGrid(const PointSourceField& field, const RingTable& table, int top, GridArray& out);

// The interpolation weights in u = 1 / FSD over the nodes u_0 = 0 (the parallel table) and
// u_m = 1 / Fsd_cm[m - 1]: absent with the reason in `why` when fsd_cm is not finite and above 0 or
// lies below the smallest tabulated distance. weights[0] belongs to the parallel table, weights[m]
// to Fsd_cm[m - 1]; at a node the weight is exactly 1 there and 0 elsewhere.
std::optional<std::vector<double>> InverseDistanceWeights(const std::vector<double>& nodeFsd_cm, double fsd_cm,
                                                          std::string& why);

struct PointSourceBsfResult {
  GridArray CentralBsfPointSourceAtGrid{};  // grid indices 1..top
  double CentralBsfPointSource = 0;
};

// The divergent-beam BSF at the field centre for the dose weights and top grid index of a beam-centre
// computation (CentralBsfResult) of the same spectrum. Absent, with the reason in `why`, when the
// distance is outside the tables (see InverseDistanceWeights) or the dose weights are not usable.
std::optional<PointSourceBsfResult> ComputeCentralBsfPointSource(const PointSourceTables& pointSource,
                                                                 const DataTables& tables,
                                                                 const PointSourceField& field, double fsd_cm,
                                                                 double tubeVoltage, const CentralBsfResult& centre,
                                                                 std::string& why);

}  // namespace dbsf
