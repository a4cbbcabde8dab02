// The BSF distribution over the field: the map, what one computation reads, the progress hook, and
// the literal and fast versions.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>

#include "CentralBsf.h"
#include "DataTables.h"
#include "RingLaws.h"

namespace dbsf {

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

// How a computation hands out work that splits into independent pieces: loop(count, body) runs
// body(i) once for every i in [0, count), on any threads and in any order, and returns when all have
// run. Empty: in order on the calling thread. Each piece computes its values by the same operations
// wherever it runs, so no result depends on the loop.
using IndexLoop = std::function<void(std::size_t count, const std::function<void(std::size_t)>& body)>;
inline void RunIndexLoop(const IndexLoop& loop, std::size_t count, const std::function<void(std::size_t)>& body) {
  if (loop) {
    loop(count, body);
  } else {
    for (std::size_t i = 0; i < count; ++i) body(i);
  }
}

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

// c_k of the dose-weighted average: the weight each grid index receives from the bins through
// InterpolateAtEnergy (value = B(g) - (B(g) - B(g - 1)) q = (1 - q) B(g) + q B(g - 1)), so that
// DoseWeightedAverage(B) = sum_k c_k B(k) for every B.
GridArray GridDoseWeights(const BinArray& doseWeight, double tubeVoltage, const GridArray& gridEnergy);

// The last steps of every distribution: the computed points (i <= rowsX and j <= i when mirror,
// else j <= rowsY) divided by the centre value and times 100, then, for a square, the computed
// triangle copied over the diagonal.
void NormaliseAndMirror(RelBsfMapArray& map, int rowsX, int rowsY, bool mirror);
// Its two steps, for a distribution that takes them row by row: a point's value as the map shows
// it, the percent of the centre value B0; and a square's cells above the diagonal from their
// mirror images below it.
inline double PercentOfCentre(double value, double B0) { return 100 * (value / B0); }
void MirrorOverDiagonal(RelBsfMapArray& map);

// The literal distribution: the reference implementation, one arctangent per ring, rectangle and
// grid energy. Writes the whole map.
bool ComputeBsfDistributionLiteral(const DistributionInputs& inputs, const DataTables& tables,
                                   RelBsfMapArray& RelBsfMap, const DistributionProgress& progress = {});

// The fast distribution: the literal version's per-ring decisions and numbers (to rounding, about
// 1e-15 relative), with the energies collapsed into one weight per ring and the ring shares formed
// once per distinct side length. Calls progress exactly as the literal version does. Without a
// progress hook the sides and the map's rows are computed through `loop`, each value by the
// operations of the one-thread order; with a hook everything runs in order on the calling thread.
bool ComputeBsfDistributionFast(const DistributionInputs& inputs, const DataTables& tables, RelBsfMapArray& RelBsfMap,
                                const DistributionProgress& progress = {}, const IndexLoop& loop = {});

// Which distribution a map shows: the design's (the fast version of the literal algorithm, sides
// clamped to 1 cm) or the exact corner-rectangle sum (ExactDistribution.h).
enum class MapMethod { Design, Exact };
inline constexpr MapMethod kDefaultMapMethod = MapMethod::Design;
const char* MapMethodName(MapMethod method);  // "design", "exact"
std::optional<MapMethod> MapMethodByName(std::string_view name);

// The distribution the program uses (the fast one): the same numbers as the literal version.
// Each of the three returns false when the progress hook stopped it.
bool ComputeBsfDistribution(const DistributionInputs& inputs, const DataTables& tables, RelBsfMapArray& RelBsfMap,
                            const DistributionProgress& progress = {}, const IndexLoop& loop = {});

}  // namespace dbsf
