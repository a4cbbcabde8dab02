// Reading an X-Ray Radiation Dose SR (projection X-ray: fluoroscopy, interventional, radiography).
//
// ReadDoseReport checks the file cheaply before it loads it (size, the "DICM" magic at byte 128,
// then the file meta header alone: an SR of the dose-report class), walks the file's encoding (its
// nesting, and where each top-level content item lies), loads it with DCMTK one top-level content
// item at a time where it can (else whole), and reads the document tree tolerantly: invalid content
// item values, content item errors and unknown or missing relationship types are accepted, and
// what DCMTK had to tolerate is kept in DoseReport::tolerated. The tree is then walked into plain values: the device, the accumulated
// dose per acquisition plane, and every irradiation event with its tube voltage, filters, field,
// distances, reference point and doses. Every number's UCUM unit is checked and converted to the
// units in the member names; a missing or unexpected unit, or a value the conversion takes beyond
// the range of numbers, leaves the value out, with a flag: every number given is finite. The
// reader also derives what the skin-dose computation needs and cannot take from the report as it
// stands (filters summed per material, the field as width and height), flagging each case where a
// vendor's way of writing it needed an assumption. Nothing here knows any physics or any window.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbsf::rdsr {

// What a flag says, as a value: each code once, with the stable name the CSV and the JSON write.
// A new code is one line here (and its description in each front end's language).
#define DBSF_RDSR_FLAG_CODES(X) \
  X(DRpDerived, "d_rp_derived") \
  X(DRpFromDefinition, "d_rp_from_definition") \
  X(DRpFromDevice, "d_rp_from_device") \
  X(DRpFromPlaneTotals, "d_rp_from_plane_totals") \
  X(DefaultField, "default_field") \
  X(DeviceFromEquipmentModule, "device_from_equipment_module") \
  X(DeviceSettings, "device_settings") \
  X(EmptyText, "empty_text") \
  X(FieldAreaZero, "field_area_zero") \
  X(FieldContradictsDap, "field_contradicts_dap") \
  X(FieldFromArea, "field_from_area") \
  X(FieldFromDap, "field_from_dap") \
  X(FieldFromShutters, "field_from_shutters") \
  X(FieldSideZero, "field_side_zero") \
  X(FilterMaterialUnknown, "filter_material_unknown") \
  X(FilterOneThickness, "filter_one_thickness") \
  X(FilterRange, "filter_range") \
  X(FilterThicknessMissing, "filter_thickness_missing") \
  X(FilterThicknessNegative, "filter_thickness_negative") \
  X(FilterRangeReversed, "filter_range_reversed") \
  X(FiltersAdded, "filters_added") \
  X(FiltersOutOfRange, "filters_out_of_range") \
  X(FsdFromDevice, "fsd_from_device") \
  X(KvpZero, "kvp_zero") \
  X(NoField, "no_field") \
  X(NotANumber, "not_a_number") \
  X(PlaneMissing, "plane_missing") \
  X(ReferencePointAsText, "reference_point_as_text") \
  X(ReferencePointFromTotals, "reference_point_from_totals") \
  X(RelationshipTypeMissing, "relationship_type_missing") \
  X(RepeatedValues, "repeated_values") \
  X(ShuttersContradictDap, "shutters_contradict_dap") \
  X(ShuttersUnchecked, "shutters_unchecked") \
  X(SidFinal, "sid_final") \
  X(SidFromDevice, "sid_from_device") \
  X(UcumSchemeMisspelt, "ucum_scheme_misspelt") \
  X(UnitMissing, "unit_missing") \
  X(UnitSchemeUnexpected, "unit_scheme_unexpected") \
  X(UnitSpelling, "unit_spelling") \
  X(UnitUnexpected, "unit_unexpected") \
  X(ValueMissing, "value_missing") \
  X(ValueOutOfRange, "value_out_of_range") \
  X(ValueUnreadable, "value_unreadable") \
  X(TextNotUtf8, "text_not_utf8") \
  X(EventNested, "event_nested") \
  X(DuplicateEventUid, "duplicate_event_uid") \
  X(CharacterSetNotConverted, "character_set_not_converted") \
  X(BsfMethodFallback, "bsf_method_fallback") \
  X(MeasuredHvl1, "measured_hvl1") \
  X(TableTransmissionModelled, "table_transmission_modelled")

enum class FlagCode {
#define DBSF_RDSR_FLAG_ENUMERATOR(code, name) code,
  DBSF_RDSR_FLAG_CODES(DBSF_RDSR_FLAG_ENUMERATOR)
#undef DBSF_RDSR_FLAG_ENUMERATOR
};

// "kvp_zero", "filter_range": the code's stable name.
const char* FlagCodeName(FlagCode code);
// The code of a stable name; none for a name that is no code.
std::optional<FlagCode> FlagCodeByName(std::string_view name);
// Every code, in the order of the list above.
const std::vector<FlagCode>& AllFlagCodes();

