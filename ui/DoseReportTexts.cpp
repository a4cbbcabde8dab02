#include "DoseReportTexts.h"

#include <cmath>

#include <QCoreApplication>
#include <QStringList>

#include "DoseReportColumns.h"
#include "Language.h"
#include "MessageTexts.h"
#include "NumberText.h"

namespace dbsf::ui {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("DoseReportTexts", text); }

// A note of the core in Japanese, with %1 for the number it carries.
const char* NoteJapanese(rdsr::NoteKind kind) {
  switch (kind) {
    case rdsr::NoteKind::SameSpotSum:
      return QT_TRANSLATE_NOOP("DoseReportTexts",
                               "入射皮膚線量の和は、すべての照射野が皮膚の同じ所に当たったと仮定しています。"
                               "最大皮膚線量の上限であり、最大皮膚線量そのものではありません。");
    case rdsr::NoteKind::PartialSum:
      return QT_TRANSLATE_NOOP("DoseReportTexts",
                               "入射皮膚線量の和は、入射皮膚線量のある照射だけの和です。最大皮膚線量の上限ではありません。");
    case rdsr::NoteKind::SkinAtReferencePoint:
      return QT_TRANSLATE_NOOP("DoseReportTexts",
                               "皮膚面は基準点にとっています（焦点-皮膚間距離 = 基準点までの距離）。"
                               "患者の皮膚はそれより線源に近いことも遠いこともあります。");
    case rdsr::NoteKind::SkinAtTablePlane:
      return QT_TRANSLATE_NOOP("DoseReportTexts",
                               "皮膚面は寝台面 + %1 cm にとっています。ビームが寝台を通って入射する照射で成り立ちます。");
    case rdsr::NoteKind::SkinAtFixedFsd:
      return QT_TRANSLATE_NOOP("DoseReportTexts", "皮膚面はすべての照射で焦点-皮膚間距離 %1 cm の所にとっています。");
    case rdsr::NoteKind::TableNotInDose:
      return QT_TRANSLATE_NOOP("DoseReportTexts", "寝台・マットの透過率 1: 寝台とマットによる減弱は考慮していません。");
    case rdsr::NoteKind::TableModelled:
      return QT_TRANSLATE_NOOP("DoseReportTexts",
                               "照射方向がわかり透過率の指定がない照射では、寝台・マットの透過率を、皮膚線量マップの"
                               "寝台とマットを中心線が通る透過率として、その照射のスペクトルから計算しました"
                               "（フラグ table_transmission_modelled）。--table-transmission か装置設定の "
                               "table_transmission があればそれを使います。");
  }
  return nullptr;
}

