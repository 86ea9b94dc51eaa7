/*
 * These tests check the reference counter through a subclass whose destructor bumps a global, so
 * each test can see when the last Release deletes the object. The death tests send the assertion
 * message box to stderr through a handler and expect the process to exit with code 1 after
 * printing the caption, style and text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/referencecount.h"
#include "platform/MessageBox.h"

namespace {

// Counts Counted destructions; each test that reads it sets it to 0 first.
int g_destroyed = 0;

class Counted : public CReferenceCounter {
 public:
  ~Counted() override { ++g_destroyed; }
};

TEST(ReferenceCounter, CountsAndDeletesOnLastRelease) {
  g_destroyed = 0;
  auto* o = new Counted;
  EXPECT_EQ(o->GetRefCount(), 1);
  EXPECT_EQ(o->AddRef(), 2);
  // Release returns the count left after the decrement, and the object survives while it is above
  // zero.
  EXPECT_EQ(o->Release(), 1);
  EXPECT_EQ(g_destroyed, 0);
  EXPECT_EQ(o->GetRefCount(), 1);
  EXPECT_EQ(o->Release(), 0);
  EXPECT_EQ(g_destroyed, 1);
}

// The box's caption, text and style reach stderr, so the death test can read them.
int PrintBox(void*, const char* text, const char* caption, UINT type) {
  std::fprintf(stderr, "[%s|0x%x]%s", caption, type, text);
  return IDOK;
}

TEST(ReferenceCounterDeathTest, DeletingAnOwnedObjectShowsTheBoxAndExitsOne) {
  // EXPECT_EXIT runs the block in a child process, so the handler installed there never reaches
  // the other tests.
  EXPECT_EXIT(
      {
        platform::SetMessageBoxHandler(&PrintBox, nullptr);
        CReferenceCounter* o = new Counted;
        delete o;
      },
      ::testing::ExitedWithCode(1),
      "\\[ASSERTION FAILED!\\|0x10\\]Expr: \\(\"Theres a reference on it!\"\\)\n\\(m_nRefCount==0\\)\nFile: "
      ".*referencecount.cpp\nLine: [0-9]+\n");
}

TEST(ReferenceCounterDeathTest, LongSourcePathIsCutNotOverflowed) {
  // The expected output checks only that the file name starts with "ppp", so a 5000-character path
  // has to be cut short.
  const std::string longPath(5000, 'p');
  EXPECT_EXIT(
      {
        platform::SetMessageBoxHandler(&PrintBox, nullptr);
        AssertionFailed("expr", "desc", longPath.c_str(), 7);
      },
      ::testing::ExitedWithCode(1), "Expr: \\(desc\\)\n\\(expr\\)\nFile: ppp");
}

}  // namespace
