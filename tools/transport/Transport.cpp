#include "Transport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <thread>

#include "PhotonData.h"

namespace dbsf::tools {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2.0 * kPi;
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


double AtElement(const std::vector<double>& a, int nZ, EnergyPoint e, int z) {
  const double lo = a[static_cast<std::size_t>(e.i) * nZ + z];
  return lo + e.f * (a[static_cast<std::size_t>(e.i + 1) * nZ + z] - lo);
}

// Attenuation along the flight of length L to P, over L^2. Inside the hemisphere of radius L0 around P
// 1 / L^2, whose second moment diverges at P, is replaced by its mean over the hemisphere: with
// dV = L^2 dL dOmega the angular part factorises, and the constant f with
// int_0^L0 f L^2 dL = int_0^L0 exp(-mu L) dL, f = 3 (1 - exp(-mu L0)) / (mu L0^3), keeps the
// expectation wherever the collision density and the directions and energies of arrival are uniform
// across the hemisphere. Their gradients leave a bias of first order in L0, nearly the same at every
// source distance; the shipped tables take the difference of two such runs (see RunPointSource), in
// which it cancels.
double FlightToP(double mu, double L, double L0) {
  if (L >= L0) return std::exp(-mu * L) / (L * L);
  return 3.0 * -std::expm1(-mu * L0) / (mu * L0 * L0 * L0);
}

// Next-event (point-detector) estimate at a collision at (x, y, z), flying along (u, v, w) with
// energy E, of the kerma (fluence x E' mu_en(E')) at P = the origin from the photon's next flight,
// given that it scatters: the density per steradian of scattering towards P, averaged over the
// interaction types and elements by their shares at E, times the survival of the flight to P over its
// length squared. The flight from inside the slab to P on its surface never leaves the slab.
double NextEventKerma(const TransportTables& t, EnergyPoint e, double E, double pPhoto, double x, double y,
                      double z, double u, double v, double w) {
  const int nZ = static_cast<int>(t.Z.size());
  const double L = std::sqrt(x * x + y * y + z * z);
  const double c = std::clamp(-(u * x + v * y + w * z) / L, -1.0, 1.0);
  double p = MomentumTransfer(E, c) / t.dx;
  const double last = static_cast<double>(t.nX - 1) - 1e-9;
  if (p > last) p = last;
  const int j = static_cast<int>(p);
  const double fx = p - j;
  double sInc = 0, sCoh = 0;
  for (int k = 0; k < nZ; ++k) {
    const std::size_t row = static_cast<std::size_t>(k) * t.nX + j;
    sInc += AtElement(t.incohDensityScale, nZ, e, k) * (t.sOverZ[row] + fx * (t.sOverZ[row + 1] - t.sOverZ[row]));
    sCoh += AtElement(t.cohDensityScale, nZ, e, k) * (t.ff2[row] + fx * (t.ff2[row + 1] - t.ff2[row]));
  }
  const double scatter = 1.0 - pPhoto;
  const double shareIncoh = scatter > 0 ? At(t.pIncoh, e) / scatter : 0.0;
  const double muE = At(t.muTotal, e);
  const double L0 = std::min(kExclusionRadius_cm, kExclusionMeanFreePaths / muE);
  double kerma = 0;
  if (shareIncoh > 0) {
    const double Ep = E * ComptonEnergyRatio(E, c);
    const EnergyPoint ep = Locate(t, Ep);
    kerma += shareIncoh * KleinNishinaShape(E, c) * sInc * FlightToP(At(t.muTotal, ep), L, L0) * Ep *
             At(t.muEnScore, ep);
  }
  kerma += (1.0 - shareIncoh) * 0.5 * (1.0 + c * c) * sCoh * FlightToP(muE, L, L0) * E * At(t.muEnScore, e);
  return kerma / kTwoPi;  // per unit cos(theta) -> per steradian
}

// Ring r: the annulus from r - 1 to r mm, in cm.
double RingInner_cm(int ring) { return 0.1 * (ring - 1); }
double RingOuter_cm(int ring) { return 0.1 * ring; }
double RingArea_cm2(int ring) {
  const double a = RingInner_cm(ring), b = RingOuter_cm(ring);
  return kPi * (b * b - a * a);
}

// The first collisions of the point-source mode are drawn over sourceRings rings of 1 mm, so that the
// rays into the outermost table ring (30 cm) are covered down to the back of the slab, 30 cm x
// (FSD + thickness) / FSD; for a 15 cm slab 420 rings hold from FSD 37.5 cm, 480 from 25 cm.
int SourceRingOfHistory(std::int64_t h, int sourceRings) { return static_cast<int>(h % sourceRings) + 1; }

// The angular shape of scattering by element slot z at energy E through cos(theta) = c; times the
// element's density scale it is the share-weighted density in cos(theta) (CompleteNextEventTables).
double AngularShape(const TransportTables& t, bool incoherent, int z, double E, double c) {
  const double x = MomentumTransfer(E, c);
  return incoherent ? KleinNishinaShape(E, c) * OnXGrid(t, t.sOverZ, z, x) : 0.5 * (1.0 + c * c) * OnXGrid(t, t.ff2, z, x);
}

// One source distance riding on the shared trajectory of a point-source history.
struct Partner {
  double fsd_cm;
  int ring = 0;           // ring of entry it scores into; 0: none (beyond the table)
  double scale = 0;       // first-collision weight x ring-area ratio
  double u = 0, w = 1;    // its direction into the first collision (v = 0)
  double E = 0;           // its energy
  double lr = 1;          // likelihood ratio of the shared trajectory under its own energies
  double* tally = nullptr;
};

// One history of the point-source mode for every source distance at once (tally: one block of
// kRings + 1 per distance).
//
// Weight of the first collision. Point P is the origin on the entrance plane, the focus F lies at
// (0, 0, -FSD). The history draws its first collision C = (rho, 0, z) - any azimuth is equivalent by
// the symmetry about the beam axis - with rho uniform in area over source ring `ring` and z from
// mu exp(-mu z), the first-collision density of a broad parallel beam of unit fluence. A point source
// whose primary fluence at P (normal incidence) is 1 has at C the uncollided fluence
// FSD^2 / |FC|^2 x exp(-mu z / cos(theta)), |FC|^2 = (FSD + z)^2 + rho^2, cos(theta) = (FSD + z) / |FC|:
// inverse square along the ray and attenuation over its slant path z / cos(theta). So relative to the
// parallel beam the collision weighs FSD^2 / |FC|^2 x exp(-mu z (1 / cos(theta) - 1)), it comes in
// along (rho, 0, FSD + z) / |FC|, and its ray entered the phantom at rho' = rho FSD / (FSD + z), in
// the ring that it scores into. (Integrated over the ray this is the familiar entry density
// cos^3(theta) = FSD^3 / D^3 per unit area at radius rho': the inverse square of the fluence along the
// ray times cos(theta) for its slant through the plane.) Every source ring draws the same number of
// histories, so a score of a collision drawn in ring r counts into ring r' with the area ratio A_r / A_r'.
//
// Shared trajectory. All distances share one trajectory, so their differences are sharp: the first
// scattering direction is drawn from the equal mixture of the partners' laws (each about its own
// incoming direction; every partner's weight p_f / q is then at most the number of partners), and the
// rest of the trajectory is driven by the energy that a photon coming in along +z would have after
// that scattering. Each partner keeps its own energy through the same scattering angles (Compton) and
// multiplies its likelihood ratio, flight by flight and collision by collision, by its own density of
// that flight, survival, interaction type, element and angle over the driving one. A partner whose
// energies equal the driving ones (the parallel beam) keeps a ratio of exactly 1.
//
// Every collision adds, for each partner, its weight x next-event estimate of the kerma at P
// (NextEventKerma); a photon crossing the surface adds nothing, its way back to P was scored already.
void RunPointSourceHistory(const TransportTables& t, const RunSettings& s, double E0, int ring,
                           std::vector<Partner>& partners, Rng& rng) {
  const int nZ = static_cast<int>(t.Z.size());
  const double Emin = t.Emin();
  const double a = RingInner_cm(ring), b = RingOuter_cm(ring);
  const double rho = std::sqrt(a * a + rng.Uniform() * (b * b - a * a));
  const EnergyPoint e0 = Locate(t, E0);
  const double mu0 = At(t.muTotal, e0);
  double z = -std::log(1.0 - rng.Uniform()) / mu0;
  if (z > s.thickness_cm) return;
  for (Partner& p : partners) {
    p.E = E0;
    p.lr = 1;
    p.ring = 0;
    if (std::isinf(p.fsd_cm)) {
      p.u = 0;
      p.w = 1;
      p.scale = 1;
      if (ring <= kRings) p.ring = ring;
      continue;
    }
    const double depth = p.fsd_cm + z, FC2 = depth * depth + rho * rho, FC = std::sqrt(FC2);
    p.u = rho / FC;
    p.w = depth / FC;
    const int entry = static_cast<int>(10.0 * rho * p.fsd_cm / depth) + 1;
    if (entry > kRings) continue;
    p.ring = entry;
    p.scale = p.fsd_cm * p.fsd_cm / FC2 * std::exp(-mu0 * z * (1.0 / p.w - 1.0)) * RingArea_cm2(ring) / RingArea_cm2(entry);
  }
  double x = rho, y = 0, weight = 1;
  // First collision: every partner at E0, each along its own incoming direction.
  const double pPhoto0 = At(t.pPhoto, e0);
  weight *= 1.0 - pPhoto0;
  for (Partner& p : partners)
    if (p.ring) p.tally[p.ring] += weight * p.scale * NextEventKerma(t, e0, E0, pPhoto0, x, y, z, p.u, 0.0, p.w);
  if (weight < kRouletteWeight) {
    if (rng.Uniform() * kSurvivorWeight >= weight) return;
    weight = kSurvivorWeight;
  }
  const bool incoherent0 = rng.Uniform() * (1.0 - pPhoto0) < At(t.pIncoh, e0);
  const int slot0 = PickElement(incoherent0 ? t.incohElementCdf : t.cohElementCdf, nZ, e0, rng.Uniform());
  const int nP = static_cast<int>(partners.size());
  const Partner& pick = partners[static_cast<std::size_t>(std::min(nP - 1, static_cast<int>(rng.Uniform() * nP)))];
  const double c0 = incoherent0 ? SampleIncoherentCos(t, slot0, E0, rng) : SampleCoherentCos(t, slot0, E0, rng);
  double u = pick.u, v = 0, w = pick.w;
  Rotate(u, v, w, c0, kTwoPi * rng.Uniform());
  double mixture = 0;
  for (const Partner& p : partners) mixture += AngularShape(t, incoherent0, slot0, E0, p.u * u + p.w * w);
  mixture /= nP;
  if (!(mixture > 0)) return;
  for (Partner& p : partners) {
    const double c = std::clamp(p.u * u + p.w * w, -1.0, 1.0);
    p.lr = AngularShape(t, incoherent0, slot0, E0, c) / mixture;
    if (incoherent0) p.E = E0 * ComptonEnergyRatio(E0, c);
  }
  double E = incoherent0 ? E0 * ComptonEnergyRatio(E0, std::clamp(w, -1.0, 1.0)) : E0;

  std::vector<EnergyPoint> at(partners.size());
  for (;;) {
    const EnergyPoint e = Locate(t, E);
    const double mu = At(t.muTotal, e);
    const double step = -std::log(1.0 - rng.Uniform()) / mu;
    const double zNew = z + w * step;
    if (zNew < 0 || zNew > s.thickness_cm) return;  // out of the slab; the way back to P was scored at the collisions
    x += u * step;
    y += v * step;
    z = zNew;

    const double pPhoto = At(t.pPhoto, e);
    weight *= 1.0 - pPhoto;
    for (std::size_t k = 0; k < partners.size(); ++k) {
      Partner& p = partners[k];
      if (!p.ring) continue;
      at[k] = Locate(t, p.E);
      const double muP = At(t.muTotal, at[k]), pPhotoP = At(t.pPhoto, at[k]);
      p.lr *= muP / mu * std::exp(-(muP - mu) * step) * (1.0 - pPhotoP) / (1.0 - pPhoto);
      p.tally[p.ring] += weight * p.scale * p.lr * NextEventKerma(t, at[k], p.E, pPhotoP, x, y, z, u, v, w);
    }
    if (weight < kRouletteWeight) {
      if (rng.Uniform() * kSurvivorWeight >= weight) return;
      weight = kSurvivorWeight;
    }
    const double shareIncoh = At(t.pIncoh, e) / (1.0 - pPhoto);
    const bool incoherent = rng.Uniform() < shareIncoh;
    const std::vector<double>& cdf = incoherent ? t.incohElementCdf : t.cohElementCdf;
    const std::vector<double>& scale = incoherent ? t.incohDensityScale : t.cohDensityScale;
    const int slot = PickElement(cdf, nZ, e, rng.Uniform());
    const double c = incoherent ? SampleIncoherentCos(t, slot, E, rng) : SampleCoherentCos(t, slot, E, rng);
    // Type, element and angle together: type share x element share x density = type share x scale x shape.
    const double driving = (incoherent ? shareIncoh : 1.0 - shareIncoh) * AtElement(scale, nZ, e, slot) *
                           AngularShape(t, incoherent, slot, E, c);
    for (std::size_t k = 0; k < partners.size(); ++k) {
      Partner& p = partners[k];
      if (!p.ring) continue;
      if (p.E != E) {
        const double pShareIncoh = At(t.pIncoh, at[k]) / (1.0 - At(t.pPhoto, at[k]));
        p.lr *= (incoherent ? pShareIncoh : 1.0 - pShareIncoh) * AtElement(scale, nZ, at[k], slot) *
                AngularShape(t, incoherent, slot, p.E, c) / driving;
      }
      if (incoherent) p.E *= ComptonEnergyRatio(p.E, c);
    }
    if (incoherent) E *= ComptonEnergyRatio(E, c);
    Rotate(u, v, w, c, kTwoPi * rng.Uniform());
    if (E < Emin) return;
  }
}

// One column of a run: energy index e of the settings; for the point-source mode its source distance.
struct Column {
  int e;
  double fsd_cm;  // 0: the pencil beam
};

// Runs every (column, batch) job on the pool; tallies indexed by column x batches + batch, summed in
// history order within a batch, so no result depends on the number of threads.
std::vector<std::vector<double>> RunJobs(const RunSettings& s, const std::vector<Column>& columns,
                                         const std::function<void(const Column&, std::int64_t, double*)>& history,
                                         const RunProgress& progress, std::size_t width = kRings + 1) {
  const int nb = s.batches;
  // Jobs: (column, batch), the highest energies first so the slowest work starts early.
  std::vector<int> order(columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c) order[c] = static_cast<int>(c);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return s.energies_keV[columns[a].e] > s.energies_keV[columns[b].e];
  });
  std::vector<std::pair<int, int>> jobs;
  for (int c : order)
    for (int b = 0; b < nb; ++b) jobs.emplace_back(c, b);

  std::vector<std::vector<double>> batchTally(jobs.size(), std::vector<double>(width, 0.0));
  std::atomic<std::size_t> nextJob{0};
  std::atomic<std::int64_t> done{0};
  const std::int64_t total = s.histories * static_cast<std::int64_t>(columns.size());
  auto worker = [&]() {
    for (;;) {
      const std::size_t j = nextJob.fetch_add(1);
      if (j >= jobs.size()) return;
      const auto [c, b] = jobs[j];
      const std::int64_t first = s.histories * b / nb, last = s.histories * (b + 1) / nb;
      double* tally = batchTally[static_cast<std::size_t>(c) * nb + b].data();
      std::int64_t pending = 0;
      for (std::int64_t h = first; h < last; ++h) {
        history(columns[c], h, tally);
        if (++pending == 4096) {
          done += pending;
          pending = 0;
        }
      }
      done += pending;
    }
  };
  // batchTally is indexed by column and batch, not by job, so the order of the jobs never matters.
  const int threads = s.threads > 0 ? s.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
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
  return batchTally;
}

