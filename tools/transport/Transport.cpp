#include "Transport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "PhotonData.h"

namespace dbsf::tools {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kTableEmin_keV = 0.9;  // below the lowest energy a 1 keV photon can scatter to
constexpr double kTableEmax_keV = 150.0;
constexpr int kEnergyPoints = 6000;
constexpr double kXmax = 13.0;          // 1/Angstrom; E / (hc) reaches 12.1 at 150 keV
constexpr double kDx = 0.0005;
constexpr double kRouletteWeight = 0.01;
constexpr double kSurvivorWeight = 0.1;

std::uint64_t SplitMix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Position of E on the energy grid: index and fraction for linear interpolation.
struct EnergyPoint {
  int i;
  double f;
};

EnergyPoint Locate(const TransportTables& t, double E) {
  double p = (std::log(E) - t.lnEmin) / t.dlnE;
  if (p < 0) p = 0;
  const double last = static_cast<double>(t.nE - 1) - 1e-9;
  if (p > last) p = last;
  const int i = static_cast<int>(p);
  return {i, p - i};
}

double At(const std::vector<double>& a, EnergyPoint e) { return a[e.i] + e.f * (a[e.i + 1] - a[e.i]); }

// The element slot chosen by r from the cumulative shares of row e.
int PickElement(const std::vector<double>& cdf, int nZ, EnergyPoint e, double r) {
  for (int z = 0; z + 1 < nZ; ++z) {
    const double c = cdf[e.i * nZ + z] + e.f * (cdf[(e.i + 1) * nZ + z] - cdf[e.i * nZ + z]);
    if (r < c) return z;
  }
  return nZ - 1;
}

double OnXGrid(const TransportTables& t, const std::vector<double>& a, int z, double x) {
  double p = x / t.dx;
  const double last = static_cast<double>(t.nX - 1) - 1e-9;
  if (p > last) p = last;
  const int j = static_cast<int>(p);
  const double* row = a.data() + static_cast<std::size_t>(z) * t.nX;
  return row[j] + (p - j) * (row[j + 1] - row[j]);
}

// The new direction after scattering through cos(theta) = c at azimuth phi.
void Rotate(double& u, double& v, double& w, double c, double phi) {
  const double s = std::sqrt(std::max(0.0, 1.0 - c * c));
  const double cp = std::cos(phi), sp = std::sin(phi);
  if (std::abs(w) > 0.99999999) {
    u = s * cp;
    v = s * sp;
    w = w > 0 ? c : -c;
    return;
  }
  const double t = std::sqrt(1.0 - w * w);
  const double un = u * c + s * (u * w * cp - v * sp) / t;
  const double vn = v * c + s * (v * w * cp + u * sp) / t;
  const double wn = w * c - s * cp * t;
  // Renormalise so rounding never accumulates over many collisions.
  const double n = 1.0 / std::sqrt(un * un + vn * vn + wn * wn);
  u = un * n;
  v = vn * n;
  w = wn * n;
}

// One history; adds its ring scores (not yet normalised) to tally[1..300].
void RunHistory(const TransportTables& t, const RunSettings& s, double E0, Rng& rng, double* tally) {
  const int nZ = static_cast<int>(t.Z.size());
  const double Emin = t.Emin();
  double x = 0, y = 0, z = 0, u = 0, v = 0, w = 1, E = E0, weight = 1;
  for (;;) {
    EnergyPoint e = Locate(t, E);
    const double step = -std::log(1.0 - rng.Uniform()) / At(t.muTotal, e);
    const double zNew = z + w * step;
    if (zNew < 0) {
      const double path = -z / w;
      const double xs = x + u * path, ys = y + v * path;
      const double rho_mm = 10.0 * std::sqrt(xs * xs + ys * ys);
      if (rho_mm < kRings) {
        const int ring = static_cast<int>(rho_mm) + 1;
        const double aw = -w;
        const double inverseCos = aw < s.cutoff ? 2.0 / s.cutoff : 1.0 / aw;
        tally[ring] += weight * E * At(t.muEnScore, e) * inverseCos;
      }
      return;
    }
    if (zNew > s.thickness_cm) return;
    x += u * step;
    y += v * step;
    z = zNew;

    const double pPhoto = At(t.pPhoto, e);
    weight *= 1.0 - pPhoto;
    if (weight < kRouletteWeight) {
      if (rng.Uniform() * kSurvivorWeight >= weight) return;
      weight = kSurvivorWeight;
    }
    const double r = rng.Uniform() * (1.0 - pPhoto);
    double c;
    if (r < At(t.pIncoh, e)) {
      const int slot = PickElement(t.incohElementCdf, nZ, e, rng.Uniform());
      c = SampleIncoherentCos(t, slot, E, rng);
      E *= ComptonEnergyRatio(E, c);
    } else {
      const int slot = PickElement(t.cohElementCdf, nZ, e, rng.Uniform());
      c = SampleCoherentCos(t, slot, E, rng);
    }
    Rotate(u, v, w, c, kTwoPi * rng.Uniform());
    if (E < Emin) return;  // cannot happen above 1 keV; the energy stays on the tables
  }
}

}  // namespace

