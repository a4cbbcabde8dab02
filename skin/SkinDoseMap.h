// The skin-dose map of a procedure: each irradiation event's field projected onto a patient model,
// with the backscatter varying over the field.
//
// Pipeline. Each event's geometry (the positioner angles, the isocentre in patient coordinates, the
// focus-isocentre distance, the collimated field) places its focus and its field pyramid
// (EventGeometry). A patient model (PatientModel: the table-top sheet `plane`, or an elliptic
// cylinder lying on the table) gives a grid of skin points with their outward normals. A point
// takes dose from an event when it lies inside the event's pyramid and faces the focus (on these
// convex models, the first surface the ray meets). Its dose is
//   D = Dose(RP) x (d_RP / d)^2 x T x BSF_centre x relative BSF x (mu_en/rho)skin/air,
// d the focus-point distance, T the transmission of the table top and pad (aluminium equivalents)
// for the event's own skin-dose spectrum along the ray's real path (a path 1/cos(theta) times the
// slab thickness), only for rays that cross the table; the relative BSF is the exact
// corner-rectangle distribution of the event's field at the skin (physics/ExactDistribution.h),
// read at the point's place in the field. The map keeps the sum over the events, the peak and its
// place, and each event's share at the peak.
//
// Patient coordinates, cm: x to the patient's left, y towards the head, z anterior, the origin at
// the isocentre of the first event. Angles follow DICOM (PS3.3, C.8.7.5): the primary angle is
// positive towards the patient's left (LAO), the secondary positive towards the head (cranial); both
// name where the image receptor is, so 0/0 is the beam from posterior to anterior with the source
// below the table, and at LAO 90 the beam enters the patient's right side.
//
// The table's own angles (DICOM's Table Head Tilt, Horizontal Rotation and Cradle Tilt Angle) turn
// the table, and the patient lying on it, about the event's isocentre; the beam stays where the
// positioner puts it in the room. The map is drawn on the patient, so each event's beam is turned
// the other way into patient coordinates (TableRotation), where the table top stays the plane below
// the patient. The collimator's rotation is not in the dose report, so a field's sides stay along
// the positioner's axes.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DataTables.h"

