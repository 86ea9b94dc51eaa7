// Checks a module file's ELF headers before the dynamic linker maps it: the linker trusts
// them, and a file cut short gets pages mapped past its end, which fault (SIGBUS) on first
// touch. Only what the claims need is read: the file header, the program header table and
// the size of the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Bytes of a file's start that CheckElfHeaders needs to see: its program header table must
// lie within them (linkers put it right after the 64-byte file header).
constexpr size_t kElfHeadBytes = 64 * 1024;

// True when data (the first size bytes of a file of fileSize bytes; data may be null only when
// size is 0) start a 64-bit little-endian ELF shared object or executable of this machine
// whose program header table, loadable segments and section header table all lie within the
// file. Otherwise false, with the reason in *pReason (null allowed).
bool CheckElfHeaders(const uint8_t* data, size_t size, uint64_t fileSize, std::string* pReason);

// The same for an open file (read with pread; its offset is not moved).
bool CheckElfFile(int fd, std::string* pReason);

}  // namespace platform
