// The fast distribution against the literal one, which stays in the code as the reference: every
// map value within 1e-12 relative, the zeros outside the field exactly, the progress calls alike.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Physics.h"
#include "SyntheticTables.h"
#include "ThreadCrew.h"

namespace dbsf {
namespace {

enum class Table { Smooth, Rough };

// The synthetic tables, or the same with DiffBsf replaced by random-looking positive values, so
// that a ring counted with a wrong share, in a wrong band or at a wrong grid energy changes the
// map visibly instead of hiding in a smooth fall-off.
const DataTables& TablesFor(Table which) {
  static const DataTables smooth = testing::MakeSyntheticTables();
  static const DataTables rough = [] {
    DataTables t = testing::MakeSyntheticTables();
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int k = 1; k <= kGridCount; ++k) {
      for (int r = 1; r <= kRingCount; ++r) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;  // Knuth's MMIX LCG
        const double u = static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
        t.DiffBsf[k][r] = 0.02 * (0.05 + u);
      }
    }
    return t;
  }();
  return which == Table::Smooth ? smooth : rough;
}

// Dose weights and TopGridIndex of a calculation at calcKv, as the calculation command leaves them.
DistributionInputs InputsFor(const DataTables& t, double calcKv, std::int16_t waveform, double halfSide_cm,
                             double distributionKv) {
  CalculationSettings s = testing::DefaultCalculationSettings();
  s.TubeVoltage = calcKv;
  s.Rectification = waveform;
  BinArray spectrum{};
  const double total = ComputeSpectrumLiteral(s, t, spectrum);
  EXPECT_TRUE(total > 0 && std::isfinite(total));
  double fieldSize = 2 * halfSide_cm;
  CentralBsfResult central;
  ComputeCentralBsf(s, fieldSize, t, spectrum, central);
  DistributionInputs in;
  in.HalfSide_cm = halfSide_cm;
  in.TubeVoltage = distributionKv;
  in.DoseWeight = central.DoseWeight;
  in.TopGridIndex = central.TopGridIndex;
  return in;
}

void ExpectSameMap(const RelBsfMapArray& expected, const RelBsfMapArray& actual) {
  int failures = 0;
  for (int i = 0; i < kMapSize && failures < 5; ++i) {
    for (int j = 0; j < kMapSize && failures < 5; ++j) {
      const double e = expected[i][j], a = actual[i][j];
      const bool same = e == 0 ? a == 0 : std::abs(a - e) <= 1e-12 * std::abs(e);
      if (!same) {
        ++failures;
        ADD_FAILURE() << "RelBsfMap(" << i << ", " << j << "): literal " << e << ", fast " << a
                      << ", relative difference " << (a - e) / e;
      }
    }
  }
}

struct Case {
  const char* name;
  Table table;
  double calcKv;        // the calculation's tube voltage (dose weights, TopGridIndex)
  std::int16_t waveform;
  double halfSide_cm;
  double distributionKv;  // the tube voltage committed when the distribution starts
  std::optional<double> halfHeight_cm = std::nullopt;  // a rectangle: the whole quadrant, no mirror
};