// Means and batch statistics of the columns [first, first + n) of a run, less column reference(c) where
// that is not -1 (the same histories, so the difference is taken batch by batch and its errors
// include the correlation). A ring's mean over batch b is its tally over batchHistories(b, r) x norm(c, r).
RunResult Summarise(const RunSettings& s, const std::vector<std::vector<double>>& batchTally, int first, int n,
                    const std::function<std::int64_t(int b, int r)>& batchHistories,
                    const std::function<double(int column, int r)>& norm, const std::function<int(int column)>& reference) {
  const int nb = s.batches;
  RunResult result;
  result.dbsf.assign(n, std::vector<double>(kRings + 1, 0.0));
  result.ringRelError = result.dbsf;
  result.sumRelError = result.dbsf;
  result.ringAbsError = result.dbsf;
  result.sumAbsError = result.dbsf;
  const auto batchMean = [&](int column, int b, int r) {
    const std::int64_t nbr = batchHistories(b, r);
    return nbr > 0 ? batchTally[static_cast<std::size_t>(column) * nb + b][r] / (static_cast<double>(nbr) * norm(column, r)) : 0.0;
  };
  for (int c = 0; c < n; ++c) {
    const int column = first + c, ref = reference ? reference(column) : -1;
    std::vector<double> mean1(kRings + 1, 0.0), sum2(kRings + 1, 0.0), cum(kRings + 1, 0.0), cum2(kRings + 1, 0.0);
    std::vector<double> sum(kRings + 1, 0.0), refSum(kRings + 1, 0.0);
    std::vector<std::int64_t> histories(kRings + 1, 0);
    for (int b = 0; b < nb; ++b) {
      // Each batch as a per-history mean, so batches of unequal size weigh by their histories.
      double running = 0;
      for (int r = 1; r <= kRings; ++r) {
        const std::int64_t nbr = batchHistories(b, r);
        const double m = batchMean(column, b, r) - (ref >= 0 ? batchMean(ref, b, r) : 0.0);
        running += m;
        sum[r] += batchTally[static_cast<std::size_t>(column) * nb + b][r];
        if (ref >= 0) refSum[r] += batchTally[static_cast<std::size_t>(ref) * nb + b][r];
        histories[r] += nbr;
        mean1[r] += m;
        sum2[r] += m * m;
        cum[r] += running;
        cum2[r] += running * running;
      }
    }
    double running = 0;
    for (int r = 1; r <= kRings; ++r) {
      const double h = static_cast<double>(histories[r]);
      double mean = histories[r] > 0 ? sum[r] / (h * norm(column, r)) : 0.0;
      if (ref >= 0 && histories[r] > 0) mean -= refSum[r] / (h * norm(ref, r));
      result.dbsf[c][r] = mean;
      running += mean;
      // Standard error of the mean over the batches (batch means m, taken equal-sized).
      const auto absError = [&](double m1, double m2) {
        const double bm = m1 / nb;
        return std::sqrt(std::max(0.0, m2 / nb - bm * bm) / (nb - 1));
      };
      result.ringAbsError[c][r] = absError(mean1[r], sum2[r]);
      result.sumAbsError[c][r] = absError(cum[r], cum2[r]);
      result.ringRelError[c][r] = mean1[r] != 0 ? result.ringAbsError[c][r] / std::abs(mean1[r] / nb) : 0.0;
      result.sumRelError[c][r] = cum[r] != 0 ? result.sumAbsError[c][r] / std::abs(cum[r] / nb) : 0.0;
    }
  }
  return result;
}

