/*
 * Checks the leading bytes of an image file before any decoder sees it. OpenCheckedImage reads the
 * header and the file size, and CheckImageHeader accepts only a PNG signature. CheckPng then reads
 * width, height and pixel layout from the IHDR fields and refuses oversized or impossibly small
 * files. On success the file is rewound and handed to the caller still open.
 */
#include "platform/ImageHeader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/RegularFile.h"

namespace platform {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint64_t kDeflateMaxRatio = 1032;

// For example, the bytes 00 00 00 0D give 13, the IHDR length checked below.
uint32_t ReadBigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

bool Fail(std::string* pError, const std::string& reason) {
  if (pError) *pError = reason;
  return false;
}

// Bits per pixel of a PNG colour type and bit depth; 0 for a combination PNG does not have.
uint32_t PngBitsPerPixel(uint8_t colourType, uint8_t depth) {
  // For example, colour type 6 (RGBA) at depth 8 gives 32 bits, while type 2 at depth 4 gives 0
  // and is refused.
  const bool low = depth == 1 || depth == 2 || depth == 4;
  const bool high = depth == 8 || depth == 16;
  switch (colourType) {
    case 0: return low || high ? depth : 0;        // grey
    case 2: return high ? 3u * depth : 0;          // RGB
    case 3: return low || depth == 8 ? depth : 0;  // palette
    case 4: return high ? 2u * depth : 0;          // grey + alpha
    case 6: return high ? 4u * depth : 0;          // RGBA
    default: return 0;
  }
}

std::string SizeText(uint32_t w, uint32_t h) { return std::to_string(w) + " x " + std::to_string(h); }

bool CheckPng(const uint8_t* p, size_t nSize, uint64_t nFileSize, ImageInfo* pInfo, std::string* pError) {
  // Also guarantees that the subtraction in the deflate check below cannot wrap around.
  if (nSize < kImageHeaderBytes || nFileSize < kImageHeaderBytes) return Fail(pError, "truncated PNG header");
  if (ReadBigEndian32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0)
    return Fail(pError, "corrupt PNG header (no IHDR chunk first)");
  const uint32_t width = ReadBigEndian32(p + 16);
  const uint32_t height = ReadBigEndian32(p + 20);
  // IHDR data follows the 8-byte signature and the 8-byte chunk length and type: width at byte 16,
  // height at byte 20, then five one-byte fields.
  const uint8_t depth = p[24], colourType = p[25], compression = p[26], filter = p[27], interlace = p[28];
  const uint32_t bits = PngBitsPerPixel(colourType, depth);
  if (bits == 0 || compression != 0 || filter != 0 || interlace > 1)
    return Fail(pError, "corrupt PNG header (colour type " + std::to_string(colourType) + ", bit depth " +
                            std::to_string(depth) + ")");
  if (width == 0 || height == 0) return Fail(pError, "PNG image has zero size");
  // The product is computed in 64 bits, because 16384 x 16384 overflows 32.
  if (width > kMaxImageSide || height > kMaxImageSide || static_cast<uint64_t>(width) * height > kMaxImagePixels)
    return Fail(pError, "PNG image size " + SizeText(width, height) + " is too large (at most " +
                            std::to_string(kMaxImageSide) + " pixels per side and " +
                            std::to_string(kMaxImagePixels >> 20) + " Mpixel)");
  // Rows are padded to whole bytes. For example, 100 x 100 RGB at depth 8 gives 24 bits per pixel,
  // (2400 + 7) / 8 = 300 bytes per row and 30000 bytes in all, so the file needs at least 33 + 29
  // bytes.
  const uint64_t pixelBytes = (static_cast<uint64_t>(width) * bits + 7) / 8 * height;
  if (nFileSize - kImageHeaderBytes < pixelBytes / kDeflateMaxRatio)
    return Fail(pError, "PNG image of " + SizeText(width, height) + " pixels cannot fit in a file of " +
                            std::to_string(nFileSize) + " bytes");
  pInfo->pszFormat = "PNG";
  pInfo->nWidth = width;
  pInfo->nHeight = height;
  return true;
}

}  // namespace

bool CheckImageHeader(const uint8_t* pData, size_t nSize, uint64_t nFileSize, ImageInfo* pInfo, std::string* pError) {
  // A null pData is allowed only with nSize 0, which then falls through to the refusals below.
  if (!pInfo || (!pData && nSize > 0)) return Fail(pError, "no data");
  if (nSize >= sizeof kPngSignature && std::memcmp(pData, kPngSignature, sizeof kPngSignature) == 0)
    return CheckPng(pData, nSize, nFileSize, pInfo, pError);
  // Fewer than 8 bytes read from a file that has no more is called too short. A short read from a
  // longer file falls to the generic refusal.
  if (nSize < sizeof kPngSignature && nSize == nFileSize) return Fail(pError, "file too short for an image");
  return Fail(pError, "not a PNG image (PNG is the only image format accepted)");
}

std::FILE* OpenCheckedImage(const std::string& path, ImageInfo* pInfo, std::string* pError) {
  auto fail = [&](const std::string& reason) {
    Fail(pError, "'" + path + "': " + reason);
    return nullptr;
  };
  std::FILE* file = OpenRegularStream(path.c_str(), FileAccess::kRead);
  if (!file) return fail(OpenRefusalText(errno));
  struct stat st {};
  // The file size from fstat feeds the deflate ratio check.
  if (::fstat(::fileno(file), &st) != 0) {
    // errno is saved before fclose can change it.
    const int error = errno;
    std::fclose(file);
    return fail(std::strerror(error));
  }
  uint8_t header[kImageHeaderBytes];
  const size_t got = std::fread(header, 1, sizeof header, file);
  std::string reason;
  ImageInfo info;
  if (!CheckImageHeader(header, got, static_cast<uint64_t>(st.st_size), &info, &reason) ||
      std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    // reason stays empty only when the header passed and the seek failed, so errno then describes
    // the seek.
    return fail(reason.empty() ? std::strerror(errno) : reason);
  }
  if (pInfo) *pInfo = info;
  return file;
}

}  // namespace platform
