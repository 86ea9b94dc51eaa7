// The real program when things go wrong around it: its X server ends (while it runs, while
// the quit prompt is open, during its shut-down), it is asked to stop by signals (once:
// clean end; twice during a long frame: at once), and its media copy is broken (no skin, no
// ball image, no tree, no room for the event log, FIFOs in place of files). Each test runs
// the game on an X server of its own, so that ending the server harms nothing else.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/E2ESupport.h"

namespace fs = std::filesystem;
using e2e::Image;
using e2e::kLogName;
using e2e::kMainTitle;
using e2e::kPromptCaption;
using e2e::Rgb;
using e2e::XWindow;

namespace {

const char* const kDisplayLost = "Orv_DX: the connection to the X display was lost; the program ends.";
constexpr int kDisplayLostStatus = 3;  // Orv_DX's exit status for a lost display
// Generous bounds: they catch a hang, they do not time anything.
constexpr double kExitBound = 20.0;

using e2e::IsBall;
bool IsBlueText(Rgb p) { return p.b > 170 && p.r < 90 && p.g < 90; }
bool IsDarkRed(Rgb p) { return p.r > 90 && p.r < 170 && p.g < 50 && p.b < 50; }
bool IsFrame(Rgb p) { return p.r > 40 && p.r < 90 && std::abs(p.r - p.g) < 10 && std::abs(p.r - p.b) < 10; }
bool IsMark(Rgb p) { return p.b > p.r + 100 && p.b > p.g + 80; }

// An Xvfb of the test's own on a free display number, named by the server itself.
class OwnXServer {
 public:
  ~OwnXServer() { Stop(); }

  bool Start() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const std::string fd = std::to_string(fds[1]);
    m_pid = ::fork();
    if (m_pid < 0) return false;
    if (m_pid == 0) {
      ::close(fds[0]);
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      // -noreset: the server would reset whenever its last client leaves, and a client that
      // connects during the reset is refused; on a busy machine a connection opened and
      // closed before the game's own (by a window tool or a probe) leaves that gap.
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return false;
    m_display = ":" + number;
    return true;
  }

  // Ends the server as a crashed or closed session does; the game's connection breaks.
  void Stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
  }

  const std::string& Display() const { return m_display; }

 private:
  pid_t m_pid = -1;
  std::string m_display;
};

class RobustnessE2E : public e2e::GameWindowTest {
 protected:
  void SetUp() override {
    GameWindowTest::SetUp();
    if (HasFatalFailure()) return;
    if (const char* display = std::getenv("DISPLAY")) m_OldDisplay = display;
    m_Dir = fs::temp_directory_path() / ("kugelsturm_robust_" + std::to_string(::getpid()));
    fs::remove_all(m_Dir);
    fs::create_directories(m_Dir);
  }

  void TearDown() override {
    GameWindowTest::TearDown();
    m_Server.reset();
    if (m_OldDisplay.empty())
      ::unsetenv("DISPLAY");
    else
      ::setenv("DISPLAY", m_OldDisplay.c_str(), 1);
    fs::remove_all(m_Dir);
  }

  // A fresh X server; the game and the window tools of this process use it.
  void NewServer() {
    m_Game.Kill();
    m_Server = std::make_unique<OwnXServer>();
    ASSERT_TRUE(m_Server->Start()) << "Xvfb did not start";
    ::setenv("DISPLAY", m_Server->Display().c_str(), 1);
  }

  // A copy of the program and its modules in <temp>/<name>/run (its parent holds no media),
  // with the media unless told otherwise.
  std::string CopyProgram(const std::string& name, bool withGeneral = true, bool withMedia = true) {
    const fs::path run = m_Dir / name / "run";
    fs::create_directories(run);
    for (const auto& entry : fs::directory_iterator(m_BinDir)) {
      const std::string file = entry.path().filename().string();
      if (file == "Kugelsturm" || (entry.path().extension() == ".dll" && (withGeneral || file != "Orv_GEN.dll")))
        fs::copy(entry.path(), run / file);
    }
    if (withMedia) fs::copy(m_BinDir + "/media", run / "media", fs::copy_options::recursive);
    return run.string();
  }

  void Signal(int nSignal) { ASSERT_EQ(::kill(m_Game.Pid(), nSignal), 0); }