void CheckSettings(const TransportTables& t, const RunSettings& s) {
  if (s.batches < 2 || s.histories < s.batches) throw std::invalid_argument("need at least 2 batches and one history per batch");
  for (double E : s.energies_keV) {
    if (E < t.Emin() || E > t.Emax()) throw std::invalid_argument("energy outside the transport tables");
  }
}

// The energy enters the seeds in whole eV, so a column does not depend on which other energies run.
std::vector<std::uint64_t> EnergiesInEv(const RunSettings& s) {
  std::vector<std::uint64_t> eV;
  for (double E : s.energies_keV) eV.push_back(static_cast<std::uint64_t>(std::llround(1000.0 * E)));
  return eV;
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
  t.ff2.resize(static_cast<std::size_t>(nZ) * t.nX);
  for (int z = 0; z < nZ; ++z) {
    double* S = t.sOverZ.data() + static_cast<std::size_t>(z) * t.nX;
    double* A = t.ffIntegral.data() + static_cast<std::size_t>(z) * t.nX;
    double* F2s = t.ff2.data() + static_cast<std::size_t>(z) * t.nX;
    double previousF2 = 0;
    for (int j = 0; j < t.nX; ++j) {
      const double x = j * t.dx;
      S[j] = std::min(1.0, IncoherentScatteringFunction(t.Z[z], x) / t.Z[z]);
      const double F = FormFactor(t.Z[z], x);
      const double F2 = F * F;
      F2s[j] = F2;
      A[j] = j == 0 ? 0.0 : A[j - 1] + 0.5 * (F2 + previousF2) * (x * x - (x - t.dx) * (x - t.dx));
      previousF2 = F2;
    }
  }
  CompleteNextEventTables(t);
  return t;
}

