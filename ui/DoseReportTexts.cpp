#include "DoseReportTexts.h"

#include <QCoreApplication>
#include <QStringList>

#include "Language.h"

namespace dbsf::ui {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("DoseReportTexts", text); }

// A note of the core: the text before and after the number it carries (the whole text and "" for
// a note without a number), and its Japanese, with %1 for the number.
struct NotePattern {
  const char* before;
  const char* after;
  const char* japanese;
};

const NotePattern kNotes[] = {
    {"The summed entrance skin dose assumes that every field hit the same skin spot: it is an upper bound of the "
     "peak skin dose, not the peak skin dose.",
     "",
     QT_TRANSLATE_NOOP("DoseReportTexts",
                       "入射皮膚線量の和は、すべての照射野が皮膚の同じ所に当たったと仮定しています。"
                       "最大皮膚線量の上限であり、最大皮膚線量そのものではありません。")},
    {"The summed entrance skin dose covers only the events with an entrance skin dose: it is no bound of the peak "
     "skin dose.",
     "",
     QT_TRANSLATE_NOOP("DoseReportTexts",
                       "入射皮膚線量の和は、入射皮膚線量のある照射だけの和です。最大皮膚線量の上限ではありません。")},
    {"The skin is taken at the reference point (FSD = the distance to it); a patient's skin may lie nearer to the "
     "source or farther from it.",
     "",
     QT_TRANSLATE_NOOP("DoseReportTexts",
                       "皮膚面は基準点にとっています（焦点-皮膚間距離 = 基準点までの距離）。"
                       "患者の皮膚はそれより線源に近いことも遠いこともあります。")},
    {"The skin is taken at the table plane + ", " cm, which holds where the beam enters through the table.",
     QT_TRANSLATE_NOOP("DoseReportTexts",
                       "皮膚面は寝台面 + %1 cm にとっています。ビームが寝台を通って入射する照射で成り立ちます。")},
    {"The skin is taken at a fixed FSD of ", " cm for every event.",
     QT_TRANSLATE_NOOP("DoseReportTexts", "皮膚面はすべての照射で焦点-皮膚間距離 %1 cm の所にとっています。")},
    {"Table transmission 1: the attenuation by the table and the pad is not accounted for.", "",
     QT_TRANSLATE_NOOP("DoseReportTexts", "寝台・マットの透過率 1: 寝台とマットによる減弱は考慮していません。")},
};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every code the core's reading and resolution can give, with what it means.
struct FlagEntry {
  const char* code;
  const char* japanese;
};