  // After a prompt was answered No, Escape counts as released once it was up for 0.3 s of
  // frames: waits for a few frames and a little more.
  void WaitUntilEscapeCountsAsReleased() {
    ASSERT_TRUE(e2e::WaitForFrames(m_Main, 3, 60.0)) << "the game draws no frames";
    e2e::Sleep(0.5);
  }

  // Ends the game with Escape and Yes; it exits with status 0.
  void QuitWithYes() {
    WaitUntilEscapeCountsAsReleased();
    if (HasFatalFailure()) return;
    const std::optional<XWindow> prompt = OpenQuitPrompt();
    ASSERT_TRUE(prompt.has_value()) << "Escape opened no prompt";
    ASSERT_TRUE(Answer(*prompt, "Return"));
    EXPECT_EQ(m_Game.WaitForExit(kExitBound), std::optional<int>(0)) << m_Game.Stderr();
  }

  std::string m_OldDisplay;
  fs::path m_Dir;
  std::unique_ptr<OwnXServer> m_Server;
};

// Whenever the server goes, the game ends within the bound with the message, having written
// what its event log held; it never spins in the window clean-up.
TEST_F(RobustnessE2E, LosingTheDisplayAtAnyMomentEndsTheGame) {
  enum class Moment { Running, QuitPromptOpen, ShutDownBoxOpen };
  struct Case {
    const char* name;
    Moment moment;
    int status;
  } cases[] = {
      {"while the game runs", Moment::Running, kDisplayLostStatus},
      {"while the quit prompt is open", Moment::QuitPromptOpen, kDisplayLostStatus},
      // The box goes with the display; its text is not lost but goes to stderr.
      {"while a box of the shut-down is open", Moment::ShutDownBoxOpen, kDisplayLostStatus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewServer();
    // Without the general module the shut-down shows a box ("ReleaseGENDevice()").
    const std::string dir = CopyProgram(std::string("display_") + std::to_string(static_cast<int>(c.moment)),
                                        c.moment != Moment::ShutDownBoxOpen);
    StartGame(dir);
    if (c.moment != Moment::Running) {
      const std::optional<XWindow> prompt = OpenQuitPrompt();
      ASSERT_TRUE(prompt.has_value()) << "Escape opened no prompt";
      if (c.moment == Moment::ShutDownBoxOpen) {
        ASSERT_TRUE(Answer(*prompt, "Return")) << "one Return did not answer the box";
        ASSERT_TRUE(e2e::WaitForWindow("ReleaseGENDevice()", 20.0).has_value()) << "no box at the shut-down";
      }
    }
    m_Server->Stop();
    const std::optional<int> status = m_Game.WaitForExit(kExitBound);
    ASSERT_TRUE(status.has_value()) << "still running " << kExitBound << " s after the display went";
    EXPECT_EQ(*status, c.status) << m_Game.Stderr();
    EXPECT_NE(m_Game.Stderr().find(kDisplayLost), std::string::npos) << m_Game.Stderr();
    if (c.moment == Moment::ShutDownBoxOpen) {
      EXPECT_NE(m_Game.Stderr().find("ReleaseGENDevice(): "), std::string::npos) << m_Game.Stderr();
    }
    EXPECT_NE(e2e::ReadFile(dir + "/" + kLogName).find("CGame() created"), std::string::npos);
  }
}

// SIGINT, SIGTERM or SIGHUP once: the window closes and the program ends as after the quit
// prompt (status 0, the modules released and their logs closed).
TEST_F(RobustnessE2E, OneStopSignalEndsTheGameCleanly) {
  for (int nSignal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(nSignal));
    NewServer();
    const std::string dir = CopyProgram(std::string("signal_") + std::to_string(nSignal));
    StartGame(dir);
    Signal(nSignal);
    EXPECT_EQ(m_Game.WaitForExit(kExitBound), std::optional<int>(0)) << m_Game.Stderr();
    const std::string input = e2e::ReadFile(dir + "/Log_OrvInputDevice.txt");
    EXPECT_NE(input.rfind("input device offline (ok)"), std::string::npos) << input;
    EXPECT_GT(input.rfind("input device offline (ok)"), input.rfind("initialized (online and ready)")) << input;
  }
}

