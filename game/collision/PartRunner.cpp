/*
 * Runs the parts of a pass either one after another on the calling thread, in a chosen order, or
 * shared between the caller and a small pool of threads. In the pool, Run opens a numbered run
 * under the mutex and publishes its number, part count and next free part in one atomic word.
 * Every thread, including one waiting in Await, claims parts from that word by compare-and-swap
 * until none is left. Each thread remembers the last run it tried, so it never rejoins one, and
 * the caller waits for the finished count to reach the part count before closing the run.
 */
#include "game/collision/PartRunner.h"

#include <immintrin.h>

#include <chrono>
#include <exception>

namespace {

// The part count and the next free part have 16 bits each in the claim word; a claim raises next
// only while it is below the count, so next never passes 0xffff or carries into the count.
constexpr int32_t kMaxParts = 0xffff;
constexpr int32_t kMaxPoolThreads = 16;
// How long a pool thread spins for the next run's parts after a part, and the caller of Run
// for the parts that other threads took, before they sleep.
constexpr int64_t kWorkerSpinNs = 200000;
constexpr int64_t kCallerSpinNs = 20000;

// For example, run 3 with 10 parts and none claimed is 0x00000003000A0000; each claim adds 1 to
// the low field.
uint64_t ClaimWord(uint32_t nRun, int32_t nParts, int32_t nNext) {
  return static_cast<uint64_t>(nRun) << 32 | static_cast<uint64_t>(nParts) << 16 | static_cast<uint64_t>(nNext);
}

// Spins until bReady() holds or nSpinNs have passed; whether it holds.
template <typename FReady>
bool SpinFor(int64_t nSpinNs, FReady bReady) {
  const auto start = std::chrono::steady_clock::now();
  for (int32_t nSpin = 0; !bReady(); ++nSpin) {
    // The clock is read only every 64 spins, so the limit can be overrun by up to 63 pauses.
    if (nSpin % 64 == 0 && std::chrono::steady_clock::now() - start >= std::chrono::nanoseconds(nSpinNs)) return false;
    _mm_pause();
  }
  return true;
}

}  // namespace

CCallingThreadRunner::CCallingThreadRunner(const SCallingThreadRunnerDef& def)
    : m_nConcurrency(def.nConcurrency < 1 ? 1 : (def.nConcurrency > 64 ? 64 : def.nConcurrency)),
      m_eOrder(def.eOrder) {}

void CCallingThreadRunner::Run(int32_t nParts, CPartFn part) {
  if (nParts < 0 || nParts > kMaxParts) return;
  switch (m_eOrder) {
    case EPartOrder::Ascending:
      for (int32_t k = 0; k < nParts; ++k) part(k);
      break;
    case EPartOrder::Descending:
      for (int32_t k = nParts - 1; k >= 0; --k) part(k);
      break;
    case EPartOrder::Interleaved:
      // For 5 parts this runs 1 and 3, then 0, 2 and 4.
      for (int32_t k = 1; k < nParts; k += 2) part(k);
      for (int32_t k = 0; k < nParts; k += 2) part(k);
      break;
  }
}

IPartRunner& CallingThread() {
  static CCallingThreadRunner s_runner;
  return s_runner;
}

CPartPool::CPartPool(const SPartPoolDef& def) {
  const int32_t nThreads = def.nThreads < 0 ? 0 : (def.nThreads > kMaxPoolThreads ? kMaxPoolThreads : def.nThreads);
  m_Threads.reserve(static_cast<size_t>(nThreads));
  for (int32_t i = 0; i < nThreads; ++i) {
    try {
      m_Threads.emplace_back([this] { Loop(); });
    } catch (const std::exception&) {
      // A thread that fails to start ends the loop, so the pool keeps only the threads started
      // before it.
      break;
    }
  }
}

CPartPool::~CPartPool() {
  // A posted task may still open runs on this pool, so it is awaited before the threads are told
  // to quit.
  Await();
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bQuit = true;
  }
  m_WorkerWake.notify_all();
  for (std::thread& thread : m_Threads) thread.join();
}

int32_t CPartPool::Claim(uint32_t nRun) {
  uint64_t nWord = m_nClaim.load(std::memory_order_acquire);
  for (;;) {
    const int32_t nParts = static_cast<int32_t>(nWord >> 16 & 0xffff), nNext = static_cast<int32_t>(nWord & 0xffff);
    // A word from another run, or from this run with every part claimed, ends the claiming; a
    // failed exchange reloads nWord and retries.
    if (static_cast<uint32_t>(nWord >> 32) != nRun || nNext >= nParts) return -1;
    if (m_nClaim.compare_exchange_weak(nWord, nWord + 1, std::memory_order_acq_rel, std::memory_order_acquire))
      return nNext;
  }
}

