#include "FieldBsf.h"

#include <algorithm>
#include <cmath>

namespace dbsf {

bool FieldInRange(const Field& f) {
  const auto inRange = [](double s) { return s >= kMinFieldSide_cm && s <= kMaxFieldSide_cm; };
  return inRange(f.width_cm) && inRange(f.height_cm);
}

void RingSums(const RingArray& weight, const RingTable& table, int top, GridArray& out, int lastRing) {
  for (int k = 1; k <= top && k <= kGridCount; ++k) {
    double S = 0;
    for (int r = 1; r <= lastRing; ++r) S = S + weight[r] * table[k][r];
    out[k] = 1 + S;
  }
}

namespace {

// The shares of a field on whole millimetres (FieldRingShares), and the last ring with a share.
RingArray OnGridRingShares(const Field& field, int& lastRing) {
  RingArray share{};
  lastRing = 0;
  if (field.IsCircle()) {
    // Mid-radii grow with r: the rings inside form the first `lastRing`.
    for (int r = 1; r <= kRingCount && CircleRingShare(r, 0.5 * field.width_cm) > 0; ++r) {
      share[r] = CircleRingShare(r, 0.5 * field.width_cm);
      lastRing = r;
    }
    return share;
  }
  const double a = std::max(0.5 * field.width_cm, 0.5 * field.height_cm);
  const double b = std::min(0.5 * field.width_cm, 0.5 * field.height_cm);
  if (!(b > 0)) return share;
  const RectangleRings n = RectangleRingsOf(a, b);
  lastRing = std::min(n.Nd, kRingCount);
  for (int r = 1; r <= lastRing; ++r) share[r] = RectangleRingShare(r, a, b, n);
  return share;
}

// The ring sums of a field on whole millimetres with each ring's share weighted by the
// inverse-square fall-off of the primary fluence.
void InverseSquareRingSums(const Field& field, double fsd_cm, int top, const DataTables& t, GridArray& out) {
  int last = 0;
  const RingArray share = OnGridRingShares(field, last);
  const double fsd2 = fsd_cm * fsd_cm;
  RingArray weight{};
  for (int r = 1; r <= last; ++r) weight[r] = InverseSquareWeight(r, fsd2) * share[r];
  RingSums(weight, t.DiffBsf, top, out, last);
}

}  // namespace

void RectangleCentralBsfAtGrid(double width_cm, double height_cm, double fsd_cm, int top, const DataTables& t,
                               GridArray& out) {
  InverseSquareRingSums(Field::Rectangle(width_cm, height_cm), fsd_cm, top, t, out);
}

void CircleCentralBsfAtGrid(double diameter_cm, double fsd_cm, int top, const DataTables& t, GridArray& out) {
  InverseSquareRingSums(Field::Circle(diameter_cm), fsd_cm, top, t, out);
}

namespace {

// A half size in cm as millimetres, and whether it lies on a whole millimetre (to the rounding of the
// decimal centimetres it came from).
double HalfMillimetres(double full_cm) { return 5 * full_cm; }
bool WholeMillimetre(double mm) { return std::abs(mm - std::round(mm)) < 1e-9; }

// The two whole millimetres around a half size and the weight of the upper one (one node of weight
// 0 when the size lies on a whole millimetre).
struct MillimetreNodes {
  double lower_mm = 0, upper_mm = 0, upperWeight = 0;
};
MillimetreNodes NodesOf(double mm) {
  if (WholeMillimetre(mm)) return {std::round(mm), std::round(mm), 0};
  const double lower = std::floor(mm);
  return {lower, lower + 1, mm - lower};
}

// The full size in cm of a half size of whole millimetres (by division, so 62 mm gives 12.4 cm).
double FullCentimetres(double half_mm) { return 2 * half_mm / 10; }

void OnGridCentralBsfAtGrid(const Field& field, double fsd_cm, int top, const DataTables& t, GridArray& out) {
  if (field.IsCircle()) {
    CircleCentralBsfAtGrid(field.width_cm, fsd_cm, top, t, out);
  } else if (field.IsSquare()) {
    SquareCentralBsfAtGrid(0.5 * field.width_cm, fsd_cm, top, t, out);
  } else {
    RectangleCentralBsfAtGrid(field.width_cm, field.height_cm, fsd_cm, top, t, out);
  }
}

}  // namespace

bool OnWholeMillimetres(const Field& field) {
  return WholeMillimetre(HalfMillimetres(field.width_cm)) && WholeMillimetre(HalfMillimetres(field.height_cm));
}

std::vector<WeightedField> WholeMillimetreFields(const Field& field) {
  if (OnWholeMillimetres(field)) return {{field, 1}};
  const MillimetreNodes x = NodesOf(HalfMillimetres(field.width_cm));
  const MillimetreNodes y = field.IsCircle() ? MillimetreNodes{} : NodesOf(HalfMillimetres(field.height_cm));
  std::vector<WeightedField> nodes;
  for (int ix = 0; ix < 2; ++ix) {
    const double wx = ix ? x.upperWeight : 1 - x.upperWeight;
    for (int iy = 0; iy < (field.IsCircle() ? 1 : 2); ++iy) {
      const double wy = field.IsCircle() ? 1 : (iy ? y.upperWeight : 1 - y.upperWeight);
      if (wx * wy == 0) continue;
      const double width = FullCentimetres(ix ? x.upper_mm : x.lower_mm);
      const Field node = field.IsCircle() ? Field::Circle(width)
                                          : Field::Rectangle(width, FullCentimetres(iy ? y.upper_mm : y.lower_mm));
      nodes.push_back({node, wx * wy});
    }
  }
  return nodes;
}

void FieldCentralBsfAtGrid(const Field& field, double fsd_cm, int top, const DataTables& t, GridArray& out) {
  if (OnWholeMillimetres(field)) {
    OnGridCentralBsfAtGrid(field, fsd_cm, top, t, out);
    return;
  }
  out = GridArray{};
  for (const WeightedField& node : WholeMillimetreFields(field)) {
    GridArray nodeBsf{};
    OnGridCentralBsfAtGrid(node.field, fsd_cm, top, t, nodeBsf);
    AddWeighted(out, node.weight, nodeBsf, 1, top);
  }
}

RingArray FieldRingShares(const Field& field) {
  // Sides between whole millimetres: the (bi)linear combination of the neighbouring fields' shares,
  // as the beam-centre computation combines their sums (the sums are linear in the shares).
  RingArray share{};
  for (const WeightedField& node : WholeMillimetreFields(field)) {
    int last = 0;
    AddWeighted(share, node.weight, OnGridRingShares(node.field, last), 1, kRingCount);
  }
  return share;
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
  if (field.IsSquare() && OnWholeMillimetres(field) && !monoenergetic) {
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