const FlagEntry kFlags[] = {
    {"bsf_method_fallback",
     QT_TRANSLATE_NOOP("DoseReportTexts", "点線源の BSF が得られないため設計どおりの BSF を使いました")},
    {"character_set_not_converted", QT_TRANSLATE_NOOP("DoseReportTexts", "文字セットを UTF-8 に変換できず、ASCII 以外の文字を置き換えました")},
    {"d_rp_from_definition", QT_TRANSLATE_NOOP("DoseReportTexts", "基準点までの距離を基準点の定義の文言から取りました")},
    {"d_rp_from_device", QT_TRANSLATE_NOOP("DoseReportTexts", "基準点までの距離を装置設定ファイルから取りました")},
    {"d_rp_from_plane_totals", QT_TRANSLATE_NOOP("DoseReportTexts", "基準点までの距離を照射面の累積線量から取りました")},
    {"d_rp_derived", QT_TRANSLATE_NOOP("DoseReportTexts", "基準点までの距離を装置の距離から求めました")},
    {"default_field", QT_TRANSLATE_NOOP("DoseReportTexts", "照射野がないため指定の既定の照射野を使いました")},
    {"device_from_equipment_module", QT_TRANSLATE_NOOP("DoseReportTexts", "装置の情報を機器モジュールから取りました")},
    {"device_settings", QT_TRANSLATE_NOOP("DoseReportTexts", "装置設定ファイルの値を使いました")},
    {"empty_text", QT_TRANSLATE_NOOP("DoseReportTexts", "空のテキスト項目があります")},
    {"field_area_zero", QT_TRANSLATE_NOOP("DoseReportTexts", "0 以下の照射野面積は使いません")},
    {"field_contradicts_dap", QT_TRANSLATE_NOOP("DoseReportTexts", "コリメートされた照射野が DAP / 基準点線量と矛盾します")},
    {"field_from_dap", QT_TRANSLATE_NOOP("DoseReportTexts", "照射野を DAP / 基準点線量から求めました")},
    {"field_from_shutters", QT_TRANSLATE_NOOP("DoseReportTexts", "照射野をシャッター位置から求めました")},
    {"fsd_from_device", QT_TRANSLATE_NOOP("DoseReportTexts", "皮膚面の FSD を装置設定ファイルから取りました")},
    {"field_from_area", QT_TRANSLATE_NOOP("DoseReportTexts", "照射野は面積のみのため正方形としました")},
    {"field_side_zero", QT_TRANSLATE_NOOP("DoseReportTexts", "0 以下の照射野の辺は使いません")},
    {"filter_material_unknown", QT_TRANSLATE_NOOP("DoseReportTexts", "アルミでも銅でもないフィルタがあり計算しません")},
    {"filter_one_thickness", QT_TRANSLATE_NOOP("DoseReportTexts", "フィルタの厚さは最小か最大の一方だけです")},
    {"filter_range", QT_TRANSLATE_NOOP("DoseReportTexts", "フィルタの厚さが範囲で与えられ、その平均を使いました")},
    {"filter_thickness_missing", QT_TRANSLATE_NOOP("DoseReportTexts", "厚さのないフィルタがあり計算しません")},
    {"filter_thickness_negative", QT_TRANSLATE_NOOP("DoseReportTexts", "厚さが負のフィルタがあり計算しません")},
    {"filters_added", QT_TRANSLATE_NOOP("DoseReportTexts", "同じ材質のフィルタの厚さを合計しました")},
    {"filters_out_of_range", QT_TRANSLATE_NOOP("DoseReportTexts", "フィルタの厚さの合計が数値の範囲を超え計算しません")},
    {"duplicate_event_uid", QT_TRANSLATE_NOOP("DoseReportTexts", "前の照射と同じ UID の照射で、合計には数えません")},
    {"event_nested", QT_TRANSLATE_NOOP("DoseReportTexts", "別の照射の中にあった照射を、独立した照射として読みました")},
    {"kvp_zero", QT_TRANSLATE_NOOP("DoseReportTexts", "0 以下の管電圧は管電圧なしとして読みました")},
    {"no_field", QT_TRANSLATE_NOOP("DoseReportTexts", "使える照射野がありません")},
    {"not_a_number", QT_TRANSLATE_NOOP("DoseReportTexts", "数値でない項目は使いません")},
    {"plane_missing", QT_TRANSLATE_NOOP("DoseReportTexts", "照射面が与えられていません")},
    {"reference_point_as_text", QT_TRANSLATE_NOOP("DoseReportTexts", "基準点の文言を定義のコードとして読みました")},
    {"reference_point_from_totals", QT_TRANSLATE_NOOP("DoseReportTexts", "基準点の定義を照射面の累積線量から取りました")},
    {"shutters_contradict_dap", QT_TRANSLATE_NOOP("DoseReportTexts", "シャッター位置が DAP / 基準点線量と矛盾し使いません")},
    {"shutters_unchecked", QT_TRANSLATE_NOOP("DoseReportTexts", "DAP / 基準点線量で確かめられないシャッター位置は使いません")},
    {"sid_final", QT_TRANSLATE_NOOP("DoseReportTexts", "線源・検出器間距離を最終の距離から取りました")},
    {"sid_from_device", QT_TRANSLATE_NOOP("DoseReportTexts", "線源・検出器間距離を装置設定ファイルから取りました")},
    {"relationship_type_missing", QT_TRANSLATE_NOOP("DoseReportTexts", "関係タイプのない項目があります")},
    {"repeated_values", QT_TRANSLATE_NOOP("DoseReportTexts", "同じ項目に異なる値が複数あり、その平均を使いました")},
    {"text_not_utf8", QT_TRANSLATE_NOOP("DoseReportTexts", "文字セットに合わないバイトを置き換えました")},
    {"ucum_scheme_misspelt", QT_TRANSLATE_NOOP("DoseReportTexts", "単位のコード体系 UCM を UCUM として読みました")},
    {"unit_missing", QT_TRANSLATE_NOOP("DoseReportTexts", "単位のない数値は使いません")},
    {"unit_scheme_unexpected", QT_TRANSLATE_NOOP("DoseReportTexts", "単位のコード体系が UCUM でないものを UCUM として読みました")},
    {"unit_spelling", QT_TRANSLATE_NOOP("DoseReportTexts", "UCUM と異なる綴りの単位を同じ単位として読みました")},
    {"unit_unexpected", QT_TRANSLATE_NOOP("DoseReportTexts", "換算できない単位の数値は使いません")},
    {"value_missing", QT_TRANSLATE_NOOP("DoseReportTexts", "値のない数値項目は使いません")},
    {"value_out_of_range", QT_TRANSLATE_NOOP("DoseReportTexts", "単位を換算すると数値の範囲を超える値は使いません")},
    {"value_unreadable", QT_TRANSLATE_NOOP("DoseReportTexts", "数値として読めない値は使いません")},
};

}  // namespace

