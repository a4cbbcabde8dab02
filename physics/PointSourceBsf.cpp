#include "PointSourceBsf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "RingLaws.h"

namespace dbsf {
namespace {

std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

namespace {

// The shares of a field on whole millimetres.
RingArray OnGridRingShares(const Field& field) {
  RingArray share{};
  if (field.IsCircle()) {
    for (int r = 1; r <= kRingCount; ++r) share[r] = CircleRingShare(r, 0.5 * field.width_cm);
    return share;
  }
  const double a = std::max(0.5 * field.width_cm, 0.5 * field.height_cm);
  const double b = std::min(0.5 * field.width_cm, 0.5 * field.height_cm);
  if (!(b > 0)) return share;
  const RectangleRings n = RectangleRingsOf(a, b);
  for (int r = 1; r <= std::min(n.Nd, kRingCount); ++r) share[r] = RectangleRingShare(r, a, b, n);
  return share;
}

}  // namespace

RingArray FieldRingShares(const Field& field) {
  // Sides between whole millimetres: the (bi)linear combination of the neighbouring fields' shares,
  // as the beam-centre computation combines their sums (the sums are linear in the shares).
  RingArray share{};
  for (const WeightedField& node : WholeMillimetreFields(field)) {
    const RingArray nodeShare = OnGridRingShares(node.field);
    for (int r = 1; r <= kRingCount; ++r) share[r] += node.weight * nodeShare[r];
  }
  return share;
}

void FieldBsfAtGrid(const RingArray& share, const RingTable& table, int top, GridArray& out) {
  for (int k = 1; k <= top && k <= kGridCount; ++k) {
    double S = 0;
    for (int r = 1; r <= kRingCount; ++r) S = S + share[r] * table[k][r];
    out[k] = 1 + S;
  }
}

std::optional<std::vector<double>> InverseDistanceWeights(const std::vector<double>& nodeFsd_cm, double fsd_cm,
                                                          std::string& why) {
  if (nodeFsd_cm.empty()) {
    why = "the point-source table has no source distance";
    return std::nullopt;
  }
  if (!std::isfinite(fsd_cm) || !(fsd_cm > 0)) {
    why = "the focus-to-surface distance " + Number(fsd_cm) + " cm is not a finite distance above 0";
    return std::nullopt;
  }
  if (fsd_cm < nodeFsd_cm.front()) {
    why = "the focus-to-surface distance " + Number(fsd_cm) + " cm is below " + Number(nodeFsd_cm.front()) +
          " cm, the shortest of the point-source table";
    return std::nullopt;
  }
  // Nodes in increasing u: u = 0 (parallel), then the distances from the largest down.
  const std::size_t n = nodeFsd_cm.size() + 1;
  std::vector<double> u(n);
  std::vector<std::size_t> slot(n);  // weight index of node j
  u[0] = 0;
  slot[0] = 0;
  for (std::size_t j = 1; j < n; ++j) {
    const std::size_t m = nodeFsd_cm.size() - j;  // largest distance first
    u[j] = 1.0 / nodeFsd_cm[m];
    slot[j] = m + 1;
  }
  std::vector<double> weights(n, 0.0);
  const double x = 1.0 / fsd_cm;
  for (std::size_t j = 0; j < n; ++j) {
    if (nodeFsd_cm.size() >= 1 && j > 0 && fsd_cm == nodeFsd_cm[slot[j] - 1]) {
      weights[slot[j]] = 1.0;
      return weights;
    }
  }
  // The interval [u_i, u_i+1] holding x, and the three nearest nodes around it.
  std::size_t i = 0;
  while (i + 2 < n && x > u[i + 1]) ++i;
  std::size_t first = i;
  if (n >= 3) {
    if (i + 2 >= n) first = n - 3;
    else if (i > 0 && x - u[i - 1] < u[i + 2] - x) first = i - 1;
  }
  const std::size_t count = std::min<std::size_t>(3, n);
  for (std::size_t j = first; j < first + count; ++j) {
    double w = 1;
    for (std::size_t l = first; l < first + count; ++l)
      if (l != j) w *= (x - u[l]) / (u[j] - u[l]);
    weights[slot[j]] = w;
  }
  return weights;
}

std::optional<PointSourceBsfResult> ComputeCentralBsfPointSource(const PointSourceTables& ps, const DataTables& t,
                                                                 const Field& field, double fsd_cm,
                                                                 double tubeVoltage, const CentralBsfResult& centre,
                                                                 std::string& why) {
  if (ps.DiffBsfAt.size() != ps.Fsd_cm.size()) {
    why = "the point-source table is inconsistent";
    return std::nullopt;
  }
  const auto weights = InverseDistanceWeights(ps.Fsd_cm, fsd_cm, why);
  if (!weights) return std::nullopt;
  if (!(centre.DoseWeightTotal > 0) || !std::isfinite(centre.DoseWeightTotal) || centre.TopGridIndex < 2) {
    why = "the spectrum carries no skin dose";
    return std::nullopt;
  }
  const int top = std::min(centre.TopGridIndex, kGridCount);
  PointSourceBsfResult result;
  const RingArray share = FieldRingShares(field);
  for (std::size_t m = 0; m < weights->size(); ++m) {
    const double w = (*weights)[m];
    if (w == 0) continue;
    GridArray atNode{};
    FieldBsfAtGrid(share, m == 0 ? t.DiffBsf : ps.DiffBsfAt[m - 1], top, atNode);
    for (int k = 1; k <= top; ++k) result.CentralBsfPointSourceAtGrid[k] += w * atNode[k];
  }
  result.CentralBsfPointSource =
      DoseWeightedAverage(result.CentralBsfPointSourceAtGrid, centre.DoseWeight, tubeVoltage, t.GridEnergy);
  if (!std::isfinite(result.CentralBsfPointSource)) {
    why = "the point-source BSF is not a finite number";
    return std::nullopt;
  }
  return result;
}

}  // namespace dbsf
