// The module file check in front of dlopen: what it accepts has its program header table,
// every loadable segment and its section header table inside the file. Seeds: tiny.so, a
// shared object of one function (gcc -shared -nostdlib -fPIC -s -Os -Wl,-z,noseparate-code
// -Wl,-z,norelro -Wl,--build-id=none), and its first 64, 100 and 700 bytes.
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ElfHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  if (!platform::CheckElfHeaders(data, size, size, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  Elf64_Ehdr eh;
  if (size < sizeof eh) std::abort();
  std::memcpy(&eh, data, sizeof eh);
  const uint64_t phEnd = eh.e_phoff + uint64_t{eh.e_phnum} * sizeof(Elf64_Phdr);
  if (eh.e_phnum == 0 || eh.e_phoff > size || phEnd > size) std::abort();
  if (eh.e_shnum != 0 && eh.e_shoff + uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr) > size) std::abort();
  for (uint16_t i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    std::memcpy(&ph, data + eh.e_phoff + uint64_t{i} * sizeof ph, sizeof ph);
    if (ph.p_type == PT_LOAD && ph.p_filesz != 0 && (ph.p_offset > size || ph.p_filesz > size - ph.p_offset))
      std::abort();
  }
  return 0;
}
