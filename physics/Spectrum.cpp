#include <cmath>

#include "Physics.h"
#include "SpectrumLaws.h"

namespace dbsf {
using namespace spectrum;

double ThomsonWhiddingtonConstant(double V) {
  return 141766 + 12157 * V - 111.046 * (V * V) + 0.552536 * std::pow(V, 3) - 0.000970158 * std::pow(V, 4);
}

double KLineFactor(double V) {
  if (V > 70) return (std::sqrt(8.79856 * V - 595.149) - 4.55528) / 4.39928;
  return 0;
}

double TargetCotangent(double targetAngle_deg) { return 1 / std::tan(kModelPi * targetAngle_deg / 180); }

double ComputeSpectrumLiteral(const CalculationSettings& s, const DataTables& t, BinArray& Spectrum) {
  for (int i = 1; i <= kBinCount; ++i) Spectrum[i] = 0;
  const double cot = TargetCotangent(s.TargetAngle);
  BinArray PhaseSpectrum{};

  ForEachPhase(s.Rectification, [&](const Phase& phase) {
    const double V = std::sin(kModelPi * phase.angle_deg / 180) * s.TubeVoltage;
    const double w = phase.weight;
    const double Ctw = ThomsonWhiddingtonConstant(V);
    const double Kf = KLineFactor(V);
    ForBinsUpTo(2 * V, [&](int i) {
      const double E = 0.5 * i;
      double sum = 0;
      for (double T = E; T <= V; T = T + 0.5) {
        const double r = E / T;
        const double B = BremsstrahlungShape(r);
        const double Q = B * (0.03658 + 0.000029 * E);
        const double S = StoppingPower(T);
        const double d = cot * (V * V - T * T) / (Ctw * 19.3);
        const double a = std::exp(-d * t.MuTarget[i]);
        sum = sum + a * (Q * (1 + 511 / T) / S);
      }
      PhaseSpectrum[i] = sum;
    });
    AddKLines(V, Kf, PhaseSpectrum);
    ForBinsUpTo(2 * V, [&](int i) { Spectrum[i] = Spectrum[i] + w * PhaseSpectrum[i]; });
  });

  return FilterAndNormalise(s, t, Spectrum);
}

}  // namespace dbsf
