// The divergent-beam BSF at the field centre: the interpolation in 1 / FSD against polynomials it
// must reproduce, and the whole computation against the beam-centre sums of squares, rectangles and
// circles in the parallel limit (the ring shares are theirs, tested with them).
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FieldBsf.h"
#include "Physics.h"
#include "PointSourceBsf.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

TEST(InverseDistanceWeights, ReproduceQuadraticsInInverseDistanceAndAreExactAtTheNodes) {
  const std::vector<double> nodes = {40, 50, 70, 100, 150};
  // Any c0 + c1 u + c2 u^2 is reproduced wherever the three nodes used lie.
  const auto f = [](double u) { return 1.3 - 4.0 * u + 250.0 * u * u; };
  const auto atNodes = [&](const std::vector<double>& w) {
    double v = w[0] * f(0);
    for (std::size_t m = 0; m < nodes.size(); ++m) v += w[m + 1] * f(1 / nodes[m]);
    return v;
  };
  for (double fsd : {40.0, 45.0, 50.0, 60.0, 70.0, 80.0, 100.0, 120.0, 150.0, 200.0, 400.0, 1e6}) {
    SCOPED_TRACE(fsd);
    std::string why;
    const auto w = InverseDistanceWeights(nodes, fsd, why);
    ASSERT_TRUE(w.has_value()) << why;
    ASSERT_EQ(w->size(), nodes.size() + 1);
    EXPECT_NEAR(atNodes(*w), f(1 / fsd), 1e-13);
    double total = 0;
    for (double x : *w) total += x;
    EXPECT_NEAR(total, 1.0, 1e-14);
  }
  for (std::size_t m = 0; m < nodes.size(); ++m) {
    std::string why;
    const auto w = InverseDistanceWeights(nodes, nodes[m], why);
    ASSERT_TRUE(w.has_value());
    for (std::size_t j = 0; j < w->size(); ++j) EXPECT_EQ((*w)[j], j == m + 1 ? 1.0 : 0.0) << nodes[m];
  }
}

TEST(InverseDistanceWeights, RefuseDistancesBelowTheTableAndNonsense) {
  const std::vector<double> nodes = {50, 100};
  for (double fsd : {49.9, 0.0, -80.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    std::string why;
    EXPECT_FALSE(InverseDistanceWeights(nodes, fsd, why).has_value()) << fsd;
    EXPECT_FALSE(why.empty());
  }
  std::string why;
  EXPECT_FALSE(InverseDistanceWeights({}, 80, why).has_value());
  // One tabulated distance: linear between it and the parallel table.
  const auto w = InverseDistanceWeights({50}, 100, why);
  ASSERT_TRUE(w.has_value());
  EXPECT_NEAR((*w)[0], 0.5, 1e-15);
  EXPECT_NEAR((*w)[1], 0.5, 1e-15);
}

class CentralBsfPointSource : public ::testing::Test {
 protected:
  // Point-source tables that scale the parallel table by g(u) = 1 - 3 u - 200 u^2 at each node.
  static double G(double u) { return 1 - 3 * u - 200 * u * u; }
  void SetUp() override {
    m_tables = testing::MakeSyntheticTables();
    m_ps.Fsd_cm = {40, 50, 70, 100, 150};
    for (double f : m_ps.Fsd_cm) {
      RingTable t{};
      for (int k = 1; k <= kGridCount; ++k)
        for (int r = 1; r <= kRingCount; ++r) t[k][r] = G(1 / f) * m_tables.DiffBsf[k][r];
      m_ps.DiffBsfAt.push_back(t);
    }
    m_settings = testing::DefaultCalculationSettings();
    ASSERT_GT(ComputeSpectrum(m_settings, m_tables, m_spectrum), 0);
    ComputeFieldCentralBsf(m_settings.TubeVoltage, 80, Field::Square(30), m_tables, m_spectrum, false, m_centre);
  }
  DataTables m_tables;
  PointSourceTables m_ps;
  CalculationSettings m_settings;
  BinArray m_spectrum{};
  CentralBsfResult m_centre;
};

TEST_F(CentralBsfPointSource, IsTheParallelSumScaledAsTheTablesAreWithNoFurtherInverseSquare) {
  // g is quadratic in u, so the interpolation is exact: BSF - 1 = g(u) x (parallel BSF - 1), where the
  // parallel BSF is the beam-centre computation with its focus 10^9 cm away (inverse-square weight 1).
  const Field fields[] = {Field::Square(30), Field::Square(10), Field::Rectangle(12, 35), Field::Rectangle(40, 5),
                          Field::Circle(20), Field::Circle(7.3)};
  for (const Field& field : fields) {
    CentralBsfResult parallel;
    ComputeFieldCentralBsf(m_settings.TubeVoltage, 1e9, field, m_tables, m_spectrum, false, parallel);
    for (double fsd : {40.0, 55.0, 80.0, 100.0, 130.0, 300.0}) {
      SCOPED_TRACE(::testing::Message() << field.width_cm << " x " << field.height_cm
                                        << (field.IsCircle() ? " circle" : "") << ", FSD " << fsd);
      std::string why;
      const auto r = ComputeCentralBsfPointSource(m_ps, m_tables, field, fsd, m_settings.TubeVoltage, parallel, why);
      ASSERT_TRUE(r.has_value()) << why;
      EXPECT_NEAR(r->CentralBsfPointSource, 1 + G(1 / fsd) * (parallel.CentralBsf - 1), 1e-13);
    }
  }
}

TEST_F(CentralBsfPointSource, RectanglesLieBetweenTheirSquaresWhicheverWayRound) {
  std::string why;
  const auto bsf = [&](const Field& f) {
    return ComputeCentralBsfPointSource(m_ps, m_tables, f, 80, m_settings.TubeVoltage, m_centre, why)->CentralBsfPointSource;
  };
  const double r2030 = bsf(Field::Rectangle(20, 30));
  EXPECT_EQ(r2030, bsf(Field::Rectangle(30, 20)));
  EXPECT_GT(r2030, bsf(Field::Square(20)));
  EXPECT_LT(r2030, bsf(Field::Square(30)));
}

TEST_F(CentralBsfPointSource, RefusesDistancesBelowTheTableAndSpectraWithoutDose) {
  std::string why;
  EXPECT_FALSE(ComputeCentralBsfPointSource(m_ps, m_tables, Field::Square(30), 35, m_settings.TubeVoltage,
                                            m_centre, why)
                   .has_value());
  EXPECT_NE(why.find("below 40 cm"), std::string::npos) << why;
  CentralBsfResult empty;
  EXPECT_FALSE(ComputeCentralBsfPointSource(m_ps, m_tables, Field::Square(30), 80, m_settings.TubeVoltage,
                                            empty, why)
                   .has_value());
}

}  // namespace
}  // namespace dbsf
