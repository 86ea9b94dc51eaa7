// The loaders and the start-up against real module files, loaded by name. A module file stays
// loaded for the life of a process, so every scenario runs in a child process whose current
// directory holds the module files of that scenario. The fake modules and the message box
// handler append to one trace file, so the order of boxes and calls is visible.
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/Entry.h"
#include "game/Game.h"
#include "game/BallWorld.h"
#include "game/KvDevLoader.h"
#include "game/OrvEngine.h"
#include "platform/MessageBox.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// Holds the trace file's path; the parent sets it before forking, so the child inherits the same
// path and the parent reads the file back after the child ends.
std::string g_traceFile;

// Records each box as "box caption | text | type", so a test can compare caption, text and the
// numeric style. It answers IDOK so the code under test carries on as if the user had pressed OK.
int TraceBox(void*, const char* text, const char* caption, UINT type) {
  std::ofstream(g_traceFile, std::ios::app) << "box " << caption << " | " << text << " | " << type << "\n";
  return IDOK;
}

// Answers boxes that a test does not look at, without recording them.
int QuietBox(void*, const char*, const char*, UINT) { return IDOK; }

// Opens, appends and closes for every line, so each line is on disk before the next call. This
// keeps lines from the fake modules, which append to the same file, in the order the calls
// happened.
void Trace(const std::string& line) { std::ofstream(g_traceFile, std::ios::app) << line << "\n"; }

