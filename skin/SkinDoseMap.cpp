#include "SkinDoseMap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "CentralBsf.h"
#include "Distribution.h"
#include "ExactDistribution.h"
#include "WorkPool.h"

namespace dbsf::skin {

namespace {

constexpr double kDegree = std::numbers::pi / 180;

// The dose law of one point from one event, written once for both loops.
double PointDose(const SkinEvent& e, double distance2_cm2, double transmission, double relativePercent) {
  const double inverseSquare = e.sourceToRP_cm * e.sourceToRP_cm / distance2_cm2;
  return e.doseRP_Gy * inverseSquare * transmission * e.centralBsf * (relativePercent / 100) * e.skinAirRatio;
}

// Where the point stands in the event's field: inside the pyramid and facing the focus, with its
// fractions of the half sides (0 at the axis, 1 at the edge), its squared distance from the focus
// and the ray from the focus.
struct InField {
  bool hit = false;
  double fu = 0, fv = 0;
  double distance2 = 0;
  Vec3 ray;
};
InField Locate(const EventGeometry& g, Vec3 p, Vec3 n) {
  InField f;
  const Vec3 q = p - g.source;
  if (!(Dot(q, n) < 0)) return f;  // the skin turns away from the focus
  const double t = Dot(q, g.axis);
  if (!(t > 0)) return f;
  const double u = Dot(q, g.across), v = Dot(q, g.along);
  const double hu = t * g.tanHalfWidth, hv = t * g.tanHalfHeight;
  if (std::abs(u) > hu || std::abs(v) > hv) return f;
  f.hit = true;
  f.fu = std::abs(u) / hu;
  f.fv = std::abs(v) / hv;
  f.distance2 = Dot(q, q);
  f.ray = q;
  return f;
}

// The path factor through the table (1 / cos of the ray's angle to the table's normal), or absent
// when the ray does not cross the table top.
std::optional<double> TablePath(const PatientModel& patient, const TableModel& table, Vec3 source, Vec3 p) {
  const double top = patient.tableTopZ_cm;
  if (!(source.z < top) || !(p.z > top)) return std::nullopt;
  const Vec3 q = p - source;
  const double s = (top - source.z) / q.z;
  const double x = source.x + s * q.x;
  if (std::abs(x) > table.halfWidth_cm) return std::nullopt;
  return std::sqrt(Dot(q, q)) / q.z;
}

// The ellipse of the cylinder: semi-axes and centre.
struct Ellipse {
  double a = 0, b = 0, zc = 0;
};
Ellipse EllipseOf(const PatientModel& patient) {
  const double b = 0.5 * patient.thickness_cm;
  return {0.5 * patient.width_cm, b, patient.tableTopZ_cm + patient.padThickness_cm + b};
}

// Distance from the focus to the skin along the beam axis: where the field's size at the skin is
// taken for the relative BSF. A central ray that misses the model takes the isocentre distance less
// half the patient's thickness.
double SkinDistanceOnAxis(const PatientModel& patient, const EventGeometry& g, const SkinEvent& e) {
  const double fallback = std::max(1.0, e.sourceToIsocentre_cm - 0.5 * patient.thickness_cm);
  if (patient.phantom == Phantom::Plane) {
    const double z = patient.tableTopZ_cm + patient.padThickness_cm;
    if (!(g.axis.z > 1e-9) || !(g.source.z < z)) return fallback;
    const double t = (z - g.source.z) / g.axis.z;
    return t > 0 ? t : fallback;
  }
  const Ellipse el = EllipseOf(patient);
  // (Sx + t dx)^2 / a^2 + (Sz - zc + t dz)^2 / b^2 = 1, the smaller root.
  const double sx = g.source.x, sz = g.source.z - el.zc, dx = g.axis.x, dz = g.axis.z;
  const double A = dx * dx / (el.a * el.a) + dz * dz / (el.b * el.b);
  const double B = 2 * (sx * dx / (el.a * el.a) + sz * dz / (el.b * el.b));
  const double C = sx * sx / (el.a * el.a) + sz * sz / (el.b * el.b) - 1;
  const double disc = B * B - 4 * A * C;
  if (!(A > 0) || disc < 0) return fallback;
  const double t = (-B - std::sqrt(disc)) / (2 * A);
  return t > 0 ? t : fallback;
}

// The dose-weighted BSF of corner rectangles at every 2 mm of both sides up to 30 cm, per grid
// energy: geometry and table only, so that one set serves every event of a procedure. Beyond 30 cm a
// side reaches past the table's last ring and changes nothing.
class CornerTables {
 public:
  static constexpr double kStep_cm = 0.2;
  static constexpr double kMaxSide_cm = 30;
  static constexpr int kNodes = 151;

