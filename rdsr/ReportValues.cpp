#include "ReportValues.h"

#include <cmath>

#include "DoseReportTable.h"

namespace dbsf::rdsr {
namespace {

Value CellValue(const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::Text: return Value::Of(cell.text);
    case Cell::Kind::Number: return Value::Of(cell.number);
    case Cell::Kind::Empty: return Value{};
  }
  return Value{};
}

template <class Items, class Item>
Value ListOf(const Items& items, Item item) {
  Value list = Value::List();
  for (const auto& i : items) list.Add(item(i));
  return list;
}

Value TotalsValue(const DoseTotals& t) {
  Value v = Value::Object();
  if (t.plane) v.Add("plane", Value::Of(PlaneName(*t.plane)));
  v.Add("events", Value::Count(t.events));
  v.Add("computed", Value::Count(t.computed));
  v.Add("dose_rp_gy", Value::Of(t.doseRp_Gy));
  v.Add("dap_gy_m2", Value::Of(t.dap_Gym2));
  v.Add("entrance_skin_dose_sum_gy", Value::Of(t.entranceSkinDoseSum_Gy));
  v.Add("entrance_skin_dose_events", Value::Count(t.withSkinDose));
  v.Add("reported_dose_rp_total_gy", Value::Of(t.reportedDoseRpTotal_Gy));
  v.Add("reported_dap_total_gy_m2", Value::Of(t.reportedDapTotal_Gym2));
  return v;
}

}  // namespace

Value Value::Count(std::int64_t n) {
  Value v;
  v.kind = Kind::Integer;
  v.integer = n;
  return v;
}

Value Value::Of(double number) {
  Value v;
  if (!std::isfinite(number)) return v;
  v.kind = Kind::Number;
  v.number = number;
  return v;
}

Value Value::Of(std::string text) {
  Value v;
  v.kind = Kind::Text;
  v.text = std::move(text);
  return v;
}

Value Value::List() {
  Value v;
  v.kind = Kind::List;
  return v;
}

Value Value::Object() {
  Value v;
  v.kind = Kind::Object;
  return v;
}

Value& Value::Add(std::string key, Value value) {
  fields.emplace_back(std::move(key), std::move(value));
  return *this;
}

Value& Value::Add(Value value) {
  items.push_back(std::move(value));
  return *this;
}

Value ReportValue(const ReportResult& r, const DoseReportSettings& settings, const Value* skinMap) {
  const Device& d = r.report.device;
  Value v = Value::Object();
  v.Add("file", Value::Of(r.report.file));
  v.Add("device", Value::Object()
                      .Add("manufacturer", Value::Of(d.manufacturer))
                      .Add("model", Value::Of(d.model))
                      .Add("observer_uid", Value::Of(d.observerUid))
                      .Add("serial_number", Value::Of(d.serialNumber)));
  v.Add("tolerated", ListOf(r.report.tolerated, [](const std::string& s) { return Value::Of(s); }));
  v.Add("flags", ListOf(r.report.flags, [](const Flag& f) { return Value::Of(FlagText(f)); }));
  Value events = Value::List();
  for (const EventResult& event : r.events) {
    Value e = Value::Object();
    for (const EventColumn& column : EventColumns()) e.Add(column.name, CellValue(column.value(r.report.file, event)));
    events.Add(std::move(e));
  }
  v.Add("events", std::move(events));
  Value planes = Value::List();
  for (std::size_t i = 0; i + 1 < r.totals.size(); ++i) planes.Add(TotalsValue(r.totals[i]));
  v.Add("totals", Value::Object().Add("planes", std::move(planes)).Add("report", TotalsValue(r.totals.back())));
  v.Add("summary", Value::Of(SummaryText(SummariseReport(r.events))));
  v.Add("notes", ListOf(ReportNotes(settings, r.events), [](const ReportNote& n) { return Value::Of(NoteText(n)); }));
  if (skinMap) v.Add("skin_map", *skinMap);
  return v;
}

