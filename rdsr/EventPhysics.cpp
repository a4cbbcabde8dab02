#include "EventPhysics.h"

#include "BeamCalculation.h"

namespace dbsf::rdsr {

DoseReportSettings DefaultDoseReportSettings() {
  const Beam beam = DefaultBeam();
  DoseReportSettings settings;
  settings.targetAngle_deg = beam.settings.TargetAngle;
  settings.inherentAl_mm = BoxNumberOf(beam.settings, Box::Text2);
  settings.waveform = beam.settings.Rectification;
  return settings;
}

EventCalculation CalculateEvent(const ResolvedEvent& event, const CalculationRequest& request, const DataTables& tables,
                                const AirCoefficients* air, const PointSourceTables* pointSource, BsfMethod method,
                                DoseMedium medium) {
  EventCalculation out;
  BeamPhysics& physics = out.physics;
  BeamReport report;
  const Outcome outcome = EvaluateBeam(event.beam, tables, air, report, pointSource, method, medium);
  if (!outcome.ok()) {
    physics.error = outcome.message;
    EventProblem problem{EventProblemKind::CalculatorRefusal};
    problem.outcome = outcome;
    physics.problems.push_back(std::move(problem));
    return out;
  }
  physics.centralBsf = report.calculation.Central.CentralBsf;
  if (report.calculation.FoundAddedAl_cm) physics.addedAlForHvl1_mm = BoxNumberOf(Box::Text3, *report.calculation.FoundAddedAl_cm);
  physics.centralBsfPointSource = report.pointSource.CentralBsfPointSource;
  physics.bsfMethod = BsfMethodName(report.bsfMethodUsed);
  physics.medium = DoseMediumName(report.skinDose.medium);
  if (const auto fallback = report.BsfMethodFallback()) physics.flags.push_back({FlagCode::BsfMethodFallback, *fallback});
  if (report.quality) physics.hvl1_mmAl = report.quality->Hvl1_mmAl;
  physics.skinAirMuenRatio = report.skinDose.SkinAirMuEnRatio;
  if (report.skinDose.EntranceSkinDose_mGy) physics.entranceSkinDose_Gy = 0.001 * *report.skinDose.EntranceSkinDose_mGy;
  if (report.skinDose.EntranceSurfaceAirKerma_mGy)
    physics.entranceSurfaceAirKerma_Gy = 0.001 * *report.skinDose.EntranceSurfaceAirKerma_mGy;
  if (!report.skinDose.SkinAirMuEnRatio) {
    physics.error = report.skinDose.absentBecause;
    EventProblem problem{EventProblemKind::NoMuEnRatio};
    if (!air) {
      problem = {EventProblemKind::NoAirCoefficients};
      problem.detail = kAirCoefficientFileName;
    } else if (medium != DoseMedium::SkinIcrp && !air->media) {
      problem = {EventProblemKind::NoMediumCoefficients};
      problem.detail = kMediumCoefficientFileName;
      problem.medium = DoseMediumName(medium);
    }
    physics.problems.push_back(std::move(problem));
  }
  if (request.distribution) {
    auto map = std::make_shared<RelBsfMapArray>();
    out.distributionOutcome = ComputeBeamDistribution(report.calculation, tables, *map, {}, *request.distribution);
    if (out.distributionOutcome.ok()) out.distribution = std::move(map);
  }
  if (request.calculation) out.calculation = std::make_shared<const BeamCalculation>(std::move(report.calculation));
  return out;
}

BeamPhysics EvaluateEvent(const ResolvedEvent& event, const DataTables& tables, const AirCoefficients* air,
                          const PointSourceTables* pointSource, BsfMethod method, DoseMedium medium) {
  return CalculateEvent(event, {}, tables, air, pointSource, method, medium).physics;
}

BeamCalculator CalculatorOver(const DataTables& tables, const AirCoefficients* air,
                              const PointSourceTables* pointSource, BsfMethod method, DoseMedium medium) {
  return [&tables, air, pointSource, method, medium](const ResolvedEvent& event, const CalculationRequest& request) {
    return CalculateEvent(event, request, tables, air, pointSource, method, medium);
  };
}

}  // namespace dbsf::rdsr