// A stop signal while a message box waits for the user: the box closes as by Escape and the
// program ends in order (status 0, logs complete); a box that would follow goes to stderr.
TEST_F(RobustnessE2E, OneStopSignalEndsTheProgramWhileABoxIsOpen) {
  const char* const kStartFailureCaption = "OrvEngine - error";  // Orv_DX.dll missing
  struct Case {
    const char* name;
    bool startFailure;  // else the quit prompt
    int nSignal;
  } cases[] = {
      {"quit prompt, SIGTERM", false, SIGTERM},       {"quit prompt, SIGINT", false, SIGINT},
      {"quit prompt, SIGHUP", false, SIGHUP},         {"start-up failure box, SIGTERM", true, SIGTERM},
      {"start-up failure box, SIGINT", true, SIGINT},
  };
  int nCase = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewServer();
    const std::string dir = CopyProgram("box_" + std::to_string(nCase++));
    if (c.startFailure) {
      fs::remove(dir + "/Orv_DX.dll");
      ASSERT_TRUE(m_Game.Start(dir + "/Kugelsturm", dir));
      const std::optional<XWindow> box = e2e::WaitForWindow(kStartFailureCaption, 20.0);
      ASSERT_TRUE(box.has_value()) << "no box of the failed start; stderr:\n" << m_Game.Stderr();
      ASSERT_TRUE(e2e::WaitForViewable(*box, 10.0));
    } else {
      StartGame(dir);
      ASSERT_TRUE(OpenQuitPrompt().has_value()) << "Escape opened no prompt";
    }
    Signal(c.nSignal);
    EXPECT_EQ(m_Game.WaitForExit(kExitBound), std::optional<int>(0)) << m_Game.Stderr();
    EXPECT_NE(e2e::ReadFile(dir + "/" + kLogName).find("CGame() created"), std::string::npos);
    if (c.startFailure) {
      // The box after the first went to stderr instead of waiting.
      EXPECT_NE(m_Game.Stderr().find("Brunsel: Orv-Engine konnte nicht initialisiert werden"), std::string::npos)
          << m_Game.Stderr();
    } else {
      const std::string input = e2e::ReadFile(dir + "/Log_OrvInputDevice.txt");
      EXPECT_GT(input.rfind("input device offline (ok)"), input.rfind("initialized (online and ready)")) << input;
    }
    for (const XWindow& w : e2e::ListWindows()) EXPECT_NE(w.name, kPromptCaption);
  }
}

// Without a window manager the prompt, opened by a held Escape, answers No to one press and
// release of Escape, round after round.
TEST_F(RobustnessE2E, OneEscapeAnswersNoInAPromptOpenedByAHeldEscape) {
  NewServer();
  StartGame(CopyProgram("escape_once"));
  constexpr int kRounds = 20;
  int nAnswered = 0;
  for (int round = 0; round < kRounds && m_Game.Running(); ++round) {
    SCOPED_TRACE(round);
    WaitUntilEscapeCountsAsReleased();
    if (HasFatalFailure()) return;
    const std::optional<XWindow> prompt = OpenQuitPrompt();
    ASSERT_TRUE(prompt.has_value()) << "Escape opened no prompt";
    if (!Answer(*prompt, "Escape")) {
      e2e::Shell("xdotool key --window " + prompt->id + " Escape");  // free the game for the next round
      ASSERT_TRUE(e2e::WaitForNoWindow(kPromptCaption, 10.0));
      continue;
    }
    ++nAnswered;
  }
  EXPECT_EQ(nAnswered, kRounds);
  ASSERT_TRUE(m_Game.Running()) << m_Game.Stderr();
  QuitWithYes();
}

// At 99999 balls (slider at its end) a frame takes long; a tap of Escape of 50 ms that
// begins and ends between two frames still opens the prompt.
TEST_F(RobustnessE2E, ShortEscapeTapsOpenThePromptAtAllBalls) {
  NewServer();
  StartGame(CopyProgram("taps"));
  Click(950, 15);
  // 1000 balls cover about 30 000 ball pixels; 99999 cover 180 000 and more around the panels.
  ASSERT_TRUE(WaitForShot([](const Image& s) { return e2e::BallPixels(s) > 150000; }, 30.0)) << "no 99999 balls";
  constexpr int kTaps = 10;
  int nOpened = 0;
  for (int tap = 0; tap < kTaps; ++tap) {
    SCOPED_TRACE(tap);
    WaitUntilEscapeCountsAsReleased();
    if (HasFatalFailure()) return;
    e2e::Shell("xdotool windowfocus --sync " + m_Main.id + " 2>/dev/null");
    e2e::Shell("xdotool keydown Escape sleep 0.05 keyup Escape");
    const std::optional<XWindow> prompt = e2e::WaitForWindow(kPromptCaption, 30.0);
    if (!prompt) continue;
    ++nOpened;
    ASSERT_TRUE(Answer(*prompt, "Escape"));
  }
  EXPECT_EQ(nOpened, kTaps);
  QuitWithYes();
}

