// The spectrum model with its loop-invariant work hoisted and most anode-attenuation exponentials
// replaced by a product recurrence: every bin within 1e-12 relative of the literal version.
//
// The literal version evaluates, for every phase, bin i and electron energy T = 0.5 m, the
// cross-section shape (two pow), the stopping power (one exp), the attenuation in the anode (one
// exp) and three divisions. Only the attenuation exp(-d(T) mu(i)) depends on the phase and the
// beam; the factor it multiplies, Q(i, T) (1 + 511 / T) / S(T), depends on the bin and the electron
// energy alone. That factor is formed once per process and (i, m) (the shape's powers as products,
// see BremsstrahlungShapeByProducts) and kept, d(T) once per phase and m, and the per-phase sums
// keep the literal order of additions.
//
// Eight rows (bins) are summed side by side, one in each lane of a vector: lane j of a group holds
// bin i0 + j, and its step k the term m = i0 + j + k, so the lanes take their anchors (below) at the
// same steps. Each lane does the very operations of the row alone, in the same order; a lane whose
// row has ended adds nothing. The lanes are what makes the pair loop fast: a row alone is one chain
// of dependent multiplications and additions, eight rows are eight chains the processor runs at once.
// A group in which a row takes the literal exp (below) for its first term goes row by row.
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
// The quads below are a vector type of the compiler as wide as AVX registers: it warns that passing
// one by value differs between builds with and without AVX. No such value crosses into another file.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <sys/platform/x86.h>

#include "Physics.h"
#include "SpectrumLaws.h"
#include "SpectrumShare.h"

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

