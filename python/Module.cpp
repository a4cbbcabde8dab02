// dbsf._dbsf: the calculator's operations for Python.
//
// The binding parses Python arguments and shows results; every number comes from app/ exactly as
// the command-line program gets it. Tables loads the data once (the program's own folder search).
// beam() runs one calculation and returns every result; distribution() adds the map. central_bsf()
// takes each keyword as a scalar or an array, broadcasts them by NumPy's rules, and runs the
// beams in C++ on all cores with the GIL released; each thread drives its own calculator, so the
// thread count never changes a number.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AirCoefficients.h"
#include "BeamQuality.h"
#include "Calculator.h"
#include "NumberText.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace dbsf::python {
namespace {

// Set by the package's __init__: where the command-line program stands, so that the data folder
// is searched as the program searches it.
std::string g_programPath;

py::handle g_dataError;
py::handle g_refusedError;

// ---- the beam as the keywords give it ---------------------------------------------------------

// The settings of one beam in the units of the CLI's options (filters in mm as typed into the
// window, kV, degrees, cm). Box values are indexed like Boxes().
struct BeamInputs {
  std::array<double, 8> boxValues{};
  double waveform = 1;
  double field_cm = 30;
};

// The number committed to a box's setting, as CommitBox commits the text of that number.
double CommittedNumber(const BoxInfo& info, double number) { return info.factor == 1 ? number : number * 0.1; }

BeamInputs DefaultInputs() {
  BeamInputs in;
  const auto& boxes = Boxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) in.boxValues[i] = ReadBoxNumber(boxes[i].defaultText);
  return in;
}

// A usage fault (not a refusal of the model): the CLI's usage message, raised as ValueError.
std::string CheckUsage(const BeamInputs& in) {
  if (in.waveform != 1 && in.waveform != 2 && in.waveform != 3) {
    return "waveform must be 1, 2 or 3, not " + py::str(py::float_(in.waveform)).cast<std::string>();
  }
  if (!FieldOptionFromSide(in.field_cm)) {
    return "field must be 10, 20, 30 or 40, not " + py::str(py::float_(in.field_cm)).cast<std::string>();
  }
  return {};
}

std::string RefusalText(const Outcome& outcome) {
  std::string text = outcome.message;
  if (outcome.box) {
    std::string option = InfoOf(*outcome.box).cliName;
    std::replace(option.begin(), option.end(), '_', '-');
    text += " (--" + option + ")";
  }
  return "input refused: " + text;
}

// ---- the data ---------------------------------------------------------------------------------

struct Session {
  std::string dataDirectory;
  DataTables tables{};
  std::optional<AirCoefficients> air;
};

[[noreturn]] void RaiseDataError(const std::string& message) {
  PyErr_SetString(g_dataError.ptr(), ("data file problem: " + message).c_str());
  throw py::error_already_set();
}

// Raises dbsf.RefusedError with `message`; `index` (a tuple) names the refused element.
[[noreturn]] void RaiseRefused(const std::string& message, py::object index = py::none()) {
  py::object error = g_refusedError(message);
  error.attr("index") = index;
  PyErr_SetObject(g_refusedError.ptr(), error.ptr());
  throw py::error_already_set();
}

class Tables {
 public:
  explicit Tables(const py::object& dataDir) {
    const std::string given = dataDir.is_none() ? "" : py::str(py::module_::import("os").attr("fspath")(dataDir)).cast<std::string>();
    if (!dataDir.is_none() && given.empty()) throw py::value_error("data_dir must name a folder (None: the program's search)");
    m_session.dataDirectory = FindDataDirectory(given, g_programPath);
    if (Status s = LoadDataTables(m_session.dataDirectory, m_session.tables); !s.ok()) RaiseDataError(s.message);
    if (Status s = LoadAirCoefficients(m_session.dataDirectory, m_session.air); !s.ok()) RaiseDataError(s.message);
    m_scalarCalculator = std::make_unique<Calculator>(m_session.tables);
  }

  const Session& session() const { return m_session; }
  std::string DataDirectory() const { return m_session.dataDirectory.empty() ? "." : m_session.dataDirectory; }
  bool HasAirCoefficients() const { return m_session.air.has_value(); }

  // One calculator kept for calls on a single beam, so that such a call does not set one up.
  std::mutex& scalarMutex() const { return m_scalarMutex; }
  Calculator& scalarCalculator() const { return *m_scalarCalculator; }

