/*
 * Checks the game's engine callbacks and its graphics set-up, frame, escape prompt, device loss,
 * reset, destruction and shutdown against the recording fake devices of the fixture. Each test
 * calls one callback or game method, then compares the trace lines collected in g_calls, the
 * game's fields and the cursor count. IndexOf gives the position of a line in the trace, and
 * comparing positions checks the order of calls. CallsOf selects lines by prefix. A test that
 * leaves the cursor shown calls platform::ShowCursor(false) to balance it, so the next test starts
 * from the same count.
 */
#include "game/Callbacks.h"

#include <gmock/gmock.h>

#include "tests/game/GameFixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using CallbacksTest = GameFixture;

TEST_F(CallbacksTest, RegistersTheEightCallbacksInOrder) {
  // The exact order of the eight lines is checked; the mouse mask passed is 0.
  game->RegisterCallbacks();
  EXPECT_THAT(g_calls,
              ElementsAre("DX.SetDeviceCreatedCallback", "DX.SetDeviceResetCallback", "DX.SetDeviceLostCallback",
                          "DX.SetDeviceDestroyedCallback", "DX.SetFrameRenderCallback", "DX.SetFrameMoveCallback",
                          "DX.SetMsgProcCallback", "DX.SetMouseCallback 0"));
  // Pointer equality shows the game registered its own free functions, which the later tests call
  // directly.
  EXPECT_EQ(dx.created, &OnCreateDeviceCallback);
  EXPECT_EQ(dx.frameMove, &OnFrameMoveCallback);
  EXPECT_EQ(dx.msgProc, &MsgProcCallback);
}

TEST_F(CallbacksTest, InitGraphicsCreatesWindowThenDeviceThenClearColour) {
  ASSERT_TRUE(game->InitGraphics(nullptr));
  const int window = IndexOf("DX.CreateMainWindow 'Brunsel' (nil) (nil) -2147483648 -2147483648");
  const int device = IndexOf("DX.CreateRenderDevice 1 1024 768 0");
  const int colour = IndexOf("DX.SetClearColour (0.85,0.85,0.85,1)");
  // IndexOf yields -1 for a missing line. This assert makes sure the window exists, and the two
  // comparisons that follow then also fail if the device or colour call is missing.
  ASSERT_GE(window, 0);
  EXPECT_LT(window, device);
  EXPECT_LT(device, colour);
  // The render device ran the created and reset callbacks, which built the game.
  EXPECT_GT(IndexOf("DX.AddFont 12 0 700 0 'ARIAL'"), device);
  EXPECT_NE(game->m_pBallWorld, nullptr);
}

TEST_F(CallbacksTest, InitGraphicsStopsAtTheFirstFailure) {
  // Any nonzero window result fails, including 1. Only the third case, where the window succeeds
  // and the device fails, reaches CreateRenderDevice, and none reaches the clear colour.
  struct Case {
    HRESULT window, device;
    bool createsDevice;
  } cases[] = {{1, 0, false}, {E_FAIL, 0, false}, {0, E_FAIL, true}};
  for (const Case& c : cases) {
    g_calls.clear();
    dx.createWindowResult = c.window;
    dx.createDeviceResult = c.device;
    EXPECT_FALSE(game->InitGraphics(nullptr));
    EXPECT_EQ(CallsOf("DX.CreateRenderDevice").size(), c.createsDevice ? 1u : 0u);
    EXPECT_THAT(CallsOf("DX.SetClearColour"), IsEmpty());
  }
}

TEST_F(CallbacksTest, DeviceCreatedEndsAtTheFirstFailedStepAndReturnsZero) {
  // The callback returns 0 in every case. A general-device failure stops before the fonts. A
  // failure at font 1 or 2 stops after that many AddFont calls, and only full success hands the
  // native device to the unit device.
  struct Case {
    HRESULT general;
    int32_t fontFails;
    size_t fonts;
    bool unitGetsDevice;
  } cases[] = {{0, 0, 2, true}, {E_FAIL, 0, 0, false}, {0, 1, 1, false}, {0, 2, 2, false}};
  for (const Case& c : cases) {
    g_calls.clear();
    // Resetting the count makes font ids and addFontFailAt start from the first call in each case.
    dx.fonts = 0;
    dx.setGeneralResult = c.general;
    dx.addFontFailAt = c.fontFails;
    EXPECT_EQ(OnCreateDeviceCallback(nullptr, nullptr), 0);
    EXPECT_EQ(g_calls.front(), "DX.SetGeneralDevice device");
    EXPECT_EQ(CallsOf("DX.AddFont").size(), c.fonts);
    EXPECT_EQ(CallsOf("Kv.SetGraphicsDevice device").size(), c.unitGetsDevice ? 1u : 0u);
  }
  // After the last case (failure at the second font) the ids are still 0 and 1, because the fake
  // writes the id before returning E_FAIL.
  EXPECT_EQ(game->m_nSmallFont, 0);
  EXPECT_EQ(game->m_nLargeFont, 1);
}