double TransportTables::Emin() const { return std::exp(lnEmin); }
double TransportTables::Emax() const { return std::exp(lnEmin + dlnE * (nE - 1)); }

std::uint64_t Rng::Next() {
  // xoshiro256** (Blackman and Vigna 2018).
  const std::uint64_t result = Rotl(s[1] * 5, 7) * 9;
  const std::uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = Rotl(s[3], 45);
  return result;
}

Rng HistoryRng(std::uint64_t seed, std::uint64_t energy_eV, std::uint64_t history) {
  std::uint64_t state = seed;
  state = SplitMix64(state) ^ (energy_eV * 0xD1B54A32D192ED03ULL);
  state = SplitMix64(state) ^ (history * 0x8CB92BA72F3D8DD7ULL);
  Rng rng;
  for (auto& word : rng.s) word = SplitMix64(state);
  return rng;
}

double SampleKleinNishinaCos(double E, Rng& rng) {
  const double k = E / kElectronRestEnergy_keV;
  const double branch = (1.0 + 2.0 * k) / (9.0 + 2.0 * k);
  for (;;) {
    const double r1 = rng.Uniform(), r2 = rng.Uniform(), r3 = rng.Uniform();
    double ratio;  // E / E'
    if (r1 <= branch) {
      ratio = 1.0 + 2.0 * k * r2;
      if (r3 > 4.0 * (1.0 / ratio - 1.0 / (ratio * ratio))) continue;
      return 1.0 - (ratio - 1.0) / k;
    }
    ratio = (1.0 + 2.0 * k) / (1.0 + 2.0 * k * r2);
    const double c = 1.0 - (ratio - 1.0) / k;
    if (r3 <= 0.5 * (c * c + 1.0 / ratio)) return c;
  }
}

double SampleIncoherentCos(const TransportTables& t, int z, double E, Rng& rng) {
  for (;;) {
    const double c = SampleKleinNishinaCos(E, rng);
    if (rng.Uniform() < OnXGrid(t, t.sOverZ, z, MomentumTransfer(E, c))) return c;
  }
}

double SampleCoherentCos(const TransportTables& t, int z, double E, Rng& rng) {
  const double xMax = E / kKeVAngstrom;
  const double xMax2 = xMax * xMax;
  const double* A = t.ffIntegral.data() + static_cast<std::size_t>(z) * t.nX;
  const double total = OnXGrid(t, t.ffIntegral, z, xMax);
  for (;;) {
    const double target = rng.Uniform() * total;
    // Last grid point j with A[j] <= target; F^2 is taken as constant over one segment.
    int lo = 0, hi = std::min(t.nX - 1, static_cast<int>(xMax / t.dx) + 1);
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      (A[mid] <= target ? lo : hi) = mid;
    }
    const double xa2 = (lo * t.dx) * (lo * t.dx), xb2 = (hi * t.dx) * (hi * t.dx);
    const double span = A[hi] - A[lo];
    const double x2 = span > 0 ? xa2 + (target - A[lo]) / span * (xb2 - xa2) : xa2;
    const double c = std::clamp(1.0 - 2.0 * x2 / xMax2, -1.0, 1.0);
    if (rng.Uniform() * 2.0 <= 1.0 + c * c) return c;
  }
}