// Runs body in a child process inside the scenario directory with the given environment;
// returns the trace lines. The child's exit status must be 0.
std::vector<std::string> RunScenario(const std::string& scenario, const std::vector<std::string>& env,
                                     const std::function<void()>& body) {
  const char* root = GAME_FAKE_MODULE_DIR;
  // The parent's pid keeps concurrent test processes apart, and removing the file first means a
  // stale trace from an earlier run cannot leak in.
  g_traceFile = std::string(::testing::TempDir()) + "game_loader_trace_" + std::to_string(getpid()) + ".txt";
  std::remove(g_traceFile.c_str());
  const pid_t child = fork();
  if (child == 0) {
    // Exit status 3 makes the parent's status check fail when the scenario directory does not
    // exist.
    if (chdir((std::string(root) + "/" + scenario).c_str()) != 0) _exit(3);
    // The fake modules find the shared trace file through this variable.
    setenv("FAKE_TRACE", g_traceFile.c_str(), 1);
    // putenv keeps the given pointer rather than a copy; the strings in env stay alive until the
    // child's _exit.
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    // Only the child's handler changes, so each scenario starts with boxes recorded even if an
    // earlier child switched to QuietBox.
    platform::SetMessageBoxHandler(&TraceBox, nullptr);
    body();
    // _exit skips static destructors and atexit handlers in the child. The trace therefore holds
    // only what body did, including destructors of objects local to body.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child that crashed, or failed its chdir, is reported here; its trace is still returned and
  // checked.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  std::vector<std::string> lines;
  std::ifstream in(g_traceFile);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::remove(g_traceFile.c_str());
  return lines;
}

const std::string kError = " | 16";  // MB_OK | MB_ICONERROR
const std::string kInfo = " | 64";   // MB_OK | MB_ICONINFORMATION

// One loader of OrvEngine taken through a member pointer with its show flag, the caption its
// load-failure box uses, and the file it looks for.
struct Module {
  const char* name;
  HRESULT (OrvEngine::*load)(BOOL);
  const char* caption;
  const char* file;
};
// The captions differ by module: the engine's own loaders use "OrvEngine - error", while AI and
// network use their own.
const Module kModules[] = {
    {"GEN", &OrvEngine::LoadGEN, "OrvEngine - error", "Orv_GEN.dll"},
    {"DI", &OrvEngine::LoadDI, "OrvEngine - error", "Orv_DI.dll"},
    {"DA", &OrvEngine::LoadAudio, "OrvEngine - error", "Orv_DA.dll"},
    {"PH", &OrvEngine::LoadPhysics, "OrvEngine - error", "Orv_PH.dll"},
    {"AI", &OrvEngine::LoadAI, "Orv_AI - error", "Orv_AI.dll"},
    {"WSN", &OrvEngine::LoadNetwork, "Orv_Network - error", "Orv_WSN.dll"},
};

// The boxes ReleaseAll shows for modules that were never loaded, in its order.
const char* const kReleaseCaptions[] = {"ReleaseGFXDevice()",     "ReleaseGENDevice()", "ReleaseAudioDevice()",
                                        "ReleasePhysicsDevice()", "ReleaseAIDevice()",  "ReleaseDIDevice()",
                                        "ReleaseNetworkDevice()"};

// For each module and both values of the show flag, the load fails in an empty directory. Only the
// shown case adds the error box. The engine's destruction at the end of the lambda then adds one
// release box per device in kReleaseCaptions order.
TEST(LoaderTest, MissingFileIsShownOnlyWithErrorsShownAndReleaseReportsEveryModule) {
  for (const Module& m : kModules) {
    for (BOOL show : {TRUE, FALSE}) {
      const auto trace = RunScenario("empty", {}, [&] {
        OrvEngine engine(nullptr);
        // Calls the member function through the pointer in the table.
        Trace((engine.*m.load)(show) == E_FAIL ? "failed" : "bound");
        Trace("release");
      });
      std::vector<std::string> expected;
      if (show)
        expected.push_back(std::string("box ") + m.caption + " | Loading " + m.file + " from lib failed." + kError);
      expected.push_back("failed");
      expected.push_back("release");
      // The release boxes are expected only by caption, because their text is not fixed here.
      for (const char* caption : kReleaseCaptions) expected.push_back(std::string("box ") + caption);
      ASSERT_EQ(trace.size(), expected.size()) << m.name << " " << show;
      for (size_t i = 0; i < trace.size(); ++i) {
        // The last seven lines are the release boxes, so they are matched by prefix only; every
        // earlier line must match exactly.
        if (i + 7 >= trace.size())
          EXPECT_THAT(trace[i], StartsWith(expected[i]));
        else
          EXPECT_EQ(trace[i], expected[i]);
      }
      // The final release box carries the information style, 64, rather than the error style.
      EXPECT_THAT(trace.back(), HasSubstr(kInfo));
    }
  }
}

// LoadKV has no show flag, yet the missing file still produces the error box. The loader's
// destruction then adds its release box as the third line.
TEST(LoaderTest, MissingUnitModuleIsAlwaysShown) {
  const auto trace = RunScenario("empty", {}, [] {
    KvDevLoader loader(nullptr);
    Trace(loader.LoadKV() == E_FAIL && !loader.GetKvDevice() ? "failed" : "bound");
  });
  ASSERT_EQ(trace.size(), 3u);
  EXPECT_EQ(trace[0], "box Kalvor - error | Loading KvDev.dll from lib failed." + kError);
  EXPECT_EQ(trace[1], "failed");
  EXPECT_THAT(trace[2], StartsWith("box ReleaseKVDevice() | "));
}

TEST(LoaderTest, OnlyTheExactApiNameLoadsTheGraphicsModule) {
  // Three near misses: wrong case, another API, and a trailing space. Each one must be refused
  // before any module is touched.
  for (const char* api : {"direct3d", "OpenGL", "Direct3D "}) {
    const auto trace = RunScenario("all", {}, [&] {
      OrvEngine engine(nullptr);
      Trace(engine.LoadGFX(api, FALSE) == E_FAIL && !engine.GetGFXDevice() ? "failed" : "bound");
      Trace("end");
    });
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace[0], std::string("box OrvEngine - error | API '") + api + "' not yet supported." + kError);
    EXPECT_EQ(trace[1], "failed");
    EXPECT_EQ(trace[2], "end");
    // No "create DX" line means the graphics factory was never called for a rejected name.
    for (const auto& line : trace) EXPECT_THAT(line, ::testing::Not(HasSubstr("create DX")));
  }
  const auto trace = RunScenario("all", {}, [] {
    OrvEngine engine(nullptr);
    Trace(engine.LoadGFX("Direct3D", FALSE) == S_OK && engine.GetGFXDevice() ? "bound" : "failed");
  });
  // After a good load, destruction releases DX through the module and then shows the
  // unloaded-device box for each of the other six, in ReleaseAll's order.
  EXPECT_THAT(trace, ElementsAre("create DX self 0", "bound", "release DX", StartsWith("box ReleaseGENDevice()"),
                                 StartsWith("box ReleaseAudioDevice()"), StartsWith("box ReleasePhysicsDevice()"),
                                 StartsWith("box ReleaseAIDevice()"), StartsWith("box ReleaseDIDevice()"),
                                 StartsWith("box ReleaseNetworkDevice()")));
}

