// The Monte Carlo: its sampling laws against independent integrals, the whole transport against an
// analytic single-scattering answer, and reproducibility whatever the thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "CoefficientFiles.h"
#include "DbsfFiles.h"
#include "PhotonData.h"
#include "Transport.h"

namespace {

using namespace dbsf::tools;

// Klein-Nishina d sigma / d cos(theta), written out here from Klein and Nishina (1929).
double KleinNishina(double E_keV, double c) {
  const double k = E_keV / 510.99895;
  const double P = 1.0 / (1.0 + k * (1.0 - c));
  return P * P * (P + 1.0 / P - (1.0 - c * c));
}

// Mean of g(cos) under the density `weight` on [-1, 1], by the midpoint rule.
double MeanUnder(const std::function<double(double)>& weight, const std::function<double(double)>& g) {
  constexpr int n = 200000;
  double num = 0, den = 0;
  for (int j = 0; j < n; ++j) {
    const double c = -1.0 + (j + 0.5) * 2.0 / n;
    num += weight(c) * g(c);
    den += weight(c);
  }
  return num / den;
}

struct SampleMoments {
  double mean, standardError;
};

SampleMoments Sample(const std::function<double(Rng&)>& draw, const std::function<double(double)>& g, int n) {
  Rng rng = HistoryRng(7, 0, 0);
  double s = 0, s2 = 0;
  for (int i = 0; i < n; ++i) {
    const double v = g(draw(rng));
    s += v;
    s2 += v * v;
  }
  const double mean = s / n;
  return {mean, std::sqrt((s2 / n - mean * mean) / n)};
}

// A medium of one element with energy-independent coefficients, S / Z = 1 (free electrons) and
// F = 1 (pure Thomson coherent scattering), scored with mu_en = 1.
TransportTables ConstantMedium(double mu_cm, double pPhoto, double pIncoh) {
  TransportTables t;
  t.nE = 2;
  t.lnEmin = 0.0;  // 1 keV
  t.dlnE = std::log(200.0);
  t.muTotal = {mu_cm, mu_cm};
  t.pPhoto = {pPhoto, pPhoto};
  t.pIncoh = {pIncoh, pIncoh};
  t.muEnScore = {1.0, 1.0};
  t.Z = {1};
  t.incohElementCdf = {1.0, 1.0};
  t.cohElementCdf = {1.0, 1.0};
  t.dx = 0.01;
  t.nX = 1701;
  for (int j = 0; j < t.nX; ++j) {
    t.sOverZ.push_back(1.0);
    t.ffIntegral.push_back((j * t.dx) * (j * t.dx));
    t.ff2.push_back(1.0);
  }
  CompleteNextEventTables(t);
  return t;
}

TEST(Sampling, KleinNishinaMomentsMatchTheIntegratedCrossSection) {
  for (double E : {20.0, 60.0, 150.0}) {
    SCOPED_TRACE(E);
    const auto kn = [E](double c) { return KleinNishina(E, c); };
    const auto draw = [E](Rng& rng) { return SampleKleinNishinaCos(E, rng); };
    const auto cosine = [](double c) { return c; };
    const auto energyRatio = [E](double c) { return 1.0 / (1.0 + E / 510.99895 * (1.0 - c)); };
    for (const auto& g : {std::function<double(double)>(cosine), std::function<double(double)>(energyRatio)}) {
      const SampleMoments m = Sample(draw, g, 400000);
      EXPECT_NEAR(m.mean, MeanUnder(kn, g), 4 * m.standardError);
    }
  }
}

TEST(Sampling, CoherentWithConstantFormFactorIsThomson) {
  // (1 + cos^2) / 2: mean cos 0, mean cos^2 = (2/3 + 2/5) / (2 + 2/3) = 0.4.
  const TransportTables t = ConstantMedium(1.0, 0.0, 0.0);
  const auto draw = [&](Rng& rng) { return SampleCoherentCos(t, 0, 100.0, rng); };
  const SampleMoments m1 = Sample(draw, [](double c) { return c; }, 200000);
  const SampleMoments m2 = Sample(draw, [](double c) { return c * c; }, 200000);
  EXPECT_NEAR(m1.mean, 0.0, 4 * m1.standardError);
  EXPECT_NEAR(m2.mean, 0.4, 4 * m2.standardError);
}

TEST(Transport, LowAlbedoHalfSpaceMatchesTheAnalyticSingleScatterAnswer) {
  // Semi-infinite medium, Thomson scattering only, scattering albedo a = 0.015. A photon that
  // scatters once at depth z into direction cosine m < 0 escapes with probability exp(-mu z / |m|);
  // integrated over z this gives |m| / (1 + |m|). Scored with 1/|m| (2/c below c), the expected sum
  // over all rings is a (3/8) [int_c^1 (1 + m^2) / (1 + m) dm + (2/c) int_0^c (1 + m^2) m / (1 + m) dm].
  // Double scattering adds a relative O(a) of about a / 2, which the tolerance allows.
  const double a = 0.015, c = 0.01;
  const TransportTables t = ConstantMedium(10.0, 1.0 - a, 0.0);
  double integral = 0;
  constexpr int n = 100000;
  for (int j = 0; j < n; ++j) {
    const double m = (j + 0.5) / n;
    const double g = m < c ? 2.0 / c : 1.0 / m;
    integral += (1 + m * m) * m / (1 + m) * g / n;
  }
  const double expected = a * 0.375 * integral;

  RunSettings s;
  s.energies_keV = {50.0};
  s.histories = 1000000;
  s.batches = 20;
  s.thickness_cm = 1000.0;
  s.cutoff = c;
  s.threads = 2;
  const RunResult r = RunTransport(t, s);
  double sum = 0;
  for (int ring = 1; ring <= kRings; ++ring) sum += r.dbsf[0][ring];
  const double sigma = r.sumRelError[0][kRings];
  EXPECT_LT(sigma, 0.005);
  EXPECT_GT(sum / expected - 1.0, -4 * sigma);
  EXPECT_LT(sum / expected - 1.0, a + 4 * sigma);
}

// Single scattering of a point-source beam at P, the field centre of a slab T thick, written out here
// as an integral over the entry point and the first flight: photons enter at radius rho per unit area
// as (FSD / D)^3 relative to the centre (D^2 = FSD^2 + rho^2), along (rho, 0, FSD) / D; one
// scattering at distance s, density mu exp(-mu s), with albedo a and the Thomson law
// 3 / (16 pi) (1 + cos^2) per steradian towards P, and exp(-mu L) / L^2 on the way to P.
// Returns 1..R sums of D(r) for R = 1..300. FSD = infinity is the parallel beam.
std::vector<double> SingleScatterRingSums(double mu, double a, double T, double fsd) {
  std::vector<double> cumulative(kRings + 1, 0.0);
  constexpr int perRing = 8, steps = 2000;
  double running = 0;
  for (int r = 1; r <= kRings; ++r) {
    double ring = 0;
    for (int q = 0; q < perRing; ++q) {
      const double rho = 0.1 * (r - 1) + 0.1 * (q + 0.5) / perRing;  // midpoints in rho, weighted by 2 pi rho d rho
      const double D = std::isinf(fsd) ? 1.0 : std::sqrt(fsd * fsd + rho * rho);
      const double du = std::isinf(fsd) ? 0.0 : rho / D, dw = std::isinf(fsd) ? 1.0 : fsd / D;
      const double entry = dw * dw * dw;
      double flight = 0;
      const double inSlab = -std::expm1(-mu * T / dw);  // share of first flights ending inside the slab
      for (int k = 0; k < steps; ++k) {
        const double s = -std::log(1.0 - inSlab * (k + 0.5) / steps) / mu;  // uniform in 1 - exp(-mu s)
        const double x = rho + du * s, z = dw * s, L = std::sqrt(x * x + z * z);
        const double c = -(du * x + dw * z) / L;
        flight += 3.0 / (16.0 * M_PI) * (1 + c * c) * std::exp(-mu * L) / (L * L) * inSlab / steps;
      }
      ring += entry * flight * 2 * M_PI * rho * 0.1 / perRing;
    }
    running += a * ring;
    cumulative[r] = running;
  }
  return cumulative;
}

TEST(PointSource, LowAlbedoSlabMatchesTheSingleScatterIntegralAtEveryDistance) {
  // mu = 0.1 / cm spreads the backscatter over tens of centimetres, where the divergence matters.
  // Double scattering adds a relative O(a), which the tolerance allows.
  const double mu = 0.1, a = 0.005, T = 20.0;
  const TransportTables t = ConstantMedium(mu, 1.0 - a, 0.0);
  RunSettings s;
  s.energies_keV = {50.0};
  s.histories = 420 * 20 * 60;
  s.batches = 20;
  s.thickness_cm = T;
  s.threads = 3;
  const std::vector<double> fsd = {50.0, 100.0, INFINITY};
  const PointSourceResult r = RunPointSource(t, s, fsd);
  ASSERT_EQ(r.atDistance.size(), 3u);
  ASSERT_EQ(r.minusParallel.size(), 3u);
  const std::vector<double> parallel = SingleScatterRingSums(mu, a, T, INFINITY);
  for (std::size_t f = 0; f < fsd.size(); ++f) {
    const std::vector<double> expected = SingleScatterRingSums(mu, a, T, fsd[f]);
    for (int R : {50, 150, 300}) {
      SCOPED_TRACE(testing::Message() << "FSD " << fsd[f] << " R " << R);
      double sum = 0, difference = 0;
      for (int ring = 1; ring <= R; ++ring) {
        sum += r.atDistance[f].dbsf[0][ring];
        difference += r.minusParallel[f].dbsf[0][ring];
      }
      const double sigma = r.atDistance[f].sumRelError[0][R];
      EXPECT_LT(sigma, 0.015);
      EXPECT_GT(sum / expected[R] - 1.0, -4 * sigma);
      EXPECT_LT(sum / expected[R] - 1.0, a + 4 * sigma);
      // The difference from the parallel beam, from shared trajectories, is far sharper.
      const double expectedDifference = expected[R] - parallel[R];
      EXPECT_NEAR(difference, expectedDifference,
                  4 * r.minusParallel[f].sumAbsError[0][R] + 2 * a * std::abs(expectedDifference) + 1e-12);
    }
  }
  // The divergence is no small effect here, so the test tells the distances apart.
  EXPECT_LT(SingleScatterRingSums(mu, a, T, 50.0)[300], 0.95 * parallel[300]);
  // Too short a distance for the slab: the outer rays would leave the drawn first collisions.
  EXPECT_THROW(RunPointSource(t, s, {45.0}), std::invalid_argument);
}

class RealMedium : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    phantom = new Material(NistMaterial(kPhantomMaterial));
    // Water as the kerma medium: two elements keep the tabulation of mu_en short on a small machine.
    scoring = new Material(NistMaterial("Water, Liquid"));
    tables = new TransportTables(BuildTransportTables(*phantom, *scoring, 60.0));
  }
  static void TearDownTestSuite() {
    delete tables;
    delete scoring;
    delete phantom;
  }
  static RunSettings Small(std::uint64_t seed, int threads) {
    RunSettings s;
    s.energies_keV = {20.0, 60.0};
    s.histories = 5000;
    s.batches = 8;
    s.seed = seed;
    s.threads = threads;
    return s;
  }
  static std::string Files(std::uint64_t seed, int threads) {
    const RunSettings s = Small(seed, threads);
    const RunResult r = RunTransport(*tables, s);
    const RunDescription d{phantom->name, scoring->name, phantom->density_g_cm3};
    return DbsfFileText(r, s, d) + StatisticsFileText(r, s, d);
  }
  static Material* phantom;
  static Material* scoring;
  static TransportTables* tables;
};
Material* RealMedium::phantom = nullptr;
Material* RealMedium::scoring = nullptr;
TransportTables* RealMedium::tables = nullptr;

