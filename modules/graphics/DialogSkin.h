// Layout of the dialog skin texture (media/UI/Orv-CONTROL.dds) that the dialog manager
// draws its controls from. The media generator writes the file to this layout; the
// dialog manager reads it with DdsReader (modules/graphics/DdsReader.h).
//
// File format: DDS, uncompressed 32-bit RGB with alpha, no mipmaps required (extra levels
// are ignored), no cube map, no volume, no DX10 header:
//   "DDS " magic, 124-byte header (dwSize 124), flags CAPS|HEIGHT|WIDTH|PIXELFORMAT
//   (0x100F with PITCH), pitch = width * 4; pixel format dwSize 32, flags RGB|ALPHAPIXELS
//   (0x41), dwRGBBitCount 32, masks R 0x00FF0000, G 0x0000FF00, B 0x000000FF,
//   A 0xFF000000 (A8R8G8B8: bytes B, G, R, A in the file), caps TEXTURE (0x1000).
//   Rows top to bottom, no padding. Other 32-bit channel masks are read as well.
//
// The texture is kSkinWidth x kSkinHeight pixels. Every rectangle below is in texture
// pixels, origin top left, {x, y, w, h}. Fully transparent pixels (alpha 0) are not drawn,
// so glyphs may be any shape within their cell.
//
//   y  0..15  radio button: off | on | off, mouse over | on, mouse over   (16 x 16 each)
//   y 16..31  check box:    off | on | off, mouse over | on, mouse over   (16 x 16 each)
//   y 32..39  slider track, 64 x 8, stretched to the slider's width (height kept)
//   y 32..47  slider thumb at x 64: normal | dragged                     (12 x 16 each)
//
// The control's own rectangle (from AddRadioButton / AddCheckBox / AddSlider) is the
// hit area; the glyph is drawn at the control's left edge, centred vertically, and the
// control's text follows 4 pixels to the right of the glyph. The slider track is centred
// vertically in the slider's rectangle and spans its full width; the thumb is centred on
// the position of the value.
#pragma once
#include <cstdint>

namespace modules::graphics::skin {

struct SkinRect {
  int32_t x, y, w, h;
};

constexpr int32_t kSkinWidth = 128;
constexpr int32_t kSkinHeight = 64;

constexpr SkinRect kRadioOff{0, 0, 16, 16};
constexpr SkinRect kRadioOn{16, 0, 16, 16};
constexpr SkinRect kRadioOffHover{32, 0, 16, 16};
constexpr SkinRect kRadioOnHover{48, 0, 16, 16};

constexpr SkinRect kCheckOff{0, 16, 16, 16};
constexpr SkinRect kCheckOn{16, 16, 16, 16};
constexpr SkinRect kCheckOffHover{32, 16, 16, 16};
constexpr SkinRect kCheckOnHover{48, 16, 16, 16};

constexpr SkinRect kSliderTrack{0, 32, 64, 8};
constexpr SkinRect kSliderThumb{64, 32, 12, 16};
constexpr SkinRect kSliderThumbDragged{76, 32, 12, 16};

// Gap in pixels between a glyph and the control's text.
constexpr int32_t kTextGap = 4;

}  // namespace modules::graphics::skin