// Rows summed side by side (see above), held as two quads of four lanes. Where the processor has no
// vectors this wide the compiler splits them; the operations on each lane stay the same.
constexpr int kLanes = 8;
typedef double Quad __attribute__((vector_size(4 * sizeof(double))));
typedef std::int64_t QuadFlags __attribute__((vector_size(4 * sizeof(std::int64_t))));
inline Quad LoadQuad(const double* p) {
  Quad v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The groups of rows: group g holds the bins i0 = 2 + 8 g .. i0 + 7 and the steps k = 0 ..
// kBinCount - i0 (lane 0's row up to m = kBinCount; the lanes after it run past the last bin and
// the last m, where the factors are formed all the same and never used).
constexpr int kGroupCount = (kBinCount - 2) / kLanes + 1;
constexpr int GroupFirstBin(int g) { return 2 + kLanes * g; }
constexpr int GroupSteps(int g) { return kBinCount - GroupFirstBin(g) + 1; }
constexpr int kLastM = kBinCount + kLanes - 1;  // the largest m of any lane
constexpr std::size_t FactorCellCount() {
  std::size_t n = 0;
  for (int g = 0; g < kGroupCount; ++g) n += static_cast<std::size_t>(GroupSteps(g));
  return n;
}
constexpr std::size_t GroupStart(int g) {
  std::size_t n = 0;
  for (int h = 0; h < g; ++h) n += static_cast<std::size_t>(GroupSteps(h));
  return n;
}

// The phase-independent factors of every (i, m), laid out by group, step and lane, formed on
// first use up to the largest m asked for so far: a beam of 75 kV forms only the rows to m = 150.
// `filledTo` only grows, under the lock; a reader reads only cells at or below the value it saw,
// and those are never written again.
struct FactorTable {
  // Lane j of step k of group g at (GroupStart(g) + k) kLanes + j.
  alignas(64) double cell[FactorCellCount() * kLanes];
  double electron[kLastM + 1];  // 1 + 511 / T
  double S[kLastM + 1];         // StoppingPower(T)
  std::atomic<int> filledTo{1};
  std::mutex growing;
};
FactorTable gFactors;

// The cells of every group for lane 0's m = from .. to. Each lane is the same few IEEE operations
// in the same order whatever the instruction set, so the AVX2 build of it gives the very bits of the
// baseline one; no contraction into fused multiply-adds happens in ISO C++ mode.
[[gnu::always_inline]] inline void FillFactorsBody(int from, int to) {
  for (int g = 0; g < kGroupCount && GroupFirstBin(g) <= to; ++g) {
    const int i0 = GroupFirstBin(g);
    double* cell = gFactors.cell + GroupStart(g) * kLanes;
    for (int k = std::max(0, from - i0); k <= to - i0; ++k) {
      for (int half = 0; half < kLanes; half += 4) {
        const int i = i0 + half, m = i + k;  // of the quad's first lane
        const Quad E = 0.5 * (Quad{0, 1, 2, 3} + i);
        const Quad T = 0.5 * (Quad{0, 1, 2, 3} + m);
        const Quad r = E / T;
        const Quad B = BremsstrahlungShapeByProducts(r);
        const Quad Q = B * (0.03658 + 0.000029 * E);
        const Quad factor = Q * LoadQuad(gFactors.electron + m) / LoadQuad(gFactors.S + m);
        std::memcpy(cell + k * kLanes + half, &factor, sizeof factor);
      }
    }
  }
}

// FillFactors and PhaseSums (below) are each built twice, for AVX2 and for the baseline, and chosen by what glibc found the
// processor to have when the process started: asking glibc reads its own table, where asking the
// processor again (what compiler-made clones do at start-up) costs tens of microseconds in a
// virtual machine, a share of every short run.
bool ProcessorHasAvx2() {
  static const bool has = CPU_FEATURE_ACTIVE(AVX2);
  return has;
}
__attribute__((target("avx2"))) void FillFactorsAvx2(int from, int to) { FillFactorsBody(from, to); }
void FillFactorsBaseline(int from, int to) { FillFactorsBody(from, to); }
void FillFactors(int from, int to) {
  if (ProcessorHasAvx2()) {
    FillFactorsAvx2(from, to);
  } else {
    FillFactorsBaseline(from, to);
  }
}

// The factor table, filled at least for lane 0's m up to mMax.
const double* FactorsUpTo(int mMax) {
  if (gFactors.filledTo.load(std::memory_order_acquire) < mMax) {
    std::lock_guard<std::mutex> lock(gFactors.growing);
    const int filled = gFactors.filledTo.load(std::memory_order_relaxed);
    if (filled < mMax) {
      if (filled < 2) {
        for (int m = 2; m <= kLastM; ++m) {
          const double T = 0.5 * m;
          gFactors.S[m] = StoppingPower(T);
          gFactors.electron[m] = 1 + 511 / T;
        }
      }
      FillFactors(std::max(filled + 1, 2), mMax);
      gFactors.filledTo.store(mMax, std::memory_order_release);
    }
  }
  return gFactors.cell;
}

// One phase's sums of every bin up to binTop, PhaseSpectrum[i] for i = 2 .. binTop: the rows of a
// group side by side where every row of it goes by the recurrence from its first term, row by row
// otherwise. minusD[m] = -d(0.5 m) for m = 2 .. mTop.
[[gnu::always_inline]] inline void PhaseSumsBody(const double* factors, const double* minusD, int mTop, int binTop,
                                                 double V, double gPerMu, const DataTables& t,
                                                 BinArray& PhaseSpectrum) {
  for (int group = 0; group < kGroupCount && GroupFirstBin(group) <= binTop; ++group) {
    const int i0 = GroupFirstBin(group);
    const int rows = std::min(kLanes, binTop - i0 + 1);
    const double* lane0 = factors + GroupStart(group) * kLanes;

    // Row i alone (lane j of the group): the literal exp where the recurrence cannot serve.
    const auto rowAlone = [&](int j) {
      const int i = i0 + j;
      const double* row = lane0 + j;  // term m at row[(m - i) kLanes]
      const double mu = t.MuTarget[i];
      const double g = gPerMu * mu;
      double sum = 0;
      int m = i;
      if (!(std::abs(g) * (V + 0.25) <= kLargestStepExponent)) {
        for (; m <= mTop; ++m) sum = sum + std::exp(minusD[m] * mu) * row[(m - i) * kLanes];
        PhaseSpectrum[i] = sum;
        return;
      }
      // |d| falls as T rises towards V: the literal exp up to the first term inside the range.
      for (; m <= mTop; ++m) {
        const double x = minusD[m] * mu;
        if (x >= kLowestExponent && x <= kHighestExponent) break;
        sum = sum + std::exp(x) * row[(m - i) * kLanes];
      }
      const double q = std::exp(0.5 * g);
      while (m <= mTop) {
        double a = std::exp(minusD[m] * mu);
        double r = std::exp(g * (0.5 * m + 0.25));
        const int end = std::min(m + kAnchorStep, mTop + 1);
        for (;;) {
          sum = sum + a * row[(m - i) * kLanes];
          if (++m == end) break;
          a = a * r;
          r = r * q;
        }
      }
      PhaseSpectrum[i] = sum;
    };

    double mu[kLanes] = {}, gj[kLanes] = {};
    bool together = true;
    for (int j = 0; j < rows; ++j) {
      const int i = i0 + j;
      mu[j] = t.MuTarget[i];
      gj[j] = gPerMu * mu[j];
      const double x = minusD[i] * mu[j];
      together = together && std::abs(gj[j]) * (V + 0.25) <= kLargestStepExponent && x >= kLowestExponent &&
                 x <= kHighestExponent;
    }
    if (!together) {
      for (int j = 0; j < rows; ++j) rowAlone(j);
      continue;
    }

    // Lane j has steps - j terms: every lane with a row has one up to step allRows, and in the
    // steps after it only the lanes whose row goes on add theirs. A lane without a row (past the
    // last bin) holds a = r = 0 and adds +0, which leaves its sum as it is. The eight lanes are two
    // quads, lanes 0-3 and 4-7.
    const int steps = mTop - i0 + 1;
    const int allRows = steps - rows + 1;
    double q[kLanes] = {}, a[kLanes], r[kLanes], sum[kLanes];
    std::int64_t length[kLanes] = {};
    for (int j = 0; j < rows; ++j) {
      q[j] = std::exp(0.5 * gj[j]);
      length[j] = steps - j;
    }
    const Quad qLo = LoadQuad(q), qHi = LoadQuad(q + 4);
    QuadFlags lengthLo, lengthHi;
    std::memcpy(&lengthLo, length, sizeof lengthLo);
    std::memcpy(&lengthHi, length + 4, sizeof lengthHi);
    Quad sumLo{}, sumHi{};
    for (int k0 = 0; k0 < steps; k0 += kAnchorStep) {
      for (int j = 0; j < kLanes; ++j) {
        a[j] = r[j] = 0;
        if (j >= rows || k0 >= steps - j) continue;
        const int m = i0 + j + k0;
        a[j] = std::exp(minusD[m] * mu[j]);
        r[j] = std::exp(gj[j] * (0.5 * m + 0.25));
      }
      Quad aLo = LoadQuad(a), aHi = LoadQuad(a + 4), rLo = LoadQuad(r), rHi = LoadQuad(r + 4);
      const int end = std::min(k0 + kAnchorStep, steps);
      int k = k0;
      for (; k < std::min(end, allRows); ++k) {
        const double* factor = lane0 + k * kLanes;
        sumLo = sumLo + aLo * LoadQuad(factor);
        sumHi = sumHi + aHi * LoadQuad(factor + 4);
        aLo = aLo * rLo;
        aHi = aHi * rHi;
        rLo = rLo * qLo;
        rHi = rHi * qHi;
      }
      for (; k < end; ++k) {
        const double* factor = lane0 + k * kLanes;
        const QuadFlags step = {k, k, k, k};
        sumLo = sumLo + (step < lengthLo ? aLo * LoadQuad(factor) : Quad{});
        sumHi = sumHi + (step < lengthHi ? aHi * LoadQuad(factor + 4) : Quad{});
        aLo = aLo * rLo;
        aHi = aHi * rHi;
        rLo = rLo * qLo;
        rHi = rHi * qHi;
      }
    }
    std::memcpy(sum, &sumLo, sizeof sumLo);
    std::memcpy(sum + 4, &sumHi, sizeof sumHi);
    for (int j = 0; j < rows; ++j) PhaseSpectrum[i0 + j] = sum[j];
  }
}

__attribute__((target("avx2"))) void PhaseSumsAvx2(const double* factors, const double* minusD, int mTop, int binTop,
                                                   double V, double gPerMu, const DataTables& t,
                                                   BinArray& PhaseSpectrum) {
  PhaseSumsBody(factors, minusD, mTop, binTop, V, gPerMu, t, PhaseSpectrum);
}
void PhaseSumsBaseline(const double* factors, const double* minusD, int mTop, int binTop, double V, double gPerMu,
                       const DataTables& t, BinArray& PhaseSpectrum) {
  PhaseSumsBody(factors, minusD, mTop, binTop, V, gPerMu, t, PhaseSpectrum);
}
void PhaseSums(const double* factors, const double* minusD, int mTop, int binTop, double V, double gPerMu,
               const DataTables& t, BinArray& PhaseSpectrum) {
  if (ProcessorHasAvx2()) {
    PhaseSumsAvx2(factors, minusD, mTop, binTop, V, gPerMu, t, PhaseSpectrum);
  } else {
    PhaseSumsBaseline(factors, minusD, mTop, binTop, V, gPerMu, t, PhaseSpectrum);
  }
}

// The phases' sums with their K lines, weighted and added into bins 2 .. 2 x TubeVoltage of
// Spectrum (every other bin 0): the spectrum before the filters. 0 < TubeVoltage <= 150 kV.
void ComputeUnfilteredSpectrum(const CalculationSettings& s, const DataTables& t, BinArray& Spectrum) {
  for (int i = 1; i <= kBinCount; ++i) Spectrum[i] = 0;
  const double cot = TargetCotangent(s.TargetAngle);
  BinArray PhaseSpectrum{};

  // Every phase voltage V = sin(.) x TubeVoltage is at most TubeVoltage, so T = 0.5 m with m up to
  // Int(2 x TubeVoltage) covers every electron energy and every bin.
  const int mMax = std::min(static_cast<int>(std::floor(2 * s.TubeVoltage)), kBinCount);
  const double* factors = FactorsUpTo(mMax);

  double minusD[kBinCount + 1];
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
    int binTop = 1;
    ForBinsUpTo(2 * V, [&](int i) { binTop = i; });
    PhaseSums(factors, minusD, mTop, binTop, V, cot / (Ctw * 19.3), t, PhaseSpectrum);
    AddKLines(V, Kf, PhaseSpectrum);
    ForBinsUpTo(2 * V, [&](int i) { Spectrum[i] = Spectrum[i] + w * PhaseSpectrum[i]; });
  });
}

}  // namespace

double ComputeSpectrum(const CalculationSettings& s, const DataTables& t, BinArray& Spectrum, SpectrumShare* share) {
  if (!(s.TubeVoltage > 0 && s.TubeVoltage <= 0.5 * kBinCount)) return ComputeSpectrumLiteral(s, t, Spectrum);
  if (share == nullptr || !share->Find(s, t, Spectrum)) {
    ComputeUnfilteredSpectrum(s, t, Spectrum);
    if (share != nullptr) share->Keep(s, t, Spectrum);
  }
  return FilterAndNormalise(s, t, Spectrum);
}

double ComputeSpectrum(const CalculationSettings& s, const DataTables& t, BinArray& Spectrum) {
  return ComputeSpectrum(s, t, Spectrum, &ProcessSpectrumShare());
}

}  // namespace dbsf
