#include "DoseReportColumns.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "DicomDateTime.h"
#include "DoseReportTexts.h"
#include "NumberText.h"

namespace dbsf::ui {

namespace {

// How a column's number is shown: times `scale` (Gy to mGy, Gy·m² to Gy·cm²), in `decimals`
// (-1: six significant digits, as the report gave it).
struct Shown {
  const char* key;
  const char* header;  // translated in the context "DoseReportWindow"
  double scale;
  int decimals;
};

// In the window's order; the first thirteen lead, the others keep their place among the rest.
constexpr Shown kLeading[] = {
    {"event_number", QT_TRANSLATE_NOOP("DoseReportWindow", "番号"), 1, 0},
    {"datetime", QT_TRANSLATE_NOOP("DoseReportWindow", "日時"), 1, -1},
    {"event_type", QT_TRANSLATE_NOOP("DoseReportWindow", "種類"), 1, -1},
    {"plane", QT_TRANSLATE_NOOP("DoseReportWindow", "照射面"), 1, -1},
    {"kvp", QT_TRANSLATE_NOOP("DoseReportWindow", "管電圧 (kV)"), 1, -1},
    {"error", QT_TRANSLATE_NOOP("DoseReportWindow", "計算できない理由"), 1, -1},
    {"cu_mm", QT_TRANSLATE_NOOP("DoseReportWindow", "銅 (mm)"), 1, 2},
    {"al_mm", QT_TRANSLATE_NOOP("DoseReportWindow", "アルミ (mm)"), 1, 2},
    {"hvl1_mm_al", QT_TRANSLATE_NOOP("DoseReportWindow", "HVL1 (mm Al)"), 1, 2},
    {"field", QT_TRANSLATE_NOOP("DoseReportWindow", "皮膚での照射野 (cm)"), 1, 1},
    {"fsd_cm", QT_TRANSLATE_NOOP("DoseReportWindow", "焦点-皮膚間距離 (cm)"), 1, 1},
    {"central_bsf", QT_TRANSLATE_NOOP("DoseReportWindow", "BSF"), 1, 3},
    {"entrance_skin_dose_gy", QT_TRANSLATE_NOOP("DoseReportWindow", "入射皮膚線量 (mGy)"), 1000, 3},
};
constexpr Shown kOthers[] = {
    {"file", QT_TRANSLATE_NOOP("DoseReportWindow", "ファイル"), 1, -1},
    {"file_name", QT_TRANSLATE_NOOP("DoseReportWindow", "ファイル"), 1, -1},
    {"event_uid", QT_TRANSLATE_NOOP("DoseReportWindow", "照射の UID"), 1, -1},
    {"skin_plane", QT_TRANSLATE_NOOP("DoseReportWindow", "皮膚面"), 1, -1},
    {"skin_air_muen_ratio", QT_TRANSLATE_NOOP("DoseReportWindow", "皮膚／空気 μen/ρ 比"), 1, 4},
    {"dose_rp_gy", QT_TRANSLATE_NOOP("DoseReportWindow", "Dose (RP) (mGy)"), 1000, 3},
    {"d_rp_cm", QT_TRANSLATE_NOOP("DoseReportWindow", "基準点の距離 d_RP (cm)"), 1, 1},
    {"protocol", QT_TRANSLATE_NOOP("DoseReportWindow", "プロトコル"), 1, -1},
    {"dap_gy_m2", QT_TRANSLATE_NOOP("DoseReportWindow", "DAP (Gy·cm²)"), 1e4, 3},
    {"sid_cm", QT_TRANSLATE_NOOP("DoseReportWindow", "焦点-受像器間距離 (cm)"), 1, 1},
    {"reference_point", QT_TRANSLATE_NOOP("DoseReportWindow", "基準点"), 1, -1},
    {"target_angle_deg", QT_TRANSLATE_NOOP("DoseReportWindow", "ターゲット角度 (度)"), 1, -1},
    {"inherent_al_mm", QT_TRANSLATE_NOOP("DoseReportWindow", "固有フィルタ (mm Al)"), 1, -1},
    {"waveform", QT_TRANSLATE_NOOP("DoseReportWindow", "高電圧波形"), 1, 0},
    {"table_transmission", QT_TRANSLATE_NOOP("DoseReportWindow", "寝台・マットの透過率"), 1, -1},
    {"incident_air_kerma_gy", QT_TRANSLATE_NOOP("DoseReportWindow", "入射空気カーマ (mGy)"), 1000, 3},
    {"central_bsf_point_source", QT_TRANSLATE_NOOP("DoseReportWindow", "点線源モデルのBSF"), 1, 3},
    {"bsf_method", QT_TRANSLATE_NOOP("DoseReportWindow", "皮膚線量のBSF"), 1, -1},
    {"flags", QT_TRANSLATE_NOOP("DoseReportWindow", "注記"), 1, -1},
};

const Shown* Find(const std::string& key) {
  for (const Shown& s : kLeading) {
    if (key == s.key) return &s;
  }
  for (const Shown& s : kOthers) {
    if (key == s.key) return &s;
  }
  return nullptr;
}

const rdsr::EventColumn* CoreColumn(const std::string& key) {
  for (const rdsr::EventColumn& c : rdsr::EventColumns()) {
    if (key == c.name) return &c;
  }
  return nullptr;
}

QString Translated(const char* text) { return QCoreApplication::translate("DoseReportWindow", text); }

QString NumberText(double value, const Shown* shown) {
  const double v = shown ? value * shown->scale : value;
  if (!shown || shown->decimals < 0) return QString::number(v, 'g', 6);
  return QString::fromStdString(FormatFixed(v, shown->decimals));
}

}  // namespace

QString FixedOrDash(const std::optional<double>& value, int decimals) {
  return value ? QString::fromStdString(FormatFixed(*value, decimals)) : QStringLiteral("—");
}

std::vector<ShownEventColumn> ShownEventColumns(bool severalReports) {
  std::vector<ShownEventColumn> columns;
  const auto add = [&](const std::string& key) {
    const Shown* shown = Find(key);
    columns.push_back({key, shown ? Translated(shown->header) : QString::fromStdString(key)});
  };
  if (severalReports) add("file_name");
  for (const Shown& s : kLeading) {
    if (std::string_view(s.key) == "field" || CoreColumn(s.key)) add(s.key);
  }
  for (const rdsr::EventColumn& c : rdsr::EventColumns()) {
    const std::string key = c.name;
    if (key == "field_width_cm" || key == "field_height_cm") continue;  // shown as the field
    bool leading = false;
    for (const Shown& s : kLeading) leading = leading || key == s.key;
    if (!leading) add(key);
  }
  return columns;
}

QString ShownPlane(rdsr::Plane plane) {
  switch (plane) {
    case rdsr::Plane::A: return QStringLiteral("A");
    case rdsr::Plane::B: return QStringLiteral("B");
    case rdsr::Plane::Single: return QCoreApplication::translate("DoseReportWindow", "単一");
    case rdsr::Plane::Unknown: return QCoreApplication::translate("DoseReportWindow", "不明");
  }
  return QCoreApplication::translate("DoseReportWindow", "不明");
}

QString ShownReason(const rdsr::EventResult& event) {
  if (event.computed()) return QString();
  return ShownReason(event.problems, event.error);
}

QString ShownReason(const std::vector<rdsr::EventProblem>& problems, const std::string& error) {
  // The reasons as values where the core gives them; its English otherwise.
  const QString reason = problems.empty() ? QString::fromStdString(error) : EventProblemsShownText(problems);
  return QCoreApplication::translate("DoseReportWindow", "計算できません: %1").arg(reason);
}

QString ShownEventCell(const ShownEventColumn& column, const std::string& file, const rdsr::EventResult& event,
                       bool* number) {
  const std::string& key = column.key;
  if (number) *number = key == "field";
  if (key == "file_name") return QFileInfo(QString::fromStdString(file)).fileName();
  if (key == "plane") return ShownPlane(event.event.plane);
  if (key == "error") return ShownReason(event);
  if (key == "flags") return FlagsShownText(rdsr::AllFlags(event));
  if (key == "field") {
    const rdsr::Cell w = CoreColumn("field_width_cm")->value(file, event);
    const rdsr::Cell h = CoreColumn("field_height_cm")->value(file, event);
    if (w.kind != rdsr::Cell::Kind::Number || h.kind != rdsr::Cell::Kind::Number) return QString();
    return QStringLiteral("%1 × %2").arg(QString::fromStdString(FormatFixed(w.number, 1)),
                                          QString::fromStdString(FormatFixed(h.number, 1)));
  }
  const rdsr::EventColumn* core = CoreColumn(key);
  if (!core) return QString();
  const rdsr::Cell cell = core->value(file, event);
  switch (cell.kind) {
    case rdsr::Cell::Kind::Text:
      return key == "datetime" ? QString::fromStdString(DicomDateTimeText(cell.text)) : QString::fromStdString(cell.text);
    case rdsr::Cell::Kind::Number:
      if (number) *number = true;
      return NumberText(cell.number, Find(key));
    case rdsr::Cell::Kind::Empty: return QString();
  }
  return QString();
}

}  // namespace dbsf::ui
