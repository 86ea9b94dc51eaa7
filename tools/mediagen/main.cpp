// mediagen: writes the game's media into a folder (normally the repository's media/).
//
//   orv_mediagen <output folder>
//
// Writes BallMini.png (the 5 x 5 ball), UI/Orv-CONTROL.dds (the dialog skin, laid out as
// modules/graphics/DialogSkin.h says), resources/Baum.png (the tree's sprite sheet) and
// resources/Baum.kvo (the tree prototype). Everything is computed from fixed numbers, so
// every run writes the same bytes; the committed media/ is this program's output.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "modules/graphics/DialogSkin.h"
#include "tools/mediagen/Image.h"

using mediagen::Image;
using mediagen::Rgba;

namespace {

constexpr float kPi = 3.14159265358979f;

// The tree's frame geometry; Baum.kvo states the same numbers.
constexpr int kTreeFrameW = 96;
constexpr int kTreeFrameH = 128;
constexpr int kTreeAnchorX = 48;
constexpr int kTreeAnchorY = 124;
constexpr int kTreeFramesPerAction = 8;
constexpr int kTreeColumns = 8;
constexpr int kLeafCount = 64;

// Small fixed-seed generator (same sequence everywhere).
struct Lcg {
  uint32_t state;
  float Next() {  // 0 <= result < 1
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  }
};

Rgba Mix(Rgba a, Rgba b, float t) {
  return Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// A red ball lit from the upper left, filling the 5 x 5 box of a ball.
Image MakeBall() {
  Image img(5, 5);
  const float radius = 2.5f, lx = -0.5f, ly = -0.6f, lz = 0.62f;
  const float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
  const int sub = 4;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      float r = 0, g = 0, b = 0;
      int inside = 0;
      for (int sy = 0; sy < sub; ++sy)
        for (int sx = 0; sx < sub; ++sx) {
          const float px = x + (sx + 0.5f) / sub - 2.5f, py = y + (sy + 0.5f) / sub - 2.5f;
          const float d2 = (px * px + py * py) / (radius * radius);
          if (d2 > 1.0f) continue;
          ++inside;
          const float nx = px / radius, ny = py / radius, nz = std::sqrt(1.0f - d2);
          const float diffuse = std::fmax(0.0f, (nx * lx + ny * ly + nz * lz) / ll);
          // Highlight: half-way vector between light and viewer (0, 0, 1).
          const float hx = lx / ll, hy = ly / ll, hz = lz / ll + 1.0f;
          const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
          const float spec = std::pow(std::fmax(0.0f, (nx * hx + ny * hy + nz * hz) / hl), 10.0f) * 0.7f;
          const float shade = 0.3f + 0.7f * diffuse;
          r += std::fmin(1.0f, 0.90f * shade + spec);
          g += std::fmin(1.0f, 0.18f * shade + spec);
          b += std::fmin(1.0f, 0.12f * shade + spec);
        }
      if (inside == 0) continue;
      img.Set(x, y, Rgba{r / inside, g / inside, b / inside, static_cast<float>(inside) / (sub * sub)});
    }
  return img;
}

struct Leaf {
  float ox, oy;     // offset from the crown's centre at full size, pixels
  float radius;     // pixels at full size
  float shade;      // 0..1, darker to lighter green
  float fallStart;  // 0..0.75: when the leaf lets go during DROP
  float drift;      // sideways sway while falling, pixels
  float groundX;    // where it lies on the ground, offset from the trunk
};

Leaf g_Leaves[kLeafCount];

void MakeLeaves() {
  Lcg rng{20261215u};
  for (Leaf& leaf : g_Leaves) {
    // Uniform in an ellipse of 30 x 26 pixels.
    const float a = rng.Next() * 2.0f * kPi, r = std::sqrt(rng.Next());
    leaf.ox = std::cos(a) * r * 30.0f;
    leaf.oy = std::sin(a) * r * 26.0f;
    leaf.radius = 4.0f + rng.Next() * 3.0f;
    leaf.shade = rng.Next();
    leaf.fallStart = rng.Next() * 0.75f;
    leaf.drift = (rng.Next() - 0.5f) * 14.0f;
    leaf.groundX = (rng.Next() - 0.5f) * 70.0f;
  }
}

// One frame of the tree. growth 0..1 scales it from a sapling to the full tree; fall 0..1
// is the progress of dropping the leaves (0: all on the tree, 1: all on the ground).
Image MakeTreeFrame(float growth, float fall) {
  Image img(kTreeFrameW, kTreeFrameH);
  const Rgba bark{0.42f, 0.27f, 0.13f, 1.0f}, barkDark{0.30f, 0.18f, 0.08f, 1.0f};
  const Rgba leafDark{0.12f, 0.42f, 0.14f, 1.0f}, leafLight{0.35f, 0.68f, 0.22f, 1.0f};
  const Rgba autumn{0.86f, 0.50f, 0.12f, 1.0f};

  const float baseX = kTreeAnchorX, baseY = kTreeAnchorY;
  const float trunkH = 24.0f + 50.0f * growth;
  const float topY = baseY - trunkH;
  const float trunkW = 3.0f + 5.0f * growth;
  const float crownY = topY - 2.0f * growth;

  // Ground shadow, trunk and two branches.
  img.RoundRect(baseX - 14.0f - 8.0f * growth, baseY - 2.0f, 28.0f + 16.0f * growth, 4.0f, 2.0f,
                Rgba{0.0f, 0.0f, 0.0f, 0.25f});
  img.Line(baseX, baseY, baseX, topY, trunkW, bark);
  img.Line(baseX + trunkW * 0.25f, baseY, baseX + trunkW * 0.25f, topY + 6.0f, trunkW * 0.35f, barkDark);
  const float branchY = baseY - trunkH * 0.6f;
  img.Line(baseX, branchY, baseX - 16.0f * growth, crownY + 4.0f, trunkW * 0.5f, bark);
  img.Line(baseX, branchY - 6.0f, baseX + 18.0f * growth, crownY, trunkW * 0.5f, bark);

  const float scale = 0.35f + 0.65f * growth;
  for (int k = 0; k < kLeafCount; ++k) {
    const Leaf& leaf = g_Leaves[k];
    const float lx = baseX + leaf.ox * scale, ly = crownY + leaf.oy * scale;
    const float radius = leaf.radius * scale;
    const float p = std::fmin(1.0f, std::fmax(0.0f, (fall - leaf.fallStart) / 0.25f));
    const Rgba green = Mix(leafDark, leafLight, leaf.shade);
    if (p <= 0.0f) {
      img.Disc(lx, ly, radius, green);
      continue;
    }
    // Falling: towards its spot on the ground, swaying, turning from green to autumn.
    const float gx = baseX + leaf.groundX, gy = baseY - 1.0f - radius * 0.3f;
    const float x = lx + (gx - lx) * p + leaf.drift * std::sin(p * kPi * 2.0f) * (1.0f - p);
    const float y = ly + (gy - ly) * p;
    const float r = radius * (1.0f - 0.45f * p);
    img.Disc(x, y, r, Mix(green, autumn, p));
  }
  return img;
}

Image MakeTreeSheet() {
  MakeLeaves();
  Image sheet(kTreeFrameW * kTreeColumns, kTreeFrameH * 2);
  for (int f = 0; f < kTreeFramesPerAction; ++f) {
    const float t = static_cast<float>(f + 1) / kTreeFramesPerAction;
    // Row 0: SHOW, the tree grows. Row 1: DROP, the grown tree loses its leaves.
    sheet.Paste(MakeTreeFrame(t, 0.0f), f * kTreeFrameW, 0);
    sheet.Paste(MakeTreeFrame(1.0f, t), f * kTreeFrameW, kTreeFrameH);
  }
  return sheet;
}

std::string TreeKvo() {
  char text[1024];
  std::snprintf(text, sizeof text,
                "# Unit prototype: the tree. The format is described in modules/unit/KvoFormat.h.\n"
                "kvo 1\n"
                "sheet Baum.png\n"
                "frame %d %d\n"
                "anchor %d %d\n"
                "# name first last frames-per-second hold|loop\n"
                "action SHOW 0 %d 8 hold\n"
                "action DROP %d %d 8 hold\n",
                kTreeFrameW, kTreeFrameH, kTreeAnchorX, kTreeAnchorY, kTreeFramesPerAction - 1, kTreeFramesPerAction,
                2 * kTreeFramesPerAction - 1);
  return text;
}

// The dialog skin: radio buttons, check boxes, slider track and thumb.
Image MakeSkin() {
  namespace skin = modules::graphics::skin;
  Image img(skin::kSkinWidth, skin::kSkinHeight);
  const Rgba outline{0.20f, 0.22f, 0.28f, 1.0f}, face{1.0f, 1.0f, 1.0f, 1.0f};
  const Rgba hover{0.82f, 0.89f, 1.0f, 1.0f}, mark{0.10f, 0.30f, 0.72f, 1.0f};

  auto radio = [&](skin::SkinRect r, bool on, bool over) {
    const float cx = r.x + r.w * 0.5f, cy = r.y + r.h * 0.5f;
    img.Disc(cx, cy, 6.0f, over ? hover : face);
    img.Ring(cx, cy, 6.0f, 1.5f, outline);
    if (on) img.Disc(cx, cy, 3.0f, mark);
  };
  auto check = [&](skin::SkinRect r, bool on, bool over) {
    img.RoundRect(r.x + 2.0f, r.y + 2.0f, 12.0f, 12.0f, 2.0f, outline);
    img.RoundRect(r.x + 3.5f, r.y + 3.5f, 9.0f, 9.0f, 1.0f, over ? hover : face);
    if (on) {
      img.Line(r.x + 4.5f, r.y + 8.5f, r.x + 7.0f, r.y + 11.0f, 2.0f, mark);
      img.Line(r.x + 7.0f, r.y + 11.0f, r.x + 11.5f, r.y + 5.0f, 2.0f, mark);
    }
  };
  radio(skin::kRadioOff, false, false);
  radio(skin::kRadioOn, true, false);
  radio(skin::kRadioOffHover, false, true);
  radio(skin::kRadioOnHover, true, true);
  check(skin::kCheckOff, false, false);
  check(skin::kCheckOn, true, false);
  check(skin::kCheckOffHover, false, true);
  check(skin::kCheckOnHover, true, true);

  const skin::SkinRect t = skin::kSliderTrack;
  img.RoundRect(t.x + 0.0f, t.y + 1.0f, t.w + 0.0f, t.h - 2.0f, 3.0f, outline);
  img.RoundRect(t.x + 1.0f, t.y + 2.0f, t.w - 2.0f, t.h - 4.0f, 2.0f, Rgba{0.62f, 0.64f, 0.70f, 1.0f});
  auto thumb = [&](skin::SkinRect r, Rgba fill) {
    img.RoundRect(r.x + 1.0f, r.y + 1.0f, r.w - 2.0f, r.h - 2.0f, 3.0f, outline);
    img.RoundRect(r.x + 2.0f, r.y + 2.0f, r.w - 4.0f, r.h - 4.0f, 2.0f, fill);
  };
  thumb(skin::kSliderThumb, Rgba{0.35f, 0.52f, 0.85f, 1.0f});
  thumb(skin::kSliderThumbDragged, Rgba{0.18f, 0.32f, 0.65f, 1.0f});
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argc > 0 ? argv[0] : "orv_mediagen");
    return 2;
  }
  const std::string out = argv[1];
  bool ok = mediagen::WriteFile(out + "/BallMini.png", mediagen::EncodePng(MakeBall()));
  ok = mediagen::WriteFile(out + "/UI/Orv-CONTROL.dds", mediagen::EncodeDds(MakeSkin())) && ok;
  ok = mediagen::WriteFile(out + "/resources/Baum.png", mediagen::EncodePng(MakeTreeSheet())) && ok;
  ok = mediagen::WriteFile(out + "/resources/Baum.kvo", TreeKvo()) && ok;
  return ok ? 0 : 1;
}
