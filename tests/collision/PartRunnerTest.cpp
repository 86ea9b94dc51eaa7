// The part runners: every part once, in the order asked for on the calling thread; on a pool,
// shared with its threads and with a thread awaiting a posted task, everything written by the
// parts visible when Run returns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "game/collision/PartRunner.h"

namespace {

TEST(CallingThreadRunner, RunsEveryPartOnceInTheOrderOfItsDefinition) {
  struct Case {
    EPartOrder eOrder;
    int32_t nParts;
    std::vector<int32_t> want;
  } cases[] = {
      {EPartOrder::Ascending, 4, {0, 1, 2, 3}},
      {EPartOrder::Descending, 4, {3, 2, 1, 0}},
      {EPartOrder::Interleaved, 5, {1, 3, 0, 2, 4}},
      {EPartOrder::Interleaved, 2, {1, 0}},
      {EPartOrder::Descending, 1, {0}},
      {EPartOrder::Ascending, 0, {}},
      {EPartOrder::Ascending, -1, {}},
      {EPartOrder::Ascending, 65536, {}},  // more than a run can have: nothing runs
  };
  for (const Case& c : cases) {
    CCallingThreadRunner runner(SCallingThreadRunnerDef{2, c.eOrder});
    std::vector<int32_t> got;
    const std::thread::id caller = std::this_thread::get_id();
    RunParts(runner, c.nParts, [&](int32_t nPart) {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      got.push_back(nPart);
    });
    EXPECT_EQ(got, c.want) << static_cast<int>(c.eOrder) << " " << c.nParts;
  }
  EXPECT_EQ(CCallingThreadRunner().GetConcurrency(), 1);
  EXPECT_EQ(CCallingThreadRunner(SCallingThreadRunnerDef{0}).GetConcurrency(), 1);
  EXPECT_EQ(CCallingThreadRunner(SCallingThreadRunnerDef{1000}).GetConcurrency(), 64);
  EXPECT_EQ(CallingThread().GetConcurrency(), 1);
}

// Each part writes its own slots; the caller reads all of them after Run (under the thread
// sanitizer's eye or not, the counts must be whole).
void CheckRuns(IPartRunner& runner, int32_t nRuns) {
  for (int32_t nParts : {1, 2, 3, 17, 200}) {
    for (int32_t r = 0; r < nRuns; ++r) {
      std::vector<int32_t> written(static_cast<size_t>(nParts), 0);
      std::atomic<int32_t> nCalls{0};
      RunParts(runner, nParts, [&](int32_t nPart) {
        ++written[static_cast<size_t>(nPart)];
        ++nCalls;
      });
      ASSERT_EQ(nCalls.load(), nParts);
      for (int32_t k = 0; k < nParts; ++k) ASSERT_EQ(written[static_cast<size_t>(k)], 1) << k << " of " << nParts;
    }
  }
}

TEST(PartPool, SharesThePartsAndReturnsWhenAllAreDone) {
  for (int32_t nThreads : {0, 1, 3}) {
    SCOPED_TRACE(nThreads);
    CPartPool pool(SPartPoolDef{nThreads});
    EXPECT_EQ(pool.GetThreads(), nThreads);
    EXPECT_EQ(pool.GetConcurrency(), nThreads + 1);
    CheckRuns(pool, 50);
  }
  EXPECT_EQ(CPartPool(SPartPoolDef{-4}).GetThreads(), 0);
  EXPECT_EQ(CPartPool(SPartPoolDef{1000}).GetThreads(), 16);
}

// Two parts that wait for each other to start: they finish only when two threads run them
// at once. Records the threads.
struct SMeetingParts {
  std::atomic<int32_t> nStarted{0};
  std::atomic<bool> bLock{false};
  std::set<std::thread::id> threads;
  void operator()(int32_t) {
    ++nStarted;
    while (nStarted.load() < 2) std::this_thread::yield();
    while (bLock.exchange(true)) std::this_thread::yield();
    threads.insert(std::this_thread::get_id());
    bLock.store(false);
  }
};

TEST(PartPool, PartsRunOnThePoolsThreadsToo) {
  CPartPool pool(SPartPoolDef{1});
  SMeetingParts parts;
  RunParts(pool, 2, parts);
  EXPECT_EQ(parts.threads.size(), 2u);
}

TEST(PartPool, APostedTaskRunsOnAPoolThreadAndItsPartsAreSharedWithTheAwaitingThread) {
  CPartPool pool(SPartPoolDef{1});
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id taskThread;
  SMeetingParts parts;
  auto task = [&] {
    taskThread = std::this_thread::get_id();
    // The pool's one thread runs the task: the second part needs the awaiting thread.
    RunParts(pool, 2, parts);
  };
  EXPECT_FALSE(pool.IsTaskPosted());
  ASSERT_TRUE(pool.Post(task));
  EXPECT_TRUE(pool.IsTaskPosted());
  EXPECT_FALSE(pool.Post(task)) << "one task at a time";
  pool.Await();
  EXPECT_FALSE(pool.IsTaskPosted());
  EXPECT_NE(taskThread, caller);
  EXPECT_EQ(parts.threads, (std::set<std::thread::id>{taskThread, caller}));
  pool.Await();  // none posted: returns at once

  // A task that splits nothing, and one that ends before the awaiting thread comes.
  for (int32_t k = 0; k < 20; ++k) {
    int32_t nValue = 0;
    auto plain = [&] { nValue = k + 1; };
    ASSERT_TRUE(pool.Post(plain));
    if (k % 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pool.Await();
    EXPECT_EQ(nValue, k + 1);
  }
}

TEST(PartPool, WithoutThreadsPostIsRefusedAndRunStaysOnTheCaller) {
  CPartPool pool(SPartPoolDef{0});
  int32_t nRuns = 0;
  auto task = [&] { ++nRuns; };
  EXPECT_FALSE(pool.Post(task));
  pool.Await();
  EXPECT_EQ(nRuns, 0);
  const std::thread::id caller = std::this_thread::get_id();
  RunParts(pool, 3, [&](int32_t) { EXPECT_EQ(std::this_thread::get_id(), caller); });
}

TEST(PartPool, ARunInsideAPartOrBesideAnotherRunsOnItsOwnCaller) {
  CPartPool pool(SPartPoolDef{2});
  std::atomic<int32_t> nInner{0};
  RunParts(pool, 4, [&](int32_t) {
    const std::thread::id self = std::this_thread::get_id();
    RunParts(pool, 3, [&](int32_t) {
      EXPECT_EQ(std::this_thread::get_id(), self);
      ++nInner;
    });
  });
  EXPECT_EQ(nInner.load(), 12);
  // Two threads of the test's own running passes over the same pool at once.
  std::thread other([&] { CheckRuns(pool, 20); });
  CheckRuns(pool, 20);
  other.join();
}

TEST(PartPool, TheDestructorWaitsForAPostedTask) {
  std::atomic<bool> bDone{false};
  auto task = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bDone = true;
  };
  {
    CPartPool pool(SPartPoolDef{1});
    ASSERT_TRUE(pool.Post(task));
  }
  EXPECT_TRUE(bDone.load());
}

}  // namespace