// Each case sets one FAKE_CREATE_* value, which the fake factory reports in its "create ... self
// N" line. A negative value must produce the module's own "from lib failed" box and a null device.
// A positive value, 2 here, still counts as success.
TEST(LoaderTest, NegativeFactoryResultFailsWithTheModulesBoxAndPositiveSucceeds) {
  struct Case {
    const char* env;
    std::function<std::string(OrvEngine&, KvDevLoader&)> load;
    std::vector<std::string> expected;
  } cases[] = {
      {"FAKE_CREATE_DX=-1",
       [](OrvEngine& e, KvDevLoader&) {
         return std::string(e.LoadGFX("Direct3D", FALSE) == E_FAIL && !e.GetGFXDevice() ? "failed" : "bound");
       },
       {"create DX self -1", "box OrvEngine - error | CreateGFXDevice() from lib failed." + kError, "failed"}},
      {"FAKE_CREATE_AI=-5",
       [](OrvEngine& e, KvDevLoader&) {
         return std::string(e.LoadAI(FALSE) == E_FAIL && !e.GetAIDevice() ? "failed" : "bound");
       },
       {"create AI self -5", "box Orv_AI - error | CreateAIDevice() from lib failed." + kError, "failed"}},
      {"FAKE_CREATE_WSN=-1",
       [](OrvEngine& e, KvDevLoader&) {
         return std::string(e.LoadNetwork(FALSE) == E_FAIL && !e.GetNetworkDevice() ? "failed" : "bound");
       },
       {"create WSN self -1", "box Orv_Network - error | CreateNetworkDevice() from lib failed." + kError, "failed"}},
      {"FAKE_CREATE_KV=-1",
       [](OrvEngine&, KvDevLoader& k) {
         return std::string(k.LoadKV() == E_FAIL && !k.GetKvDevice() ? "failed" : "bound");
       },
       {"create KV self -1", "box Kalvor - error | CreateKVDevice() from lib failed." + kError, "failed"}},
      {"FAKE_CREATE_PH=2",
       [](OrvEngine& e, KvDevLoader&) {
         return std::string(e.LoadPhysics(FALSE) == S_OK && e.GetPhysicsDevice() ? "bound" : "failed");
       },
       {"create PH self 2", "bound"}},
      {"FAKE_CREATE_KV=2",
       [](OrvEngine&, KvDevLoader& k) {
         return std::string(k.LoadKV() == S_OK && k.GetKvDevice() ? "bound" : "failed");
       },
       {"create KV self 2", "bound"}},
  };
  for (const Case& c : cases) {
    const auto trace = RunScenario("all", {c.env}, [&] {
      // Both objects are on the heap so they can be destroyed in the child after the handler is
      // switched to QuietBox.
      auto* engine = new OrvEngine(nullptr);
      auto* loader = new KvDevLoader(nullptr);
      Trace(c.load(*engine, *loader));
      // Switching the handler before the deletes keeps the release boxes out of the trace.
      platform::SetMessageBoxHandler(&QuietBox, nullptr);  // the release boxes are not this test's
      delete loader;
      delete engine;
    });
    // Only as many leading lines as expected are compared, so later lines do not matter. A trace
    // shorter than expected still compares unequal.
    std::vector<std::string> head(trace.begin(), trace.begin() + std::min(trace.size(), c.expected.size()));
    EXPECT_EQ(head, c.expected) << c.env;
  }
}

