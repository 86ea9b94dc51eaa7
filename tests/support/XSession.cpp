/*
 * Drives an X display from tests by running command-line tools and parsing their text. xwininfo
 * output becomes XWindow records, which the wait helpers poll every 0.1 s until a deadline.
 * Screenshots pass through a temporary PPM file that ReadPpm decodes. Program forks the game into
 * its own process group with redirected output, reaps it with waitpid and caches the exit status
 * in m_exit. HoldDisplay keeps one static connection open, and WindowManager::Start calls it
 * before forking openbox.
 */
#include "tests/support/XSession.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

// The process environment, which Program::Start copies into the child's envp so that only chosen
// entries change.
extern char** environ;

namespace xtest {

// Reads the pipe in 4096-byte blocks until EOF. The command's exit status is dropped, so callers
// see only its text.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  ::pclose(p);
  return out;
}

// A command ended by a signal counts as -1, the same as one that could not run. Otherwise the
// result is the low 8 bits of its exit code.
int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Each call opens its own connection and closes it after XFlush, so the event has left before the
// function returns. With an empty event mask, X delivers the message to the client that created
// the window; data.l[1] is the timestamp slot.
bool SendDeleteWindow(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &e);
  XFlush(display);
  XCloseDisplay(display);
  return true;
}

std::vector<XWindow> ListWindows() {
  std::vector<XWindow> windows;
  // Lines without a quoted name, such as headers, fail the pattern and are skipped.
  std::istringstream lines(Shell("xwininfo -root -tree 2>/dev/null"));
  // e.g.:      0x600002 "Kugelsturm": ()  200x100+700+366  +700+366
  static const std::regex line(
      R"re(^\s*(0x[0-9a-fA-F]+) "(.*)": \(.*\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+?(-?\d+)\+?(-?\d+)\s*$)re");
  // Groups are 1 the id, 2 the name, 3 and 4 the size, and 5 and 6 the absolute position after the
  // relative geometry. In the sample line, 200x100 and +700+366 give width 200, height 100, x 700
  // and y 366.
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    XWindow w;
    w.id = m[1];
    w.name = m[2];
    w.width = std::stoi(m[3]);
    w.height = std::stoi(m[4]);
    w.x = std::stoi(m[5]);
    w.y = std::stoi(m[6]);
    windows.push_back(w);
  }
  return windows;
}

// The deadline is tested after each pass, so even a zero timeout polls once. The first window of
// that name in tree order wins.
std::optional<XWindow> WaitForWindow(const std::string& name, double timeoutSeconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  do {
    for (const XWindow& w : ListWindows())
      if (w.name == name) return w;
    Sleep(0.1);
  } while (std::chrono::steady_clock::now() < end);
  return std::nullopt;
}

