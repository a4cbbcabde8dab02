#include "EventBeam.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

#include "BeamCalculation.h"
#include "NumberText.h"
#include "SettingChecks.h"

namespace dbsf::rdsr {
namespace {

std::string Trim(std::string_view text) { return std::string(TrimBlanks(text)); }

std::string Folded(const std::string& text) {
  std::string out = Trim(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}


void AddError(std::string& error, const std::string& cause) { error += (error.empty() ? "" : "; ") + cause; }

// mm to cm by a division, which gives the double nearest the decimal (600 mm is 60 cm exactly; a
// product with 0.1 can land an ulp off).
double Centimetres(double mm) { return mm / 10.0; }

// A field side at the skin on a grid of 1e-6 cm, so that 120 mm scaled by 60/100 is the 7.2 cm a
// user would type, not a neighbour an ulp away (the calculator treats whole millimetres apart from
// the sides between them); 10 nm is far below anything a report states.
double OnSideGrid(double side_cm) { return std::round(side_cm * 1e6) / 1e6; }

}  // namespace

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
  auto finish = [&]() -> std::string {
    if (file.entries.empty()) return "";
    const DeviceEntry& e = file.entries.back();
    if (e.observerUid.empty() && (e.manufacturer.empty() || e.model.empty())) {
      return "the [device] block from line " + std::to_string(e.line) +
             " names neither an observer_uid nor both manufacturer and model";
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
      continue;
    }
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string::npos) return fail("expected '[device]' or 'key = value', found '" + trimmed + "'");
    if (file.entries.empty()) return fail("a setting before the first [device] line");
    const std::string key = Trim(trimmed.substr(0, equals));
    const std::string value = Trim(trimmed.substr(equals + 1));
    DeviceEntry& entry = file.entries.back();
    if (key == "observer_uid") {
      entry.observerUid = value;
    } else if (key == "manufacturer") {
      entry.manufacturer = value;
    } else if (key == "model") {
      entry.model = value;
    } else if (key == "target_angle_deg" || key == "inherent_al_mm" || key == "table_transmission" ||
               key == "waveform") {
      const std::optional<double> number_ = ParseDataToken(value);
      if (!number_) return fail(key + ": '" + value + "' is not a number");
      if (key == "target_angle_deg") {
        if (const Outcome o = CheckSetting(Box::Text1, *number_); !o.ok()) return fail(key + ": " + o.message);
        entry.tube.targetAngle_deg = *number_;
      } else if (key == "inherent_al_mm") {
        if (const Outcome o = CheckSetting(Box::Text2, *number_ * 0.1); !o.ok()) return fail(key + ": " + o.message);
        entry.tube.inherentAl_mm = *number_;
      } else if (key == "table_transmission") {
        if (!(*number_ > 0.0 && *number_ <= 1.0)) return fail("table_transmission must lie in (0, 1]");
        entry.tube.tableTransmission = *number_;
      } else {
        if (*number_ != 1.0 && *number_ != 2.0 && *number_ != 3.0) return fail("waveform must be 1, 2 or 3");
        entry.tube.waveform = static_cast<std::int16_t>(*number_);
      }
    } else {
      return fail("unknown key '" + key + "'");
    }
  }
  if (std::string cause = finish(); !cause.empty()) return fail(cause);
  return file;
}

