// The part runner: how a pass that splits its work into parts has them run. The pass owns no
// threads; whoever runs the pass hands it a runner: the calling thread alone (optionally in
// a given part order, for tests that check that the result does not depend on it) or a
// pool of threads that the caller owns.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// A function of a part number, by reference to a callable that outlives the call.
class CPartFn {
 public:
  CPartFn() : m_pfn([](void*, int32_t) {}), m_pContext(nullptr) {}  // does nothing
  template <typename F>
  explicit CPartFn(F& fn) : m_pfn([](void* p, int32_t nPart) { (*static_cast<F*>(p))(nPart); }), m_pContext(&fn) {}
  void operator()(int32_t nPart) const { m_pfn(m_pContext, nPart); }

 private:
  void (*m_pfn)(void*, int32_t);
  void* m_pContext;
};

class IPartRunner {
 public:
  virtual ~IPartRunner() = default;
  // Threads that may run parts at the same time, at least 1. A pass splits its work only
  // where this is 2 or more; its results never depend on it.
  virtual int32_t GetConcurrency() const = 0;
  // part(0) .. part(nParts - 1), each once, in any order, on the calling thread or on threads
  // of the runner, possibly at once; returns when every part has returned, with everything
  // the parts wrote visible to the caller. nParts 0 .. 65535 (outside: nothing runs).
  virtual void Run(int32_t nParts, CPartFn part) = 0;
};

// RunParts(runner, n, lambda): Run with a lambda taking the part number.
template <typename F>
void RunParts(IPartRunner& runner, int32_t nParts, F&& fn) {
  runner.Run(nParts, CPartFn(fn));
}

// The order in which the calling-thread runner runs the parts.
enum class EPartOrder : int32_t {
  Ascending,    // 0, 1, ..., n - 1
  Descending,   // n - 1, ..., 1, 0: each part runs before the ones it would follow
  Interleaved,  // the odd parts first, then the even: 1, 3, ..., 0, 2, ...
};

struct SCallingThreadRunnerDef {
  // The concurrency it reports (1 .. 64): with 2 or more, passes split their work as they
  // would for that many threads, and the parts run one after another on the calling thread.
  int32_t nConcurrency = 1;
  EPartOrder eOrder = EPartOrder::Ascending;
};

// Every part on the calling thread, one after another, in the definition's order.
class CCallingThreadRunner final : public IPartRunner {
 public:
  explicit CCallingThreadRunner(const SCallingThreadRunnerDef& def = {});
  int32_t GetConcurrency() const override { return m_nConcurrency; }
  void Run(int32_t nParts, CPartFn part) override;

 private:
  int32_t m_nConcurrency;
  EPartOrder m_eOrder;
};

// The calling thread for a pass run without a runner of its own.
IPartRunner& CallingThread();

struct SPartPoolDef {
  int32_t nThreads = 1;  // threads of the pool's own, 0 .. 16
};

// A pool of threads owned by its creator. Run shares the parts between the calling thread,
// the pool's idle threads and a thread waiting in Await; each thread spins briefly for the
// next parts before it sleeps (a pass's phases follow each other within microseconds, and
// waking a sleeping thread takes about as long as a phase). Post hands one task at a time to
// a pool thread, so that the creator's thread can go on with other work meanwhile.
// One Run at a time: a Run that starts while another is open runs all its parts on its own
// calling thread. The destructor waits for a posted task.
class CPartPool final : public IPartRunner {
 public:
  // Threads that cannot be started are left out (GetThreads says how many run).
  explicit CPartPool(const SPartPoolDef& def = {});
  ~CPartPool() override;
  CPartPool(const CPartPool&) = delete;
  CPartPool& operator=(const CPartPool&) = delete;

  int32_t GetThreads() const { return static_cast<int32_t>(m_Threads.size()); }
  // The pool's threads and the calling thread.
  int32_t GetConcurrency() const override { return GetThreads() + 1; }
  void Run(int32_t nParts, CPartFn part) override;

  // Hands task() to a thread of the pool. False, with nothing run, when the pool has no
  // thread or a posted task has not been awaited yet. The task must outlive its Await.
  template <typename F>
  bool Post(F& task) {
    return PostTask([](void* p) { (*static_cast<F*>(p))(); }, &task);
  }
  // Returns once the posted task has returned (at once if none is posted), running free parts
  // of the task's Run calls meanwhile; everything the task wrote is then visible here. One
  // thread at a time.
  void Await();
  // Whether a posted task has not been awaited yet.
  bool IsTaskPosted() const { return m_bTaskPosted; }

 private:
  bool PostTask(void (*pfnTask)(void*), void* pTask);
  void Loop();
  // Claims and runs the free parts of run number nRun; returns how many it ran.
  int32_t RunFreeParts(uint32_t nRun, const CPartFn& part);
  // A free part of run nRun, -1 if none is left (or that run is over).
  int32_t Claim(uint32_t nRun);

  std::mutex m_Mutex;
  std::condition_variable m_WorkerWake, m_HelperWake, m_PartsDone;
  // The open run: its number (high 32 bits), its parts (next 16) and its next free part (low
  // 16), in one word so that a claim checks all three at once.
  std::atomic<uint64_t> m_nClaim{0};
  std::atomic<int32_t> m_nPartsDone{0};
  uint32_t m_nRun = 0;      // guarded by m_Mutex: the last run opened
  bool m_bRunOpen = false;  // guarded by m_Mutex
  CPartFn m_Part;           // guarded by m_Mutex: the open run's parts
  void (*m_pfnTask)(void*) = nullptr;
  void* m_pTask = nullptr;
  bool m_bTaskWaiting = false;  // guarded by m_Mutex: posted, not taken by a thread yet
  bool m_bTaskDone = true;      // guarded by m_Mutex
  bool m_bTaskPosted = false;   // the poster's own record
  bool m_bQuit = false;         // guarded by m_Mutex
  std::vector<std::thread> m_Threads;
};
