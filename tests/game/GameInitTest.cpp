/*
 * Tests CGame's dialog building, its resource loading in Init, its GUI and unit event handlers and
 * the per-frame media notice, all against the recording fakes of GameFixture. Each test sets up
 * the fakes (which textures and prototypes exist, whether the skin loads, the unit device's Init
 * result, radio, slider and check box states). It then calls one game entry point and checks three
 * things: the call lines gathered in g_calls, the event log lines written since m_logStart, and
 * the game's fields. GameInitTest adds cursor bookkeeping so each test leaves the show-cursor
 * counter as it found it, and a markup stripper so log entries compare as plain text.
 */
#include <gmock/gmock.h>

#include "game/Callbacks.h"
#include "tests/game/GameFixture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

class GameInitTest : public GameFixture {
 protected:
  // Runs before the base TearDown clears the device pointers. The loop hides the cursor until the
  // counter is back at the value taken in SetUp, so a test that shows it twice (SetupUI called two
  // times) is undone as well as one that shows it once.
  void TearDown() override {
    // Every Init and SetupUI shows the cursor once.
    while (CursorCount() > m_cursorAtStart) platform::ShowCursor(false);
    GameFixture::TearDown();
  }
  void SetUp() override {
    GameFixture::SetUp();
    // Taken after the base SetUp, so cursor checks in the tests are relative (start + 1, start +
    // 2) and do not depend on what earlier tests in the process left behind.
    m_cursorAtStart = CursorCount();
  }
  // The event log lines without their markup, for comparing texts.
  std::vector<std::string> NewLogTexts() const {
    std::vector<std::string> texts;
    for (const std::string& line : NewLogLines()) {
      // Skips the font tag with its attributes: for <font color="#7f0000">X</font> the text is X.
      // When a line has no "<font" or '>', find gives npos, and npos + 1 wraps to 0, so the whole
      // line is kept; the later substr with npos also keeps the rest.
      const size_t open = line.find('>', line.find("<font"));
      std::string rest = line.substr(open + 1);
      texts.push_back(rest.substr(0, rest.find("</font>")));
    }
    return texts;
  }
  int m_cursorAtStart = 0;
};

// The calls that build the dialog on a back buffer of the given size ("width height").
std::vector<std::string> DialogCalls(const std::string& size) {
  // Dialog handle 3 is what the fake returns, and SetupUI stores it in m_nDialog. Six radio
  // buttons share group 10000. The second one (RDC) carries the 1 because SetUp puts the game in
  // COLLISION_RDC. Only the size line depends on the back buffer, which is why it is a parameter.
  return {"Dialog.AddDialog",
          "Dialog.SetDialogTexture 3 0 '/media/UI/Orv-CONTROL.dds'",
          "Dialog.SetDialogSize 3 " + size,
          "Dialog.SetDialogLocation 3 0 0",
          "Dialog.SetDialogCallback 3",
          "Dialog.AddRadioButton 3 10010 10000 ' brute force' 10 10 200 20 0 0 0",
          "Dialog.AddRadioButton 3 10020 10000 ' recursive dimensional clustering' 10 30 200 20 1 0 0",
          "Dialog.AddRadioButton 3 10015 10000 ' no collision check' 10 50 200 20 0 0 0",
          "Dialog.AddRadioButton 3 10025 10000 ' uniform grid' 10 70 200 20 0 0 0",
          "Dialog.AddRadioButton 3 10026 10000 ' sort and sweep' 10 90 200 20 0 0 0",
          "Dialog.AddRadioButton 3 10027 10000 ' dynamic AABB tree' 10 110 200 20 0 0 0",
          "Dialog.AddSlider 3 10030 300 10 650 10 100 99999 1 0",
          "Dialog.AddCheckBox 3 10040 'Balls visible' 900 20 300 20 1 0 0"};
}

// The size line must follow the back buffer fields (800 600 here, not the window size), and
// SetupUI must show the cursor exactly once.
TEST_F(GameInitTest, SetupUIBuildsTheDialogWithItsNineControls) {
  game->m_nBackBufferWidth = 800;
  game->m_nBackBufferHeight = 600;
  game->SetupUI();
  EXPECT_EQ(game->m_nDialog, 3);
  EXPECT_THAT(g_calls, ElementsAreArray(DialogCalls("800 600")));
  EXPECT_EQ(dx.dialogs.callback, &OnGUIEventCallback);
  EXPECT_EQ(CursorCount(), m_cursorAtStart + 1);
}

