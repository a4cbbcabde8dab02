#include "WorkPool.h"

#include <algorithm>
#include <atomic>

namespace dbsf {

unsigned AllCores() { return std::max(1u, std::thread::hardware_concurrency()); }

WorkPool::WorkPool(unsigned threads) {
  const unsigned count = std::max(1u, threads);
  m_workers.reserve(count);
  for (unsigned n = 0; n < count; ++n) m_workers.emplace_back([this] { Work(); });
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
  if (count == 0) return;
  // Chunks small enough that the threads end together, large enough that handing them out costs
  // nothing beside a beam.
  const std::size_t chunk = std::clamp<std::size_t>(count / (16 * std::size_t{std::max(1u, threads)}), 1, 64);
  const auto helpers = static_cast<unsigned>(
      std::min<std::size_t>(std::max(1u, threads), (count + chunk - 1) / chunk) - 1);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (;;) {
      const std::size_t begin = next.fetch_add(chunk);
      if (begin >= count) return;
      const std::size_t end = std::min(count, begin + chunk);
      for (std::size_t i = begin; i < end; ++i) body(i);
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  for (unsigned n = 0; n < helpers; ++n) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
}

}  // namespace dbsf
