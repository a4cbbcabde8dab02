#include "SettingChecks.h"

#include <cmath>

namespace dbsf {

std::optional<MeaninglessSetting> FindMeaninglessSetting(const CalculationSettings& s) {
  for (const BoxInfo& info : Boxes()) {
    const double v = s.*info.field;
    switch (info.box) {
      case Box::Text1:
        if (!(v > 0 && v < 90)) return MeaninglessSetting{info.box, SettingFault::AngleOutOfRange};
        break;
      case Box::Text2:
      case Box::Text3:
      case Box::Text4:
      case Box::Text23:
        if (v < 0) return MeaninglessSetting{info.box, SettingFault::Negative};
        break;
      case Box::Text8:
      case Box::Text9:
        if (!(v > 0)) return MeaninglessSetting{info.box, SettingFault::NotPositive};
        break;
      case Box::Text5:
        break;  // its limits are the model's: above 150 kV, or too low for any photon
    }
  }
  return std::nullopt;
}

namespace {

bool HasSpectrum(const CalculationSettings& s, const DataTables& tables) {
  BinArray spectrum{};
  const double total = ComputeSpectrum(s, tables, spectrum);
  return total > 0 && std::isfinite(total);
}

// The settings that attenuate, and their least attenuating values: no filter, an anode path of 0.
struct Attenuator {
  Box box;
  double CalculationSettings::*field;
  double neutral;
};
constexpr Attenuator kAttenuators[] = {
    {Box::Text1, &CalculationSettings::TargetAngle, 90},
    {Box::Text2, &CalculationSettings::InherentAl, 0},
    {Box::Text3, &CalculationSettings::AddedAl, 0},
    {Box::Text4, &CalculationSettings::AddedCu, 0},
};

}  // namespace

NoSpectrumCause FindNoSpectrumCause(const CalculationSettings& s, const DataTables& tables) {
  CalculationSettings open = s;
  for (const Attenuator& a : kAttenuators) open.*a.field = a.neutral;
  NoSpectrumCause cause;
  if (!HasSpectrum(open, tables)) {
    cause.boxes = {Box::Text5};
    return cause;
  }
  for (const Attenuator& a : kAttenuators) {
    CalculationSettings alone = open;
    alone.*a.field = s.*a.field;
    if (!HasSpectrum(alone, tables)) cause.boxes.push_back(a.box);
  }
  if (cause.boxes.empty()) {
    // None alone: drop, in turn, each setting without which the rest still stop every photon; what
    // remains is a set of settings each of which is needed to stop them.
    CalculationSettings needed = s;
    for (const Attenuator& a : kAttenuators) {
      CalculationSettings without = needed;
      without.*a.field = a.neutral;
      if (!HasSpectrum(without, tables)) needed = without;
    }
    for (const Attenuator& a : kAttenuators) {
      if (needed.*a.field != a.neutral) cause.boxes.push_back(a.box);
    }
  }
  if (cause.boxes.empty()) cause.boxes = {Box::Text5};  // unreachable for a spectrum model that filters
  cause.together = cause.boxes.size() > 1;
  return cause;
}

}  // namespace dbsf
