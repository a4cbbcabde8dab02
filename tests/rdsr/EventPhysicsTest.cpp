// An event's beam as the calculator gets it, and the defaults of the settings a report does not carry.
// Expected values: the window's defaults (12 degrees, 2.5 mm Al, constant potential) and the filter
// boxes' unit rule (mm typed, the product with 0.1 stored in cm).
#include <gtest/gtest.h>

#include "EventPhysics.h"

namespace dbsf::rdsr {
namespace {

TEST(EventPhysics, DefaultsAreTheWindowsAndTheReferencePointPlane) {
  const DoseReportSettings s = DefaultDoseReportSettings();
  EXPECT_EQ(s.targetAngle_deg, 12.0);
  EXPECT_EQ(s.inherentAl_mm, 2.5);
  EXPECT_EQ(s.waveform, 1);
  EXPECT_EQ(s.skinPlane, SkinPlane::ReferencePoint);
  EXPECT_EQ(s.tableTransmission, 1.0);
  EXPECT_FALSE(s.defaultField.has_value());
}

TEST(EventPhysics, TheBeamIsTheEventsRectangleAtTheSkin) {
  ResolvedEvent e;
  e.tubeVoltage_kV = 85;
  e.targetAngle_deg = 10;
  e.inherentAl_mm = 3;
  e.addedAl_mm = 1;
  e.addedCu_mm = 0.3;
  e.waveform = 2;
  e.fieldWidth_cm = 12.4;
  e.fieldHeight_cm = 17;
  e.fsd_cm = 72;
  e.sid_cm = 110;
  e.incidentAirKerma_Gy = 0.0025;
  const Beam b = BeamOf(e);
  EXPECT_EQ(b.settings.TubeVoltage, 85);
  EXPECT_EQ(b.settings.TargetAngle, 10);
  EXPECT_EQ(b.settings.InherentAl, 3 * 0.1);
  EXPECT_EQ(b.settings.AddedAl, 1 * 0.1);
  EXPECT_EQ(b.settings.AddedCu, 0.3 * 0.1);
  EXPECT_EQ(b.settings.Rectification, 2);
  EXPECT_EQ(b.settings.FocusSurfaceDistance, 72);
  EXPECT_EQ(b.settings.FocusReceptorDistance, 110);
  EXPECT_EQ(b.settings.SubjectThickness, 0);
  EXPECT_FALSE(b.field.IsCircle());
  EXPECT_EQ(b.field.width_cm, 12.4);
  EXPECT_EQ(b.field.height_cm, 17);
  ASSERT_TRUE(b.airKerma_mGy.has_value());
  EXPECT_DOUBLE_EQ(*b.airKerma_mGy, 2.5);
  EXPECT_FALSE(b.monoEnergy_keV.has_value());
  EXPECT_FALSE(b.hvl1Target_mmAl.has_value());

  // A skin plane beyond the detector (or no detector distance) puts the receptor at the skin, so
  // the plausibility check has nothing to refuse.
  e.sid_cm = 60;
  EXPECT_EQ(BeamOf(e).settings.FocusReceptorDistance, 72);
  e.sid_cm.reset();
  e.incidentAirKerma_Gy.reset();
  EXPECT_EQ(BeamOf(e).settings.FocusReceptorDistance, 72);
  EXPECT_FALSE(BeamOf(e).airKerma_mGy.has_value());
}

}  // namespace
}  // namespace dbsf::rdsr
