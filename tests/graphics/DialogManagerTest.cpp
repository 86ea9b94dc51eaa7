// The dialog manager's logic driven by synthetic window messages, without a window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/GameIds.h"
#include "modules/graphics/DialogManager.h"
#include "modules/graphics/ResourcePath.h"

using modules::graphics::COrvDialogManager;

namespace {

// One callback report, the event kind and the control id, compared field by field so whole
// recorded sequences can be checked with one EXPECT_EQ.
struct Event {
  int32_t nEvent;
  int32_t nControl;
  bool operator==(const Event& o) const { return nEvent == o.nEvent && nControl == o.nControl; }
};
// gtest uses this stream operator to print Events when a comparison of event vectors fails.
std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << "(" << e.nEvent << ", " << e.nControl << ")";
}

// The dialog callback is registered as a plain function address (&RecordEvent), so what it records
// has to live in globals. SetUp clears g_events, and both SetUp and TearDown reset g_onEvent, so
// no lambda holding a finished test's locals is ever called.
std::vector<Event> g_events;
std::function<void(int32_t)> g_onEvent;  // runs inside the callback, after recording

// Records first and only then runs the test hook, so a hook that inspects g_events already sees
// the current report.
void RecordEvent(int32_t nEvent, int32_t nControl) {
  g_events.push_back({nEvent, nControl});
  if (g_onEvent) g_onEvent(nControl);
}

// Event kinds the callback is expected to receive for the three control types.
constexpr int32_t kRadio = modules::graphics::kEventRadioButtonChanged;
constexpr int32_t kCheck = modules::graphics::kEventCheckBoxChanged;
constexpr int32_t kSlider = modules::graphics::kEventSliderValueChanged;

// The game's control dialog: three mode radio buttons, the ball slider, the visibility box.
class GameDialog : public ::testing::Test {
 protected:
  // Builds the game's layout at fixed pixel positions. Every test below clicks at coordinates
  // derived from these rectangles, so moving a control here changes which control those clicks
  // hit.
  void SetUp() override {
    g_events.clear();
    g_onEvent = nullptr;
    ASSERT_EQ(m.AddDialog(&d), S_OK);
    // The dialog sits at the origin and spans 1024 x 768, so message coordinates equal dialog
    // coordinates and anything right of x 1024 falls outside it.
    ASSERT_EQ(m.SetDialogSize(d, 1024, 768), S_OK);
    ASSERT_EQ(m.SetDialogLocation(d, 0, 0), S_OK);
    ASSERT_EQ(m.SetDialogCallback(d, &RecordEvent), S_OK);
    // Three radio buttons in one group, 200 x 20 each, stacked at y 10, 30 and 50. Only the second
    // one starts selected. A click at y 20 hits the first button and a click at y 60 hits the
    // third.
    ASSERT_EQ(m.AddRadioButton(d, IDC_BRUTE_FORCE, IDC_COLLISION_GROUP, u" brute force", 10, 10, 200, 20, false, 0, 0),
              S_OK);
    ASSERT_EQ(m.AddRadioButton(d, IDC_RDC, IDC_COLLISION_GROUP, u" recursive dimensional clustering", 10, 30, 200, 20,
                               true, 0, 0),
              S_OK);
    ASSERT_EQ(m.AddRadioButton(d, IDC_NO_COLLISION, IDC_COLLISION_GROUP, u" no collision check", 10, 50, 200, 20, false,
                               0, 0),
              S_OK);
    // Track from x 300 to 950, y 10 to 20, range 100..99999, requested start value 1.
    // InitialStates shows that the start value is clamped up to 100.
    ASSERT_EQ(m.AddSlider(d, IDC_BALL_COUNT, 300, 10, 650, 10, 100, 99999, 1, 0), S_OK);
    // The check box rectangle runs from x 900 to 1200, past the dialog's right edge at 1024. It
    // starts checked.
    ASSERT_EQ(m.AddCheckBox(d, IDC_BALLS_VISIBLE, u"Balls visible", 900, 20, 300, 20, true, 0, 0), S_OK);
  }
  // Clears the hook so that a lambda capturing this test's locals is not left behind for later
  // tests.
  void TearDown() override { g_onEvent = nullptr; }

