#include "MessageTexts.h"

#include <QCoreApplication>
#include <QStringList>

namespace dbsf::ui {

namespace {
QString Tr(const char* text) { return QCoreApplication::translate("Messages", text); }

// The row captions and units live in the core (BoxInfo); they are listed here for the translation
// tools, which read only literals. The language test finds a caption changed there and not here.
[[maybe_unused]] const char* const kCaptionsForTranslation[] = {
    QT_TRANSLATE_NOOP("Form1", " Ｘ線管ターゲット角度"), QT_TRANSLATE_NOOP("Form1", " 固有フィルタ (Al当量)"),
    QT_TRANSLATE_NOOP("Form1", " 付加フィルタ (アルミ)"), QT_TRANSLATE_NOOP("Form1", " 付加フィルタ（ 銅 ）"),
    QT_TRANSLATE_NOOP("Form1", "　Ｘ線管電圧"),          QT_TRANSLATE_NOOP("Form1", "　焦点-受像器間距離"),
    QT_TRANSLATE_NOOP("Form1", "　被写体厚"),            QT_TRANSLATE_NOOP("Form1", "　焦点-入射表面間距離"),
    QT_TRANSLATE_NOOP("Form1", "度"),
};

QString Unit(Box box) { return QCoreApplication::translate("Form1", InfoOf(box).unit); }
}  // namespace

QString RowCaption(Box box) {
  QString caption = QCoreApplication::translate("Form1", InfoOf(box).caption);
  while (caption.startsWith(QLatin1Char(' ')) || caption.startsWith(QChar(0x3000))) caption.remove(0, 1);
  return caption;
}

// The patterns follow JapaneseMessage case by case; the test compares the two in Japanese for every
// refusal and box.
QString MessageText(const Outcome& outcome) {
  switch (outcome.refusal) {
    case Refusal::None: return QString();
    case Refusal::Implausible:
      return QCoreApplication::translate("Messages", "  被写体厚が (FID-FSD) より大きくなっています  ");
    case Refusal::NonFiniteInput:
      return QCoreApplication::translate("Messages", "  入力値が大きすぎます（有限の数値を入力してください）  ");
    case Refusal::TubeVoltageTooHigh:
      return QCoreApplication::translate("Messages", "  Ｘ線管電圧は 150 kV 以下にしてください  ");
    case Refusal::TargetAngleUnusable:
      return QCoreApplication::translate("Messages",
                                         "  Ｘ線管ターゲット角度が小さすぎます（0 度より十分大きくしてください）  ");
    case Refusal::TargetAngleOutOfRange:
      return QCoreApplication::translate("Messages",
                                         "  Ｘ線管ターゲット角度は 0 度より大きく 90 度より小さくしてください  ");
    case Refusal::DistanceNotPositive:
      return QCoreApplication::translate("Messages", "  %1は 0 cm より大きくしてください  ")
          .arg(RowCaption(outcome.box.value_or(Box::Text9)));
    case Refusal::NegativeThickness: {
      const Box box = outcome.box.value_or(Box::Text23);
      return QCoreApplication::translate("Messages", "  %1は 0 %2 以上にしてください  ").arg(RowCaption(box), Unit(box));
    }
    case Refusal::NoSpectrum: {
      if (outcome.boxes.size() > 1) {
        QStringList names;
        for (Box box : outcome.boxes) names << RowCaption(box);
        return QCoreApplication::translate("Messages",
                                           "  これらの設定を合わせるとＸ線スペクトルが得られません（%1を確認してください）  ")
            .arg(names.join(QCoreApplication::translate("Form1", "・")));
      }
      return QCoreApplication::translate("Messages", "  この条件ではＸ線スペクトルが得られません（%1を確認してください）  ")
          .arg(RowCaption(outcome.box.value_or(Box::Text5)));
    }
    case Refusal::NoSkinDose:
      return QCoreApplication::translate("Messages",
                                         "  この条件では皮膚線量が得られません（データファイルを確認してください）  ");
    case Refusal::NonFiniteResult:
      return QCoreApplication::translate("Messages",
                                         "  計算結果が数値になりません（焦点-入射表面間距離を確認してください）  ");
    case Refusal::NoCalculation:
      return QCoreApplication::translate("Messages", "  先に「この条件で計算する」を押してください  ");
    case Refusal::FieldOutOfRange:
      return QCoreApplication::translate("Messages", "  照射野の辺は 1 cm から 40 cm にしてください  ");
    case Refusal::MonoEnergyOutOfRange:
      return QCoreApplication::translate("Messages", "  単一エネルギーは 1 keV から 150 keV にしてください  ");
    case Refusal::AirKermaUnusable:
      return QCoreApplication::translate("Messages", "  空気カーマは 0 以上の有限の数値にしてください  ");
    case Refusal::Hvl1Unusable:
      return QCoreApplication::translate("Messages", "  この半価層に合う付加フィルタが見つかりません  ");
    case Refusal::NoAirCoefficients:
      return QCoreApplication::translate("Messages", "  空気の質量エネルギー吸収係数のデータファイルがありません  ");
    case Refusal::NoDistribution:
      return QCoreApplication::translate("Messages", "  この照射野の BSF 分布は計算できません  ");
    case Refusal::Cancelled: return QString();
  }
  // A refusal added to the core and not yet here: its Japanese text, as the core gives it.
  return Tr(JapaneseMessage(outcome).c_str());
}

const std::vector<Refusal>& AllRefusals() {
  // Not Cancelled: a stopped distribution has no message (the program is ending).
  static const std::vector<Refusal> all = {
      Refusal::Implausible,         Refusal::NonFiniteInput,   Refusal::TubeVoltageTooHigh,
      Refusal::TargetAngleUnusable, Refusal::TargetAngleOutOfRange, Refusal::DistanceNotPositive,
      Refusal::NegativeThickness,   Refusal::NoSpectrum,       Refusal::NoSkinDose,
      Refusal::NonFiniteResult,     Refusal::NoCalculation,    Refusal::FieldOutOfRange,
      Refusal::MonoEnergyOutOfRange, Refusal::AirKermaUnusable, Refusal::Hvl1Unusable,
      Refusal::NoAirCoefficients,   Refusal::NoDistribution};
  return all;
}

}  // namespace dbsf::ui
