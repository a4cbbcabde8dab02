#include "ReportOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Beam.h"
#include "EventPhysics.h"
#include "FieldBsf.h"
#include "NumberText.h"
#include "Session.h"

namespace dbsf::rdsr {
namespace {

// What a setting's reading has to work with: the options, how the messages name it, its input.
struct SettingReading {
  ReportOptions& o;
  std::string option;
  const SettingInput& in;

  // The setting's number: the front end's own, else its text by the strict rule with the units.
  std::optional<double> Number(std::initializer_list<std::string_view> units, SettingProblem& problem) const {
    if (in.number && std::isfinite(*in.number)) return in.number;
    const StrictNumber read = ReadStrictNumber(in.shown, units);
    if (in.number || !read.value) {
      // The text of a number that is not finite reads as none (or as an infinite one).
      problem.text = option + ": ";
      problem.text += read.problem.empty() ? EscapedText(in.shown) + " is not a finite number" : read.problem;
      return std::nullopt;
    }
    return read.value;
  }

  SettingProblem Ranged(std::optional<double>& out, const SettingRange& range,
                        std::initializer_list<std::string_view> units) const {
    SettingProblem problem;
    const std::optional<double> v = Number(units, problem);
    if (!v) return problem;
    if (!range.Holds(*v)) return {OutsideRangeText(option, in.shown, range)};
    out = v;
    return {};
  }

  // A setting of a main-window box: the strict rule with the box's unit, then the calculator's own
  // check of it, refused in the single-beam mode's words.
  SettingProblem BoxSetting(std::optional<double>& out, Box box) const {
    const BoxInfo& info = InfoOf(box);
    SettingProblem problem;
    const std::optional<double> v = box == Box::Text1 ? Number({info.unit, "deg"}, problem) : Number({info.unit}, problem);
    if (!v) return problem;
    const double setting = info.factor == 1 ? *v : *v * 0.1;  // as the box commits it
    if (const Outcome outcome = CheckSetting(box, setting); !outcome.ok()) {
      return {outcome.message + RefusalOptions(outcome), true};
    }
    out = v;
    return {};
  }

  SettingProblem Waveform() const {
    std::optional<std::int16_t> waveform;
    if (in.number) {
      const double code = *in.number;
      if (code == 1 || code == 2 || code == 3) waveform = static_cast<std::int16_t>(code);
    } else {
      waveform = ParseWaveformText(in.shown);
    }
    if (!waveform) return {option + ": " + EscapedText(in.shown) + " is not 1, 2 or 3"};
    o.waveform = *waveform;
    return {};
  }

  // "20" (a square) or "12.4x17" (width x height) in cm, or the front end's sides; refused here, not
  // once for each event that would take it.
  SettingProblem DefaultField() const {
    std::optional<FieldSize_cm> field;
    if (!in.sides.empty()) {
      const auto finite = [](double side) { return std::isfinite(side); };
      if (in.sides.size() <= 2 && std::all_of(in.sides.begin(), in.sides.end(), finite)) {
        field = FieldSize_cm{in.sides.front(), in.sides.back()};
      }
    } else if (const std::optional<Field> read = ParseFieldText(in.shown)) {
      field = FieldSize_cm{read->width_cm, read->height_cm};
    }
    const std::string shown = EscapedText(in.shown);
    if (!field) return {option + ": " + shown + " is not a side or WIDTHxHEIGHT in cm"};
    const auto inRange = [](double side) { return side >= kMinFieldSide_cm && side <= kMaxFieldSide_cm; };
    if (!inRange(field->width_cm) || !inRange(field->height_cm)) {
      return {option + ": " + shown + ": each side must be from " + MessageNumber(kMinFieldSide_cm) + " to " +
              MessageNumber(kMaxFieldSide_cm) + " cm"};
    }
    o.defaultField = field;
    return {};
  }
};

}  // namespace

bool IsSkinMapSetting(std::string_view keyword) {
  return keyword == "phantom" || keyword == "grid_mm" || keyword == "patient_height_cm" || keyword == "patient_mass_kg";
}

SettingProblem SetReportSetting(ReportOptions& o, std::string_view keyword, std::string_view option,
                                const SettingInput& input) {
  const SettingReading r{o, std::string(option), input};
  const std::string& text = input.shown;
  const std::string name = NormalisedName(keyword);
  if (name == "device_settings") {
    o.deviceSettingsFile = text;
  } else if (name == "skin_plane") {
    if (!(o.skinPlane = SkinPlaneByName(NormalisedName(text)))) {
      return {"--skin-plane: \"" + text + "\" is not reference-point, table or fixed"};
    }
  } else if (name == "bsf_method") {
    const auto method = BsfMethodByName(text);
    if (!method) return {"--bsf-method takes design or point-source, not \"" + EscapedText(text) + "\""};
    o.bsfMethod = *method;
  } else if (name == "medium") {
    const auto medium = DoseMediumByName(text);
    if (!medium) return {"--medium takes " + DoseMediumChoices() + ", not \"" + EscapedText(text) + "\""};
    o.medium = *medium;
  } else if (name == "field_source") {
    if (!(o.fieldChoice = FieldChoiceByName(NormalisedName(text)))) {
      return {r.option + " takes collimation, dap or auto, not \"" + EscapedText(text) + "\""};
    }
  } else if (name == "phantom") {
    const auto phantom = skin::PhantomByName(NormalisedName(text));
    if (!phantom) return {r.option + " takes plane or cylinder, not \"" + EscapedText(text) + "\""};
    o.skinMap.phantom = *phantom;
  } else if (name == "waveform") {
    return r.Waveform();
  } else if (name == "default_field") {
    return r.DefaultField();
  } else if (name == "support_offset") {
    return r.Ranged(o.supportOffset_cm, kSupportOffsetRange_cm, {"cm"});
  } else if (name == "table_transmission") {
    return r.Ranged(o.tableTransmission, kTableTransmissionRange, {});
  } else if (name == "field_consistency") {
    return r.Ranged(o.fieldConsistencyFactor, kFieldConsistencyRange, {});
  } else if (name == "grid_mm") {
    std::optional<double> grid;
    if (SettingProblem p = r.Ranged(grid, kSkinGridRange_mm, {"mm"}); !p.ok()) return p;
    o.skinMap.grid_mm = *grid;
  } else if (name == "patient_height_cm") {
    return r.Ranged(o.skinMap.patientHeight_cm, kPatientHeightRange_cm, {"cm"});
  } else if (name == "patient_mass_kg") {
    return r.Ranged(o.skinMap.patientMass_kg, kPatientMassRange_kg, {"kg"});
  } else if (name == "fsd") {
    return r.BoxSetting(o.fixedFsd_cm, Box::Text9);
  } else if (name == "angle") {
    return r.BoxSetting(o.targetAngle_deg, Box::Text1);
  } else if (name == "inherent_al") {
    return r.BoxSetting(o.inherentAl_mm, Box::Text2);
  } else {
    return {"unknown option --" + name + " in the dose-report mode (see --rdsr --help)"};
  }
  return {};
}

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
