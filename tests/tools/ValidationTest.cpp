// The main figures of the validation report: ring sums against published backscatter factors, the
// statistics the table was made for, and the beam-centre BSF of typical beams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "DataTables.h"
#include "PointSourceTables.h"
#include "Validation.h"

namespace {

using namespace dbsf::tools;

const std::string kShare = DBSF_SHARE_DIR;

class Shipped : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dbsf::LoadDataTables(kShare, tables).ok()); }
  dbsf::DataTables tables;
};

TEST(CircularFieldBsf, CountsTheRingsWhoseMidRadiusLiesInsideAndWeighsThemByInverseSquare) {
  dbsf::RingArray flat{};
  for (int r = 1; r <= dbsf::kRingCount; ++r) flat[r] = 0.001;
  struct Row {
    const char* name;
    double diameter_cm;
    double expected;
  };
  // A very distant source: w = 1, so the sum counts the rings (mid-radius 0.5, 1.5, ... mm).
  const Row rows[] = {{"d 10 cm: rings 1..50", 10.0, 1.050},
                      {"d 10.08 cm: ring 51 (mid 50.5 mm) still outside", 10.08, 1.050},
                      {"d 10.12 cm: ring 51 inside", 10.12, 1.051},
                      {"d 0.05 cm: no ring", 0.05, 1.0},
                      {"d 100 cm: every ring", 100.0, 1.300}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_NEAR(CircularFieldBsf(flat, row.diameter_cm, 1e9), row.expected, 1e-12);
  }
  // One ring at mid-radius 14.95 cm, FSD 100 cm: w = 100^2 / (100^2 + 14.95^2) by hand.
  dbsf::RingArray single{};
  single[150] = 0.2;
  EXPECT_NEAR(CircularFieldBsf(single, 30.0, 100.0), 1.0 + 0.2 * 10000.0 / (10000.0 + 14.95 * 14.95), 1e-12);
}

TEST_F(Shipped, RingSumsAgreeWithThePublishedBackscatterFactors) {
  // PENELOPE, water phantom, water kerma. The shipped table is for a soft-tissue phantom and skin
  // kerma and is interpolated between grid energies 5 keV apart: the report shows those two effects
  // reach about 2 % at 49.35 keV for the 30 cm field, so the table is held to 2.5 %. The water run
  // has neither and is held to the 1.5 % expected of two independent Monte Carlo codes for the 10
  // and 20 cm fields; for the 30 cm field these surface-weight sums lie up to 1.7 % above the
  // reference, an excess that grows with field and energy and that the divergent beam removes (see
  // the point-source tests below), so that field is held to 2 %.
  const auto water = ReadRingColumns(kShare + "/validation/" + kWaterRunFileName, 3);
  ASSERT_TRUE(water.has_value());
  for (std::size_t e = 0; e < PublishedBsfTable().size(); ++e) {
    const PublishedBsfRow& row = PublishedBsfTable()[e];
    for (std::size_t j = 0; j < kPublishedDiameters_cm.size(); ++j) {
      SCOPED_TRACE(std::to_string(row.E_keV) + " keV, d " + std::to_string(kPublishedDiameters_cm[j]));
      const double table = CircularFieldBsfAtEnergy(tables, row.E_keV, kPublishedDiameters_cm[j], kReferenceFsd_cm);
      EXPECT_NEAR(table / row.bsf[j], 1.0, 0.025);
      const double tolerance = j == 2 ? 0.02 : 0.015;
      EXPECT_NEAR(CircularFieldBsf((*water)[e], kPublishedDiameters_cm[j], kReferenceFsd_cm) / row.bsf[j], 1.0, tolerance);
    }
  }
}

