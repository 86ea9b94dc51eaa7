/*
 * Writes formatted entries into a log file as HTML list items and sends a plain copy of each to
 * the debug output. Open must succeed before Log writes anything, and a second Open fails. A path
 * that cannot be opened is retried as its bare file name in the current directory. Write failures
 * go to stderr only once per logger.
 */
#include "foundation/EventLogger.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

#include "platform/DebugOut.h"
#include "platform/RegularFile.h"

namespace {

// Base name plus extension of a path (drive and directory dropped), each part bounded as the
// original 256-character path split did.
std::string BaseNameAndExtension(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* base = slash ? slash + 1 : path;
  std::string name(base);
  const size_t dot = name.rfind('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  // The stem and the extension are cut separately, so "a.tar.gz" splits into "a.tar" and ".gz".
  if (stem.size() > 255) stem.resize(255);
  if (ext.size() > 255) ext.resize(255);
  return stem + ext;
}

}  // namespace

bool CEventLogger::Open(const char* fileName) {
  if (open || !fileName) return false;
  FILE* f = platform::OpenRegularStream(fileName, platform::FileAccess::kWriteTruncate);
  if (!f) {
    const std::string local = BaseNameAndExtension(fileName);
    // For example "/var/log/run.log" falls back to "run.log"; name below still records the path
    // given.
    if (!local.empty()) f = platform::OpenRegularStream(local.c_str(), platform::FileAccess::kWriteTruncate);
  }
  if (!f) return false;
  file = f;
  open = true;
  name = fileName;
  return true;
}

CEventLogger::~CEventLogger() {
  if (!open) return;
  // errno is cleared so that a failed flush reports its own error, not a stale one.
  errno = 0;
  if (std::fflush(file) != 0) ReportWriteFailure(errno);
}

void CEventLogger::ReportWriteFailure(int nError) {
  if (writeFailReported) return;
  writeFailReported = true;
  std::fprintf(stderr, "%s: the event log \"%s\" cannot be written: %s; entries are missing from it\n",
               program_invocation_short_name, name.c_str(), std::strerror(nError != 0 ? nError : EIO));
}

void CEventLogger::Log(int flags, const char* format, ...) {
  if (!open || !format) return;

  char text[MAX_DEBUG_LINE_LEN];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  // An encoding error or an empty result writes nothing; longer text is already truncated by
  // vsnprintf.
  if (n <= 0) return;
  // At most MAX_DEBUG_LINE_LEN - 2 characters, so the debugger copy (text, line feed,
  // terminator) fits the same buffer size.
  size_t len = std::strlen(text);
  if (len > MAX_DEBUG_LINE_LEN - 2) len = MAX_DEBUG_LINE_LEN - 2;
  text[len] = '\0';
  // One trailing line feed is dropped because the debugger copy appends its own.
  if (len > 0 && text[len - 1] == '\n') text[--len] = '\0';

  // A dark flag wins over the bright one: EVENTLOG_DARKRED with EVENTLOG_BLUE gives #7f00ff.
  const int red = (flags & EVENTLOG_DARKRED) ? 0x7f : (flags & EVENTLOG_RED) ? 0xff : 0;
  const int green = (flags & EVENTLOG_DARKGREEN) ? 0x7f : (flags & EVENTLOG_GREEN) ? 0xff : 0;
  const int blue = (flags & EVENTLOG_DARKBLUE) ? 0x7f : (flags & EVENTLOG_BLUE) ? 0xff : 0;
  // Size 2, or 1 with SMALL, 3 with LARGE, and 2 again with both.
  int size = 2;
  if (flags & EVENTLOG_SMALL) --size;
  if (flags & EVENTLOG_LARGE) ++size;

  errno = 0;
  std::fprintf(file, "<li><font face=\"%s\" size=\"%d\" color=\"#%.2x%.2x%.2x\">", "Arial", size, red, green, blue);
  if (flags & EVENTLOG_BOLD) std::fputs("<b>", file);
  if (flags & EVENTLOG_ITALIC) std::fputs("<i>", file);
  if (flags & EVENTLOG_UNDERLINE) std::fputs("<u>", file);
  std::fputs(text, file);
  if (flags & EVENTLOG_UNDERLINE) std::fputs("</u>", file);
  if (flags & EVENTLOG_ITALIC) std::fputs("</i>", file);
  if (flags & EVENTLOG_BOLD) std::fputs("</b>", file);
  std::fputs("</font></li>\n", file);
  // Checked once after every write of the entry, so each entry reports at most one failure.
  if (std::ferror(file)) {
    ReportWriteFailure(errno);
    std::clearerr(file);  // a later write may find room again
  }

  char copy[MAX_DEBUG_LINE_LEN];
  std::memcpy(copy, text, len);
  copy[len] = '\n';
  // Fits because len is at most MAX_DEBUG_LINE_LEN - 2.
  copy[len + 1] = '\0';
  platform::OutputDebugString(copy);
}
