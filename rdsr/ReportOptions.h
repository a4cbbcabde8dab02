// The settings of a dose-report run, as numbers: what a front end hands the reader once it has read
// its own inputs (the command line's options, Python's keywords), and their overlay on the defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BeamCalculation.h"
#include "DataTables.h"
#include "EventBeam.h"
#include "ReportSkinMap.h"

namespace dbsf::rdsr {

struct ReportOptions {
  std::string deviceSettingsFile;
  // The skin plane and the tube settings as given; absent: the defaults.
  std::optional<SkinPlane> skinPlane;
  std::optional<double> supportOffset_cm;
  std::optional<double> fixedFsd_cm;
  std::optional<double> targetAngle_deg;
  std::optional<double> inherentAl_mm;
  std::optional<std::int16_t> waveform;
  std::optional<double> tableTransmission;
  std::optional<FieldSize_cm> defaultField;
  std::optional<FieldChoice> fieldChoice;         // how the field at the skin is found
  std::optional<double> fieldConsistencyFactor;   // how far the collimated field and DAP / Dose (RP) may differ
  BsfMethod bsfMethod = kDefaultBsfMethod;  // the BSF of the entrance skin dose
  DoseMedium medium = kDefaultDoseMedium;   // the medium of the entrance skin dose
  ReportSkinSettings skinMap;               // the phantom, grid and patient of a skin-dose map
};

// What the skin-dose map needs beyond the beam calculator: the calculator's tables.
struct SkinMapTables {
  const DataTables* tables = nullptr;
  const AirCoefficients* air = nullptr;
};

// A setting's name as a user gives it, read after NormalisedName (case, '-' and '_' alike):
// reference_point, table (table_plane), fixed (fixed_fsd, fsd); auto, collimation, dap.
std::optional<SkinPlane> SkinPlaneByName(std::string_view normalised);
std::optional<FieldChoice> FieldChoiceByName(std::string_view normalised);

// The range of one numeric setting: [low, high], or (low, high] when lowOpen.
struct SettingRange {
  double low;
  double high;
  bool lowOpen = false;
  bool Holds(double value) const { return (lowOpen ? value > low : value >= low) && value <= high; }
};
// "OPTION: VALUE is outside (low, high]": a setting refused by its range, the value shown as the
// user wrote it (escaped), the ends as %.4g.
std::string OutsideRangeText(std::string_view option, std::string_view shownValue, const SettingRange& range);

inline constexpr SettingRange kSupportOffsetRange_cm{-100.0, 100.0};
inline constexpr SettingRange kTableTransmissionRange{0.0, 1.0, true};
inline constexpr SettingRange kFieldConsistencyRange{1.0, 1e6};
inline constexpr SettingRange kSkinGridRange_mm{1.0, 50.0};
inline constexpr SettingRange kPatientHeightRange_cm{30.0, 250.0};
inline constexpr SettingRange kPatientMassRange_kg{1.0, 400.0};

// Settles the skin plane of the settings given together: a fixed FSD makes the plane fixed. Returns
// why the combination cannot hold (a fixed FSD with another plane, a fixed plane without an FSD, a
// support offset off the table plane), in the words of the options that name them; empty when it holds.
std::string SettleSkinPlane(ReportOptions& options);

// One setting as a front end hands it: its own number where it has one (absent: `shown` is read by
// the strict number rule, with the setting's unit allowed after it), or the sides of a default field
// (one: a square); `shown` is the value as the user wrote it, what the messages show, and the text
// read where no number is given.
struct SettingInput {
  std::optional<double> number;
  std::vector<double> sides;
  std::string shown;
};
struct SettingProblem {
  std::string text;      // empty: the setting holds
  bool refused = false;  // refused by the calculator's own check (CheckSetting), in the single-beam words
  bool ok() const { return text.empty(); }
};
// Sets the setting `keyword` (the option's name without "--", '-' read as '_'): the names
// skin_plane, field_source, bsf_method, medium, phantom and device_settings; the numbers
// support_offset, fsd, angle, inherent_al, table_transmission, field_consistency, grid_mm,
// patient_height_cm and patient_mass_kg, each checked by its range or by the calculator's check of
// its box; waveform (1, 2 or 3) and default_field (a side or WIDTHxHEIGHT, 1 to 40 cm). `option`
// names it in the messages ("--fsd"). A number that is not finite is refused in the words the
// strict rule has for the text it shows as.
SettingProblem SetReportSetting(ReportOptions& options, std::string_view keyword, std::string_view option,
                                const SettingInput& input);
// Whether the keyword shapes the skin-dose map (phantom, grid_mm, patient_height_cm, patient_mass_kg).
bool IsSkinMapSetting(std::string_view keyword);

// The options laid over the defaults (the window's target angle, inherent filtration, waveform).
DoseReportSettings SettingsFrom(const ReportOptions& options);

}  // namespace dbsf::rdsr