QString ReportNoteText(const std::string& note) {
  if (CurrentLanguage() == Language::English) return QString::fromStdString(note);
  for (const NotePattern& p : kNotes) {
    const std::string before = p.before;
    const std::string after = p.after;
    if (!*p.after) {
      if (note == before) return Tr(p.japanese);
      continue;
    }
    if (note.size() > before.size() + after.size() && note.compare(0, before.size(), before) == 0 &&
        EndsWith(note, after)) {
      const std::string number = note.substr(before.size(), note.size() - before.size() - after.size());
      return Tr(p.japanese).arg(QString::fromStdString(number));
    }
  }
  return QString::fromStdString(note);
}

QString ToleratedText(const std::string& tolerated) {
  return QCoreApplication::translate("DoseReportTexts", "読み取りで許容した不備: %1").arg(QString::fromStdString(tolerated));
}

QString FlagDescription(const std::string& code) {
  for (const FlagEntry& f : kFlags) {
    if (code == f.code) return Tr(f.japanese);
  }
  return QString();
}

QString SummaryShownText(const rdsr::ReportSummary& summary) {
  if (CurrentLanguage() == Language::English) return QString::fromStdString(rdsr::SummaryText(summary));
  QString text = QCoreApplication::translate("DoseReportTexts", "%1 件の照射のうち %2 件を計算しました")
                     .arg(summary.events)
                     .arg(summary.computed);
  if (summary.fieldFromDap > 0) {
    text += QCoreApplication::translate("DoseReportTexts", "、照射野を DAP から求めたもの %1 件").arg(summary.fieldFromDap);
  }
  if (summary.fieldFromShutters > 0) {
    text += QCoreApplication::translate("DoseReportTexts", "、照射野をシャッター位置から求めたもの %1 件").arg(summary.fieldFromShutters);
  }
  if (summary.defaultField > 0) {
    text += QCoreApplication::translate("DoseReportTexts", "、既定の照射野を使ったもの %1 件").arg(summary.defaultField);
  }
  return text;
}

QString FlagShownText(const rdsr::Flag& flag) {
  const QString description = FlagDescription(flag.code);
  if (CurrentLanguage() == Language::English || description.isEmpty()) return QString::fromStdString(rdsr::FlagText(flag));
  if (flag.detail.empty()) {
    return QCoreApplication::translate("DoseReportTexts", "%1（%2）").arg(description, QString::fromStdString(flag.code));
  }
  return QCoreApplication::translate("DoseReportTexts", "%1（%2: %3）")
      .arg(description, QString::fromStdString(flag.code), QString::fromStdString(flag.detail));
}

QString FlagsShownText(const std::vector<rdsr::Flag>& flags) {
  if (CurrentLanguage() == Language::English) return QString::fromStdString(rdsr::FlagsText(flags));
  QStringList texts;
  for (const rdsr::Flag& f : flags) texts << FlagShownText(f);
  return texts.join(QStringLiteral("; "));
}

std::vector<std::string> DescribedFlagCodes() {
  std::vector<std::string> codes;
  for (const FlagEntry& f : kFlags) codes.emplace_back(f.code);
  return codes;
}

}  // namespace dbsf::ui
