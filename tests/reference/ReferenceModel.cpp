#include "ReferenceModel.h"

#include <cmath>
#include <stdexcept>

namespace dbsf::reference {
namespace {

double Radians(double degrees) { return kPi * degrees / 180; }

// Phases of a waveform: angle in degrees and relative tube current.
struct Phase {
  double angle_deg;
  double weight;
};

std::vector<Phase> PhasesOf(int waveform) {
  std::vector<Phase> phases;
  if (waveform == 1) {
    phases.push_back({90, 1});
  } else if (waveform == 2) {
    for (int p = 75; p <= 90; ++p) phases.push_back({static_cast<double>(p), 1});
  } else if (waveform == 3) {
    for (int p = 2; p <= 90; p += 2) {
      double s = std::sin(Radians(p)) / 0.75;
      if (s > 1) s = 1;
      phases.push_back({static_cast<double>(p), std::pow(s, 1.5)});
    }
  } else {
    throw std::invalid_argument("waveform must be 1, 2 or 3");
  }
  return phases;
}

// Thomson-Whiddington constant of tungsten as a polynomial in the phase voltage.
double ThomsonWhiddington(double V) {
  return 141766 + 12157 * V - 111.046 * (V * V) + 0.552536 * (V * V * V) - 0.000970158 * (V * V * V * V);
}

// K-line intensity in percent of the bremsstrahlung sum of the phase.
double KLinePercent(double V) {
  if (!(V > 70)) return 0;
  return (std::sqrt(8.79856 * V - 595.149) - 4.55528) / 4.39928;
}

// Unfiltered emission of one phase into bins 1..300 (bins above 2V stay 0).
std::vector<double> PhaseEmission(double V, double cot, const Tables& t) {
  std::vector<double> emitted(kLastBin + 1, 0.0);
  const double ctw = ThomsonWhiddington(V);
  for (int bin = 2; bin <= kLastBin && bin <= 2 * V; ++bin) {
    const double E = 0.5 * bin;
    double sum = 0;
    for (int step = 0;; ++step) {
      const double T = E + 0.5 * step;  // 0.5 steps are exact, so this equals repeated addition
      if (!(T <= V)) break;
      const double r = E / T;
      const double shape = 1 - 5.049 * r + 10.847 * (r * r) - 10.516 * (r * r * r) + 3.842 * (r * r * r * r);
      const double emission = shape * (0.03658 + 0.000029 * E);
      const double stopping = 1036.1 * std::exp(-0.04695 * T) + 202.41;
      const double path = cot * (V * V - T * T) / (ctw * 19.3);
      const double selfAbsorption = std::exp(-path * t.muTarget[bin]);
      sum = sum + selfAbsorption * (emission * (1 + 511 / T) / stopping);
    }
    emitted[bin] = sum;
  }
  if (V > 70) {
    double total = 0;
    for (int bin = 2; bin <= kLastBin && bin <= 2 * V; ++bin) total = total + emitted[bin];
    const double K = 0.01 * KLinePercent(V) * total;
    emitted[119] += 0.5048 * K;
    emitted[116] += 0.2908 * K;
    emitted[134] += 0.162 * K;
    emitted[138] += 0.0424 * K;
  }
  return emitted;
}

// Index g of the upper end of the grid interval holding E: the first g >= 2 with grid(g) > E.
int UpperGridIndex(double energy_keV, const std::vector<double>& grid) {
  int g = 2;
  while (g < kLastGrid && energy_keV >= grid[g]) ++g;
  return g;
}

// Share of ring r's quarter that lies inside a corner rectangle with sides a >= b (cm).
// Returns 0 for rings that add nothing.
struct RingBands {
  int fullRings;   // Ns
  int longSide;    // Nl
  int diagonal;    // Nd
};

RingBands BandsOf(double a, double b) {
  return {static_cast<int>(std::floor(10 * b)), static_cast<int>(std::floor(10 * a)),
          static_cast<int>(std::floor(std::sqrt(a * a + b * b) * 10))};
}

// The rectangle's BSF at each grid energy 1..top (entries above top are 0).
std::vector<double> RectanglePerGrid(double extentX, double extentY, int top, const Tables& t) {
  double a, b;
  if (extentY < extentX) {
    a = extentX;
    b = extentY;
  } else {
    a = extentY;
    b = extentX;
  }
  if (a > 40) a = 40;
  if (a < 1) a = 1;
  if (b > 40) b = 40;
  if (b < 1) b = 1;
  const RingBands n = BandsOf(a, b);
  const double quarter = 0.5 * kPi;

  // The shares depend on the ring alone, not on the energy: list (ring, share) once, in the order
  // the sums take them, and apply the list at every grid energy.
  struct Term {
    int ring;
    bool whole;
    double share;
  };
  std::vector<Term> terms;
  for (int r = 1; r <= n.fullRings && r <= kLastRing; ++r) terms.push_back({r, true, 1});
  if (n.longSide > n.fullRings) {
    for (int r = n.fullRings + 1; r <= n.longSide && r <= kLastRing; ++r) {
      const double rho = 0.1 * r - 0.05;
      if (rho * rho - b * b >= 0) {
        const double tb = std::atan(std::sqrt(rho * rho - b * b) / b);
        terms.push_back({r, false, (quarter - tb) / quarter});
      }
    }
  }
  for (int r = n.longSide + 1; r <= n.diagonal && r <= kLastRing; ++r) {
    const double rho = 0.1 * r - 0.05;
    if (rho * rho - b * b >= 0 && rho * rho - a * a >= 0) {
      const double tb = std::atan(std::sqrt(rho * rho - b * b) / b);
      const double ta = std::atan(std::sqrt(rho * rho - a * a) / a);
      terms.push_back({r, false, ((quarter - tb) - ta) / quarter});
    }
  }

  std::vector<double> perGrid(kLastGrid + 1, 0.0);
  for (int k = 1; k <= top; ++k) {
    const std::vector<double>& row = t.diffBsf[k];
    double S = 0;
    for (const Term& term : terms) {
      S = term.whole ? S + row[term.ring] : S + term.share * row[term.ring];
    }
    perGrid[k] = 1 + S;
  }
  return perGrid;
}

void RequireTables(const Tables& t) {
  if (t.gridEnergy_keV.size() != kLastGrid + 1 || t.diffBsf.size() != kLastGrid + 1 ||
      t.muTarget.size() != kLastBin + 1 || t.muAl.size() != kLastBin + 1 || t.muCu.size() != kLastBin + 1 ||
      t.muEnSkin.size() != kLastBin + 1) {
    throw std::invalid_argument("reference tables have the wrong shape");
  }
}

}  // namespace

std::vector<double> MakeGridEnergy() {
  std::vector<double> grid(kLastGrid + 1, 0.0);
  grid[1] = 1.0;
  for (int k = 2; k <= kLastGrid; ++k) grid[k] = 5.0 * (k - 1);
  return grid;
}

std::vector<double> Spectrum(const TubeSettings& s, const Tables& t) {
  RequireTables(t);
  if (s.tubeVoltage_kV > 150) throw std::invalid_argument("the tables end at 150 kV");
  std::vector<double> spectrum(kLastBin + 1, 0.0);
  const double cot = 1 / std::tan(Radians(s.targetAngle_deg));
  for (const Phase& phase : PhasesOf(s.waveform)) {
    const double V = std::sin(Radians(phase.angle_deg)) * s.tubeVoltage_kV;
    const std::vector<double> emitted = PhaseEmission(V, cot, t);
    for (int bin = 2; bin <= kLastBin && bin <= 2 * V; ++bin) spectrum[bin] = spectrum[bin] + phase.weight * emitted[bin];
  }
  const double topBound = 2 * s.tubeVoltage_kV;
  for (int bin = 2; bin <= topBound; ++bin) {
    spectrum[bin] = spectrum[bin] * std::exp(-(s.addedAl_cm + s.inherentAl_cm) * t.muAl[bin]) *
                    std::exp(-s.addedCu_cm * t.muCu[bin]) / (0.5 * bin);
  }
  double total = 0;
  for (int bin = 2; bin <= topBound; ++bin) total = total + spectrum[bin];
  if (!(total > 0)) throw std::domain_error("the spectrum has no photons");
  for (int bin = 2; bin <= topBound; ++bin) {
    const double share = spectrum[bin] / total;
    spectrum[bin] = share < 1e-10 ? 0.0 : share;
  }
  return spectrum;
}

std::vector<double> DoseWeights(double kV, const std::vector<double>& spectrum, const Tables& t) {
  std::vector<double> weights(kLastBin + 1, 0.0);
  double total = 0;
  for (int bin = 2; bin <= 2 * kV && bin <= kLastBin; ++bin) {
    const double E = bin / 2.0;
    weights[bin] = E * spectrum[bin] * t.muEnSkin[bin];
    total = total + weights[bin];
  }
  if (!(total > 0)) throw std::domain_error("no skin dose in the spectrum");
  for (int bin = 2; bin <= 2 * kV && bin <= kLastBin; ++bin) weights[bin] = weights[bin] / total;
  return weights;
}

int TopGridIndex(double kV, const std::vector<double>& grid) {
  int k = 2;
  while (k <= kLastGrid && kV > grid[k]) ++k;
  return k;
}

double Interpolate(const std::vector<double>& perGrid, double E, const std::vector<double>& grid) {
  const int g = UpperGridIndex(E, grid);
  const double fractionBelowUpper = (grid[g] - E) / (grid[g] - grid[g - 1]);
  return perGrid[g] - (perGrid[g] - perGrid[g - 1]) * fractionBelowUpper;
}

double DoseAverage(const std::vector<double>& perGrid, const std::vector<double>& weights, double kV,
                   const std::vector<double>& grid) {
  double sum = 0;
  for (int bin = 1; bin <= 2 * kV && bin <= kLastBin; ++bin) {
    if (!(weights[bin] > 0)) continue;
    sum = sum + weights[bin] * Interpolate(perGrid, bin / 2.0, grid);
  }
  return sum;
}

std::vector<double> CentreBsfPerGrid(double fullSide_cm, double fsd_cm, int top, const Tables& t) {
  const double h = 0.5 * fullSide_cm;
  const int inscribed = static_cast<int>(std::floor(10 * h));
  const int corners = static_cast<int>(std::floor(std::sqrt(h * h * 2) * 10));
  const double fsd2 = fsd_cm * fsd_cm;
  const double quarter = 0.5 * kPi;
  std::vector<double> perGrid(kLastGrid + 1, 0.0);
  for (int k = 1; k <= top; ++k) {
    double S = 0;
    for (int r = 1; r <= corners && r <= kLastRing; ++r) {
      const double rho = 0.1 * r - 0.05;
      const double w = fsd2 / (fsd2 + rho * rho);
      if (r <= inscribed) {
        S = S + w * t.diffBsf[k][r];
      } else if (rho * rho - h * h >= 0) {
        const double alpha = std::atan(std::sqrt(rho * rho - h * h) / h);
        const double f = (quarter - 2 * alpha) / quarter;
        S = S + w * (f * t.diffBsf[k][r]);
      }
    }
    perGrid[k] = 1 + S;
  }
  return perGrid;
}

CentreResult Calculate(const TubeSettings& s, double fullSide_cm, double fsd_cm, const Tables& t) {
  CentreResult out;
  out.spectrum = Spectrum(s, t);
  out.doseWeights = DoseWeights(s.tubeVoltage_kV, out.spectrum, t);
  out.topGridIndex = TopGridIndex(s.tubeVoltage_kV, t.gridEnergy_keV);
  out.centreBsfPerGrid = CentreBsfPerGrid(fullSide_cm, fsd_cm, out.topGridIndex, t);
  out.centralBsf = DoseAverage(out.centreBsfPerGrid, out.doseWeights, s.tubeVoltage_kV, t.gridEnergy_keV);
  return out;
}

int LastIndexInside(double halfSide_cm) { return static_cast<int>(std::floor(10 * halfSide_cm)); }

double AbsoluteBsfAt(int i, int j, const DistributionInput& in, const Tables& t) {
  const double h = in.halfSide_cm;
  const double x = 0.1 * i;
  const double y = 0.1 * j;
  const double extents[4][2] = {{h + x, h + y}, {h + x, h - y}, {h - x, h - y}, {h - x, h + y}};
  double rect[4];
  for (int q = 0; q < 4; ++q) {
    const std::vector<double> perGrid = RectanglePerGrid(extents[q][0], extents[q][1], in.topGridIndex, t);
    rect[q] = DoseAverage(perGrid, in.doseWeights, in.tubeVoltage_kV, t.gridEnergy_keV);
  }
  return 0.25 * (((rect[0] + rect[2]) + rect[1]) + rect[3]);
}

std::vector<double> RelativeBsfAt(const std::vector<MapPoint>& points, const DistributionInput& in,
                                  const Tables& t) {
  const int last = LastIndexInside(in.halfSide_cm);
  const double centre = AbsoluteBsfAt(0, 0, in, t);
  std::vector<double> values;
  values.reserve(points.size());
  for (const MapPoint& p : points) {
    const int hi = p.i > p.j ? p.i : p.j;
    const int lo = p.i > p.j ? p.j : p.i;
    if (hi > last) {
      values.push_back(0);
    } else {
      values.push_back(100 * (AbsoluteBsfAt(hi, lo, in, t) / centre));
    }
  }
  return values;
}

std::vector<std::vector<double>> RelativeBsfMap(const DistributionInput& in, const Tables& t) {
  std::vector<std::vector<double>> map(kLastMapIndex + 1, std::vector<double>(kLastMapIndex + 1, 0.0));
  const int last = LastIndexInside(in.halfSide_cm);
  const double centre = AbsoluteBsfAt(0, 0, in, t);
  for (int i = 0; i <= last; ++i) {
    for (int j = 0; j <= i; ++j) {
      const double value = 100 * (AbsoluteBsfAt(i, j, in, t) / centre);
      map[i][j] = value;
      map[j][i] = value;
    }
  }
  return map;
}

}  // namespace dbsf::reference
