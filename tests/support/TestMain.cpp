// Entry of every test program: makes the build's locations known to the tests through the
// environment (ORV_BIN_DIR: <build>/bin, ORV_SOURCE_DIR: the repository root), then runs them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("ORV_BIN_DIR", ORV_TEST_BIN_DIR, 0);
  setenv("ORV_SOURCE_DIR", ORV_TEST_SOURCE_DIR, 0);
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
