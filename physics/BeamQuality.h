// Beam quality of the modelled spectrum: half-value layers in aluminium and the mean energy.
//
// The half-value layers are those of a narrow beam measured with an air-kerma detector: the air
// kerma of the spectrum behind t cm of aluminium is, up to a constant factor,
//   K(t) = sum over bins i of Spectrum(i) x E_i x MuEnAir(i) x exp(-MuAl(i) x t),   E_i = i / 2 keV,
// (photon number x energy = energy fluence, x mu_en/rho of air = air kerma). HVL1 is the thickness
// t1 with K(t1) = K(0) / 2, and HVL2 the further thickness that halves it again: t2 - t1 with
// K(t2) = K(0) / 4 (the usual definitions of diagnostic dosimetry, as in IAEA TRS-457 and ICRU
// Report 74). The mean energy is the photon-fluence-weighted mean, sum N_i E_i / sum N_i. The bins
// summed are those the spectrum model fills: i = 1, 2, ... while i <= 2 x TubeVoltage (and
// i <= 300).
//
// Every figure is a root of a smooth, strictly decreasing function and is found to full double
// precision by bracketing (Brent's method), never by stepping. Where a figure cannot be computed
// honestly (no air kerma, a bin that aluminium does not attenuate, a coefficient that is not a
// finite number), the result is absent rather than guessed.
#pragma once

#include <optional>

#include "DataTables.h"
#include "Physics.h"

namespace dbsf {

struct BeamQuality {
  double Hvl1_mmAl = 0;       // first half-value layer, mm of aluminium
  double Hvl2_mmAl = 0;       // second half-value layer, mm of aluminium
  double MeanEnergy_keV = 0;  // photon-fluence-weighted mean energy
};

// Beam quality of a normalised (or any non-negative) spectrum on the 0.5 keV bins. MuEnAir is the
// mass energy-absorption coefficient of dry air per bin (only its ratios between bins matter); the
// aluminium coefficients are tables.MuAl (per cm). Absent when the spectrum carries no air kerma,
// when a bin with air kerma has MuAl not above 0, or when any value used is not finite.
std::optional<BeamQuality> ComputeBeamQuality(const BinArray& Spectrum, double TubeVoltage, const DataTables& tables,
                                              const BinArray& MuEnAir);

// The added aluminium, in cm as CalculationSettings::AddedAl holds it, for which the spectrum model
// with the other settings as given yields the first half-value layer targetHvl1_mmAl. The spectrum
// is recomputed by ComputeSpectrum at every trial, so the answer is the one the calculator itself
// gives when this filter is entered. The search covers 0 to kMaxAddedAlForHvl1_cm of added
// aluminium: absent when no thickness in it reaches the target (the target is below the HVL1 of the
// unfiltered beam or above that behind 50 mm), or when a trial spectrum has no beam quality.
inline constexpr double kMaxAddedAlForHvl1_cm = 5.0;  // 50 mm
std::optional<double> FindAddedAlForHvl1_cm(const CalculationSettings& settings, const DataTables& tables,
                                            const BinArray& MuEnAir, double targetHvl1_mmAl);

}  // namespace dbsf
