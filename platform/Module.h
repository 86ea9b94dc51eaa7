// Loading module files by name and finding their exports (dlopen/dlsym underneath).
#pragma once
#include "orv/OrvWinTypes.h"

namespace platform {

// Loads a module file. A bare name (no '/') is searched in the running executable's
// directory, then by the dynamic linker's own search, then in the current directory;
// a name with a '/' is opened as given. The linker's search is walked directory by directory
// (LD_LIBRARY_PATH, the run path, the system directories), so every file is first opened
// without blocking and refused unless it is a regular file whose ELF headers lie within it
// (platform/ElfHeader.h): a FIFO or a module cut short fails like a missing one. Only a name
// found in none of these places is left to the linker (its cache). Returns null on failure
// and keeps the reason for LastErrorText(). Modules are never unloaded.
HMODULE LoadLibrary(const char* fileName);

// Address of the export `name` in a loaded module, or null (reason kept for LastErrorText()).
// A null module gives null.
void* GetProcAddress(HMODULE module, const char* name);

// The system's text for the calling thread's last loading failure (dlerror text);
// "The operation completed successfully." when nothing has failed yet.
const char* LastErrorText();

}  // namespace platform