// The dialog is built again at every device reset while the mode stays: the radio button of
// the running mode is the selected one, whichever it is.
TEST_F(GameInitTest, SetupUISelectsTheRadioButtonOfTheRunningMode) {
  // g_calls is cleared for each mode so CallsOf sees only the radio buttons of this build.
  for (const SCollisionMode& mode : CollisionModes()) {
    game->m_nCollisionMode = mode.nMode;
    g_calls.clear();
    game->SetupUI();
    const std::vector<std::string> radios = CallsOf("Dialog.AddRadioButton");
    ASSERT_EQ(radios.size(), CollisionModes().size());
    for (size_t k = 0; k < radios.size(); ++k) {
      const bool bSelected = CollisionModes()[k].nMode == mode.nMode;
      // The last six characters are the radio's trailing flags, and the first of them marks the
      // selection. In COLLISION_RDC only the radio at index 1 (IDC_RDC) ends in " 1 0 0".
      EXPECT_EQ(radios[k].substr(radios[k].size() - 6), bSelected ? " 1 0 0" : " 0 0 0")
          << mode.pszShortName << ": " << radios[k];
    }
  }
}

TEST_F(GameInitTest, SetupUIWithoutSkinBuildsThePlainDialogAndWithoutManagerStillShowsTheCursor) {
  // A failed skin texture still gives the full call sequence and only sets m_bPlainDialog.
  dx.dialogs.textureOk = false;
  game->SetupUI();
  // The same dialog as with the skin: the dialog manager draws it in its plain look.
  EXPECT_THAT(g_calls, ElementsAreArray(DialogCalls("1024 768")));
  EXPECT_TRUE(game->m_bPlainDialog);
  EXPECT_EQ(CursorCount(), m_cursorAtStart + 1);

  g_calls.clear();
  // With no dialog manager SetupUI makes no dialog calls and clears m_bPlainDialog, yet the cursor
  // counter still rises, to start + 2 after the two calls.
  dx.hasDialog = false;
  game->SetupUI();
  EXPECT_THAT(g_calls, IsEmpty());
  EXPECT_FALSE(game->m_bPlainDialog);
  EXPECT_EQ(CursorCount(), m_cursorAtStart + 2);
}

TEST_F(GameInitTest, InitLoadsBothTexturesTheTreeAndCreatesTheWorld) {
  // The two devices look the texture up under different paths: the graphics device with a leading
  // slash, the unit device without one. They hand back different handles (4 and 9), and the test
  // checks that each lands in its own field.
  dx.textures.available["/media/BallMini.png"] = 4;
  kv.textures.available["media/BallMini.png"] = 9;
  kv.prototypes.insert("media/resources/Baum.kvo");
  EXPECT_TRUE(game->Init());
  EXPECT_EQ(game->m_nBallTexture, 4);
  EXPECT_EQ(game->m_nUnitBallTexture, 9);
  // 7 is the handle the fake unit device returns from CreateUnit, the same one used in the
  // SetUnitPosition, SendUnitMessage and PlayAction lines.
  EXPECT_EQ(game->m_nTreeUnit, 7);
  EXPECT_THAT(CallsOf("DXTex.LoadTexture"), ElementsAre("DXTex.LoadTexture /media/BallMini.png 0 1.0 0 1 0 0.0 0.0 1"));
  EXPECT_THAT(CallsOf("Kv."), ElementsAre("Kv.Init", "Kv.LoadPrototype media/resources/Baum.kvo", "Kv.CreateUnit",
                                          "Kv.SetUnitPosition 7 (500,500,0)", "Kv.SendUnitMessage 7 0 9001 10003 0",
                                          "Kv.PlayAction 7 0 SHOW"));
  EXPECT_THAT(NewLogLines(), IsEmpty());
  ASSERT_NE(game->m_pBallWorld, nullptr);
  // Init builds a world of 100000 balls with 1000 of them active, and its collision pass overlaps
  // frame drawing.
  EXPECT_EQ(game->m_pBallWorld->GetAllBalls().GetSize(), 100000);
  EXPECT_EQ(game->m_pBallWorld->GetActiveBalls().GetSize(), 1000);
  EXPECT_TRUE(game->m_pBallWorld->IsPassOverlapped()) << "the pass runs while the frame is drawn";
}

