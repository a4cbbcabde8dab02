// Photon transport in a laterally infinite slab, scored as backscattered skin kerma per 1 mm ring.
//
// Pipeline: BuildTransportTables tabulates, once, every cross section the transport needs (from
// xraylib, through dbsf_photon) on fine grids, so the history loop calls no library function.
// RunHistories follows a pencil beam of photons of energy E0 entering the slab at the origin along
// +z: free flights from the total attenuation coefficient; photoabsorption handled by survival
// biasing (the weight is multiplied by the scattering share at every collision, with Russian
// roulette below a weight of 0.01 - unbiased); incoherent scattering from Klein-Nishina (Kahn's
// sampling) with rejection by S(x, Z) / Z; coherent scattering from Thomson with the atomic form
// factor F(x, Z)^2 (sampled from its tabulated integral, then rejection by (1 + cos^2) / 2).
// A photon crossing the entrance plane z = 0 adds w E mu_en,skin(E) / |mu| to ring
// floor(rho / 1 mm) + 1 (planar fluence estimator; 2 / c for |mu| < c); one leaving through the
// back face is lost. Electrons are not transported (kerma approximation).
//
// By translation invariance, what the pencil beam sends to ring r is what ring r of a broad uniform
// beam sends to the centre, so dBSF(E0, r) = ring score / (N E0 mu_en,skin(E0)).
//
// Reproducibility: every history draws from its own generator seeded from (master seed, energy in
// whole eV, history index); histories are grouped in fixed batches whose tallies are summed in history
// order and then in batch order, so no result depends on the number of threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dbsf::tools {

struct Material;

inline constexpr int kRings = 300;  // rings 1..300 of 1 mm

// Everything the history loop reads. Plain data, so a test can build a synthetic medium.
struct TransportTables {
  // Energy grid, uniform in ln E from Emin.
  double lnEmin = 0, dlnE = 1;
  int nE = 0;
  std::vector<double> muTotal;    // 1/cm
  std::vector<double> pPhoto;     // photoabsorption share of muTotal
  std::vector<double> pIncoh;     // incoherent share of muTotal (coherent = the rest)
  std::vector<double> muEnScore;  // mass energy-absorption coefficient of the scoring medium, cm2/g
  // Elements of the slab; per energy point, cumulative shares of each element in the incoherent
  // and coherent cross sections (nE x nZ, the last of each row is 1).
  std::vector<int> Z;
  std::vector<double> incohElementCdf;
  std::vector<double> cohElementCdf;
  // Uniform grid in the momentum transfer x (1/Angstrom) from 0, per element (nZ x nX):
  // S(x, Z) / Z, and the integral of F(x, Z)^2 over x^2 from 0 to x_j^2.
  double dx = 1;
  int nX = 0;
  std::vector<double> sOverZ;
  std::vector<double> ffIntegral;

  double Emin() const;
  double Emax() const;
};

// The slab `phantom` (its own density), scored with the mu_en of `scoring`, for photon energies up
// to Emax_keV; the grid is the same for every Emax_keV up to 150 keV.
TransportTables BuildTransportTables(const Material& phantom, const Material& scoring, double Emax_keV);

struct RunSettings {
  std::vector<double> energies_keV;  // one column of the table each
  std::int64_t histories = 1000000;  // per energy
  int batches = 100;                 // per energy, for the standard errors
  std::uint64_t seed = 20260101;
  int threads = 0;                   // 0: every core there is
  double thickness_cm = 15.0;
  double cutoff = 0.01;              // c of the fluence estimator
};

struct RunResult {
  // dbsf[e][r] and relative standard errors, r = 1..300 (index 0 unused).
  std::vector<std::vector<double>> dbsf;
  std::vector<std::vector<double>> ringRelError;
  std::vector<std::vector<double>> sumRelError;  // of the sum over rings 1..R
};

// Called now and then from the calling thread: histories done, histories in all.
using RunProgress = std::function<void(std::int64_t done, std::int64_t total)>;

RunResult RunTransport(const TransportTables& tables, const RunSettings& settings, const RunProgress& progress = {});

// The sampling laws, exposed for tests. `uniform` returns doubles in [0, 1).
struct Rng {
  std::uint64_t s[4];
  std::uint64_t Next();
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
};
// The generator of one history: seeded from (master seed, energy in whole eV, history index).
Rng HistoryRng(std::uint64_t seed, std::uint64_t energy_eV, std::uint64_t history);

// Klein-Nishina cos(theta) for photon energy E (Kahn's rejection method, as in MCNP).
double SampleKleinNishinaCos(double E_keV, Rng& rng);
// Incoherent: Klein-Nishina with rejection by S(x, Z) / Z of element slot z.
double SampleIncoherentCos(const TransportTables& t, int z, double E_keV, Rng& rng);
// Coherent: F(x, Z)^2 (1 + cos^2) / 2 of element slot z.
double SampleCoherentCos(const TransportTables& t, int z, double E_keV, Rng& rng);

}  // namespace dbsf::tools
