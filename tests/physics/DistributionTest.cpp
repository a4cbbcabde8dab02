#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Physics.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

constexpr double kPi = 3.14159;

DataTables DeltaRing(int ring) {
  DataTables t = testing::MakeSyntheticTables();
  for (auto& row : t.DiffBsf) row.fill(0);
  for (int k = 1; k <= kGridCount; ++k) t.DiffBsf[k][ring] = 1;
  return t;
}

// Share of ring r's quarter inside a rectangle a x b (a >= b), by the arc formulas with the model's
// pi: 1 inside b; (pi/2 - arccos(b / rho)) / (pi/2) up to a; minus arccos(a / rho) / (pi/2) beyond.
double HandShare(int r, double a, double b) {
  const double rho = 0.1 * r - 0.05;
  if (rho <= b) return 1;
  double f = (0.5 * kPi - std::acos(b / rho)) / (0.5 * kPi);
  if (rho > a) f -= std::acos(a / rho) / (0.5 * kPi);
  return f;
}

// Dose weights of one bin at 50 keV: the map is then the monoenergetic map at 50 keV.
DistributionInputs SingleBinInputs(double halfSide) {
  DistributionInputs in;
  in.HalfSide_cm = halfSide;
  in.TubeVoltage = 75;
  in.DoseWeight[100] = 1;
  in.TopGridIndex = 16;
  return in;
}

TEST(RectangleRings, SharesOfATwentyByTenRectangle) {
  const struct { int ring; double approx; } rings[] = {{101, 0.94}, {150, 0.47}, {200, 0.33}, {201, 0.29}, {223, 0.0078}};
  for (const auto& c : rings) {
    SCOPED_TRACE(::testing::Message() << "ring " << c.ring);
    GridArray out{};
    RectangleBsfAtGrid(20, 10, 1, DeltaRing(c.ring), out);
    EXPECT_NEAR(out[1] - 1, HandShare(c.ring, 20, 10), 1e-12);
    EXPECT_NEAR(out[1] - 1, c.approx, 0.005);
  }
  GridArray out{};
  RectangleBsfAtGrid(20, 10, 1, DeltaRing(224), out);  // Nd = Int(sqrt(500) x 10) = 223
  EXPECT_EQ(out[1], 1);
}

TEST(RectangleRings, ProductsWithPointOneDecideTheWholeRings) {
  // x = 0.1 x 19 lies above 1.9, so h - x = 5 - x lies below 3.1: Ns = 30, and ring 31 (mid-radius
  // 0.1 x 31 - 0.05, just below 3.1 but above b) fails rho^2 - b^2 >= 0 in band 2... and adds nothing.
  const double b = 5 - 0.1 * 19;
  ASSERT_LT(b, 3.1);
  GridArray out{};
  RectangleBsfAtGrid(5, b, 1, DeltaRing(31), out);
  EXPECT_EQ(out[1], 1);
  RectangleBsfAtGrid(5, 3.1, 1, DeltaRing(31), out);  // with the exact 3.1 the ring would count fully
  EXPECT_EQ(out[1], 2);
}

TEST(Distribution, CentreIsExactlyHundredAndTheMapIsSymmetric) {
  const DataTables t = testing::MakeSyntheticTables();
  DistributionInputs in = SingleBinInputs(5);
  in.DoseWeight[100] = 0.6;
  in.DoseWeight[149] = 0.4;
  RelBsfMapArray map{};
  ComputeBsfDistributionLiteral(in, t, map);
  EXPECT_EQ(map[0][0], 100);
  for (int i = 0; i < kMapSize; ++i) {
    for (int j = 0; j < kMapSize; ++j) {
      ASSERT_EQ(map[i][j], map[j][i]) << i << "," << j;
      const bool inside = i <= 50 && j <= 50;
      ASSERT_EQ(map[i][j] > 0, inside) << i << "," << j;
    }
  }
  // Backscatter falls off towards the edges and most at the corner.
  EXPECT_LT(map[50][0], map[25][0]);
  EXPECT_LT(map[50][50], map[50][0]);
}

