// COrvModuleLog: the plain-text log of one device module. Each entry is the module's prefix,
// the formatted text (written literally, any length) and a line feed; the stream is flushed
// after each entry while the module's flush flag is set. A log whose file cannot be opened
// drops its entries; entries after Close are dropped; a repeated Close does nothing. The first
// write that fails (a full disk) is reported once on stderr; the module goes on.
#pragma once
#include <cstdarg>
#include <cstdio>

// The fixed file name and line prefix of a module's log. Each module names its own kind as a
// constant with static storage (the log keeps a reference to it).
struct OrvModuleLogKind {
  const char* fileName;  // opened by bare name in the current directory
  const char* prefix;    // ends with one blank
};

class COrvModuleLog {
 public:
  // flushFlag: the module's one flush-log flag (shared by all its objects); may be null
  // (never flush). Not owned.
  COrvModuleLog(const OrvModuleLogKind& kind, const bool* flushFlag);
  ~COrvModuleLog();  // closes without writing
  COrvModuleLog(const COrvModuleLog&) = delete;
  COrvModuleLog& operator=(const COrvModuleLog&) = delete;

  // Opens (truncates) the file and writes "online (waiting for initialization call)".
  // Does nothing if already open.
  void Open();
  // Closes the file; later entries are dropped.
  void Close();
  bool IsOpen() const { return m_pFile != nullptr; }

  void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void WriteV(const char* format, va_list args);

 private:
  // Reports the first failed write once (nError, or EIO when the stream knows no reason).
  void CheckWritten(int nError);

  const OrvModuleLogKind& m_kind;
  const bool* m_pbFlush;
  FILE* m_pFile = nullptr;
  bool m_bWriteFailReported = false;
};