 private:
  Session m_session;
  mutable std::mutex m_scalarMutex;
  std::unique_ptr<Calculator> m_scalarCalculator;
};

// ---- one beam through app/ --------------------------------------------------------------------

// Runs the calculation command for `in` on `calculator`: the defaults, every box's value
// committed, the waveform and the field. Returns the refusal text, empty when it ran.
std::string Calculate(Calculator& calculator, const BeamInputs& in) {
  calculator.SetDefaultSettings();
  const auto& boxes = Boxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    calculator.MutableSettings().*boxes[i].field = CommittedNumber(boxes[i], in.boxValues[i]);
  }
  calculator.SetRectification(static_cast<std::int16_t>(in.waveform));
  const Outcome outcome = calculator.Calculate(*FieldOptionFromSide(in.field_cm));
  return outcome.ok() ? std::string() : RefusalText(outcome);
}

template <std::size_t N>
py::array_t<double> ToArray(const std::array<double, N>& values) {
  py::array_t<double> out(static_cast<py::ssize_t>(N));
  std::copy(values.begin(), values.end(), out.mutable_data());
  return out;
}

py::object OptionalFloat(const std::optional<double>& value) {
  return value ? py::object(py::float_(*value)) : py::object(py::none());
}

struct BeamResult {
  double central_bsf = 0;
  std::string central_bsf_text;
  int top_grid_index = 0;
  py::object spectrum, dose_weight, energy_kev, central_bsf_at_grid;
  py::object hvl1_mm_al, hvl2_mm_al, mean_energy_kev;
};

struct DistributionResult {
  py::object rel_bsf_map;
  double central_bsf = 0;
};

// ---- keywords ---------------------------------------------------------------------------------

std::size_t BoxIndex(const char* keyword) {
  const auto& boxes = Boxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (std::string_view(boxes[i].cliName) == keyword) return i;
  }
  throw std::logic_error(std::string("no box for keyword ") + keyword);
}

// The keywords the square-field calculator cannot take yet: refuse them plainly.
void RejectUnsupported(const py::object& field, const py::object& circle, const py::object& monoKev,
                       const py::object& hvl1, const py::object& airKerma) {
  if (py::isinstance<py::tuple>(field)) {
    throw py::value_error("rectangular fields (field=(w, h)) are not available in this build");
  }
  for (const auto& [name, value] : {std::pair{"circle", &circle}, std::pair{"mono_kev", &monoKev},
                                    std::pair{"hvl1", &hvl1}, std::pair{"air_kerma", &airKerma}}) {
    if (!value->is_none()) throw py::value_error(std::string(name) + " is not available in this build");
  }
}

double ScalarOf(const char* name, const py::object& value) {
  try {
    return value.cast<double>();
  } catch (const py::cast_error&) {
    throw py::type_error(std::string(name) + " must be a number");
  }
}

BeamInputs ScalarInputs(double kv, double angle, double inherentAl, double addedAl, double addedCu,
                        const py::object& waveform, const py::object& field, double fsd, double fid, double thickness) {
  BeamInputs in = DefaultInputs();
  in.boxValues[BoxIndex("kv")] = kv;
  in.boxValues[BoxIndex("angle")] = angle;
  in.boxValues[BoxIndex("inherent_al")] = inherentAl;
  in.boxValues[BoxIndex("added_al")] = addedAl;
  in.boxValues[BoxIndex("added_cu")] = addedCu;
  in.boxValues[BoxIndex("fsd")] = fsd;
  in.boxValues[BoxIndex("fid")] = fid;
  in.boxValues[BoxIndex("thickness")] = thickness;
  in.waveform = ScalarOf("waveform", waveform);
  in.field_cm = field.is_none() ? 30.0 : ScalarOf("field", field);
  if (std::string usage = CheckUsage(in); !usage.empty()) throw py::value_error(usage);
  return in;
}

