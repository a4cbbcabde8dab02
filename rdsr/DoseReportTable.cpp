#include "DoseReportTable.h"

#include "NumberText.h"

#include <cstdio>

#include "NumberText.h"
#include "ResultCsv.h"

namespace dbsf::rdsr {
namespace {

Cell Positive(double value) { return value > 0.0 ? Cell::Of(value) : Cell{}; }

}  // namespace

std::string CsvText(const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::Text: return CsvCell(EscapedText(cell.text, kWholeText));
    case Cell::Kind::Number: return FullPrecision(cell.number);
    case Cell::Kind::Empty: return "";
  }
  return "";
}

std::vector<Flag> AllFlags(const EventResult& result) {
  std::vector<Flag> flags = result.event.flags;
  flags.insert(flags.end(), result.beam.flags.begin(), result.beam.flags.end());
  flags.insert(flags.end(), result.physics.flags.begin(), result.physics.flags.end());
  return flags;
}

const std::vector<EventColumn>& EventColumns() {
  using R = EventResult;
  static const std::vector<EventColumn> columns = {
      {"file", [](const std::string& file, const R&) { return Cell::Of(file); }},
      {"event_uid", [](const std::string&, const R& r) { return Cell::Of(r.event.uid); }},
      {"datetime", [](const std::string&, const R& r) { return Cell::Of(r.event.dateTime); }},
      {"event_type", [](const std::string&, const R& r) { return Cell::Of(r.event.type); }},
      {"plane", [](const std::string&, const R& r) { return Cell::Of(std::string(PlaneName(r.event.plane))); }},
      {"kvp", [](const std::string&, const R& r) { return Cell::Of(r.event.kvp_kV); }},
      // A filtration that cannot be used (unknown material, no thickness, out of range) shows no
      // number, so that no partial sum reads as the event's filtration.
      {"al_mm", [](const std::string&, const R& r) { return r.event.filtersUsable ? Cell::Of(r.event.addedAl_mm) : Cell{}; }},
      {"cu_mm", [](const std::string&, const R& r) { return r.event.filtersUsable ? Cell::Of(r.event.addedCu_mm) : Cell{}; }},
      {"field_width_cm", [](const std::string&, const R& r) { return Positive(r.beam.beam.field.width_cm); }},
      {"field_height_cm", [](const std::string&, const R& r) { return Positive(r.beam.beam.field.height_cm); }},
      {"fsd_cm", [](const std::string&, const R& r) { return Positive(r.beam.beam.settings.FocusSurfaceDistance); }},
      {"skin_plane", [](const std::string&, const R& r) { return Cell::Of(std::string(SkinPlaneName(r.beam.skinPlane))); }},
      {"hvl1_mm_al", [](const std::string&, const R& r) { return Cell::Of(r.physics.hvl1_mmAl); }},
      {"central_bsf", [](const std::string&, const R& r) { return Cell::Of(r.physics.centralBsf); }},
      {"skin_air_muen_ratio", [](const std::string&, const R& r) { return Cell::Of(r.physics.skinAirMuenRatio); }},
      {"dose_rp_gy", [](const std::string&, const R& r) { return Cell::Of(r.event.doseRp_Gy); }},
      {"d_rp_cm", [](const std::string&, const R& r) { return Cell::Of(r.beam.dRp_cm); }},
      {"entrance_skin_dose_gy", [](const std::string&, const R& r) { return Cell::Of(r.entranceSkinDose_Gy); }},
      {"event_number", [](const std::string&, const R& r) { return Cell::Of(static_cast<double>(r.event.number)); }},
      {"protocol", [](const std::string&, const R& r) { return Cell::Of(r.event.protocol); }},
      {"dap_gy_m2", [](const std::string&, const R& r) { return Cell::Of(r.event.dap_Gym2); }},
      {"sid_cm", [](const std::string&, const R& r) { return Cell::Of(r.beam.sid_cm); }},
      {"reference_point", [](const std::string&, const R& r) {
         return Cell::Of(r.event.referencePoint == ReferencePointDefinition::Other
                             ? r.event.referencePointText
                             : std::string(ReferencePointName(r.event.referencePoint)));
       }},
      {"target_angle_deg", [](const std::string&, const R& r) { return Cell::Of(r.beam.beam.settings.TargetAngle); }},
      {"inherent_al_mm", [](const std::string&, const R& r) { return Cell::Of(r.beam.inherentAl_mm); }},
      {"waveform", [](const std::string&, const R& r) { return Cell::Of(static_cast<double>(r.beam.beam.settings.Rectification)); }},
      {"table_transmission", [](const std::string&, const R& r) { return Cell::Of(r.beam.tableTransmission); }},
      {"incident_air_kerma_gy", [](const std::string&, const R& r) { return Cell::Of(r.beam.incidentAirKerma_Gy); }},
      {"central_bsf_point_source",
       [](const std::string&, const R& r) { return Cell::Of(r.physics.centralBsfPointSource); }},
      {"bsf_method",
       [](const std::string&, const R& r) { return r.physics.centralBsf ? Cell::Of(r.physics.bsfMethod) : Cell{}; }},
      {"medium",
       [](const std::string&, const R& r) { return r.physics.skinAirMuenRatio ? Cell::Of(r.physics.medium) : Cell{}; }},
      {"entrance_surface_air_kerma_gy",
       [](const std::string&, const R& r) { return Cell::Of(r.physics.entranceSurfaceAirKerma_Gy); }},
      {"added_al_mm_for_hvl1", [](const std::string&, const R& r) { return Cell::Of(r.physics.addedAlForHvl1_mm); }},
      // Which rule gave the field, the distance to the reference point and the source-to-detector
      // distance; empty where none did.
      {"field_source", [](const std::string&, const R& r) { return Cell::Of(std::string(SourceName(r.beam.fieldSource))); }},
      {"d_rp_source", [](const std::string&, const R& r) { return Cell::Of(std::string(SourceName(r.beam.dRpSource))); }},
      {"sid_source", [](const std::string&, const R& r) { return Cell::Of(std::string(SourceName(r.beam.sidSource))); }},
      // The event's geometry as the report gives it (the skin-dose map places the field by it).
      {"primary_angle_deg", [](const std::string&, const R& r) { return Cell::Of(r.event.primaryAngle_deg); }},
      {"secondary_angle_deg", [](const std::string&, const R& r) { return Cell::Of(r.event.secondaryAngle_deg); }},
      {"source_to_isocenter_mm", [](const std::string&, const R& r) { return Cell::Of(r.event.sourceToIsocenter_mm); }},
      {"table_longitudinal_mm", [](const std::string&, const R& r) { return Cell::Of(r.event.tableLongitudinal_mm); }},
      {"table_lateral_mm", [](const std::string&, const R& r) { return Cell::Of(r.event.tableLateral_mm); }},
      {"table_height_mm", [](const std::string&, const R& r) { return Cell::Of(r.event.tableHeight_mm); }},
      {"table_head_tilt_deg", [](const std::string&, const R& r) { return Cell::Of(r.event.tableHeadTilt_deg); }},
      {"table_horizontal_rotation_deg",
       [](const std::string&, const R& r) { return Cell::Of(r.event.tableHorizontalRotation_deg); }},
      {"table_cradle_tilt_deg", [](const std::string&, const R& r) { return Cell::Of(r.event.tableCradleTilt_deg); }},
      {"patient_table_relationship",
       [](const std::string&, const R& r) { return Cell::Of(r.event.patientTableRelationship); }},
      {"patient_orientation", [](const std::string&, const R& r) { return Cell::Of(r.event.patientOrientation); }},
      {"patient_orientation_modifier",
       [](const std::string&, const R& r) { return Cell::Of(r.event.patientOrientationModifier); }},
      {"flags", [](const std::string&, const R& r) { return Cell::Of(FlagsText(AllFlags(r))); }},
      {"error", [](const std::string&, const R& r) { return Cell::Of(r.error); }},
  };
  return columns;
}