// With a module file present but lacking its factory, the box is captioned with the factory's
// name, carries the system's text, and uses the information style, 64. Both the engine and the
// unit loader report failure.
TEST(LoaderTest, MissingFactoryShowsTheSystemTextUnderTheFactorysName) {
  const auto trace = RunScenario("nofactory", {}, [] {
    OrvEngine engine(nullptr);
    Trace(engine.LoadGEN(FALSE) == E_FAIL && !engine.GetGENDevice() ? "failed" : "bound");
    KvDevLoader loader(nullptr);
    Trace(loader.LoadKV() == E_FAIL && !loader.GetKvDevice() ? "failed" : "bound");
    // Destruction at the end of the lambda then shows only quiet boxes, so the trace stops at the
    // fourth line.
    platform::SetMessageBoxHandler(&QuietBox, nullptr);
  });
  ASSERT_EQ(trace.size(), 4u);
  // rfind at position 0 tests for a prefix: the line must begin with the factory's caption.
  EXPECT_EQ(trace[0].rfind("box CreateGENDevice() | ", 0), 0u) << trace[0];
  EXPECT_THAT(trace[0], HasSubstr("CreateGENDevice"));
  EXPECT_THAT(trace[0], ::testing::EndsWith(kInfo));
  EXPECT_EQ(trace[1], "failed");
  EXPECT_THAT(trace[2], StartsWith("box CreateKVDevice() | "));
  EXPECT_EQ(trace[3], "failed");
}

TEST(LoaderTest, MissingReleaseFunctionIsReportedAndTheOthersStillRelease) {
  const auto trace = RunScenario("norelease", {}, [] {
    {
      // The inner block destroys the loader before the engine exists. The missing ReleaseKVDevice
      // box therefore lands at trace[2], ahead of the DX creation.
      KvDevLoader loader(nullptr);
      Trace(loader.LoadKV() == S_OK ? "bound KV" : "failed");
    }
    OrvEngine engine(nullptr);
    Trace(engine.LoadGFX("Direct3D", FALSE) == S_OK ? "bound DX" : "failed");
    Trace(engine.LoadNetwork(FALSE) == S_OK ? "bound WSN" : "failed");
    // ReleaseAll must show a box for each of the seven devices, loaded or not, and the lines after
    // it are checked against kReleaseCaptions.
    engine.ReleaseAll();
    Trace("second");
    platform::SetMessageBoxHandler(&QuietBox, nullptr);
  });
  ASSERT_GE(trace.size(), 13u);
  EXPECT_EQ(trace[0], "create KV self 0");
  EXPECT_EQ(trace[1], "bound KV");
  EXPECT_THAT(trace[2], StartsWith("box ReleaseKVDevice() | "));
  EXPECT_THAT(trace[2], HasSubstr("ReleaseKVDevice"));
  EXPECT_EQ(trace[3], "create DX self 0");
  EXPECT_EQ(trace[4], "bound DX");
  EXPECT_EQ(trace[5], "create WSN self 0");
  EXPECT_EQ(trace[6], "bound WSN");
  for (size_t i = 0; i < 7; ++i) EXPECT_THAT(trace[7 + i], StartsWith(std::string("box ") + kReleaseCaptions[i]));
}

// Creation follows the call order, but release follows ReleaseAll's own order: DX, GEN, DA, PH,
// AI, DI, WSN. The trace ends at "all null", so the engine's destruction afterwards adds no
// release line and no box.
TEST(LoaderTest, ReleaseAllGoesInItsOrderAndASecondRoundReleasesNothing) {
  const auto trace = RunScenario("all", {}, [] {
    OrvEngine engine(nullptr);
    engine.LoadGFX("Direct3D", TRUE);
    engine.LoadGEN(TRUE);
    engine.LoadDI(TRUE);
    engine.LoadAudio(TRUE);
    engine.LoadPhysics(TRUE);
    engine.LoadAI(TRUE);
    engine.LoadNetwork(TRUE);
    Trace("bound");
    engine.ReleaseAll();
    Trace(engine.GetGFXDevice() || engine.GetDIDevice() || engine.GetNetworkDevice() ? "left" : "all null");
  });
  EXPECT_THAT(trace, ElementsAre("create DX self 0", "create GEN self 0", "create DI self 0", "create DA self 0",
                                 "create PH self 0", "create AI self 0", "create WSN self 0", "bound", "release DX",
                                 "release GEN", "release DA", "release PH", "release AI", "release DI", "release WSN",
                                 "all null"));
}

