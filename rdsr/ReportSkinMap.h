// The skin-dose map of one dose report: its events placed on a patient model (skin/SkinDoseMap.h).
//
// Each computed event becomes a skin event: its positioner angles and Distance Source to Isocenter
// as read, its field at the skin and FSD as resolved (whichever rule gave the field), Dose (RP) and
// d_RP as resolved, the beam-centre BSF and the skin/air ratio the entrance skin dose used, and the
// skin-dose weights of its modelled spectrum (for the relative BSF and the table's transmission).
// The isocentre of each event in patient coordinates follows from the table's travel since the first
// placed event: the patient moves with the table, so the isocentre moves the other way. The table
// axes, the midline offset, the table-top height and the table's and pad's aluminium equivalents are
// the device settings' (else the defaults below, each named in `defaultsUsed`). The table's own
// angles (head tilt, horizontal rotation, cradle tilt) turn the patient about each isocentre, 0
// where the report gives none.
//
// The default table axes follow DICOM's definitions of the table positions (PS3.3 C.8.19.6.11, and
// the same words for the dose report's Table Longitudinal / Lateral / Height Position, codes
// 113751-113753): the longitudinal position grows as the table moves towards LAO (the patient's
// left, +x), the lateral position as it moves towards CRA (the head, +y): "longitudinal" and
// "lateral" as seen by an operator standing beside the table and facing the patient (PS3.3
// C.8.7.4.1.3); the height grows as the table moves down (-z).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "AirCoefficients.h"
#include "DataTables.h"
#include "EventBeam.h"
#include "SkinDoseMap.h"

namespace dbsf::rdsr {

// "+longitudinal +lateral -height": the table positions onto x, y and z as DICOM defines them.
inline constexpr std::array<TableAxis, 3> kDicomTableAxes{{{1, 1}, {0, 1}, {2, -1}}};

// Where the patient's height or mass came from: the report's Patient's Size / Weight, the options,
// or the default adult.
enum class PatientValueSource { Report, Option, Default };
const char* PatientValueSourceName(PatientValueSource source);  // "report", "option", "default"

// A default the map took for a setting or a value the device settings or the report did not give:
// its kind and its numbers, for each front end to name in its own language.
enum class SkinMapDefaultKind {
  Patient,                 // `first` cm tall, `second` kg: the adult of ICRP Publication 89
  TableTopBelowIsocentre,  // `first` cm: the patient's middle at the first isocentre
  FirstIsocentreHeight,    // `first` of the patient's height below the top of the head
  Midline,                 // the patient's midline through the first isocentre
  TableAl,                 // table top `first` mm Al and pad `second` mm Al (skin::kTableAlSource)
  TableAxes,               // `axes`, DICOM's definitions
  TablePositions,          // table positions the report does not give: unmoved
  TableAngles,             // table head tilt, horizontal rotation and cradle tilt not given: 0
};
struct SkinMapDefault {
  SkinMapDefaultKind kind = SkinMapDefaultKind::Midline;
  double first = 0, second = 0;
  std::array<TableAxis, 3> axes = kDicomTableAxes;
};
// The default in the command line's and the JSON's English.
std::string SkinMapDefaultText(const SkinMapDefault& d);

// The first isocentre is taken at the heart's level: this fraction of the height below the top of
// the head.
inline constexpr double kFirstIsocentreBelowHeadTop = 0.28;

struct ReportSkinSettings {
  skin::Phantom phantom = skin::Phantom::Plane;
  double grid_mm = 5;
  // For a patient the report gives no size or weight (the report's own stand first); absent: the
  // default adult.
  std::optional<double> patientHeight_cm;
  std::optional<double> patientMass_kg;
};

struct ReportSkinMap {
  skin::SkinMap map;
  skin::PatientModel patient;
  double mass_kg = 0;
  PatientValueSource heightFrom = PatientValueSource::Default, massFrom = PatientValueSource::Default;
  skin::TableModel table;
  std::vector<std::string> eventNames;    // per event of the report: its UID, else "event N"
  // Per event of the report: why it has no number, as values (empty: computed), for a front end to
  // name a NotComputed reason in its own language.
  std::vector<std::vector<EventProblem>> eventProblems;
  std::vector<SkinMapDefault> defaultsUsed;  // each default that stood in for a setting or a value
};

// The map over the report's events, with the calculator's tables (the dose weights of each beam:
// the calculation each event kept, else calculated again).
// `reportSettings`: the run's settings, whose device entries give the table geometry.
ReportSkinMap SkinMapOfReport(const ReportResult& report, const DoseReportSettings& reportSettings,
                              const ReportSkinSettings& settings, const DataTables& tables, const AirCoefficients* air);

// The table transmission of each event's row, where the user gives none: that of the event's
// central ray through the table top and pad of the skin-dose map (the same patient, table and
// placement, the event's own modelled spectrum, the ray's real path), 1 where the central ray
// misses the table. Each such row's incident air kerma, entrance-surface air kerma and entrance
// skin dose take the factor, its table_transmission says it, a table_transmission_modelled flag
// gives the path, and the totals are summed again. The user's factor (the device's
// table_transmission, else --table-transmission) stands for every event as given: it is what
// was measured or decided for that table. An event without positioner angles or Distance Source
// to Isocenter keeps 1, and the notes say its table is not accounted for.
void ModelTableTransmission(ReportResult& report, const DoseReportSettings& reportSettings,
                            const ReportSkinSettings& settings, const DataTables& tables, const AirCoefficients* air);

// The report computed as every front end shows it: ComputeReport, then the table's transmission
// modelled (ModelTableTransmission) where the data tables are at hand (`tables` not null).
ReportResult ComputeReportThroughTable(DoseReport report, const DoseReportSettings& reportSettings,
                                       const BeamCalculator& calculator, const CalculationRequest& request,
                                       const ReportSkinSettings& settings, const DataTables* tables,
                                       const AirCoefficients* air);

}  // namespace dbsf::rdsr
