/*
 * Opens without waiting, checks with fstat that the descriptor names a regular file, clears
 * O_NONBLOCK and only then truncates; the stream and text helpers build on that descriptor and its
 * errno.
 */
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace platform {

int OpenRegularFile(const char* path, FileAccess access) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  // No O_TRUNC here: a device or FIFO is refused untouched; a regular file is cut below.
  const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (access == FileAccess::kRead ? O_RDONLY : O_WRONLY | O_CREAT);
  const int fd = ::open(path, flags, 0666);
  if (fd < 0) return -1;
  struct stat st {};
  // The first failing check sets error and skips the rest, so truncation runs only on a regular
  // file already switched to blocking.
  int error = 0;
  if (::fstat(fd, &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (!S_ISREG(st.st_mode))
    error = kNotRegularFileErrno;
  else if (const int mode = ::fcntl(fd, F_GETFL); mode < 0 || ::fcntl(fd, F_SETFL, mode & ~O_NONBLOCK) != 0)
    error = errno;
  else if (access == FileAccess::kWriteTruncate && ::ftruncate(fd, 0) != 0)
    error = errno;
  if (error != 0) {
    ::close(fd);
    // close may change errno, so the saved code is put back after it.
    errno = error;
    return -1;
  }
  return fd;
}

std::FILE* OpenRegularStream(const char* path, FileAccess access) {
  const int fd = OpenRegularFile(path, access);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, access == FileAccess::kRead ? "rb" : "w");
  if (!stream) {
    // Saved before close; on failure the descriptor is closed here, on success the stream owns it.
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
}

std::string OpenErrorText(int error) {
  return error == kNotRegularFileErrno ? "Not a regular file" : std::strerror(error);
}

std::string OpenRefusalText(int error) {
  if (error == EISDIR) return "is a directory";
  if (error == kNotRegularFileErrno) return "not a regular file";
  return std::strerror(error);
}

}  // namespace platform
