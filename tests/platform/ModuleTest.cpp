/*
 * Tests platform::LoadLibrary and GetProcAddress against one test module built as
 * orvtest_exedir.dll beside the executable and as orvtest_cwd.dll in ORV_TEST_CWD_DIR, which
 * exports OrvTestAnswer returning 42. Bare names are found beside the executable, on the linker's
 * search path or in the current directory, while names with a slash are opened as given. Each
 * failure leaves a reason in LastErrorText, and the tests search it for the file name and the
 * system's wording. Truncated files, special files and ELF headers that claim more than the file
 * holds are refused before the linker maps them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <iterator>

#include "platform/ElfHeader.h"
#include "platform/Module.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

using AnswerFn = int (*)();

// Returns -1 when the export is missing, so a failed lookup shows up as a mismatch with 42 instead
// of a call through a null pointer.
int CallAnswer(HMODULE m) {
  auto fn = reinterpret_cast<AnswerFn>(platform::GetProcAddress(m, "OrvTestAnswer"));
  return fn ? fn() : -1;
}

// These tests change the working directory with fs::current_path. TearDown puts back the directory
// saved in SetUp, so later tests resolve relative names as before.
class ModuleLoading : public ::testing::Test {
 protected:
  void SetUp() override { old_ = fs::current_path(); }
  void TearDown() override { fs::current_path(old_); }
  fs::path old_;
};

TEST_F(ModuleLoading, BareNameIsFoundBesideTheExecutableFromAnyDirectory) {
  // Moving to the temp directory shows that the module is found through the executable's
  // directory, not through the directory the test started in.
  fs::current_path(fs::temp_directory_path());
  HMODULE m = platform::LoadLibrary("orvtest_exedir.dll");
  ASSERT_NE(m, nullptr) << platform::LastErrorText();
  EXPECT_EQ(CallAnswer(m), 42);
}

TEST_F(ModuleLoading, BareNameIsFoundInTheCurrentDirectoryLast) {
  // From the starting directory the module is not found, so the later success can only come from
  // the current directory after the change.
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
  // The process id in the name keeps simultaneous runs of the test program from sharing the
  // directory.
  const fs::path dir = fs::temp_directory_path() / ("orv_module_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  { std::ofstream("Broken.dll") << "not an ELF file at all, but long enough to have a header........"; }

  struct Case {
    const char* name;
    const char* reason;
  };
  // Each name fails for a different reason: a file that does not exist, a file that is not ELF but
  // is long enough for a header to be read, and an empty name.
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
  // A module that loads but lacks the requested name must keep the linker's undefined-symbol text.
  EXPECT_EQ(platform::GetProcAddress(m, "CreateGFXDevice"), nullptr);
  EXPECT_NE(std::string(platform::LastErrorText()).find("undefined symbol"), std::string::npos)
      << platform::LastErrorText();
  EXPECT_EQ(platform::GetProcAddress(nullptr, "OrvTestAnswer"), nullptr);
  // The working directory is left before the directory is removed, so the process is not left
  // sitting in a deleted directory.
  fs::current_path(old_);
  fs::remove_all(dir);
}

// Reads the whole file in binary. An unreadable file gives an empty string, which the size
// assertions after each call catch.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A module file cut short would be mapped past its end by the linker (SIGBUS on first touch),
// and a FIFO would block its open: both are refused before dlopen, naming the file.
TEST_F(ModuleLoading, CutAndSpecialFilesAreRefusedBeforeTheLinkerMapsThem) {
  const std::string module = ReadBytes(std::string(ORV_TEST_CWD_DIR) + "/orvtest_cwd.dll");
  ASSERT_GT(module.size(), 8000u);
  CScratchDir dir;
  const struct Case {
    const char* name;
    size_t length;  // bytes kept of the module; 0: a FIFO
    const char* reason;
  } cases[] = {
      {"Cut64.dll", 64, "program header table past the end of the file"},
      {"Cut100.dll", 100, "program header table past the end of the file"},
      {"Cut8000.dll", 8000, "past the end of the file"},
      {"CutHalf.dll", module.size() / 2, "past the end of the file"},
      {"CutOneByte.dll", module.size() - 1, "past the end of the file"},
      {"Fifo.dll", 0, "Not a regular file"},
  };
  for (const Case& c : cases) {
    if (c.length == 0)
      ASSERT_EQ(::mkfifo(c.name, 0644), 0);
    else
      std::ofstream(c.name, std::ios::binary) << module.substr(0, c.length);
    // Each file is tried by its bare name and again with "./", so both the search path and the
    // as-given path must refuse it and name the file.
    for (const std::string& name : {std::string(c.name), std::string("./") + c.name}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(platform::LoadLibrary(name.c_str()), nullptr);
      const std::string reason = platform::LastErrorText();
      EXPECT_NE(reason.find(c.name), std::string::npos) << reason;
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
  }
  // The whole copy loads.
  std::ofstream("Whole.dll", std::ios::binary) << module;
  HMODULE m = platform::LoadLibrary("./Whole.dll");
  ASSERT_NE(m, nullptr) << platform::LastErrorText();
  EXPECT_EQ(CallAnswer(m), 42);
}

// The same on the linker's search path: the test program runs again with LD_LIBRARY_PATH
// naming a directory that holds only a cut module (the linker reads it at start-up).
TEST(ModuleLoadingDeathTest, ACutFileOnTheLinkersSearchPathIsRefusedToo) {
  // The threadsafe style runs the test program again for the death test, so the LD_LIBRARY_PATH
  // set below is already in the child's environment when its linker starts.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string module = ReadBytes(std::string(ORV_TEST_CWD_DIR) + "/orvtest_cwd.dll");
  ASSERT_GT(module.size(), 8000u);
  const fs::path dir = fs::temp_directory_path() / ("orv_search_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "CutOnSearchPath.dll", std::ios::binary) << module.substr(0, 8000);
  const char* old = std::getenv("LD_LIBRARY_PATH");
  const std::string saved = old ? old : "";
  ::setenv("LD_LIBRARY_PATH", dir.c_str(), 1);
  // _Exit leaves at once without running exit handlers, and the exit code carries the result: 0
  // when the load was refused, 1 when it succeeded. The stderr text must name the file and the
  // reason.
  EXPECT_EXIT(
      {
        const HMODULE m = platform::LoadLibrary("CutOnSearchPath.dll");
        std::fprintf(stderr, "%s\n", platform::LastErrorText());
        std::_Exit(m ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "CutOnSearchPath.dll: .*past the end of the file");
  // The variable is put back as it was, or unset again if it was unset, for the tests that follow.
  old ? ::setenv("LD_LIBRARY_PATH", saved.c_str(), 1) : ::unsetenv("LD_LIBRARY_PATH");
  fs::remove_all(dir);
}

// Header fields that claim what the file does not hold, each patched into the real module.
TEST(ElfHeader, ClaimsBeyondTheFileAreRefused) {
  const std::string module = ReadBytes(std::string(ORV_TEST_CWD_DIR) + "/orvtest_cwd.dll");
  ASSERT_GT(module.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr eh;
  std::memcpy(&eh, module.data(), sizeof eh);
  // Both size arguments are the buffer length here. reason receives the refusal text.
  const auto check = [](const std::string& bytes, std::string* reason) {
    return platform::CheckElfHeaders(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), bytes.size(),
                                     reason);
  };
  std::string reason;
  // The unpatched module must pass, so each failure below comes only from what its case patched.
  ASSERT_TRUE(check(module, &reason)) << reason;

  const struct Case {
    const char* what;
    void (*patch)(Elf64_Ehdr*, std::string* bytes);
  } cases[] = {
      {"magic", [](Elf64_Ehdr* h, std::string*) { h->e_ident[1] = 'X'; }},
      {"32-bit class", [](Elf64_Ehdr* h, std::string*) { h->e_ident[EI_CLASS] = ELFCLASS32; }},
      {"big-endian", [](Elf64_Ehdr* h, std::string*) { h->e_ident[EI_DATA] = ELFDATA2MSB; }},
      {"other machine", [](Elf64_Ehdr* h, std::string*) { h->e_machine = EM_PPC64; }},
      {"relocatable object", [](Elf64_Ehdr* h, std::string*) { h->e_type = ET_REL; }},
      {"no program headers", [](Elf64_Ehdr* h, std::string*) { h->e_phnum = 0; }},
      {"program header size", [](Elf64_Ehdr* h, std::string*) { h->e_phentsize = 1; }},
      {"program headers at 2^64 - 8", [](Elf64_Ehdr* h, std::string*) { h->e_phoff = ~uint64_t{0} - 7; }},
      {"65535 program headers", [](Elf64_Ehdr* h, std::string*) { h->e_phnum = 0xFFFF; }},
      {"section headers past the end", [](Elf64_Ehdr* h, std::string* b) { h->e_shoff = b->size(); }},
      {"section headers wrapping", [](Elf64_Ehdr* h, std::string*) { h->e_shoff = ~uint64_t{0} - 63; }},
      {"a segment past the end",
       [](Elf64_Ehdr* h, std::string* b) {
         // Finds the first PT_LOAD header in the table at the real e_phoff and makes it claim the
         // whole file starting from offset 1. For a file of N bytes, that segment ends at byte
         // N+1, one byte past the end.
         for (uint16_t i = 0; i < h->e_phnum; ++i) {
           Elf64_Phdr ph;
           char* at = b->data() + h->e_phoff + uint64_t{i} * sizeof ph;
           std::memcpy(&ph, at, sizeof ph);
           if (ph.p_type != PT_LOAD) continue;
           ph.p_filesz = ph.p_memsz = b->size();
           ph.p_offset = 1;
           std::memcpy(at, &ph, sizeof ph);
           return;
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from fresh copies of the bytes and the header. The patch may change program
    // headers inside bytes, and the patched ELF header is then written over the first bytes.
    std::string bytes = module;
    Elf64_Ehdr patched = eh;
    c.patch(&patched, &bytes);
    std::memcpy(bytes.data(), &patched, sizeof patched);
    reason.clear();
    EXPECT_FALSE(check(bytes, &reason));
    EXPECT_FALSE(reason.empty());
  }
  // No data must be refused, and a null reason pointer must be accepted without being written to.
  EXPECT_FALSE(platform::CheckElfHeaders(nullptr, 0, 0, &reason));
  EXPECT_FALSE(platform::CheckElfHeaders(nullptr, 0, 0, nullptr));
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
  // The child loads a missing module, registers an exit handler that prints the error text in
  // brackets, and exits normally. The bracket must be followed directly by the module's name.
  EXPECT_EXIT(
      {
        platform::LoadLibrary("Orv_NotThere.dll");
        std::atexit([] { std::fprintf(stderr, "[%s]", platform::LastErrorText()); });
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "\\[Orv_NotThere.dll: cannot open shared object file");
}

}  // namespace