  CornerTables(const DataTables& t, int top, double maxSide_cm, unsigned threads) : m_top(std::min(top, kGridCount)) {
    m_nodes = std::min(kNodes, static_cast<int>(std::ceil(std::min(maxSide_cm, kMaxSide_cm) / kStep_cm)) + 2);
    m_values.assign(static_cast<std::size_t>(m_nodes) * m_nodes * (m_top + 1), 0.0);
    std::vector<RingArray> prefix(m_top + 1);
    for (int k = 1; k <= m_top; ++k) {
      prefix[k][0] = 0;
      for (int r = 1; r <= kRingCount; ++r) prefix[k][r] = prefix[k][r - 1] + t.DiffBsf[k][r];
    }
    // Row i fills every node whose larger index is i: the rows share no slot.
    ParallelFor(static_cast<std::size_t>(m_nodes), threads, [&](std::size_t row) {
      const int i = static_cast<int>(row);
      std::vector<double> sums(m_top + 1);
      for (int j = 0; j <= i; ++j) {
        const double a = std::min(i * kStep_cm, kMaxSide_cm), b = std::min(j * kStep_cm, kMaxSide_cm);
        std::fill(sums.begin(), sums.end(), 0.0);
        if (a > 0 && b > 0) {
          const int whole = std::clamp(static_cast<int>(std::floor(10 * b)) - 1, 0, kRingCount);
          const int last = std::clamp(static_cast<int>(std::ceil(10 * std::sqrt(a * a + b * b))) + 1, 0, kRingCount);
          for (int k = 1; k <= m_top; ++k) sums[k] = prefix[k][whole];
          double inside = QuarterDiscInRectangle(0.1 * whole, a, b);
          for (int r = whole + 1; r <= last; ++r) {
            const double next = QuarterDiscInRectangle(0.1 * r, a, b);
            const double outer = 0.1 * r, inner = 0.1 * (r - 1);
            const double share = (next - inside) / (0.25 * std::numbers::pi * (outer * outer - inner * inner));
            inside = next;
            for (int k = 1; k <= m_top; ++k) sums[k] += share * t.DiffBsf[k][r];
          }
        }
        for (int k = 1; k <= m_top; ++k) {
          m_values[Index(k, i, j)] = sums[k];
          m_values[Index(k, j, i)] = sums[k];
        }
      }
    });
  }

  int Top() const { return m_top; }

  // sum_k c_k S_k(a, b), bilinear in both sides between the nodes.
  double Collapsed(const GridArray& c, double a, double b) const {
    const double x = std::min(a, kMaxSide_cm) / kStep_cm, y = std::min(b, kMaxSide_cm) / kStep_cm;
    const int i = std::clamp(static_cast<int>(x), 0, m_nodes - 2), j = std::clamp(static_cast<int>(y), 0, m_nodes - 2);
    const double p = std::clamp(x - i, 0.0, 1.0), q = std::clamp(y - j, 0.0, 1.0);
    double sum = 0;
    for (int k = 1; k <= m_top; ++k) {
      if (c[k] == 0) continue;
      const double v00 = m_values[Index(k, i, j)], v10 = m_values[Index(k, i + 1, j)];
      const double v01 = m_values[Index(k, i, j + 1)], v11 = m_values[Index(k, i + 1, j + 1)];
      sum += c[k] * ((1 - p) * ((1 - q) * v00 + q * v01) + p * ((1 - q) * v10 + q * v11));
    }
    return sum;
  }

