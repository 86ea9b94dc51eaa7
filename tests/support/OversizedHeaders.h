// Small files whose headers claim far more than they hold: each is a few dozen bytes and
// declares gigabytes. Loaders must refuse them before allocating what the header claims.
#pragma once
#include <cstdint>
#include <string>

namespace oversized {

inline void PutBigEndian32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}
inline void PutLittleEndian32(std::string& s, uint32_t v) {
  for (int shift = 0; shift <= 24; shift += 8) s += static_cast<char>((v >> shift) & 0xFF);
}
inline void PutLittleEndian16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

inline uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void PutPngChunk(std::string& png, const char* type, const std::string& data) {
  PutBigEndian32(png, static_cast<uint32_t>(data.size()));
  const std::string body = type + data;
  png += body;
  PutBigEndian32(png, Crc32(body));
}

// A well-formed PNG (correct CRCs) of width x height RGBA pixels whose image data is one
// deflate block of a single zero byte: 66 bytes.
inline std::string Png(uint32_t width, uint32_t height, uint8_t depth = 8, uint8_t colourType = 6) {
  std::string png("\x89PNG\r\n\x1A\n", 8);
  std::string ihdr;
  PutBigEndian32(ihdr, width);
  PutBigEndian32(ihdr, height);
  ihdr += static_cast<char>(depth);
  ihdr += static_cast<char>(colourType);
  ihdr += std::string(3, '\0');  // compression, filter, interlace
  PutPngChunk(png, "IHDR", ihdr);
  PutPngChunk(png, "IDAT", std::string("\x78\x9C\x63\x00\x00\x00\x01\x00\x01", 9));
  PutPngChunk(png, "IEND", "");
  return png;
}

// A DDS header (128 bytes, nothing after it) of an uncompressed 32-bit width x height image.
inline std::string Dds(uint32_t width, uint32_t height) {
  std::string d = "DDS ";
  PutLittleEndian32(d, 124);
  PutLittleEndian32(d, 0x1007);  // caps, height, width, pixel format
  PutLittleEndian32(d, height);
  PutLittleEndian32(d, width);
  d.resize(76, '\0');
  PutLittleEndian32(d, 32);    // pixel format size
  PutLittleEndian32(d, 0x41);  // RGB with alpha
  PutLittleEndian32(d, 0);
  PutLittleEndian32(d, 32);  // bits per pixel
  PutLittleEndian32(d, 0x00FF0000u);
  PutLittleEndian32(d, 0x0000FF00u);
  PutLittleEndian32(d, 0x000000FFu);
  PutLittleEndian32(d, 0xFF000000u);
  PutLittleEndian32(d, 0x1000);  // caps: texture
  d.resize(128, '\0');
  return d;
}

// A FLAC stream of only its STREAMINFO block (42 bytes) declaring `frames` mono 16-bit
// frames at 44100 Hz.
inline std::string Flac(uint64_t frames) {
  std::string f = "fLaC";
  f += "\x80";  // last metadata block, STREAMINFO
  f += std::string("\x00\x00\x22", 3);
  f += std::string("\x10\x00\x10\x00", 4);  // block sizes 4096
  f += std::string(6, '\0');                // frame sizes unknown
  const uint64_t packed = (uint64_t{44100} << 44) | (uint64_t{0} << 41) | (uint64_t{15} << 36) | frames;
  for (int shift = 56; shift >= 0; shift -= 8) f += static_cast<char>((packed >> shift) & 0xFF);
  f += std::string(16, '\0');  // MD5 unknown
  return f;
}

// A WAV header (44 bytes, nothing after it) whose data chunk claims `dataBytes` bytes of
// mono 16-bit samples at 44100 Hz.
inline std::string Wav(uint32_t dataBytes) {
  std::string w = "RIFF";
  PutLittleEndian32(w, 36 + dataBytes);
  w += "WAVEfmt ";
  PutLittleEndian32(w, 16);
  PutLittleEndian16(w, 1);  // PCM
  PutLittleEndian16(w, 1);
  PutLittleEndian32(w, 44100);
  PutLittleEndian32(w, 88200);
  PutLittleEndian16(w, 2);
  PutLittleEndian16(w, 16);
  w += "data";
  PutLittleEndian32(w, dataBytes);
  return w;
}

// A Moving AI map header of width x height cells with a single row after it.
inline std::string Map(uint32_t width, uint32_t height) {
  return "type octile\nheight " + std::to_string(height) + "\nwidth " + std::to_string(width) + "\nmap\n..\n";
}

}  // namespace oversized
