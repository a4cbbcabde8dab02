#include "BeamInputs.h"

#include <algorithm>

#include "Beam.h"

namespace dbsf {
namespace {

// The inputs with a place in one list, in the order of their places.
template <std::size_t N>
std::array<Input, N> InPlaceOrder(int InputInfo::*place) {
  std::array<Input, N> out{};
  for (const InputInfo& info : kBeamInputs) {
    const int at = info.*place;
    if (at < 1) continue;
    if (static_cast<std::size_t>(at) <= N) out[static_cast<std::size_t>(at) - 1] = info.input;
  }
  return out;
}

std::string Dashed(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

}  // namespace

std::optional<Input> InputByName(std::string_view name) {
  const std::string wanted = NormalisedName(name);
  for (const InputInfo& info : kBeamInputs) {
    if (wanted == info.name) return info.input;
  }
  return std::nullopt;
}

Input InputOf(Box box) {
  for (const InputInfo& info : kBeamInputs) {
    if (info.kind == InputKind::Box && info.box == box) return info.input;
  }
  return Input::Kv;  // unreachable: every box has its row
}

std::string DefaultText(Input input) {
  const InputInfo& info = InfoOf(input);
  switch (info.kind) {
    case InputKind::Box: return InfoOf(info.box).defaultText;
    case InputKind::Waveform: return "1";
    case InputKind::Field: return FieldText(DefaultBeam().field);
    case InputKind::BsfMethod: return BsfMethodName(kDefaultBsfMethod);
    case InputKind::Medium: return DoseMediumName(kDefaultDoseMedium);
    default: return {};
  }
}

std::array<Input, 13> BatchOutputInputs() { return InPlaceOrder<13>(&InputInfo::batchOutputPlace); }
std::array<Input, 14> PythonKeywordInputs() { return InPlaceOrder<14>(&InputInfo::pythonPlace); }

std::string BatchColumnList() {
  std::string out;
  for (const InputInfo& info : kBeamInputs) out += (out.empty() ? "" : ", ") + std::string(info.name);
  return out;
}

std::string InputHelpLines() {
  constexpr std::size_t kTextColumn = 21;
  std::string out;
  for (const Input input : InPlaceOrder<kInputCount>(&InputInfo::helpPlace)) {
    const InputInfo& info = InfoOf(input);
    std::string line = "  --" + Dashed(info.name) + " " + info.helpValue;
    line.resize(std::max(kTextColumn, line.size() + 1), ' ');
    std::string help = info.help;
    if (const std::size_t at = help.find("%d"); at != std::string::npos) help.replace(at, 2, DefaultText(input));
    for (std::size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1)) {
      help.insert(at + 1, kTextColumn, ' ');
    }
    out += line + help + "\n";
  }
  return out;
}

}  // namespace dbsf
