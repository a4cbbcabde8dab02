#include "Beam.h"

#include <cmath>

#include "NumberText.h"

namespace dbsf {
namespace {

// One whole decimal number (blanks around it allowed, full-width forms folded), finite.
std::optional<double> WholeNumber(std::string_view text) { return ReadStrictNumber(text).value; }

const std::size_t kAddedAlIndex = 2;  // Boxes()[2] is Text3, the added aluminium

}  // namespace

Beam DefaultBeam() {
  Beam beam;
  for (const BoxInfo& info : Boxes()) beam.settings.*info.field = info.defaultValue;
  beam.settings.Rectification = 1;
  beam.field = Field::Square(30);
  return beam;
}

std::string NormalisedName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '-') c = '_';
  }
  return out;
}

std::optional<std::size_t> BoxIndexByName(std::string_view name) {
  const std::string wanted = NormalisedName(name);
  const auto& boxes = Boxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (wanted == boxes[i].cliName) return i;
  }
  return std::nullopt;
}

BeamTexts LayerTexts(const BeamTexts& primary, const BeamTexts& fallback) {
  BeamTexts out = fallback;
  for (std::size_t i = 0; i < primary.boxTexts.size(); ++i) {
    if (primary.boxTexts[i]) out.boxTexts[i] = primary.boxTexts[i];
  }
  if (primary.hvl1 || primary.boxTexts[kAddedAlIndex]) {
    out.hvl1 = primary.hvl1;
    out.boxTexts[kAddedAlIndex] = primary.boxTexts[kAddedAlIndex];
  }
  if (primary.field || primary.circle) {
    out.field = primary.field;
    out.circle = primary.circle;
  }
  if (primary.waveform) out.waveform = primary.waveform;
  if (primary.monoKev) out.monoKev = primary.monoKev;
  if (primary.airKerma) out.airKerma = primary.airKerma;
  if (primary.bsfMethod) out.bsfMethod = primary.bsfMethod;
  if (primary.medium) out.medium = primary.medium;
  return out;
}

std::optional<std::int16_t> ParseWaveformText(std::string_view text) {
  const std::string_view v = TrimBlanks(text);
  if (v == "1") return std::int16_t{1};
  if (v == "2") return std::int16_t{2};
  if (v == "3") return std::int16_t{3};
  return std::nullopt;
}

std::optional<Field> ParseFieldText(std::string_view text) {
  const std::string_view v = TrimBlanks(text);
  std::size_t cut = std::string_view::npos, cutLength = 0;
  for (const std::string_view sign : {std::string_view("x"), std::string_view("X"), std::string_view("\xC3\x97")}) {
    if (const std::size_t at = v.find(sign); at != std::string_view::npos) {
      cut = at;
      cutLength = sign.size();
      break;
    }
  }
  if (cut == std::string_view::npos) {
    const auto side = WholeNumber(v);
    if (!side) return std::nullopt;
    return Field::Square(*side);
  }
  const auto width = WholeNumber(v.substr(0, cut));
  const auto height = WholeNumber(v.substr(cut + cutLength));
  if (!width || !height) return std::nullopt;
  return Field::Rectangle(*width, *height);
}

std::optional<Field> ParseCircleText(std::string_view text) {
  const auto diameter = WholeNumber(text);
  if (!diameter) return std::nullopt;
  return Field::Circle(*diameter);
}

std::string FieldText(const Field& field) {
  if (field.IsCircle() || field.IsSquare()) return FullPrecision(field.width_cm);
  return FullPrecision(field.width_cm) + "x" + FullPrecision(field.height_cm);
}

std::optional<FieldOption> FieldOptionOf(const Field& field) {
  if (!field.IsSquare()) return std::nullopt;
  return FieldOptionFromSide(field.width_cm);
}

std::array<std::optional<std::string>, 8> UsedBoxTexts(const BeamTexts& texts) {
  std::array<std::optional<std::string>, 8> used;
  for (std::size_t i = 0; i < used.size(); ++i) {
    if (i == kAddedAlIndex && texts.hvl1) continue;
    used[i] = texts.boxTexts[i] ? *texts.boxTexts[i] : std::string(Boxes()[i].defaultText);
  }
  return used;
}

namespace {

BeamResolution Failed(std::string input, std::string error) {
  BeamResolution res;
  res.input = std::move(input);
  res.error = std::move(error);
  return res;
}

}  // namespace