// What each code of the core means, in Japanese (the translation file holds the English). A code
// without a case here is shown as the core writes it; the compiler names it (-Wswitch).
const char* FlagJapanese(rdsr::FlagCode code) {
  using rdsr::FlagCode;
  switch (code) {
    case FlagCode::BsfMethodFallback: return QT_TRANSLATE_NOOP("DoseReportTexts", "点線源の BSF が得られないため設計どおりの BSF を使いました");
    case FlagCode::CharacterSetNotConverted: return QT_TRANSLATE_NOOP("DoseReportTexts", "文字セットを UTF-8 に変換できず、ASCII 以外の文字を置き換えました");
    case FlagCode::DuplicateEventUid: return QT_TRANSLATE_NOOP("DoseReportTexts", "前の照射と同じ UID の照射で、合計には数えません");
    case FlagCode::EventNested: return QT_TRANSLATE_NOOP("DoseReportTexts", "別の照射の中にあった照射を、独立した照射として読みました");
    case FlagCode::TextNotUtf8: return QT_TRANSLATE_NOOP("DoseReportTexts", "文字セットに合わないバイトを置き換えました");
    case FlagCode::DRpFromDefinition: return QT_TRANSLATE_NOOP("DoseReportTexts", "基準点までの距離を基準点の定義の文言から取りました");
    case FlagCode::DRpFromDevice: return QT_TRANSLATE_NOOP("DoseReportTexts", "基準点までの距離を装置設定ファイルから取りました");
    case FlagCode::DRpFromPlaneTotals: return QT_TRANSLATE_NOOP("DoseReportTexts", "基準点までの距離を照射面の累積線量から取りました");
    case FlagCode::DRpDerived: return QT_TRANSLATE_NOOP("DoseReportTexts", "基準点までの距離を装置の距離から求めました");
    case FlagCode::DefaultField: return QT_TRANSLATE_NOOP("DoseReportTexts", "照射野がないため指定の既定の照射野を使いました");
    case FlagCode::DeviceFromEquipmentModule: return QT_TRANSLATE_NOOP("DoseReportTexts", "装置の情報を機器モジュールから取りました");
    case FlagCode::DeviceSettings: return QT_TRANSLATE_NOOP("DoseReportTexts", "装置設定ファイルの値を使いました");
    case FlagCode::EmptyText: return QT_TRANSLATE_NOOP("DoseReportTexts", "空のテキスト項目があります");
    case FlagCode::FieldAreaZero: return QT_TRANSLATE_NOOP("DoseReportTexts", "0 以下の照射野面積は使いません");
    case FlagCode::FieldContradictsDap: return QT_TRANSLATE_NOOP("DoseReportTexts", "コリメートされた照射野が DAP / 基準点線量と矛盾します");
    case FlagCode::FieldFromDap: return QT_TRANSLATE_NOOP("DoseReportTexts", "照射野を DAP / 基準点線量から求めました");
    case FlagCode::FieldFromShutters: return QT_TRANSLATE_NOOP("DoseReportTexts", "照射野をシャッター位置から求めました");
    case FlagCode::FsdFromDevice: return QT_TRANSLATE_NOOP("DoseReportTexts", "皮膚面の FSD を装置設定ファイルから取りました");
    case FlagCode::FieldFromArea: return QT_TRANSLATE_NOOP("DoseReportTexts", "照射野は面積のみのため正方形としました");
    case FlagCode::FieldSideZero: return QT_TRANSLATE_NOOP("DoseReportTexts", "0 以下の照射野の辺は使いません");
    case FlagCode::FilterMaterialUnknown: return QT_TRANSLATE_NOOP("DoseReportTexts", "アルミでも銅でもないフィルタがあり計算しません");
    case FlagCode::FilterOneThickness: return QT_TRANSLATE_NOOP("DoseReportTexts", "フィルタの厚さは最小か最大の一方だけです");
    case FlagCode::FilterRange: return QT_TRANSLATE_NOOP("DoseReportTexts", "フィルタの厚さが範囲で与えられ、その平均を使いました");
    case FlagCode::FilterThicknessMissing: return QT_TRANSLATE_NOOP("DoseReportTexts", "厚さのないフィルタがあり計算しません");
    case FlagCode::FilterThicknessNegative: return QT_TRANSLATE_NOOP("DoseReportTexts", "厚さが負のフィルタがあり計算しません");
    case FlagCode::FilterRangeReversed:
      return QT_TRANSLATE_NOOP("DoseReportTexts", "フィルタの最小の厚さが最大を超えており計算しません");
    case FlagCode::FiltersAdded: return QT_TRANSLATE_NOOP("DoseReportTexts", "同じ材質のフィルタの厚さを合計しました");
    case FlagCode::FiltersOutOfRange: return QT_TRANSLATE_NOOP("DoseReportTexts", "フィルタの厚さの合計が数値の範囲を超え計算しません");
    case FlagCode::MeasuredHvl1: return QT_TRANSLATE_NOOP("DoseReportTexts", "装置設定ファイルの実測 HVL1 から付加アルミを求めました");
    case FlagCode::TableTransmissionModelled: return QT_TRANSLATE_NOOP("DoseReportTexts", "寝台・マットの透過率を中心線の経路から計算しました");
    case FlagCode::KvpZero: return QT_TRANSLATE_NOOP("DoseReportTexts", "0 以下の管電圧は管電圧なしとして読みました");
    case FlagCode::NoField: return QT_TRANSLATE_NOOP("DoseReportTexts", "使える照射野がありません");
    case FlagCode::NotANumber: return QT_TRANSLATE_NOOP("DoseReportTexts", "数値でない項目は使いません");
    case FlagCode::PlaneMissing: return QT_TRANSLATE_NOOP("DoseReportTexts", "照射面が与えられていません");
    case FlagCode::ReferencePointAsText: return QT_TRANSLATE_NOOP("DoseReportTexts", "基準点の文言を定義のコードとして読みました");
    case FlagCode::ReferencePointFromTotals: return QT_TRANSLATE_NOOP("DoseReportTexts", "基準点の定義を照射面の累積線量から取りました");
    case FlagCode::ShuttersContradictDap: return QT_TRANSLATE_NOOP("DoseReportTexts", "シャッター位置が DAP / 基準点線量と矛盾し使いません");
    case FlagCode::ShuttersUnchecked: return QT_TRANSLATE_NOOP("DoseReportTexts", "DAP / 基準点線量で確かめられないシャッター位置は使いません");
    case FlagCode::SidFinal: return QT_TRANSLATE_NOOP("DoseReportTexts", "線源・検出器間距離を最終の距離から取りました");
    case FlagCode::SidFromDevice: return QT_TRANSLATE_NOOP("DoseReportTexts", "線源・検出器間距離を装置設定ファイルから取りました");
    case FlagCode::RelationshipTypeMissing: return QT_TRANSLATE_NOOP("DoseReportTexts", "関係タイプのない項目があります");
    case FlagCode::RepeatedValues: return QT_TRANSLATE_NOOP("DoseReportTexts", "同じ項目に異なる値が複数あり、その平均を使いました");
    case FlagCode::UcumSchemeMisspelt: return QT_TRANSLATE_NOOP("DoseReportTexts", "単位のコード体系 UCM を UCUM として読みました");
    case FlagCode::UnitMissing: return QT_TRANSLATE_NOOP("DoseReportTexts", "単位のない数値は使いません");
    case FlagCode::UnitSchemeUnexpected: return QT_TRANSLATE_NOOP("DoseReportTexts", "単位のコード体系が UCUM でないものを UCUM として読みました");
    case FlagCode::UnitSpelling: return QT_TRANSLATE_NOOP("DoseReportTexts", "UCUM と異なる綴りの単位を同じ単位として読みました");
    case FlagCode::UnitUnexpected: return QT_TRANSLATE_NOOP("DoseReportTexts", "換算できない単位の数値は使いません");
    case FlagCode::ValueMissing: return QT_TRANSLATE_NOOP("DoseReportTexts", "値のない数値項目は使いません");
    case FlagCode::ValueOutOfRange: return QT_TRANSLATE_NOOP("DoseReportTexts", "単位を換算すると数値の範囲を超える値は使いません");
    case FlagCode::ValueUnreadable: return QT_TRANSLATE_NOOP("DoseReportTexts", "数値として読めない値は使いません");
  }
  return nullptr;
}

}  // namespace