Value SettingsValue(const DoseReportSettings& s) {
  Value v = Value::Object();
  v.Add("skin_plane", Value::Of(SkinPlaneName(s.skinPlane)));
  v.Add("support_offset_cm", Value::Of(s.patientSupportOffset_cm));
  v.Add("fixed_fsd_cm", Value::Of(s.fixedFsd_cm));
  v.Add("target_angle_deg", Value::Of(s.targetAngle_deg));
  v.Add("inherent_al_mm", Value::Of(s.inherentAl_mm));
  v.Add("waveform", Value::Count(static_cast<std::int64_t>(s.waveform)));
  // The factor of the events whose table is not modelled (each row says its own).
  v.Add("table_transmission", Value::Of(s.tableTransmission.value_or(1.0)));
  v.Add("default_field_cm", s.defaultField ? Value::List()
                                                 .Add(Value::Of(s.defaultField->width_cm))
                                                 .Add(Value::Of(s.defaultField->height_cm))
                                           : Value{});
  v.Add("field_source", Value::Of(FieldChoiceName(s.fieldChoice)));
  v.Add("field_consistency", Value::Of(s.fieldConsistencyFactor));
  v.Add("device_entries", Value::Count(s.devices.size()));
  return v;
}

Value SkinMapValue(const ReportSkinMap& s, const std::vector<std::string>& files) {
  const skin::SkinMap& m = s.map;
  Value v = Value::Object();
  v.Add("phantom", Value::Of(skin::PhantomName(m.phantom)));
  v.Add("grid_mm", Value::Of(m.grid_mm));
  v.Add("peak_skin_dose_gy", Value::Of(m.peak_Gy));
  if (!m.position.empty()) {
    const skin::Vec3& p = m.position[m.peakIndex];
    v.Add("peak_location", Value::Object()
                               .Add("x_cm", Value::Of(p.x))
                               .Add("y_cm", Value::Of(p.y))
                               .Add("z_cm", Value::Of(p.z))
                               .Add("region", Value::Of(skin::RegionName(m.peakRegion))));
  } else {
    v.Add("peak_location", Value{});
  }
  v.Add("events_used", Value::Count(m.eventsUsed));
  v.Add("events_skipped", Value::Count(m.skipped.size()));
  v.Add("skipped", ListOf(m.skipped, [&](const skin::SkippedEvent& e) {
          return Value::Object().Add("event", Value::Of(s.eventNames[e.event])).Add("reason", Value::Of(skin::SkippedText(e)));
        }));
  v.Add("peak_contributions", ListOf(m.peakContributions, [&](const skin::Contribution& c) {
          return Value::Object()
              .Add("event", Value::Of(s.eventNames[c.event]))
              .Add("dose_gy", Value::Of(c.dose_Gy))
              .Add("share", Value::Of(c.share));
        }));
  Value transmissions = Value::List();
  for (std::size_t k = 0; k < m.centralTransmission.size(); ++k) {
    transmissions.Add(Value::Object()
                          .Add("event", Value::Of(s.eventNames[k]))
                          .Add("table_transmission", Value::Of(m.centralTransmission[k])));
  }
  v.Add("central_ray_table_transmission", std::move(transmissions));
  v.Add("patient", Value::Object()
                       .Add("height_cm", Value::Of(s.patient.height_cm))
                       .Add("height_from", Value::Of(PatientValueSourceName(s.heightFrom)))
                       .Add("mass_kg", Value::Of(s.mass_kg))
                       .Add("mass_from", Value::Of(PatientValueSourceName(s.massFrom)))
                       .Add("width_cm", Value::Of(s.patient.width_cm))
                       .Add("thickness_cm", Value::Of(s.patient.thickness_cm)));
  v.Add("table", Value::Object().Add("top_al_mm", Value::Of(s.table.topAl_mm)).Add("pad_al_mm", Value::Of(s.table.padAl_mm)));
  v.Add("defaults_used", ListOf(s.defaultsUsed, [](const SkinMapDefault& d) { return Value::Of(SkinMapDefaultText(d)); }));
  if (!files.empty()) v.Add("files", ListOf(files, [](const std::string& f) { return Value::Of(f); }));
  return v;
}

}  // namespace dbsf::rdsr
