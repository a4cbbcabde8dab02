#include <algorithm>
#include <cmath>
#include <memory>

#include "Physics.h"

namespace dbsf {

long DistributionPointCount(double halfSide_cm) {
  const long N = static_cast<long>(std::floor(10 * halfSide_cm));
  return (N + 1) * (N + 2) / 2;
}

long DistributionPointCount(const DistributionInputs& in) {
  if (IsSquareDistribution(in)) return DistributionPointCount(in.HalfSide_cm);
  const long Nx = static_cast<long>(std::floor(10 * in.HalfSide_cm));
  const long Ny = static_cast<long>(std::floor(10 * *in.HalfHeight_cm));
  return (Nx + 1) * (Ny + 1);
}

void RectangleBsfAtGrid(double a, double b, int top, const DataTables& t, GridArray& out) {
  const RectangleRings n = RectangleRingsOf(a, b);
  for (int k = 1; k <= top; ++k) {
    double S = 0;
    for (int r = 1; r <= n.Ns && r <= kRingCount; ++r) S = S + t.DiffBsf[k][r];
    if (n.Nl > n.Ns) {
      for (int r = n.Ns + 1; r <= n.Nl && r <= kRingCount; ++r) {
        if (RingReaches(r, b)) {
          const double f = (kModelHalfPi - RingArcBeyond(r, b)) / kModelHalfPi;
          S = S + f * t.DiffBsf[k][r];
        }
      }
    }
    for (int r = n.Nl + 1; r <= n.Nd && r <= kRingCount; ++r) {
      if (RingReaches(r, b) && RingReaches(r, a)) {
        const double f = ((kModelHalfPi - RingArcBeyond(r, b)) - RingArcBeyond(r, a)) / kModelHalfPi;
        S = S + f * t.DiffBsf[k][r];
      }
    }
    out[k] = 1 + S;
  }
}

GridArray GridDoseWeights(const BinArray& doseWeight, double tubeVoltage, const GridArray& G) {
  GridArray c{};
  for (int i = 1; i <= kBinCount && i <= 2 * tubeVoltage; ++i) {
    const double w = doseWeight[i];
    if (!(w > 0)) continue;
    const double E = i / 2.0;
    const int g = GridBracket(E, G);
    const double q = (G[g] - E) / (G[g] - G[g - 1]);
    c[g] += w * (1 - q);
    c[g - 1] += w * q;
  }
  return c;
}

namespace {

// The dose-weighted BSF of a corner rectangle with sides ex along x and ey along y: the longer and
// the shorter side by the model's comparison, clamped, then the ring sums and the average.
double CornerRectangleBsf(double ex, double ey, int top, const DistributionInputs& in, const DataTables& t,
                          GridArray& atGrid) {
  double a, b;
  if (ey < ex) {
    a = ex;
    b = ey;
  } else {
    a = ey;
    b = ex;
  }
  a = ClampSide(a);
  b = ClampSide(b);
  RectangleBsfAtGrid(a, b, top, t, atGrid);
  return DoseWeightedAverage(atGrid, in.DoseWeight, in.TubeVoltage, t.GridEnergy);
}

// BSF(P) = 0.25 x (((R1 + R3) + R2) + R4) of the point at (x, y) in a field of half sides hx, hy.
double PointBsf(double hx, double hy, double x, double y, int top, const DistributionInputs& in, const DataTables& t,
                std::array<GridArray, 5>& atGrid) {
  std::array<double, 5> RectBsf{};
  RectBsf[1] = CornerRectangleBsf(hx + x, hy + y, top, in, t, atGrid[1]);
  RectBsf[2] = CornerRectangleBsf(hx + x, hy - y, top, in, t, atGrid[2]);
  RectBsf[3] = CornerRectangleBsf(hx - x, hy - y, top, in, t, atGrid[3]);
  RectBsf[4] = CornerRectangleBsf(hx - x, hy + y, top, in, t, atGrid[4]);
  return 0.25 * (((RectBsf[1] + RectBsf[3]) + RectBsf[2]) + RectBsf[4]);
}

}  // namespace

void MirrorOverDiagonal(RelBsfMapArray& map) {
  for (int u = 0; u < kMapSize; ++u) {
    for (int v = 0; v < u; ++v) map[v][u] = map[u][v];
  }
}

void NormaliseAndMirror(RelBsfMapArray& map, int rowsX, int rowsY, bool mirror) {
  const double B0 = map[0][0];
  for (int i = 0; i <= rowsX; ++i) {
    const int last = mirror ? i : rowsY;
    for (int j = 0; j <= last; ++j) map[i][j] = PercentOfCentre(map[i][j], B0);
  }
  if (mirror) MirrorOverDiagonal(map);
}

bool ComputeBsfDistributionLiteral(const DistributionInputs& in, const DataTables& t, RelBsfMapArray& RelBsfMap,
                                   const DistributionProgress& progress) {
  for (auto& row : RelBsfMap) row.fill(0);
  const bool square = IsSquareDistribution(in);
  const double hx = in.HalfSide_cm;
  const double hy = square ? hx : *in.HalfHeight_cm;
  const int Nx = std::min(IntPart(10 * hx), kMapSize - 1);
  const int Ny = std::min(IntPart(10 * hy), kMapSize - 1);
  const long T = DistributionPointCount(in);
  const int top = in.TopGridIndex <= kGridCount ? in.TopGridIndex : kGridCount;
  long n = 0;
  std::array<GridArray, 5> RectBsfAtGrid{};

  for (int i = 0; i <= Nx; ++i) {
    const int last = square ? i : Ny;
    for (int j = 0; j <= last; ++j) {
      n = n + 1;
      if (progress && !progress(n, T)) return false;
      RelBsfMap[i][j] = PointBsf(hx, hy, 0.1 * i, 0.1 * j, top, in, t, RectBsfAtGrid);
    }
  }
  NormaliseAndMirror(RelBsfMap, Nx, Ny, square);
  return true;
}

bool ComputeBsfDistribution(const DistributionInputs& inputs, const DataTables& tables, RelBsfMapArray& RelBsfMap,
                            const DistributionProgress& progress, const IndexLoop& loop) {
  return ComputeBsfDistributionFast(inputs, tables, RelBsfMap, progress, loop);
}

}  // namespace dbsf