TransportTables BuildTransportTables(const Material& phantom, const Material& scoring, double Emax_keV) {
  TransportTables t;
  // The grid is the same for every run up to 150 keV, so a column does not depend on the other energies.
  const double Emax = std::max(Emax_keV, kTableEmax_keV) * 1.001;
  t.nE = kEnergyPoints;
  t.lnEmin = std::log(kTableEmin_keV);
  t.dlnE = (std::log(Emax) - t.lnEmin) / (t.nE - 1);
  t.Z = phantom.Z;
  const int nZ = static_cast<int>(t.Z.size());
  t.muTotal.resize(t.nE);
  t.pPhoto.resize(t.nE);
  t.pIncoh.resize(t.nE);
  t.muEnScore.resize(t.nE);
  t.incohElementCdf.resize(static_cast<std::size_t>(t.nE) * nZ);
  t.cohElementCdf.resize(static_cast<std::size_t>(t.nE) * nZ);
  // Every energy point is independent of the others, so the points are shared among threads.
  auto fillPoint = [&](int i) {
    const double E = std::exp(t.lnEmin + t.dlnE * i);
    double photo = 0, incoh = 0, coh = 0;
    std::vector<double> inc(nZ), co(nZ);
    for (int z = 0; z < nZ; ++z) {
      const double f = phantom.massFraction[z];
      photo += f * ElementPhoto(t.Z[z], E);
      inc[z] = f * ElementIncoherent(t.Z[z], E);
      co[z] = f * ElementCoherent(t.Z[z], E);
      incoh += inc[z];
      coh += co[z];
    }
    const double total = photo + incoh + coh;
    t.muTotal[i] = total * phantom.density_g_cm3;
    t.pPhoto[i] = photo / total;
    t.pIncoh[i] = incoh / total;
    t.muEnScore[i] = MassEnergyAbsorption(scoring, E);
    double ci = 0, cc = 0;
    for (int z = 0; z < nZ; ++z) {
      ci += inc[z] / incoh;
      cc += co[z] / coh;
      t.incohElementCdf[static_cast<std::size_t>(i) * nZ + z] = z + 1 == nZ ? 1.0 : ci;
      t.cohElementCdf[static_cast<std::size_t>(i) * nZ + z] = z + 1 == nZ ? 1.0 : cc;
    }
  };
  {
    const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k)
      pool.emplace_back([&]() {
        for (int i = next++; i < t.nE; i = next++) fillPoint(i);
      });
    for (auto& th : pool) th.join();
  }
  t.dx = kDx;
  t.nX = static_cast<int>(std::lround(kXmax / kDx)) + 1;
  t.sOverZ.resize(static_cast<std::size_t>(nZ) * t.nX);
  t.ffIntegral.resize(static_cast<std::size_t>(nZ) * t.nX);
  for (int z = 0; z < nZ; ++z) {
    double* S = t.sOverZ.data() + static_cast<std::size_t>(z) * t.nX;
    double* A = t.ffIntegral.data() + static_cast<std::size_t>(z) * t.nX;
    double previousF2 = 0;
    for (int j = 0; j < t.nX; ++j) {
      const double x = j * t.dx;
      S[j] = std::min(1.0, IncoherentScatteringFunction(t.Z[z], x) / t.Z[z]);
      const double F = FormFactor(t.Z[z], x);
      const double F2 = F * F;
      A[j] = j == 0 ? 0.0 : A[j - 1] + 0.5 * (F2 + previousF2) * (x * x - (x - t.dx) * (x - t.dx));
      previousF2 = F2;
    }
  }
  return t;
}

