// The dosimetry computations.
//
// Pipeline: ComputeSpectrum models the relative photon spectrum of a tungsten anode on the 0.5 keV
// bins (thick-target bremsstrahlung with Thomson-Whiddington slowing down, anode self-absorption,
// tungsten K lines, the high-voltage waveform as weighted phases, Al/Cu filtration, photon numbers
// normalised to 1). ComputeCentralBsf weights that spectrum by skin dose (DoseWeight), sums the
// differential-BSF table ring by ring at the centre of the square field (inverse-square weight,
// share of each ring inside the field) at every grid energy up to TopGridIndex, and averages over
// the spectrum (InterpolateAtEnergy, DoseWeightedAverage) into CentralBsf. ComputeBsfDistribution
// splits the field at every millimetre of one octant into four corner rectangles, sums their rings
// the same way without the inverse-square weight, averages, and gives RelBsfMap in percent of the
// field centre.
//
// The arithmetic is the model's own to the last bit: pi is 3.14159 (so sin of 90 degrees falls
// short of 1 by 8.8e-13 and the top bin of a whole-number kV stays empty), loop bounds such as
// 2 x TubeVoltage are compared as reals and never rounded, the field is stepped as 0.1 x index,
// and the additions run in the model's order. These literal versions are the reference against
// which faster ones are tested.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "DataTables.h"
#include "RingLaws.h"

namespace dbsf {

// The user's inputs in internal units (kV, degrees, cm) and the waveform code.
struct CalculationSettings {
  double TubeVoltage = 0;            // kV peak
  double TargetAngle = 0;            // degrees
  double InherentAl = 0;             // cm Al equivalent
  double AddedAl = 0;                // cm Al
  double AddedCu = 0;                // cm Cu
  double FocusReceptorDistance = 0;  // cm
  double SubjectThickness = 0;       // cm
  double FocusSurfaceDistance = 0;   // cm
  std::int16_t Rectification = 1;    // 1 constant potential, 2 three-phase 12-peak, 3 single-phase
};

// Fills Spectrum (bins 2..2 x TubeVoltage, entry 1 and the rest 0) and returns the normalisation
// total. Only when that total is positive and finite is the spectrum normalised; otherwise it holds
// the unnormalised values and must not be used. Never reads or writes beyond bin 300. The literal
// model's numbers within 1e-12 relative (bins and total), with the work that does not depend on the
// phase done once and most anode-attenuation exponentials formed by a product recurrence.
double ComputeSpectrum(const CalculationSettings& settings, const DataTables& tables, BinArray& Spectrum);

// The literal spectrum model, the reference for ComputeSpectrum: same contract, one exponential,
// stopping power and cross-section shape per bin, electron energy and phase.
double ComputeSpectrumLiteral(const CalculationSettings& settings, const DataTables& tables, BinArray& Spectrum);

// 1 / tan(3.14159 x TargetAngle / 180), the anode path factor of the spectrum model.
double TargetCotangent(double targetAngle_deg);

// Thomson-Whiddington constant of tungsten at electron energy V (keV): (V^2 - T^2) / Ctw is the mass
// depth (g/cm^2) at which an electron entering at V has slowed to T.
double ThomsonWhiddingtonConstant(double V);

// Tungsten K-line intensity in percent of the bremsstrahlung of a phase at voltage V (0 up to 70 kV).
double KLineFactor(double V);

struct CentralBsfResult {
  BinArray DoseWeight{};         // bins 2..2 x TubeVoltage; all other bins 0
  double DoseWeightTotal = 0;    // the normalisation total of the dose weights
  int TopGridIndex = 0;
  GridArray CentralBsfAtGrid{};  // grid indices 1..TopGridIndex; the rest 0
  double CentralBsf = 0;
};

// First grid index k >= 2 with GridEnergy(k) >= tubeVoltage; 32 when none is (above 150 kV).
int FindTopGridIndex(double tubeVoltage, const GridArray& gridEnergy);

// B at energy_keV, linear in energy between the grid energies that bracket it (the first k >= 2
// with GridEnergy(k) > E); an energy equal to a grid energy yields that entry exactly. Energies at
// or above 150 keV take the last interval.
double InterpolateAtEnergy(const GridArray& B, double energy_keV, const GridArray& gridEnergy);

// Sum over bins i = 1, 2, ... while i <= 2 x tubeVoltage (and i <= 300) of
// DoseWeight(i) x InterpolateAtEnergy(B, i / 2); bins whose weight is not above 0 are skipped.
double DoseWeightedAverage(const GridArray& B, const BinArray& doseWeight, double tubeVoltage,
                           const GridArray& gridEnergy);

// The beam-centre BSF. FieldSize enters as the full side in cm and leaves halved, as the shared
// value of the calculation does. DoseWeight is left unnormalised when its total is not positive and
// finite; the caller refuses such a result.
void ComputeCentralBsf(const CalculationSettings& settings, double& FieldSize, const DataTables& tables,
                       const BinArray& Spectrum, CentralBsfResult& result);

inline constexpr int kMapSize = 201;  // map indexes 0..200 mm
using RelBsfMapArray = std::array<std::array<double, kMapSize>, kMapSize>;

// What one distribution computation reads, taken once when it starts.
struct DistributionInputs {
  double HalfSide_cm = 0;  // 5, 10, 15 or 20 from the field-size option selected now; half width along x
  // Half height along y of a rectangular field; absent (or equal to HalfSide_cm) for a square,
  // whose map is computed on the octant and mirrored. A rectangle's map covers the whole quadrant
  // i <= Int(10 HalfSide_cm), j <= Int(10 HalfHeight_cm) and is not mirrored.
  std::optional<double> HalfHeight_cm;
  double TubeVoltage = 0;  // as committed now; bounds the bins averaged
  BinArray DoseWeight{};   // from the last calculation
  int TopGridIndex = 0;    // from the last calculation
};

// Called once per map point before its work: n points counted so far of T in all. A hook that
// returns false stops the computation before that point (the map is then incomplete and must not
// be used); a hook that returns nothing never stops it.
class DistributionProgress {
 public:
  DistributionProgress() = default;
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, DistributionProgress> && std::is_invocable_v<F&, long, long>)
  DistributionProgress(F hook) {  // NOLINT: implicit, so that any callable serves
    if constexpr (std::is_void_v<std::invoke_result_t<F&, long, long>>) {
      m_hook = [hook = std::move(hook)](long n, long T) mutable {
        hook(n, T);
        return true;
      };
    } else {
      m_hook = std::move(hook);
    }
  }
  explicit operator bool() const { return static_cast<bool>(m_hook); }
  // True: go on with the point.
  bool operator()(long n, long T) const { return m_hook(n, T); }