TEST_F(CallbacksTest, DeviceCreatedPassesNullWithoutGeneralDevice) {
  // A null general device is still passed on as null, and the fonts are still created.
  game->m_pGeneralDevice = nullptr;
  OnCreateDeviceCallback(nullptr, nullptr);
  EXPECT_EQ(g_calls.front(), "DX.SetGeneralDevice null");
  EXPECT_THAT(CallsOf("DX.AddFont"), ElementsAre("DX.AddFont 12 0 700 0 'ARIAL'", "DX.AddFont 20 0 700 0 'ARIAL'"));
}

TEST_F(CallbacksTest, ResetCagesTheMouseAndBuildsTheGameForTheNewSize) {
  const int cursor = CursorCount();
  EXPECT_EQ(OnResetDeviceCallback(800, 600), 0);
  EXPECT_EQ(g_calls.front(), "DX.OnDeviceReset 800 600");
  // The mouse cage is the size minus 5: 800 becomes 795 and 600 becomes 595.
  EXPECT_THAT(CallsOf("DI.Init"), ElementsAre("DI.Init window (0,0,795,595) 0"));
  EXPECT_THAT(CallsOf("Kv.OnDeviceReset"), ElementsAre("Kv.OnDeviceReset 0 view"));
  EXPECT_GE(IndexOf("Dialog.SetDialogSize 3 800 600"), 0);
  EXPECT_EQ(game->m_nBackBufferWidth, 800);
  EXPECT_EQ(game->m_nWindowWidth, 800);
  EXPECT_EQ(game->m_nWindowHeight, 600);
  ASSERT_NE(game->m_pBallWorld, nullptr);
  // The world always gets 1000 active balls out of 100000, whatever the window size.
  EXPECT_EQ(game->m_pBallWorld->GetActiveBalls().GetSize(), 1000);
  EXPECT_EQ(game->m_pBallWorld->GetAllBalls().GetSize(), 100000);
  EXPECT_EQ(CursorCount(), cursor + 2);  // once by the reset, once by the dialog set-up
  // Hides the cursor twice to undo the two shows counted above.
  platform::ShowCursor(false);
  platform::ShowCursor(false);
}

TEST_F(CallbacksTest, ResetEndsEarlyWhenInputOrUnitResetFails) {
  // With input Init returning 2, the reset stops before the cursor and the unit reset. With the
  // unit reset failing, the cursor is shown once and Kv is reset once. Either way the back-buffer
  // width is updated and the window width keeps the fixture's 1024.
  struct Case {
    int inputResult;
    HRESULT unitResult;
    int cursorSteps;
    size_t unitResets;
  } cases[] = {{2, 0, 0, 0}, {0, E_FAIL, 1, 1}};
  for (const Case& c : cases) {
    g_calls.clear();
    di.initResult = c.inputResult;
    kv.resetResult = c.unitResult;
    const int cursor = CursorCount();
    EXPECT_EQ(OnResetDeviceCallback(640, 480), 0);
    EXPECT_EQ(game->m_nBackBufferWidth, 640);
    EXPECT_EQ(game->m_nWindowWidth, 1024) << "no game initialisation";
    EXPECT_EQ(CursorCount(), cursor + c.cursorSteps);
    EXPECT_EQ(CallsOf("Kv.OnDeviceReset").size(), c.unitResets);
    EXPECT_THAT(CallsOf("Kv.Init"), IsEmpty());
    EXPECT_EQ(game->m_pBallWorld, nullptr);
    for (int i = 0; i < c.cursorSteps; ++i) platform::ShowCursor(false);
  }
}

