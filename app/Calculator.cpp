#include "Calculator.h"

#include <cmath>
#include <filesystem>
#include <vector>

#include "BeamCalculation.h"
#include "NumberText.h"

// The Japanese texts below are marked for Qt's lupdate, which the windows' translation file is
// made with; the core itself knows no Qt.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace dbsf {

const std::array<BoxInfo, 8>& Boxes() {
  static const std::array<BoxInfo, 8> boxes = {{
      {Box::Text1, "Text1", "angle", "12", 12, 1, &CalculationSettings::TargetAngle, "TargetAngle",
       " Ｘ線管ターゲット角度", "度"},
      {Box::Text2, "Text2", "inherent_al", "2.5", 0.25, 0.1, &CalculationSettings::InherentAl, "InherentAl",
       " 固有フィルタ (Al当量)", "mm"},
      {Box::Text3, "Text3", "added_al", "1.0", 0.1, 0.1, &CalculationSettings::AddedAl, "AddedAl",
       " 付加フィルタ (アルミ)", "mm"},
      {Box::Text4, "Text4", "added_cu", "0", 0, 0.1, &CalculationSettings::AddedCu, "AddedCu",
       " 付加フィルタ（ 銅 ）", "mm"},
      {Box::Text5, "Text5", "kv", "75", 75, 1, &CalculationSettings::TubeVoltage, "TubeVoltage", "　Ｘ線管電圧", "kV"},
      {Box::Text8, "Text8", "fid", "100", 100, 1, &CalculationSettings::FocusReceptorDistance, "FocusReceptorDistance",
       "　焦点-受像器間距離", "cm"},
      {Box::Text9, "Text9", "fsd", "80", 80, 1, &CalculationSettings::FocusSurfaceDistance, "FocusSurfaceDistance",
       "　焦点-入射表面間距離", "cm"},
      {Box::Text23, "Text23", "thickness", "20", 20, 1, &CalculationSettings::SubjectThickness, "SubjectThickness",
       "　被写体厚", "cm"},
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
  for (FieldOption option : kFieldOptions) {
    if (FullSideOf(option) == fullSide_cm) return option;
  }
  return std::nullopt;
}

FieldOption NearestFieldOption(const Field& field) {
  const double side = std::sqrt(field.width_cm * field.height_cm);
  FieldOption nearest = kFieldOptions.front();
  for (FieldOption option : kFieldOptions) {
    if (std::fabs(FullSideOf(option) - side) < std::fabs(FullSideOf(nearest) - side)) nearest = option;
  }
  return nearest;
}

double CommittedValue(Box box, std::string_view text) {
  const BoxInfo& info = InfoOf(box);
  const double number = ReadBoxNumber(text);
  // The filter boxes store the product with the double 0.1 (3 mm is 3 x 0.1, not the double 0.3).
  return info.factor == 1 ? number : number * 0.1;
}

std::string CaptionOf(Box box) {
  std::string_view caption = InfoOf(box).caption;
  while (!caption.empty() && caption.front() == ' ') caption.remove_prefix(1);
  if (caption.substr(0, 3) == "\xE3\x80\x80") caption.remove_prefix(3);  // U+3000
  return std::string(caption);
}

StrictNumber StrictBoxNumber(Box box, std::string_view text) {
  const BoxInfo& info = InfoOf(box);
  // The angle's unit label is "度"; "deg" says the same in ASCII.
  StrictNumber read = info.box == Box::Text1 ? ReadStrictNumber(text, {info.unit, "deg"})
                                             : ReadStrictNumber(text, {info.unit});
  if (!read.value) read.problem = std::string(info.cliName) + ": " + read.problem;
  return read;
}

double SettingOfBox(Box box, double boxNumber) {
  // As CommittedValue: the filter boxes store the product with the double 0.1.
  return InfoOf(box).factor == 1 ? boxNumber : boxNumber * 0.1;
}

void SetBoxNumber(CalculationSettings& settings, Box box, double boxNumber) {
  settings.*InfoOf(box).field = SettingOfBox(box, boxNumber);
}

double BoxNumberOf(Box box, double setting) {
  const double factor = InfoOf(box).factor;
  return factor == 1 ? setting : setting * (1 / factor);  // 1 / 0.1 is the double 10
}

double BoxNumberOf(const CalculationSettings& settings, Box box) { return BoxNumberOf(box, settings.*InfoOf(box).field); }

StrictNumber StrictBoxValue(Box box, std::string_view text) {
  StrictNumber read = StrictBoxNumber(box, text);
  if (read.value) read.value = SettingOfBox(box, *read.value);
  return read;
}

void Calculator::SetDefaultSettings() {
  for (const BoxInfo& info : Boxes()) m_settings.*info.field = info.defaultValue;
  m_settings.Rectification = 1;
  m_distributionReady = 0;
}

void Calculator::CommitBox(Box box, std::string_view text) {
  m_settings.*InfoOf(box).field = CommittedValue(box, text);
}

Beam Calculator::BeamFor(FieldOption selected) const {
  Beam beam;
  beam.settings = m_settings;
  beam.field = Field::Square(FullSideOf(selected));
  return beam;
}

Outcome Calculator::Calculate(FieldOption selected) {
  m_fieldSize = FullSideOf(selected);
  m_halfFieldMm = 5 * *m_fieldSize;

  BeamCalculation calculation;
  if (Outcome outcome = CalculateBeam(BeamFor(selected), m_tables, nullptr, calculation); !outcome.ok()) {
    return outcome;
  }
  m_spectrum = calculation.Spectrum;
  m_central = calculation.Central;
  m_fieldSize = HalfSideOf(selected);  // the beam-centre computation leaves the half side
  m_centralBsfText = calculation.CentralBsfText;
  m_hasResult = true;
  m_distributionReady = 0;
  return {};
}

void Calculator::SetMapMethod(MapMethod method) {
  if (method == m_mapMethod) return;
  m_mapMethod = method;
  m_distributionReady = 0;
}

Outcome Calculator::ComputeDistribution(FieldOption selected, const DistributionProgress& progress) {
  if (!m_hasResult) {
    return Outcome{Refusal::NoCalculation, std::nullopt, "", "no calculation has run yet"};
  }
  // The map's field and bins are those selected and committed now, the dose weights the last
  // calculation's.
  BeamCalculation calculation;
  calculation.beam = BeamFor(selected);
  calculation.BinVoltage = m_settings.TubeVoltage;
  calculation.Spectrum = m_spectrum;
  calculation.Central = m_central;
  auto map = std::make_unique<RelBsfMapArray>();
  if (Outcome outcome = ComputeBeamDistribution(calculation, m_tables, *map, progress, m_mapMethod); !outcome.ok()) {
    return outcome;
  }
  m_map = std::move(map);
  m_fieldSize = HalfSideOf(selected);
  m_distributionReady = 1;
  return {};
}

const char* JapanesePattern(const Outcome& outcome) {
  switch (outcome.refusal) {
    case Refusal::None: return "";
    case Refusal::Implausible: return QT_TRANSLATE_NOOP("Messages", "  被写体厚が (FID-FSD) より大きくなっています  ");
    case Refusal::NonFiniteInput: return QT_TRANSLATE_NOOP("Messages", "  入力値が大きすぎます（有限の数値を入力してください）  ");
    case Refusal::TubeVoltageTooHigh: return QT_TRANSLATE_NOOP("Messages", "  Ｘ線管電圧は 150 kV 以下にしてください  ");
    case Refusal::TargetAngleUnusable:
      return QT_TRANSLATE_NOOP("Messages", "  Ｘ線管ターゲット角度が小さすぎます（0 度より十分大きくしてください）  ");
    case Refusal::TargetAngleOutOfRange:
      return QT_TRANSLATE_NOOP("Messages", "  Ｘ線管ターゲット角度は 0 度より大きく 90 度より小さくしてください  ");
    case Refusal::DistanceNotPositive: return QT_TRANSLATE_NOOP("Messages", "  %1は 0 cm より大きくしてください  ");
    case Refusal::NegativeThickness: return QT_TRANSLATE_NOOP("Messages", "  %1は 0 %2 以上にしてください  ");
    case Refusal::NoSpectrum:
      if (outcome.boxes.size() > 1) {
        return QT_TRANSLATE_NOOP("Messages", "  これらの設定を合わせるとＸ線スペクトルが得られません（%1を確認してください）  ");
      }
      return QT_TRANSLATE_NOOP("Messages", "  この条件ではＸ線スペクトルが得られません（%1を確認してください）  ");
    case Refusal::NoSkinDose:
      return QT_TRANSLATE_NOOP("Messages", "  この条件では皮膚線量が得られません（データファイルを確認してください）  ");
    case Refusal::NonFiniteResult:
      return QT_TRANSLATE_NOOP("Messages", "  計算結果が数値になりません（焦点-入射表面間距離を確認してください）  ");
    case Refusal::NoCalculation: return QT_TRANSLATE_NOOP("Messages", "  先に「この条件で計算する」を押してください  ");
    case Refusal::FieldOutOfRange: return QT_TRANSLATE_NOOP("Messages", "  照射野の辺は 1 cm から 40 cm にしてください  ");
    case Refusal::MonoEnergyOutOfRange:
      return QT_TRANSLATE_NOOP("Messages", "  単一エネルギーは 1 keV から 150 keV にしてください  ");
    case Refusal::AirKermaUnusable: return QT_TRANSLATE_NOOP("Messages", "  空気カーマは 0 以上の有限の数値にしてください  ");
    case Refusal::AirKermaTooHigh:
      return QT_TRANSLATE_NOOP("Messages", "  空気カーマが 10⁹ mGy（1 MGy）を超えています：患者の被ばくとしてあり得ない値です  ");
    case Refusal::FocusSurfaceTooNear:
      return QT_TRANSLATE_NOOP("Messages", "  %1が 0.0001 cm（1 µm）未満です：焦点がこれほど表面に近づくことはありません  ");
    case Refusal::Hvl1Unusable: return QT_TRANSLATE_NOOP("Messages", "  この半価層に合う付加フィルタが見つかりません  ");
    case Refusal::NoAirCoefficients:
      return QT_TRANSLATE_NOOP("Messages", "  空気の質量エネルギー吸収係数のデータファイルがありません  ");
    case Refusal::NoDistribution: return QT_TRANSLATE_NOOP("Messages", "  この照射野の BSF 分布は計算できません  ");
    case Refusal::Cancelled: return "";
  }
  return "";
}

Box BlamedBox(const Outcome& outcome) {
  if (outcome.box) return *outcome.box;
  switch (outcome.refusal) {
    case Refusal::DistanceNotPositive:
    case Refusal::FocusSurfaceTooNear: return Box::Text9;
    case Refusal::NegativeThickness: return Box::Text23;
    default: return Box::Text5;
  }
}

std::string FillPattern(std::string pattern, const std::string& first, const std::string& second) {
  for (const auto& [mark, text] : {std::pair<const char*, const std::string&>{"%1", first}, {"%2", second}}) {
    if (const std::size_t at = pattern.find(mark); at != std::string::npos) pattern.replace(at, 2, text);
  }
  return pattern;
}

std::string JapaneseMessage(const Outcome& outcome) {
  std::string captions;
  if (outcome.refusal == Refusal::NoSpectrum && outcome.boxes.size() > 1) {
    for (Box box : outcome.boxes) captions += (captions.empty() ? "" : "・") + CaptionOf(box);
  } else {
    captions = CaptionOf(BlamedBox(outcome));
  }
  return FillPattern(JapanesePattern(outcome), captions, InfoOf(BlamedBox(outcome)).unit);
}

namespace {

// The shipped data folders, in the order of the search.
std::vector<std::filesystem::path> ShippedDataFolders(const std::string& programPath) {
  namespace fs = std::filesystem;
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
  return candidates;
}

}  // namespace

std::string FindDataDirectory(const std::string& explicitDirectory, const std::string& programPath) {
  namespace fs = std::filesystem;
  if (!explicitDirectory.empty()) return explicitDirectory;
  const auto holdsBoth = [](const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / kDiffBsfFileName, ec) && fs::is_regular_file(dir / kCoefficientFileName, ec);
  };
  if (holdsBoth(fs::path("."))) return "";
  for (const fs::path& dir : ShippedDataFolders(programPath)) {
    if (holdsBoth(dir)) return dir.string();
  }
  return "";  // nothing found: loading from the current folder reports the missing file
}

std::vector<std::string> DataFolderCandidates(const std::string& explicitDirectory, const std::string& programPath) {
  namespace fs = std::filesystem;
  if (!explicitDirectory.empty()) return {explicitDirectory};
  std::error_code ec;
  std::vector<std::string> folders{fs::current_path(ec).string()};
  for (const fs::path& dir : ShippedDataFolders(programPath)) folders.push_back(dir.lexically_normal().string());
  return folders;
}

}  // namespace dbsf