void CompleteNextEventTables(TransportTables& t) {
  const int nZ = static_cast<int>(t.Z.size());
  t.incohDensityScale.assign(static_cast<std::size_t>(t.nE) * nZ, 0.0);
  t.cohDensityScale.assign(static_cast<std::size_t>(t.nE) * nZ, 0.0);
  // The integrals over cos(theta) of the two angular shapes, taken in x (c = 1 - 2 x^2 / xm^2,
  // dc = 4 x dx / xm^2), where S and F^2 change fastest, by Simpson's rule with 1000 intervals; the
  // shapes are read from the grids exactly as the sampling and the estimator read them.
  constexpr int n = 1000;
  for (int i = 0; i < t.nE; ++i) {
    const double E = std::exp(t.lnEmin + t.dlnE * i);
    const double xm = E / kKeVAngstrom;
    for (int z = 0; z < nZ; ++z) {
      double inc = 0, coh = 0;
      for (int k = 0; k <= n; ++k) {
        const double x = xm * k / n;
        const double weight = (k == 0 || k == n ? 1.0 : (k % 2 ? 4.0 : 2.0)) * 4.0 * x / (xm * xm);
        const double c = 1.0 - 2.0 * x * x / (xm * xm);
        inc += weight * KleinNishinaShape(E, c) * OnXGrid(t, t.sOverZ, z, x);
        coh += weight * 0.5 * (1.0 + c * c) * OnXGrid(t, t.ff2, z, x);
      }
      inc *= xm / n / 3.0;
      coh *= xm / n / 3.0;
      const std::size_t at = static_cast<std::size_t>(i) * nZ + z;
      const double incShare = t.incohElementCdf[at] - (z > 0 ? t.incohElementCdf[at - 1] : 0.0);
      const double cohShare = t.cohElementCdf[at] - (z > 0 ? t.cohElementCdf[at - 1] : 0.0);
      t.incohDensityScale[at] = inc > 0 ? incShare / inc : 0.0;
      t.cohDensityScale[at] = coh > 0 ? cohShare / coh : 0.0;
    }
  }
}

