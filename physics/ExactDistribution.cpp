#include "ExactDistribution.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "CentralBsf.h"

namespace dbsf {

const char* MapMethodName(MapMethod method) { return method == MapMethod::Exact ? "exact" : "design"; }

std::optional<MapMethod> MapMethodByName(std::string_view name) {
  if (name == "design") return MapMethod::Design;
  if (name == "exact") return MapMethod::Exact;
  return std::nullopt;
}

double QuarterDiscInRectangle(double R, double a, double b) {
  if (!(R > 0) || !(a > 0) || !(b > 0)) return 0;
  // Integral over x of min(b, sqrt(R^2 - x^2)) from 0 to min(a, R): the strip up to x0, where the
  // arc drops below b, is b high; beyond it the arc, whose integral from 0 is F.
  const double R2 = R * R;
  const auto F = [&](double x) {
    const double s = std::clamp(x / R, 0.0, 1.0);
    return 0.5 * (x * std::sqrt(std::max(R2 - x * x, 0.0)) + R2 * std::asin(s));
  };
  const double xm = std::min(a, R);
  const double x0 = R <= b ? 0 : std::min(std::sqrt(R2 - b * b), xm);
  return b * x0 + (F(xm) - F(x0));
}

ExactFieldBsf::ExactFieldBsf(const BinArray& doseWeight, double tubeVoltage, int topGridIndex, const DataTables& t) {
  const GridArray c = GridDoseWeights(doseWeight, tubeVoltage, t.GridEnergy);
  const int top = std::min(topGridIndex, kGridCount);
  for (int k = 1; k <= top; ++k) m_C0 += c[k];
  for (int k = 1; k <= top; ++k) {
    if (c[k] == 0) continue;
    for (int r = 1; r <= kRingCount; ++r) m_W[r] += c[k] * t.DiffBsf[k][r];
  }
  for (int r = 1; r <= kRingCount; ++r) {
    m_prefixW[r] = m_prefixW[r - 1] + m_W[r];
    const double outer = 0.1 * r, inner = 0.1 * (r - 1);
    m_density[r] = m_W[r] / (0.25 * std::numbers::pi * (outer * outer - inner * inner));
  }
}

double ExactFieldBsf::Corner(double a, double b) const {
  if (!(a > 0) || !(b > 0)) return m_C0;
  // Rings wholly inside both sides count fully; rings wholly beyond the diagonal not at all. The
  // bounds are taken a ring wide of the exact ones, where the area formula gives the same share.
  const double shorter = std::min(a, b);
  const int whole = std::clamp(static_cast<int>(std::floor(10 * shorter)) - 1, 0, kRingCount);
  const int last = std::clamp(static_cast<int>(std::ceil(10 * std::sqrt(a * a + b * b))) + 1, 0, kRingCount);
  double sum = m_prefixW[whole];
  double inside = QuarterDiscInRectangle(0.1 * whole, a, b);
  for (int r = whole + 1; r <= last; ++r) {
    const double next = QuarterDiscInRectangle(0.1 * r, a, b);
    sum += (next - inside) * m_density[r];
    inside = next;
  }
  return m_C0 + sum;
}

double ExactFieldBsf::At(double hx, double hy, double x, double y) const {
  const double R1 = Corner(hx + x, hy + y);
  const double R2 = Corner(hx + x, hy - y);
  const double R3 = Corner(hx - x, hy - y);
  const double R4 = Corner(hx - x, hy + y);
  return 0.25 * ((R1 + R3) + (R2 + R4));
}

bool ComputeBsfDistributionExact(const DistributionInputs& in, const DataTables& t, RelBsfMapArray& RelBsfMap,
                                 const DistributionProgress& progress) {
  for (auto& row : RelBsfMap) row.fill(0);
  const bool square = IsSquareDistribution(in);
  const double hx = in.HalfSide_cm;
  const double hy = square ? hx : *in.HalfHeight_cm;
  if (!(hx >= 0 && hx < 1e6) || !(hy >= 0 && hy < 1e6)) return false;
  const int Nx = std::min(IntPart(10 * hx), kMapSize - 1);
  const int Ny = std::min(IntPart(10 * hy), kMapSize - 1);
  const long T = DistributionPointCount(in);
  const ExactFieldBsf bsf(in.DoseWeight, in.TubeVoltage, in.TopGridIndex, t);
  long n = 0;
  for (int i = 0; i <= Nx; ++i) {
    const int lastJ = square ? i : Ny;
    for (int j = 0; j <= lastJ; ++j) {
      n = n + 1;
      if (progress && !progress(n, T)) return false;
      RelBsfMap[i][j] = bsf.At(hx, hy, 0.1 * i, 0.1 * j);
    }
  }
  NormaliseAndMirror(RelBsfMap, Nx, Ny, square);
  return true;
}

bool ComputeBsfDistributionBy(MapMethod method, const DistributionInputs& inputs, const DataTables& tables,
                              RelBsfMapArray& RelBsfMap, const DistributionProgress& progress, const IndexLoop& loop) {
  if (method == MapMethod::Exact) return ComputeBsfDistributionExact(inputs, tables, RelBsfMap, progress);
  return ComputeBsfDistribution(inputs, tables, RelBsfMap, progress, loop);
}

}  // namespace dbsf