TEST(Distribution, PointValuesFollowFromTheFourRectangles) {
  // Delta ring 151 (rho = 15.05 cm) in a 30 x 30 cm field. Centre: four 15 cm squares, share s0.
  // Point (50, 0), x = 5 cm: rectangles 20 x 15 (twice) and 15 x 10 (twice).
  const DataTables t = DeltaRing(151);
  RelBsfMapArray map{};
  ComputeBsfDistributionLiteral(SingleBinInputs(15), t, map);
  const double s0 = HandShare(151, 15, 15);
  const double s1 = HandShare(151, 20, 15);
  const double s3 = HandShare(151, 15, 10);
  EXPECT_NEAR(map[50][0], 100 * (0.25 * (2 * (1 + s1) + 2 * (1 + s3))) / (1 + s0), 1e-11);
  // The design's note: rings 151 and 212 of the centre squares count as in the beam-centre sum.
  EXPECT_NEAR(s0, 1 - 4 * std::acos(15 / 15.05) / kPi, 1e-12);
}

TEST(Distribution, ARectanglesPointsFollowFromItsFourCornerRectangles) {
  // Delta ring 36 (rho = 3.55 cm) in a 10 x 6 cm field (half sides 5 and 3). The centre: four
  // 5 x 3 rectangles. Point (20, 10), x = 2, y = 1 cm: 7 x 4, 7 x 2, 3 x 2 and 3 x 4 (= 4 x 3), and
  // the mirror point (10, 20), x = 1, y = 2: 6 x 5, 6 x 1, 4 x 1, 4 x 5 (= 5 x 4), which differ.
  const DataTables t = DeltaRing(36);
  DistributionInputs in = SingleBinInputs(5);
  in.HalfHeight_cm = 3;
  RelBsfMapArray map{};
  ASSERT_TRUE(ComputeBsfDistributionLiteral(in, t, map));
  const double c = 1 + HandShare(36, 5, 3);
  const double p = 0.25 * ((1 + HandShare(36, 7, 4)) + (1 + HandShare(36, 7, 2)) + (1 + HandShare(36, 3, 2)) +
                           (1 + HandShare(36, 4, 3)));
  const double q = 0.25 * ((1 + HandShare(36, 6, 5)) + (1 + HandShare(36, 6, 1)) + (1 + HandShare(36, 4, 1)) +
                           (1 + HandShare(36, 5, 4)));
  EXPECT_EQ(map[0][0], 100);
  EXPECT_NEAR(map[20][10], 100 * p / c, 1e-11);
  EXPECT_NEAR(map[10][20], 100 * q / c, 1e-11);
  EXPECT_GT(std::abs(map[20][10] - map[10][20]), 1);
  // The quadrant is 0..50 along x and 0..30 along y, and nothing beyond it.
  for (int i = 0; i < kMapSize; ++i) {
    for (int j = 0; j < kMapSize; ++j) ASSERT_EQ(map[i][j] > 0, i <= 50 && j <= 30) << i << "," << j;
  }
}

TEST(Distribution, SidesShorterThanOneCentimetreCountAsOne) {
  // Point (50, 0) of the 10 x 10 cm field lies on the edge: h - x = 0 counts as 1 cm (Ns = 10), so
  // ring 11 (rho = 1.05 cm) counts in rectangles 3 and 4 with the share of a 5 x 1 rectangle.
  const DataTables t = DeltaRing(11);
  RelBsfMapArray map{};
  ComputeBsfDistributionLiteral(SingleBinInputs(5), t, map);
  const double edge = HandShare(11, 5, 1);
  EXPECT_NEAR(map[50][0], 100 * (0.25 * (2 * 2 + 2 * (1 + edge))) / 2, 1e-11);
  // At the corner (50, 50) rectangle 3 is 1 x 1 cm.
  const double corner = HandShare(11, 1, 1);
  EXPECT_NEAR(map[50][50], 100 * (0.25 * (2 + 2 * (1 + edge) + (1 + corner))) / 2, 1e-11);
}

TEST(Distribution, ProgressCountsEveryPointOnceInOrder) {
  const DataTables t = testing::MakeSyntheticTables();
  long lastN = 0, total = 0, calls = 0;
  RelBsfMapArray map{};
  ComputeBsfDistributionLiteral(SingleBinInputs(5), t, map, [&](long n, long T) {
    EXPECT_EQ(n, lastN + 1);
    lastN = n;
    total = T;
    ++calls;
  });
  ASSERT_EQ(total, 51 * 52 / 2);
  EXPECT_EQ(calls, 1326);
  EXPECT_EQ(lastN, 1326);
  EXPECT_EQ(DistributionPointCount(20), 201 * 202 / 2);
}

}  // namespace
}  // namespace dbsf
