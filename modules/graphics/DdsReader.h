// Reader of uncompressed 32-bit DDS images (the dialog skin format, see DialogSkin.h).
// Anything else (block-compressed or FourCC data, other bit depths, luminance, cube maps,
// volumes, DX10 headers) is rejected with a reason; so are truncated files and sizes of
// zero or above kMaxDdsDimension on either side.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace modules::graphics {

constexpr int32_t kMaxDdsDimension = 8192;

struct DdsImage {
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  std::vector<uint8_t> pixels;  // nWidth * nHeight * 4 bytes: R, G, B, A per pixel, rows top to bottom
};

// Decodes the top-level image of a DDS file held in memory. On failure returns false,
// leaves *pImage unchanged and writes the reason to *pError (if not null).
bool ReadDds(const uint8_t* pData, size_t nSize, DdsImage* pImage, std::string* pError);

// Reads and decodes a DDS file; the file is read only as far as the header says it needs
// (extra mip levels are not read), and nothing is allocated for pixels before the file's
// size is known to hold them. Failures as for ReadDds, the reason naming the file; a
// directory or other non-regular file is refused as such.
bool LoadDdsFile(const std::string& path, DdsImage* pImage, std::string* pError);

}  // namespace modules::graphics
