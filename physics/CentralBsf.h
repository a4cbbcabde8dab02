// The beam-centre BSF of the square fields: the skin-dose weights, the top grid index, the
// interpolation in energy and the dose-weighted average that every BSF of the program shares.
#pragma once

#include "DataTables.h"
#include "RingLaws.h"
#include "Spectrum.h"

namespace dbsf {

struct CentralBsfResult {
  BinArray DoseWeight{};         // bins 2..2 x TubeVoltage; all other bins 0
  double DoseWeightTotal = 0;    // the normalisation total of the dose weights
  int TopGridIndex = 0;
  GridArray CentralBsfAtGrid{};  // grid indices 1..TopGridIndex; the rest 0
  double CentralBsf = 0;
};

// First grid index k >= 2 with GridEnergy(k) >= tubeVoltage; 32 when none is (above 150 kV).
int FindTopGridIndex(double tubeVoltage, const GridArray& gridEnergy);

// B at energy_keV, linear in energy between the grid energies that bracket it (the first k >= 2
// with GridEnergy(k) > E); an energy equal to a grid energy yields that entry exactly. Energies at
// or above 150 keV take the last interval.
double InterpolateAtEnergy(const GridArray& B, double energy_keV, const GridArray& gridEnergy);

// Sum over bins i = 1, 2, ... while i <= 2 x tubeVoltage (and i <= 300) of
// DoseWeight(i) x InterpolateAtEnergy(B, i / 2); bins whose weight is not above 0 are skipped.
double DoseWeightedAverage(const GridArray& B, const BinArray& doseWeight, double tubeVoltage,
                           const GridArray& gridEnergy);

// The beam-centre BSF. FieldSize enters as the full side in cm and leaves halved, as the shared
// value of the calculation does. DoseWeight is left unnormalised when its total is not positive and
// finite; the caller refuses such a result.
void ComputeCentralBsf(const CalculationSettings& settings, double& FieldSize, const DataTables& tables,
                       const BinArray& Spectrum, CentralBsfResult& result);

}  // namespace dbsf