TEST_F(CallbacksTest, ResetWithoutInputDeviceDoesNotBuildTheGame) {
  // Without an input device, no unit-device call is made at all.
  game->m_pInputDevice = nullptr;
  EXPECT_EQ(OnResetDeviceCallback(640, 480), 0);
  EXPECT_EQ(game->m_pBallWorld, nullptr);
  EXPECT_THAT(CallsOf("Kv."), IsEmpty());
}

TEST_F(CallbacksTest, LostDeviceDropsTheWorldAndTexturesAndLogsOnce) {
  // A world is planted first, so the test shows the loss deletes it and nulls the pointer.
  game->m_pBallWorld = new CBallWorld(10, 5, CVector2D(1200.0f, 900.0f), 0);
  OnLostDeviceCallback();
  EXPECT_EQ(game->m_pBallWorld, nullptr);
  EXPECT_THAT(g_calls, ElementsAre("DX.OnDeviceLost", "Kv.OnDeviceLost", "DXTex.ReleaseTextures", "Kv.OnDeviceLost"));
  // Exactly one new log line must appear, and it is matched character for character.
  const auto log = NewLogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0],
            "<li><font face=\"Arial\" size=\"2\" color=\"#00007f\"><i><u>GameApp->OnLostDevice sucessfull</u></i>"
            "</font></li>");
}

TEST_F(CallbacksTest, LossThenResetBuildsANewWorldOfTheNewSize) {
  OnResetDeviceCallback(1024, 768);
  // Setting 5 active balls on the first world means a kept world would show 5; a rebuilt one shows
  // 1000.
  game->m_pBallWorld->SetActiveCount(5);
  OnLostDeviceCallback();
  OnResetDeviceCallback(1280, 720);
  ASSERT_NE(game->m_pBallWorld, nullptr);
  EXPECT_EQ(game->m_pBallWorld->GetActiveBalls().GetSize(), 1000);
  EXPECT_EQ(game->m_nWindowWidth, 1280);
  EXPECT_EQ(game->m_nWindowHeight, 720);
  // Each of the two resets showed the cursor twice.
  for (int i = 0; i < 4; ++i) platform::ShowCursor(false);
}

TEST_F(CallbacksTest, DestroyedReleasesEveryDeviceInOrderAndKeepsTheFields) {
  // The devices are released but the game's pointers stay set, unlike Shutdown, which clears them.
  OnDestroyDeviceCallback();
  EXPECT_THAT(g_calls, ElementsAre("Kv.ReleaseUnits", "Kv.Release", "WSN.Release", "GEN.Release", "DI.Release",
                                   "DA.Release", "PH.Release", "AI.Release", "DX.OnDeviceDestroyed"));
  EXPECT_EQ(game->CallDIDevice(), &di);
  EXPECT_EQ(game->CallKvDevice(), &kv);
}

TEST_F(CallbacksTest, DestroyedSkipsMissingDevices) {
  // A null device is skipped without a trace line.
  game->m_pNetworkDevice = nullptr;
  game->m_pAudioDevice = nullptr;
  game->m_pUnitDevice = nullptr;
  OnDestroyDeviceCallback();
  EXPECT_THAT(g_calls, ElementsAre("GEN.Release", "DI.Release", "PH.Release", "AI.Release", "DX.OnDeviceDestroyed"));
}

