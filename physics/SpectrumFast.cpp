// The spectrum model with its loop-invariant work hoisted and most anode-attenuation exponentials
// replaced by a product recurrence: every bin within 1e-12 relative of the literal version.
//
// The literal version evaluates, for every phase, bin i and electron energy T = 0.5 m, the
// cross-section shape (two pow), the stopping power (one exp), the attenuation in the anode (one
// exp) and three divisions. Only the attenuation exp(-d(T) mu(i)) depends on the phase; the factor
// it multiplies, Q(i, T) (1 + 511 / T) / S(T), does not. That factor is formed once per (i, m)
// (the shape's powers as products, see BremsstrahlungShapeByProducts), d(T) once per phase and m,
// and the per-phase sums keep the literal order of additions.
//
// The attenuation along one row: with g = mu(i) cot / (Ctw 19.3) the exponent is x = -g (V^2 - T^2),
// so from T to T + 0.5 the factor a = exp(x) grows by r(T) = exp(g (T + 0.25)), and r itself by
// q = exp(g / 2) each step: a <- a r, r <- r q. Every kAnchorStep steps a is taken again from the
// literal expression exp(-d(T) mu(i)) and r from exp(g (T + 0.25)), so the rounding of the
// products cannot build up. Bound, with u = 2^-53, n < kAnchorStep the steps since the anchor and
// x_a the anchor's exponent: the relative difference from the literal factor is at most
//   (n^2 + 2 n + 1 + 3 |x| + 3 |x_a| + 2 |x - x_a|) u,
// n^2 + 2 n from the roundings of q and r (q's error enters once more with every step), the rest
// from the rounding of the literal exponent itself (at the term and at the anchor) and of g over
// the block. Measured over the settings of the tests (every waveform, 1.5 to 150 kV, target angles
// -12 to 90 degrees, every term of every row), the largest difference is 0.84 of this bound.
//
// The recurrence is used only for terms with kLowestExponent <= x <= kHighestExponent, and only in
// rows where one step changes x by at most kLargestStepExponent (|g| (V + 0.25) <= 8), so r and q
// stay within exp(+-8) and a block spans at most 120 in x. The terms that carry a row's sum (the
// last ones, |x| <= 8, for an attenuating anode; the first ones, x <= 64, for a negative target
// angle's gain) are then within about 1e-13 of the literal ones, and a normalised bin, a quotient
// of two such sums, within about 3e-13 with the shape's share (measured on the bins: below 2e-14).
// Every other term (an anode so steep that the factors underflow, a gain above exp(64) or one that
// overflows, a non-finite cotangent) takes the literal exp, so infinities, NaN and zeros come out
// as in the literal version and no denormal enters the products. Tube voltages outside 0 to 150 kV
// (which the calculation refuses anyway) go to the literal version.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Physics.h"
#include "SpectrumLaws.h"

namespace dbsf {

using namespace spectrum;

namespace {

// Steps between two anchors of the attenuation recurrence (see above).
constexpr int kAnchorStep = 16;
// The exponents -d mu handed to the recurrence, and the largest change of the exponent in one
// step of 0.5 keV (see above). exp(-600) times the factors (about 1e-6 to 1e-2) is still a normal
// double.
constexpr double kLowestExponent = -600;
constexpr double kHighestExponent = 64;
constexpr double kLargestStepExponent = 8;

// Row i of the phase-independent factors, m = i .. mMax. Each element is the same few IEEE
// operations in the same order whatever the instruction set, so the clone for AVX2 (four doubles
// at a time where the processor has it) gives the very bits of the default one; no contraction
// into fused multiply-adds happens in ISO C++ mode.
__attribute__((target_clones("avx2", "default"))) void FactorRow(int i, int mMax, const double* electron,
                                                                 const double* S, double* row) {
  const double E = 0.5 * i;
  for (int m = i; m <= mMax; ++m) {
    const double T = 0.5 * m;
    const double r = E / T;
    const double B = BremsstrahlungShapeByProducts(r);
    const double Q = B * (0.03658 + 0.000029 * E);
    row[m - i] = Q * electron[m] / S[m];
  }
}

}  // namespace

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
    for (int i = 2; i <= mMax; ++i) FactorRow(i, mMax, electron.data(), S.data(), factor.data() + rowStart[i]);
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
    const double gPerMu = cot / (Ctw * 19.3);
    ForBinsUpTo(2 * V, [&](int i) {
      const double mu = t.MuTarget[i];
      const double* row = factor.data() + rowStart[i];
      const double g = gPerMu * mu;
      double sum = 0;
      int m = i;
      if (!(std::abs(g) * (V + 0.25) <= kLargestStepExponent)) {
        for (; m <= mTop; ++m) sum = sum + std::exp(minusD[m] * mu) * row[m - i];
        PhaseSpectrum[i] = sum;
        return;
      }
      // |d| falls as T rises towards V: the literal exp up to the first term inside the range.
      for (; m <= mTop; ++m) {
        const double x = minusD[m] * mu;
        if (x >= kLowestExponent && x <= kHighestExponent) break;
        sum = sum + std::exp(x) * row[m - i];
      }
      const double q = std::exp(0.5 * g);
      while (m <= mTop) {
        double a = std::exp(minusD[m] * mu);
        double r = std::exp(g * (0.5 * m + 0.25));
        const int end = std::min(m + kAnchorStep, mTop + 1);
        for (;;) {
          sum = sum + a * row[m - i];
          if (++m == end) break;
          a = a * r;
          r = r * q;
        }
      }
      PhaseSpectrum[i] = sum;
    });
    AddKLines(V, Kf, PhaseSpectrum);
    ForBinsUpTo(2 * V, [&](int i) { Spectrum[i] = Spectrum[i] + w * PhaseSpectrum[i]; });
  });

  return FilterAndNormalise(s, t, Spectrum);
}

}  // namespace dbsf
