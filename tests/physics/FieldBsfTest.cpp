// The beam-centre BSF of rectangles and circles, monoenergetic beams and the skin-to-air ratio,
// each against a computation made another way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "FieldBsf.h"
#include "Physics.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

// The synthetic tables with random-looking positive dBSF values, so that a ring counted with a
// wrong share or weight shows instead of hiding in a smooth fall-off.
const DataTables& RoughTables() {
  static const DataTables rough = [] {
    DataTables t = testing::MakeSyntheticTables();
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    for (int k = 1; k <= kGridCount; ++k) {
      for (int r = 1; r <= kRingCount; ++r) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;  // Knuth's MMIX LCG
        t.DiffBsf[k][r] = 0.004 * (0.2 + static_cast<double>(state >> 11) / 9007199254740992.0);
      }
    }
    return t;
  }();
  return rough;
}

// For the four squares the rectangle method with the inverse-square weight is the square's own
// beam-centre computation written another way ((pi/2 - t) - t against pi/2 - 2 alpha), so the two
// agree to rounding at every grid energy, focus distance and table.
TEST(RectangleCentralBsf, EqualsTheSquaresBeamCentreComputationForTheFourSquares) {
  const DataTables smooth = testing::MakeSyntheticTables();
  for (const DataTables* t : {&smooth, &RoughTables()}) {
    for (const double side : {10.0, 20.0, 30.0, 40.0}) {
      for (const double fsd : {80.0, 30.0, 150.0, 0.0}) {
        SCOPED_TRACE(std::to_string(side) + " cm at FSD " + std::to_string(fsd));
        GridArray square{}, rectangle{};
        SquareCentralBsfAtGrid(0.5 * side, fsd, kGridCount, *t, square);
        RectangleCentralBsfAtGrid(side, side, fsd, kGridCount, *t, rectangle);
        for (int k = 1; k <= kGridCount; ++k) EXPECT_NEAR(rectangle[k], square[k], 1e-12 * square[k]) << "k " << k;
      }
    }
  }
}

// The independent check: the ring data spread evenly over each 1 mm annulus as a dBSF per unit
// area, integrated over the field. The quadrant is cut into columns 0.002 mm wide (midpoint rule in
// x); within a column the part of each annulus inside the field is a y-interval found from the
// circles r - 1 and r and the field's edge, and the inverse-square weight of the true distance is
// integrated over it by 3-point Gauss-Legendre. No ring share, mid-radius or arctangent enters.
GridArray IntegratedCentralBsf(const DataTables& t, double width_cm, double height_cm, bool circle, double fsd_cm) {
  const double dx = 0.002;                               // mm
  const double ax = 5 * width_cm, ay = 5 * height_cm;  // half sides (a circle's radius), mm
  const double fsd2 = 100 * fsd_cm * fsd_cm;             // mm^2
  const double pi = 3.141592653589793;
  const double gx[3] = {-std::sqrt(0.6), 0, std::sqrt(0.6)}, gw[3] = {5 / 9.0, 8 / 9.0, 5 / 9.0};
  std::array<double, kRingCount + 1> perRing{};  // sum of weight x area / annulus area
  const long columns = static_cast<long>(std::ceil(ax / dx));
  for (long c = 0; c < columns; ++c) {
    const double x0 = static_cast<double>(c) * dx, x1 = std::min(ax, x0 + dx), x = 0.5 * (x0 + x1);
    const double top = circle ? std::sqrt(std::max(0.0, ax * ax - x * x)) : ay;
    for (int r = std::max(1, static_cast<int>(std::ceil(x))); r <= kRingCount; ++r) {
      const double inner = r - 1.0;
      const double lo = inner > x ? std::sqrt(inner * inner - x * x) : 0.0;
      if (lo >= top) break;
      const double hi = std::min(top, std::sqrt(static_cast<double>(r) * r - x * x));
      if (hi <= lo) continue;
      double integral = 0;
      for (int g = 0; g < 3; ++g) {
        const double y = 0.5 * (lo + hi) + 0.5 * (hi - lo) * gx[g];
        integral += gw[g] * fsd2 / (fsd2 + x * x + y * y);
      }
      integral *= 0.5 * (hi - lo);
      perRing[r] += 4 * (x1 - x0) * integral / (pi * (inner + r));  // annulus area pi (r^2 - (r-1)^2)
    }
  }
  GridArray out{};
  for (int k = 1; k <= kGridCount; ++k) {
    double S = 0;
    for (int r = 1; r <= kRingCount; ++r) S += perRing[r] * t.DiffBsf[k][r];
    out[k] = 1 + S;
  }
  return out;
}

// What the 1 mm rings allow. A ring is judged by its mid-radius: the rectangle method counts each
// ring that a side cuts with the arc share at its middle instead of its mean share over the 1 mm,
// and a circle counts a ring wholly when its middle lies inside. Where the half sides (or the
// radius) lie on whole millimetres this keeps the beam-centre BSF within 5e-4 of BSF - 1 of the
// integral (2e-4 to 3.3e-4 seen for the rectangles here; circles agree to 1e-6, the accuracy of the
// integration itself). Fields between whole millimetres are interpolated between their whole-
// millimetre neighbours and must hold the same bound: judged by the mid-radius alone, a 12.37 cm side
// would count the ring it cuts wholly or not at all, about 1 % of BSF - 1.
struct FieldCase {
  const char* name;
  double width_cm, height_cm;
  bool circle;
  double fsd_cm;
};

