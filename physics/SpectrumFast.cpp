// The spectrum model with its loop-invariant work hoisted: the literal version's numbers bit for bit.
//
// The literal version evaluates, for every phase, bin i and electron energy T = 0.5 m, the
// cross-section shape (two pow), the stopping power (one exp), the attenuation in the anode (one
// exp) and three divisions. Only the attenuation exp(-d(T) mu(i)) depends on the phase; the factor
// it multiplies, Q(i, T) (1 + 511 / T) / S(T), does not. That factor is formed once per (i, m) with
// the literal expression, d(T) once per phase and m, and the per-phase sums keep the literal order
// of additions, so every bin comes out identical. Tube voltages outside 0 to 150 kV (which the
// calculation refuses anyway) go to the literal version.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Physics.h"
#include "SpectrumLaws.h"

namespace dbsf {

using namespace spectrum;

double ComputeSpectrum(const CalculationSettings& s, const DataTables& t, BinArray& Spectrum) {
  if (!(s.TubeVoltage > 0 && s.TubeVoltage <= 0.5 * kBinCount)) return ComputeSpectrumLiteral(s, t, Spectrum);

  for (int i = 1; i <= kBinCount; ++i) Spectrum[i] = 0;
  const double cot = TargetCotangent(s.TargetAngle);
  BinArray PhaseSpectrum{};

  // Every phase voltage V = sin(.) x TubeVoltage is at most TubeVoltage, so T = 0.5 m with m up to
  // Int(2 x TubeVoltage) covers every electron energy and every bin.
  const int mMax = std::min(static_cast<int>(std::floor(2 * s.TubeVoltage)), kBinCount);

  // The phase-independent factor of each term, row i holding m = i .. mMax.
  std::vector<std::size_t> rowStart(mMax + 2, 0);
  for (int i = 2; i <= mMax; ++i) rowStart[i + 1] = rowStart[i] + static_cast<std::size_t>(mMax - i + 1);
  std::vector<double> factor(rowStart[mMax + 1]);
  {
    std::vector<double> S(mMax + 1), electron(mMax + 1);
    for (int m = 2; m <= mMax; ++m) {
      const double T = 0.5 * m;
      S[m] = StoppingPower(T);
      electron[m] = 1 + 511 / T;
    }
    for (int i = 2; i <= mMax; ++i) {
      const double E = 0.5 * i;
      double* row = factor.data() + rowStart[i];
      for (int m = i; m <= mMax; ++m) {
        const double T = 0.5 * m;
        const double r = E / T;
        const double B = BremsstrahlungShape(r);
        const double Q = B * (0.03658 + 0.000029 * E);
        row[m - i] = Q * electron[m] / S[m];
      }
    }
  }

  std::vector<double> minusD(mMax + 1);
  ForEachPhase(s.Rectification, [&](const Phase& phase) {
    const double V = std::sin(kModelPi * phase.angle_deg / 180) * s.TubeVoltage;
    const double w = phase.weight;
    const double Ctw = ThomsonWhiddingtonConstant(V);
    const double Kf = KLineFactor(V);
    // The electron energies of this phase: T = 0.5 m while T <= V (T is exact in steps of 0.5).
    int mTop = 1;
    while (mTop < mMax && 0.5 * (mTop + 1) <= V) ++mTop;
    for (int m = 2; m <= mTop; ++m) {
      const double T = 0.5 * m;
      const double d = cot * (V * V - T * T) / (Ctw * 19.3);
      minusD[m] = -d;
    }
    ForBinsUpTo(2 * V, [&](int i) {
      const double mu = t.MuTarget[i];
      const double* row = factor.data() + rowStart[i];
      double sum = 0;
      for (int m = i; m <= mTop; ++m) sum = sum + std::exp(minusD[m] * mu) * row[m - i];
      PhaseSpectrum[i] = sum;
    });
    if (V > 70) {
      double total = 0;
      ForBinsUpTo(2 * V, [&](int i) { total = total + PhaseSpectrum[i]; });
      const double K = 0.01 * Kf * total;
      PhaseSpectrum[119] += 0.5048 * K;  // W K-alpha1, 59.5 keV
      PhaseSpectrum[116] += 0.2908 * K;  // W K-alpha2, 58.0 keV
      PhaseSpectrum[134] += 0.162 * K;   // W K-beta1, 67.0 keV
      PhaseSpectrum[138] += 0.0424 * K;  // W K-beta2, 69.0 keV
    }
    ForBinsUpTo(2 * V, [&](int i) { Spectrum[i] = Spectrum[i] + w * PhaseSpectrum[i]; });
  });

  const double bound = 2 * s.TubeVoltage;
  ForBinsUpTo(bound, [&](int i) {
    Spectrum[i] = Spectrum[i] * std::exp(-(s.AddedAl + s.InherentAl) * t.MuAl[i]) *
                  std::exp(-s.AddedCu * t.MuCu[i]) / (0.5 * i);
  });
  double total = 0;
  ForBinsUpTo(bound, [&](int i) { total = total + Spectrum[i]; });
  if (!(total > 0) || !std::isfinite(total)) return total;
  ForBinsUpTo(bound, [&](int i) {
    Spectrum[i] = Spectrum[i] / total;
    if (Spectrum[i] < 1e-10) Spectrum[i] = 0;
  });
  return total;
}

}  // namespace dbsf