RunResult RunTransport(const TransportTables& t, const RunSettings& s, const RunProgress& progress) {
  const int nEnergies = static_cast<int>(s.energies_keV.size());
  const int nb = s.batches;
  if (nb < 2 || s.histories < nb) throw std::invalid_argument("need at least 2 batches and one history per batch");
  for (double E : s.energies_keV) {
    if (E < t.Emin() || E > t.Emax()) throw std::invalid_argument("energy outside the transport tables");
  }
  // Jobs: (energy, batch), the highest energies first so the slowest work starts early.
  std::vector<std::pair<int, int>> jobs;
  std::vector<int> order(nEnergies);
  for (int e = 0; e < nEnergies; ++e) order[e] = e;
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return s.energies_keV[a] > s.energies_keV[b]; });
  for (int e : order)
    for (int b = 0; b < nb; ++b) jobs.emplace_back(e, b);

  // The energy enters the seeds in whole eV, so a column does not depend on which other energies run.
  std::vector<std::uint64_t> energy_eV(nEnergies);
  for (int e = 0; e < nEnergies; ++e) energy_eV[e] = static_cast<std::uint64_t>(std::llround(1000.0 * s.energies_keV[e]));
  std::vector<std::vector<double>> batchTally(jobs.size(), std::vector<double>(kRings + 1, 0.0));
  std::atomic<std::size_t> nextJob{0};
  std::atomic<std::int64_t> done{0};
  const std::int64_t total = s.histories * nEnergies;

  auto worker = [&]() {
    for (;;) {
      const std::size_t j = nextJob.fetch_add(1);
      if (j >= jobs.size()) return;
      const auto [e, b] = jobs[j];
      const std::int64_t first = s.histories * b / nb, last = s.histories * (b + 1) / nb;
      double* tally = batchTally[e * nb + b].data();
      std::int64_t pending = 0;
      for (std::int64_t h = first; h < last; ++h) {
        Rng rng = HistoryRng(s.seed, energy_eV[e], static_cast<std::uint64_t>(h));
        RunHistory(t, s, s.energies_keV[e], rng, tally);
        if (++pending == 4096) {
          done += pending;
          pending = 0;
        }
      }
      done += pending;
    }
  };
  // batchTally is indexed by energy and batch, not by job, so the order of the jobs never matters.
  int threads = s.threads > 0 ? s.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) pool.emplace_back(worker);
  if (progress) {
    while (done.load() < total) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      progress(done.load(), total);
    }
  }
  for (auto& th : pool) th.join();
  if (progress) progress(total, total);

  RunResult result;
  result.dbsf.assign(nEnergies, std::vector<double>(kRings + 1, 0.0));
  result.ringRelError = result.dbsf;
  result.sumRelError = result.dbsf;
  for (int e = 0; e < nEnergies; ++e) {
    const double E0 = s.energies_keV[e];
    const double norm = E0 * At(t.muEnScore, Locate(t, E0));
    std::vector<double> sum(kRings + 1, 0.0), mean1(kRings + 1, 0.0), sum2(kRings + 1, 0.0);
    std::vector<double> cum(kRings + 1, 0.0), cum2(kRings + 1, 0.0);
    for (int b = 0; b < nb; ++b) {
      // Each batch as a per-history mean, so batches of unequal size weigh by their histories.
      const std::vector<double>& tally = batchTally[e * nb + b];
      const double n = static_cast<double>(s.histories * (b + 1) / nb - s.histories * b / nb);
      double running = 0;
      for (int r = 1; r <= kRings; ++r) {
        const double m = tally[r] / (n * norm);
        running += m;
        sum[r] += tally[r];
        mean1[r] += m;
        sum2[r] += m * m;
        cum[r] += running;
        cum2[r] += running * running;
      }
    }
    double running = 0;
    for (int r = 1; r <= kRings; ++r) {
      const double mean = sum[r] / (static_cast<double>(s.histories) * norm);
      result.dbsf[e][r] = mean;
      running += mean;
      const auto relError = [&](double m1, double m2) {
        // Standard error of the mean over the batches (batch means m, taken equal-sized).
        const double bm = m1 / nb;
        const double var = std::max(0.0, m2 / nb - bm * bm) / (nb - 1);
        return bm > 0 ? std::sqrt(var) / bm : 0.0;
      };
      result.ringRelError[e][r] = relError(mean1[r], sum2[r]);
      result.sumRelError[e][r] = relError(cum[r], cum2[r]);
    }
  }
  return result;
}

}  // namespace dbsf::tools