int32_t CPartPool::RunFreeParts(uint32_t nRun, const CPartFn& part) {
  int32_t nRan = 0;
  for (int32_t nPart; (nPart = Claim(nRun)) >= 0; ++nRan) {
    part(nPart);
    // Under the lock, so that a caller about to sleep on m_PartsDone sees the count or the
    // notification.
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_nPartsDone.fetch_add(1, std::memory_order_release);
    }
    m_PartsDone.notify_all();
  }
  return nRan;
}

void CPartPool::Run(int32_t nParts, CPartFn part) {
  if (nParts < 0 || nParts > kMaxParts) return;
  uint32_t nRun;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Only one run may be open: a Run made while another is open, such as one made from a part,
    // and a pool without threads run every part here.
    if (m_bRunOpen || m_Threads.empty()) {
      nRun = 0;  // run here alone
    } else {
      m_bRunOpen = true;
      nRun = ++m_nRun;
      // Threads start with 0 as their last run tried, so a run numbered 0 would look already tried
      // to them.
      if (nRun == 0) nRun = ++m_nRun;  // 0 is never a run's number
      m_Part = part;
      m_nPartsDone.store(0, std::memory_order_relaxed);
      m_nClaim.store(ClaimWord(nRun, nParts, 0), std::memory_order_release);
    }
  }
  if (nRun == 0) {
    for (int32_t k = 0; k < nParts; ++k) part(k);
    return;
  }
  m_WorkerWake.notify_all();
  m_HelperWake.notify_all();
  RunFreeParts(nRun, part);
  const auto bDone = [&] { return m_nPartsDone.load(std::memory_order_acquire) == nParts; };
  // The parts that other threads still run are waited for by spinning, then by sleeping on
  // m_PartsDone with the same predicate; the lock in RunFreeParts keeps the last notification from
  // being missed.
  if (!SpinFor(kCallerSpinNs, bDone)) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_PartsDone.wait(lock, bDone);
  }
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_bRunOpen = false;
}

bool CPartPool::PostTask(void (*pfnTask)(void*), void* pTask) {
  // m_bTaskPosted is read without the lock: only the poster's thread writes it.
  if (m_Threads.empty() || m_bTaskPosted) return false;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_pfnTask = pfnTask;
    m_pTask = pTask;
    m_bTaskWaiting = true;
    m_bTaskDone = false;
  }
  m_bTaskPosted = true;
  m_WorkerWake.notify_one();
  return true;
}

void CPartPool::Await() {
  if (!m_bTaskPosted) return;
  m_bTaskPosted = false;
  uint32_t nTried = 0;  // the last run whose free parts this thread has taken
  std::unique_lock<std::mutex> lock(m_Mutex);
  for (;;) {
    // Wakes for the task's end or for an open run not yet helped, such as one the task itself
    // opened.
    m_HelperWake.wait(lock, [&] { return m_bTaskDone || (m_bRunOpen && m_nRun != nTried); });
    if (m_bTaskDone) return;
    nTried = m_nRun;
    const CPartFn part = m_Part;
    lock.unlock();
    RunFreeParts(nTried, part);
    lock.lock();
  }
}

void CPartPool::Loop() {
  uint32_t nTried = 0;
  bool bSpin = false;  // right after a run's parts: the next run is likely to follow at once
  std::unique_lock<std::mutex> lock(m_Mutex);
  for (;;) {
    const auto bWork = [&] { return m_bQuit || m_bTaskWaiting || (m_bRunOpen && m_nRun != nTried); };
    if (bSpin && !bWork()) {
      lock.unlock();
      // Read without the lock: a hint only, confirmed under the lock below.
      SpinFor(kWorkerSpinNs,
              [&] { return static_cast<uint32_t>(m_nClaim.load(std::memory_order_acquire) >> 32) != nTried; });
      lock.lock();
    }
    m_WorkerWake.wait(lock, bWork);
    if (m_bQuit) return;
    // A new run is served before a waiting task, so free parts are not left behind a long task.
    if (m_bRunOpen && m_nRun != nTried) {
      nTried = m_nRun;
      const CPartFn part = m_Part;
      lock.unlock();
      RunFreeParts(nTried, part);
      lock.lock();
      bSpin = true;
      continue;
    }
    if (m_bTaskWaiting) {
      m_bTaskWaiting = false;
      void (*const pfnTask)(void*) = m_pfnTask;
      void* const pTask = m_pTask;
      lock.unlock();
      pfnTask(pTask);
      lock.lock();
      // Setting m_bTaskDone under the lock makes everything the task wrote visible to Await.
      m_bTaskDone = true;
      m_HelperWake.notify_all();
      bSpin = false;
    }
  }
}
