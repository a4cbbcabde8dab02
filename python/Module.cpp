// dbsf._dbsf: the calculator's operations for Python.
//
// The binding parses Python arguments and shows results; every number comes from app/ exactly as
// dbsf-cli gets it. The keywords are handed to app/ as numbers (BeamNumbers), resolved into a Beam
// by app/'s resolver, and the beam runs through app/'s operations (Session.h); refusals and
// data-file problems carry the command line's own messages. Tables loads the data once, by the program's folder
// search. central_bsf() takes each keyword as a scalar or an array, broadcasts them by NumPy's
// rules, and runs the beams in C++ on all cores without the GIL; each element is computed on its
// own, so the thread count never changes a number.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "Beam.h"
#include "BeamCalculation.h"
#include "BeamResults.h"
#include "WorkPool.h"
#include "NumberText.h"
#include "Session.h"
#ifdef DBSF_PYTHON_DOSE_REPORTS
#include "DoseReport.h"
#include "EventPhysics.h"
#include "ReportOptions.h"
#include "ReportSkinMap.h"
#include "ReportValues.h"
#endif

namespace py = pybind11;
using namespace pybind11::literals;

namespace dbsf::python {
namespace {

// Set by the package's __init__: where the command-line program stands, so that the data folder
// is searched as the program searches it.
std::string g_programPath;

py::handle g_dataError;
py::handle g_refusedError;

// ---- keywords ---------------------------------------------------------------------------------

// The beam keywords (kBeamInputs' Python keywords), in the order of the signature. A NaN in a
// keyword whose row says so means "not given" for the beam (so that one array can mix beams with
// and without, e.g., a measured HVL1).
constexpr std::size_t kKeywordCount = CountPlaced(&InputInfo::pythonPlace);
constexpr std::array<const InputInfo*, kKeywordCount> KeywordsInOrder() {
  std::array<const InputInfo*, kKeywordCount> out{};
  for (const InputInfo& info : kBeamInputs) {
    if (info.pythonPlace > 0) out[static_cast<std::size_t>(info.pythonPlace - 1)] = &info;
  }
  return out;
}
constexpr std::array<const InputInfo*, kKeywordCount> kKeywords = KeywordsInOrder();
constexpr std::size_t SlotOf(Input input) {
  for (std::size_t k = 0; k < kKeywords.size(); ++k) {
    if (kKeywords[k]->input == input) return k;
  }
  return kKeywords.size();
}
constexpr std::size_t kFieldSlot = SlotOf(Input::Field);
static_assert(kFieldSlot < kKeywordCount);
// The field's height, when the field is given as (width, height), takes one slot after the rest.
constexpr std::size_t kFieldHeightSlot = kKeywords.size();
constexpr std::size_t kSlotCount = kKeywords.size() + 1;

// The keyword's default as the signature shows it: the window's default as a number (a keyword
// whose NaN means "not given" defaults to None: added_al is then 1.0 mm unless hvl1 is given, and
// without fid and thickness the plausibility check is left out, as the command line does).
py::object DefaultOf(const InputInfo& keyword) {
  if (keyword.kind == InputKind::Waveform) return py::int_(std::stoi(DefaultText(keyword.input)));
  if (keyword.kind == InputKind::Box && !keyword.nanMeansAbsent) {
    return py::float_(ReadBoxNumber(InfoOf(keyword.box).defaultText));
  }
  return py::none();
}

// One beam's keyword values; `given` false where the keyword is None.
struct BeamValues {
  std::array<double, kSlotCount> value{};
  std::array<bool, kSlotCount> given{};
};

// The inputs of one beam as numbers, handed to app/ as they are; nullopt with `fault` for a value
// that is no number a setting can take (an infinity, or a NaN where NaN does not mean "not given").
std::optional<BeamNumbers> NumbersOf(const BeamValues& v, std::string& fault) {
  BeamNumbers numbers;
  for (std::size_t k = 0; k < kKeywords.size(); ++k) {
    const InputInfo& keyword = *kKeywords[k];
    const bool pair = keyword.input == Input::Field && v.given[kFieldHeightSlot];
    // A pair stands for "not given" only when both sides are NaN: one side alone is a field half given.
    if (pair && std::isnan(v.value[k]) != std::isnan(v.value[kFieldHeightSlot])) {
      fault = "field: (" + FullPrecision(v.value[k]) + ", " + FullPrecision(v.value[kFieldHeightSlot]) +
              ") has one side that is no number; give both sides, or nan for both";
      return std::nullopt;
    }
    if (!v.given[k] || (keyword.nanMeansAbsent && std::isnan(v.value[k]))) continue;
    for (const double value : {v.value[k], pair ? v.value[kFieldHeightSlot] : 0.0}) {
      if (!std::isfinite(value)) {
        fault = std::string(keyword.name) + ": " + (std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf") +
                " is not a finite number";
        return std::nullopt;
      }
    }
    const double value = v.value[k];
    if (keyword.input == Input::Field) {
      numbers.field = pair ? Field::Rectangle(value, v.value[kFieldHeightSlot]) : Field::Square(value);
    } else {
      numbers[keyword.input] = value;
    }
  }
  return numbers;
}

// The keyword objects of one call, in kKeywords order.
using KeywordObjects = std::array<py::object, kKeywords.size()>;

bool IsPythonNumber(const py::handle& o) {
  return (py::isinstance<py::float_>(o) || py::isinstance<py::int_>(o)) && !py::isinstance<py::bool_>(o);
}

double NumberOf(const char* name, const py::handle& o) {
  if (!py::isinstance<py::str>(o) && !py::isinstance<py::bytes>(o)) {
    try {
      return o.cast<double>();
    } catch (const py::cast_error&) {
    }
  }
  throw py::type_error(std::string(name) + " must be a number, not " + py::repr(o).cast<std::string>());
}

// A field given as (width, height).
bool IsFieldPair(const py::object& o) {
  if (!py::isinstance<py::tuple>(o)) return false;
  if (py::len(o) != 2) throw py::value_error("field must be a side or a (width, height) pair, in cm");
  return true;
}

// The keywords of a call on one beam; TypeError for a keyword that is not a number.
BeamValues ScalarValues(const KeywordObjects& objects) {
  BeamValues v;
  for (std::size_t k = 0; k < kKeywords.size(); ++k) {
    const py::object& o = objects[k];
    if (o.is_none()) continue;
    v.given[k] = true;
    if (k == kFieldSlot && IsFieldPair(o)) {
      const py::tuple pair = o.cast<py::tuple>();
      v.value[k] = NumberOf("field width", pair[0]);
      v.value[kFieldHeightSlot] = NumberOf("field height", pair[1]);
      v.given[kFieldHeightSlot] = true;
    } else {
      v.value[k] = NumberOf(kKeywords[k]->name, o);
    }
  }
  return v;
}

// Whether every keyword is a Python number (or None, or a pair of numbers for the field).
bool AllScalar(const KeywordObjects& objects) {
  for (std::size_t k = 0; k < kKeywords.size(); ++k) {
    const py::object& o = objects[k];
    if (o.is_none() || IsPythonNumber(o)) continue;
    if (k == kFieldSlot && py::isinstance<py::tuple>(o) && py::len(o) == 2) {
      const py::tuple pair = o.cast<py::tuple>();
      if (IsPythonNumber(pair[0]) && IsPythonNumber(pair[1])) continue;
    }
    return false;
  }
  return true;
}

// ---- the data ---------------------------------------------------------------------------------

[[noreturn]] void RaiseRefused(const std::string& message, py::object index = py::none()) {
  py::object error = g_refusedError(message);
  error.attr("index") = std::move(index);
  PyErr_SetObject(g_refusedError.ptr(), error.ptr());
  throw py::error_already_set();
}

class Tables {
 public:
  explicit Tables(const py::object& dataDir) {
    std::string dataDirectory;
    if (!dataDir.is_none()) {
      dataDirectory = py::str(py::module_::import("os").attr("fspath")(dataDir)).cast<std::string>();
      if (dataDirectory.empty()) throw py::value_error("data_dir must name a folder (None: the program's search)");
    }
    // app/'s loading, the command line's too: the message is the one dbsf-cli prints before its exit 2.
    if (const Status s = LoadSession(dataDirectory, g_programPath, kDefaultBsfMethod, m_session); !s.ok()) {
      PyErr_SetString(g_dataError.ptr(), s.message.c_str());
      throw py::error_already_set();
    }
  }

  const Session& session() const { return m_session; }
  std::string DataDirectory() const { return m_session.DirectoryName(); }
  bool HasAirCoefficients() const { return m_session.air.has_value(); }

 private:
  Session m_session;
};

// The beam of `values`; ValueError (the resolver's message) for numbers that make no beam.
std::optional<Beam> ResolveOrFault(const BeamValues& values, std::string& fault) {
  const auto numbers = NumbersOf(values, fault);
  if (!numbers) return std::nullopt;
  const BeamResolution resolved = ResolveBeamNumbers(*numbers);
  if (!resolved.ok()) {
    fault = resolved.error;
    return std::nullopt;
  }
  return resolved.beam;
}

Beam ResolveOrRaise(const BeamValues& values) {
  std::string fault;
  auto beam = ResolveOrFault(values, fault);
  if (!beam) throw py::value_error(fault);
  return *beam;
}

// ---- results ----------------------------------------------------------------------------------

// Every result of one beam that Python has: BeamResults()' rows with a Python place, in that order.
struct BeamResult {
  std::vector<py::object> values;
};

const std::vector<const ResultInfo*>& PythonResults() {
  static const std::vector<const ResultInfo*> rows = ResultsInPlaceOrder(&ResultInfo::pythonPlace);
  return rows;
}

py::object PythonOf(const ResultValue& v) {
  switch (v.kind) {
    case ResultValue::Kind::Absent:
    case ResultValue::Kind::Null: return py::none();
    case ResultValue::Kind::Number: return py::float_(v.number);
    case ResultValue::Kind::Integer: return py::int_(v.integer);
    case ResultValue::Kind::Flag: return py::bool_(v.flag);
    case ResultValue::Kind::Text: return py::str(v.text);
    case ResultValue::Kind::Numbers: {
      py::array_t<double> out(static_cast<py::ssize_t>(v.numbers.size()));
      std::copy(v.numbers.begin(), v.numbers.end(), out.mutable_data());
      return out;
    }
    case ResultValue::Kind::Object: {
      py::dict d;
      for (const auto& [key, member] : v.members) d[py::str(key)] = PythonOf(member);
      return d;
    }
  }
  return py::none();
}

// Every result as a dict, the pickled state and the package's mapping view: the keys of the JSON.
py::dict ToDict(const BeamResult& r) {
  py::dict d;
  const auto& rows = PythonResults();
  for (std::size_t i = 0; i < rows.size(); ++i) d[rows[i]->key] = r.values[i];
  return d;
}

// The result a pickled dict describes; a dict without every field (another version's) is refused.
BeamResult FromDict(const py::dict& d) {
  BeamResult r;
  for (const ResultInfo* info : PythonResults()) {
    if (!d.contains(info->key)) throw py::value_error(std::string("a BeamResult's state has no \"") + info->key + "\"");
    r.values.push_back(d[info->key]);
  }
  return r;
}

BeamResult ResultOf(const Session& session, const BeamReport& report) {
  const BeamTexts noTexts;  // Python's beams come as numbers; no Python result shows a text as typed
  const ResultSource source{session, report, noTexts, std::nullopt};
  BeamResult r;
  for (const ResultInfo* info : PythonResults()) r.values.push_back(PythonOf(info->value(source)));
  return r;
}

struct DistributionResult {
  py::object rel_bsf_map;
  double central_bsf = 0;
  std::string field_shape;
  double field_width_cm = 0, field_height_cm = 0;
  std::string map_method;
};

// ---- one beam ---------------------------------------------------------------------------------

// The BSF method of a keyword, as --bsf-method reads it; ValueError with its message otherwise.
BsfMethod BsfMethodOrRaise(const std::string& name) {
  const std::optional<BsfMethod> method = BsfMethodByName(name);
  if (!method)
    throw py::value_error("bsf_method takes \"design\" or \"point-source\", not " +
                          py::repr(py::str(name)).cast<std::string>());
  return *method;
}

// The dose medium of a keyword, as --medium reads it; ValueError with its message otherwise.
DoseMedium DoseMediumOrRaise(const std::string& name) {
  const std::optional<DoseMedium> medium = DoseMediumByName(name);
  if (!medium)
    throw py::value_error("medium takes " + DoseMediumChoices() + ", not " + py::repr(py::str(name)).cast<std::string>());
  return *medium;
}

BeamResult BeamOf(const Tables& tables, const KeywordObjects& objects, const std::string& bsfMethod,
                  const std::string& mediumName) {
  const Beam beam = ResolveOrRaise(ScalarValues(objects));
  const BsfMethod method = BsfMethodOrRaise(bsfMethod);
  const DoseMedium medium = DoseMediumOrRaise(mediumName);
  CaseResult result;
  {
    py::gil_scoped_release release;
    result = RunCase(tables.session(), beam, method, medium);
  }
  if (!result.ok()) RaiseRefused("input refused: " + result.error);
  return ResultOf(tables.session(), result.report);
}

DistributionResult DistributionOf(const Tables& tables, const KeywordObjects& objects, const std::string& mapMethod) {
  const std::optional<MapMethod> method = MapMethodByName(mapMethod);
  if (!method) throw py::value_error("map_method takes \"design\" or \"exact\", not " + py::repr(py::str(mapMethod)).cast<std::string>());
  const Beam beam = ResolveOrRaise(ScalarValues(objects));
  const Session& session = tables.session();
  BeamCalculation calculation;
  auto map = std::make_unique<RelBsfMapArray>();
  std::string refused;
  {
    py::gil_scoped_release release;
    Outcome outcome = CalculateBeam(beam, session.tables, session.Air(), calculation);
    if (outcome.ok()) outcome = ComputeBeamDistribution(calculation, session.tables, *map, {}, *method);
    if (!outcome.ok()) refused = RefusalText(outcome, session);
  }
  if (!refused.empty()) RaiseRefused("input refused: " + refused);
  DistributionResult r;
  py::array_t<double> array({kMapSize, kMapSize});
  auto m = array.mutable_unchecked<2>();
  for (int i = 0; i < kMapSize; ++i) {
    for (int j = 0; j < kMapSize; ++j) m(i, j) = (*map)[i][j];
  }
  r.rel_bsf_map = std::move(array);
  r.central_bsf = calculation.Central.CentralBsf;
  r.field_shape = FieldShapeName(calculation.beam.field);
  r.field_width_cm = calculation.beam.field.width_cm;
  r.field_height_cm = calculation.beam.field.height_cm;
  r.map_method = MapMethodName(*method);
  return r;
}

// The beam-centre BSF of one resolved beam, or the CLI's refusal text.
double CentralBsfOf(const Session& session, const Beam& beam, std::string& refused) {
  BeamCalculation calculation;
  const Outcome outcome = CalculateBeam(beam, session.tables, session.Air(), calculation);
  if (!outcome.ok()) {
    refused = "input refused: " + RefusalText(outcome, session);
    return std::numeric_limits<double>::quiet_NaN();
  }
  return calculation.Central.CentralBsf;
}

// ---- many beams -------------------------------------------------------------------------------

// More threads than any machine has cores: a larger request is a mistake, and thousands of
// threads that cannot all be created would only be fallen back from.
constexpr long long kMaximumThreads = 4096;

// The threads of an array call: `threads` if given (an integer from 1 to kMaximumThreads, NumPy's
// included; not a bool), else one per core.
unsigned ThreadCount(const py::object& threads) {
  if (threads.is_none()) {
    return static_cast<unsigned>(std::clamp<long long>(std::thread::hardware_concurrency(), 1, kMaximumThreads));
  }
  const std::string range = "threads must be an integer from 1 to " + std::to_string(kMaximumThreads) +
                            " (None: one per core)";
  if (PyBool_Check(threads.ptr()) || !PyIndex_Check(threads.ptr())) {
    throw py::type_error(range + ", not " + std::string(py::str(py::type::of(threads).attr("__name__"))));
  }
  const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(threads.ptr()));
  if (!index) throw py::error_already_set();
  int overflow = 0;
  const long long wanted = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow != 0 || wanted < 1 || wanted > kMaximumThreads) {
    throw py::value_error(range + ", not " + std::string(py::str(index)));
  }
  return static_cast<unsigned>(wanted);
}

// Runs body(n) for n = 0 .. count - 1 on up to `threadCount` threads of the shared pool rules
// (ParallelFor) without the GIL. A body returning false ends its thread, and no chunk above
// `stopAbove` is begun, so every element below a fault has run when this returns. Every 0.1 s the
// calling thread takes the GIL and checks for signals: Ctrl-C stops the workers and raises
// KeyboardInterrupt. Where the system gives fewer threads, those it gives share the work; with
// none, this thread does it all (and Ctrl-C waits for the end).
template <class Body>
void RunInParallel(std::size_t count, unsigned threadCount, const std::atomic<std::size_t>& stopAbove, Body body) {
  bool interrupted = false;
  {
    py::gil_scoped_release release;
    ParallelControl control;
    control.stopAbove = &stopAbove;
    control.keepGoing = [&] {
      py::gil_scoped_acquire acquire;
      interrupted = PyErr_CheckSignals() != 0;
      return !interrupted;
    };
    ParallelFor(count, threadCount, std::function<bool(std::size_t)>(body), control);
  }
  if (interrupted) throw py::error_already_set();
}

// One keyword as a float64 view broadcast to the result's shape.
struct Operand {
  std::size_t slot = 0;
  py::array view;  // keeps the data alive
  const char* data = nullptr;
  std::vector<py::ssize_t> strides;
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

py::object CentralBsfMany(const Tables& tables, const KeywordObjects& objects, const std::string& errors,
                          const py::object& threads) {
  if (errors != "raise" && errors != "nan") {
    throw py::value_error("errors must be \"raise\" or \"nan\", not \"" + errors + "\"");
  }
  const bool nanOnRefusal = errors == "nan";
  const Session& session = tables.session();

  if (AllScalar(objects)) {
    // One beam given as Python numbers: no arrays, no threads.
    const Beam beam = ResolveOrRaise(ScalarValues(objects));
    std::string refused;
    double bsf = 0;
    {
      py::gil_scoped_release release;
      bsf = CentralBsfOf(session, beam, refused);
    }
    if (!refused.empty() && !nanOnRefusal) RaiseRefused(refused);
    return py::float_(bsf);
  }

  // The keywords that are given, as float64 arrays.
  py::module_ np = py::module_::import("numpy");
  std::vector<Operand> operands;
  const auto add = [&](std::size_t slot, const char* name, const py::handle& value) {
    Operand operand;
    operand.slot = slot;
    // Only real numbers, as beam() takes them: NumPy would read the text "80" as 80 and drop the
    // imaginary part of a complex number.
    try {
      const py::object raw = np.attr("asarray")(value);
      const std::string kind = py::str(raw.attr("dtype").attr("kind"));
      if (kind != "b" && kind != "i" && kind != "u" && kind != "f") throw py::type_error("");
      operand.view = np.attr("asarray")(raw, "dtype"_a = "float64");
    } catch (const std::exception&) {
      throw py::type_error(std::string(name) + " must be a real number or an array of real numbers, not " +
                           std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    operands.push_back(std::move(operand));
  };
  for (std::size_t k = 0; k < kKeywords.size(); ++k) {
    const py::object& o = objects[k];
    if (o.is_none()) continue;
    if (k == kFieldSlot && IsFieldPair(o)) {
      add(k, "field width", o.cast<py::tuple>()[0]);
      add(kFieldHeightSlot, "field height", o.cast<py::tuple>()[1]);
    } else {
      add(k, kKeywords[k]->name, o);
    }
  }
  py::tuple shapes(operands.size());
  for (std::size_t k = 0; k < operands.size(); ++k) shapes[k] = operands[k].view.attr("shape");
  py::tuple shapeTuple;
  try {
    shapeTuple = np.attr("broadcast_shapes")(*shapes);
  } catch (const py::error_already_set&) {
    std::string text = "the keywords' shapes do not broadcast together:";
    for (std::size_t k = 0; k < operands.size(); ++k) {
      const std::size_t slot = operands[k].slot;
      const char* name = slot == kFieldHeightSlot ? "field height" : kKeywords[slot]->name;
      text += std::string(k ? ", " : " ") + name + " " + py::str(shapes[k]).cast<std::string>();
    }
    throw py::value_error(text);
  }
  std::vector<py::ssize_t> shape;
  for (auto extent : shapeTuple) shape.push_back(extent.cast<py::ssize_t>());
  std::size_t count = 1;
  for (auto extent : shape) count *= static_cast<std::size_t>(extent);
  for (Operand& operand : operands) {
    operand.view = np.attr("broadcast_to")(operand.view, shapeTuple);
    operand.data = static_cast<const char*>(operand.view.data());
    for (std::size_t d = 0; d < shape.size(); ++d) operand.strides.push_back(operand.view.strides(static_cast<py::ssize_t>(d)));
  }

  py::array_t<double> result(shape);
  double* out = result.mutable_data();

  struct Fault {
    std::size_t index = std::numeric_limits<std::size_t>::max();
    std::string message;
    bool usage = false;  // the texts cannot be read: ValueError, whatever `errors` says
  };
  std::mutex faultMutex;
  Fault fault;
  std::atomic<std::size_t> firstFault{std::numeric_limits<std::size_t>::max()};

  RunInParallel(count, ThreadCount(threads), firstFault, [&](std::size_t n) {
    // The element's offset in each operand, from its multi-index.
    BeamValues values;
    std::array<std::size_t, 64> index{};
    std::size_t rest = n;
    for (std::size_t d = shape.size(); d-- > 0;) {
      index[d] = rest % static_cast<std::size_t>(shape[d]);
      rest /= static_cast<std::size_t>(shape[d]);
    }
    for (const Operand& operand : operands) {
      py::ssize_t offset = 0;
      for (std::size_t d = 0; d < shape.size(); ++d) offset += static_cast<py::ssize_t>(index[d]) * operand.strides[d];
      values.value[operand.slot] = *reinterpret_cast<const double*>(operand.data + offset);
      values.given[operand.slot] = true;
    }
    std::string problem;
    bool usage = false;
    if (const auto beam = ResolveOrFault(values, problem)) {
      out[n] = CentralBsfOf(session, *beam, problem);
    } else {
      usage = true;
    }
    if (problem.empty() || (nanOnRefusal && !usage)) {
      if (!problem.empty()) out[n] = std::numeric_limits<double>::quiet_NaN();
      return true;
    }
    std::lock_guard lock(faultMutex);
    if (n < fault.index) fault = Fault{n, problem, usage};
    firstFault.store(fault.index);
    return false;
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

// ---- dose reports -----------------------------------------------------------------------------

#ifdef DBSF_PYTHON_DOSE_REPORTS
// The map's arrays: (dose_gy, column_cm, y_cm, x_cm, z_cm), rows along y; each row's y is its first
// point's.
py::tuple SkinMapArrays(const skin::SkinMap& m) {
  const auto rows = static_cast<py::ssize_t>(m.Rows()), columns = static_cast<py::ssize_t>(m.Columns());
  py::array_t<double> dose({rows, columns}), x({rows, columns}), z({rows, columns}), column(columns), y(rows);
  double *d = dose.mutable_data(), *px = x.mutable_data(), *pz = z.mutable_data();
  for (std::size_t i = 0; i < m.dose_Gy.size(); ++i) {
    d[i] = m.dose_Gy[i];
    px[i] = m.position[i].x;
    pz[i] = m.position[i].z;
  }
  std::copy(m.column_cm.begin(), m.column_cm.end(), column.mutable_data());
  for (py::ssize_t r = 0; r < rows; ++r) y.mutable_data()[r] = m.position[static_cast<std::size_t>(r * columns)].y;
  return py::make_tuple(dose, column, y, x, z);
}

// A text of the reports (a file name, a device's name, a reason) as Python's str: a byte that is not
// UTF-8 becomes U+FFFD, a maximal broken sequence at a time, as the program's JSON writer does.
py::object TextOf(const std::string& text) {
  PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  if (!decoded) throw py::error_already_set();  // out of memory
  return py::reinterpret_steal<py::object>(decoded);
}

// The report's values as Python objects: numbers as json.loads reads the program's JSON (a whole
// number up to 2^53 an int, others a float), texts as str, lists, dicts in the values' order.
py::object PythonOf(const rdsr::Value& v) {
  using K = rdsr::Value::Kind;
  switch (v.kind) {
    case K::Null: return py::none();
    case K::Integer: return py::int_(v.integer);
    case K::Number:
      if (const auto whole = ExactInteger(v.number)) return py::int_(*whole);
      return py::float_(v.number);
    case K::Text: return TextOf(v.text);
    case K::List: {
      py::list list;
      for (const rdsr::Value& item : v.items) list.append(PythonOf(item));
      return list;
    }
    case K::Object: {
      py::dict dict;
      for (const auto& [key, item] : v.fields) dict[py::str(key)] = PythonOf(item);
      return dict;
    }
  }
  return py::none();
}

// One setting as the package hands it: its keyword, the value given (a number, a name or a text),
// and the value as a message shows it (repr of a float, str of an int, the text itself).
struct ReportSetting {
  std::string name;
  py::object value;
  std::string shown;
};

bool IsNumber(const py::handle& value) {
  return !PyBool_Check(value.ptr()) && (py::isinstance<py::float_>(value) || py::isinstance<py::int_>(value));
}

// A Python number as a double (an int too large for one: infinite).
double NumberOf(const py::handle& value) {
  const double number = PyFloat_AsDouble(value.ptr());
  if (PyErr_Occurred()) {
    PyErr_Clear();
    return std::numeric_limits<double>::infinity();
  }
  return number;
}

// The setting as rdsr takes it: a Python number as the number it is (a waveform only as an int: 2.0
// is no waveform), a default field's side or sides as numbers; anything else as its text.
rdsr::SettingInput InputOf(const ReportSetting& s) {
  rdsr::SettingInput in;
  in.shown = s.shown;
  if (s.name == "default_field") {
    if (IsNumber(s.value)) {
      in.sides = {NumberOf(s.value)};
    } else if (py::isinstance<py::tuple>(s.value)) {
      const auto sides = py::reinterpret_borrow<py::tuple>(s.value);
      if (!sides.empty() && std::all_of(sides.begin(), sides.end(), [](const py::handle& v) { return IsNumber(v); })) {
        for (const py::handle side : sides) in.sides.push_back(NumberOf(side));
      }
    }
  } else if (IsNumber(s.value) && (s.name != "waveform" || py::isinstance<py::int_>(s.value))) {
    in.number = NumberOf(s.value);
  }
  return in;
}

// The reports of `paths` with these settings, on these tables: (reports, settings, error). Each
// report a dict of rdsr::ReportValue (with its skin_map summary and the map's arrays under
// "_skin_map_arrays" when skinMap), settings the dict every report shares; error the message of the
// first file that is not a readable dose report (the reports before it are given), else None.
// ValueError for a refused setting or device settings file, with the dose-report mode's message.
py::tuple ReadDoseReports(const Tables& tables, const std::vector<std::string>& paths,
                          const std::vector<std::tuple<std::string, py::object, std::string>>& given, bool skinMap) {
  std::vector<ReportSetting> settingsGiven;
  for (const auto& [name, value, shown] : given) settingsGiven.push_back({name, value, shown});
  // A NUL would end the file name where the system reads it: "a\0b.dcm" would open "a".
  std::vector<const std::string*> texts;
  for (const ReportSetting& s : settingsGiven) texts.push_back(&s.shown);
  for (const std::string& path : paths) texts.push_back(&path);
  for (const std::string* text : texts) {
    if (text->find('\0') != std::string::npos) {
      throw py::value_error("\"" + EscapedText(*text, kWholeText) + "\": a file name or setting cannot hold a NUL");
    }
  }
  // In the order given, in the words of the dose-report mode's options; the first refusal is the message.
  rdsr::ReportOptions options;
  for (const ReportSetting& s : settingsGiven) {
    std::string option = "--" + s.name;
    std::replace(option.begin(), option.end(), '_', '-');
    if (rdsr::SettingProblem p = rdsr::SetReportSetting(options, s.name, option, InputOf(s)); !p.ok()) {
      throw py::value_error(p.text);
    }
  }
  if (std::string problem = rdsr::SettleSkinPlane(options); !problem.empty()) throw py::value_error(problem);
  rdsr::DoseReportSettings settings = rdsr::SettingsFrom(options);
  if (!options.deviceSettingsFile.empty()) {
    const rdsr::DeviceSettingsFile devices = rdsr::ReadDeviceSettings(options.deviceSettingsFile);
    if (!devices.ok()) throw py::value_error("device settings: " + EscapedText(devices.error, kWholeText));
    settings.devices = devices.entries;
  }
  const Session& session = tables.session();
  const rdsr::BeamCalculator calculator =
      rdsr::CalculatorOver(session.tables, session.Air(), session.PointSource(), options.bsfMethod, options.medium);
  const py::object settingsDict = PythonOf(rdsr::SettingsValue(settings));
  py::list reports;
  for (const std::string& path : paths) {
    bool interrupted = false;
    std::string error;
    std::optional<rdsr::ReportResult> result;
    std::optional<rdsr::ReportSkinMap> map;
    {
      py::gil_scoped_release release;
      // Asked on this thread while the reader reads on its own (see rdsr::KeepGoing): Ctrl-C stops the
      // read at its next check and raises KeyboardInterrupt.
      const rdsr::KeepGoing keepGoing = [&] {
        py::gil_scoped_acquire acquire;
        interrupted = PyErr_CheckSignals() != 0;
        return !interrupted;
      };
      rdsr::ReadResult read = rdsr::ReadDoseReport(path, keepGoing);
      if (read.ok() && !read.stopped) {
        rdsr::CalculationRequest request;
        request.calculation = skinMap;  // the map weighs each event by its calculation
        result = rdsr::ComputeReportThroughTable(std::move(*read.report), settings, calculator, request,
                                                 options.skinMap, &session.tables, session.Air());
        if (keepGoing()) {
          if (skinMap) map = rdsr::SkinMapOfReport(*result, settings, options.skinMap, session.tables, session.Air());
        }
      } else if (!read.stopped) {
        error = read.error;
      }
    }
    if (interrupted) throw py::error_already_set();
    if (!result) return py::make_tuple(reports, settingsDict, TextOf(error));
    std::optional<rdsr::Value> mapValue;
    if (map) mapValue = rdsr::SkinMapValue(*map);
    py::dict report = PythonOf(rdsr::ReportValue(*result, settings, mapValue ? &*mapValue : nullptr));
    report["settings"] = settingsDict;
    if (map) report["_skin_map_arrays"] = SkinMapArrays(map->map);
    reports.append(std::move(report));
  }
  return py::make_tuple(reports, settingsDict, py::none());
}
#endif

// ---- the methods with the beam keywords --------------------------------------------------------

// The keywords' part of the docstring: one line a keyword from its row, and which NaN means "not
// given".
std::string BeamKeywordsDoc() {
  constexpr std::size_t kTextColumn = 17;
  std::string doc = "\nKeywords (keyword-only), in the units of dbsf-cli's options, as typed into the calculator's window:\n";
  std::vector<std::string> nanAbsent;
  for (const InputInfo* keyword : kKeywords) {
    std::string line = std::string("    ") + keyword->name;
    line.resize(std::max(kTextColumn, line.size() + 1), ' ');
    std::string text = keyword->pythonHelp;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      text.insert(at + 1, kTextColumn, ' ');
    }
    doc += line + text + "\n";
    if (keyword->nanMeansAbsent) nanAbsent.push_back(keyword->name);
  }
  std::string names;
  for (std::size_t k = 0; k < nanAbsent.size(); ++k) {
    names += (k == 0 ? "" : k + 1 == nanAbsent.size() ? " or " : ", ") + nanAbsent[k];
  }
  return doc + "Values go through the CLI's rules: a keyword is read as its option's text would be. A NaN in\n" + names +
         " means \"not given\" (as None\ndoes).\n";
}

// pybind11 shows a function's own parameters as the method's signature, so each method takes the
// keywords one by one: f(tables, their objects, extra...) as a function of the tables, each
// keyword, then the `Extra` arguments.
template <std::size_t>
using KeywordParameter = const py::object&;
template <class... Extra, class F, std::size_t... K>
auto TakingEachKeyword(F f, std::index_sequence<K...>) {
  return [f](const Tables& t, KeywordParameter<K>... keywords, Extra... extra) {
    return f(t, KeywordObjects{keywords...}, extra...);
  };
}

// Defines `name` on `cls` with the beam keywords (their defaults in the signature), then `extra`
// arguments, and the docstring.
template <class... Args, class Class, class Func, class... ExtraArgs, std::size_t... K>
void DefWithBeamKeywords(Class& cls, const char* name, Func f, const std::string& doc, std::index_sequence<K...> keys,
                         const ExtraArgs&... extra) {
  cls.def(name, TakingEachKeyword<Args...>(f, keys), py::kw_only(),
          (py::arg(kKeywords[K]->name) = DefaultOf(*kKeywords[K]))..., extra..., (doc + BeamKeywordsDoc()).c_str());
}

constexpr auto kEachKeyword = std::make_index_sequence<kKeywordCount>();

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

  py::list keywordNames;
  for (const dbsf::InputInfo* keyword : kKeywords) keywordNames.append(keyword->name);
  m.attr("_beam_keywords") = py::tuple(keywordNames);  // the beam methods' keywords, in their order
  m.def(
      "_result_columns",
      [] {
        py::list columns;
        for (const dbsf::ResultInfo* info : dbsf::ResultsInPlaceOrder(&dbsf::ResultInfo::framePlace)) {
          const char* type = info->type == dbsf::ResultType::Text ? "text" : info->type == dbsf::ResultType::Flag ? "flag" : "number";
          columns.append(py::make_tuple(info->key, type));
        }
        return py::tuple(columns);
      },
      "The columns of Tables.beams' results, each (name, \"number\" | \"text\" | \"flag\"), in their order.");
  m.def("_set_program_path", [](std::string path) { g_programPath = std::move(path); },
        "Where the command-line program stands; the data folder is searched from it.");

  py::class_<BeamResult> beamResult(m, "BeamResult", "Every result of one beam's calculation (the keys of dbsf-cli --json).");
  for (std::size_t i = 0; i < PythonResults().size(); ++i) {
    const dbsf::ResultInfo& info = *PythonResults()[i];
    beamResult.def_property_readonly(info.key, [i](const BeamResult& r) { return r.values[i]; }, info.doc);
  }
  beamResult
      .def("to_dict", &ToDict,
           "Every result as a dict under the keys of dbsf-cli --json (arrays as NumPy arrays); "
           "pandas.DataFrame([r.to_dict() for r in results]) makes a table of them.")
      .def(py::pickle([](const BeamResult& r) { return ToDict(r); }, [](const py::dict& d) { return FromDict(d); }));

  py::class_<DistributionResult>(m, "DistributionResult", "The BSF distribution over the field of one beam.")
      .def_readonly("rel_bsf_map", &DistributionResult::rel_bsf_map,
                    "201 x 201 array [x, y], x and y in mm from the beam axis (one quadrant): the BSF in percent "
                    "of the field centre; 0 beyond the field's half sides. dbsf-cli --map writes the same.")
      .def_readonly("central_bsf", &DistributionResult::central_bsf, "The BSF at the field centre (the 100 %).")
      .def_readonly("field_shape", &DistributionResult::field_shape, "\"square\" or \"rectangle\".")
      .def_readonly("field_width_cm", &DistributionResult::field_width_cm, "Field width (along x).")
      .def_readonly("field_height_cm", &DistributionResult::field_height_cm, "Field height (along y).")
      .def_readonly("map_method", &DistributionResult::map_method, "\"design\" or \"exact\": the map computed.");

  py::class_<Tables> tables(m, "Tables", "The data tables, loaded once; every computation runs on them.");
  tables
      .def(py::init<const py::object&>(), py::arg("data_dir") = py::none(),
           "Loads the data from data_dir or, when None, from the folder dbsf-cli itself uses (the current "
           "folder if it holds both tables, else the data shipped with dbsf). Raises dbsf.DataError with the "
           "CLI's message.")
      .def_property_readonly("data_directory", &Tables::DataDirectory, "The folder the data were read from.")
      .def_property_readonly("has_air_coefficients", &Tables::HasAirCoefficients,
                             "Whether MuEn-Air.dat was there (half-value layers, skin dose, hvl1).");
  DefWithBeamKeywords<const std::string&, const std::string&>(
      tables, "beam", &BeamOf,
      "One beam: every result of dbsf-cli --json, as a BeamResult. Raises dbsf.RefusedError with the CLI's "
      "message when the calculator refuses the beam, ValueError for values the CLI would not read. "
      "bsf_method (as --bsf-method): \"point-source\" (default) or \"design\", the BSF of the skin dose and "
      "the entrance-surface air kerma; where the point-source BSF is absent the design's is used and "
      "bsf_method_fallback says why. medium (as --medium): \"skin-icrp\" (default, the window's skin), "
      "\"skin-icru46\", \"tissue-icru44\" or \"water\", the medium of skin_air_muen_ratio and the skin dose.\n",
      kEachKeyword, py::arg("bsf_method") = "point-source", py::arg("medium") = "skin-icrp");
  DefWithBeamKeywords<const std::string&>(
      tables, "distribution", &DistributionOf,
      "The BSF distribution over the field of one beam (dbsf-cli --map), as a DistributionResult. "
      "map_method=\"design\" (the window's map) or \"exact\" (dbsf-cli --map-method exact: each ring's share "
      "of the field by area, no 1 cm clamp at the edges). Raises dbsf.RefusedError like beam() (and for a "
      "circular field).\n",
      kEachKeyword, py::arg("map_method") = "design");
  DefWithBeamKeywords<const std::string&, const py::object&>(
      tables, "central_bsf", &CentralBsfMany,
      "The beam-axis BSF of many beams. Each keyword is a number or an array (field: a side, an array of "
      "sides, or a (width, height) pair of either); the arrays broadcast by NumPy's rules and the result has "
      "their shape (a float when every keyword is a number). The beams run in C++ on all cores "
      "(threads=N: N threads) without the GIL; the result does not depend on the thread count. A refused beam "
      "raises dbsf.RefusedError naming its index (the exception's `index`, the first refused in C order); "
      "with errors=\"nan\" its result is NaN instead. A NaN that means \"not given\" (below) lets one "
      "array mix beams with and without, e.g., a measured HVL1.\n",
      kEachKeyword, py::arg("errors") = "raise", py::arg("threads") = py::none());
#ifdef DBSF_PYTHON_DOSE_REPORTS
  tables.def("_read_dose_reports", &ReadDoseReports, py::arg("paths"), py::arg("settings"), py::arg("skin_map"),
             "The dose reports of paths with the settings [(keyword, value, value as shown)]: (reports, settings, "
             "error); see dbsf.read_dose_report.");
#endif
}
