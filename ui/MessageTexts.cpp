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

// The core's Japanese pattern (JapanesePattern) through the translation, filled with the row
// captions and the unit in the program's language.
QString MessageText(const Outcome& outcome) {
  const QString pattern = Tr(JapanesePattern(outcome));
  switch (outcome.refusal) {
    case Refusal::DistanceNotPositive:
    case Refusal::FocusSurfaceTooNear: return pattern.arg(RowCaption(BlamedBox(outcome)));
    case Refusal::NegativeThickness: return pattern.arg(RowCaption(BlamedBox(outcome)), Unit(BlamedBox(outcome)));
    case Refusal::NoSpectrum: {
      if (outcome.boxes.size() > 1) {
        QStringList names;
        for (Box box : outcome.boxes) names << RowCaption(box);
        return pattern.arg(names.join(QCoreApplication::translate("Form1", "・")));
      }
      return pattern.arg(RowCaption(BlamedBox(outcome)));
    }
    default: return pattern;
  }
}

const std::vector<Refusal>& AllRefusals() {
  // Not Cancelled: a stopped distribution has no message (the program is ending).
  static const std::vector<Refusal> all = {
      Refusal::Implausible,         Refusal::NonFiniteInput,   Refusal::TubeVoltageTooHigh,
      Refusal::TargetAngleUnusable, Refusal::TargetAngleOutOfRange, Refusal::DistanceNotPositive,
      Refusal::NegativeThickness,   Refusal::NoSpectrum,       Refusal::NoSkinDose,
      Refusal::NonFiniteResult,     Refusal::NoCalculation,    Refusal::FieldOutOfRange,
      Refusal::MonoEnergyOutOfRange, Refusal::AirKermaUnusable, Refusal::AirKermaTooHigh,
      Refusal::FocusSurfaceTooNear, Refusal::Hvl1Unusable,
      Refusal::NoAirCoefficients,   Refusal::NoDistribution};
  return all;
}

}  // namespace dbsf::ui
