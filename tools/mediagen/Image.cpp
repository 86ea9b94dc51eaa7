/*
 * Implements the mediagen canvas and its two encoders. Each shape visits a padded bounding box,
 * takes the signed distance from every pixel centre to the shape's edge, turns it into coverage
 * and composites the colour with Blend. Pixels stay as float straight-alpha RGBA until Bytes()
 * quantizes them to 8 bits, zeroing fully transparent ones. EncodePng and EncodeDds both start
 * from Bytes(): PNG wraps filter-0 scanlines in stored deflate blocks inside one IDAT chunk, while
 * DDS writes a fixed header and then reorders each pixel to B, G, R, A. WriteFile puts either
 * result on disk.
 */
#include "tools/mediagen/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace mediagen {
namespace {

// Shared by the coverage ramp and by byte quantization, so out-of-range floats never wrap when
// cast.
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Coverage of a pixel whose centre lies at signed distance d from a shape edge (negative
// inside): a one-pixel linear ramp.
float Coverage(float d) { return Clamp01(0.5f - d); }

// Clamps, then rounds to nearest with halves away from zero: 0.5 gives lround(127.5) = 128, and
// any alpha below about 0.002 gives 0.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f)); }

// PNG chunk lengths, IHDR sizes, CRCs and the Adler-32 trailer are all big-endian.
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// Every DDS header field is little-endian.
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 24));
}

// This is the table-driven CRC-32 that PNG chunks carry. The table is filled on the first call and
// reused afterwards. Complementing on entry and on exit lets a caller pass in a previous result to
// continue a running checksum.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    ready = true;
  }
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// The length field counts only the body. The CRC covers type plus body but not the length, which
// is why type and body are joined into one buffer first.
void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& body) {
  PutBe32(out, static_cast<uint32_t>(body.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  PutBe32(out, Crc32(typed.data(), typed.size()));
}

}  // namespace

// Every pixel starts as transparent black. The sizes are multiplied as size_t so the pixel count
// is not formed in int.
Image::Image(int width, int height)
    : m_nWidth(width),
      m_nHeight(height),
      m_Pixels(static_cast<size_t>(width) * static_cast<size_t>(height), Rgba{0, 0, 0, 0}) {}

// Reads outside the canvas return transparent black instead of touching memory.
Rgba Image::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return Rgba{0, 0, 0, 0};
  return m_Pixels[static_cast<size_t>(y) * m_nWidth + x];
}

// Writes outside the canvas are dropped, so Paste and the shapes clip at the edges without checks
// of their own.
void Image::Set(int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return;
  m_Pixels[static_cast<size_t>(y) * m_nWidth + x] = c;
}

// Straight-alpha "over". For opaque red at coverage 0.5 over a transparent pixel: sa = 0.5 and oa
// = 0.5, and the colour stays pure red because d.a = 0 weights the old colour out. Over opaque
// white: oa = 1 and g = 1 * 1 * 0.5 = 0.5.
void Image::Blend(int x, int y, Rgba c, float coverage) {
  if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return;
  const float sa = Clamp01(c.a * coverage);
  // Zero coverage leaves the pixel untouched, colour included.
  if (sa <= 0.0f) return;
  Rgba& d = m_Pixels[static_cast<size_t>(y) * m_nWidth + x];
  const float oa = sa + d.a * (1.0f - sa);
  if (oa <= 0.0f) return;
  d.r = (c.r * sa + d.r * d.a * (1.0f - sa)) / oa;
  d.g = (c.g * sa + d.g * d.a * (1.0f - sa)) / oa;
  d.b = (c.b * sa + d.b * d.a * (1.0f - sa)) / oa;
  d.a = oa;
}

// The box is widened by one pixel beyond the radius so the outer half of the ramp is drawn. For cx
// = 2.5 and radius 2, x runs from -1 to 6; the centre pixel has d = -2, which clamps to coverage
// 1.
void Image::Disc(float cx, float cy, float radius, Rgba c) {
  const int x0 = static_cast<int>(std::floor(cx - radius - 1)), x1 = static_cast<int>(std::ceil(cx + radius + 1));
  const int y0 = static_cast<int>(std::floor(cy - radius - 1)), y1 = static_cast<int>(std::ceil(cy + radius + 1));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      Blend(x, y, c, Coverage(std::sqrt(dx * dx + dy * dy) - radius));
    }
}

