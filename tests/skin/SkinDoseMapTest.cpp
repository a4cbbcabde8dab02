#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExactDistribution.h"
#include "SkinDoseMap.h"
#include "SyntheticTables.h"

namespace dbsf::skin {
namespace {

// A monoenergetic skin-dose weight at 50 keV (bin 100): the table's transmission is then one
// exponential, exp(-mu_Al(50 keV) t L).
SkinEvent PaEvent() {
  SkinEvent e;
  e.name = "PA";
  e.sourceToIsocentre_cm = 75;
  e.fieldWidth_cm = 20;
  e.fieldHeight_cm = 20;
  e.fieldDistance_cm = 100;
  e.doseRP_Gy = 1;
  e.sourceToRP_cm = 60;
  e.centralBsf = 1.3;
  e.skinAirRatio = 1.06;
  e.doseWeight[100] = 1;
  e.tubeVoltage = 80;
  e.topGridIndex = 17;
  return e;
}

TableModel NoTable() {
  TableModel t;
  t.topAl_mm = 0;
  t.padAl_mm = 0;
  return t;
}

// The patient centred on the isocentre: the table top 4 cm of pad and half the thickness below it.
PatientModel Patient(Phantom phantom, double width = 40, double thickness = 20) {
  PatientModel p;
  p.phantom = phantom;
  p.width_cm = width;
  p.thickness_cm = thickness;
  p.tableTopZ_cm = -(p.padThickness_cm + 0.5 * thickness);
  return p;
}

class SkinMapTest : public ::testing::Test {
 protected:
  SkinMap Map(const PatientModel& p, const std::vector<SkinEvent>& events, const TableModel& table = NoTable(),
              double grid = 5) {
    return ComputeSkinDoseMap(p, table, events, SkinMapSettings{grid}, tables);
  }
  DataTables tables = testing::MakeSyntheticTables();
};

TEST_F(SkinMapTest, OnePaEventOnThePlaneIsItsEntranceDoseTimesTheFieldsShape) {
  const PatientModel patient = Patient(Phantom::Plane);
  const SkinEvent e = PaEvent();
  const SkinMap map = Map(patient, {e});
  // The back lies at z = -10: 65 cm from the focus at z = -75, where the field is 13 cm wide.
  const double skinDistance = 65;
  const double entrance = 1 * (60.0 / 65) * (60.0 / 65) * 1.3 * 1.06;
  EXPECT_NEAR(map.peak_Gy, entrance, 1e-9 * entrance);
  EXPECT_NEAR(map.position[map.peakIndex].x, 0, 1e-12);
  EXPECT_NEAR(map.position[map.peakIndex].y, 0, 1e-12);
  ASSERT_TRUE(map.peakRegion.has_value());
  EXPECT_EQ(map.peakRegion->side, Side::Posterior) << RegionName(map.peakRegion);
  EXPECT_EQ(map.eventsUsed, 1u);
  ASSERT_EQ(map.peakContributions.size(), 1u);
  EXPECT_NEAR(map.peakContributions[0].share, 1, 1e-12);

  // Elsewhere: the exact relative BSF of the 13 x 13 cm field times the inverse square of the
  // point's distance from the focus; nothing outside the field.
  const ExactFieldBsf bsf(e.doseWeight, e.tubeVoltage, e.topGridIndex, tables);
  const double h = 6.5;
  int inside = 0;
  for (std::size_t i = 0; i < map.position.size(); ++i) {
    const Vec3 p = map.position[i];
    if (std::abs(p.x) > h + 1e-9 || std::abs(p.y) > h + 1e-9) {
      ASSERT_EQ(map.dose_Gy[i], 0) << p.x << ", " << p.y;
      continue;
    }
    if (std::abs(p.x) > h - 1e-9 || std::abs(p.y) > h - 1e-9) continue;  // on the edge itself
    ++inside;
    const double d2 = p.x * p.x + p.y * p.y + skinDistance * skinDistance;
    const double expected = entrance * (skinDistance * skinDistance / d2) *
                            bsf.RelativePercent(h, h, std::abs(p.x), std::abs(p.y)) / 100;
    ASSERT_NEAR(map.dose_Gy[i], expected, 2e-3 * expected) << p.x << ", " << p.y;
  }
  EXPECT_EQ(inside, 25 * 25);  // x, y = -6 to 6 cm every 5 mm
}

TEST_F(SkinMapTest, LateralEventsLandOnTheSideFacingTheSource) {
  // DICOM: the angle names where the receptor is. LAO 90: receptor at the patient's left, the beam
  // enters on the right (x < 0); RAO 90 the other way.
  const PatientModel patient = Patient(Phantom::Cylinder);
  const struct { const char* name; double primary; double sideSign; Side side; } cases[] = {
      {"LAO 90", 90, -1, Side::Right}, {"RAO 90", -90, +1, Side::Left}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SkinEvent e = PaEvent();
    e.primary_deg = c.primary;
    const SkinMap map = Map(patient, {e});
    ASSERT_GT(map.peak_Gy, 0);
    for (std::size_t i = 0; i < map.position.size(); ++i) {
      if (map.dose_Gy[i] > 0) {
        ASSERT_GT(c.sideSign * map.position[i].x, 15) << i;
      }
    }
    ASSERT_TRUE(map.peakRegion.has_value());
    EXPECT_EQ(map.peakRegion->side, c.side) << RegionName(map.peakRegion);
    // The central ray meets the skin 75 - 20 = 55 cm from the focus; the nearest skin point of the
    // grid lies a fraction of a step beside it.
    const double entrance = (60.0 / 55) * (60.0 / 55) * 1.3 * 1.06;
    EXPECT_LE(map.peak_Gy, entrance * (1 + 1e-12));
    EXPECT_GT(map.peak_Gy, entrance * 0.999);
  }
}

TEST_F(SkinMapTest, TwoIdenticalEventsDoubleEveryPoint) {
  const PatientModel patient = Patient(Phantom::Cylinder);
  SkinEvent e = PaEvent();
  e.primary_deg = 25;
  e.secondary_deg = -10;
  const SkinMap once = Map(patient, {e});
  const SkinMap twice = Map(patient, {e, e});
  ASSERT_GT(once.peak_Gy, 0);
  for (std::size_t i = 0; i < once.dose_Gy.size(); ++i) ASSERT_NEAR(twice.dose_Gy[i], 2 * once.dose_Gy[i], 1e-12);
  ASSERT_EQ(twice.peakContributions.size(), 2u);
  EXPECT_NEAR(twice.peakContributions[0].share, 0.5, 1e-12);
}

TEST_F(SkinMapTest, TablePositionsApartByMoreThanAFieldGiveTwoSpots) {
  const PatientModel patient = Patient(Phantom::Plane);
  SkinEvent a = PaEvent();
  SkinEvent b = PaEvent();
  b.isocentre.y = 40;  // the table moved 40 cm towards the feet: the isocentre 40 cm nearer the head
  b.doseRP_Gy = 0.5;
  const SkinMap alone = Map(patient, {a});
  const SkinMap both = Map(patient, {a, b});
  EXPECT_NEAR(both.peak_Gy, alone.peak_Gy, 1e-12);
  const auto doseAt = [&](double x, double y) {
    for (std::size_t i = 0; i < both.position.size(); ++i) {
      if (std::abs(both.position[i].x - x) < 1e-9 && std::abs(both.position[i].y - y) < 1e-9) return both.dose_Gy[i];
    }
    ADD_FAILURE() << "no point at " << x << ", " << y;
    return 0.0;
  };
  EXPECT_GT(doseAt(0, 0), 0);
  EXPECT_NEAR(doseAt(0, 40), 0.5 * alone.peak_Gy, 1e-9);
  EXPECT_EQ(doseAt(0, 20), 0);  // between the two fields of 13 cm
  ASSERT_EQ(both.peakContributions.size(), 1u);
  EXPECT_EQ(both.peakContributions[0].event, 0u);
}

TEST_F(SkinMapTest, AnObliqueRayThroughTheTableFollowsThePathLengthLaw) {
  // Monoenergetic weights: T = exp(-mu t L), L = |q| / q_z the path factor of the ray q from the
  // focus to the point. A 30 degree LAO beam crosses the slab at about 1 / cos(30).
  const PatientModel patient = Patient(Phantom::Plane);
  TableModel table;
  table.topAl_mm = 1.0;
  table.padAl_mm = 0.5;
  SkinEvent e = PaEvent();
  e.primary_deg = 30;
  const SkinMap bare = Map(patient, {e});
  const SkinMap through = Map(patient, {e}, table);
  const double mu = tables.MuAl[100];
  const double a = 30 * std::numbers::pi / 180;
  const Vec3 source{-75 * std::sin(a), 0, -75 * std::cos(a)};
  int compared = 0;
  double maxPath = 0;
  for (std::size_t i = 0; i < bare.dose_Gy.size(); ++i) {
    if (bare.dose_Gy[i] == 0) continue;
    const Vec3 q = bare.position[i] - source;
    const double L = std::sqrt(Dot(q, q)) / q.z;
    maxPath = std::max(maxPath, L);
    // (the map reads T between path factors 0.05 apart: 2e-6 at most here)
    ASSERT_NEAR(through.dose_Gy[i] / bare.dose_Gy[i], std::exp(-mu * 0.15 * L), 1e-5) << i;
    ++compared;
  }
  EXPECT_GT(compared, 100);
  EXPECT_GT(maxPath, 1.15);
  // The normal ray of a PA beam: exp(-mu t) at the centre.
  const SkinMap pa = Map(patient, {PaEvent()}, table);
  EXPECT_NEAR(pa.peak_Gy / Map(patient, {PaEvent()}).peak_Gy, std::exp(-mu * 0.15), 1e-6);
  EXPECT_NEAR(pa.centralTransmission[0], std::exp(-mu * 0.15), 1e-6);
  // A lateral beam on the cylinder crosses no table: T = 1 everywhere.
  SkinEvent lateral = PaEvent();
  lateral.primary_deg = 90;
  const PatientModel cylinder = Patient(Phantom::Cylinder);
  const SkinMap l1 = Map(cylinder, {lateral});
  const SkinMap l2 = Map(cylinder, {lateral}, table);
  for (std::size_t i = 0; i < l1.dose_Gy.size(); ++i) ASSERT_EQ(l1.dose_Gy[i], l2.dose_Gy[i]);
  EXPECT_EQ(l2.centralTransmission[0], 1);
}

TEST_F(SkinMapTest, RotatingTheProcedureAboutTheTableAxisRotatesTheMap) {
  // A circular cylinder about the isocentre's axis: turning every event's primary angle by m column
  // steps moves the dose m columns around (towards the right for LAO, as the source goes there).
  const PatientModel patient = Patient(Phantom::Cylinder, 30, 30);
  SkinEvent a = PaEvent(), b = PaEvent();
  b.primary_deg = 20;
  b.secondary_deg = 15;
  b.doseRP_Gy = 0.7;
  const SkinMap map = Map(patient, {a, b});
  const std::size_t nc = map.Columns();
  const std::size_t m = 10;
  const double delta = 360.0 * static_cast<double>(m) / static_cast<double>(nc);
  a.primary_deg += delta;
  b.primary_deg += delta;
  const SkinMap turned = Map(patient, {a, b});
  ASSERT_GT(map.peak_Gy, 0);
  for (std::size_t r = 0; r < map.Rows(); ++r) {
    for (std::size_t c = 0; c < nc; ++c) {
      ASSERT_NEAR(turned.At(r, (c + nc - m) % nc), map.At(r, c), 1e-9 * map.peak_Gy) << r << ", " << c;
    }
  }
  EXPECT_NEAR(turned.peak_Gy, map.peak_Gy, 1e-9 * map.peak_Gy);
}

TEST_F(SkinMapTest, AgreesWithTheStraightforwardLoop) {
  // Corner tables and field nodes against the exact distribution and the bin sum formed afresh at
  // every point, on an oblique cranial beam through the table onto the cylinder.
  const PatientModel patient = Patient(Phantom::Cylinder);
  TableModel table;
  SkinEvent e = PaEvent();
  e.primary_deg = -35;
  e.secondary_deg = 20;
  e.fieldWidth_cm = 25;
  e.fieldHeight_cm = 18;
  e.doseWeight[100] = 0.5;
  e.doseWeight[130] = 0.3;
  e.doseWeight[70] = 0.2;
  SkinEvent f = PaEvent();
  f.primary_deg = 60;
  f.isocentre = {2, -5, 1};
  const SkinMap fast = ComputeSkinDoseMap(patient, table, {e, f}, SkinMapSettings{15}, tables);
  const SkinMap direct = ComputeSkinDoseMapDirect(patient, table, {e, f}, SkinMapSettings{15}, tables);
  ASSERT_EQ(fast.dose_Gy.size(), direct.dose_Gy.size());
  int hit = 0;
  for (std::size_t i = 0; i < fast.dose_Gy.size(); ++i) {
    hit += direct.dose_Gy[i] > 0;
    ASSERT_NEAR(fast.dose_Gy[i], direct.dose_Gy[i], 2e-3 * direct.dose_Gy[i] + 1e-15) << i;
  }
  EXPECT_GT(hit, 50);
  EXPECT_EQ(fast.peakIndex, direct.peakIndex);
}

// The table's angles turn the patient under a beam that stays where the positioner puts it. By
// hand, for a vertical PA beam (focus 75 cm below the isocentre, field half-angle atan 0.1) and the
// back 10 cm below the isocentre: with the table tilted by a about the patient's left-right axis
// (head tilt) or long axis (cradle tilt), the beam meets the back at a from its normal, so the
// spot's edges along that axis lie at -75 sin a + (75 cos a - 10) tan(a +- atan 0.1) (towards the
// feet for the head up, towards the right for the left side up); level, at +-6.5 cm.
TEST_F(SkinMapTest, TableAnglesTurnThePatientUnderTheBeam) {
  const PatientModel patient = Patient(Phantom::Plane);
  const double degree = std::numbers::pi / 180, delta = std::atan(0.1);
  const auto edges = [&](double a_deg) {
    const double a = a_deg * degree;
    const double depth = 75 * std::cos(a) - 10;
    return std::pair{-75 * std::sin(a) + depth * std::tan(a - delta), -75 * std::sin(a) + depth * std::tan(a + delta)};
  };
  const struct {
    const char* name;
    double head, cradle;
    bool alongY;  // the spot's extent read along y (else along x)
  } cases[] = {
      {"level", 0, 0, true},
      {"head up 20", 20, 0, true},
      {"head down 12", -12, 0, true},
      {"left side up 15", 0, 15, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SkinEvent e = PaEvent();
    e.tableHeadTilt_deg = c.head;
    e.tableCradleTilt_deg = c.cradle;
    const SkinMap map = Map(patient, {e}, NoTable(), 1);
    double low = 1e9, high = -1e9;
    for (std::size_t i = 0; i < map.dose_Gy.size(); ++i) {
      const Vec3 p = map.position[i];
      if (map.dose_Gy[i] <= 0 || std::abs(c.alongY ? p.x : p.y) > 1e-9) continue;
      low = std::min(low, c.alongY ? p.y : p.x);
      high = std::max(high, c.alongY ? p.y : p.x);
    }
    const auto [lowExpected, highExpected] = edges(c.alongY ? c.head : c.cradle);
    EXPECT_NEAR(low, lowExpected, 0.1);  // on a 1 mm grid
    EXPECT_NEAR(high, highExpected, 0.1);
  }
  // A turn in the horizontal plane leaves a vertical beam where it is but turns the field on the
  // patient: at 45 deg clockwise the 13 cm square's corner points along the patient's axes, so
  // (9, 0) cm comes inside (6.36 cm from both sides' centres) and (6, 6) cm falls outside (8.49 cm).
  SkinEvent turned = PaEvent();
  turned.tableHorizontalRotation_deg = 45;
  const SkinMap level = Map(patient, {PaEvent()}, NoTable(), 10);
  const SkinMap rotated = Map(patient, {turned}, NoTable(), 10);
  const auto doseAt = [](const SkinMap& map, double x, double y) {
    for (std::size_t i = 0; i < map.dose_Gy.size(); ++i) {
      if (std::abs(map.position[i].x - x) < 1e-9 && std::abs(map.position[i].y - y) < 1e-9) return map.dose_Gy[i];
    }
    return -1.0;
  };
  EXPECT_EQ(doseAt(level, 9, 0), 0.0);
  EXPECT_GT(doseAt(rotated, 9, 0), 0.0);
  EXPECT_GT(doseAt(level, 6, 6), 0.0);
  EXPECT_EQ(doseAt(rotated, 6, 6), 0.0);
  EXPECT_NEAR(rotated.peak_Gy, level.peak_Gy, 1e-12 * level.peak_Gy);  // the central ray unmoved
}

// The sums run on the worker pool: every point's dose is the same double for any thread count.
TEST_F(SkinMapTest, TheSameMapForAnyThreadCount) {
  const PatientModel patient = Patient(Phantom::Cylinder);
  std::vector<SkinEvent> events;
  for (int k = 0; k < 12; ++k) {
    SkinEvent e = PaEvent();
    e.primary_deg = -50 + 9 * k;
    e.secondary_deg = (k % 5) * 7 - 14;
    e.isocentre = {0.5 * (k % 3), 3.0 * k - 15, 0};
    e.tableHeadTilt_deg = (k % 4) * 2;
    e.doseWeight[60 + 5 * k] = 0.5;
    events.push_back(e);
  }
  const TableModel table;
  SkinMap maps[3];
  const unsigned threads[3] = {1, 3, 8};
  for (int n = 0; n < 3; ++n) maps[n] = ComputeSkinDoseMap(patient, table, events, SkinMapSettings{5, threads[n]}, tables);
  ASSERT_GT(maps[0].peak_Gy, 0);
  for (int n = 1; n < 3; ++n) {
    SCOPED_TRACE(threads[n]);
    ASSERT_EQ(maps[n].dose_Gy.size(), maps[0].dose_Gy.size());
    EXPECT_EQ(std::memcmp(maps[n].dose_Gy.data(), maps[0].dose_Gy.data(), maps[0].dose_Gy.size() * sizeof(double)), 0);
    EXPECT_EQ(maps[n].peakIndex, maps[0].peakIndex);
    EXPECT_EQ(maps[n].centralTransmission, maps[0].centralTransmission);
    ASSERT_EQ(maps[n].peakContributions.size(), maps[0].peakContributions.size());
    for (std::size_t k = 0; k < maps[0].peakContributions.size(); ++k) {
      EXPECT_EQ(maps[n].peakContributions[k].dose_Gy, maps[0].peakContributions[k].dose_Gy);
    }
  }
}

TEST_F(SkinMapTest, EventsThatCannotBePlacedAreCountedAndNamed) {
  const PatientModel patient = Patient(Phantom::Plane);
  SkinEvent noField = PaEvent();
  noField.fieldWidth_cm = 0;
  SkinEvent noDistance = PaEvent();
  noDistance.sourceToIsocentre_cm = std::nan("");
  SkinEvent noAngle = PaEvent();
  noAngle.primary_deg = std::nan("");
  const SkinMap map = Map(patient, {noField, PaEvent(), noDistance, noAngle});
  EXPECT_EQ(map.eventsUsed, 1u);
  ASSERT_EQ(map.skipped.size(), 3u);
  EXPECT_EQ(map.skipped[0].event, 0u);
  EXPECT_EQ(map.skipped[0].reason, SkipReason::NoUsableField);
  EXPECT_EQ(map.skipped[1].reason, SkipReason::NoSourceToIsocentre);
  EXPECT_EQ(map.skipped[2].reason, SkipReason::NoPositionerAngles);
  // As the outputs write them.
  EXPECT_EQ(SkippedText(map.skipped[0]), "no usable field size");
  EXPECT_EQ(SkippedText(map.skipped[1]), "no distance from the source to the isocentre");
  EXPECT_EQ(SkippedText(SkippedEvent{0, SkipReason::NotComputed, "no KVP"}), "not computed: no KVP");
  EXPECT_NEAR(map.peak_Gy, Map(patient, {PaEvent()}).peak_Gy, 1e-15);
}

TEST(SkinModel, TrunkAndRegions) {
  // The MIRD trunk at its own size, and a quarter more mass per height: sides times sqrt(1.25).
  EXPECT_NEAR(TrunkSizeOf(174, 70).width_cm, 40, 1e-12);
  EXPECT_NEAR(TrunkSizeOf(174, 87.5).thickness_cm, 20 * std::sqrt(1.25), 1e-12);
  PatientModel p;
  p.height_cm = 100;
  p.headTopY_cm = 0;
  const struct { double y; Vec3 normal; SkinRegion region; const char* name; } cases[] = {
      {-10, {0, 0, -1}, {Side::Posterior, BodyLevel::Head}, "posterior head"},
      {-30, {0, 0, 1}, {Side::Anterior, BodyLevel::Chest}, "anterior chest"},
      {-40, {1, 0, 0.2}, {Side::Left, BodyLevel::Abdomen}, "left abdomen"},
      {-50, {-1, 0, 0}, {Side::Right, BodyLevel::Pelvis}, "right pelvis"},
      {-70, {0, 0, -1}, {Side::Posterior, BodyLevel::Legs}, "posterior legs"}};
  for (const auto& c : cases) {
    EXPECT_TRUE(RegionOf(p, {0, c.y, 0}, c.normal) == c.region) << c.y;
    EXPECT_EQ(RegionName(c.region), c.name) << c.y;
  }
  EXPECT_EQ(RegionName(std::nullopt), "");  // no peak, no region
}

}  // namespace
}  // namespace dbsf::skin