namespace dbsf::skin {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

enum class Phantom { Plane, Cylinder };
const char* PhantomName(Phantom phantom);  // "plane", "cylinder"
std::optional<Phantom> PhantomByName(std::string_view name);

// The trunk of an adult as an elliptic cylinder: the MIRD adult phantom's trunk (Snyder et al.,
// MIRD Pamphlet No. 5, 1969: 40 cm wide, 20 cm thick, for 70 kg and 174 cm), its cross-section
// scaled by mass / height (the volume per unit length) at the same width-to-thickness ratio.
struct TrunkSize {
  double width_cm = 40;
  double thickness_cm = 20;
};
TrunkSize TrunkSizeOf(double height_cm, double mass_kg);
// The adult of ICRP Publication 89 (2002), reference male: 176 cm, 73 kg.
inline constexpr double kDefaultPatientHeight_cm = 176;
inline constexpr double kDefaultPatientMass_kg = 73;

// The table and pad the patient lies on, as aluminium equivalents for the transmission. No
// published measurement of interventional carbon-fibre table tops or pads was found to take them
// from: the table top's 1 mm Al is the most some regulations allow a table surface (e.g. Quebec,
// CQLR c. L-0.2, r. 1, s. 157: 1 mm Al at 100 kV with the tube above the table), the pad's 0.5 mm
// Al an assumption. Where the defaults come from, as the outputs name it:
inline constexpr const char* kTableAlSource =
    "assumed: 1 mm Al is the most some regulations allow a table surface at 100 kV, the pad's is a guess; "
    "no published measurement of interventional tables or pads was found; set table_al_mm and pad_al_mm per device";
struct TableModel {
  double topAl_mm = 1.0;   // carbon-fibre table top (see kTableAlSource)
  double padAl_mm = 0.5;   // foam pad (see kTableAlSource)
  double halfWidth_cm = 25;  // rays crossing z = top within |x| <= halfWidth cross the table
};

struct PatientModel {
  Phantom phantom = Phantom::Plane;
  double height_cm = kDefaultPatientHeight_cm;
  double width_cm = 40;      // cylinder: the ellipse's full width (x)
  double thickness_cm = 20;  // cylinder: its full thickness (z)
  double tableTopZ_cm = -14;  // the table top's upper face; the pad lies on it, the patient on the pad
  double padThickness_cm = 4;
  double headTopY_cm = 49;    // y of the top of the head
  double sheetWidth_cm = 60, sheetLength_cm = 200;  // plane: the sheet, centred on the patient's middle
};

// The region of a skin point: the side it faces by its outward normal, and its level by its height
// below the top of the head, after the body-segment proportions of Drillis and Contini (1966) as
// given by Winter (Biomechanics and Motor Control of Human Movement, 4th ed., 2009, fig. 4.1):
// shoulder at 0.818 H from the floor, elbow (about the waist) 0.630 H, hip joint 0.530 H, and
// 0.480 H taken for the crotch. A value, so that each front end names it in its own language.
enum class Side { Posterior, Anterior, Left, Right };
enum class BodyLevel { Head, Chest, Abdomen, Pelvis, Legs };
struct SkinRegion {
  Side side = Side::Posterior;
  BodyLevel level = BodyLevel::Chest;
  bool operator==(const SkinRegion&) const = default;
};
SkinRegion RegionOf(const PatientModel& patient, Vec3 position, Vec3 normal);
const char* SideName(Side side);        // "posterior", "anterior", "left", "right"
const char* LevelName(BodyLevel level);  // "head", "chest", "abdomen", "pelvis", "legs"
// The outputs' name of a region: side and level ("posterior chest"); empty for none (a map with
// no event placed has no peak).
std::string RegionName(const std::optional<SkinRegion>& region);

// One irradiation event as the map needs it.
struct SkinEvent {
  std::string name;  // how the outputs name it (its UID or its number)
  Vec3 isocentre;    // patient coordinates, cm
  double primary_deg = 0, secondary_deg = 0;
  // DICOM (PS3.3, C.8.19.6.11): head tilt positive with the head of the table up; horizontal
  // rotation positive clockwise seen from above the table; cradle tilt positive with the table's
  // left side up. 0: the table level and along the room's axes.
  double tableHeadTilt_deg = 0, tableHorizontalRotation_deg = 0, tableCradleTilt_deg = 0;
  double sourceToIsocentre_cm = 0;
  // The collimated field: width along the primary axis (x at 0/0), height along the secondary
  // (y at 0/0), at fieldDistance_cm from the focus.
  double fieldWidth_cm = 0, fieldHeight_cm = 0, fieldDistance_cm = 0;
  double doseRP_Gy = 0;
  double sourceToRP_cm = 0;
  double centralBsf = 0;    // at the field centre, for the event's FSD
  double skinAirRatio = 0;  // (mu_en/rho)skin/air of the beam
  // The beam's skin-dose weights over the energy bins (CentralBsfResult), for the relative BSF and T.
  BinArray doseWeight{};
  double tubeVoltage = 0;
  int topGridIndex = 0;
};

// Why an event adds nothing to the map: the map's own checks of the event (UnusableBecause), then
// those of the dose report that made the events (rdsr::SkinMapOfReport).
enum class SkipReason {
  NoPositionerAngles,
  NoTablePosition,
  NoUsableTableAngles,
  NoSourceToIsocentre,      // not a positive, finite distance
  NoUsableField,
  NoDoseRp,
  NoSourceToReference,
  NoBsfOrSkinAirRatio,
  NotComputed,              // the event has no number; the detail says why
  NoDistanceSourceToIsocenter,  // the report gives none
  NoAirCoefficients,        // no skin/air ratio: the data folder has no air coefficients
  NoSpectrum,
};
// The English of a reason, as the outputs write it.
const char* SkipReasonText(SkipReason reason);

// Why an event cannot be placed (nullopt: it can).
std::optional<SkipReason> UnusableBecause(const SkinEvent& event);

// Where an event's beam is: the focus, the axis from focus to receptor, the field's axes.
struct EventGeometry {
  Vec3 source, axis, across, along;  // across: the field's width direction; along: its height
  double tanHalfWidth = 0, tanHalfHeight = 0;  // half side / distance
};
EventGeometry GeometryOf(const SkinEvent& event);

// The table's turn, as the room's image of the patient's axes: columns x, y, z of
// Rz(-rotation) Rx(head tilt) Ry(cradle tilt), the horizontal rotation first, then the head tilt
// about the turned table's left-right axis, then the cradle tilt about its long axis. A room vector
// v is R^T v in patient coordinates.
struct Rotation {
  Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  Vec3 ToPatient(Vec3 room) const { return {Dot(x, room), Dot(y, room), Dot(z, room)}; }
};
Rotation TableRotation(double headTilt_deg, double horizontalRotation_deg, double cradleTilt_deg);

struct SkinMapSettings {
  double grid_mm = 5;
  // Worker threads for the sums (0: all cores). The map is the same, byte for byte, for any count:
  // each point's dose is summed over the events in their order by one thread.
  unsigned threads = 0;
};

// Each event's share at the peak point.
struct Contribution {
  std::size_t event = 0;  // index into the events given
  double dose_Gy = 0;
  double share = 0;  // of the peak dose
};

struct SkippedEvent {
  std::size_t event = 0;
  SkipReason reason = SkipReason::NoUsableField;
  std::string detail = {};  // NotComputed: the event's own reasons, in English
};
// The English of a skipped event's reason with its detail ("not computed: ...").
std::string SkippedText(const SkippedEvent& skipped);

struct SkinMap {
  Phantom phantom = Phantom::Plane;
  double grid_mm = 5;
  // Columns: x (plane) or the arc length around the cylinder from the posterior midline towards the
  // patient's left (cylinder), cm; rows: y, cm. dose_Gy is row-major (row = y index).
  std::vector<double> column_cm, row_cm;
  std::vector<double> dose_Gy;
  std::vector<Vec3> position, normal;  // of each point, in the same order
  std::size_t Columns() const { return column_cm.size(); }
  std::size_t Rows() const { return row_cm.size(); }
  double At(std::size_t row, std::size_t column) const { return dose_Gy[row * Columns() + column]; }