// Each resource is tried first at its own path and then under "../". Only failed texture attempts
// are logged. The failed first LoadPrototype leaves no log line, and no notice is written because
// everything was found in the end.
TEST_F(GameInitTest, ResourcesFoundOnlyUnderTheParentLogOnlyTheFirstAttempts) {
  dx.textures.available["../media/BallMini.png"] = 2;
  kv.textures.available["../media/BallMini.png"] = 6;
  kv.prototypes.insert("../media/resources/Baum.kvo");
  EXPECT_TRUE(game->Init());
  EXPECT_EQ(game->m_nBallTexture, 2);
  EXPECT_EQ(game->m_nUnitBallTexture, 6);
  EXPECT_THAT(CallsOf("Kv.LoadPrototype"),
              ElementsAre("Kv.LoadPrototype media/resources/Baum.kvo", "Kv.LoadPrototype ../media/resources/Baum.kvo"));
  EXPECT_THAT(NewLogTexts(), ElementsAre("CGame::Init() Load /media/BallMini.png - failed",
                                         "CGame::Init() Load KVO media/BallMini.png - failed"));
  // Failure entries are written in the dark red font colour that NewLogTexts strips.
  EXPECT_THAT(NewLogLines()[0], HasSubstr("color=\"#7f0000\""));
}

// With nothing available, Init still returns true and builds the world. Both texture handles stay
// negative, each of the four texture attempts is logged, the prototype gets one summary entry, and
// the final notice names the balls and the tree but not the skin, which loaded.
TEST_F(GameInitTest, MissingResourcesAreLoggedAndTheGameGoesOn) {
  EXPECT_TRUE(game->Init());
  EXPECT_LT(game->m_nBallTexture, 0);
  EXPECT_LT(game->m_nUnitBallTexture, 0);
  EXPECT_THAT(NewLogTexts(),
              ElementsAre("CGame::Init() Load /media/BallMini.png - failed",
                          "CGame::Init() Load ../media/BallMini.png - failed",
                          "CGame::Init() Load KVO media/BallMini.png - failed",
                          "CGame::Init() Load KVO ../media/BallMini.png - failed", " LoadPrototype() Baum.kvo - failed",
                          "Missing or unreadable media: media/BallMini.png (balls), "
                          "media/resources/Baum.kvo (tree)"));
  EXPECT_THAT(CallsOf("Kv.CreateUnit"), IsEmpty());
  EXPECT_NE(game->m_pBallWorld, nullptr);

  // Without a tree the check box still sends its messages to the (unset) tree handle.
  g_calls.clear();
  // m_nTreeUnit is still 0 from SetUp, so the hide message (10006) goes to handle 0 even though no
  // unit was created.
  dx.dialogs.checkBoxes[IDC_BALLS_VISIBLE] = false;
  game->OnGUIEvent(0, IDC_BALLS_VISIBLE);
  EXPECT_THAT(CallsOf("Kv.SendUnitMessage"), ElementsAre("Kv.SendUnitMessage 0 0 9001 10006 0"));
}

