// A second, independent implementation of the dosimetry computations, used only as a test oracle.
//
// It is written from the description of the model alone, never from the program's own sources, and
// depends on nothing of the program: plain tables in, plain numbers out. The arithmetic follows the
// model to the last rule (pi = 3.14159, loop bounds compared as reals, the field stepped as
// 0.1 x index, Int = floor, the 1e-10 cut, the model's summation orders), so that the program and
// this oracle agree to about 1e-12 relative. Where the model leaves freedom the choices here differ
// on purpose: vectors instead of fixed arrays, one function per stage, no shared state, the ring
// shares of a rectangle computed once and reused for every grid energy.
//
// Indexing: energy bins 1..300 (index 0 unused), grid indices 1..31 (index 0 unused), rings 1..300.
#pragma once

#include <vector>

namespace dbsf::reference {

inline constexpr double kPi = 3.14159;
inline constexpr int kLastBin = 300;
inline constexpr int kLastGrid = 31;
inline constexpr int kLastRing = 300;
inline constexpr int kLastMapIndex = 200;

// The data tables, filled by the caller. All vectors are 1-based (entry 0 ignored).
struct Tables {
  std::vector<double> gridEnergy_keV = std::vector<double>(kLastGrid + 1, 0.0);
  // diffBsf[k][r]: grid index k (1..31), ring r (1..300).
  std::vector<std::vector<double>> diffBsf =
      std::vector<std::vector<double>>(kLastGrid + 1, std::vector<double>(kLastRing + 1, 0.0));
  std::vector<double> muTarget = std::vector<double>(kLastBin + 1, 0.0);
  std::vector<double> muAl = std::vector<double>(kLastBin + 1, 0.0);
  std::vector<double> muCu = std::vector<double>(kLastBin + 1, 0.0);
  std::vector<double> muEnSkin = std::vector<double>(kLastBin + 1, 0.0);
};

// 1.0, 5, 10, ... 150 keV at indices 1..31.
std::vector<double> MakeGridEnergy();

struct TubeSettings {
  double tubeVoltage_kV = 75;
  double targetAngle_deg = 12;
  double inherentAl_cm = 0.25;
  double addedAl_cm = 0.1;
  double addedCu_cm = 0;
  int waveform = 1;  // 1 constant potential, 2 three-phase 12-peak, 3 single-phase full-wave
};

// Normalised photon spectrum per bin (301 entries). Entries outside 2 .. 2 x kV are 0.
std::vector<double> Spectrum(const TubeSettings& settings, const Tables& tables);

// Skin-dose share per bin (301 entries): bins 2 .. 2 x kV, every other bin 0.
std::vector<double> DoseWeights(double tubeVoltage_kV, const std::vector<double>& spectrum, const Tables& tables);

// First grid index from 2 on whose energy is at least the tube voltage.
int TopGridIndex(double tubeVoltage_kV, const std::vector<double>& gridEnergy_keV);

// perGrid linearly interpolated in energy at energy_keV (1 <= E < 150).
double Interpolate(const std::vector<double>& perGrid, double energy_keV, const std::vector<double>& gridEnergy_keV);

// Sum over bins 1 .. 2 x kV with a positive weight of weight x interpolated value.
double DoseAverage(const std::vector<double>& perGrid, const std::vector<double>& doseWeights, double tubeVoltage_kV,
                   const std::vector<double>& gridEnergy_keV);

// Beam-centre BSF per grid index (32 entries, 1..topGridIndex filled) for a square field of the given
// full side, with the inverse-square weight of the focus-to-surface distance.
std::vector<double> CentreBsfPerGrid(double fullSide_cm, double focusSurface_cm, int topGridIndex,
                                     const Tables& tables);

struct CentreResult {
  std::vector<double> spectrum;
  std::vector<double> doseWeights;
  int topGridIndex = 0;
  std::vector<double> centreBsfPerGrid;
  double centralBsf = 0;
};

// The whole calculation: spectrum, dose weights, top grid index, per-grid and averaged centre BSF.
CentreResult Calculate(const TubeSettings& settings, double fullSide_cm, double focusSurface_cm,
                       const Tables& tables);

// What a distribution reads: the field's half side and the tube voltage as they stand when it starts,
// the dose weights and the top grid index of the last calculation.
struct DistributionInput {
  double halfSide_cm = 15;
  double tubeVoltage_kV = 75;
  std::vector<double> doseWeights;
  int topGridIndex = 16;
};

// The dose-weighted, not yet normalised BSF at map point (i, j), i >= j, both within the field.
double AbsoluteBsfAt(int i, int j, const DistributionInput& input, const Tables& tables);

// Last map index inside the field, Int(10 x half side).
int LastIndexInside(double halfSide_cm);

// The relative map in percent at the listed points only (i, j in any order, 0..200); points outside
// the field give 0. The centre value is computed once for the normalisation.
struct MapPoint {
  int i;
  int j;
};
std::vector<double> RelativeBsfAt(const std::vector<MapPoint>& points, const DistributionInput& input,
                                  const Tables& tables);

// The full 201 x 201 relative map, map[i][j], mirrored over the diagonal, 0 outside the field.
std::vector<std::vector<double>> RelativeBsfMap(const DistributionInput& input, const Tables& tables);

}  // namespace dbsf::reference