TEST_F(RealMedium, IncoherentSamplingFollowsKleinNishinaTimesTheScatteringFunction) {
  // Oxygen is slot 3 of the ICRU tissue (H, C, N, O).
  ASSERT_EQ(tables->Z[3], 8);
  for (double E : {20.0, 60.0}) {
    SCOPED_TRACE(E);
    const auto density = [E](double c) {
      return KleinNishina(E, c) * IncoherentScatteringFunction(8, E / 12.3984193 * std::sqrt(0.5 * (1 - c)));
    };
    const auto draw = [&](Rng& rng) { return SampleIncoherentCos(*tables, 3, E, rng); };
    const SampleMoments m = Sample(draw, [](double c) { return c; }, 200000);
    EXPECT_NEAR(m.mean, MeanUnder(density, [](double c) { return c; }), 4 * m.standardError);
  }
}

TEST_F(RealMedium, FilesAreByteIdenticalWhateverTheThreadCountAndChangeWithTheSeed) {
  const std::string one = Files(11, 1);
  EXPECT_EQ(one, Files(11, 3));
  EXPECT_NE(one, Files(12, 1));
  EXPECT_NE(one.find("seed 11"), std::string::npos);
}

TEST_F(RealMedium, AnEnergyRunAloneGivesTheSameColumnAsInTheFullList) {
  const RunResult both = RunTransport(*tables, Small(11, 2));
  RunSettings alone = Small(11, 2);
  alone.energies_keV = {60.0};
  const RunResult single = RunTransport(*tables, alone);
  EXPECT_EQ(both.dbsf[1], single.dbsf[0]);
  EXPECT_EQ(both.sumRelError[1], single.sumRelError[0]);
}

}  // namespace
