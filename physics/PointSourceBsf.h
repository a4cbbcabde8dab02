// The divergent-beam BSF at the field centre: a point source at distance FSD above it.
//
// Pipeline: the point-source tables (data/PointSourceTables.h) hold, for a few source distances,
// D(E, r; FSD), what ring r of the entrance surface adds to the BSF at the field centre. At each
// grid energy the field's BSF at one distance is 1 + the sum over the rings of their in-field share
// times D (FieldRingShares and RingSums of FieldBsf.h: the shares of the beam-centre computation: a rectangle's four corner rectangles, a
// circle's rings by their mid-radius), with no further inverse-square factor: D already holds the fall-off of the fluence, the divergence with depth and the oblique
// entry. Between the tabulated distances these per-energy BSFs are interpolated in u = 1 / FSD,
// piecewise quadratic through the three nearest of the nodes (the tabulated distances and the
// parallel table DiffBsf at u = 0, the limit FSD -> infinity); a distance beyond the largest node
// thus lies between it and the parallel beam. Distances below the smallest node are refused, not
// extrapolated. Finally the per-energy BSFs are averaged over the spectrum with the dose weights of
// the beam-centre computation (DoseWeightedAverage), as the design's BSF is.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "DataTables.h"
#include "FieldBsf.h"
#include "Physics.h"
#include "PointSourceTables.h"

namespace dbsf {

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
                                                                 const Field& field, double fsd_cm,
                                                                 double tubeVoltage, const CentralBsfResult& centre,
                                                                 std::string& why);

}  // namespace dbsf
