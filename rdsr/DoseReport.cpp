#include "DoseReport.h"

#include <cctype>
#include <cmath>
#include <unordered_map>
#include <cstdlib>

#include "NumberText.h"

namespace dbsf::rdsr {
namespace {

std::string Millimetres(double value) { return MessageNumber(value) + " mm"; }

const char* MaterialName(FilterMaterial material) {
  return material == FilterMaterial::Copper ? "Cu" : material == FilterMaterial::Aluminium ? "Al" : "other";
}

}  // namespace

const char* FlagCodeName(FlagCode code) {
  switch (code) {
#define DBSF_RDSR_FLAG_NAME(code, name) \
  case FlagCode::code:                 \
    return name;
    DBSF_RDSR_FLAG_CODES(DBSF_RDSR_FLAG_NAME)
#undef DBSF_RDSR_FLAG_NAME
  }
  return "";
}

const std::vector<FlagCode>& AllFlagCodes() {
  static const std::vector<FlagCode> all = {
#define DBSF_RDSR_FLAG_ITEM(code, name) FlagCode::code,
      DBSF_RDSR_FLAG_CODES(DBSF_RDSR_FLAG_ITEM)
#undef DBSF_RDSR_FLAG_ITEM
  };
  return all;
}

std::optional<FlagCode> FlagCodeByName(std::string_view name) {
  for (const FlagCode code : AllFlagCodes()) {
    if (name == FlagCodeName(code)) return code;
  }
  return std::nullopt;
}

std::string FlagText(const Flag& flag) {
  const std::string name = FlagCodeName(flag.code);
  return flag.detail.empty() ? name : name + " (" + flag.detail + ")";
}

std::string FlagsText(const std::vector<Flag>& flags) {
  std::string text;
  for (const Flag& flag : flags) {
    if (!text.empty()) text += "; ";
    text += FlagText(flag);
  }
  return text;
}

void CapFlags(std::vector<Flag>& flags) {
  if (flags.size() <= kMaximumFlagsOfAKind) return;
  std::unordered_map<FlagCode, std::size_t> seen;
  std::vector<FlagCode> order;  // the codes with flags left out, in the order first met
  for (const Flag& flag : flags) {
    if (++seen[flag.code] == kMaximumFlagsOfAKind + 1) order.push_back(flag.code);
  }
  if (order.empty()) return;
  std::vector<Flag> kept;
  std::unordered_map<FlagCode, std::size_t> taken;
  for (Flag& flag : flags) {
    if (++taken[flag.code] <= kMaximumFlagsOfAKind) kept.push_back(std::move(flag));
  }
  for (const FlagCode code : order) {
    Flag& rest = kept.emplace_back();  // a code already described: the same code, counted
    rest.code = code;
    rest.detail = std::to_string(seen[code] - kMaximumFlagsOfAKind) + " more like it left out";
  }
  flags = std::move(kept);
}

bool HasFlag(const std::vector<Flag>& flags, FlagCode code) {
  for (const Flag& flag : flags) {
    if (flag.code == code) return true;
  }
  return false;
}

bool HasFlag(const std::vector<Flag>& flags, std::string_view name) {
  const std::optional<FlagCode> code = FlagCodeByName(name);
  return code && HasFlag(flags, *code);
}

const char* PlaneName(Plane plane) {
  switch (plane) {
    case Plane::Single: return "single";
    case Plane::A: return "A";
    case Plane::B: return "B";
    case Plane::Unknown: return "unknown";
  }
  return "unknown";
}

const char* ReferencePointName(ReferencePointDefinition definition) {
  switch (definition) {
    case ReferencePointDefinition::NotGiven: return "not given";
    case ReferencePointDefinition::FromIsocenter15cm: return "15 cm from isocenter toward source";
    case ReferencePointDefinition::InFrontOfInputSurface30cm: return "30 cm in front of image input surface";
    case ReferencePointDefinition::Other: return "other";
  }
  return "other";
}

namespace {

// Lower case without blanks, for comparing texts of the same meaning.
std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '_' && c != '-') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The first number of the text followed by "cm" or "mm", in mm.
std::optional<double> DistanceInText(const std::string& squeezed) {
  for (std::size_t at = 0; at < squeezed.size(); ++at) {
    if (!std::isdigit(static_cast<unsigned char>(squeezed[at]))) continue;
    std::size_t end = at;
    while (end < squeezed.size() && (std::isdigit(static_cast<unsigned char>(squeezed[end])) || squeezed[end] == '.')) ++end;
    const double value = std::strtod(squeezed.substr(at, end - at).c_str(), nullptr);
    const std::string unit = squeezed.substr(end, 2);
    if (unit == "cm" || unit == "mm") {
      const double mm = unit == "cm" ? value * 10.0 : value;
      return mm > 0.0 && std::isfinite(mm) ? std::optional<double>(mm) : std::nullopt;
    }
    at = end;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ReferencePointMeaning> ReferencePointMeaningOf(ReferencePointDefinition definition,
                                                             const std::string& text) {
  using From = ReferencePointMeaning::From;
  if (definition == ReferencePointDefinition::FromIsocenter15cm) return ReferencePointMeaning{From::Isocenter, 150.0};
  if (definition == ReferencePointDefinition::InFrontOfInputSurface30cm) {
    return ReferencePointMeaning{From::ImageInputSurface, 300.0};
  }
  const std::string t = Squeezed(text);
  const std::optional<double> distance = DistanceInText(t);
  if (!distance) return std::nullopt;
  // The focus first: "530 mm from tube focus towards the image receptor" also names the receptor.
  if (Contains(t, "focus") || Contains(t, "focalspot") || Contains(t, "fromtube") || Contains(t, "fromsource") ||
      Contains(t, "fromthesource")) {
    return ReferencePointMeaning{From::Focus, *distance};
  }
  if (Contains(t, "isocent")) {
    // Toward the source: "below" (the tube under the table), "toward(s) source", "from isocenter".
    // A point beyond the isocentre or toward the receptor is not a meaning the rule knows.
    if (Contains(t, "above") || Contains(t, "detector") || Contains(t, "receptor") || Contains(t, "beyond")) {
      return std::nullopt;
    }
    return ReferencePointMeaning{From::Isocenter, *distance};
  }
  if (Contains(t, "infrontof") && (Contains(t, "inputsurface") || Contains(t, "detector") || Contains(t, "receptor"))) {
    return ReferencePointMeaning{From::ImageInputSurface, *distance};
  }
  return std::nullopt;
}

// A wedge or strip filter states its thinnest and thickest part; the beam's mean path through it is
// taken as their mean. That is exact for a wedge across the whole field and an assumption otherwise,
// hence the flag.
void DeriveFiltration(IrradiationEvent& event) {
  event.addedAl_mm = 0.0;
  event.addedCu_mm = 0.0;
  event.filtersUsable = true;
  int aluminiumCount = 0;
  int copperCount = 0;
  for (const XRayFilter& filter : event.filters) {
    if (filter.material == FilterMaterial::Other) {
      event.filtersUsable = false;
      event.flags.push_back({FlagCode::FilterMaterialUnknown,
                             (filter.materialText.empty() ? std::string("no material given") : filter.materialText) +
                                 ": not aluminium or copper, the event is not computed"});
      continue;
    }
    const char* name = MaterialName(filter.material);
    double thickness_mm = 0.0;
    if (filter.minimum_mm && filter.maximum_mm) {
      // A negative end (-1 to 1 mm would average to 0) or a minimum above the maximum is no
      // thickness to take a mean of.
      if (*filter.minimum_mm < 0.0 || *filter.maximum_mm < 0.0) {
        event.filtersUsable = false;
        event.flags.push_back({FlagCode::FilterThicknessNegative,
                               std::string(name) + " " + Millimetres(*filter.minimum_mm) + " to " +
                                   Millimetres(*filter.maximum_mm) + ", the event is not computed"});
        continue;
      }
      if (*filter.minimum_mm > *filter.maximum_mm) {
        event.filtersUsable = false;
        event.flags.push_back({FlagCode::FilterRangeReversed,
                               std::string(name) + " minimum " + Millimetres(*filter.minimum_mm) + " above the maximum " +
                                   Millimetres(*filter.maximum_mm) + ", the event is not computed"});
        continue;
      }
      thickness_mm = 0.5 * *filter.minimum_mm + 0.5 * *filter.maximum_mm;  // no overflow of the sum
      if (*filter.minimum_mm != *filter.maximum_mm) {
        event.flags.push_back({FlagCode::FilterRange, std::string(name) + " " + Millimetres(*filter.minimum_mm) + " to " +
                                                   Millimetres(*filter.maximum_mm) + ", the mean " +
                                                   Millimetres(thickness_mm) + " used"});
      }
    } else if (filter.minimum_mm || filter.maximum_mm) {
      thickness_mm = filter.minimum_mm ? *filter.minimum_mm : *filter.maximum_mm;
      event.flags.push_back({FlagCode::FilterOneThickness, std::string(name) + ": only the " +
                                                         (filter.minimum_mm ? "minimum" : "maximum") + " " +
                                                         Millimetres(thickness_mm) + " given, used"});
    } else {
      event.filtersUsable = false;
      event.flags.push_back({FlagCode::FilterThicknessMissing,
                             std::string(name) + " filter without a usable thickness, the event is not computed"});
      continue;
    }
    if (!(thickness_mm >= 0.0) || !std::isfinite(thickness_mm)) {
      event.filtersUsable = false;
      event.flags.push_back({FlagCode::FilterThicknessNegative,
                             std::string(name) + " " + Millimetres(thickness_mm) + ", the event is not computed"});
      continue;
    }
    if (filter.material == FilterMaterial::Copper) {
      event.addedCu_mm += thickness_mm;
      ++copperCount;
    } else {
      event.addedAl_mm += thickness_mm;
      ++aluminiumCount;
    }
  }
  // Each thickness is a finite number, their sum may not be: then no filtration to compute with.
  const auto added = [&event](double& sum, int count, const char* material) {
    if (!std::isfinite(sum)) {
      sum = 0.0;
      event.filtersUsable = false;
      event.flags.push_back({FlagCode::FiltersOutOfRange, std::to_string(count) + " " + material +
                                                          " filters add up beyond the range of numbers, the event is not computed"});
    } else if (count > 1) {
      event.flags.push_back({FlagCode::FiltersAdded, std::to_string(count) + " " + material + " filters, " + Millimetres(sum) +
                                                  " in all"});
    }
  };
  added(event.addedAl_mm, aluminiumCount, "aluminium");
  added(event.addedCu_mm, copperCount, "copper");
}

void DeriveReceptorField(IrradiationEvent& event) {
  event.receptorFieldWidth_mm.reset();
  event.receptorFieldHeight_mm.reset();
  const bool widthUsable = event.fieldWidth_mm && *event.fieldWidth_mm > 0.0;
  const bool heightUsable = event.fieldHeight_mm && *event.fieldHeight_mm > 0.0;
  if (widthUsable && heightUsable) {
    event.receptorFieldWidth_mm = event.fieldWidth_mm;
    event.receptorFieldHeight_mm = event.fieldHeight_mm;
    return;
  }
  if ((event.fieldWidth_mm && !widthUsable) || (event.fieldHeight_mm && !heightUsable)) {
    event.flags.push_back({FlagCode::FieldSideZero, "a collimated field height or width of 0 or less is not used"});
  }
  if (event.fieldArea_m2 && *event.fieldArea_m2 > 0.0) {
    const double side_mm = 1000.0 * std::sqrt(*event.fieldArea_m2);
    event.receptorFieldWidth_mm = side_mm;
    event.receptorFieldHeight_mm = side_mm;
    event.flags.push_back({FlagCode::FieldFromArea, "only the collimated field area is given; taken as a square of side " +
                                                  Millimetres(side_mm) + " in the receptor plane"});
    return;
  }
  if (event.fieldArea_m2) {
    event.flags.push_back({FlagCode::FieldAreaZero, "a collimated field area of 0 or less is not used"});
  }
  event.flags.push_back({FlagCode::NoField, "no usable collimated field (height and width, or area)"});
}

}  // namespace dbsf::rdsr
