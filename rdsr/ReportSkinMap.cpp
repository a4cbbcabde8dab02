#include "ReportSkinMap.h"

#include <cmath>

#include "BeamCalculation.h"
#include "EventPhysics.h"
#include "NumberText.h"
#include "WorkPool.h"

namespace dbsf::rdsr {

namespace {

// Why an event of the report cannot be placed on the patient (its `event` not yet set); nullopt
// when it can.
std::optional<skin::SkippedEvent> NotPlacedBecause(const EventResult& r) {
  using skin::SkipReason;
  if (!r.computed()) return skin::SkippedEvent{0, SkipReason::NotComputed, r.error};
  if (!r.event.primaryAngle_deg || !r.event.secondaryAngle_deg) return skin::SkippedEvent{0, SkipReason::NoPositionerAngles};
  if (!r.event.sourceToIsocenter_mm) return skin::SkippedEvent{0, SkipReason::NoDistanceSourceToIsocenter};
  if (!r.physics.skinAirMuenRatio) return skin::SkippedEvent{0, SkipReason::NoAirCoefficients};
  return std::nullopt;
}

// Where the patient, the table and the first isocentre are: what every event of the report is
// placed by.
struct Placement {
  std::array<TableAxis, 3> axes = kDicomTableAxes;
  double midline_cm = 0;
  std::optional<std::array<double, 3>> first;  // the table position of the first event placed
};

std::array<double, 3> TablePositionOf(const IrradiationEvent& e) {
  return {e.tableLateral_mm.value_or(0), e.tableLongitudinal_mm.value_or(0), e.tableHeight_mm.value_or(0)};
}

// The patient and the table into `out`, each default used named there.
Placement PlaceReport(const ReportResult& report, const DoseReportSettings& reportSettings,
                      const ReportSkinSettings& settings, ReportSkinMap& out) {
  const DeviceEntry* device = FindDevice(reportSettings.devices, report.report.device);
  const TableGeometry table = device ? device->table : TableGeometry{};

  // The patient: the trunk from height and mass, lying on the pad on the table top.
  skin::PatientModel& patient = out.patient;
  patient.phantom = settings.phantom;
  // The report describes this patient: its size and weight stand before the options, which stand
  // for a patient the report is silent about; the adult of ICRP 89 where neither gives one.
  const std::optional<double> reportHeight =
      report.report.patientSize_m ? std::optional<double>(100 * *report.report.patientSize_m) : std::nullopt;
  const auto choose = [](const std::optional<double>& fromReport, const std::optional<double>& fromOption,
                         double fallback, PatientValueSource& source) {
    source = fromReport ? PatientValueSource::Report : fromOption ? PatientValueSource::Option : PatientValueSource::Default;
    return fromReport ? *fromReport : fromOption.value_or(fallback);
  };
  patient.height_cm = choose(reportHeight, settings.patientHeight_cm, skin::kDefaultPatientHeight_cm, out.heightFrom);
  const double mass = choose(report.report.patientWeight_kg, settings.patientMass_kg, skin::kDefaultPatientMass_kg, out.massFrom);
  out.mass_kg = mass;
  if (out.heightFrom == PatientValueSource::Default || out.massFrom == PatientValueSource::Default) {
    out.defaultsUsed.push_back({SkinMapDefaultKind::Patient, patient.height_cm, mass});
  }
  const skin::TrunkSize trunk = skin::TrunkSizeOf(patient.height_cm, mass);
  patient.width_cm = trunk.width_cm;
  patient.thickness_cm = trunk.thickness_cm;
  const double below = table.topBelowIsocentre_cm.value_or(patient.padThickness_cm + 0.5 * patient.thickness_cm);
  if (!table.topBelowIsocentre_cm) {
    out.defaultsUsed.push_back({SkinMapDefaultKind::TableTopBelowIsocentre, below});
  }
  patient.tableTopZ_cm = -below;
  // The first isocentre taken at the heart's level, 0.28 of the height below the top of the head.
  patient.headTopY_cm = kFirstIsocentreBelowHeadTop * patient.height_cm;
  out.defaultsUsed.push_back({SkinMapDefaultKind::FirstIsocentreHeight, kFirstIsocentreBelowHeadTop});
  Placement placement;
  placement.midline_cm = table.offset_cm.value_or(0);
  if (!table.offset_cm) out.defaultsUsed.push_back({SkinMapDefaultKind::Midline});
  out.table.topAl_mm = table.topAl_mm.value_or(out.table.topAl_mm);
  out.table.padAl_mm = table.padAl_mm.value_or(out.table.padAl_mm);
  if (!table.topAl_mm || !table.padAl_mm) {
    out.defaultsUsed.push_back({SkinMapDefaultKind::TableAl, out.table.topAl_mm, out.table.padAl_mm});
  }
  placement.axes = table.axes.value_or(kDicomTableAxes);
  if (!table.axes) out.defaultsUsed.push_back({SkinMapDefaultKind::TableAxes, 0, 0, placement.axes});

  bool missingPosition = false, missingAngles = false;
  for (const EventResult& r : report.events) {
    out.eventNames.push_back(r.event.uid.empty() ? "event " + std::to_string(r.event.number) : r.event.uid);
    out.eventProblems.push_back(r.problems);
    if (NotPlacedBecause(r)) continue;
    if (!placement.first) placement.first = TablePositionOf(r.event);
    missingPosition = missingPosition || !r.event.tableLateral_mm || !r.event.tableLongitudinal_mm || !r.event.tableHeight_mm;
    missingAngles = missingAngles || !r.event.tableHeadTilt_deg || !r.event.tableHorizontalRotation_deg ||
                    !r.event.tableCradleTilt_deg;
  }
  if (missingPosition) out.defaultsUsed.push_back({SkinMapDefaultKind::TablePositions});
  if (missingAngles) out.defaultsUsed.push_back({SkinMapDefaultKind::TableAngles});
  return placement;
}

// The skin event of a computed event; nullopt when it is placed, else why not.
std::optional<skin::SkippedEvent> PlaceEvent(const EventResult& r, const Placement& placement, const DataTables& tables,
                                             const AirCoefficients* air, skin::SkinEvent& e) {
  if (std::optional<skin::SkippedEvent> why = NotPlacedBecause(r)) return why;
  // The calculator's own calculation where the report kept it, else the same one again.
  BeamCalculation again;
  const BeamCalculation* calculation = r.calculation.get();
  if (!calculation) {
    if (const Outcome o = CalculateBeam(r.beam.beam, tables, air, again); !o.ok()) {
      return skin::SkippedEvent{0, skin::SkipReason::NoSpectrum};
    }
    calculation = &again;
  }
  const std::array<double, 3> position = TablePositionOf(r.event);
  double iso[3];
  for (int k = 0; k < 3; ++k) {
    const TableAxis a = placement.axes[static_cast<std::size_t>(k)];
    const auto axis = static_cast<std::size_t>(a.tableAxis);
    // The patient moves with the table: the isocentre moves the other way in patient coordinates.
    iso[k] = -0.1 * a.sign * (position[axis] - (*placement.first)[axis]);
  }
  e.isocentre = {iso[0] - placement.midline_cm, iso[1], iso[2]};
  e.primary_deg = *r.event.primaryAngle_deg;
  e.secondary_deg = *r.event.secondaryAngle_deg;
  e.tableHeadTilt_deg = r.event.tableHeadTilt_deg.value_or(0);
  e.tableHorizontalRotation_deg = r.event.tableHorizontalRotation_deg.value_or(0);
  e.tableCradleTilt_deg = r.event.tableCradleTilt_deg.value_or(0);
  e.sourceToIsocentre_cm = 0.1 * *r.event.sourceToIsocenter_mm;
  e.fieldWidth_cm = r.beam.beam.field.width_cm;
  e.fieldHeight_cm = r.beam.beam.field.height_cm;
  e.fieldDistance_cm = r.beam.beam.settings.FocusSurfaceDistance;
  e.doseRP_Gy = r.beam.doseRp_Gy.value_or(0);
  e.sourceToRP_cm = r.beam.dRp_cm.value_or(0);
  e.centralBsf = r.physics.bsfMethod == "point-source" && r.physics.centralBsfPointSource ? *r.physics.centralBsfPointSource
                                                                                         : r.physics.centralBsf.value_or(0);
  e.skinAirRatio = *r.physics.skinAirMuenRatio;
  e.doseWeight = calculation->Central.DoseWeight;
  e.tubeVoltage = calculation->BinVoltage;
  e.topGridIndex = calculation->Central.TopGridIndex;
  return std::nullopt;
}

}  // namespace

std::string SkinMapDefaultText(const SkinMapDefault& d) {
  switch (d.kind) {
    case SkinMapDefaultKind::Patient:
      return "patient " + MessageNumber(d.first) + " cm, " + MessageNumber(d.second) +
             " kg (the adult of ICRP Publication 89, where not given)";
    case SkinMapDefaultKind::TableTopBelowIsocentre:
      return "table top " + MessageNumber(d.first) + " cm below the first isocentre (the patient's middle at the isocentre)";
    case SkinMapDefaultKind::FirstIsocentreHeight:
      return "the first isocentre at " + MessageNumber(d.first) + " of the patient's height below the top of the head";
    case SkinMapDefaultKind::Midline: return "the patient's midline through the first isocentre";
    case SkinMapDefaultKind::TableAl:
      return "table top " + MessageNumber(d.first) + " mm Al and pad " + MessageNumber(d.second) + " mm Al (" +
             skin::kTableAlSource + ")";
    case SkinMapDefaultKind::TableAxes: return "table axes " + TableAxesText(d.axes) + " (DICOM's definitions)";
    case SkinMapDefaultKind::TablePositions: return "table positions not given taken as unmoved";
    case SkinMapDefaultKind::TableAngles: return "table head tilt, horizontal rotation and cradle tilt not given taken as 0";
  }
  return {};
}

const char* PatientValueSourceName(PatientValueSource source) {
  switch (source) {
    case PatientValueSource::Report: return "report";
    case PatientValueSource::Option: return "option";
    case PatientValueSource::Default: return "default";
  }
  return "default";
}

ReportSkinMap SkinMapOfReport(const ReportResult& report, const DoseReportSettings& reportSettings,
                              const ReportSkinSettings& settings, const DataTables& tables, const AirCoefficients* air) {
  ReportSkinMap out;
  const Placement placement = PlaceReport(report, reportSettings, settings, out);
  std::vector<skin::SkinEvent> events(report.events.size());
  std::vector<std::optional<skin::SkippedEvent>> reasons(report.events.size());
  ParallelFor(report.events.size(), AllCores(), [&](std::size_t k) {
    skin::SkinEvent& e = events[k];
    e.name = out.eventNames[k];
    // An event not placed is left for the map to count and name: a field of 0 marks it unusable.
    reasons[k] = PlaceEvent(report.events[k], placement, tables, air, e);
  });
  out.map = skin::ComputeSkinDoseMap(out.patient, out.table, events, skin::SkinMapSettings{settings.grid_mm}, tables);
  // The map names an event it could not place by its own check; the reason read here says more.
  for (skin::SkippedEvent& s : out.map.skipped) {
    if (const std::optional<skin::SkippedEvent>& why = reasons[s.event]) {
      s.reason = why->reason;
      s.detail = why->detail;
    }
  }
  return out;
}

void ModelTableTransmission(ReportResult& report, const DoseReportSettings& reportSettings,
                            const ReportSkinSettings& settings, const DataTables& tables, const AirCoefficients* air) {
  ReportSkinMap placed;
  const Placement placement = PlaceReport(report, reportSettings, settings, placed);
  bool changed = false;
  std::vector<char> modelled(report.events.size(), 0);
  ParallelFor(report.events.size(), AllCores(), [&](std::size_t k) {
    EventResult& r = report.events[k];
    if (r.beam.tableTransmissionSource != TableTransmissionSource::None || !r.computed()) return;
    skin::SkinEvent e;
    if (PlaceEvent(r, placement, tables, air, e)) return;
    const skin::CentralRay ray = skin::CentralRayThroughTable(placed.patient, placed.table, e, tables);
    const double T = ray.transmission;
    r.beam.tableTransmission = T;
    r.beam.tableTransmissionSource = TableTransmissionSource::TableModel;
    const auto scale = [T](std::optional<double>& value) {
      if (value) *value *= T;
    };
    scale(r.beam.incidentAirKerma_Gy);
    if (r.beam.incidentAirKerma_Gy) r.beam.beam.airKerma_mGy = 1000.0 * *r.beam.incidentAirKerma_Gy;
    scale(r.physics.entranceSurfaceAirKerma_Gy);
    scale(r.physics.entranceSkinDose_Gy);
    scale(r.entranceSkinDose_Gy);
    r.beam.flags.push_back(
        {FlagCode::TableTransmissionModelled,
         ray.pathFactor ? "the central ray through the table top and pad, " +
                              MessageNumber(placed.table.topAl_mm + placed.table.padAl_mm) + " mm Al at " +
                              MessageNumber(*ray.pathFactor) + " times their thickness"
                        : "the central ray misses the table"});
    modelled[k] = 1;
  });
  for (char m : modelled) changed = changed || m;
  if (changed) report.totals = SumEvents(report.report, report.events);
}

ReportResult ComputeReportThroughTable(DoseReport report, const DoseReportSettings& reportSettings,
                                       const BeamCalculator& calculator, const CalculationRequest& request,
                                       const ReportSkinSettings& settings, const DataTables* tables,
                                       const AirCoefficients* air) {
  ReportResult result = ComputeReport(std::move(report), reportSettings, calculator, request);
  if (tables) ModelTableTransmission(result, reportSettings, settings, *tables, air);
  return result;
}

}  // namespace dbsf::rdsr
