// CEventLogger: the game's HTML event log. Each entry is one line "<li><font ...>text</font></li>"
// whose size, colour and style come from EVENTLOG_* flags; a plain copy of the text and a line
// feed goes to the debugger output (stderr). No document head, no close: the stream stays open
// until the process ends. Entries are cut to MAX_DEBUG_LINE_LEN - 2 characters.
#pragma once
#include <cstdio>
#include <string>

constexpr int MAX_DEBUG_LINE_LEN = 1024;

constexpr int EVENTLOG_RED = 0x001;
constexpr int EVENTLOG_DARKRED = 0x002;  // wins over EVENTLOG_RED
constexpr int EVENTLOG_GREEN = 0x004;
constexpr int EVENTLOG_DARKGREEN = 0x008;  // wins over EVENTLOG_GREEN
constexpr int EVENTLOG_BLUE = 0x010;
constexpr int EVENTLOG_DARKBLUE = 0x020;  // wins over EVENTLOG_BLUE
constexpr int EVENTLOG_LARGE = 0x040;
constexpr int EVENTLOG_SMALL = 0x080;
constexpr int EVENTLOG_BOLD = 0x100;
constexpr int EVENTLOG_ITALIC = 0x200;
constexpr int EVENTLOG_UNDERLINE = 0x400;

class CEventLogger {
 public:
  CEventLogger() = default;
  CEventLogger(const CEventLogger&) = delete;
  CEventLogger& operator=(const CEventLogger&) = delete;
  // Writes no entry and leaves the stream open; what it holds is flushed, so that a failed
  // write is still reported (the process's end closes the stream).
  ~CEventLogger();

  // Opens fileName for writing (truncating). If that fails, retries with its base name and
  // extension in the current directory. False if already open (the first file stays) or if
  // both attempts fail. fileName may not be null.
  bool Open(const char* fileName);

  // Formats printf-style and writes one entry; nothing at all while closed or for an empty
  // text. One trailing line feed is dropped. The text is written literally. The first write
  // to the file that fails (a full disk) is reported once on stderr; the game goes on and
  // later entries are tried as before.
  void Log(int flags, const char* format, ...) __attribute__((format(printf, 3, 4)));

  bool IsOpen() const { return open; }

 private:
  // Reports the first failed write of the file on stderr with the reason nError.
  void ReportWriteFailure(int nError);

  FILE* file = nullptr;
  bool open = false;
  std::string name;  // as opened, for the report
  bool writeFailReported = false;
};