// Fields 10 to 40 cm; whole and non-integer kV; kV on a grid energy (the top bin brackets at
// TopGridIndex); a voltage raised (only zero-weight bins join) and one lowered after the calculation;
// the three waveforms; both tables. The literal version's cost grows with the field and with
// TopGridIndex, so the 30 and 40 cm fields appear once each and at moderate voltages (150 kV, whose
// grid energies reach the last one, is covered on the 10 cm field; the 40 cm field's rings beyond
// 300 mm at any voltage).
const Case kCases[] = {
    {"Field10_75kV_ConstantPotential", Table::Smooth, 75, 1, 5, 75},
    {"Field10_72p3kV_TwelvePeak_Rough", Table::Rough, 72.3, 2, 5, 72.3},
    {"Field10_150kV_SinglePhase_Rough", Table::Rough, 150, 3, 5, 150},
    {"Field10_VoltageRaisedAfterCalculation_Rough", Table::Rough, 80, 1, 5, 121.4},
    {"Field10_VoltageLoweredAfterCalculation_Rough", Table::Rough, 100, 3, 5, 63.7},
    {"Field20_97p5kV_SinglePhase", Table::Smooth, 97.5, 3, 10, 97.5},
    {"Field20_57p25kV_ConstantPotential_Rough", Table::Rough, 57.25, 1, 10, 57.25},
    {"Field30_41p6kV_TwelvePeak_Rough", Table::Rough, 41.6, 2, 15, 41.6},
    {"Field40_77p7kV_SinglePhase_Rough", Table::Rough, 77.7, 3, 20, 77.7},
    // Rectangles: non-integer millimetre sides, the long side along x and along y, and a field whose
    // corner rectangles reach the 40 cm clamp on one side only.
    {"Rect12p4x17_75kV_Rough", Table::Rough, 75, 1, 6.2, 75, 8.5},
    {"Rect40x10_41p6kV_TwelvePeak_Rough", Table::Rough, 41.6, 2, 20, 41.6, 5},
    {"Rect3x1p55_150kV_SinglePhase", Table::Smooth, 150, 3, 1.5, 150, 0.775},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DistributionFast : public ::testing::TestWithParam<Case> {};

TEST_P(DistributionFast, EveryMapValueMatchesTheLiteralVersion) {
  const Case& c = GetParam();
  const DataTables& t = TablesFor(c.table);
  DistributionInputs in = InputsFor(t, c.calcKv, c.waveform, c.halfSide_cm, c.distributionKv);
  auto literal = std::make_unique<RelBsfMapArray>();
  auto fast = std::make_unique<RelBsfMapArray>();
  for (auto& row : *fast) row.fill(-1);  // stale values must all be overwritten
  in.HalfHeight_cm = c.halfHeight_cm;
  ComputeBsfDistributionLiteral(in, t, *literal);
  ComputeBsfDistributionFast(in, t, *fast);
  ExpectSameMap(*literal, *fast);
  EXPECT_EQ((*fast)[0][0], 100);
  if (c.halfHeight_cm) {
    // The quadrant's own extent in both directions, 0 beyond it.
    const int Nx = static_cast<int>(std::floor(10 * c.halfSide_cm));
    const int Ny = static_cast<int>(std::floor(10 * *c.halfHeight_cm));
    EXPECT_GT((*fast)[Nx][Ny], 0);
    if (Nx < 200) {
      EXPECT_EQ((*fast)[Nx + 1][0], 0);
    }
    if (Ny < 200) {
      EXPECT_EQ((*fast)[0][Ny + 1], 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DistributionFast, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// The loop the sides and rows are handed to: a map bit for bit the one-thread map (which the cases
// above tie to the literal version), whatever order the pieces run in and however many threads run
// them: 2, 3 and 8 threads of a crew, and one thread taking the pieces in a scrambled order (a piece
// that read another's results, or scratch left by the piece before it, would differ there). Square
// and rectangular fields, and fields whose rows and columns beyond the field stay 0.
TEST(DistributionFastLoops, GiveTheOneThreadMapBitForBit) {
  struct Field {
    const char* name;
    double calcKv;
    std::int16_t waveform;
    double halfSide_cm;
    std::optional<double> halfHeight_cm;
  };
  const Field fields[] = {
      {"Square40", 77.7, 3, 20, std::nullopt},
      {"Square10RowsOutside", 72.3, 2, 5, std::nullopt},
      {"Rect40x10", 41.6, 2, 20, 5.0},
      {"Rect12p4x17RowsOutside", 75, 1, 6.2, 8.5},
  };
  // Pieces in the order 0, n-1, 1, n-2, ...: neither increasing nor decreasing.
  const IndexLoop scrambled = [](std::size_t count, const std::function<void(std::size_t)>& body) {
    for (std::size_t k = 0; k < count; ++k) body(k % 2 == 0 ? k / 2 : count - 1 - k / 2);
  };
  ThreadCrew two(1), three(2), eight(7);
  const auto on = [](ThreadCrew& crew) {
    return IndexLoop([&crew](std::size_t count, const std::function<void(std::size_t)>& body) { crew.ForEach(count, body); });
  };
  const std::pair<const char*, IndexLoop> loops[] = {
      {"scrambled", scrambled}, {"2 threads", on(two)}, {"3 threads", on(three)}, {"8 threads", on(eight)}};
  const DataTables& t = TablesFor(Table::Rough);
  for (const Field& f : fields) {
    DistributionInputs in = InputsFor(t, f.calcKv, f.waveform, f.halfSide_cm, f.calcKv);
    in.HalfHeight_cm = f.halfHeight_cm;
    auto alone = std::make_unique<RelBsfMapArray>();
    ASSERT_TRUE(ComputeBsfDistributionFast(in, t, *alone));
    for (const auto& [loopName, loop] : loops) {
      SCOPED_TRACE(std::string(f.name) + ", " + loopName);
      auto map = std::make_unique<RelBsfMapArray>();
      for (auto& row : *map) row.fill(-1);  // stale values must all be overwritten
      ASSERT_TRUE(ComputeBsfDistributionFast(in, t, *map, {}, loop));
      int differences = 0;
      for (int i = 0; i < kMapSize; ++i) {
        for (int j = 0; j < kMapSize; ++j) {
          if (std::bit_cast<std::uint64_t>((*map)[i][j]) != std::bit_cast<std::uint64_t>((*alone)[i][j]) &&
              ++differences <= 3) {
            ADD_FAILURE() << "RelBsfMap(" << i << ", " << j << "): " << (*map)[i][j] << ", on one thread "
                          << (*alone)[i][j];
          }
        }
      }
      EXPECT_EQ(differences, 0);
    }
  }
}

// Progress: once per point before its work, n = 1..T with T = 51 x 52 / 2 = 1326 for the 10 cm
// field; at each call the points before it are written and the current one is not.
TEST(DistributionFastProgress, IsCalledOncePerPointBeforeThePointsWork) {
  const DataTables& t = TablesFor(Table::Smooth);
  const DistributionInputs in = InputsFor(t, 75, 1, 5, 75);
  auto map = std::make_unique<RelBsfMapArray>();
  std::vector<std::pair<long, long>> calls;
  std::vector<std::pair<int, int>> order;
  for (int i = 0; i <= 50; ++i)
    for (int j = 0; j <= i; ++j) order.emplace_back(i, j);
  int misordered = 0;
  ComputeBsfDistributionFast(in, t, *map, [&](long n, long T) {
    calls.emplace_back(n, T);
    if (n < 1 || n > static_cast<long>(order.size())) return;
    const auto [i, j] = order[n - 1];
    if ((*map)[i][j] != 0) ++misordered;
    if (n > 1) {
      const auto [pi, pj] = order[n - 2];
      if (!((*map)[pi][pj] > 0)) ++misordered;
    }
  });
  ASSERT_EQ(calls.size(), 1326u);
  for (std::size_t k = 0; k < calls.size(); ++k) {
    ASSERT_EQ(calls[k], std::make_pair(static_cast<long>(k + 1), 1326L)) << "call " << k;
  }
  EXPECT_EQ(misordered, 0);
}

// A hook that says stop ends the computation before that point, in both versions: no later call,
// and the result says it was stopped.
TEST(DistributionProgressHook, ThatReturnsFalseStopsTheComputationAtOnce) {
  const DataTables& t = TablesFor(Table::Smooth);
  DistributionInputs in = InputsFor(t, 75, 1, 5, 75);
  for (const bool rectangle : {false, true}) {
    in.HalfHeight_cm = rectangle ? std::optional(3.0) : std::nullopt;
    using Compute = bool (*)(const DistributionInputs&, const DataTables&, RelBsfMapArray&, const DistributionProgress&);
    const Compute fast = [](const DistributionInputs& i, const DataTables& d, RelBsfMapArray& m,
                            const DistributionProgress& p) { return ComputeBsfDistributionFast(i, d, m, p); };
    for (const Compute compute : {Compute{&ComputeBsfDistributionLiteral}, fast}) {
      auto map = std::make_unique<RelBsfMapArray>();
      long last = 0;
      const bool done = compute(in, t, *map, [&](long n, long) {
        last = n;
        return n < 100;
      });
      EXPECT_FALSE(done);
      EXPECT_EQ(last, 100);
      last = 0;
      EXPECT_TRUE(compute(in, t, *map, [&](long n, long T) {
        last = n;
        EXPECT_EQ(T, rectangle ? 51 * 31 : 51 * 52 / 2);
        return true;
      }));
      EXPECT_EQ(last, rectangle ? 51 * 31 : 51 * 52 / 2);
    }
  }
}

}  // namespace
}  // namespace dbsf