DeviceSettingsFile ReadDeviceSettings(const std::string& path) {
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

ResolvedEvent ResolveEvent(const IrradiationEvent& event, const Device& device, const DoseReportSettings& settings) {
  ResolvedEvent r;
  bool beamKnown = true;

  // The tube: the device's entry, else the options.
  const DeviceEntry* entry = FindDevice(settings.devices, device);
  const TubeSettings tube = entry ? entry->tube : TubeSettings{};
  r.targetAngle_deg = tube.targetAngle_deg.value_or(settings.targetAngle_deg);
  r.inherentAl_mm = tube.inherentAl_mm.value_or(settings.inherentAl_mm);
  r.waveform = tube.waveform.value_or(settings.waveform);
  r.tableTransmission = tube.tableTransmission.value_or(settings.tableTransmission);
  if (entry) {
    r.flags.push_back({"device_settings", "from the device settings entry at line " + std::to_string(entry->line)});
  }

  if (!event.kvp_kV) {
    AddError(r.error, "no KVP");
    beamKnown = false;
  } else if (!TubeVoltageWithinTables(*event.kvp_kV)) {
    // The calculator's own limit, checked first to say in the event's terms why.
    AddError(r.error, "KVP " + MessageNumber(*event.kvp_kV) + " kV is above " + MessageNumber(kMaxTubeVoltage_kV) +
                          " kV, beyond the tables");
    r.tubeVoltage_kV = *event.kvp_kV;
    beamKnown = false;
  } else {
    r.tubeVoltage_kV = *event.kvp_kV;
  }
  r.addedAl_mm = event.addedAl_mm;
  r.addedCu_mm = event.addedCu_mm;
  if (!event.filtersUsable) {
    AddError(r.error, "a filter of unknown material or thickness");
    beamKnown = false;
  }

  // The reference point's distance: stated, else from its definition on the central ray.
  if (event.sourceToReferencePoint_mm && *event.sourceToReferencePoint_mm > 0.0) {
    r.dRp_cm = Centimetres(*event.sourceToReferencePoint_mm);
  } else if (event.referencePoint == ReferencePointDefinition::FromIsocenter15cm && event.sourceToIsocenter_mm) {
    r.dRp_cm = Centimetres(*event.sourceToIsocenter_mm) - 15.0;
    r.flags.push_back({"d_rp_derived", "Distance Source to Isocenter - 15 cm"});
  } else if (event.referencePoint == ReferencePointDefinition::InFrontOfInputSurface30cm && event.sourceToDetector_mm) {
    r.dRp_cm = Centimetres(*event.sourceToDetector_mm) - 30.0;
    r.flags.push_back({"d_rp_derived", "Distance Source to Detector - 30 cm"});
  }
  if (r.dRp_cm && !(*r.dRp_cm > 0.0)) r.dRp_cm.reset();
  if (event.sourceToDetector_mm && *event.sourceToDetector_mm > 0.0) r.sid_cm = Centimetres(*event.sourceToDetector_mm);

  // The skin plane.
  r.skinPlane = settings.skinPlane;
  std::optional<double> fsd_cm;
  switch (settings.skinPlane) {
    case SkinPlane::ReferencePoint:
      fsd_cm = r.dRp_cm;
      if (!fsd_cm) AddError(r.error, "no distance to the reference point, so no skin plane at it");
      break;
    case SkinPlane::TablePlane:
      if (event.sourceToTablePlane_mm) {
        fsd_cm = Centimetres(*event.sourceToTablePlane_mm) + settings.patientSupportOffset_cm;
      } else {
        AddError(r.error, "no Distance Source to Table Plane, so no skin plane at the table");
      }
      break;
    case SkinPlane::FixedFsd:
      fsd_cm = settings.fixedFsd_cm;
      if (!fsd_cm) AddError(r.error, "no fixed FSD given");
      break;
  }
  if (fsd_cm && !(*fsd_cm > 0.0 && std::isfinite(*fsd_cm))) {
    AddError(r.error, "a skin plane at " + MessageNumber(*fsd_cm) + " cm from the source");
    fsd_cm.reset();
  }
  const bool fsdKnown = fsd_cm.has_value();
  r.fsd_cm = fsd_cm.value_or(0.0);
  if (!fsdKnown) beamKnown = false;

  // The field at the skin: the receptor-plane field scaled by FSD / SID (similar triangles from
  // the focal spot), else the user's default field.
  if (event.receptorFieldWidth_mm && event.receptorFieldHeight_mm) {
    if (!r.sid_cm) {
      AddError(r.error, "no Distance Source to Detector, so the field cannot be scaled to the skin");
      beamKnown = false;
    } else if (fsdKnown) {
      r.fieldWidth_cm = OnSideGrid(Centimetres(*event.receptorFieldWidth_mm * r.fsd_cm / *r.sid_cm));
      r.fieldHeight_cm = OnSideGrid(Centimetres(*event.receptorFieldHeight_mm * r.fsd_cm / *r.sid_cm));
    }
  } else if (settings.defaultField) {
    r.fieldWidth_cm = settings.defaultField->width_cm;
    r.fieldHeight_cm = settings.defaultField->height_cm;
    r.flags.push_back({"default_field", "no field in the report; the given default " + MessageNumber(r.fieldWidth_cm) + " x " +
                                            MessageNumber(r.fieldHeight_cm) + " cm at the skin used"});
  } else {
    AddError(r.error, "no field");
    beamKnown = false;
  }
  if (r.fieldWidth_cm > 0.0 || r.fieldHeight_cm > 0.0) {
    if (!FieldInRange(Field::Rectangle(r.fieldWidth_cm, r.fieldHeight_cm))) {
      AddError(r.error, "field " + MessageNumber(r.fieldWidth_cm) + " x " + MessageNumber(r.fieldHeight_cm) +
                            " cm at the skin is outside " + MessageNumber(kMinFieldSide_cm) + " to " +
                            MessageNumber(kMaxFieldSide_cm) + " cm");
      beamKnown = false;
    }
  }
  r.beamComplete = beamKnown;

  // The air kerma at the skin by the inverse square law from the reference point.
  r.doseRp_Gy = event.doseRp_Gy;
  if (!event.doseRp_Gy) {
    AddError(r.error, "no Dose (RP)");
  } else if (!r.dRp_cm) {
    if (settings.skinPlane != SkinPlane::ReferencePoint) {
      AddError(r.error, "no distance to the reference point, so Dose (RP) cannot be carried to the skin");
    }
  } else if (fsdKnown) {
    const double ratio = *r.dRp_cm / r.fsd_cm;
    r.incidentAirKerma_Gy = *event.doseRp_Gy * ratio * ratio * r.tableTransmission;
  }
  return r;
}

EventResult CompleteEvent(const IrradiationEvent& event, const ResolvedEvent& beam, const BeamPhysics& physics) {
  EventResult result{event, beam, physics, physics.entranceSkinDose_Gy, beam.error};
  if (!physics.error.empty()) AddError(result.error, physics.error);
  return result;
}

std::vector<DoseTotals> SumEvents(const DoseReport& report, const std::vector<EventResult>& results) {
  std::vector<DoseTotals> totals;
  DoseTotals all;
  for (Plane plane : {Plane::Single, Plane::A, Plane::B, Plane::Unknown}) {
    DoseTotals t;
    t.plane = plane;
    for (const EventResult& r : results) {
      if (r.event.plane != plane) continue;
      ++t.events;
      if (r.computed()) ++t.computed;
      if (r.event.doseRp_Gy) t.doseRp_Gy += *r.event.doseRp_Gy;
      if (r.event.dap_Gym2) t.dap_Gym2 += *r.event.dap_Gym2;
      if (r.computed() && r.entranceSkinDose_Gy) t.entranceSkinDoseSum_Gy += *r.entranceSkinDose_Gy;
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
    all.entranceSkinDoseSum_Gy += t.entranceSkinDoseSum_Gy;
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

ReportResult ComputeReport(DoseReport report, const DoseReportSettings& settings, const BeamCalculator& calculator) {
  ReportResult result;
  result.events.reserve(report.events.size());
  for (const IrradiationEvent& event : report.events) {
    const ResolvedEvent beam = ResolveEvent(event, report.device, settings);
    const BeamPhysics physics = beam.beamComplete ? calculator(beam) : BeamPhysics{};
    result.events.push_back(CompleteEvent(event, beam, physics));
  }
  result.totals = SumEvents(report, result.events);
  result.report = std::move(report);
  return result;
}

}  // namespace dbsf::rdsr