 private:
  std::size_t Index(int k, int i, int j) const {
    return (static_cast<std::size_t>(k) * m_nodes + i) * m_nodes + j;
  }
  int m_top;
  int m_nodes = 0;
  std::vector<double> m_values;
};

// Nodes over [0, h]: every 5 mm (or h / 10 for a small field) up to 1 cm inside the edge, then every
// millimetre, where the exact distribution falls fastest.
std::vector<double> FieldNodes(double h) {
  std::vector<double> nodes;
  const double coarse = std::min(0.5, h / 10);
  const double fine = std::min(0.1, h / 10);
  const double edgeBand = std::min(1.0, h);
  for (int i = 0; i * coarse < h - edgeBand - 1e-9; ++i) nodes.push_back(i * coarse);
  const double start = h - edgeBand;
  const int n = static_cast<int>(std::ceil(edgeBand / fine - 1e-9));
  for (int i = 0; i <= n; ++i) nodes.push_back(std::min(h, start + i * fine));
  nodes.erase(std::unique(nodes.begin(), nodes.end(), [](double x, double y) { return std::abs(x - y) < 1e-12; }),
              nodes.end());
  return nodes;
}

// An event ready for its points: the geometry, the relative BSF on the nodes of its field at the
// skin, and the transmission against the path factor.
class PreparedEvent {
 public:
  PreparedEvent(const SkinEvent& e, const PatientModel& patient, const TableModel& table, const CornerTables& corners,
                const DataTables& t)
      : m_event(e), m_patient(patient), m_table(table), m_g(GeometryOf(e)) {
    const double skin = SkinDistanceOnAxis(patient, m_g, e);
    m_hu = m_g.tanHalfWidth * skin;
    m_hv = m_g.tanHalfHeight * skin;
    const GridArray c = GridDoseWeights(e.doseWeight, e.tubeVoltage, t.GridEnergy);
    double C0 = 0;
    for (int k = 1; k <= corners.Top(); ++k) C0 += c[k];
    const auto corner = [&](double a, double b) { return C0 + corners.Collapsed(c, a, b); };
    const auto at = [&](double x, double y) {
      return 0.25 * ((corner(m_hu + x, m_hv + y) + corner(m_hu - x, m_hv - y)) +
                     (corner(m_hu + x, m_hv - y) + corner(m_hu - x, m_hv + y)));
    };
    m_nodesU = FieldNodes(m_hu);
    m_nodesV = FieldNodes(m_hv);
    const double centre = at(0, 0);
    m_rel.resize(m_nodesU.size() * m_nodesV.size());
    for (std::size_t i = 0; i < m_nodesU.size(); ++i) {
      for (std::size_t j = 0; j < m_nodesV.size(); ++j) {
        m_rel[i * m_nodesV.size() + j] = 100 * (at(m_nodesU[i], m_nodesV[j]) / centre);
      }
    }
    for (int n = 0; n < kPathNodes; ++n) {
      m_transmission[n] = TableTransmission(e.doseWeight, e.tubeVoltage, table, 1 + n * kPathStep, t);
    }
    m_tables = &t;
  }

  double DoseAt(Vec3 p, Vec3 n) const {
    const InField f = Locate(m_g, p, n);
    if (!f.hit) return 0;
    const double rel = Relative(f.fu * m_hu, f.fv * m_hv);
    const std::optional<double> path = TablePath(m_patient, m_table, m_g.source, p);
    const double T = path ? Transmission(*path) : 1;
    return PointDose(m_event, f.distance2, T, rel);
  }

 private:
  static constexpr int kPathNodes = 81;
  static constexpr double kPathStep = 0.05;  // path factors 1 to 5

  double Transmission(double path) const {
    const double x = (path - 1) / kPathStep;
    if (x >= kPathNodes - 1) return TableTransmission(m_event.doseWeight, m_event.tubeVoltage, m_table, path, *m_tables);
    const int i = std::max(0, static_cast<int>(x));
    const double p = x - i;
    return (1 - p) * m_transmission[i] + p * m_transmission[i + 1];
  }

