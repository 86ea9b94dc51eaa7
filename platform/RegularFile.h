// Opening the files that come from outside the program (logs, media, sounds, module files)
// so that no such file can block it: the open itself does not wait (O_NONBLOCK: a FIFO
// without a peer, a terminal or a device returns at once), only a regular file is kept
// (fstat after the open, so the check and the use concern the same file), and the
// descriptor is then switched back to blocking reads and writes.
#pragma once
#include <cerrno>
#include <cstdio>
#include <string>

namespace platform {

enum class FileAccess {
  kRead,           // read only, from the start
  kWriteTruncate,  // write only, created (mode 0666 less the umask) or truncated to 0 bytes
};

// errno of a file that is opened but refused: a FIFO, socket, device or other special file.
// (open itself gives it for a FIFO without a reader when writing, and for a socket.)
constexpr int kNotRegularFileErrno = ENXIO;

// Opens path (not null) as a regular file; returns the descriptor (close-on-exec, owned by
// the caller) or -1 with errno set: EISDIR for a directory, kNotRegularFileErrno for any
// other file that is not regular, open's own errno otherwise. A refused file is never
// truncated or written.
int OpenRegularFile(const char* path, FileAccess access);

// The same as a stdio stream ("rb" or "w"), owned by the caller; null with errno on failure.
std::FILE* OpenRegularStream(const char* path, FileAccess access);

// Text for an errno of the two functions above: "Not a regular file" for
// kNotRegularFileErrno, the C library's text otherwise.
std::string OpenErrorText(int error);
// The same in the media loaders' lower-case style: "is a directory", "not a regular file",
// or the C library's text.
std::string OpenRefusalText(int error);

}  // namespace platform