std::vector<ReportNote> ReportNotes(const DoseReportSettings& settings, const std::vector<EventResult>& events) {
  std::vector<ReportNote> notes;
  // The bound holds only for a sum over every event (a duplicate is the same event once more).
  std::size_t counted = 0, withSkinDose = 0;
  for (const EventResult& e : events) {
    if (e.event.duplicateOf > 0) continue;
    ++counted;
    if (e.computed() && e.entranceSkinDose_Gy) ++withSkinDose;
  }
  if (withSkinDose > 0 && withSkinDose == counted) {
    notes.push_back({NoteKind::SameSpotSum});
  } else if (withSkinDose > 0) {
    notes.push_back({NoteKind::PartialSum});
  }
  switch (settings.skinPlane) {
    case SkinPlane::ReferencePoint: notes.push_back({NoteKind::SkinAtReferencePoint}); break;
    case SkinPlane::TablePlane: notes.push_back({NoteKind::SkinAtTablePlane, settings.patientSupportOffset_cm}); break;
    case SkinPlane::FixedFsd: notes.push_back({NoteKind::SkinAtFixedFsd, settings.fixedFsd_cm.value_or(0.0)}); break;
  }
  for (const EventResult& e : events) {
    if (e.beam.tableTransmissionSource == TableTransmissionSource::TableModel) {
      notes.push_back({NoteKind::TableModelled});
      break;
    }
  }
  for (const EventResult& e : events) {
    if (e.beam.tableTransmissionSource == TableTransmissionSource::None ||
        (e.beam.tableTransmissionSource != TableTransmissionSource::TableModel && e.beam.tableTransmission == 1.0)) {
      notes.push_back({NoteKind::TableNotInDose});
      break;
    }
  }
  return notes;
}