BeamResult Beam(const Tables& tables, double kv, double angle, double inherentAl, double addedAl, double addedCu,
                const py::object& waveform, const py::object& field, const py::object& circle, double fsd, double fid,
                double thickness, const py::object& monoKev, const py::object& hvl1, const py::object& airKerma) {
  RejectUnsupported(field, circle, monoKev, hvl1, airKerma);
  const BeamInputs in = ScalarInputs(kv, angle, inherentAl, addedAl, addedCu, waveform, field, fsd, fid, thickness);
  const Session& session = tables.session();
  Calculator calculator(session.tables);
  std::string refused;
  std::optional<BeamQuality> quality;
  {
    py::gil_scoped_release release;
    refused = Calculate(calculator, in);
    if (refused.empty() && session.air) {
      quality = ComputeBeamQuality(calculator.Spectrum(), calculator.Settings().TubeVoltage, session.tables,
                                   session.air->MuEnAir);
    }
  }
  if (!refused.empty()) RaiseRefused(refused);

  BeamResult r;
  const CentralBsfResult& c = calculator.Central();
  r.central_bsf = c.CentralBsf;
  r.central_bsf_text = calculator.CentralBsfText();
  r.top_grid_index = c.TopGridIndex;
  r.spectrum = ToArray(calculator.Spectrum());
  r.dose_weight = ToArray(c.DoseWeight);
  BinArray energy{};
  for (int i = 0; i <= kBinCount; ++i) energy[i] = i / 2.0;
  r.energy_kev = ToArray(energy);
  r.central_bsf_at_grid = ToArray(c.CentralBsfAtGrid);
  r.hvl1_mm_al = OptionalFloat(quality ? std::optional(quality->Hvl1_mmAl) : std::nullopt);
  r.hvl2_mm_al = OptionalFloat(quality ? std::optional(quality->Hvl2_mmAl) : std::nullopt);
  r.mean_energy_kev = OptionalFloat(quality ? std::optional(quality->MeanEnergy_keV) : std::nullopt);
  return r;
}

DistributionResult Distribution(const Tables& tables, double kv, double angle, double inherentAl, double addedAl,
                                double addedCu, const py::object& waveform, const py::object& field,
                                const py::object& circle, double fsd, double fid, double thickness,
                                const py::object& monoKev) {
  RejectUnsupported(field, circle, monoKev, py::none(), py::none());
  const BeamInputs in = ScalarInputs(kv, angle, inherentAl, addedAl, addedCu, waveform, field, fsd, fid, thickness);
  Calculator calculator(tables.session().tables);
  std::string refused;
  {
    py::gil_scoped_release release;
    refused = Calculate(calculator, in);
    if (refused.empty()) {
      const Outcome map = calculator.ComputeDistribution(*FieldOptionFromSide(in.field_cm));
      if (!map.ok()) refused = RefusalText(map);
    }
  }
  if (!refused.empty()) RaiseRefused(refused);
  DistributionResult r;
  py::array_t<double> map({kMapSize, kMapSize});
  auto m = map.mutable_unchecked<2>();
  const RelBsfMapArray& source = calculator.RelBsfMap();
  for (int i = 0; i < kMapSize; ++i) {
    for (int j = 0; j < kMapSize; ++j) m(i, j) = source[i][j];
  }
  r.rel_bsf_map = std::move(map);
  r.central_bsf = calculator.CentralBsf();
  return r;
}

// ---- many beams -------------------------------------------------------------------------------

// One keyword as a view broadcast to the result's shape.
struct Operand {
  py::array view;  // keeps the data alive
  const char* data = nullptr;
  std::vector<py::ssize_t> strides;
};

struct Fault {
  std::size_t index = std::numeric_limits<std::size_t>::max();
  std::string message;
  bool usage = false;
};

py::tuple IndexTuple(std::size_t flat, const std::vector<py::ssize_t>& shape) {
  py::tuple index(shape.size());
  for (std::size_t d = shape.size(); d-- > 0;) {
    const auto extent = static_cast<std::size_t>(shape[d]);
    index[d] = py::int_(flat % extent);
    flat /= extent;
  }
  return index;
}

// The threads of an array call: `threads` if given (at least 1), else one per core.
unsigned ThreadCount(const py::object& threads) {
  if (threads.is_none()) return std::max(1u, std::thread::hardware_concurrency());
  const int wanted = threads.cast<int>();
  if (wanted < 1) throw py::value_error("threads must be at least 1 (None: one per core)");
  return static_cast<unsigned>(wanted);
}

