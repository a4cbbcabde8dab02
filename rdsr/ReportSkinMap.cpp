#include "ReportSkinMap.h"

#include <cmath>

#include "BeamCalculation.h"
#include "EventPhysics.h"
#include "NumberText.h"

namespace dbsf::rdsr {

namespace {

constexpr std::array<TableAxis, 3> kDefaultTableAxes{{{0, 1}, {1, 1}, {2, 1}}};

// Why a computed event still cannot be placed on the patient; empty when it can.
std::string NotPlacedBecause(const EventResult& r) {
  if (!r.computed()) return "not computed: " + r.error;
  if (!r.event.primaryAngle_deg || !r.event.secondaryAngle_deg) return "no positioner angles";
  if (!r.event.sourceToIsocenter_mm) return "no Distance Source to Isocenter";
  if (!r.physics.skinAirMuenRatio) return "no skin/air ratio (the data folder has no air coefficients)";
  return "";
}

}  // namespace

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
    out.defaultsUsed.push_back("patient " + MessageNumber(patient.height_cm) + " cm, " + MessageNumber(mass) +
                               " kg (the adult of ICRP Publication 89, where not given)");
  }
  const skin::TrunkSize trunk = skin::TrunkSizeOf(patient.height_cm, mass);
  patient.width_cm = trunk.width_cm;
  patient.thickness_cm = trunk.thickness_cm;
  const double below = table.topBelowIsocentre_cm.value_or(patient.padThickness_cm + 0.5 * patient.thickness_cm);
  if (!table.topBelowIsocentre_cm) {
    out.defaultsUsed.push_back("table top " + MessageNumber(below) +
                               " cm below the first isocentre (the patient's middle at the isocentre)");
  }
  patient.tableTopZ_cm = -below;
  // The first isocentre taken at the heart's level, 0.28 of the height below the top of the head.
  patient.headTopY_cm = 0.28 * patient.height_cm;
  out.defaultsUsed.push_back("the first isocentre at 0.28 of the patient's height below the top of the head");
  const double midline = table.offset_cm.value_or(0);
  if (!table.offset_cm) out.defaultsUsed.push_back("the patient's midline through the first isocentre");
  out.table.topAl_mm = table.topAl_mm.value_or(out.table.topAl_mm);
  out.table.padAl_mm = table.padAl_mm.value_or(out.table.padAl_mm);
  if (!table.topAl_mm || !table.padAl_mm) {
    out.defaultsUsed.push_back("table top " + MessageNumber(out.table.topAl_mm) + " mm Al and pad " +
                               MessageNumber(out.table.padAl_mm) + " mm Al (assumed typical values)");
  }
  const std::array<TableAxis, 3> axes = table.axes.value_or(kDefaultTableAxes);
  if (!table.axes) out.defaultsUsed.push_back("table axes " + TableAxesText(axes));

  std::vector<skin::SkinEvent> events;
  std::vector<std::string> reasons;
  std::optional<std::array<double, 3>> first;
  bool missingTable = false;
  for (const EventResult& r : report.events) {
    out.eventNames.push_back(r.event.uid.empty() ? "event " + std::to_string(r.event.number) : r.event.uid);
    skin::SkinEvent e;
    e.name = out.eventNames.back();
    std::string why = NotPlacedBecause(r);
    // The calculator's own calculation where the report kept it, else the same one again.
    std::shared_ptr<const BeamCalculation> calculation = r.calculation;
    if (why.empty() && !calculation) {
      auto again = std::make_shared<BeamCalculation>();
      if (const Outcome o = CalculateBeam(r.beam.beam, tables, air, *again); o.ok()) {
        calculation = std::move(again);
      } else {
        why = "no spectrum";
      }
    }
    reasons.push_back(why);
    if (!why.empty()) {
      // Left for the map to count and name: a field of 0 marks it unusable.
      events.push_back(e);
      continue;
    }
    const std::array<double, 3> position{r.event.tableLateral_mm.value_or(0), r.event.tableLongitudinal_mm.value_or(0),
                                         r.event.tableHeight_mm.value_or(0)};
    missingTable = missingTable || !r.event.tableLateral_mm || !r.event.tableLongitudinal_mm || !r.event.tableHeight_mm;
    if (!first) first = position;
    double iso[3];
    for (int k = 0; k < 3; ++k) {
      const TableAxis a = axes[static_cast<std::size_t>(k)];
      // The patient moves with the table: the isocentre moves the other way in patient coordinates.
      iso[k] = -0.1 * a.sign * (position[static_cast<std::size_t>(a.tableAxis)] - (*first)[static_cast<std::size_t>(a.tableAxis)]);
    }
    e.isocentre = {iso[0] - midline, iso[1], iso[2]};
    e.primary_deg = *r.event.primaryAngle_deg;
    e.secondary_deg = *r.event.secondaryAngle_deg;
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
    events.push_back(e);
  }
  if (missingTable) out.defaultsUsed.push_back("table positions not given taken as unmoved");
  out.map = skin::ComputeSkinDoseMap(patient, out.table, events, skin::SkinMapSettings{settings.grid_mm}, tables);
  // The map names an event it could not place by its own check; the reason read here says more.
  for (skin::SkippedEvent& s : out.map.skipped) {
    if (!reasons[s.event].empty()) s.reason = reasons[s.event];
  }
  return out;
}

}  // namespace dbsf::rdsr
