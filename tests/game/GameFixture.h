// A CGame singleton wired to recording fakes of every device, with the message box handler
// answering from a script. Each test starts from the game's constructed state.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/EventLog.h"
#include "game/Game.h"
#include "game/BallWorld.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "tests/game/FakeDevices.h"

inline std::vector<std::string> g_calls;
inline void RecordCall(const std::string& line) { g_calls.push_back(line); }

struct Box {
  std::string text;
  std::string caption;
  UINT type;
};

class GameFixture : public ::testing::Test {
 protected:
  // One log file per process: CTest runs the cases of this program side by side.
  static const std::string& LogFile() {
    static const std::string name = "game_test_events_" + std::to_string(getpid()) + ".html";
    return name;
  }

  void SetUp() override {
    // The first open wins for the whole process; every test reads what it added.
    if (g_EventLog.Open(LogFile().c_str())) std::atexit([] { std::remove(LogFile().c_str()); });
    game = CGame::GetInstance();
    game->m_pGraphicsDevice = &dx;
    game->m_pGeneralDevice = &gen;
    game->m_pInputDevice = &di;
    game->m_pAudioDevice = &da;
    game->m_pPhysicsDevice = &ph;
    game->m_pAIDevice = &ai;
    game->m_pNetworkDevice = &wsn;
    game->m_pUnitDevice = &kv;
    game->m_nCollisionMode = COLLISION_RDC;
    game->m_nBackBufferWidth = 1024;
    game->m_nBackBufferHeight = 768;
    game->m_nWindowWidth = 1024;
    game->m_nWindowHeight = 768;
    game->m_nDialog = 0;
    game->m_nTreeUnit = 0;
    game->m_nUnitBallTexture = 5;
    game->m_bPlainDialog = false;
    game->m_strMediaNotice.clear();
    platform::SetMessageBoxHandler(&GameFixture::OnBox, this);
    fake::g_sink = &RecordCall;
    g_calls.clear();
    SetBallRandomState(1);
    m_logStart = LogText().size();
  }

  void TearDown() override {
    fake::g_sink = nullptr;
    platform::SetMessageBoxHandler(nullptr, nullptr);
    delete game->m_pBallWorld;
    game->m_pBallWorld = nullptr;
    game->m_pGraphicsDevice = nullptr;
    game->m_pGeneralDevice = nullptr;
    game->m_pInputDevice = nullptr;
    game->m_pAudioDevice = nullptr;
    game->m_pPhysicsDevice = nullptr;
    game->m_pAIDevice = nullptr;
    game->m_pNetworkDevice = nullptr;
    game->m_pUnitDevice = nullptr;
  }

  static int OnBox(void* context, const char* text, const char* caption, UINT type) {
    auto* self = static_cast<GameFixture*>(context);
    self->boxes.push_back({text, caption, type});
    return self->boxAnswer;
  }

  static std::string LogText() {
    std::fflush(nullptr);
    std::ifstream in(LogFile());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Event log entries written since SetUp, one per line.
  std::vector<std::string> NewLogLines() const {
    std::vector<std::string> lines;
    std::stringstream s(LogText().substr(m_logStart));
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
  }
  // The calls whose line starts with prefix, in order.
  static std::vector<std::string> CallsOf(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& c : g_calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  // The first recorded call that is line (bPrefix: that starts with line), -1 if none.
  static int IndexOf(const std::string& line, bool bPrefix = false) {
    for (size_t i = 0; i < g_calls.size(); ++i)
      if (bPrefix ? g_calls[i].rfind(line, 0) == 0 : g_calls[i] == line) return static_cast<int>(i);
    return -1;
  }
  // The show-cursor counter as it stands.
  static int CursorCount() {
    const int n = platform::ShowCursor(true);
    platform::ShowCursor(false);
    return n - 1;
  }

  CGame* game = nullptr;
  fake::DX dx;
  fake::GEN gen;
  fake::DI di;
  fake::DA da;
  fake::PH ph;
  fake::AI ai;
  fake::WSN wsn;
  fake::Kv kv;
  std::vector<Box> boxes;
  int boxAnswer = IDOK;
  size_t m_logStart = 0;
};