// Runs body(worker, n, index) for n = 0 .. count - 1 on up to `threadCount` threads without the
// GIL, handing out chunks of elements in increasing order; `index` is the worker's scratch for a
// multi-index. A body returning false ends its thread, and no chunk above `stopAbove` is begun, so
// every element below a fault has run when this returns. Every 0.1 s the calling thread takes the
// GIL and checks for signals: Ctrl-C stops the workers and raises KeyboardInterrupt.
template <class Body>
void RunInParallel(std::size_t count, unsigned threadCount, const std::atomic<std::size_t>& stopAbove, Body body) {
  const std::size_t chunk = std::clamp<std::size_t>(count / (16 * std::size_t{threadCount}), 1, 64);
  threadCount = static_cast<unsigned>(std::min<std::size_t>(threadCount, (count + chunk - 1) / chunk));
  std::atomic<std::size_t> next{0};
  std::atomic<bool> cancelled{false};
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  unsigned running = threadCount;
  bool interrupted = false;
  {
    py::gil_scoped_release release;
    std::vector<std::thread> pool;
    for (unsigned worker = 0; worker < threadCount; ++worker) {
      pool.emplace_back([&, worker] {
        std::vector<std::size_t> index(32);
        for (bool going = true; going;) {
          const std::size_t begin = next.fetch_add(chunk);
          if (begin >= count || begin > stopAbove.load() || cancelled.load()) break;
          const std::size_t end = std::min(count, begin + chunk);
          for (std::size_t n = begin; n < end && going; ++n) going = body(worker, n, index);
        }
        std::lock_guard lock(doneMutex);
        --running;
        doneChanged.notify_one();
      });
    }
    std::unique_lock lock(doneMutex);
    while (!doneChanged.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; })) {
      lock.unlock();
      {
        py::gil_scoped_acquire acquire;
        if (!interrupted && PyErr_CheckSignals() != 0) {
          interrupted = true;
          cancelled.store(true);
        }
      }
      lock.lock();
    }
    lock.unlock();
    for (auto& thread : pool) thread.join();
  }
  if (interrupted) throw py::error_already_set();
}