TEST_F(CallbacksTest, ShutdownReleasesInOrderClearsEverythingAndRunsOnce) {
  // The order differs from destruction: network first, the unit device last. A second Shutdown
  // finds every pointer null and traces nothing, and no message box appears.
  game->Shutdown();
  EXPECT_THAT(g_calls, ElementsAre("WSN.Release", "DX.OnDeviceDestroyed", "DI.Release", "DA.Release", "PH.Release",
                                   "AI.Release", "Kv.ReleaseUnits", "Kv.Release"));
  EXPECT_EQ(game->CallDXDevice(), nullptr);
  EXPECT_EQ(game->CallGENDevice(), nullptr);
  EXPECT_EQ(game->CallDIDevice(), nullptr);
  EXPECT_EQ(game->CallDADevice(), nullptr);
  EXPECT_EQ(game->CallPHDevice(), nullptr);
  EXPECT_EQ(game->CallAIDevice(), nullptr);
  EXPECT_EQ(game->CallWSNDevice(), nullptr);
  EXPECT_EQ(game->CallKvDevice(), nullptr);
  g_calls.clear();
  game->Shutdown();
  EXPECT_THAT(g_calls, IsEmpty());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(CallbacksTest, FrameMoveRunsTheFrameInOrder) {
  // The balls are drawn first; the units next, while an overlapped pass may run; then the
  // world's figures, the frame rate and the dialog, in every mode and either way.
  CPartPool pool;
  // Three collision modes times two overlap settings give six runs. The part pool is passed only
  // for the overlapped ones.
  for (const int32_t mode : {COLLISION_RDC, COLLISION_GRID, COLLISION_NONE}) {
    for (const bool overlap : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << (overlap ? ", overlapped" : ""));
      // Deleting a null world on the first pass is harmless.
      delete game->m_pBallWorld;
      SBallWorldDef def;
      def.nBalls = 10;
      def.nActive = 3;
      def.pPool = overlap ? &pool : nullptr;
      game->m_pBallWorld = new CBallWorld(def);
      game->m_nCollisionMode = mode;
      // Unit 7 and dialog 3 match the expected "Kv.TickUnit 7 1" and "Dialog.RenderDialog 3
      // 0.250".
      game->m_nTreeUnit = 7;
      game->m_nDialog = 3;
      dx.fps = 59.6f;
      g_calls.clear();
      OnFrameMoveCallback(2.5, 0.25f);
      ASSERT_FALSE(g_calls.empty());
      EXPECT_EQ(g_calls[0], "DI.Update");
      EXPECT_EQ(g_calls[1], "Camera.UpdateCamera 0.250");
      EXPECT_EQ(g_calls[2], "DX.BeginFrame 1 1 0");
      // A prefix search finds the first sprite line, whatever its position numbers.
      const int sprite = IndexOf("Sprites.DrawSprite ", /*bPrefix=*/true);
      const int calls = IndexOf("DX.PrintText 1 10 180 0 (0,0,0,1) [Calls: %lld]", /*bPrefix=*/true);
      const int balls = IndexOf("DX.PrintText 1 200 25 0 (0,0,0,1) [Balls: %i] Balls: 3");
      const int fps = IndexOf("DX.PrintText 1 200 5 0 (0,0,0,1) [fps: %0.0f] fps: 60");
      const int dialog = IndexOf("Dialog.RenderDialog 3 0.250");
      const int tick = IndexOf("Kv.TickUnit 7 1");
      const int update = IndexOf("Kv.UpdateUnits -1 2.50 0.250 0 view");
      ASSERT_GE(sprite, 0);
      ASSERT_GE(calls, 0);
      EXPECT_LT(sprite, tick);
      EXPECT_LT(tick, update);
      // The calls line moves after the unit update only when a collision mode is active and a pool
      // exists; otherwise it comes before the unit tick.
      if (mode != COLLISION_NONE && overlap)
        EXPECT_LT(update, calls);
      else
        EXPECT_LT(calls, tick);
      EXPECT_LT(calls, balls);
      EXPECT_LT(balls, fps);
      EXPECT_LT(fps, dialog);
      EXPECT_EQ(g_calls[g_calls.size() - 2], "DX.FinishFrame");
      EXPECT_EQ(g_calls.back(), "DX.EndFrame");
    }
  }
  delete game->m_pBallWorld;
  game->m_pBallWorld = nullptr;
}

TEST_F(CallbacksTest, FrameMoveWithoutWorldOrDialogStillRunsTheRest) {
  // With no dialog manager and no world, there are no sprite, calls, balls or dialog lines. The
  // unit tick uses unit 0.
  dx.hasDialog = false;
  OnFrameMoveCallback(1.0, 0.5f);
  EXPECT_THAT(g_calls,
              ElementsAre("DI.Update", "Camera.UpdateCamera 0.500", "DX.BeginFrame 1 1 0", "Camera.GetViewState",
                          "Kv.TickUnit 0 1", "Kv.UpdateUnits -1 1.00 0.500 0 view",
                          "DX.PrintText 1 200 5 0 (0,0,0,1) [fps: %0.0f] fps: 60", "DX.FinishFrame", "DX.EndFrame"));
}

