// Work on every core without changing a number: a fixed set of worker threads, and two ways of
// handing them work whose results do not depend on how many threads there are.
//
// - ParallelFor runs body(i) for every index of a range, each index exactly once, on up to N threads;
//   whatever body(i) writes to slot i of an output is the same for any N.
// - OrderedResults takes jobs in input order, runs them on the pool and gives their results back in
//   the same order, holding at most `window` of them at a time: a stream of any length (a batch of
//   10^6 rows) is computed on all cores and written row by row as each is ready, in bounded memory.
//   Dropping it cancels the jobs not yet begun and waits for those running, so an early stop (a write
//   that fails) leaves no job running on data that is gone.
// Qt-free and free of physics; the batch of the command line, the dose reports and the Python
// module's arrays share it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace dbsf {

// The threads of "all cores": one per hardware thread the system reports and this process may run
// on (its CPU affinity), at least 1.
unsigned AllCores();

// No more than this many threads per core are started, whatever is asked: the results do not
// depend on the count, and more threads would only take memory.
inline constexpr unsigned kThreadsPerCore = 4;

// `asked` held to 1 .. kThreadsPerCore * AllCores().
unsigned UsefulThreads(unsigned asked);

class WorkPool {
 public:
  // UsefulThreads(threads) workers, or fewer where the system cannot start them all (at least one,
  // else the system's error is thrown).
  explicit WorkPool(unsigned threads);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  unsigned Threads() const { return static_cast<unsigned>(m_workers.size()); }

  // Queues a job; the workers take jobs in the order they were posted.
  void Post(std::function<void()> job);

 private:
  void Work();

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::function<void()>> m_jobs;
  bool m_stopping = false;
  std::vector<std::thread> m_workers;
};

// body(i) for i = 0 .. count - 1 on up to `threads` threads (the caller's among them), handing out
// chunks of indices in increasing order. Returns when every index has run. Where the system gives
// fewer threads than asked (a limit on threads or memory), those it gives share the work. The
// threads are held to UsefulThreads(threads).
void ParallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& body);

// How a caller stops a ParallelFor early, and watches it.
struct ParallelControl {
  // No chunk that begins above this index is begun (a fault found at that index, say); may be
  // lowered while the loop runs. Null: none.
  const std::atomic<std::size_t>* stopAbove = nullptr;
  // Called on the calling thread every `every` while the workers run, the caller doing none of
  // the work itself unless no worker thread can be had; false cancels every chunk not yet begun
  // (Ctrl-C in an interpreter, say). Empty: the caller works beside the workers.
  std::function<bool()> keepGoing;
  std::chrono::milliseconds every{100};
};

// An exception thrown by body on any thread cancels the chunks not yet begun and is thrown again
// here once every thread has ended.
//
// The same with a body that returns false to end its thread's work (every index below the one
// that returned false has still run when this returns, if stopAbove is lowered to it first).
void ParallelFor(std::size_t count, unsigned threads, const std::function<bool(std::size_t)>& body,
                 const ParallelControl& control);

template <class Result>
class OrderedResults {
 public:
  // Jobs run on `pool`; at most `window` (at least 1) are held, queued, running or done but not
  // yet taken.
  OrderedResults(WorkPool& pool, std::size_t window) : m_pool(pool), m_window(window < 1 ? 1 : window) {}
  ~OrderedResults() {
    std::unique_lock lock(m_state->mutex);
    m_state->cancelled = true;
    m_state->changed.wait(lock, [&] { return m_state->running == 0; });
  }
  OrderedResults(const OrderedResults&) = delete;
  OrderedResults& operator=(const OrderedResults&) = delete;

  // True when the next Push must wait for a Take.
  bool Full() const { return m_slots.size() >= m_window; }
  bool Empty() const { return m_slots.empty(); }

  // Queues the next job in order (call Take first while Full()).
  void Push(std::function<Result()> job) {
    auto slot = std::make_shared<Slot>();
    m_slots.push_back(slot);
    {
      std::lock_guard lock(m_state->mutex);
      ++m_state->running;
    }
    m_pool.Post([state = m_state, slot, job = std::move(job)]() mutable {
      bool cancelled = false;
      {
        std::lock_guard lock(state->mutex);
        cancelled = state->cancelled;
      }
      std::optional<Result> value;
      if (!cancelled) value.emplace(job());
      std::lock_guard lock(state->mutex);
      slot->value = std::move(value);
      slot->done = true;
      --state->running;
      state->changed.notify_all();
    });
  }

  // The oldest job's result, waiting for it to finish.
  Result Take() {
    std::shared_ptr<Slot> slot = m_slots.front();
    m_slots.pop_front();
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [&] { return slot->done; });
    return std::move(*slot->value);
  }

 private:
  struct Slot {
    bool done = false;
    std::optional<Result> value;
  };
  // Shared with the queued jobs, so that a job that starts after this object is gone (its result
  // no longer wanted) finds the cancelled flag instead of freed memory.
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t running = 0;
    bool cancelled = false;
  };

  WorkPool& m_pool;
  std::size_t m_window;
  std::deque<std::shared_ptr<Slot>> m_slots;
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace dbsf