TEST(FieldCentralBsf, AgreesWithADirectIntegrationOfTheRingDataOverTheField) {
  const FieldCase cases[] = {
      {"Rect12p4x17_Fsd80", 12.4, 17, false, 80},   {"Rect40x10_Fsd60", 40, 10, false, 60},
      {"Rect5x30_Fsd100", 5, 30, false, 100},       {"Rect12p37x17p03_Fsd80", 12.37, 17.03, false, 80},
      {"Square25_Fsd70", 25, 25, false, 70},        {"Square12p37_Fsd70", 12.37, 12.37, false, 70},
      {"Rect7p25x33p33_Fsd50", 7.25, 33.33, false, 50}, {"Circle10_Fsd80", 10, 10, true, 80},
      {"Circle30_Fsd100", 30, 30, true, 100},       {"Circle7p37_Fsd50", 7.37, 7.37, true, 50},
  };
  const DataTables smooth = testing::MakeSyntheticTables();
  for (const DataTables* t : {&smooth, &RoughTables()}) {
    for (const FieldCase& c : cases) {
      SCOPED_TRACE(c.name);
      const Field field = c.circle ? Field::Circle(c.width_cm) : Field::Rectangle(c.width_cm, c.height_cm);
      GridArray rings{};
      FieldCentralBsfAtGrid(field, c.fsd_cm, kGridCount, *t, rings);
      const GridArray integrated = IntegratedCentralBsf(*t, c.width_cm, c.height_cm, c.circle, c.fsd_cm);
      for (int k = 1; k <= kGridCount; ++k) {
        const double tolerance = 5e-4 * (integrated[k] - 1);
        EXPECT_NEAR(rings[k], integrated[k], tolerance) << "k " << k;
      }
    }
  }
}

// A monoenergetic beam by hand: one ring inside every field carries the dBSF 0.01 k at grid index
// k, so the BSF at E is 1 + w (0.01 k(E)) with k(E) interpolated linearly between grid energies
// and w the inverse-square weight of the ring's mid-radius.
TEST(MonoenergeticBeam, TakesTheRingDataInterpolatedAtItsEnergy) {
  DataTables t = testing::MakeSyntheticTables();
  for (auto& row : t.DiffBsf) row.fill(0);
  const int ring = 20;  // mid-radius 1.95 cm
  for (int k = 1; k <= kGridCount; ++k) t.DiffBsf[k][ring] = 0.01 * k;
  const double fsd = 80;
  const double w = fsd * fsd / (fsd * fsd + 1.95 * 1.95);
  const struct {
    double energy_keV;
    double gridIndex;  // k(E), by hand: GridEnergy(k) = 5 (k - 1) from k = 2, 1 keV at k = 1
  } cases[] = {{49.35, 10 + 4.35 / 5}, {50, 11}, {1, 1}, {3, 1.5}, {149.9, 30 + 4.9 / 5}, {150, 31}, {27.25, 6 + 2.25 / 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.energy_keV);
    const MonoBins bins = MonoenergeticBins(c.energy_keV);
    double photons = 0, energy = 0;
    for (int i = 1; i <= kBinCount; ++i) {
      photons += bins.Shares[i];
      energy += bins.Shares[i] * i / 2.0;
    }
    EXPECT_NEAR(photons, 1, 1e-15);
    EXPECT_NEAR(energy, c.energy_keV, 1e-12);
    for (const Field& field : {Field::Square(30), Field::Rectangle(12.4, 17), Field::Circle(10)}) {
      CentralBsfResult result;
      ComputeFieldCentralBsf(bins.BoundVoltage, fsd, field, t, bins.Shares, true, result);
      EXPECT_NEAR(result.CentralBsf, 1 + w * 0.01 * c.gridIndex, 1e-13);
    }
  }
}

// The ratio is weighted by energy fluence E N, not by photons: two bins of one photon each at E1 and
// E2 with (mu_en/rho)skin = E^-2 and (mu_en/rho)air = E^-3 give (1/E1 + 1/E2) / (1/E1^2 + 1/E2^2).
TEST(SkinAirMuEnRatio, WeightsTheCoefficientsByEnergyFluence) {
  BinArray skin{}, air{}, spectrum{};
  for (int i = 1; i <= kBinCount; ++i) {
    const double E = i / 2.0;
    skin[i] = 1 / (E * E);
    air[i] = 1 / (E * E * E);
  }
  spectrum[40] = 1;   // 20 keV
  spectrum[120] = 1;  // 60 keV
  const double expected = (1 / 20.0 + 1 / 60.0) / (1 / 400.0 + 1 / 3600.0);
  const auto ratio = SkinAirMuEnRatio(spectrum, 75, skin, air);
  ASSERT_TRUE(ratio);
  EXPECT_NEAR(*ratio, expected, 1e-13 * expected);
  // Bins above 2 x the tube voltage are not part of the beam.
  const auto low = SkinAirMuEnRatio(spectrum, 40, skin, air);
  ASSERT_TRUE(low);
  EXPECT_NEAR(*low, 20.0, 1e-12);
  // No fluence, or no air coefficient where the fluence is: absent.
  EXPECT_FALSE(SkinAirMuEnRatio(BinArray{}, 75, skin, air));
  EXPECT_FALSE(SkinAirMuEnRatio(spectrum, 75, skin, BinArray{}));
}

}  // namespace
}  // namespace dbsf
