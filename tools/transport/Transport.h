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
// Point-source mode (RunPointSource): the divergent beam of a focus at distance FSD above the field
// centre P on the entrance surface, scored at P and binned by the ring through which the primary ray
// entered. A history draws its first collision as a broad parallel beam would (source ring 1 + (h mod
// 420), uniform in area, depth from mu exp(-mu z)) and weighs it, for each source distance, by the
// point source's first-collision density there over the parallel beam's; it then follows one
// trajectory shared by every distance, each with its own energies and likelihood ratio. Every
// collision scores its next-event (point-detector) estimate of the kerma at P; nothing is scored when
// a photon crosses the surface. The result is D(E0, r; FSD) such that the beam-centre BSF of a field
// is 1 + sum over r of (in-field share of ring r) x D(E0, r; FSD), with no further inverse-square
// factor; FSD = infinity is the parallel beam, whose D equals the pencil beam's dBSF (the same
// quantity by another estimator). The details are at RunPointSourceHistory in Transport.cpp.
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
  // For the next-event estimator of the point-source mode (CompleteNextEventTables): F(x, Z)^2 per
  // element on the same x grid, and per energy point and element the element's share of the
  // incoherent (coherent) cross section divided by the integral over cos(theta) of KN x S / Z
  // (of (1 + cos^2) / 2 x F^2), so that share x shape is the element's normalised density in cos(theta).
  std::vector<double> ff2;
  std::vector<double> incohDensityScale;  // nE x nZ
  std::vector<double> cohDensityScale;    // nE x nZ

  double Emin() const;
  double Emax() const;
};

// The slab `phantom` (its own density), scored with the mu_en of `scoring`, for photon energies up
// to Emax_keV; the grid is the same for every Emax_keV up to 150 keV.
TransportTables BuildTransportTables(const Material& phantom, const Material& scoring, double Emax_keV);
// Fills incohDensityScale and cohDensityScale from sOverZ, ff2 and the element shares (called by
// BuildTransportTables; a test that builds a synthetic medium calls it itself).
void CompleteNextEventTables(TransportTables& t);

struct RunSettings {
  std::vector<double> energies_keV;  // one column of the table each
  std::int64_t histories = 1000000;  // per energy
  int batches = 100;                 // per energy, for the standard errors
  std::uint64_t seed = 20260101;
  int threads = 0;                   // 0: every core there is
  double thickness_cm = 15.0;
  double cutoff = 0.01;              // c of the fluence estimator
  // Point-source mode: the first collisions are drawn over this many source rings of 1 mm, the same
  // number of histories in each (history h in ring h mod sourceRings + 1). 420 (42 cm) covers every
  // distance from 37.5 cm for a 15 cm slab; a shorter distance needs more (490 from 25 cm).
  int sourceRings = 420;
};

struct RunResult {
  // dbsf[e][r] and relative standard errors, r = 1..300 (index 0 unused).
  std::vector<std::vector<double>> dbsf;
  std::vector<std::vector<double>> ringRelError;
  std::vector<std::vector<double>> sumRelError;  // of the sum over rings 1..R
  // The same as absolute standard errors (for a difference of two columns, whose mean may be near 0).
  std::vector<std::vector<double>> ringAbsError;
  std::vector<std::vector<double>> sumAbsError;
};

// The point-source mode for every source distance in fsd_cm (cm; infinity for a parallel beam): one
// RunResult per distance, in the order given, each with a column per energy of `settings`. All
// distances ride on the same trajectories, so their differences, such as an interpolation error, are
// far sharper than their statistics. settings.cutoff is not used; histories must be a multiple of
// sourceRings x batches (equal histories per source ring and batch); a distance so short that the rays
// into ring 300 reach beyond the sourceRings mm of drawn first collisions before the back of the slab
// is refused.
//
// When the list holds infinity, minusParallel[f] is D(FSD_f) - D(infinity), batch by batch from the
// same histories: a control variate. The parallel beam's D is known far better from the pencil
// beam (the same quantity), so D(FSD) = pencil dBSF + minusParallel has the smaller variance of the
// difference, and whatever the next-event estimator's exclusion hemisphere leaves (the same at both
// distances to first order) cancels.
struct PointSourceResult {
  std::vector<RunResult> atDistance;     // one per distance, in the order given
  std::vector<RunResult> minusParallel;  // one per distance, or empty without infinity in the list
};
using RunProgress = std::function<void(std::int64_t done, std::int64_t total)>;
PointSourceResult RunPointSource(const TransportTables& tables, const RunSettings& settings,
                                 const std::vector<double>& fsd_cm, const RunProgress& progress = {});

// The radius of the hemisphere around P inside which a collision's next-event estimate is taken as the
// mean over the hemisphere (bounded) instead of 1 / L^2: the smaller of 0.5 cm and a tenth of the
// mean free path at the collision's energy.
inline constexpr double kExclusionRadius_cm = 0.5;
inline constexpr double kExclusionMeanFreePaths = 0.1;

// Called now and then from the calling thread: histories done, histories in all.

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
