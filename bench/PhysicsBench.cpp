// The literal and the fast distribution on the same inputs, for 10 and 40 cm fields at 75 and
// 150 kV, the fast one also for a 40 x 30 cm rectangle; the beam-centre BSF of the square against
// that of rectangles and circles; the literal and the fast spectrum model; whole beams per waveform
// against the bare pair loop; and a batch differing in filtration alone with and without sharing
// the unfiltered spectra. One run gives both sides of every ratio:
//   taskset -c 2 dbsf_bench_physics
// The synthetic tables stand in for the shipped ones; neither version's cost depends on the values.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "FieldBsf.h"
#include "Physics.h"
#include "SpectrumLaws.h"
#include "SpectrumShare.h"
#include "SyntheticTables.h"

namespace {

using namespace dbsf;

const DataTables& Tables() {
  static const DataTables t = testing::MakeSyntheticTables();
  return t;
}

// The calculation's defaults at the given tube voltage and waveform.
CalculationSettings Settings(double kV, std::int16_t waveform) {
  CalculationSettings s = testing::DefaultCalculationSettings();
  s.TubeVoltage = kV;
  s.Rectification = waveform;
  return s;
}

DistributionInputs Inputs(double fullSide_cm, double kV) {
  const CalculationSettings s = Settings(kV, 1);
  BinArray spectrum{};
  ComputeSpectrumLiteral(s, Tables(), spectrum);
  double fieldSize = fullSide_cm;
  CentralBsfResult central;
  ComputeCentralBsf(s, fieldSize, Tables(), spectrum, central);
  DistributionInputs in;
  in.HalfSide_cm = 0.5 * fullSide_cm;
  in.TubeVoltage = kV;
  in.DoseWeight = central.DoseWeight;
  in.TopGridIndex = central.TopGridIndex;
  return in;
}

using DistributionFunction = bool (*)(const DistributionInputs&, const DataTables&, RelBsfMapArray&,
                                      const DistributionProgress&);

// range(0): full side in cm; range(1): kV.
void Distribution(benchmark::State& state, DistributionFunction compute, bool withProgress) {
  const DistributionInputs in = Inputs(static_cast<double>(state.range(0)), static_cast<double>(state.range(1)));
  auto map = std::make_unique<RelBsfMapArray>();
  long calls = 0;
  const DistributionProgress counting = [&calls](long, long) { ++calls; };
  const DistributionProgress none;
  for (auto _ : state) {
    compute(in, Tables(), *map, withProgress ? counting : none);
    benchmark::DoNotOptimize((*map)[0][0]);
  }
  state.counters["points"] = static_cast<double>(DistributionPointCount(in.HalfSide_cm));
}

void DistributionArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"field_cm", "kV"})->Args({10, 75})->Args({10, 150})->Args({40, 75})->Args({40, 150});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(Distribution, Literal, &ComputeBsfDistributionLiteral, false)->Apply(DistributionArgs);
// The fast one on the calling thread alone.
bool FastInOrder(const DistributionInputs& in, const DataTables& t, RelBsfMapArray& map, const DistributionProgress& p) {
  return ComputeBsfDistributionFast(in, t, map, p);
}
BENCHMARK_CAPTURE(Distribution, Fast, &FastInOrder, false)->Apply(DistributionArgs);
// The same with a hook that only counts: the cost of calling it once per point.
BENCHMARK_CAPTURE(Distribution, FastWithProgressHook, &FastInOrder, true)->Apply(DistributionArgs);

// The 40 x 30 cm rectangle: the whole quadrant (201 x 151 points), against the 40 cm square's
// octant above. range(0): kV.
void RectangleDistribution(benchmark::State& state) {
  const double kV = static_cast<double>(state.range(0));
  DistributionInputs in = Inputs(40, kV);
  in.HalfHeight_cm = 15;
  auto map = std::make_unique<RelBsfMapArray>();
  for (auto _ : state) {
    ComputeBsfDistributionFast(in, Tables(), *map, {});
    benchmark::DoNotOptimize((*map)[0][0]);
  }
  state.counters["points"] = static_cast<double>(DistributionPointCount(in));
}
BENCHMARK(RectangleDistribution)->ArgName("kV")->Arg(75)->Arg(150)->Unit(benchmark::kMillisecond);

