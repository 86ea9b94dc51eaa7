#include "platform/Module.h"

#include "platform/ElfHeader.h"
#include "platform/InstallDirs.h"
#include "platform/RegularFile.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

// A plain buffer, not a std::string: the text is read by release code that runs from static
// destructors, after the thread's own objects are gone.
thread_local char t_lastError[1024] = "The operation completed successfully.";

void SetError(const std::string& text) { std::snprintf(t_lastError, sizeof(t_lastError), "%s", text.c_str()); }

void KeepError(const char* fallback) {
  const char* e = dlerror();
  SetError(e ? e : fallback);
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// dlopen of a file checked first: a FIFO or device would block the linker's open, and a file
// cut short would be mapped past its end and fault on first touch (SIGBUS). Null with the
// reason in *pError when the check or dlopen fails.
void* OpenChecked(const std::string& path, int flags, std::string* pError) {
  const int fd = OpenRegularFile(path.c_str(), FileAccess::kRead);
  if (fd < 0) {
    *pError = path + ": " + OpenErrorText(errno);
    return nullptr;
  }
  std::string reason;
  const bool usable = CheckElfFile(fd, &reason);
  ::close(fd);
  if (!usable) {
    *pError = path + ": " + reason;
    return nullptr;
  }
  void* h = dlopen(path.c_str(), flags);
  if (!h) {
    const char* e = dlerror();
    *pError = e ? e : "cannot open module";
  }
  return h;
}

// The directories that the dynamic linker searches for a bare name loaded by this program
// (LD_LIBRARY_PATH, the program's run path, the system directories), in its order.
std::vector<std::string> LinkerSearchDirectories() {
  std::vector<std::string> dirs;
  void* self = dlopen(nullptr, RTLD_NOW);
  Dl_serinfo size{};
  if (!self || dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo)) return dirs;
  std::vector<Dl_serinfo> buffer(size.dls_size / sizeof(Dl_serinfo) + 1);  // aligned storage
  Dl_serinfo* info = buffer.data();
  *info = size;
  if (dlinfo(self, RTLD_DI_SERINFOSIZE, info) != 0 || dlinfo(self, RTLD_DI_SERINFO, info) != 0) return dirs;
  for (unsigned i = 0; i < info->dls_cnt; ++i) {
    const char* name = info->dls_serpath[i].dls_name;
    if (name && *name) dirs.emplace_back(name);
  }
  return dirs;
}

}  // namespace

HMODULE LoadLibrary(const char* fileName) {
  if (!fileName || !*fileName) {
    SetError("The specified module could not be found.");
    return nullptr;
  }
  const int flags = RTLD_NOW | RTLD_LOCAL;
  if (std::strchr(fileName, '/')) {
    std::string error;
    void* h = OpenChecked(fileName, flags, &error);
    if (!h) SetError(error);
    return h;
  }
  // A file that exists but fails to load gives the most useful reason: keep that one.
  std::string firstError;
  const std::string exeDir = ExecutableDirectory();
  if (!exeDir.empty()) {
    const std::string candidate = exeDir + "/" + fileName;
    if (FileExists(candidate)) {
      if (void* h = OpenChecked(candidate, flags, &firstError)) return h;
    }
  }
  // The linker's own search, file by file, so that each is checked before it is mapped.
  bool foundOnSearchPath = false;
  for (const std::string& dir : LinkerSearchDirectories()) {
    const std::string candidate = dir + "/" + fileName;
    if (!FileExists(candidate)) continue;
    foundOnSearchPath = true;
    std::string error;
    if (void* h = OpenChecked(candidate, flags, &error)) return h;
    if (firstError.empty()) firstError = error;
  }
  // What the directories do not hold (the linker's cache of system libraries); a file
  // refused above is not handed to the linker to be found again.
  std::string linkerError = "cannot open module";
  if (!foundOnSearchPath) {
    if (void* h = dlopen(fileName, flags)) return h;
    const char* e = dlerror();
    if (e) linkerError = e;
  }
  const std::string local = std::string("./") + fileName;
  if (FileExists(local)) {
    std::string localError;
    if (void* h = OpenChecked(local, flags, &localError)) return h;
    if (firstError.empty()) firstError = localError;
  }
  SetError(firstError.empty() ? linkerError : firstError);
  return nullptr;
}

void* GetProcAddress(HMODULE module, const char* name) {
  if (!module || !name) {
    SetError("The specified procedure could not be found.");
    return nullptr;
  }
  dlerror();
  void* p = dlsym(module, name);
  if (!p) KeepError("The specified procedure could not be found.");
  return p;
}

const char* LastErrorText() { return t_lastError; }

}  // namespace platform