py::object CentralBsfMany(const Tables& tables, const py::object& kv, const py::object& angle,
                          const py::object& inherentAl, const py::object& addedAl, const py::object& addedCu,
                          const py::object& waveform, const py::object& field, const py::object& circle,
                          const py::object& fsd, const py::object& fid, const py::object& thickness,
                          const py::object& monoKev, const py::object& hvl1, const py::object& airKerma,
                          const std::string& errors, const py::object& threads) {
  RejectUnsupported(field, circle, monoKev, hvl1, airKerma);
  if (errors != "raise" && errors != "nan") throw py::value_error("errors must be \"raise\" or \"nan\", not \"" + errors + "\"");
  const bool nanOnRefusal = errors == "nan";
  const auto isNumber = [](const py::object& o) { return py::isinstance<py::float_>(o) || py::isinstance<py::int_>(o); };
  if (isNumber(kv) && isNumber(angle) && isNumber(inherentAl) && isNumber(addedAl) && isNumber(addedCu) &&
      isNumber(waveform) && (field.is_none() || isNumber(field)) && isNumber(fsd) && isNumber(fid) && isNumber(thickness)) {
    // One beam given as Python numbers: no arrays, no threads.
    const BeamInputs in = ScalarInputs(kv.cast<double>(), angle.cast<double>(), inherentAl.cast<double>(),
                                       addedAl.cast<double>(), addedCu.cast<double>(), waveform, field,
                                       fsd.cast<double>(), fid.cast<double>(), thickness.cast<double>());
    std::string refused;
    double bsf = 0;
    {
      py::gil_scoped_release release;
      std::lock_guard lock(tables.scalarMutex());
      refused = Calculate(tables.scalarCalculator(), in);
      bsf = tables.scalarCalculator().CentralBsf();
    }
    if (refused.empty()) return py::float_(bsf);
    if (nanOnRefusal) return py::float_(std::numeric_limits<double>::quiet_NaN());
    RaiseRefused(refused);
  }

  // The keywords that take part, in the slot order of the beam assembled below.
  enum Slot { Kv, Angle, InherentAl, AddedAl, AddedCu, Fsd, Fid, Thickness, Waveform, Field, SlotCount };
  const std::pair<const char*, const py::object*> keywords[SlotCount] = {
      {"kv", &kv},   {"angle", &angle}, {"inherent_al", &inherentAl}, {"added_al", &addedAl},
      {"added_cu", &addedCu}, {"fsd", &fsd}, {"fid", &fid}, {"thickness", &thickness},
      {"waveform", &waveform}, {"field", &field}};
  const std::size_t boxOfSlot[Waveform] = {BoxIndex("kv"),       BoxIndex("angle"), BoxIndex("inherent_al"),
                                            BoxIndex("added_al"), BoxIndex("added_cu"), BoxIndex("fsd"),
                                            BoxIndex("fid"),      BoxIndex("thickness")};

  py::module_ np = py::module_::import("numpy");
  std::vector<py::array> arrays;
  for (const auto& [name, object] : keywords) {
    py::object value = (std::string_view(name) == "field" && object->is_none()) ? py::float_(30.0) : *object;
    try {
      arrays.push_back(np.attr("asarray")(value, "dtype"_a = "float64"));
    } catch (const py::error_already_set&) {
      throw py::type_error(std::string(name) + " must be a number or an array of numbers");
    }
  }
  py::tuple shapes(arrays.size());
  for (std::size_t k = 0; k < arrays.size(); ++k) shapes[k] = arrays[k].attr("shape");
  py::tuple shapeTuple;
  try {
    shapeTuple = np.attr("broadcast_shapes")(*shapes);
  } catch (const py::error_already_set& e) {
    std::string text = "the keywords' shapes do not broadcast together:";
    for (std::size_t k = 0; k < arrays.size(); ++k) {
      text += std::string(k ? ", " : " ") + keywords[k].first + " " + py::str(shapes[k]).cast<std::string>();
    }
    throw py::value_error(text);
  }
  std::vector<py::ssize_t> shape;
  for (auto extent : shapeTuple) shape.push_back(extent.cast<py::ssize_t>());
  std::size_t count = 1;
  for (auto extent : shape) count *= static_cast<std::size_t>(extent);

  std::vector<Operand> operands(SlotCount);
  for (std::size_t k = 0; k < SlotCount; ++k) {
    operands[k].view = np.attr("broadcast_to")(arrays[k], shapeTuple);
    operands[k].data = static_cast<const char*>(operands[k].view.data());
    for (py::ssize_t d = 0; d < static_cast<py::ssize_t>(shape.size()); ++d) {
      operands[k].strides.push_back(operands[k].view.strides(d));
    }
  }

  py::array_t<double> result(shape);
  double* out = result.mutable_data();
  const Session& session = tables.session();

  const unsigned threadCount = ThreadCount(threads);
  std::mutex faultMutex;
  Fault fault;
  std::atomic<std::size_t> firstFault{std::numeric_limits<std::size_t>::max()};
  const BeamInputs defaults = DefaultInputs();
  std::vector<std::unique_ptr<Calculator>> calculators(threadCount);

  RunInParallel(count, threadCount, firstFault, [&](unsigned worker, std::size_t n, std::vector<std::size_t>& index) {
    if (!calculators[worker]) calculators[worker] = std::make_unique<Calculator>(session.tables);
    Calculator& calculator = *calculators[worker];
    // The element's offset in each operand, from its multi-index.
    std::size_t rest = n;
    for (std::size_t d = shape.size(); d-- > 0;) {
      index[d] = rest % static_cast<std::size_t>(shape[d]);
      rest /= static_cast<std::size_t>(shape[d]);
    }
    double value[SlotCount];
    for (std::size_t k = 0; k < SlotCount; ++k) {
      py::ssize_t offset = 0;
      for (std::size_t d = 0; d < shape.size(); ++d) offset += static_cast<py::ssize_t>(index[d]) * operands[k].strides[d];
      value[k] = *reinterpret_cast<const double*>(operands[k].data + offset);
    }
    BeamInputs in = defaults;
    for (std::size_t k = 0; k < Waveform; ++k) in.boxValues[boxOfSlot[k]] = value[k];
    in.waveform = value[Waveform];
    in.field_cm = value[Field];

    std::string problem;
    bool usage = false;
    if (in.waveform != 1 && in.waveform != 2 && in.waveform != 3) {
      problem = "waveform must be 1, 2 or 3";
      usage = true;
    } else if (!FieldOptionFromSide(in.field_cm)) {
      problem = "field must be 10, 20, 30 or 40";
      usage = true;
    } else {
      problem = Calculate(calculator, in);
    }
    if (problem.empty()) {
      out[n] = calculator.CentralBsf();
    } else if (nanOnRefusal && !usage) {
      out[n] = std::numeric_limits<double>::quiet_NaN();
    } else {
      std::lock_guard lock(faultMutex);
      if (n < fault.index) fault = Fault{n, problem, usage};
      firstFault.store(fault.index);
      return false;
    }
    return true;
  });
  if (fault.index != std::numeric_limits<std::size_t>::max()) {
    const py::tuple where = IndexTuple(fault.index, shape);
    const std::string text = "beam " + py::repr(where).cast<std::string>() + ": " + fault.message;
    if (fault.usage) throw py::value_error(text);
    RaiseRefused(text, where);
  }
  if (shape.empty()) return py::float_(out[0]);
  return result;
}

}  // namespace
}  // namespace dbsf::python

