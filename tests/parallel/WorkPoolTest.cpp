// The worker pool: every index once, results in input order whatever order the jobs finish in, and
// an early stop that leaves no job running on data that is gone.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sched.h>

#include "WorkPool.h"

namespace dbsf {
namespace {

TEST(ParallelFor, RunsEveryIndexExactlyOnceForAnyThreadCount) {
  for (const unsigned threads : {1u, 2u, 7u, 64u}) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{1000}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " indices");
      std::vector<std::atomic<int>> runs(count);
      ParallelFor(count, threads, [&](std::size_t i) { runs[i].fetch_add(1); });
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << "index " << i;
    }
  }
}

TEST(ParallelFor, RunsEveryIndexBelowAFaultAndNoChunkAboveIt) {
  for (const unsigned threads : {1u, 3u, 8u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::vector<std::atomic<int>> runs(5000);
    std::atomic<std::size_t> stopAbove{runs.size()};
    ParallelControl control;
    control.stopAbove = &stopAbove;
    ParallelFor(
        runs.size(), threads,
        [&](std::size_t i) {
          runs[i].fetch_add(1);
          if (i != 1234) return true;
          stopAbove.store(i);  // the fault: nothing beyond it is wanted
          return false;
        },
        control);
    for (std::size_t i = 0; i <= 1234; ++i) ASSERT_EQ(runs[i].load(), 1) << "index " << i;
    int beyond = 0;
    for (std::size_t i = 1235; i < runs.size(); ++i) beyond += runs[i].load();
    // Chunks of at most 64 begun before the fault was seen may finish; nothing of the rest begins.
    EXPECT_LE(beyond, static_cast<int>(64 * threads));
  }
}

TEST(ParallelFor, AWatcherThatSaysStopCancelsTheChunksNotBegun) {
  std::atomic<int> ran{0};
  int watched = 0;
  ParallelControl control;
  control.every = std::chrono::milliseconds(5);
  control.keepGoing = [&] { return ++watched < 2; };
  ParallelFor(
      100000, 2,
      [&](std::size_t) {
        ++ran;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        return true;
      },
      control);
  EXPECT_EQ(watched, 2) << "watched after it said stop";
  EXPECT_LT(ran.load(), 100000);
}

TEST(ParallelFor, AnExceptionOfTheBodyReachesTheCallerOnWhicheverThreadItWasThrown) {
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    EXPECT_THROW(ParallelFor(1000, threads,
                             [](std::size_t i) {
                               if (i == 777) throw std::bad_alloc();
                             }),
                 std::bad_alloc);
  }
}

TEST(WorkPool, StartsNoMoreThanFourThreadsPerCoreWhateverIsAsked) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  WorkPool many(100000);
  EXPECT_GE(many.Threads(), 1u);
  EXPECT_LE(many.Threads(), 4 * cores);
  WorkPool none(0);
  EXPECT_EQ(none.Threads(), 1u);
  std::mutex mutex;
  std::set<std::thread::id> seen;
  ParallelFor(20000, 100000, [&](std::size_t) {
    std::lock_guard lock(mutex);
    seen.insert(std::this_thread::get_id());
  });
  EXPECT_LE(seen.size(), std::size_t{4} * cores);
}

// A process held to some cores (taskset, a container's CPU set) counts only those: on one core the
// default of "all cores" is one thread, and no more than four are started whatever is asked.
TEST(AllCores, CountsOnlyTheCoresThisProcessMayRunOn) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  std::vector<int> mine;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &before)) mine.push_back(cpu);
  }
  ASSERT_FALSE(mine.empty());
  EXPECT_EQ(AllCores(), std::min<std::size_t>(mine.size(), std::max(1u, std::thread::hardware_concurrency())));
  for (const std::size_t held : {std::size_t{1}, std::size_t{2}}) {
    if (held > mine.size()) continue;
    SCOPED_TRACE(std::to_string(held) + " cores");
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t k = 0; k < held; ++k) CPU_SET(mine[k], &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    const unsigned counted = AllCores();
    const unsigned started = WorkPool(100000).Threads();
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(counted, held);
    EXPECT_GE(started, 1u);
    EXPECT_LE(started, 4 * held);
  }
}

TEST(OrderedResults, GivesResultsInInputOrderWhenLaterJobsFinishFirst) {
  for (const unsigned threads : {1u, 2u, 7u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    WorkPool pool(threads);
    OrderedResults<int> results(pool, 5);
    std::vector<int> taken;
    const int count = 40;
    for (int n = 0; n < count; ++n) {
      while (results.Full()) taken.push_back(results.Take());
      // Early jobs sleep longest, so on several threads later ones are done first.
      results.Push([n] {
        std::this_thread::sleep_for(std::chrono::microseconds(200 * ((count - n) % 7)));
        return n * n;
      });
    }
    while (!results.Empty()) taken.push_back(results.Take());
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) EXPECT_EQ(taken[n], n * n);
  }
}

TEST(OrderedResults, HoldsNoMoreThanItsWindow) {
  WorkPool pool(4);
  OrderedResults<int> results(pool, 3);
  std::atomic<int> begun{0};
  for (int n = 0; n < 3; ++n) results.Push([&] { return ++begun; });
  EXPECT_TRUE(results.Full());
  EXPECT_EQ(results.Take() + results.Take() + results.Take(), 1 + 2 + 3);
  EXPECT_TRUE(results.Empty());
}

TEST(OrderedResults, DroppedEarlyCancelsJobsNotBegunAndWaitsForRunningOnes) {
  std::atomic<int> finished{0};
  std::atomic<int> begun{0};
  {
    WorkPool pool(2);
    std::vector<int> data(100, 1);  // destroyed after the results, as a caller's locals are
    OrderedResults<int> results(pool, 100);
    for (int n = 0; n < 100; ++n) {
      results.Push([&, n] {
        ++begun;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++finished;
        return data[n];
      });
    }
    EXPECT_EQ(results.Take(), 1);
  }  // the stop: the jobs still queued never begin
  EXPECT_EQ(begun.load(), finished.load()) << "a job still running when its owner was gone";
  EXPECT_LT(begun.load(), 100);
}

}  // namespace
}  // namespace dbsf