std::string NoteText(const ReportNote& note) {
  switch (note.kind) {
    case NoteKind::SameSpotSum:
      return "The summed entrance skin dose assumes that every field hit the same skin spot: it is an upper bound of "
             "the peak skin dose, not the peak skin dose.";
    case NoteKind::PartialSum:
      return "The summed entrance skin dose covers only the events with an entrance skin dose: it is no bound of "
             "the peak skin dose.";
    case NoteKind::SkinAtReferencePoint:
      return "The skin is taken at the reference point (FSD = the distance to it); a patient's skin may lie nearer to "
             "the source or farther from it.";
    case NoteKind::SkinAtTablePlane:
      return "The skin is taken at the table plane + " + MessageNumber(note.number_cm) +
             " cm, which holds where the beam enters through the table.";
    case NoteKind::SkinAtFixedFsd:
      return "The skin is taken at a fixed FSD of " + MessageNumber(note.number_cm) + " cm for every event.";
    case NoteKind::TableNotInDose:
      return "Table transmission 1: the attenuation by the table and the pad is not accounted for.";
    case NoteKind::TableModelled:
      return "Where an event's beam direction is known and no table transmission is given, its table transmission is "
             "that of its central ray through the skin-dose map's table top and pad, for the event's own spectrum "
             "(flag table_transmission_modelled); --table-transmission or a device's table_transmission replaces it.";
  }
  return "";
}

ReportSummary SummariseReport(const std::vector<EventResult>& events) {
  ReportSummary s;
  s.events = static_cast<int>(events.size());
  for (const EventResult& e : events) {
    if (!e.computed()) continue;
    ++s.computed;
    switch (e.beam.fieldSource) {
      case FieldOrigin::Dap: ++s.fieldFromDap; break;
      case FieldOrigin::Shutters: ++s.fieldFromShutters; break;
      case FieldOrigin::DefaultField:
      case FieldOrigin::DeviceDefaultField: ++s.defaultField; break;
      case FieldOrigin::Collimation:
      case FieldOrigin::None: break;
    }
  }
  return s;
}

std::string SummaryText(const ReportSummary& s) {
  std::string text = std::to_string(s.computed) + " of " + std::to_string(s.events) + " events computed";
  if (s.fieldFromDap > 0) text += "; field from DAP for " + std::to_string(s.fieldFromDap);
  if (s.fieldFromShutters > 0) text += "; field from shutters for " + std::to_string(s.fieldFromShutters);
  if (s.defaultField > 0) text += "; default field for " + std::to_string(s.defaultField);
  return text;
}

}  // namespace dbsf::rdsr
