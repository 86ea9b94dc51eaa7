// The .kvo parser: the committed tree prototype reads as the game needs it, and each kind of
// malformed file is refused with a reason naming the line at fault.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "modules/unit/KvoFormat.h"

namespace {

// Reads relative to ORV_SOURCE_DIR/media, or ./media when that is unset. A missing file reads as
// an empty string, which the parser refuses with an "empty" reason that the assertion then prints.
std::string ReadMedia(const std::string& relative) {
  const char* root = std::getenv("ORV_SOURCE_DIR");
  std::ifstream f(std::string(root ? root : ".") + "/media/" + relative, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(KvoFormat, CommittedTreeHasGrowAndDropActionsThatFitItsSheet) {
  modules::unit::KvoDescription d;
  std::string error;
  // Parses the real committed tree file rather than an inline copy, so editing that file can break
  // this test.
  ASSERT_TRUE(modules::unit::ParseKvo(ReadMedia("resources/Baum.kvo"), &d, &error)) << error;
  EXPECT_EQ(d.m_strSheet, "Baum.png");
  ASSERT_EQ(d.m_Actions.size(), 2u);
  EXPECT_EQ(d.m_Actions[0].m_strName, "SHOW");
  EXPECT_EQ(d.m_Actions[1].m_strName, "DROP");
  EXPECT_TRUE(d.m_Actions[0].m_bHold);
  EXPECT_TRUE(d.m_Actions[1].m_bHold);
  // The sheet is 8 frames wide and 2 high.
  EXPECT_TRUE(modules::unit::CheckFramesFitSheet(d, 8 * d.m_nFrameWidth, 2 * d.m_nFrameHeight, &error)) << error;
  // Trimming the sheet to one row of frames must fail, and the test expects the reason to name
  // DROP.
  EXPECT_FALSE(modules::unit::CheckFramesFitSheet(d, 8 * d.m_nFrameWidth, d.m_nFrameHeight, &error));
  EXPECT_NE(error.find("DROP"), std::string::npos) << error;
}

// Mixes CRLF endings, tabs, runs of spaces, blank lines and an indented comment. It has no anchor
// statement, so the default anchor is exercised too.
TEST(KvoFormat, CommentsBlankLinesCarriageReturnsAndDefaults) {
  const std::string text =
      "# a comment\r\n\r\n  kvo   1\r\n\tsheet a.png\r\nframe 10 20\r\n"
      "   # indented comment\r\naction WALK 3 5 7.5 loop\r\n";
  modules::unit::KvoDescription d;
  std::string error;
  ASSERT_TRUE(modules::unit::ParseKvo(text, &d, &error)) << error;
  // With no anchor line, the expected anchor is x = 10 / 2 = 5 and y = 20 - 1 = 19.
  EXPECT_EQ(d.m_nFrameWidth, 10);
  EXPECT_EQ(d.m_nFrameHeight, 20);
  EXPECT_EQ(d.m_nAnchorX, 5);  // middle of the bottom row
  EXPECT_EQ(d.m_nAnchorY, 19);
  ASSERT_EQ(d.m_Actions.size(), 1u);
  EXPECT_EQ(d.m_Actions[0].m_nFirst, 3);
  EXPECT_EQ(d.m_Actions[0].m_nLast, 5);
  EXPECT_FLOAT_EQ(d.m_Actions[0].m_fFramesPerSecond, 7.5f);
  // The "loop" mode leaves m_bHold false, where "hold" sets it.
  EXPECT_FALSE(d.m_Actions[0].m_bHold);
}

// One refusal: its label for failure messages, the input text, and a substring the reason must
// contain.
struct BadCase {
  const char* what;
  std::string text;
  const char* reasonPart;  // a piece of the expected reason
};

TEST(KvoFormat, MalformedFilesAreRefusedWithTheirLineAndLeaveTheOutputAlone) {
  // head plus act is a complete valid file, so each case breaks exactly one rule.
  const std::string head = "kvo 1\nsheet s.png\nframe 8 8\n";
  const std::string act = "action A 0 1 4 hold\n";
  // Most reasons are checked only for the line number of the offending statement. Whole-file
  // faults are checked for a keyword instead.
  const BadCase cases[] = {
      {"empty", "", "empty"},
      {"only comments", "# x\n\n", "empty"},
      {"no header", "sheet s.png\n", "line 1"},
      {"wrong version", "kvo 2\n", "version"},
      {"header twice", "kvo 1\nkvo 1\n", "line 2"},
      {"no sheet", "kvo 1\nframe 8 8\n" + act, "sheet"},
      {"no frame", "kvo 1\nsheet s.png\n" + act, "frame"},
      {"no action", head, "action"},
      {"sheet twice", head + "sheet t.png\n" + act, "line 4"},
      {"sheet without name", "kvo 1\nsheet\n", "line 2"},
      {"sheet name with blank", "kvo 1\nsheet a b.png\n", "line 2"},
      {"frame zero", "kvo 1\nsheet s.png\nframe 0 8\n" + act, "line 3"},
      {"frame negative", "kvo 1\nsheet s.png\nframe -8 8\n" + act, "line 3"},
      {"frame too large", "kvo 1\nsheet s.png\nframe 4097 8\n" + act, "line 3"},
      {"frame not a number", "kvo 1\nsheet s.png\nframe 8x 8\n" + act, "line 3"},
      {"frame one field", "kvo 1\nsheet s.png\nframe 8\n" + act, "line 3"},
      {"frame huge number", "kvo 1\nsheet s.png\nframe 99999999999999999999 8\n" + act, "line 3"},
      {"anchor not a number", head + "anchor a 3\n" + act, "line 4"},
      {"action missing field", head + "action A 0 1 4\n", "line 4"},
      {"action extra field", head + "action A 0 1 4 hold x\n", "line 4"},
      {"action first after last", head + "action A 3 1 4 hold\n", "line 4"},
      {"action negative frame", head + "action A -1 1 4 hold\n", "line 4"},
      {"action zero fps", head + "action A 0 1 0 hold\n", "line 4"},
      {"action fps too high", head + "action A 0 1 1001 hold\n", "line 4"},
      {"action fps not a number", head + "action A 0 1 fast hold\n", "line 4"},
      {"action fps nan", head + "action A 0 1 nan hold\n", "line 4"},
      {"action bad mode", head + "action A 0 1 4 stop\n", "line 4"},
      {"action name too long", head + "action " + std::string(32, 'N') + " 0 1 4 hold\n", "line 4"},
      {"action twice", head + act + act, "line 5"},
      {"unknown statement", head + "colour red\n" + act, "line 4"},
      {"binary", std::string("kvo 1\n\0\n", 8), "text"},
      {"oversized", head + act + std::string(modules::unit::kMaxKvoFileSize, '#'), "64"},
  };
  // Each case gets a fresh description and error string, so no state leaks between cases.
  for (const BadCase& c : cases) {
    modules::unit::KvoDescription d;
    // A sentinel value: a failed parse must leave the output exactly as it was.
    d.m_strSheet = "untouched";
    std::string error;
    EXPECT_FALSE(modules::unit::ParseKvo(c.text, &d, &error)) << c.what;
    EXPECT_NE(error.find(c.reasonPart), std::string::npos) << c.what << ": " << error;
    // Reasons must stay on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": reason spans lines";
    EXPECT_EQ(d.m_strSheet, "untouched") << c.what;
    EXPECT_TRUE(d.m_Actions.empty()) << c.what;
  }
}

}  // namespace
