#include "BeamResults.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace dbsf {
namespace {

using R = ResultValue;
using S = const ResultSource&;

const BeamCalculation& Calc(S s) { return s.report.calculation; }
const Beam& BeamOf(S s) { return s.report.calculation.beam; }
const Field& FieldOf(S s) { return s.report.calculation.beam.field; }
std::optional<double> HalfSide(S s) {
  return FieldOf(s).IsSquare() ? std::optional(0.5 * FieldOf(s).width_cm) : std::nullopt;
}
std::optional<double> Quality(S s, double BeamQuality::*member) {
  return s.report.quality ? std::optional(*s.report.quality.*member) : std::nullopt;
}
std::optional<double> FoundAddedAl_mm(S s) {
  const auto& found = Calc(s).FoundAddedAl_cm;
  return found ? std::optional(10 * *found) : std::nullopt;
}

// The settings under the calculator's internal names and units (filters in cm), for readers of
// earlier outputs.
R Settings(S s) {
  const CalculationSettings& c = BeamOf(s).settings;
  R out = R::Object();
  for (const BoxInfo& box : Boxes()) out.Add(box.settingName, R::Of(c.*box.field));
  out.Add("Rectification", R::Whole(c.Rectification));
  const std::optional<FieldOption> option = FieldOptionOf(FieldOf(s));
  out.Add("FieldOption", option ? R::Whole(static_cast<int>(*option)) : R::Null());
  return out;
}

// The settings under names that carry their units, in the units of the window's boxes (filters in
// mm).
R SettingsWithUnits(S s) {
  constexpr std::pair<Box, const char*> kKeys[] = {
      {Box::Text5, "tube_voltage_kv"},           {Box::Text1, "target_angle_deg"},
      {Box::Text2, "inherent_al_mm"},            {Box::Text3, "added_al_mm"},
      {Box::Text4, "added_cu_mm"},               {Box::Text8, "focus_receptor_distance_cm"},
      {Box::Text9, "focus_surface_distance_cm"}, {Box::Text23, "subject_thickness_cm"},
  };
  const CalculationSettings& c = BeamOf(s).settings;
  R out = R::Object();
  for (const auto& [box, key] : kKeys) {
    const BoxInfo& info = InfoOf(box);
    out.Add(key, R::Of(c.*info.field / info.factor));
  }
  out.Add("waveform", R::Whole(c.Rectification));
  return out;
}

// The inputs as the case used them: the box texts (typed or default), the others as given.
R Inputs(S s) {
  const Field& field = FieldOf(s);
  R out = R::Object();
  for (const BoxInfo& box : Boxes()) out.Add(box.cliName, R::TextIfAny(UsedText(s.inputs, InputOf(box.box))));
  out.Add("hvl1", R::TextIfAny(s.inputs[Input::Hvl1]));
  out.Add("waveform", R::Whole(BeamOf(s).settings.Rectification));
  out.Add("field", field.IsCircle() ? R::Null() : field.IsSquare() ? R::Of(field.width_cm) : R::Text(FieldText(field)));
  out.Add("circle", field.IsCircle() ? R::Of(field.width_cm) : R::Null());
  out.Add("mono_kev", R::TextIfAny(s.inputs[Input::MonoKev]));
  out.Add("air_kerma", R::TextIfAny(s.inputs[Input::AirKerma]));
  return out;
}

R BeamQualityBlock(S s) {
  if (!s.report.quality) return R::Null();
  return R::Object()
      .Add("hvl1_mm_al", R::Of(s.report.quality->Hvl1_mmAl))
      .Add("hvl2_mm_al", R::Of(s.report.quality->Hvl2_mmAl))
      .Add("mean_energy_kev", R::Of(s.report.quality->MeanEnergy_keV));
}

R BinEnergies(S) {
  BinArray energy{};
  for (int i = 0; i <= kBinCount; ++i) energy[i] = i / 2.0;  // bin i stands for i / 2 keV
  return R::List(energy);
}

constexpr auto N = ResultType::Number;
constexpr auto I = ResultType::Integer;
constexpr auto F = ResultType::Flag;
constexpr auto T = ResultType::Text;
constexpr auto L = ResultType::Numbers;
constexpr auto O = ResultType::Object;
constexpr std::optional<Input> kNoEcho;

// key, type, unit, value, JSON; batch column, place, echo, with a map only; Python place, columns
// place, doc; text caption, digits.
const ResultInfo kResults[] = {
    {"central_bsf", N, "", [](S s) { return R::Of(Calc(s).Central.CentralBsf); }, true, "central_bsf", 1, kNoEcho, false,
     1, 1, "The BSF on the beam axis (on skin dose).", nullptr, 0},
    {"central_bsf_text", T, "", [](S s) { return R::Text(Calc(s).CentralBsfText); }, true, "central_bsf_text", 2,
     kNoEcho, false, 2, 2, "central_bsf as the window shows it (#0.000).", nullptr, 0},
    {"top_grid_index", I, "", [](S s) { return R::Whole(Calc(s).Central.TopGridIndex); }, true, nullptr, 0, kNoEcho, false,
     3, 0, "The first grid index k >= 2 whose grid energy reaches the tube voltage.", nullptr, 0},
    // The half side, as the window's FieldSize; kept for earlier readers.
    {"field_size_cm", N, "cm", [](S s) { return R::Of(HalfSide(s)); }, true, nullptr, 0, kNoEcho, false, 0, 0, nullptr,
     nullptr, 0},
    {"field_half_side_cm", N, "cm", [](S s) { return R::Of(HalfSide(s)); }, true, nullptr, 0, kNoEcho, false, 0, 0, nullptr,
     nullptr, 0},
    {"half_field_mm", N, "mm",
     [](S s) {
       const auto half = HalfSide(s);
       return R::Of(half ? std::optional(10 * *half) : std::nullopt);
     },
     true, nullptr, 0, kNoEcho, false, 0, 0, nullptr, nullptr, 0},
    {"field_shape", T, "",
     [](S s) { return R::Text(FieldShapeName(FieldOf(s))); }, true, nullptr, 0, kNoEcho, false, 4, 3, "\"square\", \"rectangle\" or \"circle\".", nullptr, 0},
    {"field_width_cm", N, "cm", [](S s) { return R::Of(FieldOf(s).width_cm); }, true, nullptr, 0, kNoEcho, false, 5, 4,
     "Field width at the entrance surface (circle: diameter).", nullptr, 0},
    {"field_height_cm", N, "cm", [](S s) { return R::Of(FieldOf(s).height_cm); }, true, nullptr, 0, kNoEcho, false, 6, 5,
     "Field height (circle: diameter).", nullptr, 0},
    {"field_diameter_cm", N, "cm",
     [](S s) { return R::Of(FieldOf(s).IsCircle() ? std::optional(FieldOf(s).width_cm) : std::nullopt); }, true,
     nullptr, 0, kNoEcho, false, 7, 0, "A circle's diameter; None otherwise.", nullptr, 0},
    {"distribution_ready", I, "", [](S s) { return R::Whole(s.distribution ? 1 : 0); }, true, nullptr, 0, kNoEcho, false, 0,
     0, nullptr, nullptr, 0},
    {"map_method", T, "",
     [](S s) { return s.distribution ? R::Text(MapMethodName(*s.distribution)) : R::Absent(); }, true, nullptr, 0,
     kNoEcho, false, 0, 0, nullptr, nullptr, 0},
    {"plausibility_checked", F, "", [](S s) { return R::Flag(BeamOf(s).checkPlausibility); }, true,
     "plausibility_checked", 15, kNoEcho, false, 24, 17,
     "Whether the plausibility check (thickness not above fid - fsd) ran: only when fid or thickness was given.",
     nullptr, 0},
    {"settings", O, "", Settings, true, nullptr, 0, kNoEcho, false, 0, 0, nullptr, nullptr, 0},
    {"settings_with_units", O, "", SettingsWithUnits, true, nullptr, 0, kNoEcho, false, 0, 0, nullptr, nullptr, 0},
    {"inputs", O, "", Inputs, true, nullptr, 0, kNoEcho, false, 0, 0, nullptr, nullptr, 0},
    {"data_directory", T, "", [](S s) { return R::Text(s.session.DirectoryName()); }, true, nullptr, 0, kNoEcho, false, 0, 0,
     nullptr, nullptr, 0},
    {"beam_quality", O, "", BeamQualityBlock, true, nullptr, 0, kNoEcho, false, 0, 0, nullptr, nullptr, 0},
    {"hvl1_mm_al", N, "mm Al", [](S s) { return R::Of(Quality(s, &BeamQuality::Hvl1_mmAl)); }, true, "hvl1_mm_al", 3,
     kNoEcho, false, 8, 6, "First half-value layer, mm Al (None without MuEn-Air.dat).", "HVL1", 3},
    {"hvl2_mm_al", N, "mm Al", [](S s) { return R::Of(Quality(s, &BeamQuality::Hvl2_mmAl)); }, true, "hvl2_mm_al", 4,
     kNoEcho, false, 9, 7, "Second half-value layer, mm Al (None without MuEn-Air.dat).", "HVL2", 3},
    {"mean_energy_kev", N, "keV", [](S s) { return R::Of(Quality(s, &BeamQuality::MeanEnergy_keV)); }, true,
     "mean_energy_kev", 5, kNoEcho, false, 10, 8, "Photon-fluence-weighted mean energy, keV (None without MuEn-Air.dat).",
     "mean energy", 2},
    {"hvl1_target_mm_al", N, "mm Al", [](S s) { return R::Of(BeamOf(s).hvl1Target_mmAl); }, true, nullptr, 0, kNoEcho, false,
     11, 0, "The hvl1 keyword as read; None without it.", nullptr, 0},
    {"hvl1_target", T, "", [](S s) { return R::TextIfAny(s.inputs[Input::Hvl1]); }, false, "hvl1_target", 6, Input::Hvl1, false,
     0, 0, nullptr, nullptr, 0},
    {"added_al_mm_for_hvl1", N, "mm", [](S s) { return R::Of(FoundAddedAl_mm(s)); }, true, "added_al_mm_found", 7,
     kNoEcho, false, 12, 9, "The added aluminium found for hvl1, mm; None without it.", nullptr, 0},
    {"mono_kev", N, "keV", [](S s) { return R::Of(BeamOf(s).monoEnergy_keV); }, true, nullptr, 0, kNoEcho, false, 13, 0,
     "The monoenergetic beam's energy, keV; None for a spectrum.", nullptr, 0},
    {"air_kerma_mgy", N, "mGy", [](S s) { return R::Of(BeamOf(s).airKerma_mGy); }, true, nullptr, 0, kNoEcho, false, 14, 0,
     "The air_kerma keyword as read; None without it.", nullptr, 0},
    {"skin_air_muen_ratio", N, "", [](S s) { return R::Of(s.report.skinDose.SkinAirMuEnRatio); }, true,
     "skin_air_muen_ratio", 8, kNoEcho, false, 15, 10,
     "(mu_en/rho) skin / air averaged over the beam's energy fluence (None without MuEn-Air.dat).", nullptr, 0},
    {"medium", T, "", [](S s) { return R::Text(DoseMediumName(s.report.skinDose.medium)); }, true, "medium", 14,
     kNoEcho, false, 16, 16,
     "The medium of skin_air_muen_ratio and entrance_skin_dose_mgy: \"skin-icrp\", \"skin-icru46\", "
     "\"tissue-icru44\" or \"water\".",
     nullptr, 0},
    {"entrance_skin_dose_mgy", N, "mGy", [](S s) { return R::Of(s.report.skinDose.EntranceSkinDose_mGy); }, true,
     "entrance_skin_dose_mgy", 9, kNoEcho, false, 17, 11,
     "air_kerma x skin_air_muen_ratio x the BSF of bsf_method, mGy; None without air_kerma.", nullptr, 0},
    {"central_bsf_point_source", N, "", [](S s) { return R::Of(s.report.pointSource.CentralBsfPointSource); }, true,
     "central_bsf_point_source", 10, kNoEcho, false, 19, 13,
     "The divergent-beam BSF at the field centre (point source at the FSD); None without "
     "dBSF-SkinDose-PointSource.dat or below its shortest distance.",
     nullptr, 0},
    {"central_bsf_point_source_absent_because", T, "",
     [](S s) { return R::TextOrNull(s.report.pointSource.absentBecause); }, true, nullptr, 0, kNoEcho, false, 20, 0,
     "Why central_bsf_point_source is None; None when it is there.", nullptr, 0},
    {"bsf_method", T, "", [](S s) { return R::Text(BsfMethodName(s.report.bsfMethodUsed)); }, true, "bsf_method", 11,
     kNoEcho, false, 21, 14,
     "The BSF the skin dose used: \"point-source\" (central_bsf_point_source) or \"design\" (central_bsf).", nullptr,
     0},
    {"bsf_method_requested", T, "", [](S s) { return R::Text(BsfMethodName(s.report.bsfMethodRequested)); }, true,
     nullptr, 0, kNoEcho, false, 0, 0, nullptr, nullptr, 0},
    {"bsf_method_fallback", T, "", [](S s) { return R::TextIfAny(s.report.BsfMethodFallback()); }, true,
     "bsf_method_fallback", 12, kNoEcho, false, 22, 15,
     "Why the design's BSF stood in for the point-source one asked for; None when it did not.", nullptr, 0},
    {"entrance_surface_air_kerma_mgy", N, "mGy",
     [](S s) { return R::Of(s.report.skinDose.EntranceSurfaceAirKerma_mGy); }, true, "entrance_surface_air_kerma_mgy",
     13, kNoEcho, false, 23, 12,
     "air_kerma x the BSF of bsf_method, mGy (ICRU 74's entrance-surface air kerma); None without air_kerma.",
     nullptr, 0},
    {"skin_dose_absent_because", T, "", [](S s) { return R::TextOrNull(s.report.skinDose.absentBecause); }, true,
     nullptr, 0, kNoEcho, false, 18, 0, "Why skin_air_muen_ratio is None; None when it is there.", nullptr, 0},
    {"edge_relative_bsf", N, "%",
     [](S s) { return s.map ? R::Of(EdgeMidpointPercent(*s.map, FieldOf(s))) : R::Null(); }, false,
     "edge_relative_bsf", 16, kNoEcho, true, 0, 0, nullptr, nullptr, 0},
    {"corner_relative_bsf", N, "%", [](S s) { return s.map ? R::Of(CornerPercent(*s.map, FieldOf(s))) : R::Null(); },
     false, "corner_relative_bsf", 17, kNoEcho, true, 0, 0, nullptr, nullptr, 0},
    {"dose_weight_total", N, "", [](S s) { return R::Of(Calc(s).Central.DoseWeightTotal); }, true, nullptr, 0, kNoEcho, false,
     25, 0, "The normalisation total of the dose weights.", nullptr, 0},
    {"central_bsf_at_grid", L, "", [](S s) { return R::List(Calc(s).Central.CentralBsfAtGrid); }, true, nullptr, 0,
     kNoEcho, false, 26, 0, "The beam-axis BSF at each grid energy, indexed by grid index (1..top_grid_index).", nullptr, 0},
    {"energy_kev", L, "keV", BinEnergies, false, nullptr, 0, kNoEcho, false, 27, 0, "The energy of each bin, keV (bin / 2).",
     nullptr, 0},
    {"spectrum", L, "", [](S s) { return R::List(Calc(s).Spectrum); }, true, nullptr, 0, kNoEcho, false, 28, 0,
     "Relative photon numbers per 0.5 keV bin, indexed by bin (0..300), sum 1.", nullptr, 0},
    {"dose_weight", L, "", [](S s) { return R::List(Calc(s).Central.DoseWeight); }, true, nullptr, 0, kNoEcho, false, 29, 0,
     "Share of skin dose per bin, indexed by bin, sum 1.", nullptr, 0},
};

}  // namespace

std::span<const ResultInfo> BeamResults() { return kResults; }

namespace {

// The map's index of the outermost whole millimetre inside a half side, as the map computes them.
int OutermostPoint(double halfSide_cm) {
  return std::clamp(static_cast<int>(std::floor(10 * halfSide_cm)), 0, kMapSize - 1);
}

}  // namespace

double EdgeMidpointPercent(const RelBsfMapArray& map, const Field& field) {
  return map[OutermostPoint(0.5 * field.width_cm)][0];
}

double CornerPercent(const RelBsfMapArray& map, const Field& field) {
  return map[OutermostPoint(0.5 * field.width_cm)][OutermostPoint(0.5 * field.height_cm)];
}

std::vector<const ResultInfo*> ResultsInPlaceOrder(int ResultInfo::*place) {
  std::vector<const ResultInfo*> out;
  for (const ResultInfo& info : kResults) {
    if (info.*place > 0) out.push_back(&info);
  }
  std::stable_sort(out.begin(), out.end(), [&](const ResultInfo* a, const ResultInfo* b) { return a->*place < b->*place; });
  return out;
}

}  // namespace dbsf