// Distance to the circle, minus half the width, measures how far a pixel lies outside the band. A
// pixel exactly on the circle gets d = -width / 2.
void Image::Ring(float cx, float cy, float radius, float width, Rgba c) {
  const float outer = radius + width * 0.5f;
  const int x0 = static_cast<int>(std::floor(cx - outer - 1)), x1 = static_cast<int>(std::ceil(cx + outer + 1));
  const int y0 = static_cast<int>(std::floor(cy - outer - 1)), y1 = static_cast<int>(std::ceil(cy + outer + 1));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      Blend(x, y, c, Coverage(std::fabs(std::sqrt(dx * dx + dy * dy) - radius) - width * 0.5f));
    }
}

// qx and qy are distances beyond the inner box shrunk by the radius. Positive values lie outside
// it, and radius 0 gives the plain box. With x = 0, w = 10 and radius 0: pixel 0 has qx = -0.5 and
// full coverage, while pixel -1 has qx = 0.5 and none.
void Image::RoundRect(float x, float y, float w, float h, float radius, Rgba c) {
  const float hx = w * 0.5f, hy = h * 0.5f, cx = x + hx, cy = y + hy;
  for (int py = static_cast<int>(std::floor(y)) - 1; py <= static_cast<int>(std::ceil(y + h)); ++py)
    for (int px = static_cast<int>(std::floor(x)) - 1; px <= static_cast<int>(std::ceil(x + w)); ++px) {
      // Signed distance to a rounded box.
      const float qx = std::fabs(px + 0.5f - cx) - (hx - radius);
      const float qy = std::fabs(py + 0.5f - cy) - (hy - radius);
      const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
      // Outside, this is the length of the (ox, oy) excess. Inside, it is the larger negative
      // component; the radius is then subtracted to round the corners.
      const float d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
      Blend(px, py, c, Coverage(d));
    }
}

// t projects the pixel centre onto the segment and is clamped to [0, 1], so pixels past an end
// measure to that endpoint, which gives round caps. A zero-length segment (len2 = 0) draws a disc
// at (x0, y0).
void Image::Line(float x0, float y0, float x1, float y1, float width, Rgba c) {
  const float r = width * 0.5f;
  const int minX = static_cast<int>(std::floor(std::min(x0, x1) - r - 1));
  const int maxX = static_cast<int>(std::ceil(std::max(x0, x1) + r + 1));
  const int minY = static_cast<int>(std::floor(std::min(y0, y1) - r - 1));
  const int maxY = static_cast<int>(std::ceil(std::max(y0, y1) + r + 1));
  const float vx = x1 - x0, vy = y1 - y0, len2 = vx * vx + vy * vy;
  for (int py = minY; py <= maxY; ++py)
    for (int px = minX; px <= maxX; ++px) {
      const float wx = px + 0.5f - x0, wy = py + 0.5f - y0;
      const float t = len2 > 0.0f ? Clamp01((wx * vx + wy * vy) / len2) : 0.0f;
      const float dx = wx - t * vx, dy = wy - t * vy;
      Blend(px, py, c, Coverage(std::sqrt(dx * dx + dy * dy) - r));
    }
}

// Uses Set, not Blend: source pixels, transparent ones included, replace what is underneath.
void Image::Paste(const Image& src, int x, int y) {
  for (int sy = 0; sy < src.Height(); ++sy)
    for (int sx = 0; sx < src.Width(); ++sx) Set(x + sx, y + sy, src.Get(sx, sy));
}

// Rows are emitted top to bottom, 4 bytes per pixel in R, G, B, A order. Both encoders depend on
// that layout.
std::vector<uint8_t> Image::Bytes() const {
  std::vector<uint8_t> out;
  out.reserve(m_Pixels.size() * 4);
  for (const Rgba& p : m_Pixels) {
    // Fully transparent pixels carry no colour: keep them all-zero so that nothing
    // depends on rounding of invisible values.
    if (ToByte(p.a) == 0) {
      out.insert(out.end(), {0, 0, 0, 0});
      continue;
    }
    out.insert(out.end(), {ToByte(p.r), ToByte(p.g), ToByte(p.b), ToByte(p.a)});
  }
  return out;
}