 private:
  std::function<bool(long, long)> m_hook;
};

// The remaining share 100 - 100 x (n / T) in the progress pattern "##0".
std::string ProgressText(long n, long T);

// Number of map points (N + 1)(N + 2) / 2 with N = Int(10 x halfSide).
long DistributionPointCount(double halfSide_cm);
// Number of map points of the inputs' field: the octant's count for a square, (Nx + 1)(Ny + 1) for a
// rectangle.
long DistributionPointCount(const DistributionInputs& inputs);
// Whether the inputs describe a square field (octant path).
inline bool IsSquareDistribution(const DistributionInputs& in) {
  return !in.HalfHeight_cm || *in.HalfHeight_cm == in.HalfSide_cm;
}

// BSF at the centre of a 2a x 2b field (a >= b, both clamped to 1..40 cm by the caller) for grid
// indices 1..top: 1 + the rings that a rectangle with sides a and b meeting at the point sends to it,
// each with the share of its quarter that lies inside the rectangle. No inverse-square weight.
void RectangleBsfAtGrid(double a, double b, int top, const DataTables& tables, GridArray& out);

// The last steps of every distribution: the computed points (i <= rowsX and j <= i when mirror,
// else j <= rowsY) divided by the centre value and times 100, then, for a square, the computed
// triangle copied over the diagonal.
void NormaliseAndMirror(RelBsfMapArray& map, int rowsX, int rowsY, bool mirror);

// The literal distribution: the reference implementation, one arctangent per ring, rectangle and
// grid energy. Writes the whole map.
bool ComputeBsfDistributionLiteral(const DistributionInputs& inputs, const DataTables& tables,
                                   RelBsfMapArray& RelBsfMap, const DistributionProgress& progress = {});

// The fast distribution: the literal version's per-ring decisions and numbers (to rounding, about
// 1e-15 relative), with the energies collapsed into one weight per ring and the ring shares formed
// once per distinct side length. Calls progress exactly as the literal version does.
bool ComputeBsfDistributionFast(const DistributionInputs& inputs, const DataTables& tables, RelBsfMapArray& RelBsfMap,
                                const DistributionProgress& progress = {});

// The distribution the program uses (the fast one): the same numbers as the literal version.
// Each of the three returns false when the progress hook stopped it.
bool ComputeBsfDistribution(const DistributionInputs& inputs, const DataTables& tables, RelBsfMapArray& RelBsfMap,
                            const DistributionProgress& progress = {});

}  // namespace dbsf
