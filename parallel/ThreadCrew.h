// A few threads that join the calling thread in loops over indices: started once for the several
// loops of one piece of work (a map's sides, rows and text), and costing the process as little as
// a thread can. The helpers allocate nothing (a thread's first malloc or free gives it an arena of
// its own: system calls under the address-space lock, which every other thread's page faults then
// wait for), and they are started by the first of them, so that the caller pays for one thread
// start only and goes on with its own work meanwhile.
//
// Each index of a loop runs exactly once, on the caller or on a helper, in chunks handed out in
// increasing order; whatever body(i) computes from i alone is the same for any number of helpers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include <pthread.h>

namespace dbsf {

class ThreadCrew {
 public:
  // `helpers` threads beside the caller (0: the caller alone). Where the system gives fewer, those
  // it gives share the work; with none the caller does it all.
  explicit ThreadCrew(unsigned helpers);
  ~ThreadCrew();
  ThreadCrew(const ThreadCrew&) = delete;
  ThreadCrew& operator=(const ThreadCrew&) = delete;

  // body(i) for i = 0 .. count - 1 on the caller and the helpers; returns when every index has run
  // and no helper is still in this loop. An exception of body cancels the chunks not yet begun and
  // is thrown again here. Not for two threads at once, nor from inside a body.
  void ForEach(std::size_t count, const std::function<void(std::size_t)>& body);

 private:
  static void* First(void* crew);
  static void* Other(void* crew);
  void Help();
  void RunChunks();

  std::mutex m_mutex;
  std::condition_variable m_wake;      // a loop was begun, or the crew is stopping
  std::condition_variable m_finished;  // the last helper left the loop
  unsigned m_generation = 0;           // loops begun
  unsigned m_inLoop = 0;               // helpers inside the current loop
  bool m_stopping = false;
  unsigned m_wanted = 0;               // helpers asked for
  bool m_firstStarted = false;
  // The threads beside the first (pthreads: a std::thread's start state is freed on the new
  // thread, which would give it an arena). Written by the first helper before it helps, read by
  // the destructor after it has joined the first.
  std::vector<pthread_t> m_others;
  pthread_t m_first{};

  // The current loop, set under the mutex while no helper is inside a loop.
  const std::function<void(std::size_t)>* m_body = nullptr;
  std::size_t m_count = 0;
  std::size_t m_chunk = 1;
  std::atomic<std::size_t> m_next{0};
  std::atomic<bool> m_cancelled{false};
  std::exception_ptr m_failure;
};

}  // namespace dbsf