// The beam-centre ring sums at every grid energy (31): the square's own computation (one
// arctangent per ring and energy) against the rectangle's and the circle's (shares once per ring).
// range(0): the field's width in cm.
void CentralSquare(benchmark::State& state) {
  const double side = static_cast<double>(state.range(0));
  GridArray out{};
  for (auto _ : state) {
    SquareCentralBsfAtGrid(0.5 * side, 80, kGridCount, Tables(), out);
    benchmark::DoNotOptimize(out[kGridCount]);
  }
}
void CentralRectangle(benchmark::State& state) {
  const double side = static_cast<double>(state.range(0));
  GridArray out{};
  for (auto _ : state) {
    RectangleCentralBsfAtGrid(side, 0.75 * side, 80, kGridCount, Tables(), out);
    benchmark::DoNotOptimize(out[kGridCount]);
  }
}
void CentralCircle(benchmark::State& state) {
  const double side = static_cast<double>(state.range(0));
  GridArray out{};
  for (auto _ : state) {
    CircleCentralBsfAtGrid(side, 80, kGridCount, Tables(), out);
    benchmark::DoNotOptimize(out[kGridCount]);
  }
}
BENCHMARK(CentralSquare)->ArgName("width_cm")->Arg(10)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(CentralRectangle)->ArgName("width_cm")->Arg(10)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(CentralCircle)->ArgName("width_cm")->Arg(10)->Arg(40)->Unit(benchmark::kMicrosecond);

using SpectrumFunction = double (*)(const CalculationSettings&, const DataTables&, BinArray&);

// The fast spectrum computed alone every time: the same settings come back at every iteration, and
// the process's store of unfiltered spectra would otherwise serve them.
double ComputeSpectrumAlone(const CalculationSettings& s, const DataTables& t, BinArray& spectrum) {
  return ComputeSpectrum(s, t, spectrum, nullptr);
}

// range(0): waveform; range(1): kV.
void Spectrum(benchmark::State& state, SpectrumFunction compute) {
  const CalculationSettings s =
      Settings(static_cast<double>(state.range(1)), static_cast<std::int16_t>(state.range(0)));
  BinArray spectrum{};
  for (auto _ : state) benchmark::DoNotOptimize(compute(s, Tables(), spectrum));
}

void SpectrumArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"waveform", "kV"})->Args({1, 75})->Args({1, 150})->Args({3, 150});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(Spectrum, Literal, &ComputeSpectrumLiteral)->Apply(SpectrumArgs);
BENCHMARK_CAPTURE(Spectrum, Fast, &ComputeSpectrumAlone)->Apply(SpectrumArgs);

// Per waveform, on one thread: whole beams (the spectrum, the dose weights and the beam-centre BSF
// of a rectangle, as Python's central_bsf computes them) over 64 random beams (40 to 150 kV, target
// 8 to 20 degrees, fixed seed), against the bare (bin, electron-step) pair loop of the same beams:
// for every phase of the waveform and every bin below 2V, the sum over the electron energies of a
// precomputed factor times an attenuation carried by two products per step. The pair loop is the
// least any evaluation of the model's double sum does; the ratio of the two times is how far the
// beam is from that bound. range(0): waveform. Items: beams.
struct RandomBeam {
  CalculationSettings settings;
  Field field;
};

const std::vector<RandomBeam>& RandomBeams(std::int16_t waveform) {
  static std::vector<RandomBeam> beams[4];
  std::vector<RandomBeam>& b = beams[waveform];
  if (b.empty()) {
    std::uint64_t state = 21;
    const auto uniform = [&](double low, double high) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      return low + (high - low) * static_cast<double>(state >> 11) * 0x1p-53;
    };
    for (int n = 0; n < 64; ++n) {
      CalculationSettings s = Settings(std::round(uniform(40, 150) * 10) / 10, waveform);
      s.TargetAngle = std::round(uniform(8, 20) * 10) / 10;
      s.AddedAl = std::round(uniform(0, 5) * 10) / 100;
      b.push_back({s, Field::Rectangle(std::round(uniform(5, 40)), std::round(uniform(5, 40)))});
    }
  }
  return b;
}