  static std::pair<std::size_t, double> Bracket(const std::vector<double>& nodes, double x) {
    if (nodes.size() < 2) return {0, 0};
    const auto it = std::upper_bound(nodes.begin(), nodes.end(), x);
    std::size_t i = it == nodes.begin() ? 0 : static_cast<std::size_t>(it - nodes.begin()) - 1;
    i = std::min(i, nodes.size() - 2);
    const double p = std::clamp((x - nodes[i]) / (nodes[i + 1] - nodes[i]), 0.0, 1.0);
    return {i, p};
  }

  double Relative(double u, double v) const {
    const auto [i, p] = Bracket(m_nodesU, u);
    const auto [j, q] = Bracket(m_nodesV, v);
    const std::size_t nv = m_nodesV.size();
    const std::size_t i1 = std::min(i + 1, m_nodesU.size() - 1), j1 = std::min(j + 1, nv - 1);
    const double v00 = m_rel[i * nv + j], v01 = m_rel[i * nv + j1];
    const double v10 = m_rel[i1 * nv + j], v11 = m_rel[i1 * nv + j1];
    return (1 - p) * ((1 - q) * v00 + q * v01) + p * ((1 - q) * v10 + q * v11);
  }

  const SkinEvent& m_event;
  const PatientModel& m_patient;
  const TableModel& m_table;
  EventGeometry m_g;
  double m_hu = 0, m_hv = 0;
  std::vector<double> m_nodesU, m_nodesV, m_rel;
  std::array<double, kPathNodes> m_transmission{};
  const DataTables* m_tables = nullptr;
};

// The peak, its region and the events' shares there, from the summed map and a per-event dose.
template <class DoseOf>
void FindPeak(const PatientModel& patient, const std::vector<std::size_t>& used, SkinMap& map, DoseOf doseOf) {
  map.peak_Gy = 0;
  map.peakIndex = 0;
  for (std::size_t i = 0; i < map.dose_Gy.size(); ++i) {
    if (map.dose_Gy[i] > map.peak_Gy) {
      map.peak_Gy = map.dose_Gy[i];
      map.peakIndex = i;
    }
  }
  map.peakContributions.clear();
  if (map.dose_Gy.empty()) return;
  map.peakRegion = RegionOf(patient, map.position[map.peakIndex], map.normal[map.peakIndex]);
  if (!(map.peak_Gy > 0)) return;
  for (std::size_t k : used) {
    const double d = doseOf(k, map.position[map.peakIndex], map.normal[map.peakIndex]);
    if (d > 0) map.peakContributions.push_back({k, d, d / map.peak_Gy});
  }
  std::stable_sort(map.peakContributions.begin(), map.peakContributions.end(),
                   [](const Contribution& x, const Contribution& y) { return x.dose_Gy > y.dose_Gy; });
}

// The events that can be placed; the others into map.skipped.
std::vector<std::size_t> UsableEvents(const std::vector<SkinEvent>& events, SkinMap& map) {
  std::vector<std::size_t> used;
  for (std::size_t k = 0; k < events.size(); ++k) {
    if (const std::optional<SkipReason> why = UnusableBecause(events[k])) {
      map.skipped.push_back({k, *why});
    } else {
      used.push_back(k);
    }
  }
  map.eventsUsed = used.size();
  return used;
}

// The skin laid out, the events sorted into placed and skipped, every central-ray T at 1: the
// start of both loops.
std::vector<std::size_t> StartMap(const PatientModel& patient, const std::vector<SkinEvent>& events,
                                  const SkinMapSettings& settings, SkinMap& map) {
  map.phantom = patient.phantom;
  map.grid_mm = settings.grid_mm;
  LayOutSkin(patient, settings.grid_mm, map);
  map.centralTransmission.assign(events.size(), 1.0);
  return UsableEvents(events, map);
}

}  // namespace

const char* PhantomName(Phantom phantom) { return phantom == Phantom::Cylinder ? "cylinder" : "plane"; }

std::optional<Phantom> PhantomByName(std::string_view name) {
  if (name == "plane") return Phantom::Plane;
  if (name == "cylinder") return Phantom::Cylinder;
  return std::nullopt;
}

TrunkSize TrunkSizeOf(double height_cm, double mass_kg) {
  const double scale = std::sqrt((mass_kg / 70) / (height_cm / 174));
  return {40 * scale, 20 * scale};
}

SkinRegion RegionOf(const PatientModel& patient, Vec3 position, Vec3 normal) {
  SkinRegion region;
  if (std::abs(normal.z) >= std::abs(normal.x)) {
    region.side = normal.z < 0 ? Side::Posterior : Side::Anterior;
  } else {
    region.side = normal.x > 0 ? Side::Left : Side::Right;
  }
  const double below = (patient.headTopY_cm - position.y) / patient.height_cm;
  region.level = below < 1 - 0.818   ? BodyLevel::Head
                 : below < 1 - 0.630 ? BodyLevel::Chest
                 : below < 1 - 0.530 ? BodyLevel::Abdomen
                 : below < 1 - 0.480 ? BodyLevel::Pelvis
                                     : BodyLevel::Legs;
  return region;
}

const char* SideName(Side side) {
  switch (side) {
    case Side::Posterior: return "posterior";
    case Side::Anterior: return "anterior";
    case Side::Left: return "left";
    case Side::Right: return "right";
  }
  return "posterior";
}

const char* LevelName(BodyLevel level) {
  switch (level) {
    case BodyLevel::Head: return "head";
    case BodyLevel::Chest: return "chest";
    case BodyLevel::Abdomen: return "abdomen";
    case BodyLevel::Pelvis: return "pelvis";
    case BodyLevel::Legs: return "legs";
  }
  return "chest";
}

std::string RegionName(const std::optional<SkinRegion>& region) {
  return region ? std::string(SideName(region->side)) + " " + LevelName(region->level) : std::string();
}

const char* SkipReasonText(SkipReason reason) {
  switch (reason) {
    case SkipReason::NoPositionerAngles: return "no positioner angles";
    case SkipReason::NoTablePosition: return "no table position";
    case SkipReason::NoUsableTableAngles: return "no usable table angles";
    case SkipReason::NoSourceToIsocentre: return "no distance from the source to the isocentre";
    case SkipReason::NoUsableField: return "no usable field size";
    case SkipReason::NoDoseRp: return "no Dose (RP)";
    case SkipReason::NoSourceToReference: return "no distance from the source to the reference point";
    case SkipReason::NoBsfOrSkinAirRatio: return "no BSF or skin/air ratio for the beam";
    case SkipReason::NotComputed: return "not computed";
    case SkipReason::NoDistanceSourceToIsocenter: return "no Distance Source to Isocenter";
    case SkipReason::NoAirCoefficients: return "no skin/air ratio (the data folder has no air coefficients)";
    case SkipReason::NoSpectrum: return "no spectrum";
  }
  return "";
}

std::string SkippedText(const SkippedEvent& skipped) {
  std::string text = SkipReasonText(skipped.reason);
  if (!skipped.detail.empty()) text += ": " + skipped.detail;
  return text;
}

std::optional<SkipReason> UnusableBecause(const SkinEvent& e) {
  const auto finite = [](double v) { return std::isfinite(v); };
  if (!finite(e.primary_deg) || !finite(e.secondary_deg)) return SkipReason::NoPositionerAngles;
  if (!finite(e.isocentre.x) || !finite(e.isocentre.y) || !finite(e.isocentre.z)) return SkipReason::NoTablePosition;
  if (!finite(e.tableHeadTilt_deg) || !finite(e.tableHorizontalRotation_deg) || !finite(e.tableCradleTilt_deg)) {
    return SkipReason::NoUsableTableAngles;
  }
  if (!(e.sourceToIsocentre_cm > 0) || !finite(e.sourceToIsocentre_cm)) return SkipReason::NoSourceToIsocentre;
  if (!(e.fieldWidth_cm > 0 && e.fieldHeight_cm > 0 && e.fieldDistance_cm > 0) || !finite(e.fieldWidth_cm) ||
      !finite(e.fieldHeight_cm) || !finite(e.fieldDistance_cm)) {
    return SkipReason::NoUsableField;
  }
  if (!(e.doseRP_Gy >= 0) || !finite(e.doseRP_Gy)) return SkipReason::NoDoseRp;
  if (!(e.sourceToRP_cm > 0) || !finite(e.sourceToRP_cm)) return SkipReason::NoSourceToReference;
  if (!(e.centralBsf > 0) || !finite(e.centralBsf) || !(e.skinAirRatio > 0) || !finite(e.skinAirRatio)) {
    return SkipReason::NoBsfOrSkinAirRatio;
  }
  return std::nullopt;
}

Rotation TableRotation(double headTilt_deg, double horizontalRotation_deg, double cradleTilt_deg) {
  const double h = headTilt_deg * kDegree, r = horizontalRotation_deg * kDegree, c = cradleTilt_deg * kDegree;
  // Rz(-r): clockwise seen from above (z up, the patient's left to the viewer's right, the head at
  // the top) turns the head towards the patient's left.
  const auto turn = [&](Vec3 v) { return Vec3{std::cos(r) * v.x + std::sin(r) * v.y, -std::sin(r) * v.x + std::cos(r) * v.y, v.z}; };
  // Rx(h): the head (+y) up towards +z.
  const auto tilt = [&](Vec3 v) { return Vec3{v.x, std::cos(h) * v.y - std::sin(h) * v.z, std::sin(h) * v.y + std::cos(h) * v.z}; };
  // Ry(c) with the left side (+x) up towards +z.
  const auto cradle = [&](Vec3 v) { return Vec3{std::cos(c) * v.x - std::sin(c) * v.z, v.y, std::sin(c) * v.x + std::cos(c) * v.z}; };
  const auto apply = [&](Vec3 v) { return turn(tilt(cradle(v))); };
  Rotation R;
  R.x = apply({1, 0, 0});
  R.y = apply({0, 1, 0});
  R.z = apply({0, 0, 1});
  return R;
}

EventGeometry GeometryOf(const SkinEvent& e) {
  const double a = e.primary_deg * kDegree, b = e.secondary_deg * kDegree;
  EventGeometry g;
  // In the room, towards the image receptor: +z at 0/0, +x at LAO 90, +y at cranial 90; then into
  // patient coordinates, the table (and the patient on it) turned about the isocentre.
  const Rotation R = TableRotation(e.tableHeadTilt_deg, e.tableHorizontalRotation_deg, e.tableCradleTilt_deg);
  g.axis = R.ToPatient({std::sin(a) * std::cos(b), std::sin(b), std::cos(a) * std::cos(b)});
  g.across = R.ToPatient({std::cos(a), 0, -std::sin(a)});
  g.along = Cross(g.axis, g.across);
  g.source = e.isocentre - e.sourceToIsocentre_cm * g.axis;
  g.tanHalfWidth = 0.5 * e.fieldWidth_cm / e.fieldDistance_cm;
  g.tanHalfHeight = 0.5 * e.fieldHeight_cm / e.fieldDistance_cm;
  return g;
}

CentralRay CentralRayThroughTable(const PatientModel& patient, const TableModel& table, const SkinEvent& e,
                                  const DataTables& t) {
  const EventGeometry g = GeometryOf(e);
  // A point well beyond the isocentre on the axis: the ray from the focus to it crosses the table
  // top wherever the central ray does on its way through the patient.
  const Vec3 beyond = g.source + (e.sourceToIsocentre_cm + 100) * g.axis;
  CentralRay ray;
  ray.pathFactor = TablePath(patient, table, g.source, beyond);
  if (ray.pathFactor) ray.transmission = TableTransmission(e.doseWeight, e.tubeVoltage, table, *ray.pathFactor, t);
  return ray;
}

double TableTransmission(const BinArray& w, double tubeVoltage, const TableModel& table, double pathFactor,
                         const DataTables& t) {
  const double thickness_cm = 0.1 * (table.topAl_mm + table.padAl_mm) * pathFactor;
  double all = 0, through = 0;
  for (int i = 1; i <= kBinCount && i <= 2 * tubeVoltage; ++i) {
    if (!(w[i] > 0)) continue;
    all += w[i];
    through += w[i] * std::exp(-t.MuAl[i] * thickness_cm);
  }
  return all > 0 ? through / all : 1;
}

void LayOutSkin(const PatientModel& patient, double grid_mm, SkinMap& map) {
  const double g = 0.1 * grid_mm;
  map.column_cm.clear();
  map.row_cm.clear();
  map.position.clear();
  map.normal.clear();
  if (patient.phantom == Phantom::Plane) {
    const double yMid = patient.headTopY_cm - 0.5 * patient.height_cm;
    const int nx = static_cast<int>(std::floor(patient.sheetWidth_cm / g + 1e-9)) + 1;
    const int ny = static_cast<int>(std::floor(patient.sheetLength_cm / g + 1e-9)) + 1;
    for (int i = 0; i < nx; ++i) map.column_cm.push_back(-0.5 * patient.sheetWidth_cm + i * g);
    for (int j = 0; j < ny; ++j) map.row_cm.push_back(yMid - 0.5 * patient.sheetLength_cm + j * g);
    const double z = patient.tableTopZ_cm + patient.padThickness_cm;
    for (double y : map.row_cm) {
      for (double x : map.column_cm) {
        map.position.push_back({x, y, z});
        map.normal.push_back({0, 0, -1});
      }
    }
  } else {
    const Ellipse el = EllipseOf(patient);
    // Arc length of the ellipse from the posterior midline (phi = 0, the lowest point) towards the
    // patient's left: x = a sin(phi), z = zc - b cos(phi).
    constexpr int kSteps = 20000;
    std::vector<double> length(kSteps + 1, 0.0);
    const auto speed = [&](double phi) { return std::hypot(el.a * std::cos(phi), el.b * std::sin(phi)); };
    const double dphi = 2 * std::numbers::pi / kSteps;
    for (int s = 1; s <= kSteps; ++s) {
      // Simpson over each step
      const double p0 = (s - 1) * dphi, p1 = s * dphi;
      length[s] = length[s - 1] + dphi / 6 * (speed(p0) + 4 * speed(0.5 * (p0 + p1)) + speed(p1));
    }
    const double perimeter = length[kSteps];
    const int nc = std::max(4, static_cast<int>(std::lround(perimeter / g)));
    const int ny = static_cast<int>(std::floor(patient.height_cm / g + 1e-9)) + 1;
    std::vector<double> phis;
    for (int i = 0; i < nc; ++i) {
      const double s = i * perimeter / nc;
      map.column_cm.push_back(s);
      const auto it = std::lower_bound(length.begin(), length.end(), s);
      const std::size_t k = std::clamp<std::size_t>(static_cast<std::size_t>(it - length.begin()), 1, kSteps);
      const double frac = (s - length[k - 1]) / (length[k] - length[k - 1]);
      phis.push_back((static_cast<double>(k - 1) + frac) * dphi);
    }
    for (int j = 0; j < ny; ++j) map.row_cm.push_back(patient.headTopY_cm - patient.height_cm + j * g);
    for (double y : map.row_cm) {
      for (double phi : phis) {
        const double s = std::sin(phi), c = std::cos(phi);
        map.position.push_back({el.a * s, y, el.zc - el.b * c});
        const Vec3 n{s / el.a, 0, -c / el.b};
        const double len = std::sqrt(Dot(n, n));
        map.normal.push_back((1 / len) * n);
      }
    }
  }
  map.dose_Gy.assign(map.position.size(), 0.0);
}

SkinMap ComputeSkinDoseMap(const PatientModel& patient, const TableModel& table, const std::vector<SkinEvent>& events,
                           const SkinMapSettings& settings, const DataTables& t) {
  SkinMap map;
  const std::vector<std::size_t> used = StartMap(patient, events, settings, map);
  if (used.empty()) return map;

  // One set of corner tables for the procedure, up to the largest side any field at the skin needs.
  int top = 1;
  double maxSide = 0;
  for (std::size_t k : used) {
    const SkinEvent& e = events[k];
    top = std::max(top, std::min(e.topGridIndex, kGridCount));
    const double far = e.sourceToIsocentre_cm + patient.thickness_cm + patient.width_cm;
    maxSide = std::max(maxSide, far * (e.fieldWidth_cm + e.fieldHeight_cm) / e.fieldDistance_cm);
  }
  const unsigned threads = settings.threads == 0 ? AllCores() : settings.threads;
  const CornerTables corners(t, top, maxSide, threads);
  // Each event prepared on its own (in its own slot), then each point summed over the events in
  // their order by one thread: the same additions in the same order for any thread count.
  std::vector<std::optional<PreparedEvent>> prepared(used.size());
  ParallelFor(used.size(), threads, [&](std::size_t n) { prepared[n].emplace(events[used[n]], patient, table, corners, t); });
  for (std::size_t n = 0; n < used.size(); ++n) {
    map.centralTransmission[used[n]] = CentralRayThroughTable(patient, table, events[used[n]], t).transmission;
  }
  constexpr std::size_t kPointsPerJob = 256;
  const std::size_t points = map.position.size();
  ParallelFor((points + kPointsPerJob - 1) / kPointsPerJob, threads, [&](std::size_t job) {
    const std::size_t end = std::min(points, (job + 1) * kPointsPerJob);
    for (std::size_t i = job * kPointsPerJob; i < end; ++i) {
      double sum = 0;
      for (const std::optional<PreparedEvent>& e : prepared) sum += e->DoseAt(map.position[i], map.normal[i]);
      map.dose_Gy[i] = sum;
    }
  });
  FindPeak(patient, used, map, [&](std::size_t k, Vec3 p, Vec3 n) {
    const std::size_t at = static_cast<std::size_t>(std::find(used.begin(), used.end(), k) - used.begin());
    return prepared[at]->DoseAt(p, n);
  });
  return map;
}

namespace {

// One event's dose at one point with everything formed afresh: the exact distribution of the
// field at the skin and the transmission summed over the bins.
double DirectDose(const SkinEvent& e, const PatientModel& patient, const TableModel& table, const DataTables& t, Vec3 p,
                  Vec3 n) {
  const EventGeometry g = GeometryOf(e);
  const InField f = Locate(g, p, n);
  if (!f.hit) return 0;
  const double skin = SkinDistanceOnAxis(patient, g, e);
  const double hu = g.tanHalfWidth * skin, hv = g.tanHalfHeight * skin;
  const ExactFieldBsf bsf(e.doseWeight, e.tubeVoltage, e.topGridIndex, t);
  const double rel = bsf.RelativePercent(hu, hv, f.fu * hu, f.fv * hv);
  const std::optional<double> path = TablePath(patient, table, g.source, p);
  const double T = path ? TableTransmission(e.doseWeight, e.tubeVoltage, table, *path, t) : 1;
  return PointDose(e, f.distance2, T, rel);
}

}  // namespace

SkinMap ComputeSkinDoseMapDirect(const PatientModel& patient, const TableModel& table,
                                 const std::vector<SkinEvent>& events, const SkinMapSettings& settings,
                                 const DataTables& t) {
  SkinMap map;
  const std::vector<std::size_t> used = StartMap(patient, events, settings, map);
  for (std::size_t i = 0; i < map.position.size(); ++i) {
    for (std::size_t k : used) map.dose_Gy[i] += DirectDose(events[k], patient, table, t, map.position[i], map.normal[i]);
  }
  FindPeak(patient, used, map,
           [&](std::size_t k, Vec3 p, Vec3 n) { return DirectDose(events[k], patient, table, t, p, n); });
  return map;
}

}  // namespace dbsf::skin
