// The X-ray spectrum model: the settings it reads and the literal and fast ComputeSpectrum.
#pragma once

#include <cstdint>

#include "DataTables.h"

namespace dbsf {

// The user's inputs in internal units (kV, degrees, cm) and the waveform code.
struct CalculationSettings {
  double TubeVoltage = 0;            // kV peak
  double TargetAngle = 0;            // degrees
  double InherentAl = 0;             // cm Al equivalent
  double AddedAl = 0;                // cm Al
  double AddedCu = 0;                // cm Cu
  double FocusReceptorDistance = 0;  // cm
  double SubjectThickness = 0;       // cm
  double FocusSurfaceDistance = 0;   // cm
  std::int16_t Rectification = 1;    // 1 constant potential, 2 three-phase 12-peak, 3 single-phase
};

// Fills Spectrum (bins 2..2 x TubeVoltage, entry 1 and the rest 0) and returns the normalisation
// total. Only when that total is positive and finite is the spectrum normalised; otherwise it holds
// the unnormalised values and must not be used. Never reads or writes beyond bin 300. The literal
// model's numbers within 1e-12 relative (bins and total), with the work that does not depend on the
// phase done once and most anode-attenuation exponentials formed by a product recurrence.
//
// The spectrum before the filters is taken from the process's SpectrumShare when it holds the one
// for these settings, and kept there otherwise (SpectrumShare.h): the same bits either way.
double ComputeSpectrum(const CalculationSettings& settings, const DataTables& tables, BinArray& Spectrum);

// The same with the given store of unfiltered spectra; nullptr: computed alone, nothing kept.
class SpectrumShare;
double ComputeSpectrum(const CalculationSettings& settings, const DataTables& tables, BinArray& Spectrum,
                       SpectrumShare* share);

// The literal spectrum model, the reference for ComputeSpectrum: same contract, one exponential,
// stopping power and cross-section shape per bin, electron energy and phase.
double ComputeSpectrumLiteral(const CalculationSettings& settings, const DataTables& tables, BinArray& Spectrum);

// 1 / tan(3.14159 x TargetAngle / 180), the anode path factor of the spectrum model.
double TargetCotangent(double targetAngle_deg);

// Thomson-Whiddington constant of tungsten at electron energy V (keV): (V^2 - T^2) / Ctw is the mass
// depth (g/cm^2) at which an electron entering at V has slowed to T.
double ThomsonWhiddingtonConstant(double V);

// Tungsten K-line intensity in percent of the bremsstrahlung of a phase at voltage V (0 up to 70 kV).
double KLineFactor(double V);

}  // namespace dbsf