void WaveformBeams(benchmark::State& state) {
  const auto& beams = RandomBeams(static_cast<std::int16_t>(state.range(0)));
  BinArray spectrum{};
  CentralBsfResult central;
  for (auto _ : state) {
    for (const RandomBeam& beam : beams) {
      ComputeSpectrumAlone(beam.settings, Tables(), spectrum);
      ComputeFieldCentralBsf(beam.settings.TubeVoltage, 80, beam.field, Tables(), spectrum, false, central);
      benchmark::DoNotOptimize(central.CentralBsf);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * beams.size()));
}

void BarePairLoop(benchmark::State& state) {
  const auto& beams = RandomBeams(static_cast<std::int16_t>(state.range(0)));
  std::vector<double> factor(kBinCount + 1, 1e-3);
  for (auto _ : state) {
    for (const RandomBeam& beam : beams) {
      const CalculationSettings& s = beam.settings;
      const int mMax = std::min(static_cast<int>(std::floor(2 * s.TubeVoltage)), kBinCount);
      double total = 0;
      spectrum::ForEachPhase(s.Rectification, [&](const spectrum::Phase& phase) {
        const double V = std::sin(kModelPi * phase.angle_deg / 180) * s.TubeVoltage;
        int mTop = 1;
        while (mTop < mMax && 0.5 * (mTop + 1) <= V) ++mTop;
        spectrum::ForBinsUpTo(2 * V, [&](int i) {
          double sum = 0, a = 1e-3 * i, r = 1.0001, q = 1.00001;
          for (int m = i; m <= mTop; ++m) {
            sum = sum + a * factor[m];
            a = a * r;
            r = r * q;
          }
          total = total + phase.weight * sum;
        });
      });
      benchmark::DoNotOptimize(total);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * beams.size()));
}

BENCHMARK(WaveformBeams)->ArgName("waveform")->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BarePairLoop)->ArgName("waveform")->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// A batch of beams that differ in their filtration alone, as a look-up table of BSF against filter
// has them: 8 tube settings (50 to 150 kV, target 10 to 17 degrees) times 16 filters (0 to 6 mm Al,
// 0 to 0.3 mm Cu), each beam's spectrum and beam-centre BSF of a 20 x 15 cm field, with a store of
// unfiltered spectra that starts empty for every batch (shared: 1), against every spectrum computed
// alone (shared: 0). range(0): waveform. Items: beams.
void FiltrationBatch(benchmark::State& state) {
  const auto waveform = static_cast<std::int16_t>(state.range(0));
  const bool shared = state.range(1) != 0;
  const double kVs[] = {50, 60, 70, 80, 90, 100, 120, 150};
  std::vector<CalculationSettings> beams;
  for (int n = 0; n < 8; ++n) {
    for (int f = 0; f < 16; ++f) {
      CalculationSettings s = Settings(kVs[n], waveform);
      s.TargetAngle = 10 + n;
      s.AddedAl = 0.04 * f;
      s.AddedCu = 0.01 * (f % 4);
      beams.push_back(s);
    }
  }
  const Field field = Field::Rectangle(20, 15);
  BinArray spectrum{};
  CentralBsfResult central;
  for (auto _ : state) {
    SpectrumShare share;
    for (const CalculationSettings& s : beams) {
      ComputeSpectrum(s, Tables(), spectrum, shared ? &share : nullptr);
      ComputeFieldCentralBsf(s.TubeVoltage, 80, field, Tables(), spectrum, false, central);
      benchmark::DoNotOptimize(central.CentralBsf);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * beams.size()));
}
BENCHMARK(FiltrationBatch)
    ->ArgNames({"waveform", "shared"})
    ->ArgsProduct({{1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