namespace dbsf::python {
namespace {

constexpr const char* kBeamKeywordsDoc = R"(
Keywords (keyword-only; the units of dbsf-cli's options, as typed into the calculator's window):
    kv           peak tube voltage, kV (default 75)
    angle        anode target angle, degrees (12)
    inherent_al  inherent filtration, mm Al (2.5)
    added_al     added aluminium filter, mm (1.0)
    added_cu     added copper filter, mm (0)
    waveform     1 constant potential / inverter, 2 three-phase 12-peak, 3 single-phase full-wave (1)
    field        side of the square field at the entrance surface, cm: 10, 20, 30 or 40 (None: 30)
    circle       diameter of a circular field, cm (None)
    fsd          focus-surface distance, cm (80)
    fid          focus-receptor distance, cm; plausibility check only (100)
    thickness    subject thickness, cm; plausibility check only (20)
    mono_kev     photon energy of a monoenergetic beam, keV, instead of the modelled spectrum (None)
    hvl1         measured first half-value layer, mm Al, instead of added_al (None)
    air_kerma    incident air kerma free in air at the entrance surface, mGy (None)
)";

}  // namespace
}  // namespace dbsf::python

PYBIND11_MODULE(_dbsf, m) {
  using namespace dbsf::python;
  m.doc() = "The calculator's operations for Python (see the package dbsf).";

  g_dataError = PyErr_NewExceptionWithDoc("dbsf.DataError",
                                          "A data file is missing, short or broken; the message is the one "
                                          "dbsf-cli prints before it exits with status 2.",
                                          PyExc_OSError, nullptr);
  g_refusedError = PyErr_NewExceptionWithDoc("dbsf.RefusedError",
                                             "The calculator refuses the beam (the plausibility check or a limit "
                                             "of the model); the message is the one dbsf-cli prints before it "
                                             "exits with status 1. `index` names the refused element of an "
                                             "array call (None for a single beam).",
                                             PyExc_ValueError, nullptr);
  m.attr("DataError") = g_dataError;
  m.attr("RefusedError") = g_refusedError;

  m.def("_set_program_path", [](std::string path) { g_programPath = std::move(path); },
        "Where the command-line program stands; the data folder is searched from it.");

  py::class_<BeamResult>(m, "BeamResult", "Every result of one beam's calculation.")
      .def_readonly("central_bsf", &BeamResult::central_bsf, "The BSF on the beam axis (skin dose).")
      .def_readonly("central_bsf_text", &BeamResult::central_bsf_text, "central_bsf as the window shows it (#0.000).")
      .def_readonly("top_grid_index", &BeamResult::top_grid_index,
                    "The first grid index k >= 2 whose grid energy reaches the tube voltage.")
      .def_readonly("spectrum", &BeamResult::spectrum, "Relative photon numbers per 0.5 keV bin, indexed by bin (0..300), sum 1.")
      .def_readonly("dose_weight", &BeamResult::dose_weight, "Share of skin dose per bin, indexed by bin, sum 1.")
      .def_readonly("energy_kev", &BeamResult::energy_kev, "The energy of each bin, keV (bin / 2).")
      .def_readonly("central_bsf_at_grid", &BeamResult::central_bsf_at_grid,
                    "The beam-axis BSF at each grid energy, indexed by grid index (1..top_grid_index).")
      .def_readonly("hvl1_mm_al", &BeamResult::hvl1_mm_al, "First half-value layer, mm Al (None without MuEn-Air.dat).")
      .def_readonly("hvl2_mm_al", &BeamResult::hvl2_mm_al, "Second half-value layer, mm Al (None without MuEn-Air.dat).")
      .def_readonly("mean_energy_kev", &BeamResult::mean_energy_kev,
                    "Photon-fluence-weighted mean energy, keV (None without MuEn-Air.dat).")
      .def("__repr__", [](const BeamResult& r) { return "<dbsf.BeamResult central_bsf=" + dbsf::FormatFixed(r.central_bsf, 6) + ">"; });

  py::class_<DistributionResult>(m, "DistributionResult", "The BSF distribution over the field.")
      .def_readonly("rel_bsf_map", &DistributionResult::rel_bsf_map,
                    "The BSF in percent of the field centre, indexed [x, y] in mm from the beam axis (one quadrant).")
      .def_readonly("central_bsf", &DistributionResult::central_bsf, "The BSF at the field centre (the 100 %).");

  py::class_<Tables>(m, "Tables", "The data tables, loaded once; every computation runs on them.")
      .def(py::init<const py::object&>(), py::arg("data_dir") = py::none(),
           "Loads the data from data_dir or, when None, from the folder the program itself uses (the current "
           "folder if it holds both tables, else the data shipped with dbsf). Raises dbsf.DataError.")
      .def_property_readonly("data_directory", &Tables::DataDirectory, "The folder the data were read from.")
      .def_property_readonly("has_air_coefficients", &Tables::HasAirCoefficients,
                             "Whether MuEn-Air.dat was there (half-value layers, mean energy).")
      .def("beam", &Beam, py::kw_only(), py::arg("kv") = 75.0, py::arg("angle") = 12.0, py::arg("inherent_al") = 2.5,
           py::arg("added_al") = 1.0, py::arg("added_cu") = 0.0, py::arg("waveform") = 1, py::arg("field") = py::none(),
           py::arg("circle") = py::none(), py::arg("fsd") = 80.0, py::arg("fid") = 100.0, py::arg("thickness") = 20.0,
           py::arg("mono_kev") = py::none(), py::arg("hvl1") = py::none(), py::arg("air_kerma") = py::none(),
           (std::string("One beam: every result of the calculation, as a BeamResult. Raises dbsf.RefusedError "
                        "with dbsf-cli's message when the calculator refuses the beam.\n") +
            kBeamKeywordsDoc)
               .c_str())
      .def("distribution", &Distribution, py::kw_only(), py::arg("kv") = 75.0, py::arg("angle") = 12.0,
           py::arg("inherent_al") = 2.5, py::arg("added_al") = 1.0, py::arg("added_cu") = 0.0, py::arg("waveform") = 1,
           py::arg("field") = py::none(), py::arg("circle") = py::none(), py::arg("fsd") = 80.0, py::arg("fid") = 100.0,
           py::arg("thickness") = 20.0, py::arg("mono_kev") = py::none(),
           (std::string("The BSF distribution over the field of one beam, as a DistributionResult. Raises "
                        "dbsf.RefusedError like beam().\n") +
            kBeamKeywordsDoc)
               .c_str())
      .def("central_bsf", &CentralBsfMany, py::kw_only(), py::arg("kv") = 75.0, py::arg("angle") = 12.0,
           py::arg("inherent_al") = 2.5, py::arg("added_al") = 1.0, py::arg("added_cu") = 0.0, py::arg("waveform") = 1,
           py::arg("field") = py::none(), py::arg("circle") = py::none(), py::arg("fsd") = 80.0, py::arg("fid") = 100.0,
           py::arg("thickness") = 20.0, py::arg("mono_kev") = py::none(), py::arg("hvl1") = py::none(),
           py::arg("air_kerma") = py::none(), py::arg("errors") = "raise", py::arg("threads") = py::none(),
           (std::string("The beam-axis BSF of many beams. Each keyword is a number or an array; the arrays "
                        "broadcast by NumPy's rules and the result has their shape (a float when every keyword "
                        "is a number). The beams run in C++ on all cores (threads=N: N threads), without the "
                        "GIL. A refused beam raises dbsf.RefusedError naming its index (the exception's "
                        "`index`); with errors=\"nan\" its result is NaN instead.\n") +
            kBeamKeywordsDoc)
               .c_str());
}
