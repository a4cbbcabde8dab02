#include "BeamQuality.h"

#include <cmath>
#include <limits>
#include <vector>

namespace dbsf {
namespace {

// Brent's root finder (R. P. Brent, Algorithms for Minimization without Derivatives, 1973, ch. 4,
// procedure zero) on a bracket [a, b] whose end values fa, fb differ in sign. The tolerance is the
// double precision of the root itself: the bracket shrinks until it is a few units in the last
// place wide.
template <class F>
double BrentRoot(F f, double a, double b, double fa, double fb) {
  constexpr double eps = std::numeric_limits<double>::epsilon();
  constexpr double tiny = 1e-300;
  double c = a, fc = fa, e = b - a, d = e;
  for (int iteration = 0; iteration < 400; ++iteration) {
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double tol = 2 * eps * std::fabs(b) + tiny;
    const double m = 0.5 * (c - b);
    if (std::fabs(m) <= tol || fb == 0) break;
    if (std::fabs(e) < tol || std::fabs(fa) <= std::fabs(fb)) {
      e = m;
      d = e;
    } else {
      double s = fb / fa, p, q;
      if (a == c) {
        p = 2 * m * s;
        q = 1 - s;
      } else {
        q = fa / fc;
        const double r = fb / fc;
        p = s * (2 * m * q * (q - r) - (b - a) * (r - 1));
        q = (q - 1) * (r - 1) * (s - 1);
      }
      if (p > 0) {
        q = -q;
      } else {
        p = -p;
      }
      s = e;
      e = d;
      if (2 * p < 3 * m * q - std::fabs(tol * q) && p < std::fabs(0.5 * s * q)) {
        d = p / q;
      } else {
        e = m;
        d = e;
      }
    }
    a = b;
    fa = fb;
    if (tol < std::fabs(d)) {
      b += d;
    } else {
      b += m > 0 ? tol : -tol;
    }
    fb = f(b);
    if ((fb > 0 && fc > 0) || (fb <= 0 && fc <= 0)) {
      c = a;
      fc = fa;
      e = b - a;
      d = e;
    }
  }
  return b;
}

struct KermaTerm {
  double weight;  // Spectrum x E x MuEnAir
  double mu;      // MuAl, per cm
};

// The thickness t (cm) at which the air kerma has fallen to `fraction` of its unfiltered value.
// Every term falls at least as fast as exp(-muMin t) and at most as fast as exp(-muMax t), so the
// root lies between -ln(fraction) / muMax and -ln(fraction) / muMin.
double ThicknessForFraction(const std::vector<KermaTerm>& terms, double total, double muMin, double muMax,
                            double fraction) {
  const double depth = -std::log(fraction);
  const double lo = depth / muMax, hi = depth / muMin;
  if (lo == hi) return lo;
  const auto excess = [&](double t) {
    double sum = 0;
    for (const KermaTerm& term : terms) sum += term.weight * std::exp(-term.mu * t);
    return sum / total - fraction;
  };
  const double flo = excess(lo), fhi = excess(hi);
  if (flo <= 0) return lo;  // rounding at a bracket end that is already the root
  if (fhi >= 0) return hi;
  return BrentRoot(excess, lo, hi, flo, fhi);
}

}  // namespace

std::optional<BeamQuality> ComputeBeamQuality(const BinArray& Spectrum, double TubeVoltage, const DataTables& tables,
                                              const BinArray& MuEnAir) {
  if (!std::isfinite(TubeVoltage)) return std::nullopt;
  std::vector<KermaTerm> terms;
  double kerma = 0, photons = 0, energy = 0;
  double muMin = std::numeric_limits<double>::infinity(), muMax = 0;
  for (int i = 1; i <= kBinCount && i <= 2 * TubeVoltage; ++i) {
    const double n = Spectrum[i];
    if (!std::isfinite(n) || n < 0) return std::nullopt;
    if (n == 0) continue;
    const double E = i / 2.0;
    photons += n;
    energy += n * E;
    const double w = n * E * MuEnAir[i];
    if (!std::isfinite(w) || w < 0) return std::nullopt;
    if (w == 0) continue;
    const double mu = tables.MuAl[i];
    if (!std::isfinite(mu) || !(mu > 0)) return std::nullopt;
    terms.push_back({w, mu});
    kerma += w;
    muMin = std::fmin(muMin, mu);
    muMax = std::fmax(muMax, mu);
  }
  if (!(kerma > 0) || !std::isfinite(kerma) || !(photons > 0) || !std::isfinite(energy)) return std::nullopt;

  const double t1 = ThicknessForFraction(terms, kerma, muMin, muMax, 0.5);
  const double t2 = ThicknessForFraction(terms, kerma, muMin, muMax, 0.25);
  BeamQuality q;
  q.Hvl1_mmAl = 10 * t1;
  q.Hvl2_mmAl = 10 * (t2 - t1);
  q.MeanEnergy_keV = energy / photons;
  if (!std::isfinite(q.Hvl1_mmAl) || !std::isfinite(q.Hvl2_mmAl) || !std::isfinite(q.MeanEnergy_keV)) {
    return std::nullopt;
  }
  return q;
}

std::optional<double> FindAddedAlForHvl1_cm(const CalculationSettings& settings, const DataTables& tables,
                                            const BinArray& MuEnAir, double targetHvl1_mmAl) {
  if (!std::isfinite(targetHvl1_mmAl) || !(targetHvl1_mmAl > 0)) return std::nullopt;
  CalculationSettings trial = settings;
  const auto hvl1 = [&](double addedAl_cm) -> std::optional<double> {
    trial.AddedAl = addedAl_cm;
    BinArray spectrum{};
    const double total = ComputeSpectrum(trial, tables, spectrum);
    if (!(total > 0) || !std::isfinite(total)) return std::nullopt;
    const auto quality = ComputeBeamQuality(spectrum, trial.TubeVoltage, tables, MuEnAir);
    if (!quality) return std::nullopt;
    return quality->Hvl1_mmAl;
  };

  // The search interval is 0 to kMaxAddedAlForHvl1_cm. Within it the HVL1 grows with the added
  // filter: the air kerma behind aluminium is a sum of decaying exponentials, hence log-convex in
  // the thickness, so every further filter leaves a harder beam (beam hardening).
  const auto atZero = hvl1(0);
  if (!atZero || *atZero > targetHvl1_mmAl) return std::nullopt;
  if (*atZero == targetHvl1_mmAl) return 0.0;
  const auto atMax = hvl1(kMaxAddedAlForHvl1_cm);
  if (!atMax || *atMax < targetHvl1_mmAl) return std::nullopt;
  if (*atMax == targetHvl1_mmAl) return kMaxAddedAlForHvl1_cm;
  const double lo = 0, flo = *atZero - targetHvl1_mmAl;
  const double hi = kMaxAddedAlForHvl1_cm, fhi = *atMax - targetHvl1_mmAl;

  bool failed = false;
  const auto excess = [&](double addedAl_cm) {
    const auto h = hvl1(addedAl_cm);
    if (!h) {
      failed = true;
      return 0.0;
    }
    return *h - targetHvl1_mmAl;
  };
  const double root = BrentRoot(excess, lo, hi, flo, fhi);
  if (failed) return std::nullopt;
  return root;
}

}  // namespace dbsf