  double peak_Gy = 0;
  std::size_t peakIndex = 0;
  std::optional<SkinRegion> peakRegion;  // none when no skin point was laid out or no event placed
  std::vector<Contribution> peakContributions;  // largest first, events that add to the peak
  std::vector<double> centralTransmission;      // per event: T of its central ray (1: misses the table)
  std::size_t eventsUsed = 0;
  std::vector<SkippedEvent> skipped;
};

// The skin points of the model (positions and normals), rows along y and columns as in SkinMap.
void LayOutSkin(const PatientModel& patient, double grid_mm, SkinMap& map);

// The map of a procedure. Events that cannot be placed add nothing and are listed in `skipped`.
SkinMap ComputeSkinDoseMap(const PatientModel& patient, const TableModel& table, const std::vector<SkinEvent>& events,
                           const SkinMapSettings& settings, const DataTables& tables);

// The same sums by the straightforward loop (every point, every event, the relative BSF and T formed
// afresh for each): the reference against which ComputeSkinDoseMap is tested and timed.
SkinMap ComputeSkinDoseMapDirect(const PatientModel& patient, const TableModel& table,
                                 const std::vector<SkinEvent>& events, const SkinMapSettings& settings,
                                 const DataTables& tables);

// The central ray of an event through the table: its path factor (1 / cos of its angle to the
// table's normal) where it crosses the table top on its way from the focus to the patient, and the
// transmission of the table top and pad along it for the event's own spectrum (1 where it misses
// the table). The map's per-event central-ray T and the dose report's per-event rows both take it.
struct CentralRay {
  std::optional<double> pathFactor;
  double transmission = 1;
};
CentralRay CentralRayThroughTable(const PatientModel& patient, const TableModel& table, const SkinEvent& event,
                                  const DataTables& tables);

// The transmission of the table top and pad for a beam's skin-dose weights along a path `pathFactor`
// times their thickness: sum w_i exp(-mu_Al,i t L) / sum w_i.
double TableTransmission(const BinArray& doseWeight, double tubeVoltage, const TableModel& table, double pathFactor,
                         const DataTables& tables);

}  // namespace dbsf::skin
