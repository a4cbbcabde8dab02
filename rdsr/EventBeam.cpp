#include "EventBeam.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "Beam.h"
#include "BeamCalculation.h"
#include "NumberText.h"
#include "SettingChecks.h"
#include "WorkPool.h"

namespace dbsf::rdsr {
namespace {

std::string Trim(std::string_view text) { return std::string(TrimBlanks(text)); }

std::string Folded(const std::string& text) {
  std::string out = Trim(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}


void AddError(std::string& error, const std::string& cause) { error += (error.empty() ? "" : "; ") + cause; }

void AddProblem(ResolvedEvent& r, EventProblem problem) {
  AddError(r.error, EventProblemText(problem));
  r.problems.push_back(std::move(problem));
}

std::string TriedText(const EventProblem& p) {
  std::string tried = "Distance Source to Reference Point (event, plane totals)";
  for (const ReferenceDistanceTry t : p.tried) {
    switch (t) {
      case ReferenceDistanceTry::NoDefinition: tried += ", no reference point definition"; break;
      case ReferenceDistanceTry::DefinitionNotUnderstood: tried += ", the definition '" + p.definition + "' (not understood)"; break;
      case ReferenceDistanceTry::DefinitionWithIsocenter:
        tried += ", the definition '" + p.definition + "' with Distance Source to Isocenter";
        break;
      case ReferenceDistanceTry::DefinitionWithSid:
        tried += ", the definition '" + p.definition + "' with the source-to-detector distance";
        break;
      case ReferenceDistanceTry::DeviceSettings: tried += ", reference_point_distance_cm of the device settings"; break;
    }
  }
  return tried;
}

// mm to cm by a division, which gives the double nearest the decimal (600 mm is 60 cm exactly; a
// product with 0.1 can land an ulp off).
double Centimetres(double mm) { return mm / 10.0; }

// A field side at the skin on a grid of 1e-6 cm, so that 120 mm scaled by 60/100 is the 7.2 cm a
// user would type, not a neighbour an ulp away (the calculator treats whole millimetres apart from
// the sides between them); 10 nm is far below anything a report states.
double OnSideGrid(double side_cm) { return std::round(side_cm * 1e6) / 1e6; }

bool Positive(const std::optional<double>& value) { return value && *value > 0.0 && std::isfinite(*value); }

struct Rectangle_cm {
  double width_cm = 0.0, height_cm = 0.0;
  double area() const { return width_cm * height_cm; }
};

std::string RectangleText(const Rectangle_cm& r) { return MessageNumber(r.width_cm) + " x " + MessageNumber(r.height_cm) + " cm"; }

// The area at the reference point of a field stated in a plane `plane_cm` from the focus (similar
// triangles), in cm^2.
double AreaAtReferencePoint_cm2(const Rectangle_cm& field, double plane_cm, double dRp_cm) {
  const double scale = dRp_cm / plane_cm;
  return field.area() * scale * scale;
}

bool Agree(double a, double b, double factor) { return a <= factor * b && b <= factor * a; }

// The field at the skin (r.beam.field, r.fieldSource) by the rules of FieldChoice; false, with the
// reasons in r.error, when none is usable. Needs the beam's FSD (0 when unknown), r.sid_cm and
// r.dRp_cm.
bool ResolveField(const IrradiationEvent& event, const FixedGeometry& geometry, const DoseReportSettings& settings,
                  ResolvedEvent& r) {
  const double fsd_cm = r.beam.settings.FocusSurfaceDistance;
  const bool fsdKnown = fsd_cm > 0.0;
  const double factor = settings.fieldConsistencyFactor;
  bool unusable = false;  // a collimated field the report states cannot be scaled to the skin

  // The collimated field: in the receptor plane, scaled by FSD / SID.
  std::optional<Rectangle_cm> receptor;  // cm, at the SID
  if (event.receptorFieldWidth_mm && event.receptorFieldHeight_mm) {
    receptor = Rectangle_cm{Centimetres(*event.receptorFieldWidth_mm), Centimetres(*event.receptorFieldHeight_mm)};
    if (!r.sid_cm) unusable = true;
  }
  // DAP / Dose (RP): the field area at the reference point, in cm^2.
  std::optional<double> dapArea_cm2;
  if (Positive(event.dap_Gym2) && Positive(event.doseRp_Gy) && r.dRp_cm) {
    const double area = *event.dap_Gym2 / *event.doseRp_Gy * 1e4;
    if (std::isfinite(area) && area > 0.0) dapArea_cm2 = area;
  }
  // The shutters: distances from the beam axis in their plane.
  std::optional<Rectangle_cm> shutters;
  const double shutterPlane_cm = geometry.shutterPlane_cm.value_or(100.0);
  if (event.shutters && event.shutters->complete()) {
    const Rectangle_cm s{Centimetres(*event.shutters->left_mm + *event.shutters->right_mm),
                         Centimetres(*event.shutters->top_mm + *event.shutters->bottom_mm)};
    if (s.width_cm > 0.0 && s.height_cm > 0.0 && std::isfinite(s.area())) shutters = s;
  }

  auto use = [&](const Rectangle_cm& atSkin, FieldOrigin origin) {
    r.beam.field = Field::Rectangle(OnSideGrid(atSkin.width_cm), OnSideGrid(atSkin.height_cm));
    r.fieldSource = origin;
  };
  auto useCollimation = [&] {
    const double scale = fsd_cm / *r.sid_cm;
    use({receptor->width_cm * scale, receptor->height_cm * scale}, FieldOrigin::Collimation);
  };
  // The DAP field at the skin, in the shape of the collimated field where the report gives one
  // whose sides at the skin are a field the calculator takes (DAP / Dose (RP) may contradict its
  // size, as a field stated in another plane or unit would be; a field of a few millimetres is
  // wrong in shape as well), else of the detector's field, else square.
  bool contradicted = false;
  auto useDap = [&](const std::string& why) {
    const double scale = fsd_cm / *r.dRp_cm;
    const double area = *dapArea_cm2 * scale * scale;
    double aspect = 1.0;
    std::string shape = "square";
    const auto sideTaken = [](double side_cm) { return side_cm >= kMinFieldSide_cm && side_cm <= kMaxFieldSide_cm; };
    const double toSkin = r.sid_cm ? fsd_cm / *r.sid_cm : 0.0;
    if (receptor && (!contradicted || (r.sid_cm && sideTaken(receptor->width_cm * toSkin) &&
                                       sideTaken(receptor->height_cm * toSkin)))) {
      aspect = receptor->width_cm / receptor->height_cm;
      shape = contradicted ? "shape of the collimated field, not its size" : "shape of the collimated field";
    } else if (Positive(event.detectorFieldWidth_mm) && Positive(event.detectorFieldHeight_mm)) {
      aspect = *event.detectorFieldWidth_mm / *event.detectorFieldHeight_mm;
      shape = "shape of the detector field " + MessageNumber(*event.detectorFieldWidth_mm) + " x " +
              MessageNumber(*event.detectorFieldHeight_mm) + " mm";
    }
    use({std::sqrt(area * aspect), std::sqrt(area / aspect)}, FieldOrigin::Dap);
    r.flags.push_back({FlagCode::FieldFromDap, "DAP / Dose (RP) = " + MessageNumber(*dapArea_cm2) + " cm2 at the reference point, " +
                                             RectangleText({r.beam.field.width_cm, r.beam.field.height_cm}) + " at the skin (" + shape +
                                             ")" + (why.empty() ? "" : "; " + why)});
  };
  auto useDefault = [&]() -> bool {
    if (geometry.defaultField) {
      use({geometry.defaultField->width_cm, geometry.defaultField->height_cm}, FieldOrigin::DeviceDefaultField);
      r.flags.push_back({FlagCode::DefaultField, "the device settings' default_field_cm " + RectangleText({r.beam.field.width_cm, r.beam.field.height_cm}) +
                                              " at the skin used"});
      return true;
    }
    if (settings.defaultField) {
      use({settings.defaultField->width_cm, settings.defaultField->height_cm}, FieldOrigin::DefaultField);
      r.flags.push_back({FlagCode::DefaultField, "no field in the report; the given default " + MessageNumber(r.beam.field.width_cm) + " x " +
                                              MessageNumber(r.beam.field.height_cm) + " cm at the skin used"});
      return true;
    }
    return false;
  };

  if (fsdKnown) {
    const bool collimationUsable = receptor && r.sid_cm;
    // The collimated field against DAP / Dose (RP), both at the reference point.
    if (collimationUsable && dapArea_cm2) {
      const double collimated = AreaAtReferencePoint_cm2(*receptor, *r.sid_cm, *r.dRp_cm);
      if (!Agree(collimated, *dapArea_cm2, factor)) {
        contradicted = true;
        r.flags.push_back({FlagCode::FieldContradictsDap,
                           "the collimated field is " + MessageNumber(collimated) + " cm2 at the reference point, DAP / Dose (RP) " +
                               MessageNumber(*dapArea_cm2) + " cm2: more than a factor " + MessageNumber(factor) + " apart"});
      }
    }
    switch (settings.fieldChoice) {
      case FieldChoice::Collimation:
        if (collimationUsable) {
          useCollimation();
          return true;
        }
        if (useDefault()) return true;
        break;
      case FieldChoice::Dap:
        if (dapArea_cm2) {
          useDap("--field-source dap");
          return true;
        }
        if (useDefault()) return true;
        AddProblem(r, {EventProblemKind::NoDapField});
        r.beam.field = Field::Rectangle(0.0, 0.0);
        return false;
      case FieldChoice::Auto:
        if (collimationUsable && !contradicted) {
          useCollimation();
          return true;
        }
        if (!collimationUsable && shutters && dapArea_cm2) {
          const double atRp = AreaAtReferencePoint_cm2(*shutters, shutterPlane_cm, *r.dRp_cm);
          if (Agree(atRp, *dapArea_cm2, factor)) {
            const double scale = fsd_cm / shutterPlane_cm;
            use({shutters->width_cm * scale, shutters->height_cm * scale}, FieldOrigin::Shutters);
            r.flags.push_back({FlagCode::FieldFromShutters, "shutters " + RectangleText(*shutters) + " at " + MessageNumber(shutterPlane_cm) +
                                                          " cm from the focus, within a factor " + MessageNumber(factor) +
                                                          " of DAP / Dose (RP)"});
            return true;
          }
          r.flags.push_back({FlagCode::ShuttersContradictDap, "shutters " + RectangleText(*shutters) + " at " +
                                                            MessageNumber(shutterPlane_cm) + " cm from the focus give " +
                                                            MessageNumber(atRp) + " cm2 at the reference point, DAP / Dose (RP) " +
                                                            MessageNumber(*dapArea_cm2) + " cm2; not used"});
        } else if (!collimationUsable && shutters) {
          r.flags.push_back({FlagCode::ShuttersUnchecked, "shutters " + RectangleText(*shutters) +
                                                       " not used: no DAP / Dose (RP) to check them against"});
        }
        if (dapArea_cm2) {
          useDap(contradicted || !unusable ? "" : EventProblemText({EventProblemKind::FieldNotScalable}));
          return true;
        }
        if (useDefault()) return true;
        break;
    }
  } else if (!receptor && useDefault()) {
    return true;
  }
  if (unusable) {
    AddProblem(r, {EventProblemKind::FieldNotScalable});
  } else if (!fsdKnown && (receptor || dapArea_cm2 || shutters)) {
    return false;  // the skin plane's error says why
  } else {
    AddProblem(r, {EventProblemKind::NoField});
  }
  return false;
}

}  // namespace

std::string EventProblemText(const EventProblem& p) {
  const auto n = [&p](std::size_t i) { return i < p.numbers.size() ? MessageNumber(p.numbers[i]) : std::string(); };
  const auto full = [&p](std::size_t i) { return i < p.numbers.size() ? FullPrecision(p.numbers[i]) : std::string(); };
  const auto distance = [&p, &full](std::size_t i) {
    return i < p.numbers.size() && !std::isnan(p.numbers[i]) ? full(i) + " cm" : std::string("none");
  };
  const std::string line = p.line > 0 ? " of the device settings entry at line " + std::to_string(p.line) : std::string();
  switch (p.kind) {
    case EventProblemKind::NoKvp: return "no KVP";
    case EventProblemKind::KvpAboveTables: return "KVP " + full(0) + " kV is above " + full(1) + " kV, beyond the tables";
    case EventProblemKind::MeasuredHvl1CuOutside:
      return "Cu " + n(0) + " mm is outside the measured HVL1 table" +
             (p.numbers.size() >= 3 ? " (Cu " + n(1) + " to " + n(2) + " mm)" : std::string()) + line;
    case EventProblemKind::MeasuredHvl1KvpOutside:
      return n(0) + " kV is outside the measured HVL1 table at Cu " + n(1) + " mm (" + n(2) + " to " + n(3) + " kV)" + line;
    case EventProblemKind::FilterUnknown: return "a filter of unknown material or thickness";
    case EventProblemKind::FieldNotScalable: return "no Distance Source to Detector, so the field cannot be scaled to the skin";
    case EventProblemKind::NoDapField: return "no field from DAP / Dose (RP): needs both and the distance to the reference point";
    case EventProblemKind::NoField: return "no field";
    case EventProblemKind::NoReferenceDistanceForSkin:
      return "no distance to the reference point (tried: " + TriedText(p) + "), so no skin plane at it" +
             (p.noGeometry ? "; the report states no geometry for this event: give --fsd CM (or skin_plane_fsd_cm in the device "
                             "settings) and reference_point_distance_cm in the device settings"
                           : "");
    case EventProblemKind::NoTablePlane: return "no Distance Source to Table Plane, so no skin plane at the table";
    case EventProblemKind::NoFixedFsd: return "no fixed FSD given";
    case EventProblemKind::SkinPlaneBeyondDetector:
      return "the skin plane at " + full(0) + " cm from the source lies beyond the detector at " + full(1) + " cm";
    case EventProblemKind::FieldNotFinite:
      return "the field at the skin is not a finite size (distances from the source: skin plane " + full(0) +
             " cm, reference point " + distance(1) + ", detector " + distance(2) + ")";
    case EventProblemKind::SkinPlaneNotPositive: return "a skin plane at " + n(0) + " cm from the source";
    case EventProblemKind::FieldOutOfRange:
      return "field " + n(0) + " x " + n(1) + " cm at the skin is outside " + n(2) + " to " + n(3) + " cm";
    case EventProblemKind::NoDoseRp: return "no Dose (RP)";
    case EventProblemKind::NoReferenceDistanceForDose:
      return "no distance to the reference point (tried: " + TriedText(p) + "), so Dose (RP) cannot be carried to the skin";
    case EventProblemKind::CalculatorRefusal: return p.outcome ? p.outcome->message : std::string();
    case EventProblemKind::NoAirCoefficients:
      return "the data folder has no " + p.detail + ", so the skin-to-air ratio of mu_en/rho cannot be formed";
    case EventProblemKind::NoMediumCoefficients:
      return "the data folder has no " + p.detail + ", so the ratio of mu_en/rho for " + p.medium + " cannot be formed";
    case EventProblemKind::NoMuEnRatio: return "the beam's energy fluence gives no positive, finite mu_en/rho of skin or of air";
  }
  return std::string();
}

std::string EventProblemsText(const std::vector<EventProblem>& problems) {
  std::string text;
  for (const EventProblem& p : problems) AddError(text, EventProblemText(p));
  return text;
}

Hvl1Lookup MeasuredHvl1At(const std::vector<MeasuredHvl1>& table, double kvp_kV, double cu_mm) {
  Hvl1Lookup lookup;
  std::vector<double> coppers;
  for (const MeasuredHvl1& m : table) {
    if (std::find(coppers.begin(), coppers.end(), m.cu_mm) == coppers.end()) coppers.push_back(m.cu_mm);
  }
  std::sort(coppers.begin(), coppers.end());
  if (coppers.empty() || cu_mm < coppers.front() || cu_mm > coppers.back()) {
    EventProblem problem{EventProblemKind::MeasuredHvl1CuOutside, {cu_mm}};
    if (!coppers.empty()) problem.numbers = {cu_mm, coppers.front(), coppers.back()};
    lookup.refusal = EventProblemText(problem);
    lookup.problem = problem;
    return lookup;
  }
  // Linear in kVp among the points of one copper value.
  auto atCopper = [&](double cu) -> std::optional<double> {
    std::vector<MeasuredHvl1> points;
    for (const MeasuredHvl1& m : table) {
      if (m.cu_mm == cu) points.push_back(m);
    }
    std::sort(points.begin(), points.end(), [](const MeasuredHvl1& a, const MeasuredHvl1& b) { return a.kvp_kV < b.kvp_kV; });
    if (kvp_kV < points.front().kvp_kV || kvp_kV > points.back().kvp_kV) {
      const EventProblem problem{EventProblemKind::MeasuredHvl1KvpOutside,
                                 {kvp_kV, cu, points.front().kvp_kV, points.back().kvp_kV}};
      lookup.refusal = EventProblemText(problem);
      lookup.problem = problem;
      return std::nullopt;
    }
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      const MeasuredHvl1& a = points[i];
      const MeasuredHvl1& b = points[i + 1];
      if (kvp_kV <= b.kvp_kV) return a.hvl1_mmAl + (b.hvl1_mmAl - a.hvl1_mmAl) * (kvp_kV - a.kvp_kV) / (b.kvp_kV - a.kvp_kV);
    }
    return points.back().hvl1_mmAl;  // a single point, at its own kVp
  };
  const auto above = std::lower_bound(coppers.begin(), coppers.end(), cu_mm);
  const double cu1 = *above;
  const double cu0 = *above == cu_mm ? cu1 : *(above - 1);
  const std::optional<double> h0 = atCopper(cu0);
  if (!h0) return lookup;
  if (cu0 == cu1) {
    lookup.hvl1_mmAl = h0;
    return lookup;
  }
  const std::optional<double> h1 = atCopper(cu1);
  if (!h1) return lookup;
  lookup.hvl1_mmAl = *h0 + (*h1 - *h0) * (cu_mm - cu0) / (cu1 - cu0);
  return lookup;
}

const char* FieldChoiceName(FieldChoice choice) {
  switch (choice) {
    case FieldChoice::Auto: return "auto";
    case FieldChoice::Collimation: return "collimation";
    case FieldChoice::Dap: return "dap";
  }
  return "auto";
}

const char* SourceName(ReferenceDistanceSource source) {
  switch (source) {
    case ReferenceDistanceSource::None: return "";
    case ReferenceDistanceSource::Event: return "event";
    case ReferenceDistanceSource::PlaneTotals: return "plane_totals";
    case ReferenceDistanceSource::IsocenterDefinition: return "isocenter_definition";
    case ReferenceDistanceSource::InputSurfaceDefinition: return "input_surface_definition";
    case ReferenceDistanceSource::FocusDefinition: return "definition_from_focus";
    case ReferenceDistanceSource::DeviceSettings: return "device_settings";
  }
  return "";
}

const char* SourceName(SidSource source) {
  switch (source) {
    case SidSource::None: return "";
    case SidSource::Event: return "event";
    case SidSource::FinalDistance: return "final_distance";
    case SidSource::DeviceSettings: return "device_settings";
  }
  return "";
}

const char* SourceName(FieldOrigin origin) {
  switch (origin) {
    case FieldOrigin::None: return "";
    case FieldOrigin::Collimation: return "collimation";
    case FieldOrigin::Shutters: return "shutters";
    case FieldOrigin::Dap: return "dap";
    case FieldOrigin::DefaultField: return "default_field";
    case FieldOrigin::DeviceDefaultField: return "device_default_field";
  }
  return "";
}

const char* SkinPlaneName(SkinPlane plane) {
  switch (plane) {
    case SkinPlane::ReferencePoint: return "reference_point";
    case SkinPlane::TablePlane: return "table_plane";
    case SkinPlane::FixedFsd: return "fixed_fsd";
  }
  return "reference_point";
}

DeviceSettingsFile ParseDeviceSettings(const std::string& text, const std::string& fileName) {
  DeviceSettingsFile file;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& cause) {
    file.error = fileName + ":" + std::to_string(number) + ": " + cause;
    file.entries.clear();
    return file;
  };
  // The file's own text in a message, with its control characters escaped.
  const auto shown = [](const std::string& fileText) { return EscapedText(fileText, kWholeText); };
  std::map<std::string, int> keyLines;  // the keys of the current block and their lines
  auto finish = [&]() -> std::string {
    if (file.entries.empty()) return "";
    const DeviceEntry& e = file.entries.back();
    if (e.observerUid.empty() && (e.manufacturer.empty() || e.model.empty())) {
      return "the [device] block from line " + std::to_string(e.line) +
             " names neither an observer_uid nor both manufacturer and model";
    }
    // A device is found by its observer UID, else by manufacturer and model: a second block that
    // names it the same way would never be used, or would hide the first.
    for (std::size_t i = 0; i + 1 < file.entries.size(); ++i) {
      const DeviceEntry& before = file.entries[i];
      const bool sameUid = !e.observerUid.empty() && before.observerUid == e.observerUid;
      const bool sameModel = e.observerUid.empty() && before.observerUid.empty() && before.manufacturer == e.manufacturer &&
                             before.model == e.model;
      if (sameUid || sameModel) {
        return "the [device] block from line " + std::to_string(e.line) + " names the same device as the block from line " +
               std::to_string(before.line) +
               (sameUid ? " (observer_uid '" + shown(e.observerUid) + "')"
                        : " (manufacturer '" + shown(e.manufacturer) + "', model '" + shown(e.model) + "')") +
               "; give each device one block";
      }
    }
    return "";
  };
  while (std::getline(in, line)) {
    ++number;
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    if (trimmed == "[device]") {
      if (std::string cause = finish(); !cause.empty()) return fail(cause);
      file.entries.push_back({});
      file.entries.back().line = number;
      keyLines.clear();
      continue;
    }
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string::npos) return fail("expected '[device]' or 'key = value', found '" + shown(trimmed) + "'");
    if (file.entries.empty()) return fail("a setting before the first [device] line");
    const std::string key = Trim(trimmed.substr(0, equals));
    const std::string value = Trim(trimmed.substr(equals + 1));
    DeviceEntry& entry = file.entries.back();
    if (const auto [at, first] = keyLines.emplace(key, number); !first) {
      return fail("'" + shown(key) + "' given twice in one [device] block (first at line " + std::to_string(at->second) + ")");
    }
    if (key == "observer_uid") {
      entry.observerUid = value;
    } else if (key == "manufacturer") {
      entry.manufacturer = value;
    } else if (key == "model") {
      entry.model = value;
    } else if (key == "hvl1_mm_al") {
      std::istringstream items(value);
      std::string item;
      while (std::getline(items, item, ',')) {
        const std::string point = Trim(item);
        const std::size_t first = point.find(':');
        const std::size_t second = first == std::string::npos ? first : point.find(':', first + 1);
        if (second == std::string::npos || point.find(':', second + 1) != std::string::npos) {
          return fail("hvl1_mm_al: '" + shown(point) + "' is not kvp:cu:hvl1");
        }
        const auto kvp = ParseDataToken(Trim(point.substr(0, first)));
        const auto cu = ParseDataToken(Trim(point.substr(first + 1, second - first - 1)));
        const auto hvl1 = ParseDataToken(Trim(point.substr(second + 1)));
        if (!kvp || !cu || !hvl1) return fail("hvl1_mm_al: '" + shown(point) + "' is not three numbers kvp:cu:hvl1");
        if (!(*kvp > 0.0 && *kvp <= 150.0) || !(*cu >= 0.0 && *cu <= 10.0) || !(*hvl1 > 0.0 && *hvl1 <= 50.0)) {
          return fail("hvl1_mm_al: '" + shown(point) + "' outside kVp (0, 150], Cu [0, 10] mm, HVL1 (0, 50] mm Al");
        }
        for (const MeasuredHvl1& m : entry.tube.hvl1Table) {
          if (m.kvp_kV == *kvp && m.cu_mm == *cu) return fail("hvl1_mm_al: two values at " + shown(point.substr(0, second)));
        }
        entry.tube.hvl1Table.push_back({*kvp, *cu, *hvl1});
      }
      if (entry.tube.hvl1Table.empty()) return fail("hvl1_mm_al: no values");
    } else if (key == "default_field_cm") {
      const std::optional<Field> field = ParseFieldText(value);
      if (!field) return fail("default_field_cm: '" + shown(value) + "' is not a side or WIDTHxHEIGHT in cm");
      entry.geometry.defaultField = FieldSize_cm{field->width_cm, field->height_cm};
    } else if (key == "sid_cm" || key == "reference_point_distance_cm" || key == "skin_plane_fsd_cm" ||
               key == "shutter_plane_cm") {
      const std::optional<double> distance = ParseDataToken(value);
      if (!distance) return fail(key + ": '" + shown(value) + "' is not a number");
      if (!(*distance > 0.0 && *distance <= 1000.0)) return fail(key + " must lie in (0, 1000] cm");
      FixedGeometry& g = entry.geometry;
      (key == "sid_cm" ? g.sid_cm
       : key == "reference_point_distance_cm" ? g.referencePointDistance_cm
       : key == "skin_plane_fsd_cm" ? g.skinPlaneFsd_cm
                                    : g.shutterPlane_cm) = *distance;
    } else if (key == "table_axes") {
      entry.table.axes = ParseTableAxes(value);
      if (!entry.table.axes) {
        return fail("table_axes: '" + shown(value) + "' is not the three of lateral, longitudinal and height, each signed");
      }
    } else if (key == "table_offset_cm" || key == "table_top_below_isocentre_cm" || key == "table_al_mm" ||
               key == "pad_al_mm") {
      const std::optional<double> v = ParseDataToken(value);
      if (!v) return fail(key + ": '" + shown(value) + "' is not a number");
      const bool length = key == "table_offset_cm" || key == "table_top_below_isocentre_cm";
      if (length ? !(std::abs(*v) <= 200.0) : !(*v >= 0.0 && *v <= 50.0)) {
        return fail(key + (length ? " must lie in [-200, 200] cm" : " must lie in [0, 50] mm"));
      }
      TableGeometry& t = entry.table;
      (key == "table_offset_cm" ? t.offset_cm
       : key == "table_top_below_isocentre_cm" ? t.topBelowIsocentre_cm
       : key == "table_al_mm" ? t.topAl_mm
                              : t.padAl_mm) = *v;
    } else if (key == "target_angle_deg" || key == "inherent_al_mm" || key == "table_transmission" ||
               key == "waveform") {
      const std::optional<double> number_ = ParseDataToken(value);
      if (!number_) return fail(key + ": '" + shown(value) + "' is not a number");
      if (key == "target_angle_deg") {
        if (const Outcome o = CheckSetting(Box::Text1, *number_); !o.ok()) return fail(key + ": " + o.message);
        entry.tube.targetAngle_deg = *number_;
      } else if (key == "inherent_al_mm") {
        if (const Outcome o = CheckSetting(Box::Text2, SettingOfBox(Box::Text2, *number_)); !o.ok()) return fail(key + ": " + o.message);
        entry.tube.inherentAl_mm = *number_;
      } else if (key == "table_transmission") {
        if (!(*number_ > 0.0 && *number_ <= 1.0)) return fail("table_transmission must lie in (0, 1]");
        entry.tube.tableTransmission = *number_;
      } else {
        if (*number_ != 1.0 && *number_ != 2.0 && *number_ != 3.0) return fail("waveform must be 1, 2 or 3");
        entry.tube.waveform = static_cast<std::int16_t>(*number_);
      }
    } else {
      return fail("unknown key '" + shown(key) + "'");
    }
  }
  if (std::string cause = finish(); !cause.empty()) return fail(cause);
  return file;
}

