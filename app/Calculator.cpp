#include "Calculator.h"

#include <cmath>
#include <filesystem>
#include <vector>

#include "NumberText.h"

namespace dbsf {

const std::array<BoxInfo, 8>& Boxes() {
  static const std::array<BoxInfo, 8> boxes = {{
      {Box::Text1, "Text1", "angle", "12", 12, 1, &CalculationSettings::TargetAngle},
      {Box::Text2, "Text2", "inherent_al", "2.5", 0.25, 0.1, &CalculationSettings::InherentAl},
      {Box::Text3, "Text3", "added_al", "1.0", 0.1, 0.1, &CalculationSettings::AddedAl},
      {Box::Text4, "Text4", "added_cu", "0", 0, 0.1, &CalculationSettings::AddedCu},
      {Box::Text5, "Text5", "kv", "75", 75, 1, &CalculationSettings::TubeVoltage},
      {Box::Text8, "Text8", "fid", "100", 100, 1, &CalculationSettings::FocusReceptorDistance},
      {Box::Text9, "Text9", "fsd", "80", 80, 1, &CalculationSettings::FocusSurfaceDistance},
      {Box::Text23, "Text23", "thickness", "20", 20, 1, &CalculationSettings::SubjectThickness},
  }};
  return boxes;
}

const BoxInfo& InfoOf(Box box) {
  for (const BoxInfo& info : Boxes()) {
    if (info.box == box) return info;
  }
  return Boxes()[0];  // unreachable: every Box is in the table
}

std::optional<FieldOption> FieldOptionFromSide(double fullSide_cm) {
  for (FieldOption option : {FieldOption::Option4, FieldOption::Option5, FieldOption::Option6, FieldOption::Option7}) {
    if (FullSideOf(option) == fullSide_cm) return option;
  }
  return std::nullopt;
}

double CommittedValue(Box box, std::string_view text) {
  const BoxInfo& info = InfoOf(box);
  const double number = ReadBoxNumber(text);
  // The filter boxes store the product with the double 0.1 (3 mm is 3 x 0.1, not the double 0.3).
  return info.factor == 1 ? number : number * 0.1;
}

void Calculator::SetDefaultSettings() {
  for (const BoxInfo& info : Boxes()) m_settings.*info.field = info.defaultValue;
  m_settings.Rectification = 1;
  m_distributionReady = 0;
}

void Calculator::CommitBox(Box box, std::string_view text) {
  m_settings.*InfoOf(box).field = CommittedValue(box, text);
}

namespace {

Outcome Refuse(Refusal refusal, std::optional<Box> box, std::string message) {
  return Outcome{refusal, box, std::move(message)};
}

// The limits of the model, checked on the committed settings before anything is computed.
Outcome CheckSettings(const CalculationSettings& s) {
  for (const BoxInfo& info : Boxes()) {
    if (!std::isfinite(s.*info.field)) {
      return Refuse(Refusal::NonFiniteInput, info.box,
                    std::string("the value of ") + info.cliName + " is not a finite number");
    }
  }
  if (s.TubeVoltage > 150) {
    return Refuse(Refusal::TubeVoltageTooHigh, Box::Text5,
                  "the tube voltage is above 150 kV, beyond the energy range of the data tables");
  }
  const double cot = TargetCotangent(s.TargetAngle);
  if (!std::isfinite(cot)) {
    return Refuse(Refusal::TargetAngleUnusable, Box::Text1,
                  "the target angle gives no anode path (1 / tan of the angle is not finite); use an angle "
                  "above 0 degrees");
  }
  return {};
}

}  // namespace

Outcome Calculator::Calculate(FieldOption selected) {
  m_fieldSize = FullSideOf(selected);
  m_halfFieldMm = 5 * *m_fieldSize;

  const CalculationSettings& s = m_settings;
  if (s.FocusReceptorDistance - s.FocusSurfaceDistance < s.SubjectThickness) {
    return Refuse(Refusal::Implausible, Box::Text23,
                  "the subject thickness is larger than the focus-receptor distance minus the "
                  "focus-surface distance (FID - FSD)");
  }
  if (Outcome limits = CheckSettings(s); !limits.ok()) return limits;

  BinArray spectrum{};
  const double total = ComputeSpectrum(s, m_tables, spectrum);
  if (std::isinf(total) || std::isnan(total)) {
    // Only a negative filter or target path can do this: the attenuation factor becomes a gain.
    return Refuse(Refusal::NoSpectrum, s.AddedCu < 0 ? Box::Text4 : Box::Text3,
                  "the settings give an infinite X-ray spectrum (a negative filter thickness or target "
                  "angle turns attenuation into a gain beyond any number)");
  }
  if (!(total > 0)) {
    return Refuse(Refusal::NoSpectrum, Box::Text5,
                  "the settings give no X-ray spectrum (no photons above 0.5 keV; the tube voltage must "
                  "be above about 1 kV, and the filters must let photons through)");
  }
  double fieldSize = *m_fieldSize;
  CentralBsfResult central;
  ComputeCentralBsf(s, fieldSize, m_tables, spectrum, central);
  if (!(central.DoseWeightTotal > 0) || !std::isfinite(central.DoseWeightTotal)) {
    return Refuse(Refusal::NoSkinDose, std::nullopt,
                  "the spectrum carries no skin dose (the skin energy-absorption coefficients are 0 "
                  "where the spectrum is)");
  }
  if (!std::isfinite(central.CentralBsf)) {
    return Refuse(Refusal::NonFiniteResult, Box::Text9,
                  "the beam-centre BSF is not a finite number for these settings (check the "
                  "focus-surface distance)");
  }

  m_spectrum = spectrum;
  m_central = central;
  m_fieldSize = fieldSize;
  m_centralBsfText = FormatFixed(central.CentralBsf, 3);
  m_hasResult = true;
  m_distributionReady = 0;
  return {};
}

Outcome Calculator::ComputeDistribution(FieldOption selected, const DistributionProgress& progress) {
  if (!m_hasResult) {
    return Refuse(Refusal::NoCalculation, std::nullopt, "no calculation has run yet");
  }
  DistributionInputs inputs;
  inputs.HalfSide_cm = HalfSideOf(selected);
  inputs.TubeVoltage = m_settings.TubeVoltage;
  inputs.DoseWeight = m_central.DoseWeight;
  inputs.TopGridIndex = m_central.TopGridIndex;

  // The bins the map averages are those of the tube voltage committed now; they must still hold
  // some skin dose of the last calculation.
  GridArray ones{};
  ones.fill(1);
  const double weightInRange = DoseWeightedAverage(ones, inputs.DoseWeight, inputs.TubeVoltage, m_tables.GridEnergy);
  if (!(weightInRange > 0) || !std::isfinite(inputs.TubeVoltage)) {
    return Refuse(Refusal::NoSpectrum, Box::Text5,
                  "the tube voltage now in its box leaves no bin of the last calculation's spectrum");
  }

  auto map = std::make_unique<RelBsfMapArray>();
  ComputeBsfDistribution(inputs, m_tables, *map, progress);
  for (const auto& row : *map) {
    for (double v : row) {
      if (!std::isfinite(v)) {
        return Refuse(Refusal::NonFiniteResult, std::nullopt, "the BSF distribution is not finite");
      }
    }
  }
  m_map = std::move(map);
  m_fieldSize = inputs.HalfSide_cm;
  return {};
}

std::string JapaneseMessage(const Outcome& outcome) {
  switch (outcome.refusal) {
    case Refusal::None: return "";
    case Refusal::Implausible: return kImplausibleMessage;
    case Refusal::NonFiniteInput: return "  入力値が大きすぎます（有限の数値を入力してください）  ";
    case Refusal::TubeVoltageTooHigh: return "  Ｘ線管電圧は 150 kV 以下にしてください  ";
    case Refusal::TargetAngleUnusable: return "  Ｘ線管ターゲット角度は 0 度以外にしてください  ";
    case Refusal::NoSpectrum: return "  この条件ではＸ線スペクトルが得られません（Ｘ線管電圧・フィルタを確認してください）  ";
    case Refusal::NoSkinDose: return "  この条件では皮膚線量が得られません（データファイルを確認してください）  ";
    case Refusal::NonFiniteResult: return "  計算結果が数値になりません（焦点-入射表面間距離を確認してください）  ";
    case Refusal::NoCalculation: return "  先に「この条件で計算する」を押してください  ";
  }
  return "";
}

std::string FindDataDirectory(const std::string& explicitDirectory, const std::string& programPath) {
  namespace fs = std::filesystem;
  if (!explicitDirectory.empty()) return explicitDirectory;
  const auto holdsBoth = [](const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / kDiffBsfFileName, ec) && fs::is_regular_file(dir / kCoefficientFileName, ec);
  };
  if (holdsBoth(fs::path("."))) return "";
  std::vector<fs::path> candidates;
  if (!programPath.empty()) {
    std::error_code ec;
    fs::path exe = fs::canonical(fs::path(programPath), ec);
    if (ec) exe = fs::absolute(fs::path(programPath), ec);
    candidates.push_back(exe.parent_path().parent_path() / "share" / "dbsf");
  }
  // A program run from its build tree takes the data of its own source tree before whatever an
  // earlier installation left in the system's data folder.
  candidates.push_back(fs::path(DBSF_SOURCE_SHARE_DIR));
  candidates.push_back(fs::path(DBSF_INSTALLED_SHARE_DIR));
  for (const fs::path& dir : candidates) {
    if (holdsBoth(dir)) return dir.string();
  }
  return "";  // nothing found: loading from the current folder reports the missing file
}

}  // namespace dbsf