QString ReportNoteText(const rdsr::ReportNote& note) {
  const char* japanese = NoteJapanese(note.kind);
  if (CurrentLanguage() == Language::English || !japanese) return QString::fromStdString(rdsr::NoteText(note));
  const QString text = Tr(japanese);
  return text.contains(QLatin1String("%1")) ? text.arg(QString::fromStdString(MessageNumber(note.number_cm))) : text;
}

QString ToleratedText(const std::string& tolerated) {
  return QCoreApplication::translate("DoseReportTexts", "読み取りで許容した不備: %1").arg(QString::fromStdString(tolerated));
}

QString FlagDescription(rdsr::FlagCode code) {
  const char* japanese = FlagJapanese(code);
  return japanese ? Tr(japanese) : QString();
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
    return QCoreApplication::translate("DoseReportTexts", "%1（%2）").arg(description, QString(rdsr::FlagCodeName(flag.code)));
  }
  return QCoreApplication::translate("DoseReportTexts", "%1（%2: %3）")
      .arg(description, QString(rdsr::FlagCodeName(flag.code)), QString::fromStdString(flag.detail));
}

QString FlagsShownText(const std::vector<rdsr::Flag>& flags) {
  if (CurrentLanguage() == Language::English) return QString::fromStdString(rdsr::FlagsText(flags));
  QStringList texts;
  for (const rdsr::Flag& f : flags) texts << FlagShownText(f);
  return texts.join(QStringLiteral("; "));
}

