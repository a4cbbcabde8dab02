// The added aluminium that gives a measured first half-value layer, and the beam quality of the
// last calculation: the operations the spectrum window asks of the core. The search is the
// command line's --hvl1: the settings as committed, the limits and the plausibility check on the
// unfiltered beam first, then the filter found by the spectrum model itself.
#pragma once

#include <optional>

#include "BeamQuality.h"
#include "Calculator.h"

namespace dbsf {

struct Hvl1Match {
  std::optional<double> addedAl_mm;  // the filter found, mm as typed into the added-Al box
  Outcome refused;                   // the settings themselves are refused (then nothing was searched)
  // No filter from 0 to kMaxAddedAlForHvl1_cm reaches the target: the HVL1 at both ends, where known.
  std::optional<double> lowestHvl1_mm;
  std::optional<double> highestHvl1_mm;
};

// `settings` are taken as they are except the added aluminium, which is searched for.
Hvl1Match MatchHvl1(const DataTables& tables, const BinArray& muEnAir, const CalculationSettings& settings,
                    FieldOption field, double targetHvl1_mm);

// HVL1, HVL2 and the mean energy of the calculator's last spectrum, modelled at `tubeVoltage_kV`.
std::optional<BeamQuality> QualityOfLastSpectrum(const Calculator& calculator, double tubeVoltage_kV,
                                                 const BinArray& muEnAir);

}  // namespace dbsf