// The process stopped for 6 s (SIGSTOP, as a suspended laptop) at 1000 balls in the
// clustering mode: the long frame that follows is no slow collision test, so the mode stays.
TEST_F(RobustnessE2E, AStallOfSixSecondsLeavesTheClusteringMode) {
  NewServer();
  StartGame(CopyProgram("stall"));
  ASSERT_TRUE(WaitForShot([](const Image& s) { return e2e::RadioChecked(s, 30); }, 20.0));
  Signal(SIGSTOP);
  e2e::Sleep(6.0);
  Signal(SIGCONT);
  ASSERT_TRUE(e2e::WaitForFrames(m_Main, 5, 60.0)) << "no frames after the stall";
  m_Shot = e2e::Screenshot(m_Main);
  EXPECT_TRUE(e2e::RadioChecked(m_Shot, 30)) << "\" recursive dimensional clustering\" is no longer chosen";
  EXPECT_FALSE(e2e::RadioChecked(m_Shot, 50)) << "\" no collision check\" was chosen";
  QuitWithYes();
}

// A window made huge by a tool, with no window manager to refuse it: the window is set back
// to the largest back buffer, and the game runs on and ends normally.
TEST_F(RobustnessE2E, AHugeWindowIsSetBackToTheLargestBackBuffer) {
  NewServer();
  StartGame(CopyProgram("huge"));
  for (int side : {16384, 23171, 32767}) {
    SCOPED_TRACE(side);
    e2e::Shell("xdotool windowsize " + m_Main.id + " " + std::to_string(side) + " " + std::to_string(side));
    bool capped = false;
    for (int i = 0; i < 300 && !capped && m_Game.Running(); ++i) {
      const std::string info = e2e::Shell("xwininfo -id " + m_Main.id + " 2>/dev/null");
      capped = info.find("Width: 8192\n") != std::string::npos && info.find("Height: 8192\n") != std::string::npos;
      if (!capped) e2e::Sleep(0.1);
    }
    ASSERT_TRUE(capped) << e2e::Shell("xwininfo -id " + m_Main.id) << m_Game.Stderr();
    ASSERT_TRUE(m_Game.Running()) << m_Game.Stderr();
  }
  e2e::Shell("xdotool windowsize " + m_Main.id + " 1024 768");
  ASSERT_TRUE(WaitForShot([](const Image& s) { return s.width == 1024 && e2e::BallPixels(s) > 500; }, 30.0));
  QuitWithYes();
}

// The game's logs on a disk with no room left (a 64 KiB tmpfs, filled): each log's failed
// write is reported once on stderr, the game runs on, and a stop signal ends it normally.
// Where no tmpfs can be mounted, the logs are links to /dev/full.
TEST_F(RobustnessE2E, AFullDiskIsReportedOnceForEachLogAndTheGameRunsOn) {
  NewServer();
  const std::string run = CopyProgram("full_disk");
  const std::string logs = run + "/logs";  // the current directory; the media are in ../media
  fs::create_directories(logs);
  const char* const kLogs[] = {kLogName, "Log_OrvInputDevice.txt", "IOrvDADevice.log", "IOrvAIDevice.log"};
  std::string program = run + "/Kugelsturm";
  if (e2e::Run("unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs \"" + logs + "\"' 2>/dev/null") == 0) {
    program = run + "/on_full_tmpfs.sh";
    // In a mount namespace of its own: the tmpfs lives as long as the game.
    std::ofstream(program) << "#!/bin/sh\n"
                              "exec unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs \"$0\" && cd \"$0\" && "
                              "{ dd if=/dev/zero of=fill bs=4k 2>/dev/null; true; } && exec ../Kugelsturm' \""
                           << logs << "\"\n";
    fs::permissions(program, fs::perms::owner_all);
  } else {
    for (const char* log : kLogs) fs::create_symlink("/dev/full", logs + "/" + log);
  }
  ASSERT_TRUE(m_Game.Start(program, logs));
  const std::optional<XWindow> main = e2e::WaitForWindow(kMainTitle, 20.0);
  ASSERT_TRUE(main.has_value()) << m_Game.Stderr();
  m_Main = *main;
  ASSERT_TRUE(WaitForShot([](const Image& s) { return e2e::BallPixels(s) > 500; }, 20.0)) << m_Game.Stderr();
  ASSERT_TRUE(e2e::WaitForFrames(m_Main, 3, 30.0));
  Signal(SIGTERM);
  EXPECT_EQ(m_Game.WaitForExit(kExitBound), std::optional<int>(0)) << m_Game.Stderr();
  const std::string errors = m_Game.Stderr();
  for (const char* log : kLogs)
    EXPECT_EQ(e2e::CountOf(errors, std::string("\"") + log + "\" cannot be written: No space left on device"), 1u)
        << log << "\n"
        << errors;
}