// One quirk met while reading an event or deriving from it: its code, and the detail in English
// (what was seen and what was done with it, with the numbers and names of the report).
struct Flag {
  FlagCode code;
  std::string detail;
};
// "code (detail)", or the code alone: how the CSV, the JSON and the English window write a flag.
std::string FlagText(const Flag& flag);
// The flags' texts joined by "; ".
std::string FlagsText(const std::vector<Flag>& flags);
bool HasFlag(const std::vector<Flag>& flags, FlagCode code);
// By the stable name, as an output shows it.
bool HasFlag(const std::vector<Flag>& flags, std::string_view name);

// A hostile report can carry a quirk in each of 100 000 items: of each code an event keeps the
// first kMaximumFlagsOfAKind flags (or, for a flag listing what it saw, details), then one flag
// of the code that counts the rest.
inline constexpr std::size_t kMaximumFlagsOfAKind = 10;
// Keeps the first kMaximumFlagsOfAKind flags of each code in their order and appends, per code
// with more, {code, "N more like it left out"}; linear in the flags.
void CapFlags(std::vector<Flag>& flags);

enum class Plane { Single, A, B, Unknown };
const char* PlaneName(Plane plane);  // "single", "A", "B", "unknown"

enum class FilterMaterial { Aluminium, Copper, Other };

struct XRayFilter {
  std::string type;  // the filter type's code meaning, e.g. "Flat filter"; empty if not given
  FilterMaterial material = FilterMaterial::Other;
  std::string materialText;  // the material code as written: "C-127F9 (SRT) Copper or copper compound"
  std::optional<double> minimum_mm;
  std::optional<double> maximum_mm;
};

// The reference point of Dose (RP). The two defined points lie on the central ray.
enum class ReferencePointDefinition {
  NotGiven,
  FromIsocenter15cm,            // 113860: 15 cm from the isocenter toward the source
  InFrontOfInputSurface30cm,    // 113861: 30 cm in front of the image input surface
  Other,                        // another code or a free text (in referencePointText)
};
const char* ReferencePointName(ReferencePointDefinition definition);

// What a reference point definition says about where the point lies, read from its code or from
// a free text of the same meaning. Real reports word it in many ways: "15cm below BeamIsocenter",
// "15 cm from isocenter toward source", "15cm in Front of Image Input Surface", "530 mm from tube
// focus towards the image receptor". The comparison ignores case and blanks and takes the distance
// in cm or mm.
struct ReferencePointMeaning {
  enum class From { Isocenter, ImageInputSurface, Focus };
  From from = From::Isocenter;
  // Toward the source from the isocentre or the input surface; away from it for the focus.
  double distance_mm = 0.0;
};
std::optional<ReferencePointMeaning> ReferencePointMeaningOf(ReferencePointDefinition definition,
                                                             const std::string& text);

// Collimator shutters as a maker's private "Wedges and Shutters" container gives them: each a
// distance from the beam axis in a plane at a fixed distance from the focus (the device settings
// name the plane; 1 m by default, as the open skin-dose tools read them).
struct Shutters {
  std::optional<double> left_mm, right_mm, top_mm, bottom_mm;
  bool complete() const { return left_mm && right_mm && top_mm && bottom_mm; }
};

struct IrradiationEvent {
  // As read (units converted; absent where the report has no usable value).
  std::string uid;
  std::string dateTime;     // DICOM DT as written, e.g. "20240131101530.123"
  std::string type;         // code meaning, e.g. "Fluoroscopy", "Stationary Acquisition"
  std::string protocol;
  Plane plane = Plane::Unknown;
  std::optional<double> kvp_kV;  // a KVP of 0 is read as no KVP (flag kvp_zero)
  std::vector<XRayFilter> filters;
  // The collimated field in the image-receptor plane.
  std::optional<double> fieldHeight_mm;
  std::optional<double> fieldWidth_mm;
  std::optional<double> fieldArea_m2;
  std::optional<double> sourceToDetector_mm;
  // "Final Distance Source to Detector", a concept under makers' private codes, matched by its
  // meaning; used where Distance Source to Detector is absent.
  std::optional<double> finalSourceToDetector_mm;
  std::optional<double> sourceToIsocenter_mm;
  std::optional<double> sourceToReferencePoint_mm;
  std::optional<double> sourceToTablePlane_mm;
  ReferencePointDefinition referencePoint = ReferencePointDefinition::NotGiven;
  std::string referencePointText;  // the text or code meaning for Other
  std::optional<double> doseRp_Gy;  // reference air kerma at the reference point, free in air
  std::optional<double> dap_Gym2;
  std::optional<Shutters> shutters;  // absent: no shutter container
  // Geometry (TID 10003A): the positioner's angles (DICOM: primary RAO -, LAO +; secondary caudal -,
  // cranial +; both naming where the image receptor is), the table's positions and angles on the
  // maker's axes, and the patient's position on the table, as given.
  std::optional<double> primaryAngle_deg;
  std::optional<double> secondaryAngle_deg;
  std::optional<double> tableLongitudinal_mm;
  std::optional<double> tableLateral_mm;
  std::optional<double> tableHeight_mm;
  std::optional<double> tableHeadTilt_deg;
  std::optional<double> tableHorizontalRotation_deg;
  std::optional<double> tableCradleTilt_deg;
  std::string patientTableRelationship;    // code meaning, e.g. "headfirst"
  std::string patientOrientation;          // e.g. "recumbent"
  std::string patientOrientationModifier;  // e.g. "supine"
  // The Distance Source to Reference Point that the accumulated dose data of the event's plane
  // state (a mini C-arm writes it only there); set on reading.
  std::optional<double> planeSourceToReferencePoint_mm;

