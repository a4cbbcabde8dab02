// Settings that describe no real beam, and the setting to blame when a beam has no spectrum.
//
// A focus-surface or focus-receptor distance of 0 or less, a target angle outside (0, 90) degrees,
// a negative filter or a negative subject thickness gives numbers (only FSD squared enters the BSF,
// a negative filter or anode path turns attenuation into a gain) but no real beam: such settings are
// refused before anything is computed. When the settings are meaningful and the spectrum model still
// gives no photons, the tube voltage is too low or the filtration stops everything; the box to change
// is found by trying the settings one at a time.
#pragma once

#include <optional>
#include <vector>

#include "Calculator.h"

namespace dbsf {

// The tube voltages the model serves: the 0.5 keV energy bins of the data tables reach 150 keV.
inline constexpr double kMaxTubeVoltage_kV = 0.5 * kBinCount;
inline bool TubeVoltageWithinTables(double tubeVoltage_kV) { return !(tubeVoltage_kV > kMaxTubeVoltage_kV); }

enum class SettingFault {
  NotPositive,      // a distance of 0 or less
  Negative,         // a filter or thickness below 0
  AngleOutOfRange,  // a target angle not strictly between 0 and 90 degrees
};

struct MeaninglessSetting {
  Box box;
  SettingFault fault;
};

// The first setting, in the commit order of the boxes, that describes no real beam; none when all do.
std::optional<MeaninglessSetting> FindMeaninglessSetting(const CalculationSettings& s);

// The boxes to blame when the spectrum model gives no spectrum for `s` (meaningful settings).
// The filters and the target angle are tried against the least attenuating beam, no filter and an
// anode path of 0 (90 degrees): when even that beam has no spectrum, the tube voltage is to blame;
// otherwise each setting that alone leaves no spectrum; and when none does alone, a smallest set of
// them that together leave none, each one needed (`together`). In commit order; never empty.
struct NoSpectrumCause {
  std::vector<Box> boxes;
  bool together = false;  // several boxes, none of which alone stops every photon
};
NoSpectrumCause FindNoSpectrumCause(const CalculationSettings& s, const DataTables& tables);

}  // namespace dbsf
