#include "MessageTexts.h"

#include <QCoreApplication>

namespace dbsf::ui {

namespace {
// The core's texts, listed for the translation tools (lupdate reads only literals). The
// translations are found by the text JapaneseMessage gives, so a text changed there and not here
// shows in Japanese in every language, which the language test catches.
[[maybe_unused]] const char* const kForTranslation[] = {
    QT_TRANSLATE_NOOP("Messages", "  被写体厚が (FID-FSD) より大きくなっています  "),
    QT_TRANSLATE_NOOP("Messages", "  入力値が大きすぎます（有限の数値を入力してください）  "),
    QT_TRANSLATE_NOOP("Messages", "  Ｘ線管電圧は 150 kV 以下にしてください  "),
    QT_TRANSLATE_NOOP("Messages", "  Ｘ線管ターゲット角度は 0 度以外にしてください  "),
    QT_TRANSLATE_NOOP("Messages", "  この条件ではＸ線スペクトルが得られません（Ｘ線管電圧・フィルタを確認してください）  "),
    QT_TRANSLATE_NOOP("Messages", "  この条件では皮膚線量が得られません（データファイルを確認してください）  "),
    QT_TRANSLATE_NOOP("Messages", "  計算結果が数値になりません（焦点-入射表面間距離を確認してください）  "),
    QT_TRANSLATE_NOOP("Messages", "  先に「この条件で計算する」を押してください  "),
    QT_TRANSLATE_NOOP("Messages", "  照射野の辺は 1 cm から 40 cm にしてください  "),
    QT_TRANSLATE_NOOP("Messages", "  単一エネルギーは 1 keV から 150 keV にしてください  "),
    QT_TRANSLATE_NOOP("Messages", "  空気カーマは 0 以上の有限の数値にしてください  "),
    QT_TRANSLATE_NOOP("Messages", "  この半価層に合う付加フィルタが見つかりません  "),
    QT_TRANSLATE_NOOP("Messages", "  空気の質量エネルギー吸収係数のデータファイルがありません  "),
    QT_TRANSLATE_NOOP("Messages", "  この照射野の BSF 分布は計算できません  "),
};
}  // namespace

QString MessageText(const Outcome& outcome) {
  const std::string japanese = JapaneseMessage(outcome);
  return QCoreApplication::translate("Messages", japanese.c_str());
}

const std::vector<Refusal>& AllRefusals() {
  // Not Cancelled: a stopped distribution has no message (the program is ending).
  static const std::vector<Refusal> all = {
      Refusal::Implausible,     Refusal::NonFiniteInput,   Refusal::TubeVoltageTooHigh,   Refusal::TargetAngleUnusable,
      Refusal::NoSpectrum,      Refusal::NoSkinDose,       Refusal::NonFiniteResult,      Refusal::NoCalculation,
      Refusal::FieldOutOfRange, Refusal::MonoEnergyOutOfRange, Refusal::AirKermaUnusable, Refusal::Hvl1Unusable,
      Refusal::NoAirCoefficients, Refusal::NoDistribution};
  return all;
}

}  // namespace dbsf::ui
