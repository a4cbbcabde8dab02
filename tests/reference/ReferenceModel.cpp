/*
 * Turns tube settings and tables into a filtered X-ray spectrum, skin-dose weights, and from these
 * the backscatter factor at the beam centre or over a map of the field. Calculate runs the centre
 * chain, each step feeding the next. The map functions start from finished dose weights and a top
 * grid index, and share one MapWorker per call, which caches what does not vary between points.
 * Tables are indexed from 1, with entry 0 as a placeholder. Sums keep a fixed order and grouping,
 * since regrouping them would change the last bits.
 */
#include "ReferenceModel.h"

#include <cmath>
#include <map>
#include <stdexcept>

namespace dbsf::reference {
namespace {

double Radians(double degrees) { return kPi * degrees / 180; }

// Phases of a waveform: angle in degrees and relative tube current.
struct Phase {
  double angle_deg;
  double weight;
};

// The weights are relative and need no normalising here, because Spectrum divides by its total
// after adding the phases.
std::vector<Phase> PhasesOf(int waveform) {
  std::vector<Phase> phases;
  if (waveform == 1) {
    phases.push_back({90, 1});
  } else if (waveform == 2) {
    for (int p = 75; p <= 90; ++p) phases.push_back({static_cast<double>(p), 1});
  } else if (waveform == 3) {
    for (int p = 2; p <= 90; p += 2) {
      double s = std::sin(Radians(p)) / 0.75;
      // The cap holds from 50 degrees on; below it the weight falls off, so at 30 degrees it is
      // (0.5 / 0.75)^1.5, about 0.544.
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
  // Above 70 the root's argument is positive and the result climbs from about zero, reaching about
  // 2.8 percent at 100 kV. At or below 70 there are no lines.
  if (!(V > 70)) return 0;
  return (std::sqrt(8.79856 * V - 595.149) - 4.55528) / 4.39928;
}

// Unfiltered emission of one phase into bins 1..300 (bins above 2V stay 0).
std::vector<double> PhaseEmission(double V, double cot, const Tables& t) {
  // Each bin sums the contributions of electron energies T from the photon energy E up to V in 0.5
  // keV steps: at V = 75, bin 140 (70 keV) takes 11 steps.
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
      // The path is zero at T = V and lengthens as T falls, so contributions from slowed electrons
      // are absorbed more strongly.
      const double path = cot * (V * V - T * T) / (ctw * 19.3);
      const double selfAbsorption = std::exp(-path * t.muTarget[bin]);
      sum = sum + selfAbsorption * (emission * (1 + 511 / T) / stopping);
    }
    emitted[bin] = sum;
  }
  if (V > 70) {
    // The total is taken before any line is added, so the lines are a percentage of the continuous
    // part alone. The four shares add up to 1, and since V > 70 all four bins lie below 2V.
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
  // An energy equal to a grid energy belongs to the interval above it: 75 keV is entry 16 and
  // returns 17. At the end of the grid the last index is returned even though its energy is not
  // greater.
  int g = 2;
  while (g < kLastGrid && energy_keV >= grid[g]) ++g;
  return g;
}

// The map computation of one distribution: what stays the same from point to point is prepared
// once, with the very arithmetic of the model, so the numbers are those of a point-by-point run.
class MapWorker {
 public:
  MapWorker(const DistributionInput& in, const Tables& t) : m_in(in), m_t(t) {
    // The bins the dose-weighted average visits, each with its interpolation bracket and fraction.
    for (int bin = 1; bin <= 2 * in.tubeVoltage_kV && bin <= kLastBin; ++bin) {
      // DoseWeights leaves bins above its own voltage at zero, so a tube voltage raised since then
      // adds nothing here, while a lowered one drops the top bins.
      if (!(in.doseWeights[bin] > 0)) continue;
      const double E = bin / 2.0;
      const int g = UpperGridIndex(E, t.gridEnergy_keV);
      // For 72 keV between 70 and 75 the fraction is (75 - 72) / 5 = 0.6, so the lower entry gets
      // 0.6 of the weight and the upper one 0.4.
      const double q = (t.gridEnergy_keV[g] - E) / (t.gridEnergy_keV[g] - t.gridEnergy_keV[g - 1]);
      m_bins.push_back({in.doseWeights[bin], g, q});
    }
    m_terms.reserve(kLastRing);
  }

  // The dose-weighted, not yet normalised BSF at map point (i, j).
  double Point(int i, int j) {
    // The point splits the field into four rectangles that meet at it. With h = 5, i = 20 and j =
    // 10 they measure 7 x 6, 7 x 4, 3 x 4 and 3 x 6 cm. Each stands for a quarter turn, hence the
    // mean of the four.
    const double h = m_in.halfSide_cm;
    const double x = 0.1 * i;
    const double y = 0.1 * j;
    const double q1 = Rectangle(h + x, h + y);
    const double q2 = Rectangle(h + x, h - y);
    const double q3 = Rectangle(h - x, h - y);
    const double q4 = Rectangle(h - x, h + y);
    return 0.25 * (((q1 + q3) + q2) + q4);
  }

 private:
  struct WeightedBin {
    double weight;
    int upper;        // grid index above the bin's energy
    double fraction;  // distance below the upper grid energy, as a share of the interval
  };
  struct Term {
    int ring;
    bool whole;
    double share;
  };

  // arctan(sqrt(rho^2 - s^2) / s) for rings 1..300 beside a side of s cm; -1 where rho < s.
  const std::vector<double>& AnglesBeside(double s) {
    // The key is the exact side length. Rectangle clamps it to at least 1 cm, so the division by s
    // is never by zero.
    auto found = m_angles.find(s);
    if (found != m_angles.end()) return found->second;
    std::vector<double> angles(kLastRing + 1, -1.0);
    for (int r = 1; r <= kLastRing; ++r) {
      const double rho = 0.1 * r - 0.05;
      if (rho * rho - s * s >= 0) angles[r] = std::atan(std::sqrt(rho * rho - s * s) / s);
    }
    return m_angles.emplace(s, std::move(angles)).first->second;
  }

  // The corner rectangle's dose-weighted BSF.
  double Rectangle(double extentX, double extentY) {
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
    // With a = 4 and b = 3 the limits are 30, 40 and 50: rings up to 30 lie whole in the quarter,
    // rings 31 to 40 are cut by the nearer side, and rings 41 to 50 by both.
    const int fullRings = static_cast<int>(std::floor(10 * b));
    const int longSide = static_cast<int>(std::floor(10 * a));
    const int diagonal = static_cast<int>(std::floor(std::sqrt(a * a + b * b) * 10));
    const double quarter = 0.5 * kPi;
    // Both references stay valid although the second call may insert, because std::map does not
    // move its elements. A container that relocates them would leave tb dangling.
    const std::vector<double>& tb = AnglesBeside(b);
    const std::vector<double>& ta = AnglesBeside(a);

    // The shares depend on the ring alone, not on the energy: list them once, in the order the
    // sums take them, and apply the list at every grid energy.
    m_terms.clear();
    for (int r = 1; r <= fullRings && r <= kLastRing; ++r) m_terms.push_back({r, true, 1});
    if (longSide > fullRings) {
      for (int r = fullRings + 1; r <= longSide && r <= kLastRing; ++r) {
        // The angle is the part of the quarter turn cut off beyond the side. For b = 3, ring 31
        // has radius 3.05 cm and angle 0.181, which leaves a share of about 0.885. The test keeps
        // the -1 marker from being used as an angle.
        if (tb[r] >= 0) m_terms.push_back({r, false, (quarter - tb[r]) / quarter});
      }
    }
    for (int r = longSide + 1; r <= diagonal && r <= kLastRing; ++r) {
      if (tb[r] >= 0 && ta[r] >= 0) m_terms.push_back({r, false, ((quarter - tb[r]) - ta[r]) / quarter});
    }

    // The zeros matter: when the top energy falls exactly on a grid energy, its bracket may reach
    // one entry past the computed ones. The fraction is then 1, which cancels that entry.
    double perGrid[kLastGrid + 2] = {};
    for (int k = 1; k <= m_in.topGridIndex; ++k) {
      const std::vector<double>& row = m_t.diffBsf[k];
      double S = 0;
      for (const Term& term : m_terms) S = term.whole ? S + row[term.ring] : S + term.share * row[term.ring];
      perGrid[k] = 1 + S;
    }
    double sum = 0;
    for (const WeightedBin& bin : m_bins) {
      const double value = perGrid[bin.upper] - (perGrid[bin.upper] - perGrid[bin.upper - 1]) * bin.fraction;
      sum = sum + bin.weight * value;
    }
    return sum;
  }

  // Held by reference, so the input and tables must outlive the worker.
  const DistributionInput& m_in;
  const Tables& m_t;
  std::vector<WeightedBin> m_bins;
  // Scratch list refilled by every Rectangle call, kept as a member to reuse its storage; one
  // worker therefore cannot serve two threads at once.
  std::vector<Term> m_terms;
  std::map<double, std::vector<double>> m_angles;
};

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
    // Each phase emits at its momentary voltage: at 30 degrees an 80 kV tube gives 40 kV.
    const double V = std::sin(Radians(phase.angle_deg)) * s.tubeVoltage_kV;
    const std::vector<double> emitted = PhaseEmission(V, cot, t);
    for (int bin = 2; bin <= kLastBin && bin <= 2 * V; ++bin) {
      spectrum[bin] = spectrum[bin] + phase.weight * emitted[bin];
    }
  }
  const double topBound = 2 * s.tubeVoltage_kV;
  // Filtration depends on the bin and not on the phase, so it is applied once to the summed
  // phases. The division by energy is undone in DoseWeights, which multiplies by it again.
  for (int bin = 2; bin <= topBound; ++bin) {
    spectrum[bin] = spectrum[bin] * std::exp(-(s.addedAl_cm + s.inherentAl_cm) * t.muAl[bin]) *
                    std::exp(-s.addedCu_cm * t.muCu[bin]) / (0.5 * bin);
  }
  double total = 0;
  for (int bin = 2; bin <= topBound; ++bin) total = total + spectrum[bin];
  if (!(total > 0)) throw std::domain_error("the spectrum has no photons");
  for (int bin = 2; bin <= topBound; ++bin) {
    const double share = spectrum[bin] / total;
    // Tiny shares become exact zeros and the rest is not rescaled, so the sum can fall slightly
    // short of 1. Later averages skip such bins.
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

// Gives the first entry from 2 up that is not below the tube voltage, so the computed entries
// bracket the weighted energies: 75 kV gives 16, 75.3 kV gives 17.
int TopGridIndex(double kV, const std::vector<double>& grid) {
  int k = 2;
  while (k <= kLastGrid && kV > grid[k]) ++k;
  return k;
}

double Interpolate(const std::vector<double>& perGrid, double E, const std::vector<double>& grid) {
  const int g = UpperGridIndex(E, grid);
  // Exactly on a grid energy this is 1 and the result is the lower entry, whatever the upper one
  // holds.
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

// By symmetry one quarter stands for the whole square. A 10 cm field has h = 5, so rings 1 to 50
// are complete and rings 51 to 70 are cut by the sides.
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
      // Inverse-square falloff from the focus to the ring: at radius 5.95 cm it is about 0.99 for
      // an FSD of 80 cm but only 0.10 for 2 cm. MapWorker applies no such factor, so its centre
      // value is not interchangeable with this one.
      const double w = fsd2 / (fsd2 + rho * rho);
      if (r <= inscribed) {
        S = S + w * t.diffBsf[k][r];
      } else if (rho * rho - h * h >= 0) {
        const double alpha = std::atan(std::sqrt(rho * rho - h * h) / h);
        // Two sides cut the quarter equally, hence twice the angle: ring 60 with h = 5 keeps about
        // 0.27.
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

// Does not test whether the point lies inside the field, and builds a new worker per call; for
// many points the functions below reuse one.
double AbsoluteBsfAt(int i, int j, const DistributionInput& in, const Tables& t) {
  MapWorker worker(in, t);
  return worker.Point(i, j);
}

std::vector<double> RelativeBsfAt(const std::vector<MapPoint>& points, const DistributionInput& in,
                                  const Tables& t) {
  const int last = LastIndexInside(in.halfSide_cm);
  MapWorker worker(in, t);
  const double centre = worker.Point(0, 0);
  std::vector<double> values;
  values.reserve(points.size());
  for (const MapPoint& p : points) {
    // Mirrored points are evaluated with the larger index first, as RelativeBsfMap does. Swapping
    // the indices would change the order in which Point adds its rectangles, and perhaps the last
    // bit.
    const int hi = p.i > p.j ? p.i : p.j;
    const int lo = p.i > p.j ? p.j : p.i;
    if (hi > last) {
      values.push_back(0);
    } else {
      values.push_back(100 * (worker.Point(hi, lo) / centre));
    }
  }
  return values;
}

std::vector<std::vector<double>> RelativeBsfMap(const DistributionInput& in, const Tables& t) {
  std::vector<std::vector<double>> map(kLastMapIndex + 1, std::vector<double>(kLastMapIndex + 1, 0.0));
  // The edge index counts as inside and must not exceed kLastMapIndex, because the loops write up
  // to it. Points beyond it keep their zero.
  const int last = LastIndexInside(in.halfSide_cm);
  MapWorker worker(in, t);
  const double centre = worker.Point(0, 0);
  for (int i = 0; i <= last; ++i) {
    // Only one triangle is computed and then mirrored: 1326 points instead of 2601 for a 10 cm
    // field.
    for (int j = 0; j <= i; ++j) {
      const double value = 100 * (worker.Point(i, j) / centre);
      map[i][j] = value;
      map[j][i] = value;
    }
  }
  return map;
}

}  // namespace dbsf::reference