std::vector<uint8_t> EncodePng(const Image& image) {
  const std::vector<uint8_t> rgba = image.Bytes();
  const size_t stride = static_cast<size_t>(image.Width()) * 4;

  // Raw scanlines, each with filter type 0.
  std::vector<uint8_t> raw;
  // Each row is one filter byte plus stride bytes: a 5 x 5 image gives 5 * 21 = 105 bytes.
  raw.reserve((stride + 1) * image.Height());
  for (int y = 0; y < image.Height(); ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgba.begin() + y * stride, rgba.begin() + (y + 1) * stride);
  }

  // zlib stream: header, stored deflate blocks of at most 65535 bytes, Adler-32.
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t pos = 0;
  do {
    // LEN is a 16-bit field, so one stored block holds at most 65535 bytes. 105 bytes fit in a
    // single final block.
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    // The low bit marks the final block; the type bits stay zero, which means stored. A do-while
    // is used so that empty scanline data still emits one final block with n = 0.
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    // NLEN is the one's complement of LEN. For n = 105 the two bytes are 150 and 255.
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
  } while (pos < raw.size());
  // The checksum runs over the uncompressed scanlines, not over the block framing.
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(z, (b << 16) | a);

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  PutBe32(ihdr, static_cast<uint32_t>(image.Width()));
  PutBe32(ihdr, static_cast<uint32_t>(image.Height()));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, filter 0, no interlace
  PutChunk(out, "IHDR", ihdr);
  // The whole zlib stream goes into a single IDAT chunk.
  PutChunk(out, "IDAT", z);
  PutChunk(out, "IEND", {});
  return out;
}

// The header layout is fixed, and the pixel data follows right after the 128 header bytes with no
// padding.
std::vector<uint8_t> EncodeDds(const Image& image) {
  const uint32_t w = static_cast<uint32_t>(image.Width()), h = static_cast<uint32_t>(image.Height());
  std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
  PutLe32(out, 124);     // dwSize
  PutLe32(out, 0x100F);  // CAPS | HEIGHT | WIDTH | PITCH | PIXELFORMAT
  PutLe32(out, h);
  PutLe32(out, w);
  PutLe32(out, w * 4);                           // pitch
  PutLe32(out, 0);                               // depth
  PutLe32(out, 0);                               // mipmap count
  for (int i = 0; i < 11; ++i) PutLe32(out, 0);  // reserved
  PutLe32(out, 32);                              // pixel format size
  PutLe32(out, 0x41);                            // RGB | ALPHAPIXELS
  PutLe32(out, 0);                               // FourCC
  PutLe32(out, 32);                              // bits per pixel
  PutLe32(out, 0x00FF0000);                      // R mask
  PutLe32(out, 0x0000FF00);                      // G mask
  PutLe32(out, 0x000000FF);                      // B mask
  PutLe32(out, 0xFF000000);                      // A mask
  PutLe32(out, 0x1000);                          // caps: TEXTURE
  for (int i = 0; i < 4; ++i) PutLe32(out, 0);   // caps2..4, reserved
  const std::vector<uint8_t> rgba = image.Bytes();
  // Reorders R, G, B, A to B, G, R, A. Read as a little-endian word, this puts red in bits 16-23
  // and alpha in bits 24-31, matching the masks written above.
  for (size_t i = 0; i < rgba.size(); i += 4) out.insert(out.end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
  return out;
}

// Folder creation errors are captured in ec and not reported here. A folder that could not be made
// shows up as the "cannot write" failure below.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::error_code ec;
  const std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  // trunc makes a rerun replace an older, longer file completely.
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  if (!f) {
    std::fprintf(stderr, "mediagen: cannot write %s\n", path.c_str());
    return false;
  }
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!f) {
    std::fprintf(stderr, "mediagen: writing %s failed\n", path.c_str());
    return false;
  }
  return true;
}

// The text is copied byte for byte. It is written in binary mode, so line endings are never
// translated.
bool WriteFile(const std::string& path, const std::string& text) {
  return WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace mediagen
