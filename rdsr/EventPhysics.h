// The calculator's side of the dose-report mode: a resolved event as a Beam, evaluated by app/'s
// operations (the calculation with its refusals, the beam quality, the skin dose from air kerma).
// No physics is done here; this is the one place that maps an event onto the calculator.
#pragma once

#include "AirCoefficients.h"
#include "Beam.h"
#include "BeamCalculation.h"
#include "DataTables.h"
#include "EventBeam.h"

namespace dbsf::rdsr {

// The window's defaults for what a report does not carry (target angle, inherent filtration,
// waveform), the reference-point skin plane and a table transmission of 1.
DoseReportSettings DefaultDoseReportSettings();

// EvaluateBeam on the event's beam: HVL1 (with the air coefficients), the beam-centre BSF, the
// point-source BSF (with its table), the skin-air ratio and the entrance skin dose by the BSF of
// `method` (the design's when the point-source BSF is absent); a refusal's message in `error`. With
// the request, the calculation behind them and the relative BSF distribution over the event's
// field (ComputeBeamDistribution).
EventCalculation CalculateEvent(const ResolvedEvent& event, const CalculationRequest& request, const DataTables& tables,
                                const AirCoefficients* air, const PointSourceTables* pointSource = nullptr,
                                BsfMethod method = kDefaultBsfMethod, DoseMedium medium = kDefaultDoseMedium);
// The figures alone.
BeamPhysics EvaluateEvent(const ResolvedEvent& event, const DataTables& tables, const AirCoefficients* air,
                          const PointSourceTables* pointSource = nullptr, BsfMethod method = kDefaultBsfMethod,
                          DoseMedium medium = kDefaultDoseMedium);

// CalculateEvent over the given tables, as ComputeReport takes it.
BeamCalculator CalculatorOver(const DataTables& tables, const AirCoefficients* air,
                              const PointSourceTables* pointSource = nullptr, BsfMethod method = kDefaultBsfMethod,
                              DoseMedium medium = kDefaultDoseMedium);

}  // namespace dbsf::rdsr