// What could not be loaded is named once in the event log (after the entries of the failed
// attempts) and on every frame in dark red at the bottom left; nothing when all loaded.
TEST_F(GameInitTest, MissingMediaAreNamedInTheLogAndOnEveryFrame) {
  // Each flag says whether that resource is found. unitInit chooses the fake's Init result: 0
  // succeeds and 2 fails.
  struct Case {
    const char* name;
    bool skin, ball, unitBall, tree, unitInit;
    const char* notice;  // "" when nothing is missing
  } cases[] = {
      {"all there", true, true, true, true, true, ""},
      {"skin only", false, true, true, true, true,
       "Missing or unreadable media: media/UI/Orv-CONTROL.dds (dialog skin)"},
      {"the graphics ball texture", true, false, true, true, true,
       "Missing or unreadable media: media/BallMini.png (balls)"},
      {"the unit ball texture", true, true, false, true, true,
       "Missing or unreadable media: media/BallMini.png (balls)"},
      {"tree only", true, true, true, false, true, "Missing or unreadable media: media/resources/Baum.kvo (tree)"},
      {"everything", false, false, false, false, true,
       "Missing or unreadable media: media/UI/Orv-CONTROL.dds (dialog skin), media/BallMini.png (balls), "
       "media/resources/Baum.kvo (tree)"},
      {"no skin and no unit device", false, false, false, false, false,
       "Missing or unreadable media: media/UI/Orv-CONTROL.dds (dialog skin)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dx.dialogs.textureOk = c.skin;
    dx.textures.available.clear();
    kv.textures.available.clear();
    kv.prototypes.clear();
    // The same paths as in the first Init test, so a present resource loads at the first attempt
    // and leaves no failure entry.
    if (c.ball) dx.textures.available["/media/BallMini.png"] = 4;
    if (c.unitBall) kv.textures.available["media/BallMini.png"] = 9;
    if (c.tree) kv.prototypes.insert("media/resources/Baum.kvo");
    kv.initResult = c.unitInit ? 0 : 2;
    // Re-based for each case because several Init calls share one test, and NewLogLines reads from
    // m_logStart onwards.
    m_logStart = LogText().size();
    game->Init();
    EXPECT_EQ(game->m_strMediaNotice, c.notice);
    const std::vector<std::string> texts = NewLogTexts();
    // A non-empty notice must be the last log entry and be written in red; an empty one means
    // nothing at all was logged.
    if (*c.notice) {
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(texts.back(), c.notice);
      EXPECT_THAT(NewLogLines().back(), HasSubstr("color=\"#7f0000\""));
    } else {
      EXPECT_THAT(texts, IsEmpty());
    }

    g_calls.clear();
    // The 0.5 passed here comes back as the 0.500 in the RenderDialog line used below.
    OnFrameMoveCallback(1.0, 0.5f);
    std::vector<std::string> small;
    // Only the notice is printed through the "[%s]" format with font 0, so this filter separates
    // it from the other text of the frame.
    for (const std::string& call : CallsOf("DX.PrintText 0 "))
      if (call.find("[%s]") != std::string::npos) small.push_back(call);
    if (*c.notice) {
      EXPECT_THAT(small, ElementsAre(std::string("DX.PrintText 0 10 746 0 (0.5,0,0,1) [%s] ") + c.notice));
      // Over the balls and before the dialog, which may cover it.
      EXPECT_LT(IndexOf(small[0]), IndexOf("Dialog.RenderDialog 3 0.500"));
    } else {
      EXPECT_THAT(small, IsEmpty());
    }
    // Each case's Init builds a new world, and TearDown deletes only the one still stored, so each
    // is freed here.
    delete game->m_pBallWorld;
    game->m_pBallWorld = nullptr;
  }
}

// When the unit device's Init fails, Init returns false after building the dialog once. No texture
// load is tried, no other unit call is made and no world is built; the failure is logged once.
TEST_F(GameInitTest, FailedUnitInitStopsAfterTheDialog) {
  kv.initResult = 2;
  EXPECT_FALSE(game->Init());
  EXPECT_EQ(CallsOf("Dialog.AddDialog").size(), 1u);
  EXPECT_THAT(CallsOf("DXTex."), IsEmpty());
  EXPECT_THAT(CallsOf("Kv."), ElementsAre("Kv.Init"));
  EXPECT_EQ(game->m_pBallWorld, nullptr);
  EXPECT_THAT(NewLogTexts(), ElementsAre("CallKvDevice()->Init() failed"));
}

// control is the control that fires the event, and selected is the radio the fake reports as
// checked. The mode changes only when the two match. An event from a radio that is not checked, or
// from the unknown id 12345, leaves the mode as it was.
TEST_F(GameInitTest, RadioButtonsSetTheModeOnlyWhenSelected) {
  struct Case {
    int32_t control, selected, modeBefore, modeAfter;
  } cases[] = {
      {IDC_NO_COLLISION, IDC_NO_COLLISION, COLLISION_RDC, COLLISION_NONE},
      {IDC_BRUTE_FORCE, IDC_BRUTE_FORCE, COLLISION_NONE, COLLISION_BRUTE_FORCE},
      {IDC_RDC, IDC_RDC, COLLISION_BRUTE_FORCE, COLLISION_RDC},
      {IDC_RDC, IDC_RDC, COLLISION_RDC, COLLISION_RDC},
      {IDC_BRUTE_FORCE, IDC_RDC, COLLISION_NONE, COLLISION_NONE},
      {IDC_UNIFORM_GRID, IDC_UNIFORM_GRID, COLLISION_RDC, COLLISION_GRID},
      {IDC_UNIFORM_GRID, IDC_NO_COLLISION, COLLISION_RDC, COLLISION_RDC},
      {IDC_NO_COLLISION, IDC_NO_COLLISION, COLLISION_GRID, COLLISION_NONE},
      {IDC_SORT_AND_SWEEP, IDC_SORT_AND_SWEEP, COLLISION_GRID, COLLISION_SWEEP},
      {IDC_AABB_TREE, IDC_AABB_TREE, COLLISION_SWEEP, COLLISION_TREE},
      {IDC_AABB_TREE, IDC_SORT_AND_SWEEP, COLLISION_RDC, COLLISION_RDC},
      {IDC_RDC, IDC_RDC, COLLISION_TREE, COLLISION_RDC},
      {12345, IDC_BRUTE_FORCE, COLLISION_RDC, COLLISION_RDC},
  };
  // The radio state is read from dialog 3, the handle the fake manager created.
  game->m_nDialog = 3;
  for (const Case& c : cases) {
    dx.dialogs.radioChecked = c.selected;
    game->m_nCollisionMode = c.modeBefore;
    game->OnGUIEvent(0, c.control);
    EXPECT_EQ(game->m_nCollisionMode, c.modeAfter) << c.control;
  }
  // With no dialog manager there is no radio state to read, so even a matching event leaves
  // COLLISION_RDC.
  dx.hasDialog = false;
  game->m_nCollisionMode = COLLISION_RDC;
  game->OnGUIEvent(0, IDC_NO_COLLISION);
  EXPECT_EQ(game->m_nCollisionMode, COLLISION_RDC);
}

TEST_F(GameInitTest, SliderPausesAroundTheNewBallCount) {
  // The world is built here instead of by Init, so the only calls recorded are the slider
  // handling.
  game->m_pBallWorld = new CBallWorld(50, 10, CVector2D(1200.0f, 900.0f), 0);
  game->m_nDialog = 3;
  dx.dialogs.sliderValue = 20;
  game->OnGUIEvent(1, IDC_BALL_COUNT);
  // The slider value is read between pause on and pause off, and the active count becomes that
  // value, 20.
  EXPECT_THAT(g_calls, ElementsAre("DX.Pause 1 1", "Dialog.GetSliderValue 3 10030", "DX.Pause 0 0"));
  EXPECT_EQ(game->m_pBallWorld->GetActiveBalls().GetSize(), 20);

  delete game->m_pBallWorld;
  game->m_pBallWorld = nullptr;
  g_calls.clear();
  // Without a world the same pause and read calls are made, and nothing else happens.
  game->OnGUIEvent(1, IDC_BALL_COUNT);
  EXPECT_THAT(g_calls, ElementsAre("DX.Pause 1 1", "Dialog.GetSliderValue 3 10030", "DX.Pause 0 0"));
}

TEST_F(GameInitTest, CheckBoxHidesTheBallsAndDropsTheTree) {
  kv.prototypes.insert("media/resources/Baum.kvo");
  game->Init();
  // Set by hand so the expected lines use handle 7 whatever Init left there.
  game->m_nTreeUnit = 7;
  struct Case {
    bool checked;
    const char* action;
  } cases[] = {{false, "Kv.PlayAction 7 0 DROP"}, {true, "Kv.PlayAction 7 0 SHOW"}};
  for (const Case& c : cases) {
    g_calls.clear();
    // Unchecked hides the balls and sends 10006 followed by DROP. Checked shows them and sends
    // 10003 followed by SHOW.
    dx.dialogs.checkBoxes[IDC_BALLS_VISIBLE] = c.checked;
    game->OnGUIEvent(0, IDC_BALLS_VISIBLE);
    EXPECT_EQ(game->m_pBallWorld->AreBallsVisible(), c.checked);
    EXPECT_THAT(
        CallsOf("Kv."),
        ElementsAre(std::string("Kv.SendUnitMessage 7 0 9001 ") + (c.checked ? "10003" : "10006") + " 0", c.action));
  }
  // Without a dialog manager there is no check box to read: nothing happens.
  g_calls.clear();
  dx.hasDialog = false;
  game->OnGUIEvent(0, IDC_BALLS_VISIBLE);
  EXPECT_THAT(g_calls, IsEmpty());
}

TEST_F(GameInitTest, UnitEventsPlaceAndPlayAndAlwaysAnswerOne) {
  struct Case {
    int32_t message, p1, p2;
    const char* call;  // null: no call
  } cases[] = {
      {UNIT_MSG_POSITION, 120, -40, "Kv.PlaceUnit 4 (120,-40,0)"},
      {UNIT_MSG_STATE, UNIT_STATE_SHOW, 0, "Kv.PlayAction 4 0 SHOW"},
      {UNIT_MSG_STATE, UNIT_STATE_DROP, 9, "Kv.PlayAction 4 0 DROP"},
      {UNIT_MSG_STATE, 10004, 0, nullptr},
      {4711, 1, 2, nullptr},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    // The handler returns 1 for every message, including unknown ones. A position message places
    // unit 4 at (p1, p2, 0), state SHOW and DROP play the matching action, and the other state
    // 10004 makes no call.
    EXPECT_EQ(OnUnitEvent(4, 99, c.message, c.p1, c.p2), 1);
    if (c.call)
      EXPECT_THAT(g_calls, ElementsAre(c.call));
    else
      EXPECT_THAT(g_calls, IsEmpty());
  }
  // Even with no unit device to call, the handler still answers 1.
  game->m_pUnitDevice = nullptr;
  EXPECT_EQ(OnUnitEvent(4, 0, UNIT_MSG_STATE, UNIT_STATE_SHOW, 0), 1);
}

}  // namespace
