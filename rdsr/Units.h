// UCUM units of the numbers in a dose report, and their conversion to the reader's units.
//
// Each quantity the reader uses has one kind, and each kind one internal unit: lengths in mm, areas
// in m², air kerma in Gy, dose-area product in Gy·m², tube voltage in kV, angles in degrees. A unit code that is not a
// known spelling of the kind is "unexpected": the value is not used (never guessed).
#pragma once

#include <optional>
#include <string_view>

namespace dbsf::rdsr {

enum class QuantityKind { Length, Area, AirKerma, DoseAreaProduct, Voltage, Angle };

// The internal unit's UCUM code of a kind: "mm", "m2", "Gy", "Gy.m2", "kV", "deg".
const char* InternalUnitOf(QuantityKind kind);

// The factor that turns a value in `ucumCode` into the kind's internal unit (e.g. "cm" -> 10 for a
// length in mm); nullopt when the code is not a unit of that kind. Codes are case-sensitive, as
// UCUM's are; surrounding blanks are ignored.
// A dose-area product is also taken in the spellings real reports use for the same product
// ("Gym2", "Gy*m2", "Gy m2", "Gy·m2", "dGy*cm2", ...).
std::optional<double> FactorToInternal(QuantityKind kind, std::string_view ucumCode);

// Whether the code is the UCUM spelling itself (the reader flags the others).
bool IsUcumSpelling(QuantityKind kind, std::string_view ucumCode);

}  // namespace dbsf::rdsr