// Brute force over all 99999 balls (slider at its end) makes frames long; of two stop signals
// sent one right after the other, the first waits for the frame under way and the second ends
// the program at once, by that signal.
TEST_F(RobustnessE2E, ASecondStopSignalEndsALongFrameAtOnce) {
  NewServer();
  StartGame(CopyProgram("long_frame"));
  Click(18, 20);   // " brute force"
  Click(950, 15);  // the slider's end: 99999 balls
  e2e::Sleep(2.0);
  ASSERT_TRUE(m_Game.Running());
  Signal(SIGTERM);
  Signal(SIGINT);
  // Two signals pending at once are taken lowest number first, so SIGINT can be the first one
  // seen: the program then ends by SIGTERM.
  const std::optional<int> status = m_Game.WaitForExit(kExitBound);
  ASSERT_TRUE(status.has_value()) << "still running " << kExitBound << " s after the second signal";
  EXPECT_TRUE(*status == 128 + SIGINT || *status == 128 + SIGTERM) << *status << "\n" << m_Game.Stderr();
  EXPECT_NE(m_Game.Stderr().find("a second stop signal"), std::string::npos) << m_Game.Stderr();
}

// No readable skin, no ball image, no tree, and "RDC Test.html" cannot be created: the
// dialog is there in its plain look and works, the missing media are named at the bottom
// left and on stderr, the log's failure is reported once, and the game ends normally.
TEST_F(RobustnessE2E, ABrokenInstallShowsThePlainDialogAndNamesWhatIsMissing) {
  NewServer();
  const std::string dir = CopyProgram("broken");
  fs::remove(dir + "/media/BallMini.png");
  fs::remove(dir + "/media/resources/Baum.kvo");
  std::ofstream(dir + "/media/UI/Orv-CONTROL.dds", std::ios::trunc) << "not a DDS file";
  fs::create_directory(dir + "/" + kLogName);  // a directory where the log would be
  StartGame(dir, /*waitForBalls=*/false);

  const int bottom = m_Main.height;
  ASSERT_TRUE(
      WaitForShot([bottom](const Image& s) { return s.Count(10, bottom - 24, 700, bottom, IsDarkRed) > 300; }, 20.0))
      << "no notice at the bottom left";
  const Image& s = m_Shot;
  for (int y : {10, 30, 50}) EXPECT_GE(s.Count(10, y + 2, 26, y + 18, IsFrame), 50) << "radio button at y " << y;
  EXPECT_EQ(s.Count(10, 12, 26, 28, IsMark), 0);
  EXPECT_GT(s.Count(10, 32, 26, 48, IsMark), 40);  // " recursive dimensional clustering"
  EXPECT_EQ(s.Count(10, 52, 26, 68, IsMark), 0);
  EXPECT_GE(s.Count(900, 22, 916, 38, IsFrame), 50);
  EXPECT_GT(s.Count(900, 22, 916, 38, IsMark), 40);  // "Balls visible", checked
  EXPECT_GT(s.Count(320, 13, 940, 17, [](Rgb p) { return p.r > 130 && p.r < 170 && p.r == p.b; }), 1500);  // track
  EXPECT_EQ(s.Count(0, 60, s.width, bottom - 24, IsBall), 0);

  // The plain controls work: " brute force" selected shows "brute force checked".
  Click(18, 20);
  EXPECT_TRUE(WaitForShot([](const Image& i) { return i.Count(10, 140, 160, 156, IsBlueText) > 40; }, 20.0))
      << "no \"brute force checked\"";
  EXPECT_GT(m_Shot.Count(10, 12, 26, 28, IsMark), 40);

  const std::optional<XWindow> prompt = OpenQuitPrompt();
  ASSERT_TRUE(prompt.has_value());
  ASSERT_TRUE(Answer(*prompt, "Return")) << "one Return did not answer the box";
  EXPECT_EQ(m_Game.WaitForExit(kExitBound), std::optional<int>(0)) << m_Game.Stderr();
  const std::string errors = m_Game.Stderr();
  EXPECT_EQ(e2e::CountOf(errors, "Kugelsturm: the event log \"RDC Test.html\" cannot be created in "), 1u) << errors;
  EXPECT_NE(errors.find("Missing or unreadable media: media/UI/Orv-CONTROL.dds (dialog skin), media/BallMini.png "
                        "(balls), media/resources/Baum.kvo (tree)"),
            std::string::npos)
      << errors;
}

