// The skin-dose map of a 500-event procedure on the cylinder at a 5 mm grid, against the
// straightforward loop (every point, every event, the exact distribution and the table's bin sum
// formed afresh) on the first events of the same procedure; both report their time per event, so
// one run gives the ratio:
//   taskset -c 2 dbsf_bench_skin_map
// The fast map also runs on the worker pool: SkinMapFast/500/1 on one thread and SkinMapFast/500/0
// on all cores (run without taskset for that pair) give the parallel speed-up in the same run.
// The procedure: spectra from the model at 60 to 110 kV with 0 to 0.9 mm Cu, fields of 10 to 25 cm at
// the receptor, angles over LAO/RAO 60 and cranial/caudal 30, the table moving along the patient.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Physics.h"
#include "SkinDoseMap.h"
#include "SyntheticTables.h"

namespace {

using namespace dbsf;
using namespace dbsf::skin;

const DataTables& Tables() {
  static const DataTables t = testing::MakeSyntheticTables();
  return t;
}

std::vector<SkinEvent> Procedure(std::size_t n) {
  std::vector<SkinEvent> events;
  for (std::size_t k = 0; k < n; ++k) {
    CalculationSettings s = testing::DefaultCalculationSettings();
    s.TubeVoltage = 60 + static_cast<double>(k % 6) * 10;
    s.AddedCu = 0.01 * static_cast<double>(k % 4) * 3;  // cm
    BinArray spectrum{};
    ComputeSpectrum(s, Tables(), spectrum);
    double field = 20;
    CentralBsfResult central;
    ComputeCentralBsf(s, field, Tables(), spectrum, central);
    SkinEvent e;
    e.name = std::to_string(k);
    const double phase = static_cast<double>(k) * 0.37;
    e.primary_deg = 60 * std::sin(phase);
    e.secondary_deg = 30 * std::cos(1.7 * phase);
    e.isocentre = {2 * std::sin(0.3 * phase), 10 * std::sin(0.05 * static_cast<double>(k)), 0};
    e.sourceToIsocentre_cm = 75;
    e.fieldWidth_cm = 10 + static_cast<double>(k % 4) * 5;
    e.fieldHeight_cm = e.fieldWidth_cm;
    e.fieldDistance_cm = 110 + static_cast<double>(k % 3) * 5;
    e.doseRP_Gy = 0.01;
    e.sourceToRP_cm = 60;
    e.centralBsf = central.CentralBsf;
    e.skinAirRatio = 1.06;
    e.doseWeight = central.DoseWeight;
    e.tubeVoltage = s.TubeVoltage;
    e.topGridIndex = central.TopGridIndex;
    events.push_back(e);
  }
  return events;
}

PatientModel Cylinder() {
  PatientModel p;
  p.phantom = Phantom::Cylinder;
  const TrunkSize size = TrunkSizeOf(p.height_cm, kDefaultPatientMass_kg);
  p.width_cm = size.width_cm;
  p.thickness_cm = size.thickness_cm;
  p.tableTopZ_cm = -(p.padThickness_cm + 0.5 * p.thickness_cm);
  return p;
}

// range(0): the events; range(1): the threads of the fast map (0: all cores).
template <class Compute>
void Map(benchmark::State& state, Compute compute) {
  const std::vector<SkinEvent> events = Procedure(static_cast<std::size_t>(state.range(0)));
  const PatientModel patient = Cylinder();
  const TableModel table;
  const SkinMapSettings settings{5, static_cast<unsigned>(state.range(1))};
  for (auto _ : state) {
    const SkinMap map = compute(patient, table, events, settings, Tables());
    benchmark::DoNotOptimize(map.peak_Gy);
  }
  state.counters["events"] = static_cast<double>(events.size());
  state.counters["per_event"] =
      benchmark::Counter(static_cast<double>(events.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}

void SkinMapFast(benchmark::State& state) { Map(state, ComputeSkinDoseMap); }
void SkinMapStraightforward(benchmark::State& state) { Map(state, ComputeSkinDoseMapDirect); }

BENCHMARK(SkinMapFast)->Args({500, 1})->Args({500, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SkinMapStraightforward)->Args({5, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
