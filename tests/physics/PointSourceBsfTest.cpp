// The divergent-beam BSF at the field centre: ring shares against a count on the circle, the
// interpolation in 1 / FSD against polynomials it must reproduce, and the whole computation against
// the design's beam-centre sum in the parallel limit.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Physics.h"
#include "PointSourceBsf.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

// Share of the circle of radius rho (cm) inside the centred 2a x 2b rectangle, by counting 200,000
// points evenly spaced in angle: independent of the arctangent formula.
double CountedShare(double rho, double a, double b) {
  constexpr int n = 200000;
  int inside = 0;
  for (int j = 0; j < n; ++j) {
    const double phi = 2 * M_PI * (j + 0.5) / n;
    if (std::abs(rho * std::cos(phi)) <= a && std::abs(rho * std::sin(phi)) <= b) ++inside;
  }
  return static_cast<double>(inside) / n;
}

TEST(RingShareInField, RectanglesFollowTheCircleThroughTheMidRadius) {
  const struct {
    double sideX, sideY;
    int ring;
  } cases[] = {{30, 30, 150}, {30, 30, 151}, {30, 30, 200}, {30, 30, 212}, {30, 30, 213}, {10, 40, 51},
               {10, 40, 120}, {40, 10, 180}, {24, 18, 95}, {24, 18, 140}, {40, 40, 282}, {40, 40, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sideX << " x " << c.sideY << " ring " << c.ring);
    const double rho = 0.1 * c.ring - 0.05;
    EXPECT_NEAR(RingShareInField(PointSourceField::Rectangle(c.sideX, c.sideY), c.ring),
                CountedShare(rho, 0.5 * c.sideX, 0.5 * c.sideY), 2e-5);
  }
}

TEST(RingShareInField, CirclesTakeTheShareOfTheRingArea) {
  // Radius 10.04 cm = 100.4 mm cuts ring 101 (100 to 101 mm): (100.4^2 - 100^2) / (101^2 - 100^2).
  const PointSourceField circle = PointSourceField::Circle(20.08);
  EXPECT_EQ(RingShareInField(circle, 100), 1.0);
  EXPECT_NEAR(RingShareInField(circle, 101), (100.4 * 100.4 - 10000.0) / (10201.0 - 10000.0), 1e-12);
  EXPECT_EQ(RingShareInField(circle, 102), 0.0);
  // Whole-centimetre diameters end on a ring boundary.
  EXPECT_EQ(RingShareInField(PointSourceField::Circle(30), 150), 1.0);
  EXPECT_EQ(RingShareInField(PointSourceField::Circle(30), 151), 0.0);
}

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
    BinArray spectrum{};
    ASSERT_GT(ComputeSpectrum(m_settings, m_tables, spectrum), 0);
    // The design's beam-centre BSF of the 30 x 30 cm field with the inverse-square weight switched off
    // (a focus 10^9 cm away): the parallel limit that both computations share.
    CalculationSettings far = m_settings;
    far.FocusSurfaceDistance = 1e9;
    double side = 30;
    ComputeCentralBsf(far, side, m_tables, spectrum, m_centre);
  }
  DataTables m_tables;
  PointSourceTables m_ps;
  CalculationSettings m_settings;
  CentralBsfResult m_centre;
};

TEST_F(CentralBsfPointSource, IsTheParallelSumScaledAsTheTablesAreWithNoFurtherInverseSquare) {
  for (double fsd : {40.0, 55.0, 80.0, 100.0, 130.0, 300.0}) {
    SCOPED_TRACE(fsd);
    std::string why;
    const auto r = ComputeCentralBsfPointSource(m_ps, m_tables, PointSourceField::Square(30), fsd,
                                                m_settings.TubeVoltage, m_centre, why);
    ASSERT_TRUE(r.has_value()) << why;
    // g is quadratic in u, so the interpolation is exact; the design's sum differs only by its pi of 3.14159.
    EXPECT_NEAR(r->CentralBsfPointSource, 1 + G(1 / fsd) * (m_centre.CentralBsf - 1), 2e-6);
  }
}

TEST_F(CentralBsfPointSource, CirclesAndRectanglesSumTheirOwnRings) {
  std::string why;
  // At a node, a circle of diameter 20 cm takes rings 1..100 whole and nothing else.
  const auto circle = ComputeCentralBsfPointSource(m_ps, m_tables, PointSourceField::Circle(20), 100,
                                                   m_settings.TubeVoltage, m_centre, why);
  ASSERT_TRUE(circle.has_value()) << why;
  GridArray expected{};
  for (int k = 1; k <= m_centre.TopGridIndex; ++k) {
    double S = 0;
    for (int r = 1; r <= 100; ++r) S += m_ps.DiffBsfAt[3][k][r];
    expected[k] = 1 + S;
  }
  EXPECT_NEAR(circle->CentralBsfPointSource,
              DoseWeightedAverage(expected, m_centre.DoseWeight, m_settings.TubeVoltage, m_tables.GridEnergy), 1e-13);
  // A rectangle lies between its inscribed and its circumscribed squares, and 20 x 30 equals 30 x 20.
  const auto bsf = [&](const PointSourceField& f) {
    return ComputeCentralBsfPointSource(m_ps, m_tables, f, 80, m_settings.TubeVoltage, m_centre, why)->CentralBsfPointSource;
  };
  const double r2030 = bsf(PointSourceField::Rectangle(20, 30));
  EXPECT_DOUBLE_EQ(r2030, bsf(PointSourceField::Rectangle(30, 20)));
  EXPECT_GT(r2030, bsf(PointSourceField::Square(20)));
  EXPECT_LT(r2030, bsf(PointSourceField::Square(30)));
}

TEST_F(CentralBsfPointSource, RefusesDistancesBelowTheTableAndSpectraWithoutDose) {
  std::string why;
  EXPECT_FALSE(ComputeCentralBsfPointSource(m_ps, m_tables, PointSourceField::Square(30), 35, m_settings.TubeVoltage,
                                            m_centre, why)
                   .has_value());
  EXPECT_NE(why.find("below 40 cm"), std::string::npos) << why;
  CentralBsfResult empty;
  EXPECT_FALSE(ComputeCentralBsfPointSource(m_ps, m_tables, PointSourceField::Square(30), 80, m_settings.TubeVoltage,
                                            empty, why)
                   .has_value());
}

}  // namespace
}  // namespace dbsf
