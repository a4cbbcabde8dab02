#include "ThreadCrew.h"

#include <algorithm>

namespace dbsf {

ThreadCrew::ThreadCrew(unsigned helpers) : m_wanted(helpers) {
  if (helpers == 0) return;
  m_others.reserve(helpers - 1);  // allocated here, so that the first helper allocates nothing for it
  m_firstStarted = ::pthread_create(&m_first, nullptr, &ThreadCrew::First, this) == 0;
}

ThreadCrew::~ThreadCrew() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  if (!m_firstStarted) return;
  ::pthread_join(m_first, nullptr);  // the first has started every other it could before it helps
  for (const pthread_t thread : m_others) ::pthread_join(thread, nullptr);
}

void* ThreadCrew::First(void* crew) {
  auto* self = static_cast<ThreadCrew*>(crew);
  for (unsigned n = 1; n < self->m_wanted; ++n) {
    {
      std::lock_guard lock(self->m_mutex);
      if (self->m_stopping) break;
    }
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, &ThreadCrew::Other, crew) != 0) break;  // those started share the work
    self->m_others.push_back(thread);  // within the capacity reserved: no allocation
  }
  self->Help();
  return nullptr;
}

void* ThreadCrew::Other(void* crew) {
  static_cast<ThreadCrew*>(crew)->Help();
  return nullptr;
}

void ThreadCrew::Help() {
  unsigned seen = 0;
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [&] { return m_stopping || m_generation != seen; });
    if (m_stopping) return;
    seen = m_generation;
    ++m_inLoop;
    lock.unlock();
    RunChunks();
    lock.lock();
    if (--m_inLoop == 0) m_finished.notify_all();
  }
}

void ThreadCrew::RunChunks() {
  for (;;) {
    const std::size_t begin = m_next.fetch_add(m_chunk);
    if (begin >= m_count || m_cancelled.load()) return;
    const std::size_t end = std::min(m_count, begin + m_chunk);
    try {
      for (std::size_t i = begin; i < end; ++i) (*m_body)(i);
    } catch (...) {
      m_cancelled.store(true);
      std::lock_guard lock(m_mutex);
      if (!m_failure) m_failure = std::current_exception();
      return;
    }
  }
}

void ThreadCrew::ForEach(std::size_t count, const std::function<void(std::size_t)>& body) {
  if (count == 0) return;
  {
    // A helper that woke for the last loop only after it had ended may still be looking for work
    // in it; the loop's fields change once it has left.
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [&] { return m_inLoop == 0; });
    m_body = &body;
    m_count = count;
    // Chunks small enough that the threads end together; one index each for the few large pieces
    // of a map (its sides, rows and blocks of text).
    m_chunk = std::max<std::size_t>(1, count / (64 * (std::size_t{m_wanted} + 1)));
    m_next.store(0);
    m_cancelled.store(false);
    m_failure = nullptr;
    ++m_generation;
  }
  if (m_wanted > 0) m_wake.notify_all();
  RunChunks();
  std::exception_ptr failure;
  {
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [&] { return m_inLoop == 0; });
    // Every index has been handed out and every helper that took one has left: the loop is done.
    m_body = nullptr;
    failure = m_failure;
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace dbsf