  // Derived on reading.
  double addedAl_mm = 0.0;  // all aluminium filters, each at the mean of its minimum and maximum
  double addedCu_mm = 0.0;
  bool filtersUsable = true;  // false: a filter of another material or without a thickness, or sums
                              // beyond the range of numbers (then 0)
  // The field in the receptor plane as width x height: the given ones, else the side of the
  // square of the given area. Absent: no usable field.
  std::optional<double> receptorFieldWidth_mm;
  std::optional<double> receptorFieldHeight_mm;
  // The detector's field (a maker's "Detector Field Size" in X and Y, in the receptor plane): only
  // its shape is used, for a field from DAP / Dose (RP).
  std::optional<double> detectorFieldWidth_mm;
  std::optional<double> detectorFieldHeight_mm;

  std::vector<Flag> flags;
  int number = 0;  // 1-based position among the report's events, for messages
  int duplicateOf = 0;  // the number of an earlier event with the same UID (flag duplicate_event_uid); 0: none
};

// Accumulated X-ray dose data of one acquisition plane, as the report states them.
struct AccumulatedDose {
  Plane plane = Plane::Unknown;
  std::optional<double> doseRpTotal_Gy;
  std::optional<double> dapTotal_Gym2;
  ReferencePointDefinition referencePoint = ReferencePointDefinition::NotGiven;
  std::string referencePointText;
  std::vector<Flag> flags;
  std::optional<double> sourceToReferencePoint_mm;
};

struct Device {
  std::string manufacturer;
  std::string model;
  std::string observerUid;  // Device Observer UID; empty when the report has none
  std::string serialNumber;
};

struct DoseReport {
  std::string file;
  std::string sopInstanceUid;
  Device device;
  std::vector<AccumulatedDose> accumulated;
  std::vector<IrradiationEvent> events;
  // The patient as the Patient Study module gives them: Patient's Size (0010,1020, m) and
  // Patient's Weight (0010,1030, kg); absent when not given, 0 (DICOM's "unknown" in practice) or
  // not a plausible adult or child (0.3..2.5 m, 1..400 kg).
  std::optional<double> patientSize_m, patientWeight_kg;
  // What the tolerant reading accepted that a strict reading refuses, in DCMTK's words, without
  // repeats and at most the first 20; empty for a report that follows the standard.
  std::vector<std::string> tolerated;
  std::vector<Flag> flags;  // report-wide quirks (e.g. device taken from the equipment module)
};

struct ReadResult {
  std::optional<DoseReport> report;
  std::string error;  // "<file>: <cause>" when the file is not a readable dose report
  bool stopped = false;  // the caller's keepGoing said no: error is "<file>: reading stopped"
  bool ok() const { return report.has_value(); }
};

// Asked by the calling thread about every 0.1 s while a report is read (the reading itself runs on
// a thread of its own, see ReadDoseReport); false stops the read at its next check: during the walk
// of the file before DCMTK reads it, and between the content items (or parts of one) that DCMTK
// reads one at a time. Where a file must be read whole (deflated, big-endian, damaged, with
// references between items), also after its load and after its document tree is built, which are
// not interrupted inside.
using KeepGoing = std::function<bool()>;

// Files above this size are refused before loading: a dose report of thousands of events is a few
// megabytes. (A report read item by item takes about twice its size in memory; one read whole, some
// twenty-five times.)
inline constexpr long long kMaximumReportBytes = 256LL * 1024 * 1024;

// Files whose sequences of items nest deeper than this are refused before DCMTK, which reads them
// by recursion, sees them: real reports nest fewer than ten levels, a hostile one thousands.
inline constexpr int kMaximumReportNesting = 200;

// Reads one report (on a thread of its own, whose stack is sized for the nesting above). Calls from several threads are safe and run one after another. DCMTK's log
// messages are kept from stderr for good: during a read they are collected, at other times dropped.
// With keepGoing (see KeepGoing), a read the caller stops ends with ReadResult::stopped.
ReadResult ReadDoseReport(const std::string& path, const KeepGoing& keepGoing = {});

// The derivations the reader applies to each event, exposed for tests and for reports built in
// memory: the filter sums (addedAl_mm, addedCu_mm, filtersUsable) and the receptor field, with
// their flags appended to event.flags.
void DeriveFiltration(IrradiationEvent& event);
void DeriveReceptorField(IrradiationEvent& event);

}  // namespace dbsf::rdsr
