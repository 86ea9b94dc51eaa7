// The header check that every image passes before a decoder sees it.
//
// Only PNG is accepted: its size and pixel layout sit in the IHDR chunk, which the PNG
// format puts right after the signature, so the 33 leading bytes tell what decoding would
// allocate. Limits: at most kMaxImageSide pixels per side and kMaxImagePixels pixels in
// all (a 16384 x 4096 RGBA image is 256 MiB decoded). A file too short to hold the pixels
// it declares is refused too: deflate packs at most 1032 bytes into one, so a PNG needs at
// least (pixel bytes / 1032) bytes of image data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

constexpr uint32_t kMaxImageSide = 16384;
constexpr uint64_t kMaxImagePixels = uint64_t{64} << 20;  // 64 Mpixel
constexpr size_t kImageHeaderBytes = 33;                  // signature and IHDR chunk

struct ImageInfo {
  const char* pszFormat = "";  // "PNG": the name SDL_image's typed loaders take
  uint32_t nWidth = 0;
  uint32_t nHeight = 0;
};

// Checks the first nSize bytes of an image file that is nFileSize bytes long. On success
// fills *pInfo; otherwise writes the reason to *pError (if not null), *pInfo unchanged.
bool CheckImageHeader(const uint8_t* pData, size_t nSize, uint64_t nFileSize, ImageInfo* pInfo, std::string* pError);

// Opens path for reading and checks its header: refuses what is not a regular file, what
// cannot be read and what CheckImageHeader refuses, with a reason naming the file. On
// success returns the open file at offset 0 (the caller closes it); otherwise null.
std::FILE* OpenCheckedImage(const std::string& path, ImageInfo* pInfo, std::string* pError);

}  // namespace platform