// The whole start-up through the entry, then what the game's destruction does at exit.
std::vector<std::string> RunProgram(const std::string& scenario, const std::vector<std::string>& env) {
  // Runs the whole program entry with show value 1, then imitates the game's shutdown at exit. The
  // ball world is deleted and cleared before Shutdown. A second Shutdown after "exit" must add no
  // line.
  return RunScenario(scenario, env, [] {
    Trace(std::string("entry ") + std::to_string(OrvGameMain(nullptr, nullptr, nullptr, 1)));
    CGame* game = CGame::GetInstance();
    delete game->m_pBallWorld;
    game->m_pBallWorld = nullptr;
    game->Shutdown();
    Trace("exit");
    game->Shutdown();
  });
}

// Returns the lines strictly after the first `from` and before the first `to`. If `to` comes
// first, or `from` never occurs, the result is empty. Example: {a, F, b, c, T, d} with from F and
// to T gives {b, c}.
std::vector<std::string> Between(const std::vector<std::string>& trace, const std::string& from,
                                 const std::string& to) {
  std::vector<std::string> out;
  bool in = false;
  for (const auto& line : trace) {
    // `to` is tested first so it is never included; `from` is marked only after the push, so it is
    // excluded as well.
    if (line == to) break;
    if (in) out.push_back(line);
    if (line == from) in = true;
  }
  return out;
}

TEST(StartupTest, BindsEveryModuleRunsTheLoopAndReleasesInOrderAtExit) {
  const auto trace = RunProgram("all", {});
  ASSERT_FALSE(trace.empty());
  std::vector<std::string> creates;
  for (const auto& line : trace)
    if (line.rfind("create ", 0) == 0) creates.push_back(line);
  EXPECT_THAT(creates, ElementsAre("create DX self 0", "create GEN self 0", "create DI self 0", "create DA self 0",
                                   "create PH self 0", "create AI self 0", "create WSN self 0", "create KV self 0"));
  for (const auto& line : trace) EXPECT_THAT(line, ::testing::Not(StartsWith("box "))) << "no box in a clean start";
  // The window from the render device's creation to the entry's return holds the input set-up and
  // the main loop.
  const auto loop = Between(trace, "DX.CreateRenderDevice 1 1024 768 0", "entry 0");
  EXPECT_THAT(loop, ::testing::Contains("DI.Init window (0,0,1019,763) 0"));
  EXPECT_THAT(loop, ::testing::Contains("Kv.Init"));
  ASSERT_GE(loop.size(), 3u);
  // The clear colour, the main loop and the cleanup must be the last three steps before the entry
  // returns.
  EXPECT_EQ(loop[loop.size() - 3], "DX.SetClearColour (0.85,0.85,0.85,1)");
  EXPECT_EQ(loop[loop.size() - 2], "DX.RunMainLoop (nil)");
  EXPECT_EQ(loop[loop.size() - 1], "DX.Cleanup");
  // Everything between the entry's return and "exit" is the destruction plus Shutdown. The
  // devices' own Release calls come first, then the modules are released, KV first and then in
  // ReleaseAll's order.
  EXPECT_THAT(Between(trace, "entry 0", "exit"),
              ElementsAre("WSN.Release", "DX.OnDeviceDestroyed", "DI.Release", "DA.Release", "PH.Release", "AI.Release",
                          "Kv.ReleaseUnits", "Kv.Release", "release KV", "release DX", "release GEN", "release DA",
                          "release PH", "release AI", "release DI", "release WSN"));
  EXPECT_EQ(trace.back(), "exit") << "a second Shutdown does nothing";
}

