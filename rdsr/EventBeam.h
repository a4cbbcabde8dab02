// From an irradiation event to the beam at the patient's skin, and from the beam's physics to the
// entrance skin dose.
//
// ResolveEvent works each case out once: the skin plane (the reference point by default, else the
// table plane plus a patient-support offset, else a fixed FSD), the settings the report does not
// carry (target angle, inherent filtration, waveform: the device's entry in the settings file, else
// the user's options, whose defaults are the window's), the field scaled from the receptor plane to
// the skin by FSD / SID, and the incident air kerma at the skin, Dose (RP) x (d_RP / FSD)^2 x table
// transmission. An event that cannot be computed keeps its values and says why in `error`.
// The physics of the resolved beam (HVL1, beam-centre BSF, skin-air ratio, and the entrance skin
// dose = air kerma x BSF x ratio) comes from the calculator (EventPhysics.h); SumEvents adds the
// events up per acquisition plane and over the report.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Beam.h"
#include "BeamCalculation.h"
#include "Calculator.h"
#include "DataTables.h"
#include "DoseReport.h"
#include "FieldBsf.h"

namespace dbsf::rdsr {

enum class SkinPlane { ReferencePoint, TablePlane, FixedFsd };
const char* SkinPlaneName(SkinPlane plane);  // "reference_point", "table_plane", "fixed_fsd"

// Why an event has no number, as a value: the English of the CSV and JSON comes from
// EventProblemText, the windows put each kind into their own language.
enum class EventProblemKind {
  NoKvp,                       // the event states no KVP
  KvpAboveTables,              // numbers: kVp, the tables' highest kV
  MeasuredHvl1CuOutside,       // numbers: Cu mm, then the table's lowest and highest Cu (none: an empty table); line
  MeasuredHvl1KvpOutside,      // numbers: kVp, Cu mm, the lowest and highest kVp at that Cu; line
  FilterUnknown,               // a filter of unknown material or thickness
  FieldNotScalable,            // a collimated field but no source-to-detector distance
  NoDapField,                  // --field-source dap without DAP, Dose (RP) and d_RP
  NoField,                     // no field at all
  NoReferenceDistanceForSkin,  // tried, definition; noGeometry: the report states no distance at all
  NoTablePlane,                // table plane chosen, no Distance Source to Table Plane
  NoFixedFsd,                  // fixed FSD chosen, none given
  SkinPlaneNotPositive,        // numbers: the FSD
  SkinPlaneBeyondDetector,     // numbers: the FSD, the SID
  FieldNotFinite,              // numbers: the FSD, d_RP and the SID (NaN: none)
  FieldOutOfRange,             // numbers: width, height, the smallest and largest side
  NoDoseRp,                    // the event states no Dose (RP)
  NoReferenceDistanceForDose,  // tried, definition
  CalculatorRefusal,           // the calculator's refusal (outcome)
  NoAirCoefficients,           // detail: the missing file
  NoMediumCoefficients,        // detail: the missing file; medium: the medium's name
  NoMuEnRatio,                 // the spectrum gives no positive, finite mu_en/rho
};

// The rules tried for the distance to the reference point, in order.
enum class ReferenceDistanceTry {
  NoDefinition,               // no reference point definition
  DefinitionNotUnderstood,    // the definition (text) is not understood
  DefinitionWithIsocenter,    // the definition with Distance Source to Isocenter
  DefinitionWithSid,          // the definition with the source-to-detector distance
  DeviceSettings,             // reference_point_distance_cm of the device settings
};

struct EventProblem {
  EventProblemKind kind = EventProblemKind::NoField;
  std::vector<double> numbers = {};
  int line = 0;                   // the device settings entry's line, where one is concerned
  std::string detail = {};        // a file name
  std::string medium = {};        // a medium's name
  std::string definition = {};    // the reference point definition as the report gives it
  std::vector<ReferenceDistanceTry> tried = {};  // after the event's and the plane totals' distance
  bool noGeometry = false;
  std::optional<Outcome> outcome = {};  // CalculatorRefusal
};

// The English of a reason, as the CSV and JSON give it; reasons are joined by "; ".
std::string EventProblemText(const EventProblem& problem);
std::string EventProblemsText(const std::vector<EventProblem>& problems);

// One measured first HVL of a unit: at this tube voltage and copper filtration.
struct MeasuredHvl1 {
  double kvp_kV = 0.0;
  double cu_mm = 0.0;
  double hvl1_mmAl = 0.0;
};

// The measured HVL1 at (kvp, cu), linear in kVp at each tabled copper and then linear in copper
// between the two tabled copper values around it; refused (absent, with the reason) outside the
// table. The table need not be sorted.
struct Hvl1Lookup {
  std::optional<double> hvl1_mmAl;
  std::string refusal;
  std::optional<EventProblem> problem;  // the refusal as a value (without the entry's line)
};
Hvl1Lookup MeasuredHvl1At(const std::vector<MeasuredHvl1>& table, double kvp_kV, double cu_mm);

// What the report does not say about the tube. Absent: the next source in line.
struct TubeSettings {
  std::optional<double> targetAngle_deg;
  std::optional<double> inherentAl_mm;
  std::optional<std::int16_t> waveform;  // 1 constant potential, 2 three-phase 12-peak, 3 single-phase
  std::optional<double> tableTransmission;
  // Measured HVL1 of the unit: each event's added aluminium is then found from its HVL1.
  std::vector<MeasuredHvl1> hvl1Table;
};

struct FieldSize_cm {
  double width_cm = 0.0;
  double height_cm = 0.0;
};

// The geometry of a unit whose reports leave it out (a mini C-arm without SID, a radiography room
// without any distance). Absent: the report's, else none.
struct FixedGeometry {
  std::optional<double> sid_cm;
  std::optional<double> referencePointDistance_cm;
  std::optional<double> skinPlaneFsd_cm;  // the skin plane for the device's events, in place of the reference point
  std::optional<FieldSize_cm> defaultField;
  std::optional<double> shutterPlane_cm;  // where the private shutter positions are given (default 100 cm)
};

// Where the table and the patient are for the skin-dose map. Absent: the defaults of ReportSkinMap.h.
struct TableAxis {
  int tableAxis = 0;  // 0 lateral, 1 longitudinal, 2 height: the table position read along this patient axis
  int sign = 1;
};
struct TableGeometry {
  // Patient x, y and z in turn: which table position moves the patient along it, and with which sign.
  std::optional<std::array<TableAxis, 3>> axes;
  std::optional<double> offset_cm;                // the patient's midline beside the first isocentre (x, cm)
  std::optional<double> topBelowIsocentre_cm;     // the table top's upper face below the first isocentre
  std::optional<double> topAl_mm, padAl_mm;       // aluminium equivalents of the table top and the pad
};
// "+longitudinal +lateral -height" (the default, kDicomTableAxes), or another order and signs of the three names,
// separated by blanks or commas; absent when the text is not such a list.
std::optional<std::array<TableAxis, 3>> ParseTableAxes(const std::string& text);
std::string TableAxesText(const std::array<TableAxis, 3>& axes);

// One entry of the device settings file: keyed by the Device Observer UID, or by manufacturer and
// model (compared without regard to case and surrounding blanks).
struct DeviceEntry {
  std::string observerUid;
  std::string manufacturer;
  std::string model;
  TubeSettings tube;
  FixedGeometry geometry;
  TableGeometry table;
  int line = 0;  // where the entry starts in its file
};

struct DeviceSettingsFile {
  std::vector<DeviceEntry> entries;
  std::string error;  // "<file>:<line>: <cause>"
  bool ok() const { return error.empty(); }
};

// The file, one block per device:
//   [device]
//   observer_uid = 1.2.840.99.1        (or: manufacturer = ... and model = ...)
//   target_angle_deg = 10
//   inherent_al_mm = 3.5
//   waveform = 1
//   table_transmission = 0.8
//   sid_cm = 45                        (the geometry the reports leave out)
//   reference_point_distance_cm = 30
//   skin_plane_fsd_cm = 100
//   default_field_cm = 20x25           (W x H, or one side)
//   shutter_plane_cm = 100
//   hvl1_mm_al = 70:0:2.9, 90:0:3.8, 70:0.1:4.1, 90:0.1:5.2   (kVp:Cu mm:HVL1 mm Al, measured)
//   table_axes = +longitudinal +lateral -height   (the skin-dose map: table positions onto x, y, z)
//   table_offset_cm = 0
//   table_top_below_isocentre_cm = 14
//   table_al_mm = 1.0
//   pad_al_mm = 0.5
// Blank lines and lines starting with '#' are skipped; numbers use a decimal point.
DeviceSettingsFile ParseDeviceSettings(const std::string& text, const std::string& fileName);
DeviceSettingsFile ReadDeviceSettings(const std::string& path);

// The entry for a device: the first with its observer UID, else the first with its manufacturer and
// model; nullptr when none matches.
const DeviceEntry* FindDevice(const std::vector<DeviceEntry>& entries, const Device& device);

// Which field an event is computed with (--field-source): auto takes the collimated field when
// DAP / Dose (RP) agrees with it (or cannot check it), else the field from DAP / Dose (RP), else
// the default field; the other two take only the field they name, else the default field.
enum class FieldChoice { Auto, Collimation, Dap };
const char* FieldChoiceName(FieldChoice choice);  // "auto", "collimation", "dap"

// The user's options for a whole run.
struct DoseReportSettings {
  SkinPlane skinPlane = SkinPlane::ReferencePoint;
  double patientSupportOffset_cm = 0.0;  // table plane option: the skin lies this far beyond the table plane
  std::optional<double> fixedFsd_cm;     // fixed FSD option
  // The window's defaults unless the user gives others (DefaultDoseReportSettings fills them).
  double targetAngle_deg = 0.0;
  double inherentAl_mm = 0.0;
  std::int16_t waveform = 1;
  // The user's factor for the table and pad, for every event (--table-transmission); absent: the
  // central ray's through the modelled table where the event's beam direction is known
  // (ModelTableTransmission), else 1 (not accounted for).
  std::optional<double> tableTransmission;
  // The field at the skin for events that state none (none: such events are not computed).
  std::optional<FieldSize_cm> defaultField;
  FieldChoice fieldChoice = FieldChoice::Auto;
  // The collimated (or shutter) field at the reference point and DAP / Dose (RP) contradict each
  // other when their areas differ by more than this factor.
  double fieldConsistencyFactor = 2.0;
  std::vector<DeviceEntry> devices;
};

// Which rule gave a value; each rule also leaves a flag. None: no rule did.
enum class ReferenceDistanceSource {
  None,
  Event,                   // the event's Distance Source to Reference Point
  PlaneTotals,             // the one in the accumulated dose data of the event's plane
  IsocenterDefinition,     // the definition (code or text) applied to the isocentre distance
  InputSurfaceDefinition,  // the definition applied to the source-to-detector distance
  FocusDefinition,         // a definition text that states the distance from the focus
  DeviceSettings,          // reference_point_distance_cm
};
enum class SidSource { None, Event, FinalDistance, DeviceSettings };
// Where an event's table transmission came from: none (1, the table not accounted for), the
// option, the device's table_transmission, or the modelled table along the central ray
// (ModelTableTransmission in ReportSkinMap.h; 1 where the central ray misses the table).
enum class TableTransmissionSource { None, Option, DeviceSettings, TableModel };
enum class FieldOrigin { None, Collimation, Shutters, Dap, DefaultField, DeviceDefaultField };
// The column texts: "" for None, else e.g. "event", "plane_totals", "final_distance", "dap".
const char* SourceName(ReferenceDistanceSource source);
const char* SourceName(SidSource source);
const char* SourceName(FieldOrigin origin);

// The beam of one event at the skin, in the calculator's terms, with the dose geometry.
struct ResolvedEvent {
  // The beam the calculator computes (Beam.h), each setting put in through its box: the report's
  // kVp and added filters, the tube settings it does not carry, the FSD (Text9) and the W x H field
  // at the skin; FID (Text8) the source-to-detector distance, not below the FSD, and no subject
  // thickness, so the plausibility check has nothing to refuse; the incident air kerma (mGy) and the
  // unit's measured HVL1 at the event's kVp and copper, for which the added aluminium is found. What
  // the event does not give stays 0 (no kVp, no FSD, a 0 x 0 field), and beamComplete is false.
  Beam beam;
  // The inherent filtration as the device entry or the options gave it, mm, as the outputs show it
  // (the beam holds its product with 0.1 in cm).
  double inherentAl_mm = 0.0;
  SkinPlane skinPlane = SkinPlane::ReferencePoint;
  std::optional<double> sid_cm;
  std::optional<double> dRp_cm;
  ReferenceDistanceSource dRpSource = ReferenceDistanceSource::None;
  SidSource sidSource = SidSource::None;
  FieldOrigin fieldSource = FieldOrigin::None;
  std::optional<double> doseRp_Gy;
  double tableTransmission = 1.0;
  TableTransmissionSource tableTransmissionSource = TableTransmissionSource::None;
  // Dose (RP) x (d_RP / FSD)^2 x table transmission: the air kerma free in air at the skin, without
  // backscatter (the beam's airKerma_mGy is 1000 times it).
  std::optional<double> incidentAirKerma_Gy;
  bool beamComplete = false;  // every beam value is known and in range: the physics can run
  std::vector<Flag> flags;    // what the resolution assumed (e.g. a derived d_RP, the default field)
  std::string error;          // why the event is not (fully) computed; empty when it is
  std::vector<EventProblem> problems;  // the same reasons as values
};

ResolvedEvent ResolveEvent(const IrradiationEvent& event, const Device& device, const DoseReportSettings& settings);

// The calculator's results for a resolved beam (EventPhysics.h).
struct BeamPhysics {
  std::optional<double> hvl1_mmAl;
  std::optional<double> centralBsf;
  std::optional<double> skinAirMuenRatio;
  // The incident air kerma x BSF x skin-air ratio; absent without an air kerma or the ratio.
  std::optional<double> entranceSkinDose_Gy;
  std::string error;  // the calculator's refusal, or why the skin dose is absent
  // The divergent-beam (point-source) BSF when the data folder has its table; and the BSF the
  // entrance skin dose used: "design" (centralBsf) or "point-source".
  std::optional<double> centralBsfPointSource;
  std::string bsfMethod = "design";
  // The incident air kerma x BSF (ICRU 74's entrance-surface air kerma); absent without an air kerma.
  std::optional<double> entranceSurfaceAirKerma_Gy;
  std::vector<Flag> flags;  // what the physics assumed: bsf_method_fallback with its reason
  // With a measured HVL1: the added aluminium found for it, in place of the report's.
  std::optional<double> addedAlForHvl1_mm;
  std::string medium = "skin-icrp";  // the medium of the skin-air ratio and the entrance skin dose
  std::vector<EventProblem> problems;  // the error as values
};

// What a calculator is asked for beyond the figures of the tables (BeamPhysics).
struct CalculationRequest {
  // The calculation itself: the spectrum and its skin-dose weights, by which the skin-dose map
  // weighs the relative BSF and the table's transmission of the event.
  bool calculation = false;
  // The relative BSF distribution over the event's field at the skin, by this map method.
  std::optional<MapMethod> distribution = std::nullopt;
};

// The calculator's whole result for one resolved beam: the figures, and what was asked for, where
// the beam was calculated.
struct EventCalculation {
  BeamPhysics physics;
  std::shared_ptr<const BeamCalculation> calculation = nullptr;
  std::shared_ptr<const RelBsfMapArray> distribution = nullptr;
  Outcome distributionOutcome = {};  // why a distribution asked for is absent
};

struct EventResult {
  IrradiationEvent event;
  ResolvedEvent beam;
  BeamPhysics physics;
  // At the event's field centre on the skin (from the physics).
  std::optional<double> entranceSkinDose_Gy;
  std::string error;  // the resolution's and the calculator's reasons together; empty: computed
  std::vector<EventProblem> problems = {};  // the same reasons as values
  // What the calculator was asked for beyond the figures (ComputeReport's request), where it gave it.
  std::shared_ptr<const BeamCalculation> calculation = nullptr;
  std::shared_ptr<const RelBsfMapArray> distribution = nullptr;
  bool computed() const { return error.empty(); }
};

// Joins the event, its resolution and the physics; the error says every reason the row lacks a
// number.
EventResult CompleteEvent(const IrradiationEvent& event, const ResolvedEvent& beam, const BeamPhysics& physics);

struct DoseTotals {
  std::optional<Plane> plane;  // absent: the whole report
  int events = 0;
  int computed = 0;
  double doseRp_Gy = 0.0;  // the events' Dose (RP), where given
  double dap_Gym2 = 0.0;
  // The sum of the entrance skin doses of the `withSkinDose` events that have one, absent when none
  // has: as if every field hit the same skin spot. Only when every event has one
  // (SumCoversEveryEvent) is it an upper bound of the peak skin dose; over some it bounds nothing.
  int withSkinDose = 0;
  std::optional<double> entranceSkinDoseSum_Gy;
  bool SumCoversEveryEvent() const { return entranceSkinDoseSum_Gy && withSkinDose == events; }
  // The report's own accumulated totals (TID 10002) for the plane, where it states them.
  std::optional<double> reportedDoseRpTotal_Gy;
  std::optional<double> reportedDapTotal_Gym2;
};

// One entry per acquisition plane met, in the order single, A, B, unknown, then the whole report.
std::vector<DoseTotals> SumEvents(const DoseReport& report, const std::vector<EventResult>& results);

// The physics of one resolved beam, with what the request asks for; called only for beams with
// beamComplete.
using BeamCalculator = std::function<EventCalculation(const ResolvedEvent&, const CalculationRequest&)>;

struct ReportResult {
  DoseReport report;
  std::vector<EventResult> events;  // one per event, in the report's order
  std::vector<DoseTotals> totals;   // SumEvents
  int notComputed() const;
};

// Resolves every event, runs the calculator on the complete beams (with `request`: each event
// result keeps what it asks for), and sums the results.
ReportResult ComputeReport(DoseReport report, const DoseReportSettings& settings, const BeamCalculator& calculator,
                           const CalculationRequest& request = {});

}  // namespace dbsf::rdsr
