/*
 * Validates the ELF headers of a module file against its real size before it is loaded.
 * CheckElfFile stats the file and preads at most its first kElfHeadBytes bytes. It then hands them
 * to CheckElfHeaders, which checks the identity, machine and type, whether the program and section
 * header tables fit, and whether each file-backed segment lies within the file. Failures return
 * false with a short reason.
 */
#include "platform/ElfHeader.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

#if defined(__x86_64__)
// The machine is fixed by the build's architecture, so modules built for the other architecture
// are rejected.
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#else
#error "the ELF machine of this build is not known"
#endif

bool Fail(std::string* pReason, const char* reason) {
  if (pReason) *pReason = reason;
  return false;
}

// offset + count * entrySize <= fileSize, without overflow.
bool TableFits(uint64_t offset, uint64_t count, uint64_t entrySize, uint64_t fileSize) {
  // The division form avoids overflow in offset + count * entrySize. For example, offset 64, 9
  // entries of 56 bytes and a 600-byte file give (600-64)/56 = 9, so the table fits (ending at
  // 568). The callers pass a nonzero entrySize.
  return offset <= fileSize && count <= (fileSize - offset) / entrySize;
}

}  // namespace

bool CheckElfHeaders(const uint8_t* data, size_t size, uint64_t fileSize, std::string* pReason) {
  // Null data with size 0 falls through to the next checks, which fail with "not an ELF file".
  if (!data && size > 0) return Fail(pReason, "no data");
  if (size > fileSize) return Fail(pReason, "more data than the file holds");
  if (size < SELFMAG || std::memcmp(data, ELFMAG, SELFMAG) != 0) return Fail(pReason, "not an ELF file");
  if (size < sizeof(Elf64_Ehdr)) return Fail(pReason, "ELF file header cut short");
  Elf64_Ehdr eh;
  // Copied into a local rather than cast in place, so unaligned data is read correctly.
  std::memcpy(&eh, data, sizeof eh);
  if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_ident[EI_VERSION] != EV_CURRENT)
    return Fail(pReason, "not a 64-bit little-endian ELF file");
  if (eh.e_machine != kMachine) return Fail(pReason, "ELF file of another machine");
  if (eh.e_type != ET_DYN && eh.e_type != ET_EXEC) return Fail(pReason, "ELF file is no shared object");
  if (eh.e_phnum == 0 || eh.e_phentsize != sizeof(Elf64_Phdr)) return Fail(pReason, "no usable program header table");
  // Checked against the whole file first, then against the bytes at hand, so the loop below reads
  // program headers only from data.
  if (!TableFits(eh.e_phoff, eh.e_phnum, sizeof(Elf64_Phdr), fileSize))
    return Fail(pReason, "program header table past the end of the file");
  if (!TableFits(eh.e_phoff, eh.e_phnum, sizeof(Elf64_Phdr), size))
    return Fail(pReason, "program header table not at the start of the file");
  // A missing section header table (count and offset both 0) is allowed, since loading uses only
  // the program headers.
  if (eh.e_shnum != 0 || eh.e_shoff != 0) {
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || !TableFits(eh.e_shoff, eh.e_shnum, sizeof(Elf64_Shdr), fileSize))
      return Fail(pReason, "section header table past the end of the file");
  }
  for (uint16_t i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    std::memcpy(&ph, data + eh.e_phoff + uint64_t{i} * sizeof ph, sizeof ph);
    // The kinds of segment whose bytes the linker reads from the file.
    if (ph.p_type != PT_LOAD && ph.p_type != PT_DYNAMIC && ph.p_type != PT_INTERP && ph.p_type != PT_NOTE) continue;
    // With count 1 and entry size p_filesz, TableFits checks p_offset + p_filesz <= fileSize.
    if (ph.p_filesz != 0 && !TableFits(ph.p_offset, 1, ph.p_filesz, fileSize))
      return Fail(pReason, "segment past the end of the file (the file is cut short)");
    if (ph.p_type == PT_LOAD && ph.p_filesz > ph.p_memsz)
      return Fail(pReason, "segment larger in the file than in memory");
  }
  return true;
}

bool CheckElfFile(int fd, std::string* pReason) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Fail(pReason, std::strerror(errno));
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  // A file shorter than kElfHeadBytes is read whole, so size and fileSize match.
  std::vector<uint8_t> head(fileSize < kElfHeadBytes ? static_cast<size_t>(fileSize) : kElfHeadBytes);
  size_t got = 0;
  while (got < head.size()) {
    // pread at explicit offsets leaves the descriptor's file offset unchanged. EINTR retries, and
    // a read of 0 bytes means the file got shorter after fstat.
    const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(pReason, n < 0 ? std::strerror(errno) : "file shrank while read");
    got += static_cast<size_t>(n);
  }
  return CheckElfHeaders(head.data(), head.size(), fileSize, pReason);
}

}  // namespace platform
