// Tests under an X display as a user's desktop sees them: starting programs, finding their
// windows by walking the window tree (xwininfo), sending input (xdotool), reading screenshots
// (ImageMagick), holding the display and running a window manager. One library for the
// graphics, input, platform and end-to-end tests.
#pragma once
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xtest {

struct XWindow {
  std::string id;                           // "0x600002"
  std::string name;                         // WM_NAME
  int width = 0, height = 0, x = 0, y = 0;  // size and absolute position
};

struct Rgb {
  int r, g, b;
};

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  // Pixels inside [x0, x1) x [y0, y1) (clipped to the image) that pass pred.
  template <typename Pred>
  int Count(int x0, int y0, int x1, int y1, Pred pred) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x) n += pred(At(x, y)) ? 1 : 0;
    return n;
  }
};

// Runs a shell command, returns its standard output ("" on failure).
std::string Shell(const std::string& command);
// Runs a shell command, returns its exit status (-1 when it could not run).
int Run(const std::string& command);
// Sends WM_DELETE_WINDOW to the X window with that id, as a window manager does when the user
// clicks the close button. False when the display cannot be opened.
bool SendDeleteWindow(unsigned long window);
// Every top-level window with a name, from xwininfo -root -tree.
std::vector<XWindow> ListWindows();
// Waits up to timeoutSeconds for a window of that exact name.
std::optional<XWindow> WaitForWindow(const std::string& name, double timeoutSeconds);
// Waits up to timeoutSeconds until no window of that name is left; true when gone.
bool WaitForNoWindow(const std::string& name, double timeoutSeconds);
// Waits up to timeoutSeconds until the window is mapped and viewable (a window is listed in
// the tree before it is mapped, and keys sent in that gap are lost); true when viewable.
bool WaitForViewable(const XWindow& window, double timeoutSeconds);
// True while a window with that id exists.
bool WindowExists(const XWindow& window);
// Screenshot of one window; an empty image on failure.
Image Screenshot(const XWindow& window);
// Reads a binary PPM with 8-bit samples; an empty image when the file is not one.
Image ReadPpm(const std::string& path);
// Writes an image as binary PPM (for looking at a failed run).
void SavePpm(const Image& image, const std::string& path);
void Sleep(double seconds);

// The program, started in its own process with the given working directory.
class Program {
 public:
  Program() = default;
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Starts `executable` with workDir as current directory; stdout and stderr go to files
  // in outputDir (workDir when empty). withDisplay false removes DISPLAY from its environment.
  // args: the command line after the program's name; extraEnv: NAME=value entries added to the
  // environment.
  bool Start(const std::string& executable, const std::string& workDir, bool withDisplay = true,
             const std::string& outputDir = "", const std::vector<std::string>& args = {},
             const std::vector<std::string>& extraEnv = {});
  // Waits up to timeoutSeconds for the exit -> its exit status, or nothing while it runs.
  std::optional<int> WaitForExit(double timeoutSeconds);
  bool Running();
  void Kill();
  pid_t Pid() const { return m_pid; }  // -1 before the start and once the exit was seen
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  pid_t m_pid = -1;
  std::string m_outFile, m_errFile;
  std::optional<int> m_exit;
};

// Keeps one connection to the X display open for the rest of the test program (the first
// call waits up to timeoutSeconds for it; later calls return at once). Xvfb resets when its
// last client leaves, and a client that connects during the reset is refused: between two
// boxes or two runs of the program the display may have no client at all.
bool HoldDisplay(double timeoutSeconds);

// A window manager on the display (Debian's openbox), as a desktop has one: it gives a new
// window the keyboard focus. Start leaves a manager that already runs alone (and then does
// not stop it); otherwise it starts openbox in its own process group and waits until it has
// taken the display. The destructor stops the openbox that Start started.
class WindowManager {
 public:
  WindowManager() = default;
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  // False (with the reason in *error) when no manager runs after timeoutSeconds.
  bool Start(double timeoutSeconds, std::string* error);

 private:
  pid_t m_pid = -1;
};
// True while a window manager announces itself on the root window (EWMH check window).
bool WindowManagerRunning();

std::string ReadFile(const std::string& path);
size_t CountOf(const std::string& text, const std::string& piece);

// Takes screenshots of the window every 0.2 s until one passes pred or timeoutSeconds are
// up; the last one is left in *shot.
template <typename Pred>
bool WaitForShot(const XWindow& window, Image* shot, Pred pred, double timeoutSeconds) {
  for (double waited = 0; waited <= timeoutSeconds; waited += 0.2) {
    *shot = Screenshot(window);
    if (shot->width > 0 && pred(*shot)) return true;
    Sleep(0.2);
  }
  return false;
}
// Left click at (x, y) of the window's client area.
void Click(const XWindow& window, int x, int y);

}  // namespace xtest