namespace {

QString Number(double value) { return QString::fromStdString(MessageNumber(value)); }

// The rules tried for the reference point's distance, each with its leading separator.
QString TriedShownText(const rdsr::EventProblem& p) {
  const QString definition = QString::fromStdString(p.definition);
  QString text = Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "照射と照射面の累積線量の基準点までの距離"));
  for (const rdsr::ReferenceDistanceTry t : p.tried) {
    using rdsr::ReferenceDistanceTry;
    switch (t) {
      case ReferenceDistanceTry::NoDefinition: text += Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "、基準点の定義なし")); break;
      case ReferenceDistanceTry::DefinitionNotUnderstood:
        text += Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "、定義「%1」（解釈できません）")).arg(definition);
        break;
      case ReferenceDistanceTry::DefinitionWithIsocenter:
        text += Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "、定義「%1」と線源・アイソセンタ間距離")).arg(definition);
        break;
      case ReferenceDistanceTry::DefinitionWithSid:
        text += Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "、定義「%1」と線源・検出器間距離")).arg(definition);
        break;
      case ReferenceDistanceTry::DeviceSettings:
        text += Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "、装置設定ファイルの reference_point_distance_cm"));
        break;
    }
  }
  return text;
}

}  // namespace

QString EventProblemShownText(const rdsr::EventProblem& p) {
  using rdsr::EventProblemKind;
  const auto n = [&p](std::size_t i) { return i < p.numbers.size() ? Number(p.numbers[i]) : QString(); };
  const auto full = [&p](std::size_t i) {
    return i < p.numbers.size() ? QString::fromStdString(FullPrecision(p.numbers[i])) : QString();
  };
  const auto distance = [&p, &full](std::size_t i) {
    return i < p.numbers.size() && !std::isnan(p.numbers[i]) ? full(i) + QStringLiteral(" cm")
                                                              : Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "なし"));
  };
  switch (p.kind) {
    case EventProblemKind::NoKvp: return Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "管電圧（KVP）がありません"));
    case EventProblemKind::KvpAboveTables:
      return Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "管電圧 %1 kV は表の上限 %2 kV を超えています")).arg(full(0), full(1));
    case EventProblemKind::MeasuredHvl1CuOutside:
      if (p.numbers.size() >= 3) {
        return Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "Cu %1 mm は装置設定ファイル %4 行目の項目の実測 HVL1 の表（Cu %2 ～ %3 mm）の外です"))
            .arg(n(0), n(1), n(2))
            .arg(p.line);
      }
      return Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "Cu %1 mm は装置設定ファイル %2 行目の項目の実測 HVL1 の表の外です")).arg(n(0)).arg(p.line);
    case EventProblemKind::MeasuredHvl1KvpOutside:
      return Tr(QT_TRANSLATE_NOOP("DoseReportTexts",
                                  "%1 kV は装置設定ファイル %5 行目の項目の実測 HVL1 の表の Cu %2 mm の範囲（%3 ～ %4 kV）の外です"))
          .arg(n(0), n(1), n(2), n(3))
          .arg(p.line);
    case EventProblemKind::FilterUnknown: return Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "材質か厚さの分からないフィルタがあります"));
    case EventProblemKind::FieldNotScalable:
      return Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "線源・検出器間距離がないため、照射野を皮膚面に換算できません"));
    case EventProblemKind::NoDapField:
      return Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "DAP / 基準点線量から照射野を求められません（DAP、基準点線量と基準点までの距離が要ります）"));
    case EventProblemKind::NoField: return Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "照射野がありません"));
    case EventProblemKind::NoReferenceDistanceForSkin:
      if (p.noGeometry) {
        return Tr(QT_TRANSLATE_NOOP("DoseReportTexts",
                                    "基準点までの距離がないため、皮膚面を基準点にとれません（試したもの: %1）。この照射には距離の記載がありません: "
                                    "--fsd CM（または装置設定ファイルの skin_plane_fsd_cm）と装置設定ファイルの reference_point_distance_cm を与えてください"))
            .arg(TriedShownText(p));
      }
      return Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "基準点までの距離がないため、皮膚面を基準点にとれません（試したもの: %1）")).arg(TriedShownText(p));
    case EventProblemKind::NoTablePlane:
      return Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "線源・寝台面間距離がないため、皮膚面を寝台面にとれません"));
    case EventProblemKind::NoFixedFsd: return Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "固定の FSD が与えられていません"));
    case EventProblemKind::SkinPlaneBeyondDetector:
      return Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "線源から %1 cm の皮膚面が %2 cm の検出器より遠くにあります")).arg(full(0), full(1));
    case EventProblemKind::FieldNotFinite:
      return Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "皮膚面の照射野の大きさが有限になりません（線源からの距離: 皮膚面 %1 cm、基準点 %2、検出器 %3）"))
          .arg(full(0), distance(1), distance(2));
    case EventProblemKind::SkinPlaneNotPositive:
      return Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "皮膚面が線源から %1 cm の所になります")).arg(n(0));
    case EventProblemKind::FieldOutOfRange:
      return Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "皮膚面の照射野 %1 × %2 cm が %3 ～ %4 cm の範囲の外です")).arg(n(0), n(1), n(2), n(3));
    case EventProblemKind::NoDoseRp: return Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "基準点線量（Dose (RP)）がありません"));
    case EventProblemKind::NoReferenceDistanceForDose:
      return Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "基準点までの距離がないため、基準点線量を皮膚面に換算できません（試したもの: %1）"))
          .arg(TriedShownText(p));
    case EventProblemKind::CalculatorRefusal:
      return p.outcome ? MessageText(*p.outcome).trimmed() : QString();
    case EventProblemKind::NoAirCoefficients:
      return Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "データフォルダに %1 がないため、皮膚と空気の μen/ρ の比を求められません"))
          .arg(QString::fromStdString(p.detail));
    case EventProblemKind::NoMediumCoefficients:
      return Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "データフォルダに %1 がないため、%2 の μen/ρ の比を求められません"))
          .arg(QString::fromStdString(p.detail), QString::fromStdString(p.medium));
    case EventProblemKind::NoMuEnRatio:
      return Tr(QT_TRANSLATE_NOOP("DoseReportTexts", "ビームのエネルギーフルエンスから、皮膚か空気の正で有限な μen/ρ が得られません"));
  }
  return QString::fromStdString(rdsr::EventProblemText(p));
}

