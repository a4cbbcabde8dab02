#include "Session.h"

#include <pthread.h>
#include <sched.h>

#include <filesystem>
#include <exception>
#include <functional>
#include <utility>

namespace dbsf {

namespace {

// The folder's files but the point-source table, in the order their problems are reported: the
// parallel-beam table and the coefficients, the air file, and the air file's probe of the window's
// default beam.
Status LoadTablesAndAir(Session& session) {
  if (Status s = LoadDataTables(session.dataDirectory, session.tables); !s.ok()) {
    return Status{"data file problem: " + s.message};
  }
  if (Status s = LoadAirCoefficients(session.dataDirectory, session.air); !s.ok()) {
    return Status{"data file problem: " + s.message};
  }
  // An air file that reads but gives no half-value layer or skin-to-air ratio for the window's
  // default beam (coefficients so large that the air kerma overflows, say) is as unusable as one
  // that does not read, in every mode alike.
  if (session.air) {
    BeamReport probe;
    if (EvaluateBeam(DefaultBeam(), session.tables, session.Air(), probe).ok() &&
        (!probe.quality || !probe.skinDose.SkinAirMuEnRatio)) {
      const std::string path = session.dataDirectory.empty()
                                   ? std::string(kAirCoefficientFileName)
                                   : (std::filesystem::path(session.dataDirectory) / kAirCoefficientFileName).string();
      return Status{"data file problem: \"" + path +
                    "\": the air coefficients give no half-value layer or skin-to-air ratio for the default beam (75 "
                    "kV, 2.5 + 1.0 mm Al); they must be mu_en/rho of air in cm2/g"};
    }
  }
  return {};
}

// `work` on a thread of its own beside the caller's, where this process may run on more than one
// core; otherwise, or where the system gives no thread, on the caller's thread at Wait().
//
// The thread is started on another core than the caller's: a scheduler may queue a new thread on
// its creator's core until the creator blocks (some virtual machines' schedulers pack threads so),
// and this work is over in a millisecond. Once running, it may run on any core the process may.
class Beside {
 public:
  explicit Beside(std::function<void()> work) : m_work(std::move(work)) {
    CPU_ZERO(&m_allowed);
    const int here = sched_getcpu();
    if (sched_getaffinity(0, sizeof m_allowed, &m_allowed) != 0 || CPU_COUNT(&m_allowed) < 2 || here < 0) return;
    cpu_set_t elsewhere = m_allowed;
    CPU_CLR(here, &elsewhere);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    if (CPU_COUNT(&elsewhere) > 0) pthread_attr_setaffinity_np(&attributes, sizeof elsewhere, &elsewhere);
    m_started = pthread_create(&m_thread, &attributes, &Beside::Run, this) == 0;
    pthread_attr_destroy(&attributes);
  }
  ~Beside() {
    // Only on the way out of an exception thrown before Wait(): the thread must not outlive what
    // its work refers to, and a second exception cannot be thrown.
    if (m_started) pthread_join(m_thread, nullptr);
  }
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;

  bool Running() const { return m_started; }

  // Once the work is done; what it threw is thrown here, as if it had run here.
  void Wait() {
    if (m_started) {
      pthread_join(m_thread, nullptr);
      m_started = false;
    } else if (m_work) {
      m_work();
    }
    m_work = nullptr;
    if (std::exception_ptr thrown = std::exchange(m_thrown, nullptr)) std::rethrow_exception(thrown);
  }

 private:
  static void* Run(void* self) {
    auto& beside = *static_cast<Beside*>(self);
    sched_setaffinity(0, sizeof beside.m_allowed, &beside.m_allowed);
    try {
      beside.m_work();
    } catch (...) {
      beside.m_thrown = std::current_exception();
    }
    return nullptr;
  }

  std::function<void()> m_work;
  std::exception_ptr m_thrown;
  cpu_set_t m_allowed;
  pthread_t m_thread{};
  bool m_started = false;
};

}  // namespace

Status LoadSession(const std::string& dataDirectory, const std::string& programPath, BsfMethod method,
                   Session& session) {
  session.dataDirectory = FindDataDirectory(dataDirectory, programPath);
  // The point-source file, by far the largest, is read on this thread while the other files are
  // read beside it. Its checks against the parallel table wait for that table, and its problems are
  // reported only when the other files have none, as when the files are read one after the other.
  // On one core the files are read one after the other as they always were, the point-source file
  // not at all when another is broken.
  Status tablesAndAir;
  Beside others([&] { tablesAndAir = LoadTablesAndAir(session); });
  const bool beside = others.Running();
  PointSourceRead pointSource;
  if (beside) pointSource = ReadPointSourceFolder(session.dataDirectory);
  others.Wait();
  if (!tablesAndAir.ok()) return tablesAndAir;
  if (!beside) pointSource = ReadPointSourceFolder(session.dataDirectory);
  if (Status s = FinishPointSourceFolder(std::move(pointSource), &session.tables, session.pointSource); !s.ok()) {
    return Status{"data file problem: " + s.message};
  }
  session.bsfMethod = method;
  return {};
}

std::string OptionName(std::string_view inputName) {
  std::string name(inputName);
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  return name;
}

std::string RefusalOptions(const Outcome& outcome) {
  if (outcome.boxes.size() > 1) {
    std::string options;
    for (Box box : outcome.boxes) options += (options.empty() ? "--" : ", --") + OptionName(InfoOf(box).cliName);
    return " (" + options + ")";
  }
  if (outcome.box) return " (--" + OptionName(InfoOf(*outcome.box).cliName) + ")";
  if (!outcome.input.empty()) return " (--" + OptionName(outcome.input) + ")";
  return "";
}

// The refusal's message with the option to correct.
std::string RefusalText(const Outcome& outcome, const Session& session) {
  std::string text = outcome.message;
  if (outcome.refusal == Refusal::NoAirCoefficients) text += " (data folder \"" + session.DirectoryName() + "\")";
  return text + RefusalOptions(outcome);
}

CaseResult RunCase(const Session& session, const Beam& beam) {
  return RunCase(session, beam, beam.bsfMethod.value_or(session.bsfMethod), beam.medium.value_or(session.medium));
}

CaseResult RunCase(const Session& session, const Beam& beam, BsfMethod method, DoseMedium medium) {
  CaseResult result;
  result.outcome =
      EvaluateBeam(beam, session.tables, session.Air(), result.report, session.PointSource(), method, medium);
  if (!result.outcome.ok()) result.error = RefusalText(result.outcome, session);
  return result;
}

}  // namespace dbsf