  // Mouse message with wParam 0. MAKELPARAM puts x in the low word and y in the high word, which
  // is the form MsgProc reads.
  bool Send(UINT msg, int x, int y) { return m.MsgProc(d, nullptr, msg, 0, MAKELPARAM(x, y)); }
  // Press and release at one point; both must be consumed or both not.
  bool Click(int x, int y) {
    // Both halves are sent even if the press is refused. A press that is consumed but a release
    // that is not, or the reverse, is reported as a failure at that point.
    const bool down = Send(WM_LBUTTONDOWN, x, y);
    const bool up = Send(WM_LBUTTONUP, x, y);
    EXPECT_EQ(down, up) << "at " << x << "," << y;
    return down && up;
  }
  // Selection state of the group, always in the order brute force, recursive clustering, no
  // collision.
  std::vector<bool> Modes() {
    return {m.GetRadioButtonChecked(d, IDC_BRUTE_FORCE), m.GetRadioButtonChecked(d, IDC_RDC),
            m.GetRadioButtonChecked(d, IDC_NO_COLLISION)};
  }

  COrvDialogManager m;
  // Filled in by AddDialog in SetUp; -1 until then.
  int32_t d = -1;
};

TEST_F(GameDialog, InitialStates) {
  EXPECT_EQ(Modes(), (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(m.GetCheckBoxChecked(d, IDC_BALLS_VISIBLE));
  EXPECT_EQ(m.GetSliderValue(d, IDC_BALL_COUNT), 100);  // initial 1 lies below the minimum
}

TEST_F(GameDialog, RadioButtonsSelectOneOfTheGroupAndReportIt) {
  // The state is already changed when the callback runs (the game reads it there).
  std::vector<std::vector<bool>> seen;
  g_onEvent = [&](int32_t) { seen.push_back(Modes()); };
  // y 20 lies in the first button (10..30) and y 60 lies in the third (50..70).
  EXPECT_TRUE(Click(20, 20));
  EXPECT_TRUE(Click(20, 60));
  EXPECT_TRUE(Click(20, 60));  // the selected one again: reported again, stays selected
  EXPECT_EQ(g_events,
            (std::vector<Event>{{kRadio, IDC_BRUTE_FORCE}, {kRadio, IDC_NO_COLLISION}, {kRadio, IDC_NO_COLLISION}}));
  EXPECT_EQ(seen, (std::vector<std::vector<bool>>{{true, false, false}, {false, false, true}, {false, false, true}}));
  EXPECT_EQ(Modes(), (std::vector<bool>{false, false, true}));
}

TEST_F(GameDialog, ReleaseAwayFromThePressedControlChangesNothing) {
  // Press on the first radio button, then release over the third. Neither control may change. The
  // same is then done for the check box, with the release far outside it.
  EXPECT_TRUE(Send(WM_LBUTTONDOWN, 20, 20));
  EXPECT_TRUE(Send(WM_MOUSEMOVE, 500, 500));  // captured: consumed
  EXPECT_TRUE(Send(WM_LBUTTONUP, 20, 60));    // released over another radio button
  EXPECT_TRUE(Send(WM_LBUTTONDOWN, 910, 30));
  EXPECT_TRUE(Send(WM_LBUTTONUP, 500, 500));
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(Modes(), (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(m.GetCheckBoxChecked(d, IDC_BALLS_VISIBLE));
  EXPECT_FALSE(Send(WM_MOUSEMOVE, 500, 500));  // capture over
}

TEST_F(GameDialog, CheckBoxToggles) {
  // The hook reads the box while its report is being delivered, so each entry is the state after
  // that toggle. It starts checked, so the two clicks that land read false and then true.
  std::vector<bool> seen;
  g_onEvent = [&](int32_t) { seen.push_back(m.GetCheckBoxChecked(d, IDC_BALLS_VISIBLE)); };
  EXPECT_TRUE(Click(1000, 30));   // on the text part of the box's rectangle
  EXPECT_FALSE(Click(1100, 30));  // beyond the dialog's 1024 pixels
  EXPECT_TRUE(Click(905, 25));
  EXPECT_EQ(g_events, (std::vector<Event>{{kCheck, IDC_BALLS_VISIBLE}, {kCheck, IDC_BALLS_VISIBLE}}));
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST_F(GameDialog, SliderFollowsTheDragAndStaysInRange) {
  std::vector<int32_t> seen;
  g_onEvent = [&](int32_t) { seen.push_back(m.GetSliderValue(d, IDC_BALL_COUNT)); };
  EXPECT_TRUE(Send(WM_LBUTTONDOWN, 625, 15));  // middle of the track: jumps there
  const int32_t middle = m.GetSliderValue(d, IDC_BALL_COUNT);
  // Halfway between 100 and 99999 is 50049.5. The tolerance of 200 allows for rounding and for how
  // the pointer maps onto the track.
  EXPECT_NEAR(middle, 50050, 200);
  EXPECT_TRUE(Send(WM_MOUSEMOVE, 5000, 300));  // far right, far below: still dragging
  // The drag keeps control of the slider after the pointer leaves the track, even vertically, and
  // the value is clamped to the maximum.
  EXPECT_EQ(m.GetSliderValue(d, IDC_BALL_COUNT), 99999);
  EXPECT_TRUE(Send(WM_MOUSEMOVE, 6000, 15));  // no change: no report
  EXPECT_TRUE(Send(WM_MOUSEMOVE, -300, 15));
  EXPECT_EQ(m.GetSliderValue(d, IDC_BALL_COUNT), 100);
  EXPECT_TRUE(Send(WM_LBUTTONUP, -300, 15));
  EXPECT_FALSE(Send(WM_MOUSEMOVE, 625, 15));  // released: the pointer no longer drives it
  EXPECT_EQ(m.GetSliderValue(d, IDC_BALL_COUNT), 100);
  // Exactly three reports arrive, for the jump, the maximum and the minimum. The move to x 6000
  // changed nothing, and the move after the release came too late.
  EXPECT_EQ(seen, (std::vector<int32_t>{middle, 99999, 100}));
  for (const Event& e : g_events) EXPECT_EQ(e, (Event{kSlider, IDC_BALL_COUNT}));
}

TEST_F(GameDialog, SetSliderValueMovesTheSliderInRangeWithoutReportingIt) {
  const struct {
    int32_t nDialog, nId, nValue;
    HRESULT hr;
    int32_t nAfter;  // the ball-count slider's value afterwards
  } cases[] = {
      {0, IDC_BALL_COUNT, 5000, S_OK, 5000},    {0, IDC_BALL_COUNT, 99999, S_OK, 99999},
      {0, IDC_BALL_COUNT, 150000, S_OK, 99999},                                                  // clamped to the range
      {0, IDC_BALL_COUNT, -7, S_OK, 100},       {0, IDC_BALLS_VISIBLE, 500, E_INVALIDARG, 100},  // not a slider
      {0, 4711, 500, E_INVALIDARG, 100},        {9, IDC_BALL_COUNT, 500, E_INVALIDARG, 100},     // no such dialog
  };
  // The cases run in order on the same slider, so each nAfter is the value left by the previous
  // case. After the clamp of -7 to 100, every refused call must leave that 100 in place.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nValue);
    EXPECT_EQ(m.SetSliderValue(c.nDialog == 0 ? d : c.nDialog, c.nId, c.nValue), c.hr);
    EXPECT_EQ(m.GetSliderValue(d, IDC_BALL_COUNT), c.nAfter);
  }
  EXPECT_TRUE(g_events.empty());
  EXPECT_TRUE(m.GetCheckBoxChecked(d, IDC_BALLS_VISIBLE));
}

TEST_F(GameDialog, MessagesAwayFromControlsAreNotConsumed) {
  // (600, 400) lies below the slider and to the left of the check box, so no control is there.
  EXPECT_FALSE(Click(600, 400));
  EXPECT_FALSE(Send(WM_MOUSEMOVE, 20, 20));  // hovering is not consuming
  EXPECT_FALSE(m.MsgProc(d, nullptr, WM_KEYDOWN, VK_ESCAPE, 1));
  EXPECT_FALSE(m.MsgProc(d, nullptr, WM_DESTROY, 0, 0));
  EXPECT_FALSE(m.MsgProc(d + 1, nullptr, WM_LBUTTONDOWN, 0, MAKELPARAM(20, 20)));  // no such dialog
  EXPECT_TRUE(g_events.empty());
}

TEST_F(GameDialog, SetRadioButtonCheckedReportsOnlyAsIfByTheUser) {
  // The third argument is the new state and the fourth decides whether the change is reported
  // through the callback. The first call selects without a report, which clears the other buttons
  // of the group.
  EXPECT_EQ(m.SetRadioButtonChecked(d, IDC_BRUTE_FORCE, true, false), S_OK);
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(Modes(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(m.SetRadioButtonChecked(d, IDC_NO_COLLISION, true, true), S_OK);
  EXPECT_EQ(g_events, (std::vector<Event>{{kRadio, IDC_NO_COLLISION}}));
  EXPECT_EQ(Modes(), (std::vector<bool>{false, false, true}));
  // Clearing the selected button leaves the group with no selection at all; nothing reselects a
  // neighbour.
  EXPECT_EQ(m.SetRadioButtonChecked(d, IDC_NO_COLLISION, false, false), S_OK);
  EXPECT_EQ(Modes(), (std::vector<bool>{false, false, false}));
}

// Every refused call answers with an error and leaves the dialog as it was.
TEST_F(GameDialog, RefusedCallsChangeNothing) {
  // A second dialog, so DialogCount can show afterwards that the refused AddDialog(nullptr)
  // created none. It also gives an id from which an unused one can be derived.
  int32_t other = 0;
  ASSERT_EQ(m.AddDialog(&other), S_OK);
  ASSERT_NE(other, d);
  const int32_t unknown = other + 100;
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
  };
  // Each call is refused for exactly one reason. Ids 1 to 4 are used only by these refused calls,
  // so the check after the loop can confirm that none of them created a control.
  const std::vector<Case> cases{
      {"AddDialog without an address", [&] { return m.AddDialog(nullptr); }},
      {"radio button with a taken id",
       [&] { return m.AddRadioButton(d, IDC_BRUTE_FORCE, 7, u"x", 0, 0, 5, 5, true, 0, 0); }},
      {"radio button selected with a check box's id",
       [&] { return m.AddRadioButton(d, IDC_BALLS_VISIBLE, IDC_COLLISION_GROUP, u"x", 0, 0, 5, 5, true, 0, 0); }},
      {"check box with a taken id", [&] { return m.AddCheckBox(d, IDC_BALL_COUNT, u"x", 0, 0, 5, 5, false, 0, 0); }},
      {"check box without text", [&] { return m.AddCheckBox(d, 1, nullptr, 0, 0, 5, 5, false, 0, 0); }},
      {"check box of negative size", [&] { return m.AddCheckBox(d, 1, u"x", 0, 0, -5, 5, false, 0, 0); }},
      {"slider with minimum above maximum", [&] { return m.AddSlider(d, 2, 0, 0, 50, 5, 10, 9, 9, 0); }},
      {"control in an unknown dialog", [&] { return m.AddSlider(unknown, 3, 0, 0, 50, 5, 0, 9, 9, 0); }},
      {"selecting a check box as radio button",
       [&] { return m.SetRadioButtonChecked(d, IDC_BALLS_VISIBLE, false, true); }},
      {"selecting an unknown radio button", [&] { return m.SetRadioButtonChecked(d, 4, true, true); }},
      {"negative dialog size", [&] { return m.SetDialogSize(d, -1, 10); }},
      {"location of an unknown dialog", [&] { return m.SetDialogLocation(unknown, 5, 5); }},
      {"callback of an unknown dialog", [&] { return m.SetDialogCallback(unknown, nullptr); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), E_INVALIDARG) << c.what;
    EXPECT_EQ(Modes(), (std::vector<bool>{false, true, false})) << c.what;
    EXPECT_TRUE(m.GetCheckBoxChecked(d, IDC_BALLS_VISIBLE)) << c.what;
    EXPECT_EQ(m.GetSliderValue(d, IDC_BALL_COUNT), 100) << c.what;
    EXPECT_TRUE(g_events.empty()) << c.what;
  }
  // Only the fixture's dialog and `other` exist.
  EXPECT_EQ(m.DialogCount(), 2u);
  // Ids 1 to 4 were used only by refused calls; none of them may exist as a check box now.
  for (int32_t id : {1, 2, 3, 4}) EXPECT_FALSE(m.GetCheckBoxChecked(d, id)) << id;
  // Queries name a control of the right kind, or answer false / 0.
  EXPECT_FALSE(m.GetCheckBoxChecked(d, IDC_RDC));
  EXPECT_FALSE(m.GetRadioButtonChecked(d, IDC_BALLS_VISIBLE));
  EXPECT_EQ(m.GetSliderValue(d, IDC_RDC), 0);
  EXPECT_EQ(m.GetSliderValue(unknown, IDC_BALL_COUNT), 0);
  // The dialog still works.
  EXPECT_TRUE(Click(20, 20));
  EXPECT_EQ(Modes(), (std::vector<bool>{true, false, false}));
}

TEST_F(GameDialog, CallbackMayAddControlsWhileADragIsUnderWay) {
  int32_t next = 20000;
  // Each report adds 50 more check boxes to the dialog while MsgProc is still delivering it,
  // including during a slider drag. The ids start at 20000 so they never collide with the
  // fixture's controls, and the boxes are parked at y 700, away from every click.
  g_onEvent = [&](int32_t) {
    for (int i = 0; i < 50; ++i) m.AddCheckBox(d, next++, u"more", 0, 700, 10, 10, false, 0, 0);
  };
  // x 400 is on the slider's track, so the press moves the value and reports it. The move reports
  // again, and the later check box click gives the third report.
  EXPECT_TRUE(Send(WM_LBUTTONDOWN, 400, 15));
  EXPECT_TRUE(Send(WM_MOUSEMOVE, 700, 15));
  EXPECT_TRUE(Send(WM_LBUTTONUP, 700, 15));
  EXPECT_TRUE(Click(910, 30));
  EXPECT_EQ(g_events.size(), 3u);
  EXPECT_FALSE(m.GetCheckBoxChecked(d, IDC_BALLS_VISIBLE));
}

TEST_F(GameDialog, RemovedDialogsTakeNoMessages) {
  // After this the fixture's id `d` names no dialog. Messages and queries sent to it must be
  // ignored.
  m.RemoveAllDialogs();
  EXPECT_FALSE(Click(20, 20));
  EXPECT_FALSE(m.GetRadioButtonChecked(d, IDC_RDC));
  int32_t fresh = -1;
  ASSERT_EQ(m.AddDialog(&fresh), S_OK);
  EXPECT_NE(fresh, d);  // ids are not reused
}

TEST(DialogManager, SliderRangeTable) {
  struct Case {
    int32_t nMin, nMax, nValue, expected;
  };
  // Requested value, then the value read back after creation, clamped into [nMin, nMax]. The case
  // with equal bounds can only yield 5. The full int32 range must keep the extremes unchanged.
  const Case cases[] = {{100, 99999, 1, 100},
                        {0, 10, 11, 10},
                        {5, 5, 0, 5},
                        {-10, 10, -3, -3},
                        {INT32_MIN, INT32_MAX, 0, 0},
                        {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MIN}};
  COrvDialogManager m;
  int32_t d = 0;
  ASSERT_EQ(m.AddDialog(&d), S_OK);
  int32_t id = 1;
  for (const Case& c : cases) {
    // A fresh id for each case, so every slider is created rather than rejected as a duplicate.
    ASSERT_EQ(m.AddSlider(d, id, 0, 0, 100, 10, c.nMin, c.nMax, c.nValue, 0), S_OK);
    EXPECT_EQ(m.GetSliderValue(d, id), c.expected) << c.nMin << ".." << c.nMax << " value " << c.nValue;
    ++id;
  }
  // Dragging over the widest range reaches both ends without overflow.
  ASSERT_EQ(m.AddSlider(d, 99, 0, 100, 100, 10, INT32_MIN, INT32_MAX, 0, 0), S_OK);
  // The track runs from x 0 to 100 at y 100..110. A press at its right end yields the maximum and
  // the move to x 0 yields the minimum. The span between the two bounds does not fit in int32.
  m.MsgProc(d, nullptr, WM_LBUTTONDOWN, 0, MAKELPARAM(100, 105));
  EXPECT_EQ(m.GetSliderValue(d, 99), INT32_MAX);
  m.MsgProc(d, nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(0, 105));
  EXPECT_EQ(m.GetSliderValue(d, 99), INT32_MIN);
}

TEST(DialogManager, GrabbingTheThumbKeepsTheValueUntilItMoves) {
  g_events.clear();
  COrvDialogManager m;
  int32_t d = 0;
  ASSERT_EQ(m.AddDialog(&d), S_OK);
  m.SetDialogCallback(d, &RecordEvent);
  ASSERT_EQ(m.AddSlider(d, 7, 0, 0, 100, 10, 0, 100, 50, 0), S_OK);
  EXPECT_TRUE(m.MsgProc(d, nullptr, WM_LBUTTONDOWN, 0, MAKELPARAM(53, 5)));  // 3 pixels right of the thumb's centre
  // A press on the thumb grabs it without moving the value, so no report is made.
  EXPECT_EQ(m.GetSliderValue(d, 7), 50);
  EXPECT_TRUE(g_events.empty());
  EXPECT_TRUE(m.MsgProc(d, nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(63, 5)));
  // With 100 pixels for 100 units, moving 10 pixels adds 10, giving 60. This is the first change,
  // and it brings the only report. No hook is installed, because every GameDialog test clears
  // g_onEvent when it ends.
  EXPECT_EQ(m.GetSliderValue(d, 7), 60);
  EXPECT_EQ(g_events.size(), 1u);
}

TEST(DialogManager, LocationMovesTheHitAreasAndSizeClipsThem) {
  COrvDialogManager m;
  int32_t d = 0;
  ASSERT_EQ(m.AddDialog(&d), S_OK);
  ASSERT_EQ(m.AddCheckBox(d, 1, u"a", 10, 10, 20, 20, false, 0, 0), S_OK);
  ASSERT_EQ(m.AddCheckBox(d, 2, u"b", 150, 150, 20, 20, false, 0, 0), S_OK);
  // Location shifts every hit rectangle by (100, 200), and the size limits hits to x 100..200 and
  // y 200..300.
  ASSERT_EQ(m.SetDialogLocation(d, 100, 200), S_OK);
  ASSERT_EQ(m.SetDialogSize(d, 100, 100), S_OK);
  auto click = [&](int x, int y) {
    m.MsgProc(d, nullptr, WM_LBUTTONDOWN, 0, MAKELPARAM(x, y));
    return m.MsgProc(d, nullptr, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  };
  // (15, 15) is where box 1 would be without the offset, and it is outside the moved dialog. The
  // return value of the press is ignored; only the release is checked.
  EXPECT_FALSE(click(15, 15));
  EXPECT_FALSE(m.GetCheckBoxChecked(d, 1));
  // Box 1 now covers x 110..130 and y 210..230.
  EXPECT_TRUE(click(115, 215));
  EXPECT_TRUE(m.GetCheckBoxChecked(d, 1));
  EXPECT_FALSE(click(255, 355));  // outside the dialog's 100 x 100
  // Box 2 would cover x 250..270 and y 350..370, entirely outside the dialog's 100 x 100.
  EXPECT_FALSE(m.GetCheckBoxChecked(d, 2));
}

// Without a skin the dialog is drawn in the plain look: every control is there and shows
// its state (the mark of the selected radio button and of the checked box, the thumb at the
// slider's value, a blue frame under the pointer).
TEST_F(GameDialog, WithoutASkinTheControlsAreDrawnPlainAndShowTheirState) {
  // 80 rows is enough for all controls, since the lowest radio button ends at y 70. RGBA32 stores
  // each pixel as the bytes R, G, B, A in memory, and `count` depends on that order.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1024, 80, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(surface, nullptr) << SDL_GetError();
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  ASSERT_NE(renderer, nullptr) << SDL_GetError();
  // The manager draws through this software renderer into `surface`. At the end the target is
  // cleared again before the renderer is destroyed.
  m.SetRenderTarget(renderer, nullptr);
  const auto draw = [&] {
    SDL_SetRenderDrawColor(renderer, 217, 217, 217, 255);  // the game's clear colour
    SDL_RenderClear(renderer);
    ASSERT_EQ(m.RenderDialog(d, 0.0f), S_OK);
    SDL_RenderPresent(renderer);
  };
  // Counts the pixels in the half-open rectangle [x0, x1) x [y0, y1) whose red, green and blue
  // bytes match `want` exactly. Alpha is ignored.
  const auto count = [&](int x0, int y0, int x1, int y1, SDL_Color want) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        // `pitch` is the byte length of a row, which can be larger than width * 4.
        const auto* p = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch + x * 4;
        n += p[0] == want.r && p[1] == want.g && p[2] == want.b;
      }
    return n;
  };
  const SDL_Color face{255, 255, 255, 255}, frame{64, 64, 64, 255}, hover{40, 90, 200, 255};
  const SDL_Color mark{30, 60, 170, 255}, track{150, 150, 150, 255}, thumb{90, 90, 90, 255};
  // Glyph boxes of 16 x 16 at the controls' left edges, centred vertically in their 20 pixels.
  const auto marked = [&](int x, int y) { return count(x, y + 2, x + 16, y + 18, mark) > 0; };

  draw();
  for (int y : {10, 30, 50}) {
    // A one-pixel outline of a 16 x 16 box has 16 * 4 - 4 = 60 pixels.
    EXPECT_EQ(count(10, y + 2, 26, y + 18, frame), 60) << "frame of the radio button at y " << y;
    EXPECT_GT(count(10, y + 2, 26, y + 18, face), 40) << "face of the radio button at y " << y;
  }
  // The check box glyph at x 900. The box's rectangle starts at y 20, so the glyph covers y
  // 22..38.
  EXPECT_EQ(count(900, 22, 916, 38, frame), 60);
  EXPECT_FALSE(marked(10, 10));
  EXPECT_EQ(count(10, 32, 26, 48, mark), 64);  // " recursive dimensional clustering"
  EXPECT_FALSE(marked(10, 50));
  EXPECT_TRUE(marked(900, 20));  // "Balls visible"
  // The track along the slider's whole width, the thumb (12 x 16) at the minimum.
  EXPECT_GT(count(310, 13, 950, 17, track), 4 * 600);
  // The track has at least 4 rows (y 13..17) across 640 columns. The thumb, 12 x 16, is centred on
  // x 300 at the minimum, so it spans x 294..306 and y 7..23. Nothing of it may appear near the
  // far end.
  EXPECT_GT(count(294, 7, 306, 23, thumb), 100);
  EXPECT_EQ(count(930, 7, 960, 23, thumb), 0);

  // Clicks change what is drawn: the mark moves, the box empties, the thumb goes to the end.
  Click(18, 20);
  // The click selects the first radio button, the check box click unchecks the box, and the slider
  // is pressed at its end (x 950) and dragged beyond it. The drag is still held when the frame is
  // drawn.
  Click(908, 30);
  Send(WM_LBUTTONDOWN, 950, 15);
  Send(WM_MOUSEMOVE, 1000, 15);
  draw();
  EXPECT_TRUE(marked(10, 10));
  EXPECT_FALSE(marked(10, 30));
  EXPECT_FALSE(marked(900, 20));
  // While it is being dragged, the thumb at x 944..956 is drawn in the mark colour instead of the
  // thumb colour.
  EXPECT_GT(count(944, 7, 956, 23, mark), 100) << "the dragged thumb at the slider's end";
  EXPECT_EQ(count(294, 7, 306, 23, thumb), 0);
  Send(WM_LBUTTONUP, 1000, 15);
  EXPECT_EQ(m.GetSliderValue(d, IDC_BALL_COUNT), 99999);

  Send(WM_MOUSEMOVE, 905, 25);  // over the check box
  draw();
  // Only the control under the pointer gets the hover-coloured frame. The released slider thumb is
  // back in its normal colour at the end.
  EXPECT_EQ(count(900, 22, 916, 38, hover), 60);
  EXPECT_EQ(count(10, 12, 26, 28, hover), 0);
  EXPECT_GT(count(944, 7, 956, 23, thumb), 100);

  // Detaches the renderer from the manager before it is destroyed.
  m.SetRenderTarget(nullptr, nullptr);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}

// Skins are looked up as resource names from the current directory.
class SkinFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    // The process id in the directory name keeps test processes running at the same time from
    // sharing a directory.
    dir_ = std::filesystem::temp_directory_path() / ("orvdx_skin_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "media" / "UI");
    // Resource names are resolved against the current directory, so the test moves into the
    // temporary tree. TearDown restores the old directory before deleting the tree.
    std::filesystem::current_path(dir_);
    WriteDds("media/UI/skin.dds", 128, 64);
    WriteDds("media/UI/small.dds", 16, 16);
    // A file with the .dds name but no image content, to exercise rejection of the file's
    // contents.
    FILE* f = std::fopen("media/UI/text.dds", "wb");
    std::fputs("not an image", f);
    std::fclose(f);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // Writes a 128-byte header (32 words, starting with the "DDS " magic and holding the height and
  // width) followed by w * h pixels of 4 bytes, all set to 0x80.
  static void WriteDds(const char* path, uint32_t w, uint32_t h) {
    uint32_t header[32] = {};
    std::memcpy(header, "DDS ", 4);
    header[1] = 124;
    header[2] = 0x100F;
    header[3] = h;
    header[4] = w;
    header[5] = w * 4;
    header[19] = 32;
    header[20] = 0x41;
    header[22] = 32;
    header[23] = 0x00FF0000;
    header[24] = 0x0000FF00;
    header[25] = 0x000000FF;
    header[26] = 0xFF000000;
    header[27] = 0x1000;
    FILE* f = std::fopen(path, "wb");
    std::fwrite(header, 4, 32, f);
    // The size is computed in size_t, so w * h * 4 is not calculated in 32 bits.
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 0x80);
    std::fwrite(pixels.data(), 1, pixels.size(), f);
    std::fclose(f);
  }
  std::filesystem::path old_, dir_;
};

TEST_F(SkinFiles, RootedNamesFallBackToTheCurrentDirectory) {
  COrvDialogManager m;
  int32_t d = 0;
  ASSERT_EQ(m.AddDialog(&d), S_OK);
  // The rooted and the relative name both reach media/UI/skin.dds under the current directory.
  EXPECT_TRUE(m.SetDialogTexture(d, 0, u"/media/UI/skin.dds"));
  EXPECT_TRUE(m.SetDialogTexture(d, 0, u"media/UI/skin.dds"));
  struct Case {
    const char16_t* name;
    int32_t index;
    const char* reason;  // expected on stderr, null: none
  };
  // Each entry is refused: a missing file, a file without the image magic, an image too small, a
  // texture index other than 0, and no name. Where `reason` is set, stderr must contain it;
  // otherwise the captured text is not examined.
  const Case refused[] = {{u"/media/UI/missing.dds", 0, "missing.dds"},
                          {u"media/UI/text.dds", 0, "magic"},
                          {u"/media/UI/small.dds", 0, "smaller"},
                          {u"media/UI/skin.dds", 1, nullptr},
                          {nullptr, 0, nullptr}};
  for (const Case& c : refused) {
    ::testing::internal::CaptureStderr();
    // The name is converted so gtest can print it as UTF-8 if the expectation fails.
    EXPECT_FALSE(m.SetDialogTexture(d, c.index, c.name)) << modules::graphics::Utf16ToUtf8(c.name);
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (c.reason) {
      EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
  }
  EXPECT_FALSE(m.SetDialogTexture(d + 1, 0, u"media/UI/skin.dds"));  // unknown dialog
}

TEST_F(SkinFiles, ResourceNameTable) {
  // An absolute path that really exists is returned unchanged; only rooted names missing at the
  // root are rerouted.
  const std::string absolute = (dir_ / "media/UI/skin.dds").string();
  const std::pair<std::string, std::string> cases[] = {
      {"/media/UI/skin.dds", "media/UI/skin.dds"},  // rooted, not at the root: current directory
      {"//media/UI/skin.dds", "media/UI/skin.dds"},
      {absolute, absolute},                                // rooted and present: as given
      {"/media/UI/missing.dds", "/media/UI/missing.dds"},  // nowhere: as given, for the error text
      {"media/UI/skin.dds", "media/UI/skin.dds"},
      {"../media/x.png", "../media/x.png"},
      {"", ""},
      {"/", "/"},
  };
  // Structured bindings split each pair into the input name and the expected resolved name.
  for (const auto& [name, expected] : cases) EXPECT_EQ(modules::graphics::ResolveResourcePath(name), expected) << name;
}

TEST(Utf16, ToUtf8) {
  // The cases cover ASCII, characters from two and three UTF-8 bytes, and a character outside the
  // BMP given as a surrogate pair.
  EXPECT_EQ(modules::graphics::Utf16ToUtf8(u" brute force"), " brute force");
  EXPECT_EQ(modules::graphics::Utf16ToUtf8(u"Größe €"), "Größe €");
  EXPECT_EQ(modules::graphics::Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  // A high surrogate with no low surrogate after it becomes U+FFFD (bytes EF BF BD). The literal
  // is split so the hex escape cannot absorb the following "b".
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(modules::graphics::Utf16ToUtf8(lone),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(modules::graphics::Utf16ToUtf8(nullptr), "");
}

}  // namespace
