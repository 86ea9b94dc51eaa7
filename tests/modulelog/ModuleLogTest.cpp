/*
 * Checks what COrvModuleLog writes to disk: each log kind goes to its own file, and every line
 * carries that kind's prefix. Open writes an "online" line first. Write formats printf-style, and
 * entries after Close are dropped. A flag whose address the log keeps decides when entries become
 * visible. Opening again truncates the old file, and a file that cannot be opened makes every
 * entry a no-op.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/ScratchDir.h"

#include "modules/ai/OrvAI.h"
#include "modules/audio/OrvDA.h"
#include "modules/common/ModuleLog.h"
#include "modules/input/OrvDI.h"

namespace fs = std::filesystem;

namespace {

using ModuleLog = ScratchDirTest;

TEST_F(ModuleLog, EachModuleWritesItsFileWithItsPrefix) {
  const struct {
    const OrvModuleLogKind& kind;
    const char* file;
    const char* prefix;
  } kinds[] = {
      {kOrvInputLog, "Log_OrvInputDevice.txt", "[OrvDIDevice]: "},
      {kOrvAudioLog, "IOrvDADevice.log", "[OrvDADevice]: "},
      {kOrvAILog, "IOrvAIDevice.log", "[OrvAIDevice]: "},
  };
  for (const auto& k : kinds) {
    {
      COrvModuleLog log(k.kind, nullptr);
      log.Open();
      log.Write("shutting down %s", "DirectInput");
      log.Write("offline (ok)");
      log.Close();
      // A Write after Close and a second Close must both do nothing: the expected text ends with
      // "offline (ok)".
      log.Write("dropped after close");
      log.Close();
    }
    const std::string p = k.prefix;
    // The first line comes from Open itself, and "%s" in the second entry was replaced by its
    // argument.
    EXPECT_EQ(Read(k.file), p + "online (waiting for initialization call)\n" + p + "shutting down DirectInput\n" + p +
                                "offline (ok)\n");
  }
}

TEST_F(ModuleLog, TextIsLiteralAndLongEntriesAreWhole) {
  COrvModuleLog log(kOrvInputLog, nullptr);
  log.Open();
  // The argument's own "%d %s" must be written as it stands, not expanded a second time.
  log.Write("joystick %s", "Pad %d %s");
  // A 3000-character name, which must reach the file whole with nothing cut from the end of the
  // entry.
  const std::string longName(3000, 'n');
  log.Write("error: file %s", longName.c_str());
  log.Close();
  EXPECT_EQ(Read("Log_OrvInputDevice.txt"),
            "[OrvDIDevice]: online (waiting for initialization call)\n"
            "[OrvDIDevice]: joystick Pad %d %s\n"
            "[OrvDIDevice]: error: file " +
                longName + "\n");
}

TEST_F(ModuleLog, FlushFlagMakesEntriesVisibleAtOnce) {
  bool flush = false;
  // The log keeps the flag's address, not its value, so changing the local variable later still
  // takes effect.
  COrvModuleLog log(kOrvAudioLog, &flush);
  log.Open();
  log.Write("calling initialization");
  EXPECT_EQ(Read("IOrvDADevice.log", false), "");  // buffered while the flag is false
  flush = true;
  // Once the flag is true, this Write also makes the earlier, still buffered lines visible, with
  // no Close.
  log.Write("initialized (online and ready)");
  EXPECT_EQ(Read("IOrvDADevice.log", false),
            "[OrvDADevice]: online (waiting for initialization call)\n"
            "[OrvDADevice]: calling initialization\n"
            "[OrvDADevice]: initialized (online and ready)\n");
}

TEST_F(ModuleLog, ReopeningTruncatesTheOldLog) {
  {
    COrvModuleLog first(kOrvAILog, nullptr);
    first.Open();
    first.Write("from the first device");
  }
  // The first log ended at its scope without Close; its entry must not survive this second Open.
  COrvModuleLog second(kOrvAILog, nullptr);
  second.Open();
  second.Close();
  EXPECT_EQ(Read("IOrvAIDevice.log"), "[OrvAIDevice]: online (waiting for initialization call)\n");
}

TEST_F(ModuleLog, UnopenableFileDropsEntries) {
  fs::create_directory("Log_OrvInputDevice.txt");  // a directory of that name: fopen fails
  COrvModuleLog log(kOrvInputLog, nullptr);
  log.Open();
  // Open reports the failure only through IsOpen; the Write and Close after it must neither fail
  // nor touch the directory.
  EXPECT_FALSE(log.IsOpen());
  log.Write("error: nothing to write to");
  log.Close();
  EXPECT_TRUE(fs::is_directory("Log_OrvInputDevice.txt"));
}

}  // namespace
