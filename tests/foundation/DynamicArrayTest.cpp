/*
 * Tests CDynamicArray<int*> on growth, insertion, rejection of bad indexes and ranges, reads
 * outside the bounds, and failing reallocation. Addresses inside g_values serve as distinct
 * element values, named by index through P. CheckCounter snapshots OrvCheckFailureCount when it is
 * built, so each case counts only the check failures its own call reports. The FailingHeap fixture
 * swaps orv::g_pfnArrayRealloc for a counting wrapper and restores std::realloc afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/memorymanager.h"

namespace {

using Array = CDynamicArray<int*>;

// Two hundred slots give stable, distinct addresses for every P(i) used here; the largest index
// used is 99.
int g_values[200];
int* P(int i) { return &g_values[i]; }

struct CheckCounter {
  int before = OrvCheckFailureCount();
  int Reported() const { return OrvCheckFailureCount() - before; }
};

// An ASSERT inside a void helper returns only from Fill, not from the calling test.
void Fill(Array& a, int n) {
  for (int i = 0; i < n; ++i) ASSERT_EQ(a.Add(P(i)), S_OK);
}

TEST(DynamicArray, GrowsFromSixteenByDoubling) {
  Array a;
  EXPECT_EQ(a.GetMaxSize(), 0);
  EXPECT_EQ(a.Data(), nullptr);
  // The first Add allocates 16, then capacity doubles only when size exceeds it: the 17th add
  // gives 32, the 33rd 64, the 65th 128.
  const struct { int adds, capacity; } steps[] = {{1, 16}, {16, 16}, {17, 32}, {33, 64}, {65, 128}};
  int added = 0;
  for (auto s : steps) {
    while (added < s.adds) ASSERT_EQ(a.Add(P(added++)), S_OK);
    EXPECT_EQ(a.GetSize(), s.adds);
    EXPECT_EQ(a.GetMaxSize(), s.capacity) << "after " << s.adds << " adds";
  }
  for (int i = 0; i < added; ++i) EXPECT_EQ(a.GetAt(i), P(i));
  // RemoveAll frees the storage rather than keeping it, so the next Add starts again at 16.
  a.RemoveAll();
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.GetMaxSize(), 0);
  EXPECT_EQ(a.Data(), nullptr);
  ASSERT_EQ(a.Add(P(0)), S_OK);
  EXPECT_EQ(a.GetMaxSize(), 16);
}

TEST(DynamicArray, InsertPositions) {
  Array a;
  Fill(a, 3);                           // 0 1 2
  EXPECT_EQ(a.Insert(0, P(10)), S_OK);  // 10 0 1 2
  EXPECT_EQ(a.Insert(2, P(11)), S_OK);  // 10 0 11 1 2
  // An index equal to the size (5 here) is accepted and appends.
  EXPECT_EQ(a.Insert(5, P(12)), S_OK);  // at the size: appends
  const int expected[] = {10, 0, 11, 1, 2, 12};
  ASSERT_EQ(a.GetSize(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a.GetAt(i), P(expected[i]));
}

TEST(DynamicArray, RejectedCallsLeaveTheArrayUnchanged) {
  struct Case {
    const char* what;
    HRESULT (*call)(Array&);
  };
  // Captureless lambdas convert to the plain function pointer in Case.
  const Case cases[] = {
      {"insert past the end", [](Array& a) { return a.Insert(a.GetSize() + 1, P(99)); }},
      {"insert at -1", [](Array& a) { return a.Insert(-1, P(99)); }},
      {"negative capacity", [](Array& a) { return a.SetSizeInternal(-5); }},
  };
  for (const Case& c : cases) {
    Array a;
    Fill(a, 5);
    CheckCounter checks;
    EXPECT_EQ(c.call(a), E_INVALIDARG) << c.what;
    EXPECT_EQ(checks.Reported(), 1) << c.what;
    ASSERT_EQ(a.GetSize(), 5) << c.what;
    // Capacity staying 16 shows that even the negative SetSizeInternal neither shrinks nor frees
    // the buffer.
    EXPECT_EQ(a.GetMaxSize(), 16) << c.what;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a.GetAt(i), P(i)) << c.what;
  }
}

TEST(DynamicArray, IndexOfRanges) {
  Array a;
  CheckCounter none;
  // The default IndexOf on an empty array returns -1 quietly, unlike the explicit (0, 0) range
  // checked at the end.
  EXPECT_EQ(a.IndexOf(P(0)), -1);  // empty: no report
  EXPECT_EQ(none.Reported(), 0);

  Fill(a, 4);
  a.Add(P(1));                    // 0 1 2 3 1
  EXPECT_EQ(a.IndexOf(P(1)), 1);  // the first of equal elements
  // Searches 3 elements from index 2, that is indexes 2..4, and finds the second P(1) at 4.
  EXPECT_EQ(a.IndexOf(P(1), 2, 3), 4);
  EXPECT_EQ(a.IndexOf(P(7)), -1);
  EXPECT_EQ(none.Reported(), 0);

  // On size 5 each range is rejected: negative start, start equal to the size even with count 0,
  // start+count above 5 (0+6, 4+2), and negative count.
  const struct { int start, count; } bad[] = {{-1, 1}, {5, 0}, {0, 6}, {4, 2}, {0, -1}};
  for (auto b : bad) {
    CheckCounter checks;
    EXPECT_EQ(a.IndexOf(P(0), b.start, b.count), -1) << b.start << "," << b.count;
    EXPECT_EQ(checks.Reported(), 1) << b.start << "," << b.count;
  }
  Array empty;
  CheckCounter checks;
  EXPECT_EQ(empty.IndexOf(P(0), 0, 0), -1);  // start not below the size
  EXPECT_EQ(checks.Reported(), 1);
}

TEST(DynamicArray, GetAtOutsideTouchesNothing) {
  Array a;
  Fill(a, 3);
  testing::internal::CaptureStderr();
  // Out-of-range GetAt returns a reference that is not into the buffer, so writing P(50) through
  // it leaves the three elements intact.
  int*& outside = a.GetAt(3);
  outside = P(50);  // writes only the scratch element
  int*& negative = a.GetAt(-1);
  const std::string err = testing::internal::GetCapturedStderr();
  // The reference for -1 reads null even after the write through the previous out-of-range
  // reference.
  EXPECT_EQ(negative, nullptr);
  EXPECT_NE(err.find("Assertion failed: nIndex >= 0 && nIndex < m_nSize"), std::string::npos) << err;
  ASSERT_EQ(a.GetSize(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.GetAt(i), P(i));
  Array empty;
  EXPECT_EQ(empty.GetAt(0), nullptr);
}

// -1 never fails; a positive n lets n more calls through, after which 0 fails every call until
// reset.
int g_failAfter = -1;
void* FailingRealloc(void* block, size_t bytes) {
  if (g_failAfter == 0) return nullptr;
  if (g_failAfter > 0) --g_failAfter;
  return std::realloc(block, bytes);
}

class FailingHeap : public ::testing::Test {
 protected:
  void SetUp() override { orv::g_pfnArrayRealloc = &FailingRealloc; }
  void TearDown() override {
    // Restoring the real realloc keeps later tests in the binary off the failing hook.
    orv::g_pfnArrayRealloc = &std::realloc;
    g_failAfter = -1;
  }
};

TEST_F(FailingHeap, FailedGrowthKeepsEveryElement) {
  Array a;
  // The first call, allocating 16, passes and takes the count to 0; the next call, growing to 32,
  // returns null.
  g_failAfter = 1;  // the first growth (16) succeeds, the second (32) fails
  for (int i = 0; i < 16; ++i) ASSERT_EQ(a.Add(P(i)), S_OK);
  EXPECT_EQ(a.Add(P(16)), E_OUTOFMEMORY);
  // Insert on a full array needs the same growth and fails the same way.
  EXPECT_EQ(a.Insert(0, P(16)), E_OUTOFMEMORY);
  EXPECT_EQ(a.GetSize(), 16);
  EXPECT_EQ(a.GetMaxSize(), 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a.GetAt(i), P(i));
  // Once the hook stops failing, the same array grows normally to 32.
  g_failAfter = -1;
  EXPECT_EQ(a.Add(P(16)), S_OK);
  EXPECT_EQ(a.GetMaxSize(), 32);
}

}  // namespace
