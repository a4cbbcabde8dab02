#include <cmath>
#include <memory>

#include "NumberText.h"
#include "Physics.h"

namespace dbsf {

std::string ProgressText(long n, long T) {
  return FormatFixed(100 - 100 * (static_cast<double>(n) / static_cast<double>(T)), 0);
}

long DistributionPointCount(double halfSide_cm) {
  const long N = static_cast<long>(std::floor(10 * halfSide_cm));
  return (N + 1) * (N + 2) / 2;
}

void RectangleBsfAtGrid(double a, double b, int top, const DataTables& t, GridArray& out) {
  const int Nl = static_cast<int>(std::floor(10 * a));
  const int Ns = static_cast<int>(std::floor(10 * b));
  const int Nd = static_cast<int>(std::floor(std::sqrt(a * a + b * b) * 10));
  for (int k = 1; k <= top; ++k) {
    double S = 0;
    for (int r = 1; r <= Ns && r <= kRingCount; ++r) S = S + t.DiffBsf[k][r];
    if (Nl > Ns) {
      for (int r = Ns + 1; r <= Nl && r <= kRingCount; ++r) {
        const double rho = 0.1 * r - 0.05;
        if (rho * rho - b * b >= 0) {
          const double tb = std::atan(std::sqrt(rho * rho - b * b) / b);
          const double f = (0.5 * kModelPi - tb) / (0.5 * kModelPi);
          S = S + f * t.DiffBsf[k][r];
        }
      }
    }
    for (int r = Nl + 1; r <= Nd && r <= kRingCount; ++r) {
      const double rho = 0.1 * r - 0.05;
      if (rho * rho - b * b >= 0 && rho * rho - a * a >= 0) {
        const double tb = std::atan(std::sqrt(rho * rho - b * b) / b);
        const double ta = std::atan(std::sqrt(rho * rho - a * a) / a);
        const double f = ((0.5 * kModelPi - tb) - ta) / (0.5 * kModelPi);
        S = S + f * t.DiffBsf[k][r];
      }
    }
    out[k] = 1 + S;
  }
}

void ComputeBsfDistributionLiteral(const DistributionInputs& in, const DataTables& t, RelBsfMapArray& RelBsfMap,
                                   const DistributionProgress& progress) {
  for (auto& row : RelBsfMap) row.fill(0);
  const double h = in.HalfSide_cm;
  const int N = static_cast<int>(std::floor(10 * h));
  const long T = DistributionPointCount(h);
  const int top = in.TopGridIndex <= kGridCount ? in.TopGridIndex : kGridCount;
  long n = 0;

  std::array<double, 5> RectExtentX{}, RectExtentY{};
  std::array<GridArray, 5> RectBsfAtGrid{};
  std::array<double, 5> RectBsf{};

  for (int i = 0; i <= N && i < kMapSize; ++i) {
    for (int j = 0; j <= i; ++j) {
      n = n + 1;
      if (progress) progress(n, T);
      const double x = 0.1 * i;
      const double y = 0.1 * j;
      RectExtentX[1] = h + x; RectExtentY[1] = h + y;
      RectExtentX[2] = h + x; RectExtentY[2] = h - y;
      RectExtentX[3] = h - x; RectExtentY[3] = h - y;
      RectExtentX[4] = h - x; RectExtentY[4] = h + y;
      for (int q = 1; q <= 4; ++q) {
        double a, b;
        if (RectExtentY[q] < RectExtentX[q]) {
          a = RectExtentX[q];
          b = RectExtentY[q];
        } else {
          a = RectExtentY[q];
          b = RectExtentX[q];
        }
        if (a > 40) a = 40;
        if (a < 1) a = 1;
        if (b > 40) b = 40;
        if (b < 1) b = 1;
        RectangleBsfAtGrid(a, b, top, t, RectBsfAtGrid[q]);
        RectBsf[q] = DoseWeightedAverage(RectBsfAtGrid[q], in.DoseWeight, in.TubeVoltage, t.GridEnergy);
      }
      RelBsfMap[i][j] = 0.25 * (((RectBsf[1] + RectBsf[3]) + RectBsf[2]) + RectBsf[4]);
    }
  }

  const double B0 = RelBsfMap[0][0];
  for (int i = 0; i <= N && i < kMapSize; ++i) {
    for (int j = 0; j <= i; ++j) RelBsfMap[i][j] = 100 * (RelBsfMap[i][j] / B0);
  }
  for (int u = 0; u < kMapSize; ++u) {
    for (int v = 0; v <= u; ++v) RelBsfMap[v][u] = RelBsfMap[u][v];
  }
}

}  // namespace dbsf

namespace dbsf {

void ComputeBsfDistribution(const DistributionInputs& inputs, const DataTables& tables, RelBsfMapArray& RelBsfMap,
                            const DistributionProgress& progress) {
  ComputeBsfDistributionFast(inputs, tables, RelBsfMap, progress);
}

}  // namespace dbsf
