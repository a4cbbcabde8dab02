#include "Units.h"

#include <array>
#include <string>
#include <string_view>

#include "NumberText.h"

namespace dbsf::rdsr {
namespace {

struct UnitFactor {
  QuantityKind kind;
  std::string_view code;
  double factor;
};

// UCUM case-sensitive codes (ucum.org). The dose-area product appears in reports in several
// spellings of the same unit; "cGy.cm2" and "dGy.cm2" are older practice on some systems.
constexpr std::array kUnits{
    UnitFactor{QuantityKind::Length, "mm", 1.0},
    UnitFactor{QuantityKind::Length, "cm", 10.0},
    UnitFactor{QuantityKind::Length, "m", 1000.0},
    UnitFactor{QuantityKind::Area, "m2", 1.0},
    UnitFactor{QuantityKind::Area, "dm2", 1e-2},
    UnitFactor{QuantityKind::Area, "cm2", 1e-4},
    UnitFactor{QuantityKind::Area, "mm2", 1e-6},
    UnitFactor{QuantityKind::AirKerma, "Gy", 1.0},
    UnitFactor{QuantityKind::AirKerma, "dGy", 1e-1},
    UnitFactor{QuantityKind::AirKerma, "cGy", 1e-2},
    UnitFactor{QuantityKind::AirKerma, "mGy", 1e-3},
    UnitFactor{QuantityKind::AirKerma, "uGy", 1e-6},
    UnitFactor{QuantityKind::DoseAreaProduct, "Gy.m2", 1.0},
    UnitFactor{QuantityKind::DoseAreaProduct, "Gy.dm2", 1e-2},
    UnitFactor{QuantityKind::DoseAreaProduct, "Gy.cm2", 1e-4},
    UnitFactor{QuantityKind::DoseAreaProduct, "dGy.cm2", 1e-5},
    UnitFactor{QuantityKind::DoseAreaProduct, "cGy.cm2", 1e-6},
    UnitFactor{QuantityKind::DoseAreaProduct, "mGy.m2", 1e-3},
    UnitFactor{QuantityKind::DoseAreaProduct, "mGy.cm2", 1e-7},
    UnitFactor{QuantityKind::DoseAreaProduct, "uGy.m2", 1e-6},
    UnitFactor{QuantityKind::DoseAreaProduct, "uGy.cm2", 1e-10},
    UnitFactor{QuantityKind::Voltage, "kV", 1.0},
    UnitFactor{QuantityKind::Voltage, "V", 1e-3},
    UnitFactor{QuantityKind::Angle, "deg", 1.0},
};

// A product of units without its separator: "Gy.m2", "Gy*m2", "Gy m2", "Gy·m2" and "Gym2" all give
// "Gym2". Makers write the dose-area product in each of these ways; UCUM itself writes "Gy.m2".
std::string WithoutSeparators(std::string_view code) {
  std::string out;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (code[i] == '.' || code[i] == '*' || code[i] == ' ' || code[i] == '^') continue;
    if (code.substr(i, 2) == "\xC2\xB7") {  // U+00B7 middle dot
      ++i;
      continue;
    }
    out += code[i];
  }
  return out;
}

const UnitFactor* Exact(QuantityKind kind, std::string_view code) {
  for (const UnitFactor& unit : kUnits) {
    if (unit.kind == kind && unit.code == code) return &unit;
  }
  return nullptr;
}

}  // namespace

const char* InternalUnitOf(QuantityKind kind) {
  switch (kind) {
    case QuantityKind::Length: return "mm";
    case QuantityKind::Area: return "m2";
    case QuantityKind::AirKerma: return "Gy";
    case QuantityKind::DoseAreaProduct: return "Gy.m2";
    case QuantityKind::Voltage: return "kV";
    case QuantityKind::Angle: return "deg";
  }
  return "";
}

std::optional<double> FactorToInternal(QuantityKind kind, std::string_view ucumCode) {
  const std::string_view code = TrimBlanks(ucumCode);
  if (const UnitFactor* unit = Exact(kind, code)) return unit->factor;
  if (kind != QuantityKind::DoseAreaProduct) return std::nullopt;
  const std::string compact = WithoutSeparators(code);
  for (const UnitFactor& unit : kUnits) {
    if (unit.kind == kind && WithoutSeparators(unit.code) == compact) return unit.factor;
  }
  return std::nullopt;
}

bool IsUcumSpelling(QuantityKind kind, std::string_view ucumCode) { return Exact(kind, TrimBlanks(ucumCode)) != nullptr; }

}  // namespace dbsf::rdsr
