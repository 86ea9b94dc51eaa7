// A module file of <build>/bin (ORV_BIN_DIR) loaded by file name, as the game loads it, with
// its factory and release functions looked up by name and cast to the types that the
// contract declares (PFN_...). The file stays loaded for the rest of the test program.
#pragma once
#include <cstdlib>
#include <string>

#include "platform/Module.h"

template <typename Create, typename Release>
struct ModuleFile {
  HMODULE handle = nullptr;
  Create create = nullptr;
  Release release = nullptr;
  std::string error;  // why it is not usable: the loader's text or the missing export

  bool Usable() const { return handle && create && release; }
};

template <typename Create, typename Release>
ModuleFile<Create, Release> LoadModuleFile(const char* file, const char* createName, const char* releaseName) {
  ModuleFile<Create, Release> m;
  const char* bin = std::getenv("ORV_BIN_DIR");
  const std::string path = std::string(bin ? bin : ".") + "/" + file;
  m.handle = platform::LoadLibrary(path.c_str());
  if (!m.handle) {
    m.error = path + ": " + platform::LastErrorText();
    return m;
  }
  m.create = reinterpret_cast<Create>(platform::GetProcAddress(m.handle, createName));
  m.release = reinterpret_cast<Release>(platform::GetProcAddress(m.handle, releaseName));
  if (!m.create) m.error = path + " lacks " + createName;
  if (!m.release) m.error = path + " lacks " + releaseName;
  return m;
}