TEST_F(Shipped, StatisticsMeetTheGoalsTheTableWasMadeFor) {
  // Statistics file: header, "#" line, 300 per-ring rows, "#" line, 300 ring-sum rows.
  std::ifstream in(kShare + "/" + kStatisticsFileName);
  std::string line;
  std::getline(in, line);
  int section = -1, r = 0;
  double worstSum = 0, worstRing = 0;
  while (std::getline(in, line)) {
    if (line[0] == '#') {
      ++section;
      r = 0;
      continue;
    }
    ++r;
    std::istringstream fields(line);
    double ring;
    fields >> ring;
    for (int k = 1; k <= dbsf::kGridCount; ++k) {
      double e;
      fields >> e;
      const double E = tables.GridEnergy[k];
      if (section == 0 && E >= 50 && r <= 200) worstRing = std::max(worstRing, e);
      if (section == 1 && E >= 20 && r >= 50) worstSum = std::max(worstSum, e);
    }
  }
  ASSERT_EQ(section, 1);
  ASSERT_EQ(r, 300);
  EXPECT_LE(worstSum, 0.001);
  EXPECT_LE(worstRing, 0.02);
}

TEST_F(Shipped, TypicalBeamsGetAPhysicallySensibleBsfThatGrowsWithFieldAndQuality) {
  const auto muEnAir = ReadMuEnAir(kShare + "/MuEn-Air.dat");
  ASSERT_TRUE(muEnAir.has_value());
  const auto beams = TypicalBeams(tables, muEnAir);
  ASSERT_FALSE(beams.empty());
  for (const TypicalBeam& b : beams) {
    SCOPED_TRACE(std::to_string(b.kV) + " kV + " + std::to_string(b.addedAl_mm) + " mm Al");
    for (double bsf : b.bsf) {
      EXPECT_GT(bsf, 1.2);
      EXPECT_LT(bsf, 1.6);
    }
    EXPECT_LT(b.bsf[0], b.bsf[1]);
    EXPECT_LT(b.bsf[1], b.bsf[2]);
    ASSERT_TRUE(b.hvl1_mmAl && b.hvl2_mmAl);
    EXPECT_LT(*b.hvl1_mmAl, *b.hvl2_mmAl);  // a filtered polyenergetic beam hardens
  }
}

// The statistical goal of the shipped point-source sums (1 sigma).
constexpr double kPointSourceSumGoal = 0.002;

class ShippedPointSource : public Shipped {
 protected:
  void SetUp() override {
    Shipped::SetUp();
    std::optional<dbsf::PointSourceTables> loaded;
    const dbsf::Status status = dbsf::LoadPointSourceTables(kShare, loaded);
    ASSERT_TRUE(status.ok()) << status.message;
    ASSERT_TRUE(loaded.has_value());
    ps = *loaded;
    water = ReadPointSourceRun(kShare + "/validation/" + kWaterPointSourceRunFileName);
    tissue = ReadPointSourceRun(kShare + "/validation/" + kTissuePointSourceRunFileName);
    ASSERT_TRUE(water && tissue);
  }
  // Column of `run` at the distance fsd (cm).
  static const std::vector<dbsf::RingArray>& At(const PointSourceRun& run, double fsd) {
    for (std::size_t f = 0; f < run.fsd_cm.size(); ++f)
      if (run.fsd_cm[f] == fsd) return run.columns[f];
    ADD_FAILURE() << "no FSD " << fsd;
    return run.columns.front();
  }
  dbsf::PointSourceTables ps;
  std::optional<PointSourceRun> water, tissue;
};

TEST_F(ShippedPointSource, TheTableAgreesWithAnIndependentRunWithinHalfAPercent) {
  // The calculator's divergent-beam BSF for circles from the shipped table (interpolated in energy)
  // against a point-source run with another seed at exactly these energies and distances.
  for (double fsd : {50.0, 100.0}) {
    for (std::size_t e : {std::size_t{1}, std::size_t{2}}) {  // 49.35 and 98.70 keV
      const double E = PublishedBsfTable()[e].E_keV;
      for (double d : kPublishedDiameters_cm) {
        SCOPED_TRACE(std::to_string(E) + " keV, d " + std::to_string(d) + ", FSD " + std::to_string(fsd));
        const double table = PointSourceFieldBsfAtEnergy(ps, tables, dbsf::Field::Circle(d), fsd, E);
        EXPECT_NEAR(table / CircularFieldSum(At(*tissue, fsd)[e], d), 1.0, 0.005);
      }
    }
  }
}

