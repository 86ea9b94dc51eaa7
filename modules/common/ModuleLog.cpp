/*
 * Writes one module's log through a stdio stream. Open truncates the file and writes a first
 * entry. WriteV formats each entry into a stack buffer, or, when the text does not fit, into a
 * heap buffer of the exact size. Close flushes and closes the stream. CheckWritten turns the first
 * stream error into a single report on stderr.
 */
#include "modules/common/ModuleLog.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/RegularFile.h"

COrvModuleLog::COrvModuleLog(const OrvModuleLogKind& kind, const bool* flushFlag)
    : m_kind(kind), m_pbFlush(flushFlag) {}

COrvModuleLog::~COrvModuleLog() { Close(); }

void COrvModuleLog::CheckWritten(int nError) {
  if (!std::ferror(m_pFile) && nError == 0) return;
  std::clearerr(m_pFile);  // a later write may find room again
  if (m_bWriteFailReported) return;
  m_bWriteFailReported = true;
  std::fprintf(stderr, "%s: the log \"%s\" cannot be written: %s; entries are missing from it\n",
               program_invocation_short_name, m_kind.fileName, std::strerror(nError != 0 ? nError : EIO));
}

void COrvModuleLog::Open() {
  if (m_pFile) return;
  m_pFile = platform::OpenRegularStream(m_kind.fileName, platform::FileAccess::kWriteTruncate);
  Write("online (waiting for initialization call)");
}

void COrvModuleLog::Close() {
  if (!m_pFile) return;
  errno = 0;
  // A flush failure that sets no errno is reported as EIO.
  if (std::fflush(m_pFile) != 0) CheckWritten(errno != 0 ? errno : EIO);
  std::fclose(m_pFile);
  m_pFile = nullptr;
}

void COrvModuleLog::Write(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteV(format, args);
  va_end(args);
}

void COrvModuleLog::WriteV(const char* format, va_list args) {
  if (!m_pFile || !format) return;
  va_list sizing;
  // Sizing uses a copy, so args is still unused if the text must be formatted a second time.
  va_copy(sizing, args);
  char small[256];
  const int n = std::vsnprintf(small, sizeof(small), format, sizing);
  va_end(sizing);
  if (n < 0) return;
  errno = 0;
  std::fputs(m_kind.prefix, m_pFile);
  // A 300-character entry gives n = 300, which is not below 256, so it is formatted again into 301
  // bytes on the heap.
  if (static_cast<size_t>(n) < sizeof(small)) {
    std::fputs(small, m_pFile);
  } else {
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    std::fputs(big.data(), m_pFile);
  }
  std::fputc('\n', m_pFile);
  if (m_pbFlush && *m_pbFlush) std::fflush(m_pFile);
  CheckWritten(std::ferror(m_pFile) ? errno : 0);
}
