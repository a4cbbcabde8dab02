// The crew of a map's helpers: every index of every loop run exactly once, loop after loop on the
// same threads; a failure reaches the caller and leaves the crew usable; helpers really take part;
// and a crew ends cleanly whether it ran loops or not.
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ThreadCrew.h"

namespace dbsf {
namespace {

TEST(ThreadCrew, RunsEveryIndexOfEveryLoopExactlyOnce) {
  for (const unsigned helpers : {0u, 1u, 2u, 7u}) {
    SCOPED_TRACE(std::to_string(helpers) + " helpers");
    ThreadCrew crew(helpers);
    // Counts below, at and far above the number of threads, one loop after the other.
    for (const std::size_t count : {1u, 3u, 8u, 201u, 20000u, 2u}) {
      std::vector<std::atomic<int>> runs(count);
      crew.ForEach(count, [&](std::size_t i) { runs[i].fetch_add(1); });
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << "index " << i << " of " << count;
    }
    crew.ForEach(0, [](std::size_t) { FAIL() << "a loop of no index ran one"; });
  }
}

TEST(ThreadCrew, AFailureReachesTheCallerAndTheNextLoopStillRunsWhole) {
  for (const unsigned helpers : {0u, 3u}) {
    SCOPED_TRACE(std::to_string(helpers) + " helpers");
    ThreadCrew crew(helpers);
    EXPECT_THROW(crew.ForEach(5000,
                              [](std::size_t i) {
                                if (i == 1234) throw std::runtime_error("index 1234");
                              }),
                 std::runtime_error);
    std::atomic<std::size_t> sum{0};
    crew.ForEach(1000, [&](std::size_t i) { sum += i; });
    EXPECT_EQ(sum.load(), 999u * 1000u / 2);
  }
}

TEST(ThreadCrew, ItsHelpersTakePartInTheLoops) {
  ThreadCrew crew(3);
  std::mutex mutex;
  std::set<std::thread::id> seen;
  // Slow indices, so that every thread that is started gets some before the loop ends.
  crew.ForEach(200, [&](std::size_t) {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    std::lock_guard lock(mutex);
    seen.insert(std::this_thread::get_id());
  });
  EXPECT_GT(seen.size(), 1u) << "only the caller ran the loop";
  EXPECT_LE(seen.size(), 4u);
}

TEST(ThreadCrew, EndsWhetherItsHelpersAreStillStartingOrHaveRunLoops) {
  for (int n = 0; n < 20; ++n) {
    ThreadCrew starting(6);  // dropped at once, while the first helper may still start the others
  }
  ThreadCrew used(4);
  std::atomic<int> runs{0};
  for (int loop = 0; loop < 50; ++loop) used.ForEach(10, [&](std::size_t) { ++runs; });
  EXPECT_EQ(runs.load(), 500);
}

}  // namespace
}  // namespace dbsf
