#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Physics.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

// A dose-weighted spectrum of a few bins, so that the energy average is exercised.
DistributionInputs ThreeBinInputs(double hx, double hy) {
  DistributionInputs in;
  in.HalfSide_cm = hx;
  if (hy != hx) in.HalfHeight_cm = hy;
  in.TubeVoltage = 80;
  in.DoseWeight[60] = 0.3;   // 30 keV
  in.DoseWeight[97] = 0.5;   // 48.5 keV
  in.DoseWeight[150] = 0.2;  // 75 keV
  in.TopGridIndex = 17;
  return in;
}

// The oracle: the ring kernel integrated over the field directly, in polar coordinates around the
// point. For each ring the share of its area inside the field is found by sampling radii (midpoints
// of 8 sub-annuli, weighted by radius) and angles (7200 midpoints) and testing each sample point
// against the field; no corner rectangles, no closed-form areas.
double DirectBsf(const DistributionInputs& in, const DataTables& t, double x, double y) {
  const double hx = in.HalfSide_cm, hy = in.HalfHeight_cm.value_or(in.HalfSide_cm);
  constexpr int kRadii = 8, kAngles = 7200;
  std::vector<double> c(kAngles), s(kAngles);
  for (int n = 0; n < kAngles; ++n) {
    const double th = 2 * std::numbers::pi * (n + 0.5) / kAngles;
    c[n] = std::cos(th);
    s[n] = std::sin(th);
  }
  std::vector<double> share(kRingCount + 1, 0.0);
  for (int r = 1; r <= kRingCount; ++r) {
    double weighted = 0, weights = 0;
    for (int m = 0; m < kRadii; ++m) {
      const double rho = 0.1 * (r - 1) + 0.1 * (m + 0.5) / kRadii;
      int inside = 0;
      for (int n = 0; n < kAngles; ++n) {
        const double px = x + rho * c[n], py = y + rho * s[n];
        if (std::abs(px) <= hx && std::abs(py) <= hy) ++inside;
      }
      weighted += rho * inside / kAngles;
      weights += rho;
    }
    share[r] = weighted / weights;
  }
  GridArray B{};
  for (int k = 1; k <= in.TopGridIndex; ++k) {
    double S = 0;
    for (int r = 1; r <= kRingCount; ++r) S += share[r] * t.DiffBsf[k][r];
    B[k] = 1 + S;
  }
  return DoseWeightedAverage(B, in.DoseWeight, in.TubeVoltage, t.GridEnergy);
}

TEST(QuarterDiscInRectangle, HandCalculatedAreas) {
  const struct { const char* name; double R, a, b, area; } cases[] = {
      {"whole quarter disc", 1, 5, 5, std::numbers::pi / 4},
      {"disc touching both sides", 1, 1, 1, std::numbers::pi / 4},
      {"square inside the disc", std::sqrt(2.0), 1, 1, 1},
      // integral of sqrt(4 - x^2) from 0 to 1 = (sqrt 3 + 4 arcsin(1/2)) / 2 = sqrt(3)/2 + pi/3
      {"strip x <= 1 of the radius-2 disc", 2, 1, 10, std::sqrt(3.0) / 2 + std::numbers::pi / 3},
      // the same strip turned: the rectangle cuts y instead of x
      {"strip y <= 1 of the radius-2 disc", 2, 10, 1, std::sqrt(3.0) / 2 + std::numbers::pi / 3},
      {"side of zero", 2, 0, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(QuarterDiscInRectangle(c.R, c.a, c.b), c.area, 1e-13);
  }
}

TEST(ExactDistribution, AgreesWithTheDirectIntegralEverywhereInTheField) {
  const DataTables t = testing::MakeSyntheticTables();
  const struct { const char* name; double hx, hy; } fields[] = {
      {"20 x 20 cm", 10, 10}, {"10 x 30 cm", 5, 15}, {"2 x 2 cm", 1, 1}};
  for (const auto& f : fields) {
    const DistributionInputs in = ThreeBinInputs(f.hx, f.hy);
    RelBsfMapArray map{};
    ASSERT_TRUE(ComputeBsfDistributionExact(in, t, map));
    const double centre = DirectBsf(in, t, 0, 0);
    // Centre, edge midpoints, the corner, points 1 mm and 5 mm inside the edge and the corner, and
    // one in the interior (mm indices of the map).
    const int ix = static_cast<int>(10 * f.hx), iy = static_cast<int>(10 * f.hy);
    const std::vector<std::pair<int, int>> points = {
        {0, 0}, {ix, 0}, {0, iy}, {ix, iy}, {ix - 1, 0}, {ix - 5, iy - 5}, {ix - 1, iy - 1}, {ix / 2, iy / 3}};
    for (const auto& [i, j] : points) {
      SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(i) + ", " + std::to_string(j) + " mm");
      const double expected = 100 * DirectBsf(in, t, 0.1 * i, 0.1 * j) / centre;
      EXPECT_NEAR(map[i][j], expected, 0.002 * expected);
      ExactFieldBsf bsf(in.DoseWeight, in.TubeVoltage, in.TopGridIndex, t);
      EXPECT_NEAR(bsf.RelativePercent(f.hx, f.hy, 0.1 * i, 0.1 * j), map[i][j], 1e-9);
    }
  }
}

TEST(ExactDistribution, FallsOverTheOuterCentimetreWhereTheDesignRepeatsItself) {
  // The design counts every side below 1 cm as 1 cm, so its edge holds nearly the value 1 cm inside; the
  // exact sum keeps falling to the edge, where a point sees only half of the field's rings.
  const DataTables t = testing::MakeSyntheticTables();
  const DistributionInputs in = ThreeBinInputs(10, 10);
  RelBsfMapArray design{}, exact{};
  ComputeBsfDistribution(in, t, design);
  ComputeBsfDistributionExact(in, t, exact);
  EXPECT_NEAR(design[100][0], design[90][0], 0.1);
  EXPECT_GT(exact[90][0] - exact[100][0], 1);
  EXPECT_LT(exact[100][0], exact[95][0]);
  EXPECT_LT(exact[95][0], exact[90][0]);
  EXPECT_LT(exact[100][0], design[100][0]);
  EXPECT_LT(exact[100][100], exact[100][0]);
  EXPECT_EQ(exact[0][0], 100);
}

TEST(MapMethod, NamesReadBack) {
  EXPECT_EQ(MapMethodByName("design"), MapMethod::Design);
  EXPECT_EQ(MapMethodByName("exact"), MapMethod::Exact);
  EXPECT_FALSE(MapMethodByName("Exact"));
  EXPECT_STREQ(MapMethodName(MapMethod::Exact), "exact");
  EXPECT_STREQ(MapMethodName(kDefaultMapMethod), "design");
}

}  // namespace
}  // namespace dbsf