BeamResolution ResolveBeamNumbers(const BeamNumbers& n) {
  if (n.hvl1 && n.boxNumbers[kAddedAlIndex]) {
    return Failed("hvl1", "hvl1 and added_al are both given; give the measured HVL1 or the added filter, not both");
  }
  if (n.field && n.circle) {
    return Failed("circle", "field and circle are both given; give a square or rectangular field or a circle");
  }
  BeamResolution res;
  res.beam = DefaultBeam();
  Beam& beam = res.beam;
  const auto& boxes = Boxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (n.boxNumbers[i]) beam.settings.*boxes[i].field = SettingOfBox(boxes[i].box, *n.boxNumbers[i]);
  }
  beam.checkPlausibility = false;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if ((boxes[i].box == Box::Text8 || boxes[i].box == Box::Text23) && n.boxNumbers[i]) beam.checkPlausibility = true;
  }
  if (n.waveform) {
    const double w = *n.waveform;
    if (!(w == 1 || w == 2 || w == 3)) return Failed("waveform", "waveform must be 1, 2 or 3, not \"" + FullPrecision(w) + "\"");
    beam.settings.Rectification = static_cast<std::int16_t>(w);
  }
  if (n.field) beam.field = *n.field;
  if (n.circle) beam.field = Field::Circle(*n.circle);
  if (n.monoKev) beam.monoEnergy_keV = *n.monoKev;
  if (n.airKerma) beam.airKerma_mGy = *n.airKerma;
  if (n.hvl1) {
    beam.hvl1Target_mmAl = *n.hvl1;
    beam.settings.AddedAl = 0;  // not used: the search finds it
  }
  beam.bsfMethod = n.bsfMethod;
  beam.medium = n.medium;
  return res;
}

BeamResolution ResolveBeam(const BeamTexts& texts) {
  if (texts.hvl1 && texts.boxTexts[kAddedAlIndex]) {
    return Failed("hvl1", "hvl1 and added_al are both given; give the measured HVL1 or the added filter, not both");
  }
  if (texts.field && texts.circle) {
    return Failed("circle", "field and circle are both given; give a square or rectangular field or a circle");
  }
  // No box shows how these texts were read: each must be one number, optionally with the box's unit.
  BeamNumbers n;
  const auto& boxes = Boxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (!texts.boxTexts[i]) continue;
    const StrictNumber value = StrictBoxNumber(boxes[i].box, *texts.boxTexts[i]);
    if (!value.value) return Failed(boxes[i].cliName, value.problem);
    n.boxNumbers[i] = *value.value;
  }
  if (texts.waveform) {
    const auto code = ParseWaveformText(*texts.waveform);
    if (!code) return Failed("waveform", "waveform must be 1, 2 or 3, not \"" + EscapedText(*texts.waveform) + "\"");
    n.waveform = *code;
  }
  if (texts.field) {
    const auto field = ParseFieldText(*texts.field);
    if (!field) {
      return Failed("field", "field must be the side of a square or width x height, in cm (30, 12.4x17), not \"" +
                                 EscapedText(*texts.field) + "\"");
    }
    n.field = *field;
  }
  if (texts.circle) {
    const auto diameter = WholeNumber(*texts.circle);
    if (!diameter) return Failed("circle", "circle must be a diameter in cm, not \"" + EscapedText(*texts.circle) + "\"");
    n.circle = *diameter;
  }
  if (texts.monoKev) {
    const auto energy = WholeNumber(*texts.monoKev);
    if (!energy) return Failed("mono_kev", "mono_kev must be a photon energy in keV, not \"" + EscapedText(*texts.monoKev) + "\"");
    n.monoKev = *energy;
  }
  if (texts.airKerma) {
    const auto kerma = WholeNumber(*texts.airKerma);
    if (!kerma) return Failed("air_kerma", "air_kerma must be an air kerma in mGy, not \"" + EscapedText(*texts.airKerma) + "\"");
    n.airKerma = *kerma;
  }
  if (texts.hvl1) {
    const StrictNumber target = ReadStrictNumber(*texts.hvl1, {"mm"});
    if (!target.value) return Failed("hvl1", "hvl1: " + target.problem);
    n.hvl1 = *target.value;
  }
  if (texts.bsfMethod) {
    n.bsfMethod = BsfMethodByName(TrimBlanks(*texts.bsfMethod));
    if (!n.bsfMethod) {
      return Failed("bsf_method", "bsf_method must be design or point-source, not \"" + EscapedText(*texts.bsfMethod) + "\"");
    }
  }
  if (texts.medium) {
    n.medium = DoseMediumByName(TrimBlanks(*texts.medium));
    if (!n.medium) {
      return Failed("medium", "medium must be " + DoseMediumChoices() + ", not \"" + EscapedText(*texts.medium) + "\"");
    }
  }
  return ResolveBeamNumbers(n);
}

}  // namespace dbsf