std::optional<std::array<TableAxis, 3>> ParseTableAxes(const std::string& text) {
  std::array<TableAxis, 3> axes{};
  std::array<bool, 3> seen{};
  std::string token;
  int n = 0;
  const auto take = [&]() -> bool {
    if (token.empty()) return true;
    if (n >= 3 || (token[0] != '+' && token[0] != '-')) return false;
    const std::string name = token.substr(1);
    const int axis = name == "lateral" ? 0 : name == "longitudinal" ? 1 : name == "height" ? 2 : -1;
    if (axis < 0 || seen[axis]) return false;
    seen[axis] = true;
    axes[n++] = {axis, token[0] == '-' ? -1 : 1};
    token.clear();
    return true;
  };
  for (char c : text) {
    if (c == ' ' || c == ',' || c == '\t') {
      if (!take()) return std::nullopt;
    } else {
      token += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (!take() || n != 3) return std::nullopt;
  return axes;
}

std::string TableAxesText(const std::array<TableAxis, 3>& axes) {
  static const char* const names[] = {"lateral", "longitudinal", "height"};
  std::string text;
  for (const TableAxis& a : axes) text += std::string(text.empty() ? "" : " ") + (a.sign < 0 ? "-" : "+") + names[a.tableAxis];
  return text;
}

DeviceSettingsFile ReadDeviceSettings(const std::string& path) {
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    DeviceSettingsFile file;
    file.error = path + ": is a folder, not a device settings file";
    return file;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    DeviceSettingsFile file;
    file.error = path + ": cannot be opened";
    return file;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ParseDeviceSettings(text.str(), path);
}

const DeviceEntry* FindDevice(const std::vector<DeviceEntry>& entries, const Device& device) {
  if (!device.observerUid.empty()) {
    for (const DeviceEntry& e : entries) {
      if (!e.observerUid.empty() && Trim(e.observerUid) == Trim(device.observerUid)) return &e;
    }
  }
  for (const DeviceEntry& e : entries) {
    if (!e.manufacturer.empty() && !e.model.empty() && Folded(e.manufacturer) == Folded(device.manufacturer) &&
        Folded(e.model) == Folded(device.model)) {
      return &e;
    }
  }
  return nullptr;
}

namespace {

// The entry's line, as the flags that name an entry give it.
std::string EntryLine(const DeviceEntry* entry) { return std::to_string(entry->line); }

// The tube: the settings the report does not carry (the device's entry, else the options), the
// event's kVp and filters, and the unit's measured HVL1 at them; false when the beam cannot be known.
bool ResolveTube(const IrradiationEvent& event, const DeviceEntry* entry, const DoseReportSettings& settings,
                 ResolvedEvent& r) {
  bool known = true;
  CalculationSettings& s = r.beam.settings;
  const TubeSettings tube = entry ? entry->tube : TubeSettings{};
  SetBoxNumber(s, Box::Text1, tube.targetAngle_deg.value_or(settings.targetAngle_deg));
  r.inherentAl_mm = tube.inherentAl_mm.value_or(settings.inherentAl_mm);
  SetBoxNumber(s, Box::Text2, r.inherentAl_mm);
  s.Rectification = tube.waveform.value_or(settings.waveform);
  r.tableTransmission = tube.tableTransmission.value_or(settings.tableTransmission.value_or(1.0));
  r.tableTransmissionSource = tube.tableTransmission       ? TableTransmissionSource::DeviceSettings
                              : settings.tableTransmission ? TableTransmissionSource::Option
                                                           : TableTransmissionSource::None;
  if (entry) r.flags.push_back({FlagCode::DeviceSettings, "from the device settings entry at line " + EntryLine(entry)});

  if (!event.kvp_kV) {
    AddProblem(r, {EventProblemKind::NoKvp});
    known = false;
  } else {
    SetBoxNumber(s, Box::Text5, *event.kvp_kV);
    if (!TubeVoltageWithinTables(*event.kvp_kV)) {
      // The calculator's own limit, checked first to say in the event's terms why.
      AddProblem(r, {EventProblemKind::KvpAboveTables, {*event.kvp_kV, kMaxTubeVoltage_kV}});
      known = false;
    }
  }
  SetBoxNumber(s, Box::Text3, event.addedAl_mm);
  SetBoxNumber(s, Box::Text4, event.addedCu_mm);
  if (entry && !entry->tube.hvl1Table.empty() && event.kvp_kV && event.filtersUsable) {
    const Hvl1Lookup lookup = MeasuredHvl1At(entry->tube.hvl1Table, *event.kvp_kV, event.addedCu_mm);
    if (lookup.hvl1_mmAl) {
      r.beam.hvl1Target_mmAl = lookup.hvl1_mmAl;
      r.flags.push_back({FlagCode::MeasuredHvl1, "measured HVL1 " + MessageNumber(*lookup.hvl1_mmAl) + " mm Al at " +
                                                 MessageNumber(*event.kvp_kV) + " kV, Cu " + MessageNumber(event.addedCu_mm) +
                                                 " mm from the device settings entry at line " + EntryLine(entry) +
                                                 "; the added aluminium is found for it in place of the report's " +
                                                 MessageNumber(event.addedAl_mm) + " mm"});
    } else {
      EventProblem problem = *lookup.problem;
      problem.line = entry->line;
      AddProblem(r, std::move(problem));
      known = false;
    }
  }
  if (!event.filtersUsable) {
    AddProblem(r, {EventProblemKind::FilterUnknown});
    known = false;
  }
  return known;
}

// The source-to-detector distance: the event's, else the final one of a maker's private code, else
// the device's.
void ResolveSid(const IrradiationEvent& event, const DeviceEntry* entry, const FixedGeometry& geometry, ResolvedEvent& r) {
  if (Positive(event.sourceToDetector_mm)) {
    r.sid_cm = Centimetres(*event.sourceToDetector_mm);
    r.sidSource = SidSource::Event;
  } else if (Positive(event.finalSourceToDetector_mm)) {
    r.sid_cm = Centimetres(*event.finalSourceToDetector_mm);
    r.sidSource = SidSource::FinalDistance;
    r.flags.push_back({FlagCode::SidFinal, "Final Distance Source to Detector " + MessageNumber(*r.sid_cm) + " cm used"});
  } else if (geometry.sid_cm) {
    r.sid_cm = geometry.sid_cm;
    r.sidSource = SidSource::DeviceSettings;
    r.flags.push_back({FlagCode::SidFromDevice, "sid_cm " + MessageNumber(*r.sid_cm) + " from the device settings entry at line " +
                                              EntryLine(entry)});
  }
}

// What the search for the reference point's distance tried after the event's and the plane totals'
// distance, and the definition as the report gives it: the reasons name them when none was found.
struct ReferenceSearch {
  std::vector<ReferenceDistanceTry> tried;
  std::string definition;
};

// True when the distance is usable and taken; the caller adds the rule's flag.
bool SetReference(ResolvedEvent& r, double d_cm, ReferenceDistanceSource source) {
  if (!(d_cm > 0.0) || !std::isfinite(d_cm)) return false;
  r.dRp_cm = d_cm;
  r.dRpSource = source;
  return true;
}

// The distance to the reference point from its definition: from the isocentre, from the image
// input surface, or from the focus.
void ReferenceFromDefinition(const IrradiationEvent& event, ReferenceSearch& search, ResolvedEvent& r) {
  using From = ReferencePointMeaning::From;
  const std::string& definition = search.definition;
  const std::optional<ReferencePointMeaning> meaning = ReferencePointMeaningOf(event.referencePoint, event.referencePointText);
  if (!meaning) {
    search.tried.push_back(definition.empty() ? ReferenceDistanceTry::NoDefinition : ReferenceDistanceTry::DefinitionNotUnderstood);
    return;
  }
  const double offset_cm = Centimetres(meaning->distance_mm);
  const std::string offset = MessageNumber(offset_cm) + " cm";
  if (meaning->from == From::Isocenter) {
    search.tried.push_back(ReferenceDistanceTry::DefinitionWithIsocenter);
    if (Positive(event.sourceToIsocenter_mm) &&
        SetReference(r, Centimetres(*event.sourceToIsocenter_mm) - offset_cm, ReferenceDistanceSource::IsocenterDefinition)) {
      r.flags.push_back({FlagCode::DRpDerived, "Distance Source to Isocenter - " + offset + " ('" + definition + "')"});
    }
  } else if (meaning->from == From::ImageInputSurface) {
    search.tried.push_back(ReferenceDistanceTry::DefinitionWithSid);
    if (r.sid_cm && SetReference(r, *r.sid_cm - offset_cm, ReferenceDistanceSource::InputSurfaceDefinition)) {
      r.flags.push_back({FlagCode::DRpDerived, "source-to-detector distance - " + offset + " ('" + definition + "')"});
    }
  } else if (SetReference(r, offset_cm, ReferenceDistanceSource::FocusDefinition)) {
    r.flags.push_back({FlagCode::DRpFromDefinition, offset + " from the focus, as the definition '" + definition + "' states"});
  }
}

// The reference point's distance, by the first rule that gives one: the event's, the plane totals',
// the definition's, the device's.
ReferenceSearch ResolveReferenceDistance(const IrradiationEvent& event, const DeviceEntry* entry,
                                         const FixedGeometry& geometry, ResolvedEvent& r) {
  ReferenceSearch search;
  if (Positive(event.sourceToReferencePoint_mm)) {
    SetReference(r, Centimetres(*event.sourceToReferencePoint_mm), ReferenceDistanceSource::Event);
  } else if (Positive(event.planeSourceToReferencePoint_mm) &&
             SetReference(r, Centimetres(*event.planeSourceToReferencePoint_mm), ReferenceDistanceSource::PlaneTotals)) {
    r.flags.push_back({FlagCode::DRpFromPlaneTotals, "Distance Source to Reference Point of the plane's accumulated dose data"});
  }
  search.definition = event.referencePoint == ReferencePointDefinition::Other ||
                              event.referencePoint == ReferencePointDefinition::NotGiven
                          ? event.referencePointText
                          : ReferencePointName(event.referencePoint);
  if (!r.dRp_cm) ReferenceFromDefinition(event, search, r);
  if (!r.dRp_cm) {
    search.tried.push_back(ReferenceDistanceTry::DeviceSettings);
    if (geometry.referencePointDistance_cm &&
        SetReference(r, *geometry.referencePointDistance_cm, ReferenceDistanceSource::DeviceSettings)) {
      r.flags.push_back({FlagCode::DRpFromDevice, "reference_point_distance_cm " + MessageNumber(*geometry.referencePointDistance_cm) +
                                                 " from the device settings entry at line " + EntryLine(entry)});
    }
  }
  return search;
}

// The skin plane's distance from the focus, absent (with the reason) when there is none that lies
// between the focus and the detector. A device's fixed skin plane replaces the reference point, not
// a plane the user chose.
std::optional<double> ResolveSkinPlane(const IrradiationEvent& event, const DeviceEntry* entry, const FixedGeometry& geometry,
                                       const DoseReportSettings& settings, const ReferenceSearch& search, ResolvedEvent& r) {
  r.skinPlane = settings.skinPlane;
  std::optional<double> fsd_cm;
  if (settings.skinPlane == SkinPlane::ReferencePoint && geometry.skinPlaneFsd_cm) {
    r.skinPlane = SkinPlane::FixedFsd;
    fsd_cm = geometry.skinPlaneFsd_cm;
    r.flags.push_back({FlagCode::FsdFromDevice, "skin_plane_fsd_cm " + MessageNumber(*fsd_cm) +
                                              " from the device settings entry at line " + EntryLine(entry)});
  } else {
    switch (settings.skinPlane) {
      case SkinPlane::ReferencePoint:
        fsd_cm = r.dRp_cm;
        if (!fsd_cm) {
          EventProblem problem{EventProblemKind::NoReferenceDistanceForSkin};
          problem.tried = search.tried;
          problem.definition = search.definition;
          problem.noGeometry = !event.sourceToDetector_mm && !event.finalSourceToDetector_mm && !event.sourceToIsocenter_mm &&
                               !event.sourceToTablePlane_mm && !event.sourceToReferencePoint_mm;
          AddProblem(r, std::move(problem));
        }
        break;
      case SkinPlane::TablePlane:
        if (event.sourceToTablePlane_mm) {
          fsd_cm = Centimetres(*event.sourceToTablePlane_mm) + settings.patientSupportOffset_cm;
        } else {
          AddProblem(r, {EventProblemKind::NoTablePlane});
        }
        break;
      case SkinPlane::FixedFsd:
        fsd_cm = settings.fixedFsd_cm;
        if (!fsd_cm) AddProblem(r, {EventProblemKind::NoFixedFsd});
        break;
    }
  }
  if (fsd_cm && !(*fsd_cm > 0.0 && std::isfinite(*fsd_cm))) {
    AddProblem(r, {EventProblemKind::SkinPlaneNotPositive, {*fsd_cm}});
    fsd_cm.reset();
  }
  // The entrance surface lies between the focus and the detector: a skin plane beyond the detector
  // would scale the field up past the collimated one, and the dose down by the inverse square.
  if (fsd_cm && r.sid_cm && *fsd_cm > *r.sid_cm) {
    AddProblem(r, {EventProblemKind::SkinPlaneBeyondDetector, {*fsd_cm, *r.sid_cm}});
    fsd_cm.reset();
  }
  return fsd_cm;
}

// The field found is one the calculator takes: finite, and each side within its range.
bool CheckField(ResolvedEvent& r) {
  const Field& field = r.beam.field;
  if (!std::isfinite(field.width_cm) || !std::isfinite(field.height_cm)) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    AddProblem(r, {EventProblemKind::FieldNotFinite,
                   {r.beam.settings.FocusSurfaceDistance, r.dRp_cm.value_or(none), r.sid_cm.value_or(none)}});
    r.beam.field = Field::Rectangle(0.0, 0.0);
    return false;
  }
  if ((field.width_cm > 0.0 || field.height_cm > 0.0) && !FieldInRange(field)) {
    AddProblem(r, {EventProblemKind::FieldOutOfRange, {field.width_cm, field.height_cm, kMinFieldSide_cm, kMaxFieldSide_cm}});
    return false;
  }
  return true;
}

// The air kerma at the skin by the inverse square law from the reference point.
void ResolveAirKerma(const IrradiationEvent& event, const DoseReportSettings& settings, const ReferenceSearch& search,
                     bool fsdKnown, ResolvedEvent& r) {
  r.doseRp_Gy = event.doseRp_Gy;
  if (!event.doseRp_Gy) {
    AddProblem(r, {EventProblemKind::NoDoseRp});
  } else if (!r.dRp_cm) {
    if (settings.skinPlane != SkinPlane::ReferencePoint) {
      EventProblem problem{EventProblemKind::NoReferenceDistanceForDose};
      problem.tried = search.tried;
      problem.definition = search.definition;
      AddProblem(r, std::move(problem));
    }
  } else if (fsdKnown) {
    const double ratio = *r.dRp_cm / r.beam.settings.FocusSurfaceDistance;
    r.incidentAirKerma_Gy = *event.doseRp_Gy * ratio * ratio * r.tableTransmission;
    r.beam.airKerma_mGy = 1000.0 * *r.incidentAirKerma_Gy;
  }
}

}  // namespace

ResolvedEvent ResolveEvent(const IrradiationEvent& event, const Device& device, const DoseReportSettings& settings) {
  ResolvedEvent r;
  r.beam.field = Field::Rectangle(0.0, 0.0);
  const DeviceEntry* entry = FindDevice(settings.devices, device);
  const FixedGeometry geometry = entry ? entry->geometry : FixedGeometry{};
  bool beamKnown = ResolveTube(event, entry, settings, r);
  ResolveSid(event, entry, geometry, r);
  const ReferenceSearch search = ResolveReferenceDistance(event, entry, geometry, r);
  const std::optional<double> fsd_cm = ResolveSkinPlane(event, entry, geometry, settings, search, r);
  // The receptor at the detector, never nearer than the skin; nothing between them.
  CalculationSettings& s = r.beam.settings;
  const double fsd = fsd_cm.value_or(0.0);
  SetBoxNumber(s, Box::Text9, fsd);
  SetBoxNumber(s, Box::Text8, std::max(r.sid_cm.value_or(fsd), fsd));
  SetBoxNumber(s, Box::Text23, 0.0);
  if (!fsd_cm) beamKnown = false;
  if (!ResolveField(event, geometry, settings, r)) beamKnown = false;
  if (!CheckField(r)) beamKnown = false;
  r.beamComplete = beamKnown;
  ResolveAirKerma(event, settings, search, fsd_cm.has_value(), r);
  return r;
}

EventResult CompleteEvent(const IrradiationEvent& event, const ResolvedEvent& beam, const BeamPhysics& physics) {
  EventResult result{event, beam, physics, physics.entranceSkinDose_Gy, beam.error, beam.problems};
  if (!physics.error.empty()) AddError(result.error, physics.error);
  result.problems.insert(result.problems.end(), physics.problems.begin(), physics.problems.end());
  return result;
}

std::vector<DoseTotals> SumEvents(const DoseReport& report, const std::vector<EventResult>& results) {
  std::vector<DoseTotals> totals;
  DoseTotals all;
  for (Plane plane : {Plane::Single, Plane::A, Plane::B, Plane::Unknown}) {
    DoseTotals t;
    t.plane = plane;
    for (const EventResult& r : results) {
      if (r.event.plane != plane || r.event.duplicateOf > 0) continue;
      ++t.events;
      if (r.computed()) ++t.computed;
      if (r.event.doseRp_Gy) t.doseRp_Gy += *r.event.doseRp_Gy;
      if (r.event.dap_Gym2) t.dap_Gym2 += *r.event.dap_Gym2;
      if (r.computed() && r.entranceSkinDose_Gy) {
        ++t.withSkinDose;
        t.entranceSkinDoseSum_Gy = t.entranceSkinDoseSum_Gy.value_or(0.0) + *r.entranceSkinDose_Gy;
      }
    }
    for (const AccumulatedDose& a : report.accumulated) {
      if (a.plane != plane) continue;
      if (a.doseRpTotal_Gy) t.reportedDoseRpTotal_Gy = t.reportedDoseRpTotal_Gy.value_or(0.0) + *a.doseRpTotal_Gy;
      if (a.dapTotal_Gym2) t.reportedDapTotal_Gym2 = t.reportedDapTotal_Gym2.value_or(0.0) + *a.dapTotal_Gym2;
    }
    if (t.events == 0 && !t.reportedDoseRpTotal_Gy && !t.reportedDapTotal_Gym2) continue;
    all.events += t.events;
    all.computed += t.computed;
    all.doseRp_Gy += t.doseRp_Gy;
    all.dap_Gym2 += t.dap_Gym2;
    all.withSkinDose += t.withSkinDose;
    if (t.entranceSkinDoseSum_Gy) all.entranceSkinDoseSum_Gy = all.entranceSkinDoseSum_Gy.value_or(0.0) + *t.entranceSkinDoseSum_Gy;
    if (t.reportedDoseRpTotal_Gy) all.reportedDoseRpTotal_Gy = all.reportedDoseRpTotal_Gy.value_or(0.0) + *t.reportedDoseRpTotal_Gy;
    if (t.reportedDapTotal_Gym2) all.reportedDapTotal_Gym2 = all.reportedDapTotal_Gym2.value_or(0.0) + *t.reportedDapTotal_Gym2;
    totals.push_back(t);
  }
  totals.push_back(all);
  return totals;
}

int ReportResult::notComputed() const {
  int count = 0;
  for (const EventResult& r : events) count += r.computed() ? 0 : 1;
  return count;
}

ReportResult ComputeReport(DoseReport report, const DoseReportSettings& settings, const BeamCalculator& calculator,
                           const CalculationRequest& request) {
  ReportResult result;
  // The events on every core, each into its own place: the results are those of one thread.
  std::vector<std::optional<EventResult>> computed(report.events.size());
  ParallelFor(report.events.size(), AllCores(), [&](std::size_t n) {
    const IrradiationEvent& event = report.events[n];
    const ResolvedEvent beam = ResolveEvent(event, report.device, settings);
    const EventCalculation calculated = beam.beamComplete ? calculator(beam, request) : EventCalculation{};
    computed[n].emplace(CompleteEvent(event, beam, calculated.physics));
    computed[n]->calculation = calculated.calculation;
    computed[n]->distribution = calculated.distribution;
  });
  result.events.reserve(computed.size());
  for (std::optional<EventResult>& event : computed) result.events.push_back(std::move(*event));
  result.totals = SumEvents(report, result.events);
  result.report = std::move(report);
  return result;
}

}  // namespace dbsf::rdsr