TEST_F(ShippedPointSource, TheWaterRunMeetsThePublishedValuesWhereTheSurfaceWeightFellShort) {
  // The same published values as above; the point-source run in water is held to 1 % for every field
  // (the surface-weight sums needed 2 % for the 30 cm field) and lies closer for the 30 cm field.
  const auto parallel = ReadRingColumns(kShare + "/validation/" + kWaterRunFileName, 3);
  ASSERT_TRUE(parallel.has_value());
  for (std::size_t e = 0; e < PublishedBsfTable().size(); ++e) {
    const PublishedBsfRow& row = PublishedBsfTable()[e];
    for (std::size_t j = 0; j < kPublishedDiameters_cm.size(); ++j) {
      const double d = kPublishedDiameters_cm[j];
      SCOPED_TRACE(std::to_string(row.E_keV) + " keV, d " + std::to_string(d));
      const double point = CircularFieldSum(At(*water, 100)[e], d);
      EXPECT_NEAR(point / row.bsf[j], 1.0, 0.01);
      if (j == 2) {
        EXPECT_LT(std::abs(point / row.bsf[j] - 1), std::abs(CircularFieldBsf((*parallel)[e], d, 100) / row.bsf[j] - 1));
      }
    }
  }
}

TEST_F(ShippedPointSource, EveryShippedSumMeetsItsStatisticalGoal) {
  // 0.2 % (1 sigma) for every ring sum to R = 50..300 mm at the grid energies from 20 keV.
  const auto shipped = ReadPointSourceRun(kShare + "/" + dbsf::kPointSourceFileName);
  ASSERT_TRUE(shipped.has_value());
  ASSERT_EQ(shipped->fsd_cm, ps.Fsd_cm);
  std::ifstream in(kShare + "/" + kPointSourceStatisticsFileName);
  std::string line;
  std::getline(in, line);
  int section = -1, r = 0;
  double worst = 0;
  while (std::getline(in, line)) {
    if (line[0] == '#') {
      ++section;
      r = 0;
      continue;
    }
    ++r;
    if (section % 2 == 0 || r < 50) continue;  // ring sums to R = 50..300 mm
    std::istringstream fields(line);
    double R, v;
    fields >> R;
    for (int k = 1; k <= dbsf::kGridCount; ++k) {
      fields >> v;
      if (tables.GridEnergy[k] >= 20) worst = std::max(worst, v);
    }
  }
  EXPECT_EQ(section, static_cast<int>(2 * ps.Fsd_cm.size()) - 1);
  EXPECT_LE(worst, kPointSourceSumGoal);
}

TEST(ReadPointSourceRun, ReadsTheDistancesTheParallelBeamIncludedAndEveryColumn) {
  const std::string path = ::testing::TempDir() + "/point-source-run.dat";
  {
    std::ofstream out(path);
    out << "dbsf_make_dbsf 1.0; ... then energies 20 100 keV); ...\n2 50 inf\n";
    for (int f = 0; f < 2; ++f)
      for (int r = 1; r <= dbsf::kRingCount; ++r) out << r << ' ' << 0.001 * (f + 1) << ' ' << 1e-4 * r << '\n';
  }
  const auto run = ReadPointSourceRun(path);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->energies_keV, (std::vector<double>{20, 100}));
  ASSERT_EQ(run->fsd_cm.size(), 2u);
  EXPECT_EQ(run->fsd_cm[0], 50);
  EXPECT_TRUE(std::isinf(run->fsd_cm[1]));
  EXPECT_EQ(run->columns[1][0][7], 0.002);
  EXPECT_EQ(run->columns[0][1][300], 0.03);
  // Rings 1..50 (mid-radius below 5 cm) of the first column: 1 + 50 x 0.001.
  EXPECT_NEAR(CircularFieldSum(run->columns[0][0], 10), 1.05, 1e-12);
  std::remove(path.c_str());
}

}  // namespace
