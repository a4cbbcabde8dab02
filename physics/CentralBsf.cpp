#include <algorithm>
#include <cmath>

#include "FieldBsf.h"
#include "Physics.h"

namespace dbsf {

int FindTopGridIndex(double tubeVoltage, const GridArray& gridEnergy) {
  int k = 2;
  while (k <= kGridCount && tubeVoltage > gridEnergy[k]) ++k;
  return k;
}

namespace {

// B at energy_keV within the bracket k of GridBracket.
double InterpolateInBracket(const GridArray& B, double energy_keV, const GridArray& gridEnergy, int k) {
  const double q = (gridEnergy[k] - energy_keV) / (gridEnergy[k] - gridEnergy[k - 1]);
  return B[k] - (B[k] - B[k - 1]) * q;
}

}  // namespace

double InterpolateAtEnergy(const GridArray& B, double energy_keV, const GridArray& gridEnergy) {
  return InterpolateInBracket(B, energy_keV, gridEnergy, GridBracket(energy_keV, gridEnergy));
}

double DoseWeightedAverage(const GridArray& B, const BinArray& doseWeight, double tubeVoltage,
                           const GridArray& gridEnergy) {
  double sum = 0;
  // The bracket carried along the rising bin energies: GridBracket(E) = k means E >= GridEnergy(g)
  // for every g from 2 to k - 1, so a higher energy's bracket is found by walking on from k, and it
  // is the very k that GridBracket gives (whatever the grid's order).
  int k = 2;
  for (int i = 1; i <= kBinCount && i <= 2 * tubeVoltage; ++i) {
    if (!(doseWeight[i] > 0)) continue;
    const double E = i / 2.0;
    while (k < kGridCount && E >= gridEnergy[k]) ++k;
    sum = sum + doseWeight[i] * InterpolateInBracket(B, E, gridEnergy, k);
  }
  return sum;
}

bool ComputeDoseWeights(double tubeVoltage, const DataTables& t, const BinArray& Spectrum, CentralBsfResult& result) {
  const double bound = 2 * tubeVoltage;
  // Skin dose per bin: photon number x energy = energy fluence, x mu_en = dose.
  double total = 0;
  for (int i = 2; i <= kBinCount && i <= bound; ++i) {
    const double E = i / 2.0;
    result.DoseWeight[i] = E * Spectrum[i] * t.MuEnSkin[i];
    total = total + result.DoseWeight[i];
  }
  result.DoseWeightTotal = total;
  if (!(total > 0) || !std::isfinite(total)) return false;
  for (int i = 2; i <= kBinCount && i <= bound; ++i) result.DoseWeight[i] = result.DoseWeight[i] / total;
  return true;
}

void SquareCentralBsfAtGrid(double h, double fsd, int top, const DataTables& t, GridArray& out) {
  const int Ns = IntPart(10 * h);
  const int Nd = IntPart(std::sqrt(h * h * 2) * 10);
  const double fsd2 = fsd * fsd;
  for (int k = 1; k <= top; ++k) {
    double S = 0;
    for (int r = 1; r <= Ns && r <= kRingCount; ++r) {
      const double w = InverseSquareWeight(r, fsd2);
      S = S + w * t.DiffBsf[k][r];
    }
    for (int r = Ns + 1; r <= Nd && r <= kRingCount; ++r) {
      const double w = InverseSquareWeight(r, fsd2);
      if (RingReaches(r, h)) {
        // Half the angle of the arc beyond one side; four sides cut off 8 alpha of the turn.
        const double alpha = RingArcBeyond(r, h);
        const double f = (kModelHalfPi - 2 * alpha) / kModelHalfPi;
        S = S + w * (f * t.DiffBsf[k][r]);
      }
    }
    out[k] = 1 + S;
  }
}

void ComputeCentralBsf(const CalculationSettings& s, double& FieldSize, const DataTables& t,
                       const BinArray& Spectrum, CentralBsfResult& result) {
  result = CentralBsfResult{};
  if (!ComputeDoseWeights(s.TubeVoltage, t, Spectrum, result)) return;

  result.TopGridIndex = FindTopGridIndex(s.TubeVoltage, t.GridEnergy);
  const int top = result.TopGridIndex <= kGridCount ? result.TopGridIndex : kGridCount;

  FieldSize = 0.5 * FieldSize;
  SquareCentralBsfAtGrid(FieldSize, s.FocusSurfaceDistance, top, t, result.CentralBsfAtGrid);

  result.CentralBsf = 0;
  result.CentralBsf = result.CentralBsf + DoseWeightedAverage(result.CentralBsfAtGrid, result.DoseWeight,
                                                             s.TubeVoltage, t.GridEnergy);
}

}  // namespace dbsf
