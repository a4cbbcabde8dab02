#include "WorkPool.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <exception>
#include <system_error>

#include <sched.h>

namespace dbsf {

// The cores the system has, or fewer where this process is held to some of them (taskset, the CPU
// set of a container or of a batch system): more threads there would only take turns on the same
// cores, each start and each switch a cost with nothing in return.
unsigned AllCores() {
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    if (const int count = CPU_COUNT(&allowed); count > 0) cores = std::min(cores, static_cast<unsigned>(count));
  }
  return cores;
}

// The work is all computation, so threads beyond a few per core buy nothing and cost memory: each
// reserves a stack (8 MiB of address space by default), and a few thousand of them exhaust a limit
// on memory, after which any thread's next allocation fails.
unsigned UsefulThreads(unsigned asked) { return std::clamp(asked, 1u, kThreadsPerCore * AllCores()); }

WorkPool::WorkPool(unsigned threads) {
  const unsigned count = UsefulThreads(threads);
  m_workers.reserve(count);
  for (unsigned n = 0; n < count; ++n) {
    try {
      m_workers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      if (m_workers.empty()) throw;  // not even one worker: nothing posted would ever run
      break;                         // those the system gave share the work
    }
  }
}

WorkPool::~WorkPool() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_changed.notify_all();
  for (std::thread& worker : m_workers) worker.join();
}

void WorkPool::Post(std::function<void()> job) {
  {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
  }
  m_changed.notify_one();
}

// Every queued job runs, even once the pool is stopping: a job's owner may be waiting for it.
void WorkPool::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
      if (m_jobs.empty()) return;
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    job();
  }
}

void ParallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& body) {
  ParallelFor(
      count, threads,
      [&](std::size_t i) {
        body(i);
        return true;
      },
      ParallelControl{});
}

void ParallelFor(std::size_t count, unsigned threads, const std::function<bool(std::size_t)>& body,
                 const ParallelControl& control) {
  if (count == 0) return;
  threads = UsefulThreads(threads);
  // Chunks small enough that the threads end together, large enough that handing them out costs
  // nothing beside a beam.
  const std::size_t chunk = std::clamp<std::size_t>(count / (16 * std::size_t{threads}), 1, 64);
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, (count + chunk - 1) / chunk));
  std::atomic<std::size_t> next{0};
  std::atomic<bool> cancelled{false};
  // An exception out of body (no memory left, say) ends the loop and reaches the caller, instead of
  // ending the process from a worker thread.
  std::mutex failureMutex;
  std::exception_ptr failure;
  // Workers numbered from 0 take chunks while their number is below `allowed`; the caller always.
  constexpr unsigned kCaller = std::numeric_limits<unsigned>::max();
  std::atomic<unsigned> allowed{kCaller};
  const auto work = [&](unsigned number) {
    try {
      for (bool going = true; going;) {
        if (number != kCaller && number >= allowed.load()) return;
        const std::size_t begin = next.fetch_add(chunk);
        if (begin >= count || cancelled.load() || (control.stopAbove && begin > control.stopAbove->load())) return;
        const std::size_t end = std::min(count, begin + chunk);
        for (std::size_t i = begin; i < end && going; ++i) going = body(i);
      }
    } catch (...) {
      cancelled.store(true);
      std::lock_guard lock(failureMutex);
      if (!failure) failure = std::current_exception();
    }
  };
  const bool watching = static_cast<bool>(control.keepGoing);
  // The caller is one of the threads, unless it watches.
  const unsigned helpers = watching ? threads : threads - 1;
  std::mutex mutex;
  std::condition_variable finished;
  unsigned running = 0;
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  for (unsigned n = 0; n < helpers; ++n) {
    {
      std::lock_guard lock(mutex);
      ++running;
    }
    try {
      pool.emplace_back([&, n] {
        work(n);
        std::lock_guard lock(mutex);
        --running;
        finished.notify_one();
      });
    } catch (const std::exception&) {  // std::system_error, or std::bad_alloc for its state
      {
        std::lock_guard lock(mutex);
        --running;
      }
      // The system is at a limit (threads, or the address space their stacks take): the newer half
      // of the workers stop, and their stacks go back, so that the work itself finds the memory
      // it needs.
      const auto keep = static_cast<unsigned>(pool.size() / 2);
      allowed.store(keep);
      for (std::size_t k = keep; k < pool.size(); ++k) pool[k].join();
      pool.resize(keep);
      break;
    }
  }
  if (!watching || pool.empty()) work(kCaller);  // with no worker at all, the watcher does the work
  if (watching) {
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, control.every, [&] { return running == 0; })) {
      lock.unlock();
      if (!cancelled.load() && !control.keepGoing()) cancelled.store(true);
      lock.lock();
    }
  }
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace dbsf
