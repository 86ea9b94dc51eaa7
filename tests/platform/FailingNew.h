// Allocation failure on demand for the tests of the out-of-memory paths. A program that
// links orv_test_failing_new has its own operator new and delete (malloc and free
// underneath, so the sanitizers still see every block). While a CFailingNew lives, the
// operator new calls of the thread that made it are numbered from 0; number failAt fails
// (std::bad_alloc, or null for the nothrow forms). Allocations of other threads and those
// made with malloc (C libraries: OpenAL Soft, libsndfile, SDL) are neither counted nor
// failed.
#pragma once

namespace failing_new {

class CFailingNew {
 public:
  explicit CFailingNew(int failAt);  // -1: count only
  ~CFailingNew();
  CFailingNew(const CFailingNew&) = delete;
  CFailingNew& operator=(const CFailingNew&) = delete;

  int Count() const;    // allocations asked for so far
  bool Failed() const;  // the one meant to fail was asked for
};

// Runs operation once counting its allocations, then once per allocation with that one
// failing (fresh state from setUp each time), calling check(failAt) after each failing run.
// Returns the number of allocations counted.
template <class SetUp, class Operation, class Check>
int EachAllocationFailing(SetUp setUp, Operation operation, Check check) {
  int allocations = 0;
  {
    auto state = setUp();
    CFailingNew counting(-1);
    operation(*state);
    allocations = counting.Count();
  }
  for (int failAt = 0; failAt < allocations; ++failAt) {
    auto state = setUp();
    {
      CFailingNew failing(failAt);
      operation(*state);
    }
    check(*state, failAt);
  }
  return allocations;
}

}  // namespace failing_new