RunResult RunTransport(const TransportTables& t, const RunSettings& s, const RunProgress& progress) {
  CheckSettings(t, s);
  const int nEnergies = static_cast<int>(s.energies_keV.size());
  const std::vector<std::uint64_t> energy_eV = EnergiesInEv(s);
  std::vector<Column> columns;
  for (int e = 0; e < nEnergies; ++e) columns.push_back({e, 0.0});
  const auto tallies = RunJobs(
      s, columns,
      [&](const Column& c, std::int64_t h, double* tally) {
        Rng rng = HistoryRng(s.seed, energy_eV[c.e], static_cast<std::uint64_t>(h));
        RunHistory(t, s, s.energies_keV[c.e], rng, tally);
      },
      progress);
  const int nb = s.batches;
  return Summarise(
      s, tallies, 0, nEnergies,
      [&](int b, int) { return s.histories * (b + 1) / nb - s.histories * b / nb; },
      [&](int c, int) {
        const double E0 = s.energies_keV[columns[c].e];
        return E0 * At(t.muEnScore, Locate(t, E0));
      },
      {});
}

PointSourceResult RunPointSource(const TransportTables& t, const RunSettings& s, const std::vector<double>& fsd_cm,
                                 const RunProgress& progress) {
  CheckSettings(t, s);
  if (s.sourceRings < 1 || s.histories % (static_cast<std::int64_t>(s.batches) * s.sourceRings) != 0)
    throw std::invalid_argument("the point-source mode needs histories that are a multiple of " +
                                std::to_string(s.sourceRings) + " source rings x batches");
  if (fsd_cm.empty()) throw std::invalid_argument("no source distance");
  const double covered_cm = 0.1 * s.sourceRings, table_cm = 0.1 * kRings;
  for (double f : fsd_cm) {
    if (!(f > 0) || table_cm * (f + s.thickness_cm) / f > covered_cm)
      throw std::invalid_argument("source distance " + std::to_string(f) + " cm is too short for the slab");
  }
  if (t.incohDensityScale.empty() || t.ff2.empty()) throw std::invalid_argument("tables lack the next-event data");
  const int nEnergies = static_cast<int>(s.energies_keV.size());
  const std::size_t nF = fsd_cm.size(), block = kRings + 1;
  const std::vector<std::uint64_t> energy_eV = EnergiesInEv(s);
  std::vector<Column> columns;
  for (int e = 0; e < nEnergies; ++e) columns.push_back({e, 0.0});
  const auto tallies = RunJobs(
      s, columns,
      [&](const Column& c, std::int64_t h, double* tally) {
        std::vector<Partner> partners(nF);
        for (std::size_t f = 0; f < nF; ++f) {
          partners[f].fsd_cm = fsd_cm[f];
          partners[f].tally = tally + f * block;
        }
        Rng rng = HistoryRng(s.seed, energy_eV[c.e], static_cast<std::uint64_t>(h));
        RunPointSourceHistory(t, s, s.energies_keV[c.e], SourceRingOfHistory(h, s.sourceRings), partners, rng);
      },
      progress, nF * block);
  // Per distance and energy, the batch tallies of one table column.
  const int nb = s.batches;
  std::vector<std::vector<double>> split(nF * nEnergies * nb);
  for (std::size_t f = 0; f < nF; ++f)
    for (int e = 0; e < nEnergies; ++e)
      for (int b = 0; b < nb; ++b) {
        const std::vector<double>& all = tallies[static_cast<std::size_t>(e) * nb + b];
        split[(f * nEnergies + e) * nb + b].assign(all.begin() + static_cast<std::ptrdiff_t>(f * block),
                                                   all.begin() + static_cast<std::ptrdiff_t>((f + 1) * block));
      }
  const std::int64_t perRingAndBatch = s.histories / nb / s.sourceRings;
  const auto batchHistories = [&](int, int) { return perRingAndBatch; };
  const auto norm = [&](int c, int r) {
    const double E0 = s.energies_keV[c % nEnergies];
    return E0 * At(t.muEnScore, Locate(t, E0)) / RingArea_cm2(r);
  };
  const auto parallelAt = std::find_if(fsd_cm.begin(), fsd_cm.end(), [](double f) { return std::isinf(f); });
  const int parallel = parallelAt == fsd_cm.end() ? -1 : static_cast<int>(parallelAt - fsd_cm.begin());
  PointSourceResult result;
  for (std::size_t f = 0; f < nF; ++f) {
    const int first = static_cast<int>(f) * nEnergies;
    result.atDistance.push_back(Summarise(s, split, first, nEnergies, batchHistories, norm, {}));
    if (parallel >= 0) {
      result.minusParallel.push_back(Summarise(s, split, first, nEnergies, batchHistories, norm, [&](int c) {
        return parallel * nEnergies + (c - first);
      }));
    }
  }
  return result;
}

}  // namespace dbsf::tools