// FIFOs where the program opens its logs, a module or its media (nothing ever writes or
// reads their other end): none holds up the start; each is refused as an unusable file is,
// with the usual message, and the game runs and ends normally.
TEST_F(RobustnessE2E, FifosInPlaceOfLogsModulesOrMediaNeverHoldUpTheGame) {
  const struct Case {
    const char* name;
    std::vector<std::string> fifos;
    const char* notice;       // on stderr, "" for none
    bool balls;               // balls are drawn
    const char* shutDownBox;  // box at the end, "" for none
  } cases[] = {
      {"logs",
       {kLogName, "Log_OrvInputDevice.txt", "IOrvDADevice.log", "IOrvAIDevice.log"},
       "Kugelsturm: the event log \"RDC Test.html\" cannot be created in ",
       true,
       ""},
      {"AI module", {"Orv_AI.dll"}, "", true, "ReleaseAIDevice()"},
      {"media",
       {"media/UI/Orv-CONTROL.dds", "media/BallMini.png", "media/resources/Baum.kvo"},
       "Missing or unreadable media: media/UI/Orv-CONTROL.dds (dialog skin), media/BallMini.png (balls), "
       "media/resources/Baum.kvo (tree)",
       false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewServer();
    const std::string dir = CopyProgram(std::string("fifo_") + c.name);
    for (const std::string& fifo : c.fifos) {
      fs::remove(dir + "/" + fifo);
      ASSERT_EQ(::mkfifo((dir + "/" + fifo).c_str(), 0644), 0) << fifo;
    }
    StartGame(dir, c.balls);
    if (HasFatalFailure()) return;
    if (*c.notice) {
      for (int i = 0; i < 200 && m_Game.Stderr().find(c.notice) == std::string::npos; ++i) e2e::Sleep(0.1);
      EXPECT_EQ(e2e::CountOf(m_Game.Stderr(), c.notice), 1u) << m_Game.Stderr();
    }
    if (c.fifos.front() == kLogName) {
      EXPECT_NE(m_Game.Stderr().find(": Not a regular file; the game runs without it"), std::string::npos);
    }
    const std::optional<XWindow> prompt = OpenQuitPrompt();
    ASSERT_TRUE(prompt.has_value()) << "the game does not answer Escape";
    ASSERT_TRUE(Answer(*prompt, "Return")) << "one Return did not answer the box";
    if (*c.shutDownBox) {
      const std::optional<XWindow> box = e2e::WaitForWindow(c.shutDownBox, kExitBound);
      ASSERT_TRUE(box.has_value()) << "no box " << c.shutDownBox;
      ASSERT_TRUE(Answer(*box, "Return")) << "one Return did not answer " << c.shutDownBox;
    }
    EXPECT_EQ(m_Game.WaitForExit(kExitBound), std::optional<int>(0)) << m_Game.Stderr();
    for (const std::string& fifo : c.fifos) {
      EXPECT_TRUE(fs::is_fifo(dir + "/" + fifo)) << fifo << " was replaced";
    }
  }
}

}  // namespace
