// Settings that describe no real beam are found in the commit order of the boxes, and the box to
// blame for a beam without spectrum is the one whose setting stops the photons.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SettingChecks.h"
#include "SyntheticTables.h"

namespace dbsf {
namespace {

using S = CalculationSettings;

struct MeaningCase {
  const char* name;
  std::vector<std::pair<double S::*, double>> set;  // fields changed from the defaults
  std::optional<Box> box;                           // the box named; nullopt: a real beam
  SettingFault fault = SettingFault::Negative;
};

TEST(FindMeaninglessSetting, NamesTheFirstBoxWhoseSettingDescribesNoRealBeam) {
  const MeaningCase cases[] = {
      {"defaults", {}, std::nullopt},
      {"angle_zero", {{&S::TargetAngle, 0}}, Box::Text1, SettingFault::AngleOutOfRange},
      {"angle_negative", {{&S::TargetAngle, -12}}, Box::Text1, SettingFault::AngleOutOfRange},
      {"angle_ninety", {{&S::TargetAngle, 90}}, Box::Text1, SettingFault::AngleOutOfRange},
      {"angle_obtuse", {{&S::TargetAngle, 120}}, Box::Text1, SettingFault::AngleOutOfRange},
      {"angle_just_below_ninety", {{&S::TargetAngle, 89.999}}, std::nullopt},
      {"angle_tiny", {{&S::TargetAngle, 1e-300}}, std::nullopt},
      {"inherent_negative", {{&S::InherentAl, -0.01}}, Box::Text2},
      {"added_al_negative", {{&S::AddedAl, -0.05}}, Box::Text3},
      {"added_cu_slightly_negative", {{&S::AddedCu, -1e-9}}, Box::Text4},
      {"no_filter_at_all", {{&S::InherentAl, 0}, {&S::AddedAl, 0}, {&S::AddedCu, 0}}, std::nullopt},
      {"fid_zero", {{&S::FocusReceptorDistance, 0}}, Box::Text8, SettingFault::NotPositive},
      {"fid_negative", {{&S::FocusReceptorDistance, -100}}, Box::Text8, SettingFault::NotPositive},
      {"fsd_zero", {{&S::FocusSurfaceDistance, 0}}, Box::Text9, SettingFault::NotPositive},
      {"fsd_negative", {{&S::FocusSurfaceDistance, -80}}, Box::Text9, SettingFault::NotPositive},
      {"fsd_small", {{&S::FocusSurfaceDistance, 1e-3}}, std::nullopt},
      {"thickness_negative", {{&S::SubjectThickness, -5}}, Box::Text23},
      {"thickness_zero", {{&S::SubjectThickness, 0}}, std::nullopt},
      {"tube_voltage_is_the_models_to_limit", {{&S::TubeVoltage, -75}}, std::nullopt},
      {"first_in_commit_order", {{&S::FocusSurfaceDistance, 0}, {&S::TargetAngle, -12}}, Box::Text1,
       SettingFault::AngleOutOfRange},
      {"fsd_before_thickness", {{&S::SubjectThickness, -1}, {&S::FocusSurfaceDistance, -1}}, Box::Text9,
       SettingFault::NotPositive},
  };
  for (const MeaningCase& c : cases) {
    SCOPED_TRACE(c.name);
    S s = testing::DefaultCalculationSettings();
    for (const auto& [field, value] : c.set) s.*field = value;
    const auto found = FindMeaninglessSetting(s);
    ASSERT_EQ(found.has_value(), c.box.has_value());
    if (found) {
      EXPECT_EQ(found->box, *c.box);
      EXPECT_EQ(found->fault, c.fault);
    }
  }
}

struct SpectrumCase {
  const char* name;
  std::vector<std::pair<double S::*, double>> set;
  std::vector<Box> boxes;
  bool together;
  const char* why;
};

// The synthetic tables' coefficients at the top bin of 75 kV (74.5 keV), by hand from their formulas:
// mu_Al = 2.699 (600 / 74.5^3 + 0.15) = 0.409 /cm, mu_Cu = 8.96 (9000 / 74.5^2.9 + 0.15) = 1.645 /cm. A
// bin is lost when mu t exceeds about 745 (e^-745 is below the smallest double).
TEST(FindNoSpectrumCause, BlamesTheSettingThatStopsThePhotons) {
  const DataTables tables = testing::MakeSyntheticTables();
  const SpectrumCase cases[] = {
      {"tube_voltage_too_low", {{&S::TubeVoltage, 0.5}}, {Box::Text5}, false, "no bin lies below 0.5 kV"},
      {"copper_alone", {{&S::AddedCu, 1000}}, {Box::Text4}, false, "1000 cm of Cu: mu t = 1645"},
      {"inherent_alone", {{&S::InherentAl, 1e6}}, {Box::Text2}, false, "1e6 cm of Al: mu t = 4e5"},
      {"aluminium_and_copper_together", {{&S::AddedAl, 1500}, {&S::AddedCu, 250}}, {Box::Text3, Box::Text4}, true,
       "1500 cm of Al (mu t = 613) and 250 cm of Cu (411) each leave the top bins; together (1024) none"},
      {"each_alone", {{&S::AddedAl, 1e5}, {&S::AddedCu, 1e5}}, {Box::Text3, Box::Text4}, true,
       "either filter alone stops every photon: both must change"},
      {"low_voltage_with_thick_filters", {{&S::TubeVoltage, 0.9}, {&S::AddedCu, 1000}}, {Box::Text5}, false,
       "without any filter 0.9 kV still has no bin: the voltage is to blame first"},
  };
  for (const SpectrumCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.why);
    S s = testing::DefaultCalculationSettings();
    for (const auto& [field, value] : c.set) s.*field = value;
    BinArray spectrum{};
    ASSERT_FALSE(ComputeSpectrum(s, tables, spectrum) > 0) << "the case must have no spectrum";
    const NoSpectrumCause cause = FindNoSpectrumCause(s, tables);
    EXPECT_EQ(cause.boxes, c.boxes);
    EXPECT_EQ(cause.together, c.together);
  }
}

}  // namespace
}  // namespace dbsf