TEST(StartupTest, MissingInputOrFailedWindowEndsWithTheGermanBoxAndReleasesEverything) {
  const std::string german =
      "box Brunsel | Orv-Engine konnte nicht initialisiert werden, Anwendung wird geschlossen. | 0";
  {
    // In "noinput" the input module is missing: its load box follows the DX creation, KV is still
    // created, and then the German box ends the start-up. No window is ever created.
    const auto trace = RunProgram("noinput", {});
    const auto start = Between(trace, "create DX self 0", "entry 0");
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(start[0], "box OrvEngine - error | Loading Orv_DI.dll from lib failed." + kError);
    EXPECT_EQ(start[1], "create KV self 0");
    EXPECT_EQ(start[2], german);
    for (const auto& line : start) EXPECT_THAT(line, ::testing::Not(HasSubstr("CreateMainWindow")));
    std::vector<std::string> releases;
    for (const auto& line : start)
      if (line.rfind("release ", 0) == 0 || line.find(".Release") != std::string::npos) releases.push_back(line);
    // Only KV and DX were bound, so only their release lines appear before the entry returns.
    EXPECT_THAT(releases, ElementsAre("Kv.ReleaseUnits", "Kv.Release", "release KV", "release DX"));
  }
  {
    // In "nounit" the unit module is missing, so the Kalvor box comes right after the input
    // module's creation and is followed by the German box.
    const auto trace = RunProgram("nounit", {});
    const auto start = Between(trace, "create DI self 0", "entry 0");
    ASSERT_GE(start.size(), 2u);
    EXPECT_EQ(start[0], "box Kalvor - error | Loading KvDev.dll from lib failed." + kError);
    EXPECT_EQ(start[1], german);
    std::vector<std::string> releases;
    for (const auto& line : start)
      if (line.rfind("release ", 0) == 0 || line.find(".Release") != std::string::npos) releases.push_back(line);
    EXPECT_THAT(releases, ElementsAre("DI.Release", "release DX", "release DI"));
  }
  {
    // FAKE_DX_WINDOW makes the fake window creation fail. The German box follows at once, and all
    // eight modules are released before the entry returns.
    const auto trace = RunProgram("all", {"FAKE_DX_WINDOW=1"});
    const auto start = Between(trace, "DX.CreateMainWindow 'Brunsel' (nil) (nil) -2147483648 -2147483648", "entry 0");
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(start[0], german);
    int released = 0;
    for (const auto& line : start) released += line.rfind("release ", 0) == 0;
    EXPECT_EQ(released, 8);
    // Because the start-up already released everything, destruction and Shutdown at exit add no
    // lines.
    EXPECT_EQ(Between(trace, "entry 0", "exit").size(), 0u) << "everything was released before the entry returned";
  }
}

}  // namespace

namespace {

// FAKE_DX_LOOP runs frames inside the fake main loop. The lines up to "DX.RunMainLoop end" must
// begin with an input update, include a key query, the re-initialisation of input at 795 by 595
// and a dialog resize to 800 by 600, and end with the destruction's releases.
TEST(StartupTest, MainLoopFramesLossResetAndDestructionThenReleasesAgainAtExit) {
  const auto trace = RunProgram("all", {"FAKE_DX_LOOP=1"});
  const auto loop = Between(trace, "DX.RunMainLoop (nil)", "DX.RunMainLoop end");
  ASSERT_FALSE(loop.empty());
  EXPECT_EQ(loop.front(), "DI.Update");
  EXPECT_THAT(loop, ::testing::Contains("DI.IsPressed 0 1"));
  EXPECT_THAT(loop, ::testing::Contains("DI.Init window (0,0,795,595) 0"));
  EXPECT_THAT(loop, ::testing::Contains("Dialog.SetDialogSize 3 800 600"));
  // The destruction releases every device once; Shutdown at exit does it again.
  const std::vector<std::string> destroyed = {"Kv.ReleaseUnits", "Kv.Release", "WSN.Release",
                                              "GEN.Release",     "DI.Release", "DA.Release",
                                              "PH.Release",      "AI.Release", "DX.OnDeviceDestroyed"};
  ASSERT_GE(loop.size(), destroyed.size());
  // The last nine loop lines must equal `destroyed` in this exact order.
  EXPECT_EQ(std::vector<std::string>(loop.end() - static_cast<long>(destroyed.size()), loop.end()), destroyed);
  EXPECT_THAT(Between(trace, "entry 0", "exit"),
              ElementsAre("WSN.Release", "DX.OnDeviceDestroyed", "DI.Release", "DA.Release", "PH.Release", "AI.Release",
                          "Kv.ReleaseUnits", "Kv.Release", "release KV", "release DX", "release GEN", "release DA",
                          "release PH", "release AI", "release DI", "release WSN"));
}

}  // namespace