bool WaitForNoWindow(const std::string& name, double timeoutSeconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  do {
    bool found = false;
    for (const XWindow& w : ListWindows()) found = found || w.name == name;
    if (!found) return true;
    Sleep(0.1);
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// Looks for 'IsViewable' in xwininfo's output for that id. An id that no longer exists prints
// nothing and counts as not yet viewable.
bool WaitForViewable(const XWindow& window, double timeoutSeconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  do {
    if (Shell("xwininfo -id " + window.id + " 2>/dev/null").find("IsViewable") != std::string::npos) return true;
    Sleep(0.1);
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

bool WindowExists(const XWindow& window) {
  for (const XWindow& w : ListWindows())
    if (w.id == window.id) return true;
  return false;
}

// mkstemp only reserves a unique name: the descriptor is closed at once, import writes the file by
// name, and the file is unlinked after reading. If import fails, the file stays empty and ReadPpm
// returns an empty Image.
Image Screenshot(const XWindow& window) {
  Image image;
  char path[] = "/tmp/xtest_shot_XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return image;
  ::close(fd);
  Shell("import -window " + window.id + " -depth 8 ppm:" + path + " 2>/dev/null");
  image = ReadPpm(path);
  ::unlink(path);
  return image;
}

// The header fields are read by stream extraction, then f.get() consumes the single whitespace
// byte before the pixels. Sides above 16384 are refused before resize, so a bad header cannot
// request a huge buffer. A short pixel read also yields an empty Image.
Image ReadPpm(const std::string& path) {
  Image image;
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  f >> magic >> image.width >> image.height >> maxValue;
  f.get();
  if (!f || magic != "P6" || maxValue != 255 || image.width <= 0 || image.height <= 0 || image.width > 16384 ||
      image.height > 16384)
    return Image{};
  image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
  f.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
  if (!f) image = Image{};
  return image;
}

// An image of zero width writes no file at all.
void SavePpm(const Image& image, const std::string& path) {
  if (image.width <= 0) return;
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << image.width << " " << image.height << "\n255\n";
  f.write(reinterpret_cast<const char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
}

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Killing in the destructor means a test that fails midway does not leave the game running.
Program::~Program() { Kill(); }

bool Program::Start(const std::string& executable, const std::string& workDir, bool withDisplay,
                    const std::string& outputDir, const std::vector<std::string>& args,
                    const std::vector<std::string>& extraEnv) {
  m_exit.reset();  // a Program may run the game again after an exit
  const std::string outDir = outputDir.empty() ? workDir : outputDir;
  m_outFile = outDir + "/e2e_stdout.txt";
  m_errFile = outDir + "/e2e_stderr.txt";
  std::vector<std::string> env;
  // DISPLAY is dropped only when withDisplay is false. Any inherited ALSOFT_DRIVERS is dropped, so
  // the null entry appended below is the only one.
  for (char** e = environ; *e; ++e) {
    if (!withDisplay && std::strncmp(*e, "DISPLAY=", 8) == 0) continue;
    if (std::strncmp(*e, "ALSOFT_DRIVERS=", 15) == 0) continue;
    env.emplace_back(*e);
  }
  env.emplace_back("ALSOFT_DRIVERS=null");  // no sound card on test machines
  for (const std::string& e : extraEnv) env.push_back(e);
  std::vector<std::string> argStrings{executable};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  // The pointer arrays are built before fork, so the child does no allocation and only calls
  // chdir, open, dup2, setpgid and execve.
  std::vector<char*> argv;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);

  m_pid = ::fork();
  if (m_pid < 0) return false;
  // In the child, setpgid(0, 0) makes a group whose id equals the pid, which Kill reaches with
  // -m_pid. Exit code 126 means the working directory could not be entered and 127 means execve
  // failed; WaitForExit reports both like any other status.
  if (m_pid == 0) {
    if (::chdir(workDir.c_str()) != 0) ::_exit(126);
    const int out = ::open(m_outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(m_errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // If an open failed, the child keeps the parent's stream for that descriptor.
    if (out >= 0) ::dup2(out, 1);
    if (err >= 0) ::dup2(err, 2);
    ::setpgid(0, 0);
    ::execve(executable.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  return true;
}

// A cached status is returned again without waiting, and a Program that never started returns
// nothing. WNOHANG polling every 50 ms enforces the timeout; a zero timeout polls once.
std::optional<int> Program::WaitForExit(double timeoutSeconds) {
  if (m_exit || m_pid <= 0) return m_exit;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  do {
    int status = 0;
    const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      // A death by signal is mapped the shell's way, so SIGKILL (9) becomes 137.
      m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      m_pid = -1;
      return m_exit;
    }
    Sleep(0.05);
  } while (std::chrono::steady_clock::now() < end);
  return std::nullopt;
}

// Polls once with a zero timeout, which also records the status if the child has just ended.
bool Program::Running() { return m_pid > 0 && !WaitForExit(0.0); }

// waitpid blocks until the killed child is reaped, so no zombie is left. m_exit stays unset, so
// WaitForExit afterwards returns nothing.
void Program::Kill() {
  if (m_pid <= 0) return;
  // The program's own process group: it and a message box child it may have forked.
  ::kill(-m_pid, SIGKILL);
  ::kill(m_pid, SIGKILL);
  int status = 0;
  ::waitpid(m_pid, &status, 0);
  m_pid = -1;
}

// Each call reopens the file, so it includes output written since the last call.
std::string Program::Stdout() const { return ReadFile(m_outFile); }
std::string Program::Stderr() const { return ReadFile(m_errFile); }

// A failed first call leaves the pointer null, so the next call tries again with its own timeout.
bool HoldDisplay(double timeoutSeconds) {
  static Display* held = nullptr;  // closed by the process's exit
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (!held) {
    held = XOpenDisplay(nullptr);
    if (held || std::chrono::steady_clock::now() >= end) break;
    Sleep(0.1);
  }
  return held != nullptr;
}

bool WindowManagerRunning() {
  // A manager sets _NET_SUPPORTING_WM_CHECK on the root window to its check window.
  return Shell("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos;
}

// SIGTERM goes to openbox's whole group, then waitpid blocks until openbox itself is reaped.
WindowManager::~WindowManager() {
  if (m_pid <= 0) return;
  ::kill(-m_pid, SIGTERM);
  int status = 0;
  ::waitpid(m_pid, &status, 0);
  m_pid = -1;
  // The root window keeps the property of a manager that is gone; later checks must not
  // mistake it for a running one.
  Shell("xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null");
}

bool WindowManager::Start(double timeoutSeconds, std::string* error) {
  // A manager already announced on the root counts as success without starting one. m_pid then
  // stays -1, so the destructor stops nothing.
  if (m_pid > 0 || WindowManagerRunning()) return true;
  if (Shell("command -v openbox").empty()) {
    *error = "openbox is not installed (scripts/install-deps installs it)";
    return false;
  }
  // HoldDisplay waits until the display accepts a connection, so openbox is forked only after it
  // does.
  if (!HoldDisplay(timeoutSeconds)) {
    *error = "cannot connect to the X display";
    return false;
  }
  m_pid = ::fork();
  if (m_pid < 0) {
    *error = "fork failed";
    return false;
  }
  if (m_pid == 0) {
    ::setpgid(0, 0);
    // openbox.log lands in the current directory; the failure path below reads it back into the
    // error text.
    const int log = ::open("openbox.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    char* argv[] = {const_cast<char*>("openbox"), const_cast<char*>("--sm-disable"), nullptr};
    ::execvp("openbox", argv);
    ::_exit(127);
  }
  // Success means the EWMH property appeared, not merely that the process started.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  do {
    if (WindowManagerRunning()) return true;
    Sleep(0.1);
  } while (std::chrono::steady_clock::now() < end);
  int status = 0;
  // A non-blocking reap tells whether openbox ended on its own. One that still runs keeps m_pid,
  // so the destructor still stops it.
  const bool exited = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
  if (exited) m_pid = -1;
  *error = std::string("openbox did not take the display") + (exited ? " and ended" : "") + "; its output:\n" +
           ReadFile("openbox.log") + "\nxprop: " + Shell("xprop -root _NET_SUPPORTING_WM_CHECK 2>&1");
  return false;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

size_t CountOf(const std::string& text, const std::string& piece) {
  size_t n = 0;
  // The search resumes after the whole piece, so overlapping matches are not counted: "aaa" holds
  // "aa" once.
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

// The coordinates are relative to the window. xdotool moves the pointer there and presses button 1
// once.
void Click(const XWindow& window, int x, int y) {
  Shell("xdotool mousemove --window " + window.id + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

}  // namespace xtest
