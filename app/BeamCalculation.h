// The operations on one Beam, Qt-free and without state of their own: the calculation (spectrum,
// dose weights, beam-centre BSF, refusals), the beam quality, the added aluminium for a measured
// HVL1, the skin dose from air kerma, the BSF distribution, and EvaluateBeam, which runs all that
// a front end prints in one call.
//
// Skin dose (the usual formalism of diagnostic dosimetry: IAEA Technical Reports Series No. 457, 2007, and
// ICRU Report 74, 2005):
//   D_skin = K_i x B x (mu_en/rho)skin/air,
// K_i the incident air kerma free in air at the entrance-surface point (no backscatter), B the
// beam-centre BSF on skin dose, and the ratio of the mass energy-absorption coefficients averaged
// over the energy fluence of the beam (SkinAirMuEnRatio).
//
// Two beam-centre BSFs: the design's (CentralBsf: the parallel-beam table with the surface
// inverse-square weight of each ring) and, when the data folder has the point-source table, the
// divergent-beam one (CentralBsfPointSource: the point source at the FSD, its divergence with depth
// and oblique entry included; physics/PointSourceBsf.h). BsfMethod says which one the skin dose
// uses. The windows show the design's; the other outputs use the point-source BSF by default, which
// agrees better with published divergent-beam backscatter factors (share/VALIDATION.md), and fall back
// to the design's, saying why, where the point-source table cannot serve.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "AirCoefficients.h"
#include "Beam.h"
#include "BeamQuality.h"
#include "Calculator.h"
#include "PointSourceTables.h"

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

// One setting alone, the others at the window's defaults, by the calculation's own checks of the
// settings (a finite number, a real beam, the limits of the model), with the calculation's words:
// the one check of each limit, for every mode that takes a setting outside the boxes (the
// dose-report mode's options and its device settings). `value` in the calculator's unit (cm for
// the filters, as CalculationSettings holds them).
Outcome CheckSetting(Box box, double value);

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

// BsfMethod, its names and DoseMediumChoices are declared in Beam.h, where a case may choose them.

// The divergent-beam BSF at the field centre of the calculated beam: absent, with the reason, when
// the data folder has no point-source table or the FSD lies below its shortest distance.
struct PointSourceBsf {
  std::optional<double> CentralBsfPointSource;
  std::string absentBecause;  // empty when the value is there
};
PointSourceBsf PointSourceBsfOf(const BeamCalculation& calculation, const DataTables& tables,
                                const PointSourceTables* pointSource);

// Skin dose: the ratio, and the entrance skin dose when the beam has an air kerma. Without the air
// coefficients (or where the ratio cannot be formed) both are absent and `absentBecause` says why.
// The entrance-surface air kerma (ICRU 74: the air kerma on the beam axis at the entrance surface,
// backscatter included) needs no ratio: it is there whenever the beam has an air kerma.
struct SkinDose {
  DoseMedium medium = kDefaultDoseMedium;  // the medium of the ratio and the dose
  std::optional<double> SkinAirMuEnRatio;  // (mu_en/rho) medium / air
  std::optional<double> EntranceSkinDose_mGy;  // air kerma x ratio x the BSF of the method used
  std::optional<double> EntranceSurfaceAirKerma_mGy;  // air kerma x the BSF of the method used
  std::string absentBecause;                   // empty when the ratio is there
};
// `bsf`: the beam-centre BSF to use; absent: the design's CentralBsf. `medium`: the dose medium, the
// design's skin (value 6 of Att_coeff2020.dat) or one of MuEn-Media.dat (absent, with the reason,
// without that file).
SkinDose SkinDoseOf(const BeamCalculation& calculation, const DataTables& tables, const AirCoefficients* air,
                    std::optional<double> bsf = std::nullopt, DoseMedium medium = kDefaultDoseMedium);

// The BSF distribution of the calculated beam's field: the octant path for a square, the whole
// quadrant x in [0, W/2], y in [0, H/2] for a rectangle; circles are refused. Refusal::Cancelled
// when the progress hook stopped it (the map is then unchanged). `method`: the design's map (the
// windows' and the default) or the exact corner-rectangle sum (physics/ExactDistribution.h). `loop`:
// how the design's map spreads its work without a progress hook (the same numbers for any loop).
Outcome ComputeBeamDistribution(const BeamCalculation& calculation, const DataTables& tables, RelBsfMapArray& map,
                                const DistributionProgress& progress = {}, MapMethod method = kDefaultMapMethod,
                                const IndexLoop& loop = {});
// The same for a caller with no map to keep: on success `map` becomes the array computed, handed over
// without a copy; on failure it is left as it was.
Outcome ComputeBeamDistribution(const BeamCalculation& calculation, const DataTables& tables,
                                std::unique_ptr<RelBsfMapArray>& map, const DistributionProgress& progress = {},
                                MapMethod method = kDefaultMapMethod, const IndexLoop& loop = {});

// Everything a front end reports for one beam.
struct BeamReport {
  BeamCalculation calculation;
  std::optional<BeamQuality> quality;  // absent without the air coefficients
  PointSourceBsf pointSource;
  BsfMethod bsfMethodRequested = kDefaultBsfMethod;
  // The method the skin dose used: the one requested, or the design's when the point-source BSF is
  // absent (pointSource.absentBecause then says why), so that an output always says which it is.
  BsfMethod bsfMethodUsed = BsfMethod::Design;
  double OutputBsf() const {
    return bsfMethodUsed == BsfMethod::PointSource ? *pointSource.CentralBsfPointSource : calculation.Central.CentralBsf;
  }
  // Why the design's BSF stands in for the point-source one that was asked for; absent when the
  // method used is the one requested.
  std::optional<std::string> BsfMethodFallback() const {
    if (bsfMethodUsed == bsfMethodRequested) return std::nullopt;
    return pointSource.absentBecause;
  }
  SkinDose skinDose;
};
Outcome EvaluateBeam(const Beam& beam, const DataTables& tables, const AirCoefficients* air, BeamReport& report,
                     const PointSourceTables* pointSource = nullptr, BsfMethod method = kDefaultBsfMethod,
                     DoseMedium medium = kDefaultDoseMedium);

}  // namespace dbsf
