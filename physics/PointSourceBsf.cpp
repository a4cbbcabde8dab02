#include "PointSourceBsf.h"

#include <algorithm>
#include <cmath>

#include "NumberText.h"

namespace dbsf {

std::optional<std::vector<double>> InverseDistanceWeights(const std::vector<double>& nodeFsd_cm, double fsd_cm,
                                                          std::string& why) {
  if (nodeFsd_cm.empty()) {
    why = "the point-source table has no source distance";
    return std::nullopt;
  }
  if (!std::isfinite(fsd_cm) || !(fsd_cm > 0)) {
    why = "the focus-to-surface distance " + FullPrecision(fsd_cm) + " cm is not a finite distance above 0";
    return std::nullopt;
  }
  if (fsd_cm < nodeFsd_cm.front()) {
    why = "the focus-to-surface distance " + FullPrecision(fsd_cm) + " cm is below " + FullPrecision(nodeFsd_cm.front()) +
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
    RingSums(share, m == 0 ? t.DiffBsf : ps.DiffBsfAt[m - 1], top, atNode);
    AddWeighted(result.CentralBsfPointSourceAtGrid, w, atNode, 1, top);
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
