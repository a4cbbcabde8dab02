#include "Beam.h"

#include <cmath>
#include <vector>

#include "NumberText.h"

namespace dbsf {
namespace {

// One whole decimal number (blanks around it allowed, full-width forms folded), finite.
std::optional<double> WholeNumber(std::string_view text) { return ReadStrictNumber(text).value; }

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

BeamTexts LayerTexts(const BeamTexts& primary, const BeamTexts& fallback) {
  BeamTexts out = fallback;
  for (const InputInfo& info : kBeamInputs) {
    if (primary[info.input]) out[info.input] = primary[info.input];
  }
  for (const ExclusivePair& pair : kExclusivePairs) {
    if (primary[pair.first] || primary[pair.second]) {
      out[pair.first] = primary[pair.first];
      out[pair.second] = primary[pair.second];
    }
  }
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

const char* FieldShapeName(const Field& field) {
  return field.IsCircle() ? "circle" : field.IsSquare() ? "square" : "rectangle";
}

std::optional<FieldOption> FieldOptionOf(const Field& field) {
  if (!field.IsSquare()) return std::nullopt;
  return FieldOptionFromSide(field.width_cm);
}

std::optional<std::string> UsedText(const BeamTexts& texts, Input input) {
  const InputInfo& info = InfoOf(input);
  if (texts[input] || info.kind != InputKind::Box) return texts[input];
  for (const ExclusivePair& pair : kExclusivePairs) {
    if ((pair.second == input && texts[pair.first]) || (pair.first == input && texts[pair.second])) return std::nullopt;
  }
  return std::string(InfoOf(info.box).defaultText);
}

namespace {

BeamResolution Failed(std::string input, std::string error) {
  BeamResolution res;
  res.input = std::move(input);
  res.error = std::move(error);
  return res;
}

}  // namespace

namespace {

// The first pair of which both are given, if any.
const ExclusivePair* BothOfAPair(const auto& given) {
  for (const ExclusivePair& pair : kExclusivePairs) {
    if (given(pair.first) && given(pair.second)) return &pair;
  }
  return nullptr;
}

}  // namespace

BeamResolution ResolveBeamNumbers(const BeamNumbers& n) {
  const auto given = [&](Input input) { return input == Input::Field ? n.field.has_value() : n[input].has_value(); };
  if (const ExclusivePair* pair = BothOfAPair(given)) return Failed(InfoOf(pair->blamed).name, pair->bothGiven);
  BeamResolution res;
  res.beam = DefaultBeam();
  Beam& beam = res.beam;
  beam.checkPlausibility = false;
  for (const BoxInfo& box : Boxes()) {
    const std::optional<double>& number = n[InputOf(box.box)];
    if (!number) continue;
    beam.settings.*box.field = SettingOfBox(box.box, *number);
    // Only the two settings of the check make it run (see Beam::checkPlausibility).
    if (box.box == Box::Text8 || box.box == Box::Text23) beam.checkPlausibility = true;
  }
  if (const auto& w = n[Input::Waveform]) {
    if (!(*w == 1 || *w == 2 || *w == 3)) return Failed("waveform", "waveform must be 1, 2 or 3, not \"" + FullPrecision(*w) + "\"");
    beam.settings.Rectification = static_cast<std::int16_t>(*w);
  }
  if (n.field) beam.field = *n.field;
  if (n[Input::Circle]) beam.field = Field::Circle(*n[Input::Circle]);
  if (n[Input::MonoKev]) beam.monoEnergy_keV = *n[Input::MonoKev];
  if (n[Input::AirKerma]) beam.airKerma_mGy = *n[Input::AirKerma];
  if (n[Input::Hvl1]) {
    beam.hvl1Target_mmAl = *n[Input::Hvl1];
    beam.settings.AddedAl = 0;  // not used: the search finds it
  }
  beam.bsfMethod = n.bsfMethod;
  beam.medium = n.medium;
  return res;
}

namespace {

// One input's text read into `n`; the error (beginning with the input's name) when it cannot be.
std::string ReadInput(const InputInfo& info, const std::string& text, BeamNumbers& n) {
  const std::string name = info.name;
  const auto cannot = [&] { return name + " must be " + info.mustBe + ", not \"" + EscapedText(text) + "\""; };
  switch (info.kind) {
    case InputKind::Box: {
      const StrictNumber value = StrictBoxNumber(info.box, text);
      if (!value.value) return value.problem;
      n[info.input] = *value.value;
      return {};
    }
    case InputKind::Waveform: {
      const auto code = ParseWaveformText(text);
      if (!code) return cannot();
      n[info.input] = *code;
      return {};
    }
    case InputKind::Field: {
      n.field = ParseFieldText(text);
      return n.field ? std::string() : cannot();
    }
    case InputKind::Circle:
    case InputKind::Number: {
      n[info.input] = WholeNumber(text);
      return n[info.input] ? std::string() : cannot();
    }
    case InputKind::UnitNumber: {
      const StrictNumber value = ReadStrictNumber(text, {info.unit});
      if (!value.value) return name + ": " + value.problem;
      n[info.input] = *value.value;
      return {};
    }
    case InputKind::BsfMethod: {
      n.bsfMethod = BsfMethodByName(TrimBlanks(text));
      return n.bsfMethod ? std::string() : cannot();
    }
    case InputKind::Medium: {
      n.medium = DoseMediumByName(TrimBlanks(text));
      if (n.medium) return {};
      return name + " must be " + DoseMediumChoices() + ", not \"" + EscapedText(text) + "\"";
    }
  }
  return {};
}

}  // namespace

BeamResolution ResolveBeam(const BeamTexts& texts) {
  const auto given = [&](Input input) { return texts[input].has_value(); };
  if (const ExclusivePair* pair = BothOfAPair(given)) return Failed(InfoOf(pair->blamed).name, pair->bothGiven);
  // No box shows how these texts were read: each must be one number, optionally with the box's
  // unit. The boxes are read first, in their commit order, then the other inputs.
  BeamNumbers n;
  std::vector<const InputInfo*> order;
  for (const BoxInfo& box : Boxes()) order.push_back(&InfoOf(InputOf(box.box)));
  for (const InputInfo& info : kBeamInputs) {
    if (info.kind != InputKind::Box) order.push_back(&info);
  }
  for (const InputInfo* info : order) {
    if (!texts[info->input]) continue;
    if (std::string error = ReadInput(*info, *texts[info->input], n); !error.empty()) {
      return Failed(info->name, std::move(error));
    }
  }
  return ResolveBeamNumbers(n);
}

}  // namespace dbsf
