// Outside files are opened without blocking and only when they are regular files: a FIFO
// (with or without a peer), a device or a directory is refused at once and left untouched.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/RegularFile.h"
#include "tests/support/ScratchDir.h"

namespace {

using platform::FileAccess;

std::string Contents(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RegularFile, OnlyRegularFilesOpenAndNothingBlocks) {
  CScratchDir dir;
  { std::ofstream("plain.txt") << "old text"; }
  ASSERT_EQ(::mkdir("folder", 0755), 0);
  ASSERT_EQ(::mkfifo("lonely.fifo", 0644), 0);  // no process has its other end
  ASSERT_EQ(::mkfifo("read.fifo", 0644), 0);    // a reader holds it open
  const int reader = ::open("read.fifo", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::symlink("lonely.fifo", "link-to-fifo"), 0);

  const struct Case {
    const char* path;
    FileAccess access;
    int error;  // 0: opens
  } cases[] = {
      {"plain.txt", FileAccess::kRead, 0},
      {"missing.txt", FileAccess::kRead, ENOENT},
      {"folder", FileAccess::kRead, EISDIR},
      {"folder", FileAccess::kWriteTruncate, EISDIR},
      {"lonely.fifo", FileAccess::kRead, platform::kNotRegularFileErrno},
      {"lonely.fifo", FileAccess::kWriteTruncate, platform::kNotRegularFileErrno},
      {"read.fifo", FileAccess::kWriteTruncate, platform::kNotRegularFileErrno},
      {"link-to-fifo", FileAccess::kRead, platform::kNotRegularFileErrno},
      {"/dev/null", FileAccess::kRead, platform::kNotRegularFileErrno},
      {"/dev/null", FileAccess::kWriteTruncate, platform::kNotRegularFileErrno},
      {"/dev/zero", FileAccess::kRead, platform::kNotRegularFileErrno},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.access == FileAccess::kRead ? " read" : " write"));
    errno = 0;
    const int fd = platform::OpenRegularFile(c.path, c.access);
    if (c.error == 0) {
      ASSERT_GE(fd, 0) << std::strerror(errno);
      EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // blocking again
      EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
      ::close(fd);
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, c.error) << std::strerror(errno);
    }
  }
  // Nothing was written into the FIFO that has a reader.
  char byte = 0;
  EXPECT_EQ(::read(reader, &byte, 1), 0);
  ::close(reader);

  // Writing truncates a regular file, and the stream form writes through.
  std::FILE* f = platform::OpenRegularStream("plain.txt", FileAccess::kWriteTruncate);
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  std::fclose(f);
  EXPECT_EQ(Contents("plain.txt"), "new");
  f = platform::OpenRegularStream("created.txt", FileAccess::kWriteTruncate);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(Contents("created.txt"), "");
  errno = 0;
  EXPECT_EQ(platform::OpenRegularStream("lonely.fifo", FileAccess::kRead), nullptr);
  EXPECT_EQ(errno, platform::kNotRegularFileErrno);

  EXPECT_EQ(platform::OpenErrorText(platform::kNotRegularFileErrno), "Not a regular file");
  EXPECT_EQ(platform::OpenErrorText(EISDIR), "Is a directory");
  EXPECT_EQ(platform::OpenRefusalText(EISDIR), "is a directory");
  EXPECT_EQ(platform::OpenRefusalText(platform::kNotRegularFileErrno), "not a regular file");
}

}  // namespace
