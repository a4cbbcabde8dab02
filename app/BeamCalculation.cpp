#include "BeamCalculation.h"

#include <cmath>

#include "NumberText.h"
#include "PointSourceBsf.h"
#include "SettingChecks.h"

namespace dbsf {
namespace {

Outcome Refuse(Refusal refusal, std::optional<Box> box, std::string message, std::string input = "") {
  return Outcome{refusal, box, std::move(input), std::move(message)};
}

Outcome CheckFinite(const CalculationSettings& s) {
  for (const BoxInfo& info : Boxes()) {
    if (!std::isfinite(s.*info.field)) {
      return Refuse(Refusal::NonFiniteInput, info.box,
                    std::string("the value of ") + info.cliName + " is not a finite number");
    }
  }
  return {};
}

// What a message calls each box's setting.
const char* SettingName(Box box) {
  switch (box) {
    case Box::Text1: return "target angle";
    case Box::Text2: return "inherent filtration";
    case Box::Text3: return "added aluminium filter";
    case Box::Text4: return "added copper filter";
    case Box::Text5: return "tube voltage";
    case Box::Text8: return "focus-receptor distance";
    case Box::Text9: return "focus-surface distance";
    case Box::Text23: return "subject thickness";
  }
  return "";
}

// A setting that describes no real beam (SettingChecks.h), as the refusal that names its box. The
// value is shown in the unit the box takes (mm for the filters).
Outcome CheckMeaning(const CalculationSettings& s, bool monoenergetic) {
  CalculationSettings checked = s;
  if (monoenergetic) {  // the anode and the filters are not used
    checked.TargetAngle = 12;
    checked.InherentAl = checked.AddedAl = checked.AddedCu = 0;
  }
  const auto found = FindMeaninglessSetting(checked);
  if (!found) return {};
  const BoxInfo& info = InfoOf(found->box);
  const std::string value = MessageNumber(info.factor == 1 ? s.*info.field : 10 * (s.*info.field)) + " " +
                            (found->box == Box::Text1 ? "degrees" : info.unit);
  const std::string name = SettingName(found->box);
  switch (found->fault) {
    case SettingFault::AngleOutOfRange:
      return Refuse(Refusal::TargetAngleOutOfRange, found->box,
                    "the " + name + " is " + value + "; the angle of a real anode lies between 0 and 90 degrees");
    case SettingFault::NotPositive:
      return Refuse(Refusal::DistanceNotPositive, found->box,
                    "the " + name + " is " + value + "; a distance from the focus must be above 0 " + info.unit);
    case SettingFault::Negative:
      return Refuse(Refusal::NegativeThickness, found->box,
                    "the " + name + " is " + value + "; a thickness must be 0 " + info.unit + " or more");
  }
  return {};
}

// The refusal of a beam without spectrum, naming what stops the photons (SettingChecks.h).
Outcome NoSpectrumRefusal(const CalculationSettings& s, const DataTables& t) {
  const NoSpectrumCause cause = FindNoSpectrumCause(s, t);
  std::string why;
  if (cause.boxes.front() == Box::Text5) {
    why = "no photons above 0.5 keV at this tube voltage (it must be above about 1 kV)";
  } else if (!cause.together) {
    why = std::string("the ") + SettingName(cause.boxes.front()) + " stops every photon";
  } else {
    for (std::size_t i = 0; i < cause.boxes.size(); ++i) {
      why += (i == 0 ? "the " : i + 1 == cause.boxes.size() ? " and the " : ", the ") +
             std::string(SettingName(cause.boxes[i]));
    }
    why += " together stop every photon; change one of them";
  }
  Outcome outcome = Refuse(Refusal::NoSpectrum, cause.boxes.front(), "the settings give no X-ray spectrum: " + why);
  if (cause.together) outcome.boxes = cause.boxes;
  return outcome;
}

// The limits of the model, checked on the beam's settings before anything is computed. A
// monoenergetic beam has no spectrum model, so the tube voltage and target angle do not limit it.
Outcome CheckSettings(const CalculationSettings& s, bool monoenergetic) {
  if (monoenergetic) return {};
  if (!TubeVoltageWithinTables(s.TubeVoltage)) {
    return Refuse(Refusal::TubeVoltageTooHigh, Box::Text5,
                  "the tube voltage is above 150 kV, beyond the energy range of the data tables");
  }
  const double cot = TargetCotangent(s.TargetAngle);
  if (!std::isfinite(cot)) {
    return Refuse(Refusal::TargetAngleUnusable, Box::Text1,
                  "the target angle gives no anode path (1 / tan of the angle is not finite); use an angle "
                  "above 0 degrees");
  }
  return {};
}

Outcome CheckBeamExtras(const Beam& beam) {
  if (!FieldInRange(beam.field)) {
    const bool circle = beam.field.IsCircle();
    return Refuse(Refusal::FieldOutOfRange, std::nullopt,
                  std::string(circle ? "the circle's diameter" : "a side of the field") + " is " +
                      FullPrecision(circle ? beam.field.width_cm
                                   : (FieldInRange(Field::Square(beam.field.width_cm)) ? beam.field.height_cm
                                                                                        : beam.field.width_cm)) +
                      " cm; it must be from 1 cm to 40 cm, as the table of ring data covers rings to 30 cm "
                      "from the point",
                  circle ? "circle" : "field");
  }
  if (beam.monoEnergy_keV &&
      !(*beam.monoEnergy_keV >= kMinMonoEnergy_keV && *beam.monoEnergy_keV <= kMaxMonoEnergy_keV)) {
    return Refuse(Refusal::MonoEnergyOutOfRange, std::nullopt,
                  "the monoenergetic energy must be from 1 keV to 150 keV, the range of the data tables",
                  "mono_kev");
  }
  if (beam.airKerma_mGy && !(*beam.airKerma_mGy >= 0 && std::isfinite(*beam.airKerma_mGy))) {
    return Refuse(Refusal::AirKermaUnusable, std::nullopt, "the air kerma must be a finite number of 0 mGy or more",
                  "air_kerma");
  }
  if (beam.airKerma_mGy && *beam.airKerma_mGy > kMaxAirKerma_mGy) {
    return Refuse(Refusal::AirKermaTooHigh, std::nullopt,
                  "the air kerma " + FullPrecision(*beam.airKerma_mGy) + " mGy is above " + FullPrecision(kMaxAirKerma_mGy) +
                      " mGy (1 MGy), far beyond any exposure of a patient",
                  "air_kerma");
  }
  return {};
}

// The calculation proper, for a beam whose HVL1 target (if any) is already resolved into AddedAl.
Outcome CalculateResolved(const Beam& beam, const DataTables& t, BeamCalculation& result) {
  const CalculationSettings& s = beam.settings;
  const bool mono = beam.monoEnergy_keV.has_value();
  // Settings without physical meaning first: the plausibility check compares distances that then
  // have none.
  if (Outcome finite = CheckFinite(s); !finite.ok()) return finite;
  if (Outcome meaning = CheckMeaning(s, mono); !meaning.ok()) return meaning;
  if (s.FocusSurfaceDistance < kMinFocusSurfaceDistance_cm) {
    return Refuse(Refusal::FocusSurfaceTooNear, Box::Text9,
                  "the focus-surface distance " + FullPrecision(s.FocusSurfaceDistance) + " cm is below " +
                      MessageNumber(kMinFocusSurfaceDistance_cm) +
                      " cm (1 um), nearer than any focal spot comes to a surface; the BSF would be 1 plus rounding");
  }
  if (beam.checkPlausibility && s.FocusReceptorDistance - s.FocusSurfaceDistance < s.SubjectThickness) {
    return Refuse(Refusal::Implausible, Box::Text23,
                  "the subject thickness is larger than the focus-receptor distance minus the "
                  "focus-surface distance (FID - FSD)");
  }
  if (Outcome limits = CheckSettings(s, mono); !limits.ok()) return limits;
  if (Outcome extras = CheckBeamExtras(beam); !extras.ok()) return extras;

  BeamCalculation out;
  out.beam = beam;
  if (mono) {
    const MonoBins bins = MonoenergeticBins(*beam.monoEnergy_keV);
    out.Spectrum = bins.Shares;
    out.BinVoltage = bins.BoundVoltage;
  } else {
    // With the filters and the anode path not negative (CheckMeaning) the total is finite; it is 0
    // when the voltage is too low or the filtration stops every photon.
    const double total = ComputeSpectrum(s, t, out.Spectrum);
    if (!(total > 0) || !std::isfinite(total)) return NoSpectrumRefusal(s, t);
    out.BinVoltage = s.TubeVoltage;
  }
  ComputeFieldCentralBsf(out.BinVoltage, s.FocusSurfaceDistance, beam.field, t, out.Spectrum, mono, out.Central);
  if (!(out.Central.DoseWeightTotal > 0) || !std::isfinite(out.Central.DoseWeightTotal)) {
    return Refuse(Refusal::NoSkinDose, std::nullopt,
                  "the spectrum carries no skin dose (the skin energy-absorption coefficients are 0 "
                  "where the spectrum is)");
  }
  if (!std::isfinite(out.Central.CentralBsf)) {
    return Refuse(Refusal::NonFiniteResult, Box::Text9,
                  "the beam-centre BSF is not a finite number for these settings (check the "
                  "focus-surface distance)");
  }
  out.CentralBsfText = FormatFixed(out.Central.CentralBsf, 3);
  result = std::move(out);
  return {};
}

std::optional<double> ModelledHvl1_mm(CalculationSettings settings, double addedAl_cm, const DataTables& t,
                                      const AirCoefficients& air) {
  settings.AddedAl = addedAl_cm;
  BinArray spectrum{};
  const double total = ComputeSpectrum(settings, t, spectrum);
  if (!(total > 0) || !std::isfinite(total)) return std::nullopt;
  const auto quality = ComputeBeamQuality(spectrum, settings.TubeVoltage, t, air.MuEnAir);
  if (!quality) return std::nullopt;
  return quality->Hvl1_mmAl;
}

}  // namespace

Outcome CheckSetting(Box box, double value) {
  CalculationSettings s = DefaultBeam().settings;
  s.*InfoOf(box).field = value;
  if (Outcome finite = CheckFinite(s); !finite.ok()) return finite;
  if (Outcome meaning = CheckMeaning(s, false); !meaning.ok()) return meaning;
  return CheckSettings(s, false);
}

Hvl1Match MatchHvl1(const Beam& beam, const DataTables& t, const AirCoefficients& air, double target) {
  Hvl1Match match;
  const auto found = FindAddedAlForHvl1_cm(beam.settings, t, air.MuEnAir, target);
  if (found) {
    match.addedAl_cm = *found;
    return match;
  }
  const auto lowest = ModelledHvl1_mm(beam.settings, 0, t, air);
  const auto highest = ModelledHvl1_mm(beam.settings, kMaxAddedAlForHvl1_cm, t, air);
  const std::string most = MessageNumber(10 * kMaxAddedAlForHvl1_cm);
  std::string message;
  if (lowest && highest) {
    message = "no added aluminium from 0 to " + most + " mm gives an HVL1 of " + MessageNumber(target) +
              " mm Al: with these settings the modelled HVL1 reaches from " + MessageNumber(*lowest) + " mm Al (0 mm added) to " +
              MessageNumber(*highest) + " mm Al (" + most + " mm added)";
  } else {
    message = "the modelled spectrum has no HVL1 for these settings, so no added aluminium can be found for it";
  }
  match.outcome = Refuse(Refusal::Hvl1Unusable, std::nullopt, message, "hvl1");
  if (lowest && highest) match.outcome.hvl1Reach = Hvl1Reach{target, *lowest, *highest};
  return match;
}

Outcome CalculateBeam(const Beam& beam, const DataTables& t, const AirCoefficients* air, BeamCalculation& result) {
  if (!beam.hvl1Target_mmAl) return CalculateResolved(beam, t, result);
  if (beam.monoEnergy_keV) {
    return Refuse(Refusal::Hvl1Unusable, std::nullopt,
                  "a monoenergetic beam has no filter to find for an HVL1; give mono_kev or hvl1, not both", "hvl1");
  }

  const double target = *beam.hvl1Target_mmAl;
  if (!air) {
    return Refuse(Refusal::NoAirCoefficients, std::nullopt,
                  std::string("the HVL1 search needs the air coefficients, and the data folder has no ") +
                      kAirCoefficientFileName,
                  "hvl1");
  }
  if (!std::isfinite(target)) return Refuse(Refusal::Hvl1Unusable, std::nullopt, "the value of hvl1 is not a finite number", "hvl1");
  // The limits of the model and the plausibility check first, on the unfiltered beam: a setting the
  // calculator refuses is reported as itself, not as an HVL1 out of reach. The added-aluminium box
  // was not given, so it is never the one to blame.
  const auto asItself = [](Outcome outcome) {
    if (outcome.box == Box::Text3) outcome.box.reset();
    return outcome;
  };
  Beam trial = beam;
  trial.hvl1Target_mmAl.reset();
  trial.settings.AddedAl = 0;
  BeamCalculation unfiltered;
  if (Outcome outcome = CalculateResolved(trial, t, unfiltered); !outcome.ok()) return asItself(outcome);
  const Hvl1Match match = MatchHvl1(trial, t, *air, target);
  if (!match.outcome.ok()) return match.outcome;
  trial.settings.AddedAl = match.addedAl_cm;
  BeamCalculation filtered;
  if (Outcome outcome = CalculateResolved(trial, t, filtered); !outcome.ok()) return asItself(outcome);
  filtered.beam.hvl1Target_mmAl = target;
  filtered.FoundAddedAl_cm = match.addedAl_cm;
  result = std::move(filtered);
  return {};
}

std::optional<BeamQuality> QualityOf(const BeamCalculation& c, const DataTables& t, const AirCoefficients& air) {
  return ComputeBeamQuality(c.Spectrum, c.BinVoltage, t, air.MuEnAir);
}

const char* BsfMethodName(BsfMethod method) { return method == BsfMethod::PointSource ? "point-source" : "design"; }

std::string DoseMediumChoices() {
  std::string text;
  for (int m = 0; m < kDoseMediumCount; ++m)
    text += std::string(m == 0 ? "" : m + 1 == kDoseMediumCount ? " or " : ", ") + DoseMediumName(static_cast<DoseMedium>(m));
  return text;
}

std::optional<BsfMethod> BsfMethodByName(std::string_view name) {
  if (name == "design") return BsfMethod::Design;
  if (name == "point-source" || name == "point_source") return BsfMethod::PointSource;
  return std::nullopt;
}

PointSourceBsf PointSourceBsfOf(const BeamCalculation& c, const DataTables& t, const PointSourceTables* pointSource) {
  PointSourceBsf out;
  if (!pointSource) {
    out.absentBecause = std::string("the data folder has no ") + kPointSourceFileName;
    return out;
  }
  const auto r = ComputeCentralBsfPointSource(*pointSource, t, c.beam.field, c.beam.settings.FocusSurfaceDistance,
                                              c.BinVoltage, c.Central, out.absentBecause);
  if (r) out.CentralBsfPointSource = r->CentralBsfPointSource;
  return out;
}

SkinDose SkinDoseOf(const BeamCalculation& c, const DataTables& t, const AirCoefficients* air, std::optional<double> bsf,
                    DoseMedium medium) {
  SkinDose dose;
  dose.medium = medium;
  if (c.beam.airKerma_mGy) {
    const double k = *c.beam.airKerma_mGy * bsf.value_or(c.Central.CentralBsf);
    if (std::isfinite(k)) dose.EntranceSurfaceAirKerma_mGy = k;
  }
  if (!air) {
    dose.absentBecause = std::string("the data folder has no ") + kAirCoefficientFileName +
                         ", so the skin-to-air ratio of mu_en/rho cannot be formed";
    return dose;
  }
  if (medium != DoseMedium::SkinIcrp && !air->media) {
    dose.absentBecause = std::string("the data folder has no ") + kMediumCoefficientFileName +
                         ", so the ratio of mu_en/rho for " + DoseMediumName(medium) + " cannot be formed";
    return dose;
  }
  // The design's skin is value 6 of the coefficient file, whatever the media file holds.
  const BinArray& muEn =
      medium == DoseMedium::SkinIcrp ? t.MuEnSkin : air->media->MuEn[static_cast<std::size_t>(medium)];
  dose.SkinAirMuEnRatio = SkinAirMuEnRatio(c.Spectrum, c.BinVoltage, muEn, air->MuEnAir);
  if (!dose.SkinAirMuEnRatio) {
    dose.absentBecause = "the beam's energy fluence gives no positive, finite mu_en/rho of skin or of air";
    return dose;
  }
  if (c.beam.airKerma_mGy) {
    const double d = *c.beam.airKerma_mGy * *dose.SkinAirMuEnRatio * bsf.value_or(c.Central.CentralBsf);
    if (std::isfinite(d)) dose.EntranceSkinDose_mGy = d;
  }
  return dose;
}

Outcome ComputeBeamDistribution(const BeamCalculation& c, const DataTables& t, std::unique_ptr<RelBsfMapArray>& map,
                                const DistributionProgress& progress, MapMethod method, const IndexLoop& loop) {
  const Field& field = c.beam.field;
  if (field.IsCircle()) {
    return Refuse(Refusal::NoDistribution, std::nullopt,
                  "the BSF distribution is computed for square and rectangular fields, not for circles", "circle");
  }
  if (!FieldInRange(field)) return CheckBeamExtras(c.beam);
  DistributionInputs inputs;
  inputs.HalfSide_cm = 0.5 * field.width_cm;
  if (!field.IsSquare()) inputs.HalfHeight_cm = 0.5 * field.height_cm;
  inputs.TubeVoltage = c.BinVoltage;
  inputs.DoseWeight = c.Central.DoseWeight;
  inputs.TopGridIndex = c.Central.TopGridIndex;

  // The bins the map averages are those of BinVoltage; they must hold some skin dose.
  GridArray ones{};
  ones.fill(1);
  const double weightInRange = DoseWeightedAverage(ones, inputs.DoseWeight, inputs.TubeVoltage, t.GridEnergy);
  if (!(weightInRange > 0) || !std::isfinite(inputs.TubeVoltage)) {
    return Refuse(Refusal::NoSpectrum, Box::Text5,
                  "the tube voltage now in its box leaves no bin of the last calculation's spectrum");
  }
  auto computed = std::make_unique<RelBsfMapArray>();
  if (!ComputeBsfDistributionBy(method, inputs, t, *computed, progress, loop)) {
    return Refuse(Refusal::Cancelled, std::nullopt, "the distribution was stopped");
  }
  for (const auto& row : *computed) {
    for (double v : row) {
      if (!std::isfinite(v)) return Refuse(Refusal::NonFiniteResult, std::nullopt, "the BSF distribution is not finite");
    }
  }
  map = std::move(computed);
  return {};
}

Outcome ComputeBeamDistribution(const BeamCalculation& c, const DataTables& t, RelBsfMapArray& map,
                                const DistributionProgress& progress, MapMethod method, const IndexLoop& loop) {
  std::unique_ptr<RelBsfMapArray> computed;
  const Outcome outcome = ComputeBeamDistribution(c, t, computed, progress, method, loop);
  if (outcome.ok()) map = *computed;
  return outcome;
}

Outcome EvaluateBeam(const Beam& beam, const DataTables& t, const AirCoefficients* air, BeamReport& report,
                     const PointSourceTables* pointSource, BsfMethod method, DoseMedium medium) {
  BeamReport out;
  if (Outcome outcome = CalculateBeam(beam, t, air, out.calculation); !outcome.ok()) return outcome;
  if (air) out.quality = QualityOf(out.calculation, t, *air);
  out.pointSource = PointSourceBsfOf(out.calculation, t, pointSource);
  out.bsfMethodRequested = method;
  out.bsfMethodUsed =
      method == BsfMethod::PointSource && out.pointSource.CentralBsfPointSource ? BsfMethod::PointSource : BsfMethod::Design;
  out.skinDose = SkinDoseOf(out.calculation, t, air, out.OutputBsf(), medium);
  report = std::move(out);
  return {};
}

}  // namespace dbsf
