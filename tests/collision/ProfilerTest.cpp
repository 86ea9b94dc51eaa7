/*
 * Checks the profiler's millisecond statistics and the fixed-length text type it stores its name
 * in. The profiler tests push counter readings onto a fake clock whose first constructor argument
 * sets the reported frequency and whose second says whether it can be read, so every expected time
 * can be worked out by hand; one test uses the machine's real counter instead. The text tests
 * cover truncation to 259 bytes, conversion to UTF-16, null and unassigned texts, and copies and
 * moves that must keep their own storage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/collision/Profiler.h"
#include "tests/collision/FakeProfilerClock.h"

namespace {

using FakeClock = tests::FakeProfilerClock;

constexpr int64_t kNsPerMs = 1000000;

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(Profiler, KeepsLastMeanMinimumAndMaximum) {
  FakeClock clock(1000000000, true);
  // Start/Stop pairs of 2, 4 and 9 ms, starting at arbitrary counter values.
  for (int64_t start : {int64_t{5000}, int64_t{77} * kNsPerMs, int64_t{1} << 40}) clock.Push(start);
  CProfiler profiler("RDC Profiler");
  EXPECT_STREQ(profiler.GetStatus(), "Profiler OK");
  // A frequency of 1000000000 per second gives 1000000 ticks per millisecond, so a counter
  // difference of 2 * kNsPerMs reads as 2.0 ms.
  EXPECT_EQ(profiler.m_llTicksPerMs, kNsPerMs);
  EXPECT_EQ(profiler.m_nSamples, 0u);
  // With no samples the average reads 0.
  EXPECT_EQ(profiler.GetStats().m_fAverage, 0.0f);

  struct Step {
    int64_t start, duration;
    float current, average, min, max;
  };
  // Each row's average is the running mean: (2 + 4) / 2 = 3, then (2 + 4 + 9) / 3 = 5. The minimum
  // stays at the first 2 ms. The start at 1 << 40 checks that a large counter value still yields
  // exactly 9 ms.
  const Step steps[] = {
      {5000, 2 * kNsPerMs, 2, 2, 2, 2},
      {77 * kNsPerMs, 4 * kNsPerMs, 4, 3, 2, 4},
      {int64_t{1} << 40, 9 * kNsPerMs, 9, 5, 2, 9},
  };
  FakeClock exact(1000000000, true);
  for (const Step& s : steps) {
    exact.Push(s.start);
    exact.Push(s.start + s.duration);
  }
  for (const Step& s : steps) {
    SCOPED_TRACE(s.current);
    profiler.Start();
    profiler.Stop();
    const CProfiler& stats = profiler.GetStats();
    EXPECT_FLOAT_EQ(stats.m_fCurrent, s.current);
    EXPECT_FLOAT_EQ(stats.m_fAverage, s.average);
    EXPECT_FLOAT_EQ(stats.m_fMin, s.min);
    EXPECT_FLOAT_EQ(stats.m_fMax, s.max);
  }
  // 15 over the 3 samples gives the final average of 5.
  EXPECT_FLOAT_EQ(profiler.m_fSum, 15.0f);
  EXPECT_EQ(profiler.m_nSamples, 3u);
}

TEST(Profiler, StopWithoutNewStartMeasuresFromThePreviousStart) {
  FakeClock clock(1000000000, true);
  clock.Push(10 * kNsPerMs);
  clock.Push(13 * kNsPerMs);
  clock.Push(18 * kNsPerMs);
  CProfiler profiler("p");
  profiler.Start();
  profiler.Stop();
  // This Stop has no new Start, so it measures 18 - 10 = 8 ms from the reading taken at 10 ms, not
  // from the first Stop's 13 ms. The samples 3 and 8 give an average of 5.5.
  profiler.Stop();
  EXPECT_FLOAT_EQ(profiler.m_fCurrent, 8.0f);
  EXPECT_FLOAT_EQ(profiler.m_fMin, 3.0f);
  EXPECT_FLOAT_EQ(profiler.m_fAverage, 5.5f);
}

TEST(Profiler, UnreadableFrequencyIsRecordedInTheStatus) {
  // An unreadable frequency does not make construction fail: the profiler stores 0 ticks per
  // millisecond and a failure status.
  FakeClock clock(0, false);
  clock.Push(0);
  clock.Push(2 * kNsPerMs);
  CProfiler profiler("RDC Profiler");
  EXPECT_STREQ(profiler.GetStatus(), "Profiler HW Uhr konnte nicht ausgelesen werden");
  EXPECT_EQ(profiler.m_llTicksPerMs, 0);
  profiler.Start();
  profiler.Stop();
  // 2 ms of ticks divided by 0 ticks per millisecond gives a non-finite time, and that value
  // passes into the average.
  EXPECT_FALSE(std::isfinite(profiler.m_fCurrent));
  EXPECT_FALSE(std::isfinite(profiler.m_fAverage));
  EXPECT_STREQ(profiler.GetName(), "RDC Profiler");
}

TEST(Profiler, RealCounterGivesNonNegativeFiniteTimes) {
  // No fake clock exists here, so only the sign and the ordering of the times can be checked, not
  // their values.
  CProfiler profiler("RDC Profiler");
  EXPECT_STREQ(profiler.GetStatus(), "Profiler OK");
  EXPECT_GT(profiler.m_llTicksPerMs, 0);
  for (int i = 0; i < 3; ++i) {
    profiler.Start();
    profiler.Stop();
  }
  EXPECT_TRUE(std::isfinite(profiler.m_fAverage));
  EXPECT_GE(profiler.m_fMin, 0.0f);
  EXPECT_LE(profiler.m_fMin, profiler.m_fAverage);
  EXPECT_LE(profiler.m_fAverage, profiler.m_fMax);
}

TEST(FixedString, KeepsAtMost259CharactersAndConvertsToUtf16) {
  struct Case {
    std::string in;
    std::string wantText;
    std::u16string wantWide;
  };
  const Case cases[] = {
      {"RDC Profiler", "RDC Profiler", u"RDC Profiler"},
      {"", "", u""},
      {std::string(300, 'x'), std::string(259, 'x'), std::u16string(259, u'x')},
      {std::string(259, 'y'), std::string(259, 'y'), std::u16string(259, u'y')},
      {"Gr\xC3\xB6\xC3\x9F"
       "e",
       "Gr\xC3\xB6\xC3\x9F"
       "e",
       u"Gr\u00F6\u00DFe"},
      // 150 two-byte characters: the cut at 259 bytes splits the 130th, which converts to
      // the replacement character; nothing is written beyond the wide buffer.
      {Repeat("\xC3\xB6", 150), Repeat("\xC3\xB6", 129) + "\xC3", std::u16string(129, u'\u00F6') + u'\uFFFD'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.size());
    CFixedString s(c.in.c_str());
    EXPECT_EQ(std::string(s.GetText()), c.wantText);
    // Lengths count bytes, not characters: the five-letter word with two two-byte letters has
    // length 7, while its wide text has 5 units.
    EXPECT_EQ(s.GetLength(), static_cast<int32_t>(c.wantText.size()));
    const char16_t* wide = s.GetWideText();
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide), c.wantWide);
  }
  // The profiler's name goes through the same 259-byte limit.
  CProfiler named(std::string(300, 'n').c_str());
  EXPECT_EQ(std::string(named.GetName()), std::string(259, 'n'));
}

TEST(FixedString, UnassignedNullAndShrinkingTexts) {
  CFixedString s;
  // A default text holds no buffer at all, unlike an assigned empty text.
  EXPECT_EQ(s.GetText(), nullptr);
  EXPECT_EQ(s.GetWideText(), nullptr);
  EXPECT_EQ(s.GetLength(), 0);
  // Assigning a null pointer gives an empty text that is not null.
  s = static_cast<const char*>(nullptr);
  ASSERT_NE(s.GetText(), nullptr);
  EXPECT_STREQ(s.GetText(), "");
  s = "a much longer text";
  // The shorter text must leave no trailing characters of the longer one in either view.
  s = "short";
  EXPECT_STREQ(s.GetText(), "short");
  EXPECT_EQ(std::u16string(s.GetWideText()), u"short");
}

TEST(FixedString, CopiesOwnTheirBuffers) {
  // Each case builds a copy, then changes or destroys the original: the copy must keep its
  // text (under AddressSanitizer a shared buffer also shows as a double free).
  struct Case {
    const char* name;
    void (*run)();
  };
  const Case cases[] = {
      {"copy construction",
       [] {
         // The original lives on the heap so that reset can destroy it while the copy is still
         // checked.
         auto original = std::make_unique<CFixedString>("first");
         CFixedString copy(*original);
         *original = "changed";
         EXPECT_STREQ(copy.GetText(), "first");
         original.reset();
         EXPECT_STREQ(copy.GetText(), "first");
         EXPECT_EQ(std::u16string(copy.GetWideText()), u"first");
       }},
      {"copy assignment",
       [] {
         CFixedString copy("old");
         {
           CFixedString original("second");
           copy = original;
           original = "changed";
         }
         EXPECT_STREQ(copy.GetText(), "second");
       }},
      {"copy of an unassigned text",
       [] {
         CFixedString empty;
         // Copying an unassigned text keeps it unassigned rather than making an empty one.
         CFixedString copy(empty);
         EXPECT_EQ(copy.GetText(), nullptr);
       }},
      {"self assignment",
       [] {
         CFixedString s("same");
         CFixedString& alias = s;
         s = alias;
         EXPECT_STREQ(s.GetText(), "same");
       }},
      {"assignment from its own buffer",
       [] {
         CFixedString s("prefix-tail");
         // The source points into the target's own buffer, just past the 7-byte prefix, so the
         // assignment has to read it before overwriting that buffer.
         s = s.GetText() + 7;
         EXPECT_STREQ(s.GetText(), "tail");
         EXPECT_EQ(s.GetLength(), 4);
       }},
      {"move",
       [] {
         CFixedString original("moved");
         CFixedString target(std::move(original));
         EXPECT_STREQ(target.GetText(), "moved");
         CFixedString other("x");
         other = std::move(target);
         EXPECT_STREQ(other.GetText(), "moved");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}

}  // namespace
