#include "ReportOptions.h"

#include <cstdio>

#include "EventPhysics.h"
#include "NumberText.h"

namespace dbsf::rdsr {

DoseReportSettings SettingsFrom(const ReportOptions& options) {
  DoseReportSettings s = DefaultDoseReportSettings();
  if (options.skinPlane) s.skinPlane = *options.skinPlane;
  if (options.supportOffset_cm) s.patientSupportOffset_cm = *options.supportOffset_cm;
  s.fixedFsd_cm = options.fixedFsd_cm;
  if (options.targetAngle_deg) s.targetAngle_deg = *options.targetAngle_deg;
  if (options.inherentAl_mm) s.inherentAl_mm = *options.inherentAl_mm;
  if (options.waveform) s.waveform = *options.waveform;
  if (options.tableTransmission) s.tableTransmission = *options.tableTransmission;
  s.defaultField = options.defaultField;
  if (options.fieldChoice) s.fieldChoice = *options.fieldChoice;
  if (options.fieldConsistencyFactor) s.fieldConsistencyFactor = *options.fieldConsistencyFactor;
  return s;
}

std::string OutsideRangeText(std::string_view option, std::string_view shownValue, const SettingRange& range) {
  const auto end = [](double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.4g", value);
    return std::string(text);
  };
  return std::string(option) + ": " + EscapedText(shownValue) + " is outside " + (range.lowOpen ? "(" : "[") +
         end(range.low) + ", " + end(range.high) + "]";
}

std::optional<SkinPlane> SkinPlaneByName(std::string_view v) {
  if (v == "reference_point") return SkinPlane::ReferencePoint;
  if (v == "table" || v == "table_plane") return SkinPlane::TablePlane;
  if (v == "fixed" || v == "fixed_fsd" || v == "fsd") return SkinPlane::FixedFsd;
  return std::nullopt;
}

std::optional<FieldChoice> FieldChoiceByName(std::string_view v) {
  if (v == "auto") return FieldChoice::Auto;
  if (v == "collimation") return FieldChoice::Collimation;
  if (v == "dap") return FieldChoice::Dap;
  return std::nullopt;
}

std::string SettleSkinPlane(ReportOptions& o) {
  if (o.fixedFsd_cm && o.skinPlane && *o.skinPlane != SkinPlane::FixedFsd) {
    return "--fsd gives a fixed skin plane; it cannot be combined with --skin-plane " +
           std::string(SkinPlaneName(*o.skinPlane));
  }
  if (o.fixedFsd_cm) o.skinPlane = SkinPlane::FixedFsd;
  if (o.skinPlane == SkinPlane::FixedFsd && !o.fixedFsd_cm) return "--skin-plane fixed needs --fsd CM";
  if (o.supportOffset_cm && o.skinPlane != SkinPlane::TablePlane) {
    return "--support-offset applies to --skin-plane table only";
  }
  return {};
}

}  // namespace dbsf::rdsr
