// A small RGBA canvas with anti-aliased shapes, and encoders for PNG and DDS that depend
// on nothing but the standard library, so the generated media are byte-identical on every
// machine and every run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mediagen {

struct Rgba {
  float r, g, b, a;  // 0..1, straight (not premultiplied) alpha
};

class Image {
 public:
  Image(int width, int height);

  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  Rgba Get(int x, int y) const;
  void Set(int x, int y, Rgba c);

  // Composites c over the pixel with the given coverage (0..1). Out-of-range pixels are ignored.
  void Blend(int x, int y, Rgba c, float coverage);

  // Filled disc, centre and radius in pixels (pixel centres at +0.5); edge anti-aliased.
  void Disc(float cx, float cy, float radius, Rgba c);
  // Ring of the given line width around (cx, cy).
  void Ring(float cx, float cy, float radius, float width, Rgba c);
  // Filled axis-aligned rectangle with rounded corners (radius may be 0).
  void RoundRect(float x, float y, float w, float h, float radius, Rgba c);
  // Thick line segment with round caps.
  void Line(float x0, float y0, float x1, float y1, float width, Rgba c);

  // Copies src into this image with its top-left corner at (x, y).
  void Paste(const Image& src, int x, int y);

  // 8-bit RGBA rows, top to bottom.
  std::vector<uint8_t> Bytes() const;

 private:
  int m_nWidth, m_nHeight;
  std::vector<Rgba> m_Pixels;
};

// PNG, 8-bit RGBA, deflate with stored blocks (no compression library involved).
std::vector<uint8_t> EncodePng(const Image& image);
// DDS, uncompressed A8R8G8B8 (bytes B, G, R, A), one level, no DX10 header.
std::vector<uint8_t> EncodeDds(const Image& image);

// Writes data to path, creating parent folders; returns false with a reason on stderr.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& data);
bool WriteFile(const std::string& path, const std::string& text);

}  // namespace mediagen
