#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Module.h"

namespace fs = std::filesystem;

namespace {

using AnswerFn = int (*)();

int CallAnswer(HMODULE m) {
  auto fn = reinterpret_cast<AnswerFn>(platform::GetProcAddress(m, "OrvTestAnswer"));
  return fn ? fn() : -1;
}

class ModuleLoading : public ::testing::Test {
 protected:
  void SetUp() override { old_ = fs::current_path(); }
  void TearDown() override { fs::current_path(old_); }
  fs::path old_;
};

TEST_F(ModuleLoading, BareNameIsFoundBesideTheExecutableFromAnyDirectory) {
  fs::current_path(fs::temp_directory_path());
  HMODULE m = platform::LoadLibrary("orvtest_exedir.dll");
  ASSERT_NE(m, nullptr) << platform::LastErrorText();
  EXPECT_EQ(CallAnswer(m), 42);
}

TEST_F(ModuleLoading, BareNameIsFoundInTheCurrentDirectoryLast) {
  EXPECT_EQ(platform::LoadLibrary("orvtest_cwd.dll"), nullptr);
  fs::current_path(ORV_TEST_CWD_DIR);
  HMODULE m = platform::LoadLibrary("orvtest_cwd.dll");
  ASSERT_NE(m, nullptr) << platform::LastErrorText();
  EXPECT_EQ(CallAnswer(m), 42);
}

TEST_F(ModuleLoading, PathIsOpenedAsGiven) {
  const std::string path = std::string(ORV_TEST_CWD_DIR) + "/orvtest_cwd.dll";
  HMODULE m = platform::LoadLibrary(path.c_str());
  ASSERT_NE(m, nullptr) << platform::LastErrorText();
  EXPECT_EQ(CallAnswer(m), 42);
}

TEST_F(ModuleLoading, FailuresKeepTheSystemReason) {
  const fs::path dir = fs::temp_directory_path() / ("orv_module_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  { std::ofstream("Broken.dll") << "not an ELF file at all, but long enough to have a header........"; }

  struct Case {
    const char* name;
    const char* reason;
  };
  const Case cases[] = {
      {"Orv_Missing.dll", "No such file"},
      {"Broken.dll", "ELF"},
      {"", "could not be found"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::LoadLibrary(c.name), nullptr) << c.name;
    EXPECT_NE(std::string(platform::LastErrorText()).find(c.reason), std::string::npos)
        << c.name << ": " << platform::LastErrorText();
  }

  HMODULE m = platform::LoadLibrary("orvtest_exedir.dll");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(platform::GetProcAddress(m, "CreateGFXDevice"), nullptr);
  EXPECT_NE(std::string(platform::LastErrorText()).find("undefined symbol"), std::string::npos)
      << platform::LastErrorText();
  EXPECT_EQ(platform::GetProcAddress(nullptr, "OrvTestAnswer"), nullptr);
  fs::current_path(old_);
  fs::remove_all(dir);
}

TEST_F(ModuleLoading, OnlyMarkedSymbolsAreExported) {
  HMODULE m = platform::LoadLibrary("orvtest_exedir.dll");
  ASSERT_NE(m, nullptr);
  EXPECT_NE(platform::GetProcAddress(m, "OrvTestAnswer"), nullptr);
  // Hidden visibility: the C++ runtime's and our internal symbols stay inside the module.
  EXPECT_EQ(platform::GetProcAddress(m, "_ZN8platform11LoadLibraryEPKc"), nullptr);
}

// The loaders report a missing release function from the program's static destructors,
// after the main thread's thread-local objects are gone: the text must still be there.
TEST(ModuleLoadingDeathTest, ErrorTextSurvivesIntoExitHandlers) {
  EXPECT_EXIT(
      {
        platform::LoadLibrary("Orv_NotThere.dll");
        std::atexit([] { std::fprintf(stderr, "[%s]", platform::LastErrorText()); });
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "\\[Orv_NotThere.dll: cannot open shared object file");
}

}  // namespace
