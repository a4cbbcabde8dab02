#include "Hvl1Match.h"

#include <cmath>

namespace dbsf {

namespace {
std::optional<double> ModelledHvl1_mm(const DataTables& tables, const BinArray& muEnAir, CalculationSettings settings,
                                      double addedAl_cm) {
  settings.AddedAl = addedAl_cm;
  BinArray spectrum{};
  const double total = ComputeSpectrum(settings, tables, spectrum);
  if (!(total > 0) || !std::isfinite(total)) return std::nullopt;
  const auto quality = ComputeBeamQuality(spectrum, settings.TubeVoltage, tables, muEnAir);
  if (!quality) return std::nullopt;
  return quality->Hvl1_mmAl;
}
}  // namespace

Hvl1Match MatchHvl1(const DataTables& tables, const BinArray& muEnAir, const CalculationSettings& settings,
                    FieldOption field, double targetHvl1_mm) {
  Hvl1Match match;
  if (!std::isfinite(targetHvl1_mm)) {
    match.refused = Outcome{Refusal::NonFiniteInput, std::nullopt, "the value of hvl1 is not a finite number"};
    return match;
  }
  // A setting the calculator refuses is reported as itself, not as an HVL1 out of reach.
  Calculator check(tables);
  check.MutableSettings() = settings;
  check.MutableSettings().AddedAl = 0;
  if (Outcome outcome = check.Calculate(field); !outcome.ok()) {
    match.refused = outcome;
    return match;
  }
  const CalculationSettings committed = check.Settings();
  if (const auto found = FindAddedAlForHvl1_cm(committed, tables, muEnAir, targetHvl1_mm)) {
    match.addedAl_mm = 10 * *found;
    return match;
  }
  match.lowestHvl1_mm = ModelledHvl1_mm(tables, muEnAir, committed, 0);
  match.highestHvl1_mm = ModelledHvl1_mm(tables, muEnAir, committed, kMaxAddedAlForHvl1_cm);
  return match;
}

std::optional<BeamQuality> QualityOfLastSpectrum(const Calculator& calculator, double tubeVoltage_kV,
                                                 const BinArray& muEnAir) {
  if (!calculator.HasResult()) return std::nullopt;
  return ComputeBeamQuality(calculator.Spectrum(), tubeVoltage_kV, calculator.Tables(), muEnAir);
}

}  // namespace dbsf
