/*
 * Tests CEventLogger's HTML output: each Log call writes one <li> line whose font size, colour and
 * bold, italic and underline tags come from bits of the flags, and copies the text to stderr. The
 * ScratchDirTest fixture, named EventLog here, supplies dir_ and Read for checking files. Further
 * tests cover literal text, an empty entry, refused or failed opens, fallback to the current
 * directory, truncation of an existing file, and cutting of long text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/ScratchDir.h"

#include "foundation/EventLogger.h"

namespace fs = std::filesystem;

namespace {

using EventLog = ScratchDirTest;

// Builds one expected entry: Arial face, the given size and colour attributes, the inner text,
// then a newline.
std::string Line(const std::string& font, const std::string& inner) {
  return "<li><font face=\"Arial\" " + font + ">" + inner + "</font></li>\n";
}

TEST_F(EventLog, EntryFormatsByFlags) {
  struct Case {
    int flags;
    const char* text;
    std::string line;
  };
  // One trailing newline is dropped ("two\n\n" keeps one); 0x040 gives size 3, 0x080 size 1, and
  // both together leave size 2; 0x100 adds <b> and 0x600 adds <i><u>, nested inside any <b>.
  const Case cases[] = {
      {0, "abc\n", Line("size=\"2\" color=\"#000000\"", "abc")},
      {0x101, "x", Line("size=\"2\" color=\"#ff0000\"", "<b>x</b>")},
      {0x003, "x", Line("size=\"2\" color=\"#7f0000\"", "x")},
      {0x0C0, "x", Line("size=\"2\" color=\"#000000\"", "x")},
      {0x040, "x", Line("size=\"3\" color=\"#000000\"", "x")},
      {0x080, "x", Line("size=\"1\" color=\"#000000\"", "x")},
      {0x700, "x", Line("size=\"2\" color=\"#000000\"", "<b><i><u>x</u></i></b>")},
      {0x620, "CGame::CGame()", Line("size=\"2\" color=\"#00007f\"", "<i><u>CGame::CGame()</u></i>")},
      {0x01C, "x", Line("size=\"2\" color=\"#007fff\"", "x")},
      {0x02A, "x", Line("size=\"2\" color=\"#7f7f7f\"", "x")},
      {0, "two\n\n", Line("size=\"2\" color=\"#000000\"", "two\n")},
  };
  for (const Case& c : cases) {
    CEventLogger log;
    // The case index, taken by pointer difference, names a fresh file f0.html, f1.html and so on
    // for each case.
    const std::string name = "f" + std::to_string(&c - cases) + ".html";
    ASSERT_TRUE(log.Open(name.c_str()));
    log.Log(c.flags, "%s", c.text);
    EXPECT_EQ(Read(name), c.line) << "flags 0x" << std::hex << c.flags;
  }
}

TEST_F(EventLog, TextIsWrittenLiterallyAndCopiedToDebugOutput) {
  CEventLogger log;
  ASSERT_TRUE(log.Open("log.html"));
  testing::internal::CaptureStderr();
  // Passing the text through "%s" keeps "%d" literal; stderr gets the raw text with its newline,
  // while the HTML entry drops it.
  log.Log(0, "%s", "100%d done\n");
  log.Log(0, "%s", "");  // empty: nothing at all
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "100%d done\n");
  EXPECT_EQ(Read("log.html"), Line("size=\"2\" color=\"#000000\"", "100%d done"));
}

TEST_F(EventLog, ClosedLoggerWritesNothing) {
  CEventLogger log;
  testing::internal::CaptureStderr();
  log.Log(0x101, "before open");
  // A path ending in a slash leaves no base name, so Open fails; logging before and after that
  // writes nothing to stderr and creates no file.
  EXPECT_FALSE(log.Open("no/such/dir/and/no_such_file_ends_with_slash/"));  // no base name left
  log.Log(0x101, "after failed open");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(log.IsOpen());
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(EventLog, SecondOpenIsRefusedAndTheFirstFileStays) {
  CEventLogger log;
  ASSERT_TRUE(log.Open("first.html"));
  // While one file is open, a second Open is refused and logging continues to the first.
  EXPECT_FALSE(log.Open("second.html"));
  log.Log(0, "one");
  EXPECT_FALSE(fs::exists("second.html"));
  EXPECT_EQ(Read("first.html"), Line("size=\"2\" color=\"#000000\"", "one"));
}

TEST_F(EventLog, MissingDirectoryFallsBackToTheCurrentDirectory) {
  {
    // Existing content in the file shows that Open truncates rather than appends.
    std::ofstream old("RDC Test.html");
    old << "old content that must be truncated";
  }
  CEventLogger log;
  // The directory does not exist, so the base name is opened in the current directory instead.
  ASSERT_TRUE(log.Open("/no/such/directory/RDC Test.html"));
  log.Log(0, "here");
  EXPECT_EQ(Read("RDC Test.html"), Line("size=\"2\" color=\"#000000\"", "here"));
}

TEST_F(EventLog, LongTextIsCutToTheBuffer) {
  CEventLogger log;
  ASSERT_TRUE(log.Open("long.html"));
  const std::string text(5000, 'a');
  testing::internal::CaptureStderr();
  log.Log(0, "%s", text.c_str());
  const std::string err = testing::internal::GetCapturedStderr();
  // 5000 characters come out as MAX_DEBUG_LINE_LEN - 2 in both stderr, plus its newline, and the
  // HTML entry.
  EXPECT_EQ(err, std::string(MAX_DEBUG_LINE_LEN - 2, 'a') + "\n");
  EXPECT_EQ(Read("long.html"), Line("size=\"2\" color=\"#000000\"", std::string(MAX_DEBUG_LINE_LEN - 2, 'a')));
}

}  // namespace