TEST_F(CallbacksTest, FrameRenderWithoutEscapeOnlyRendersUnits) {
  OnFrameRenderCallback(3.0, 0.5f);
  // Without Escape down, the frame only renders the units and queries the key.
  EXPECT_THAT(g_calls, ElementsAre("Kv.RenderUnits 3.00 0.500 state 1", "DI.IsPressed 0 1"));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(CallbacksTest, EscapeAnsweredNoResumesWithTheCursorHidden) {
  di.escapeDown = true;
  boxAnswer = IDNO;
  const int cursor = CursorCount();
  OnFrameRenderCallback(3.0, 0.5f);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Kugelsturm beenden?");
  EXPECT_EQ(boxes[0].caption, "Kugelsturm");
  EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_THAT(g_calls, ElementsAre("Kv.RenderUnits 3.00 0.500 state 1", "DI.IsPressed 0 1", "DX.SetPromptMode 1",
                                   "DX.Pause 1 1", "DX.Pause 0 0", "DX.SetPromptMode 0"));
  // The cursor was shown for the box and hidden again after the No answer, leaving the count
  // unchanged.
  EXPECT_EQ(CursorCount(), cursor);
  // The press that was answered No does not ask again, however long Escape stays down, nor
  // after it was reported up for less than 0.3 s (the focus coming back from the box).
  const auto frames = [&](bool down, double from, double to) {
    di.escapeDown = down;
    for (double t = from; t < to + 1e-9; t += 0.05) OnFrameRenderCallback(t, 0.05f);
  };
  frames(true, 3.1, 4.0);
  // Released from 4.05 to 4.25, under 0.3 s, so pressing again at 4.3 does not prompt.
  frames(false, 4.05, 4.25);
  frames(true, 4.3, 4.5);
  EXPECT_EQ(boxes.size(), 1u);
  // Released for 0.3 s, then pressed anew: the prompt asks again.
  frames(false, 4.55, 4.9);
  EXPECT_EQ(boxes.size(), 1u);
  frames(true, 4.95, 4.95);
  EXPECT_EQ(boxes.size(), 2u);
  // Answered No once more: leave the next test a released key.
  frames(false, 5.0, 5.5);
}

TEST_F(CallbacksTest, EscapeAnsweredYesClosesTheWindowAndStaysPaused) {
  di.escapeDown = true;
  boxAnswer = IDYES;
  const int cursor = CursorCount();
  OnFrameRenderCallback(3.0, 0.5f);
  // After Yes, the game sends the window a message through its handle and never unpauses. The
  // cursor stays shown, hence one extra count.
  EXPECT_THAT(g_calls, ElementsAre("Kv.RenderUnits 3.00 0.500 state 1", "DI.IsPressed 0 1", "DX.SetPromptMode 1",
                                   "DX.Pause 1 1", "DX.GetWindowHandle", "Window.Message 0x10 0 0"));
  EXPECT_EQ(CursorCount(), cursor + 1);
  platform::ShowCursor(false);
}

TEST_F(CallbacksTest, MessagesGoToTheDialogFirst) {
  // A consumed message sets the flag and stops there. An unconsumed WM_DESTROY, or one with no
  // dialog, reaches DX.OnWindowDestroyed. Other unconsumed messages do nothing.
  struct Case {
    bool hasDialog, consume;
    UINT msg;
    bool flag, destroyed;
  } cases[] = {
      {true, true, WM_DESTROY, true, false},
      {true, false, WM_DESTROY, false, true},
      {false, false, WM_DESTROY, false, true},
      {true, false, WM_LBUTTONDOWN, false, false},
  };
  PlatformWindow window;
  for (const Case& c : cases) {
    g_calls.clear();
    game->m_hWnd = nullptr;
    dx.hasDialog = c.hasDialog;
    dx.dialogs.consume = c.consume;
    // The flag starts opposite to the expected value, so a missing write fails the check.
    bool flag = !c.flag;
    EXPECT_EQ(MsgProcCallback(&window, c.msg, 1, 2, &flag), 0);
    // The game records the window handle from every message, consumed or not.
    EXPECT_EQ(game->m_hWnd, &window);
    if (c.hasDialog) {
      EXPECT_EQ(flag, c.flag);
    }
    EXPECT_EQ(CallsOf("DX.OnWindowDestroyed").size(), c.destroyed ? 1u : 0u);
  }
}

TEST_F(CallbacksTest, MouseCallbackDoesNothing) {
  // The mouse callback makes no device call for any input.
  OnMouseCallback(true, true, false, false, false, 120, 5, 6);
  EXPECT_THAT(g_calls, IsEmpty());
}

}  // namespace
