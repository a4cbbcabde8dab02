// The operations on one Beam, Qt-free and without state of their own: the calculation (spectrum,
// dose weights, beam-centre BSF, refusals), the beam quality, the added aluminium for a measured
// HVL1, the skin dose from air kerma, the BSF distribution, and EvaluateBeam, which runs all that
// a front end prints in one call.
//
// Skin dose (the usual formalism of diagnostic dosimetry, IAEA TRS-457 section 8 and ICRU Report 74):
//   D_skin = K_i x B x (mu_en/rho)skin/air,
// K_i the incident air kerma free in air at the entrance-surface point (no backscatter), B the
// beam-centre BSF on skin dose, and the ratio of the mass energy-absorption coefficients averaged
// over the energy fluence of the beam (SkinAirMuEnRatio).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "AirCoefficients.h"
#include "Beam.h"
#include "BeamQuality.h"
#include "Calculator.h"

namespace dbsf {

// The results of one calculation of a beam.
struct BeamCalculation {
  Beam beam;                 // as calculated; with an HVL1 target, settings.AddedAl is the filter found
  BinArray Spectrum{};       // relative photon numbers (a monoenergetic beam: its two bin shares)
  double BinVoltage = 0;     // the voltage whose bins 2 x V the spectrum fills (TubeVoltage, or a
                             // monoenergetic beam's upper bin / 2)
  CentralBsfResult Central;  // DoseWeight, TopGridIndex, CentralBsfAtGrid, CentralBsf
  std::string CentralBsfText;  // "#0.000"
  std::optional<double> FoundAddedAl_cm;  // with an HVL1 target: the added aluminium found
};

// The calculation: the plausibility check, the limits of the model (as the window refuses them),
// the field (sides 1 to 40 cm), a monoenergetic energy (1 to 150 keV), then the spectrum and the
// beam-centre BSF. With an HVL1 target the added aluminium is found first (MatchHvl1; needs the
// air coefficients). On a refusal `result` is unchanged.
Outcome CalculateBeam(const Beam& beam, const DataTables& tables, const AirCoefficients* air,
                      BeamCalculation& result);

// HVL1, HVL2 and the mean energy of the calculated spectrum (physics/BeamQuality.h); absent when the
// figures cannot be computed.
std::optional<BeamQuality> QualityOf(const BeamCalculation& calculation, const DataTables& tables,
                                     const AirCoefficients& air);

// The added aluminium (cm) for which the modelled HVL1 of `beam` (its other settings as given)
// equals hvl1Target_mm, searched from 0 to 50 mm. A refusal says why none was found (the range the
// model reaches, or no beam quality).
struct Hvl1Match {
  Outcome outcome;
  double addedAl_cm = 0;
};
Hvl1Match MatchHvl1(const Beam& beam, const DataTables& tables, const AirCoefficients& air, double hvl1Target_mm);

// Skin dose: the ratio, and the entrance skin dose when the beam has an air kerma. Without the air
// coefficients (or where the ratio cannot be formed) both are absent and `absentBecause` says why.
struct SkinDose {
  std::optional<double> SkinAirMuEnRatio;
  std::optional<double> EntranceSkinDose_mGy;  // air kerma x ratio x CentralBsf
  std::string absentBecause;                   // empty when the ratio is there
};
SkinDose SkinDoseOf(const BeamCalculation& calculation, const DataTables& tables, const AirCoefficients* air);

// The BSF distribution of the calculated beam's field: the octant path for a square, the whole
// quadrant x in [0, W/2], y in [0, H/2] for a rectangle; circles are refused. Refusal::Cancelled
// when the progress hook stopped it (the map is then unchanged).
Outcome ComputeBeamDistribution(const BeamCalculation& calculation, const DataTables& tables, RelBsfMapArray& map,
                                const DistributionProgress& progress = {});

// Everything a front end reports for one beam.
struct BeamReport {
  BeamCalculation calculation;
  std::optional<BeamQuality> quality;  // absent without the air coefficients
  SkinDose skinDose;
};
Outcome EvaluateBeam(const Beam& beam, const DataTables& tables, const AirCoefficients* air, BeamReport& report);

}  // namespace dbsf
