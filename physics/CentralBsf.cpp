#include <cmath>

#include "Physics.h"

namespace dbsf {

int FindTopGridIndex(double tubeVoltage, const GridArray& gridEnergy) {
  int k = 2;
  while (k <= kGridCount && tubeVoltage > gridEnergy[k]) ++k;
  return k;
}

double InterpolateAtEnergy(const GridArray& B, double energy_keV, const GridArray& gridEnergy) {
  int k = 2;
  while (k < kGridCount && energy_keV >= gridEnergy[k]) ++k;
  const double q = (gridEnergy[k] - energy_keV) / (gridEnergy[k] - gridEnergy[k - 1]);
  return B[k] - (B[k] - B[k - 1]) * q;
}

double DoseWeightedAverage(const GridArray& B, const BinArray& doseWeight, double tubeVoltage,
                           const GridArray& gridEnergy) {
  double sum = 0;
  for (int i = 1; i <= kBinCount && i <= 2 * tubeVoltage; ++i) {
    if (!(doseWeight[i] > 0)) continue;
    sum = sum + doseWeight[i] * InterpolateAtEnergy(B, i / 2.0, gridEnergy);
  }
  return sum;
}

void ComputeCentralBsf(const CalculationSettings& s, double& FieldSize, const DataTables& t,
                       const BinArray& Spectrum, CentralBsfResult& result) {
  result = CentralBsfResult{};
  const double bound = 2 * s.TubeVoltage;

  // Skin dose per bin: photon number x energy = energy fluence, x mu_en = dose.
  double total = 0;
  for (int i = 2; i <= kBinCount && i <= bound; ++i) {
    const double E = i / 2.0;
    result.DoseWeight[i] = E * Spectrum[i] * t.MuEnSkin[i];
    total = total + result.DoseWeight[i];
  }
  result.DoseWeightTotal = total;
  if (!(total > 0) || !std::isfinite(total)) return;
  for (int i = 2; i <= kBinCount && i <= bound; ++i) result.DoseWeight[i] = result.DoseWeight[i] / total;

  result.TopGridIndex = FindTopGridIndex(s.TubeVoltage, t.GridEnergy);
  const int top = result.TopGridIndex <= kGridCount ? result.TopGridIndex : kGridCount;

  FieldSize = 0.5 * FieldSize;
  const double h = FieldSize;
  const int Ns = static_cast<int>(std::floor(10 * h));
  const int Nd = static_cast<int>(std::floor(std::sqrt(h * h * 2) * 10));
  const double fsd2 = s.FocusSurfaceDistance * s.FocusSurfaceDistance;

  for (int k = 1; k <= top; ++k) {
    double S = 0;
    for (int r = 1; r <= Ns && r <= kRingCount; ++r) {
      const double rho = 0.1 * r - 0.05;
      const double w = fsd2 / (fsd2 + rho * rho);
      S = S + w * t.DiffBsf[k][r];
    }
    for (int r = Ns + 1; r <= Nd && r <= kRingCount; ++r) {
      const double rho = 0.1 * r - 0.05;
      const double w = fsd2 / (fsd2 + rho * rho);
      if (rho * rho - h * h >= 0) {
        // Half the angle of the arc beyond one side; four sides cut off 8 alpha of the turn.
        const double alpha = std::atan(std::sqrt(rho * rho - h * h) / h);
        const double f = (0.5 * kModelPi - 2 * alpha) / (0.5 * kModelPi);
        S = S + w * (f * t.DiffBsf[k][r]);
      }
    }
    result.CentralBsfAtGrid[k] = 1 + S;
  }

  result.CentralBsf = 0;
  result.CentralBsf = result.CentralBsf + DoseWeightedAverage(result.CentralBsfAtGrid, result.DoseWeight,
                                                             s.TubeVoltage, t.GridEnergy);
}

}  // namespace dbsf
