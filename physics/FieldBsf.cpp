#include "FieldBsf.h"

#include <algorithm>
#include <cmath>

namespace dbsf {

bool FieldInRange(const Field& f) {
  const auto inRange = [](double s) { return s >= kMinFieldSide_cm && s <= kMaxFieldSide_cm; };
  return inRange(f.width_cm) && inRange(f.height_cm);
}

namespace {

// 1 + sum_r weight(r) DiffBsf(k, r) for k = 1..top, with the per-ring weights formed once (they do
// not depend on the energy).
void WeightedRingSums(const RingArray& weight, int lastRing, int top, const DataTables& t, GridArray& out) {
  for (int k = 1; k <= top; ++k) {
    double S = 0;
    for (int r = 1; r <= lastRing; ++r) S = S + weight[r] * t.DiffBsf[k][r];
    out[k] = 1 + S;
  }
}

}  // namespace

void RectangleCentralBsfAtGrid(double width_cm, double height_cm, double fsd_cm, int top, const DataTables& t,
                               GridArray& out) {
  const double a = std::max(0.5 * width_cm, 0.5 * height_cm);
  const double b = std::min(0.5 * width_cm, 0.5 * height_cm);
  const RectangleRings n = RectangleRingsOf(a, b);
  const double fsd2 = fsd_cm * fsd_cm;
  const int last = std::min(n.Nd, kRingCount);
  RingArray weight{};
  for (int r = 1; r <= last; ++r) weight[r] = InverseSquareWeight(r, fsd2) * RectangleRingShare(r, a, b, n);
  WeightedRingSums(weight, last, top, t, out);
}

void CircleCentralBsfAtGrid(double diameter_cm, double fsd_cm, int top, const DataTables& t, GridArray& out) {
  const double R = 0.5 * diameter_cm;
  const double fsd2 = fsd_cm * fsd_cm;
  RingArray weight{};
  int last = 0;
  for (int r = 1; r <= kRingCount && CircleRingShare(r, R) > 0; ++r) {
    weight[r] = InverseSquareWeight(r, fsd2);
    last = r;
  }
  WeightedRingSums(weight, last, top, t, out);
}

void FieldCentralBsfAtGrid(const Field& field, double fsd_cm, int top, const DataTables& t, GridArray& out) {
  if (field.IsCircle()) {
    CircleCentralBsfAtGrid(field.width_cm, fsd_cm, top, t, out);
  } else if (field.IsSquare()) {
    SquareCentralBsfAtGrid(0.5 * field.width_cm, fsd_cm, top, t, out);
  } else {
    RectangleCentralBsfAtGrid(field.width_cm, field.height_cm, fsd_cm, top, t, out);
  }
}

MonoBins MonoenergeticBins(double energy_keV) {
  MonoBins m;
  const double twice = 2 * energy_keV;
  const int lower = std::clamp(IntPart(twice), 1, kBinCount);
  const double upperShare = twice - lower;  // 0 when E lies on a bin
  if (upperShare > 0 && lower < kBinCount) {
    m.Shares[lower] = 1 - upperShare;
    m.Shares[lower + 1] = upperShare;
    m.BoundVoltage = (lower + 1) / 2.0;
  } else {
    m.Shares[lower] = 1;
    m.BoundVoltage = lower / 2.0;
  }
  return m;
}

void ComputeFieldCentralBsf(double tubeVoltage, double fsd_cm, const Field& field, const DataTables& t,
                            const BinArray& Spectrum, bool monoenergetic, CentralBsfResult& result) {
  if (field.IsSquare() && !monoenergetic) {
    CalculationSettings s;
    s.TubeVoltage = tubeVoltage;
    s.FocusSurfaceDistance = fsd_cm;
    double fieldSize = field.width_cm;
    ComputeCentralBsf(s, fieldSize, t, Spectrum, result);
    return;
  }
  result = CentralBsfResult{};
  if (monoenergetic) {
    double total = 0;
    for (int i = 1; i <= kBinCount; ++i) {
      result.DoseWeight[i] = Spectrum[i];
      total += Spectrum[i];
    }
    result.DoseWeightTotal = total;
  } else if (!ComputeDoseWeights(tubeVoltage, t, Spectrum, result)) {
    return;
  }
  result.TopGridIndex = FindTopGridIndex(tubeVoltage, t.GridEnergy);
  const int top = std::min(result.TopGridIndex, kGridCount);
  FieldCentralBsfAtGrid(field, fsd_cm, top, t, result.CentralBsfAtGrid);
  result.CentralBsf = DoseWeightedAverage(result.CentralBsfAtGrid, result.DoseWeight, tubeVoltage, t.GridEnergy);
}

std::optional<double> SkinAirMuEnRatio(const BinArray& Spectrum, double tubeVoltage, const BinArray& MuEnSkin,
                                       const BinArray& MuEnAir) {
  double skin = 0, air = 0;
  for (int i = 1; i <= kBinCount && i <= 2 * tubeVoltage; ++i) {
    const double fluence = (i / 2.0) * Spectrum[i];
    if (fluence == 0) continue;
    skin += fluence * MuEnSkin[i];
    air += fluence * MuEnAir[i];
  }
  if (!(skin > 0) || !std::isfinite(skin) || !(air > 0) || !std::isfinite(air)) return std::nullopt;
  const double ratio = skin / air;
  if (!std::isfinite(ratio)) return std::nullopt;
  return ratio;
}

}  // namespace dbsf
