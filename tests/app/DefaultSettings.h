// The window's default settings, as its boxes show them at start-up (kV, degrees, cm, waveform 1):
// what a fresh calculator and a beam resolved from no texts both hold.
#pragma once

#include <gtest/gtest.h>

#include "Calculator.h"

namespace dbsf::testsupport {

inline void ExpectDefaultSettings(const CalculationSettings& s) {
  EXPECT_EQ(s.TubeVoltage, 75);
  EXPECT_EQ(s.TargetAngle, 12);
  EXPECT_EQ(s.InherentAl, 0.25);
  EXPECT_EQ(s.AddedAl, 0.1);
  EXPECT_EQ(s.AddedCu, 0);
  EXPECT_EQ(s.FocusReceptorDistance, 100);
  EXPECT_EQ(s.SubjectThickness, 20);
  EXPECT_EQ(s.FocusSurfaceDistance, 80);
  EXPECT_EQ(s.Rectification, 1);
}

}  // namespace dbsf::testsupport