QString EventProblemsShownText(const std::vector<rdsr::EventProblem>& problems) {
  QStringList texts;
  for (const rdsr::EventProblem& p : problems) texts << EventProblemShownText(p);
  return texts.join(QStringLiteral("; "));
}

namespace {

QString SkinTr(const char* text) { return QCoreApplication::translate("SkinMapTab", text); }

const char* SideJapanese(skin::Side side) {
  switch (side) {
    case skin::Side::Posterior: return QT_TRANSLATE_NOOP("SkinMapTab", "背面");
    case skin::Side::Anterior: return QT_TRANSLATE_NOOP("SkinMapTab", "前面");
    case skin::Side::Left: return QT_TRANSLATE_NOOP("SkinMapTab", "左側面");
    case skin::Side::Right: return QT_TRANSLATE_NOOP("SkinMapTab", "右側面");
  }
  return "";
}

const char* LevelJapanese(skin::BodyLevel level) {
  switch (level) {
    case skin::BodyLevel::Head: return QT_TRANSLATE_NOOP("SkinMapTab", "頭部");
    case skin::BodyLevel::Chest: return QT_TRANSLATE_NOOP("SkinMapTab", "胸部");
    case skin::BodyLevel::Abdomen: return QT_TRANSLATE_NOOP("SkinMapTab", "腹部");
    case skin::BodyLevel::Pelvis: return QT_TRANSLATE_NOOP("SkinMapTab", "骨盤部");
    case skin::BodyLevel::Legs: return QT_TRANSLATE_NOOP("SkinMapTab", "下肢");
  }
  return "";
}

const char* SkipJapanese(skin::SkipReason reason) {
  using skin::SkipReason;
  switch (reason) {
    case SkipReason::NoPositionerAngles: return QT_TRANSLATE_NOOP("SkinMapTab", "Ｃアームの角度がありません");
    case SkipReason::NoTablePosition: return QT_TRANSLATE_NOOP("SkinMapTab", "寝台の位置がありません");
    case SkipReason::NoUsableTableAngles: return QT_TRANSLATE_NOOP("SkinMapTab", "寝台の傾き・回転の角度が使えません");
    case SkipReason::NoSourceToIsocentre: return QT_TRANSLATE_NOOP("SkinMapTab", "線源からアイソセンタまでの距離が使えません");
    case SkipReason::NoUsableField: return QT_TRANSLATE_NOOP("SkinMapTab", "使える照射野の大きさがありません");
    case SkipReason::NoDoseRp: return QT_TRANSLATE_NOOP("SkinMapTab", "Dose (RP) がありません");
    case SkipReason::NoSourceToReference: return QT_TRANSLATE_NOOP("SkinMapTab", "線源から基準点までの距離がありません");
    case SkipReason::NoBsfOrSkinAirRatio: return QT_TRANSLATE_NOOP("SkinMapTab", "この線束の BSF または皮膚/空気の比がありません");
    case SkipReason::NotComputed: return "";  // the event's own reasons (ShownReason)
    case SkipReason::NoDistanceSourceToIsocenter:
      return QT_TRANSLATE_NOOP("SkinMapTab", "線源からアイソセンタまでの距離（Distance Source to Isocenter）がありません");
    case SkipReason::NoAirCoefficients:
      return QT_TRANSLATE_NOOP("SkinMapTab", "皮膚/空気の比がありません（データフォルダに空気の係数がありません）");
    case SkipReason::NoSpectrum: return QT_TRANSLATE_NOOP("SkinMapTab", "Ｘ線スペクトルが得られません");
  }
  return "";
}

}  // namespace

QString SkinRegionShownText(skin::SkinRegion region) {
  // Japanese names the level first (胸部背面), English the side ("posterior chest").
  return SkinTr("%1%2").arg(SkinTr(LevelJapanese(region.level)), SkinTr(SideJapanese(region.side)));
}

QString SkippedShownText(const skin::SkippedEvent& skipped, const std::vector<rdsr::EventProblem>& problems) {
  if (skipped.reason == skin::SkipReason::NotComputed) return ShownReason(problems, skipped.detail);
  return SkinTr(SkipJapanese(skipped.reason));
}

}  // namespace dbsf::ui
