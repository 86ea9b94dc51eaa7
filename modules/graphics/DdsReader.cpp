/*
 * Reads uncompressed 32-bit RGB DDS images, from memory or from a file, into an array of 4 bytes
 * per pixel in R, G, B, A order. ParseHeader checks the 128-byte header and works out which byte
 * of each source pixel holds each channel. Convert then reorders the top-level image, filling
 * alpha with 0xFF when the format has none. ReadDds works on a whole buffer; LoadDdsFile reads
 * only the header first and checks the file size before allocating. Failures return false and put
 * a reason in the optional error string.
 */
#include "modules/graphics/DdsReader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/RegularFile.h"

namespace modules::graphics {
namespace {

constexpr uint32_t kMagic = 0x20534444u;  // "DDS "
constexpr size_t kHeaderBytes = 128;      // magic + 124-byte header

// Header flags and pixel-format flags of the DDS format.
constexpr uint32_t kFlagPitch = 0x8;
constexpr uint32_t kPfAlphaPixels = 0x1;
constexpr uint32_t kPfAlpha = 0x2;
constexpr uint32_t kPfFourCC = 0x4;
constexpr uint32_t kPfRgb = 0x40;
constexpr uint32_t kPfYuv = 0x200;
constexpr uint32_t kPfLuminance = 0x20000;
constexpr uint32_t kCaps2CubeMap = 0x200;
constexpr uint32_t kCaps2Volume = 0x200000;

// Little-endian read that does not depend on the host's byte order; the caller must supply 4
// readable bytes.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Byte index (0..3) of a channel mask that covers exactly one whole byte, or -1.
int MaskByte(uint32_t mask) {
  // Example: 0x0000FF00 equals 0xFF << 8, so it gives 1; a mask such as 0x00FFFF00, or 0, matches
  // no i and gives -1.
  for (int i = 0; i < 4; ++i)
    if (mask == (0xFFu << (8 * i))) return i;
  return -1;
}

// Always false, so callers can write return Fail(...); a null pError just drops the reason.
bool Fail(std::string* pError, const std::string& reason) {
  if (pError) *pError = reason;
  return false;
}

struct Layout {
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  int byteR = 0, byteG = 0, byteB = 0, byteA = -1;  // byteA -1: opaque
  size_t nPixelBytes = 0;                           // bytes of the top-level image
};

// Validates the 128 header bytes and works out where the channels are.
bool ParseHeader(const uint8_t* h, Layout* pLayout, std::string* pError) {
  if (ReadU32(h) != kMagic) return Fail(pError, "not a DDS file (wrong magic)");
  // The header's own size field must be 124 and the pixel-format size field 32.
  if (ReadU32(h + 4) != 124 || ReadU32(h + 76) != 32) return Fail(pError, "corrupt DDS header (bad structure sizes)");

  const uint32_t flags = ReadU32(h + 8);
  const uint32_t height = ReadU32(h + 12);
  const uint32_t width = ReadU32(h + 16);
  const uint32_t pitch = ReadU32(h + 20);
  const uint32_t pfFlags = ReadU32(h + 80);
  const uint32_t bitCount = ReadU32(h + 88);
  const uint32_t caps2 = ReadU32(h + 112);

  if (pfFlags & kPfFourCC) return Fail(pError, "unsupported DDS format: compressed or FourCC data");
  // Any YUV, luminance or alpha-only flag rejects the file even when the RGB flag is also set.
  if (pfFlags & (kPfYuv | kPfLuminance | kPfAlpha) || !(pfFlags & kPfRgb))
    return Fail(pError, "unsupported DDS format: not RGB");
  if (bitCount != 32) return Fail(pError, "unsupported DDS format: " + std::to_string(bitCount) + " bits per pixel");
  if (caps2 & (kCaps2CubeMap | kCaps2Volume)) return Fail(pError, "unsupported DDS format: cube map or volume");
  if (width == 0 || height == 0) return Fail(pError, "DDS image has zero size");
  // Bounding both sides also bounds the pixel byte count computed below, and so the allocation.
  if (width > static_cast<uint32_t>(kMaxDdsDimension) || height > static_cast<uint32_t>(kMaxDdsDimension))
    return Fail(pError, "DDS image size " + std::to_string(width) + " x " + std::to_string(height) + " is too large");
  // A missing pitch flag or a pitch of 0 is accepted; otherwise rows must be packed, e.g. width 10
  // needs pitch 40.
  if ((flags & kFlagPitch) && pitch != 0 && pitch != width * 4)
    return Fail(pError, "unsupported DDS row pitch " + std::to_string(pitch));

  Layout l;
  l.nWidth = static_cast<int32_t>(width);
  l.nHeight = static_cast<int32_t>(height);
  l.byteR = MaskByte(ReadU32(h + 92));
  l.byteG = MaskByte(ReadU32(h + 96));
  l.byteB = MaskByte(ReadU32(h + 100));
  const uint32_t maskA = ReadU32(h + 104);
  // The alpha mask counts only with the alpha-pixels flag; otherwise byteA stays -1 and alpha is
  // filled opaque.
  if (pfFlags & kPfAlphaPixels) {
    l.byteA = MaskByte(maskA);
    if (l.byteA < 0) return Fail(pError, "unsupported DDS channel masks");
  }
  // Each channel needs its own whole byte; masks 0x00FF0000, 0x0000FF00, 0x000000FF give byteR 2,
  // byteG 1, byteB 0.
  if (l.byteR < 0 || l.byteG < 0 || l.byteB < 0 || l.byteR == l.byteG || l.byteR == l.byteB || l.byteG == l.byteB ||
      (l.byteA >= 0 && (l.byteA == l.byteR || l.byteA == l.byteG || l.byteA == l.byteB)))
    return Fail(pError, "unsupported DDS channel masks");
  l.nPixelBytes = static_cast<size_t>(width) * height * 4;
  *pLayout = l;
  return true;
}

void Convert(const Layout& l, const uint8_t* pSrc, DdsImage* pImage) {
  DdsImage img;
  img.nWidth = l.nWidth;
  img.nHeight = l.nHeight;
  img.pixels.resize(l.nPixelBytes);
  uint8_t* d = img.pixels.data();
  // With byteR 2, the red of the pixel at offset i comes from pSrc[i + 2]; pSrc must hold
  // nPixelBytes.
  for (size_t i = 0; i < l.nPixelBytes; i += 4) {
    d[i + 0] = pSrc[i + l.byteR];
    d[i + 1] = pSrc[i + l.byteG];
    d[i + 2] = pSrc[i + l.byteB];
    d[i + 3] = l.byteA >= 0 ? pSrc[i + l.byteA] : 0xFF;
  }
  *pImage = std::move(img);
}

}  // namespace

bool ReadDds(const uint8_t* pData, size_t nSize, DdsImage* pImage, std::string* pError) {
  // A null pData is allowed only with nSize 0, which then fails below as a truncated header.
  if (!pImage || (!pData && nSize > 0)) return Fail(pError, "no data");
  if (nSize < kHeaderBytes) {
    // With at least 4 bytes, a wrong magic is reported ahead of the shortness.
    if (nSize >= 4 && ReadU32(pData) != kMagic) return Fail(pError, "not a DDS file (wrong magic)");
    return Fail(pError, "truncated DDS header");
  }
  Layout l;
  if (!ParseHeader(pData, &l, pError)) return false;
  // The subtraction cannot wrap since nSize >= kHeaderBytes here; bytes after the top-level image
  // are ignored.
  if (nSize - kHeaderBytes < l.nPixelBytes) return Fail(pError, "truncated DDS pixel data");
  Convert(l, pData + kHeaderBytes, pImage);
  return true;
}

bool LoadDdsFile(const std::string& path, DdsImage* pImage, std::string* pError) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(platform::OpenRegularStream(path.c_str(), platform::FileAccess::kRead),
                                             &std::fclose);
  if (!file) {
    // Saved at once so later calls cannot change errno before it is reported.
    const int error = errno;
    // Directories and non-regular files get the refusal text instead of strerror.
    if (error == EISDIR || error == platform::kNotRegularFileErrno)
      return Fail(pError, "'" + path + "': " + platform::OpenRefusalText(error));
    return Fail(pError, "cannot open '" + path + "': " + std::strerror(error));
  }
  struct stat st {};
  if (::fstat(::fileno(file.get()), &st) != 0)
    return Fail(pError, "cannot read '" + path + "': " + std::strerror(errno));
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  uint8_t header[kHeaderBytes];
  const size_t got = std::fread(header, 1, kHeaderBytes, file.get());
  Layout l;
  std::string reason;
  bool ok = false;
  if (got < kHeaderBytes) {
    // Reuses ReadDds so a short file gets the same messages as a short buffer.
    ok = ReadDds(header, got, pImage, &reason);  // reports the short header
  } else if (ParseHeader(header, &l, &reason)) {
    // Checked before allocating: the header alone must not decide how much memory is taken.
    if (fileSize < kHeaderBytes || fileSize - kHeaderBytes < l.nPixelBytes) {
      reason = "truncated DDS pixel data (" + std::to_string(l.nWidth) + " x " + std::to_string(l.nHeight) +
               " pixels need " + std::to_string(kHeaderBytes + l.nPixelBytes) + " bytes, the file has " +
               std::to_string(fileSize) + ")";
    } else {
      std::vector<uint8_t> pixels(l.nPixelBytes);
      // The file can still come up short if it shrank after fstat; that read is reported as
      // truncated.
      if (std::fread(pixels.data(), 1, pixels.size(), file.get()) != pixels.size()) {
        reason = "truncated DDS pixel data";
      } else {
        Convert(l, pixels.data(), pImage);
        ok = true;
      }
    }
  }
  // Every failure reason is prefixed with the path.
  if (!ok) return Fail(pError, "'" + path + "': " + reason);
  return true;
}

}  // namespace modules::graphics
