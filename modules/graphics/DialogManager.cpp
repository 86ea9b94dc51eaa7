/*
 * Keeps dialogs as owned records of controls, turns mouse window messages into control changes
 * that call the dialog's callback, and draws each dialog through SDL, either from its DDS skin or
 * in a plain look. Dialogs are found by id through Find, and controls by id and kind through
 * FindControl. MsgProc keeps per-dialog capture, hover and drag state, which DrawDialog reads to
 * choose hover and dragged parts. Skin textures are made on draw from the kept skin pixels and are
 * dropped when the renderer changes, so the dialogs keep working with no renderer at all.
 */
#include "modules/graphics/DialogManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "modules/graphics/DialogSkin.h"
#include "modules/graphics/Font.h"
#include "modules/graphics/ResourcePath.h"

namespace modules::graphics {
namespace {

// Matches the 16 x 16 glyph cells of the skin; the plain look uses the same size, and text starts
// after this width.
constexpr int32_t kGlyphSize = 16;  // radio button and check box glyphs, pixels

// The plain look, drawn when a dialog has no skin: white boxes in a dark frame (blue under the
// pointer) with a dark blue mark when selected or checked, a grey slider track and a dark grey
// thumb of the skin's thumb size (dark blue while dragged).
constexpr SDL_Color kPlainFace{255, 255, 255, 255};
constexpr SDL_Color kPlainFrame{64, 64, 64, 255};
constexpr SDL_Color kPlainHover{40, 90, 200, 255};
constexpr SDL_Color kPlainMark{30, 60, 170, 255};
constexpr SDL_Color kPlainTrack{150, 150, 150, 255};
constexpr SDL_Color kPlainThumb{90, 90, 90, 255};
// With 16-pixel glyphs this leaves an 8 x 8 mark in the middle.
constexpr int32_t kPlainMarkInset = 4;  // pixels between a glyph's edge and its mark
constexpr int32_t kPlainTrackHeight = 4;

// Half-open test: a point on the right or bottom edge (x == r.x + r.w) is outside, so two
// rectangles that touch are never both hit.
bool Inside(const SDL_Rect& r, int32_t x, int32_t y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

SDL_Rect ToSdl(const modules::graphics::skin::SkinRect& r) { return SDL_Rect{r.x, r.y, r.w, r.h}; }

}  // namespace

// Maps a pointer offset along the track to the nearest value, rounding halves up: with nMin 0,
// nMax 10 and width 100, offset 34 gives (340 + 50) / 100 = 3 and offset 35 gives 4. Offsets left
// of the track or past it give nMin or nMax, and an empty range or width gives nMin. The 64-bit
// products keep wide ranges from overflowing.
int32_t SliderValueAt(int32_t nMin, int32_t nMax, int32_t nTrackWidth, int32_t nOffsetX) {
  if (nMax <= nMin || nTrackWidth <= 0) return nMin;
  const int64_t offset = std::clamp<int64_t>(nOffsetX, 0, nTrackWidth);
  const int64_t range = static_cast<int64_t>(nMax) - nMin;
  const int64_t value = nMin + (offset * range + nTrackWidth / 2) / nTrackWidth;
  return static_cast<int32_t>(std::clamp<int64_t>(value, nMin, nMax));
}

// Inverse of SliderValueAt, rounded to the nearest pixel: value 4 of 0..10 on width 100 gives (400
// + 5) / 10 = 40. Values outside the range are pinned to its ends, and an empty range or width
// puts the thumb at offset 0.
int32_t SliderThumbCentre(int32_t nMin, int32_t nMax, int32_t nTrackWidth, int32_t nValue) {
  if (nMax <= nMin || nTrackWidth <= 0) return 0;
  const int64_t range = static_cast<int64_t>(nMax) - nMin;
  const int64_t v = std::clamp<int64_t>(nValue, nMin, nMax) - nMin;
  return static_cast<int32_t>((v * nTrackWidth + range / 2) / range);
}

COrvDialogManager::~COrvDialogManager() { RemoveAllDialogs(); }

COrvDialogManager::Dialog* COrvDialogManager::Find(int32_t nDialog) {
  for (auto& d : m_dialogs)
    if (d->nID == nDialog) return d.get();
  return nullptr;
}

// A control with the id but of another kind yields null without searching further, which holds
// because AddControl keeps ids unique within a dialog.
COrvDialogManager::Control* COrvDialogManager::FindControl(Dialog* pDialog, int32_t nID, Kind kind) {
  if (!pDialog) return nullptr;
  for (auto& c : pDialog->controls)
    if (c.nID == nID) return c.kind == kind ? &c : nullptr;
  return nullptr;
}

void COrvDialogManager::SetRenderTarget(SDL_Renderer* pRenderer, CFont* pFont) {
  // Textures belong to the renderer that made them, so a new renderer drops them; the skin pixels
  // stay, and DrawDialog rebuilds the textures on the next draw. Setting the same renderer again
  // keeps them.
  if (pRenderer != m_pRenderer) {
    for (auto& d : m_dialogs) {
      if (d->pSkinTexture) SDL_DestroyTexture(d->pSkinTexture);
      d->pSkinTexture = nullptr;
    }
  }
  m_pRenderer = pRenderer;
  m_pFont = pFont;
}

void COrvDialogManager::RemoveAllDialogs() {
  for (auto& d : m_dialogs)
    if (d->pSkinTexture) SDL_DestroyTexture(d->pSkinTexture);
  // m_nNextDialog is left unchanged, so later AddDialog calls hand out new ids.
  m_dialogs.clear();
}

HRESULT COrvDialogManager::AddDialog(int32_t* pnDialog) {
  if (!pnDialog) return E_INVALIDARG;
  auto dialog = std::make_unique<Dialog>();
  // Ids count up from 0 in creation order.
  dialog->nID = m_nNextDialog++;
  *pnDialog = dialog->nID;
  m_dialogs.push_back(std::move(dialog));
  return S_OK;
}

HRESULT COrvDialogManager::AddControl(int32_t nDialog, Control control) {
  Dialog* d = Find(nDialog);
  // Zero width or height is accepted; a negative one is not.
  if (!d || control.rect.w < 0 || control.rect.h < 0) return E_INVALIDARG;
  for (const auto& c : d->controls)
    if (c.nID == control.nID) return E_INVALIDARG;  // ids name controls: no duplicates
  d->controls.push_back(std::move(control));
  return S_OK;
}

HRESULT COrvDialogManager::AddCheckBox(int32_t nDialog, int32_t nID, const char16_t* pszText, int32_t x, int32_t y,
                                       int32_t nWidth, int32_t nHeight, bool bChecked, uint32_t, bool) {
  // The hotkey and default flags are accepted and ignored.
  if (!pszText) return E_INVALIDARG;
  Control c;
  c.kind = Kind::CheckBox;
  c.nID = nID;
  c.text = Utf16ToUtf8(pszText);
  c.rect = SDL_Rect{x, y, nWidth, nHeight};
  c.bChecked = bChecked;
  return AddControl(nDialog, std::move(c));
}

HRESULT COrvDialogManager::AddRadioButton(int32_t nDialog, int32_t nID, uint32_t nGroup, const char16_t* pszText,
                                          int32_t x, int32_t y, int32_t nWidth, int32_t nHeight, bool bSelected,
                                          uint32_t, bool) {
  if (!pszText) return E_INVALIDARG;
  Control c;
  c.kind = Kind::RadioButton;
  c.nID = nID;
  c.nGroup = nGroup;
  c.text = Utf16ToUtf8(pszText);
  c.rect = SDL_Rect{x, y, nWidth, nHeight};
  const HRESULT hr = AddControl(nDialog, std::move(c));
  // Selecting after the add clears every other button of the same group, and back() is the control
  // just pushed. A button added unselected leaves its group as it is, so if two buttons of a group
  // are added selected, only the later one ends checked.
  if (hr == S_OK && bSelected) {
    Dialog* d = Find(nDialog);
    SelectRadio(*d, d->controls.back());
  }
  return hr;
}

HRESULT COrvDialogManager::AddSlider(int32_t nDialog, int32_t nID, int32_t x, int32_t y, int32_t nWidth,
                                     int32_t nHeight, int32_t nMin, int32_t nMax, int32_t nValue, bool) {
  // nMin == nMax is accepted: the helpers then give nMin as the value and put the thumb at the
  // left edge.
  if (nMin > nMax) return E_INVALIDARG;
  Control c;
  c.kind = Kind::Slider;
  c.nID = nID;
  c.rect = SDL_Rect{x, y, nWidth, nHeight};
  c.nMin = nMin;
  c.nMax = nMax;
  c.nValue = std::clamp(nValue, nMin, nMax);
  return AddControl(nDialog, std::move(c));
}

HRESULT COrvDialogManager::SetDialogLocation(int32_t nDialog, int32_t x, int32_t y) {
  Dialog* d = Find(nDialog);
  if (!d) return E_INVALIDARG;
  d->x = x;
  d->y = y;
  return S_OK;
}

HRESULT COrvDialogManager::SetDialogSize(int32_t nDialog, int32_t nWidth, int32_t nHeight) {
  Dialog* d = Find(nDialog);
  if (!d || nWidth < 0 || nHeight < 0) return E_INVALIDARG;
  d->nWidth = nWidth;
  d->nHeight = nHeight;
  return S_OK;
}

bool COrvDialogManager::SetDialogTexture(int32_t nDialog, int32_t nIndex, const char16_t* pszFileName) {
  Dialog* d = Find(nDialog);
  // Only texture index 0 exists. On any failure the dialog keeps its previous skin and texture.
  if (!d || nIndex != 0 || !pszFileName) return false;
  const std::string path = ResolveResourcePath(Utf16ToUtf8(pszFileName));
  DdsImage skin;
  std::string reason;
  if (!LoadDdsFile(path, &skin, &reason)) {
    std::fprintf(stderr, "Orv_DX: dialog skin not loaded: %s\n", reason.c_str());
    return false;
  }
  // A larger image is accepted; the skin rectangles only read its top-left layout area.
  if (skin.nWidth < modules::graphics::skin::kSkinWidth || skin.nHeight < modules::graphics::skin::kSkinHeight) {
    std::fprintf(stderr, "Orv_DX: dialog skin '%s' is %d x %d pixels, smaller than the %d x %d skin layout\n",
                 path.c_str(), skin.nWidth, skin.nHeight, modules::graphics::skin::kSkinWidth,
                 modules::graphics::skin::kSkinHeight);
    return false;
  }
  // The old texture is dropped so that the next DrawDialog builds one from the new pixels.
  if (d->pSkinTexture) SDL_DestroyTexture(d->pSkinTexture);
  d->pSkinTexture = nullptr;
  d->skin = std::move(skin);
  return true;
}

HRESULT COrvDialogManager::SetDialogCallback(int32_t nDialog, LPORVCALLBACKGUIEVENT pCallback) {
  Dialog* d = Find(nDialog);
  if (!d) return E_INVALIDARG;
  d->pCallback = pCallback;
  return S_OK;
}

bool COrvDialogManager::GetCheckBoxChecked(int32_t nDialog, int32_t nID) {
  const Control* c = FindControl(Find(nDialog), nID, Kind::CheckBox);
  return c && c->bChecked;
}

bool COrvDialogManager::GetRadioButtonChecked(int32_t nDialog, int32_t nID) {
  const Control* c = FindControl(Find(nDialog), nID, Kind::RadioButton);
  return c && c->bChecked;
}

int32_t COrvDialogManager::GetSliderValue(int32_t nDialog, int32_t nID) {
  const Control* c = FindControl(Find(nDialog), nID, Kind::Slider);
  // An unknown dialog or control gives 0, the same as a slider at 0.
  return c ? std::clamp(c->nValue, c->nMin, c->nMax) : 0;
}

HRESULT COrvDialogManager::SetSliderValue(int32_t nDialog, int32_t nID, int32_t nValue) {
  Control* c = FindControl(Find(nDialog), nID, Kind::Slider);
  if (!c) return E_INVALIDARG;
  c->nValue = std::clamp(nValue, c->nMin, c->nMax);
  return S_OK;
}

void COrvDialogManager::SelectRadio(Dialog& dialog, Control& control) {
  for (auto& c : dialog.controls)
    if (c.kind == Kind::RadioButton && c.nGroup == control.nGroup) c.bChecked = false;
  control.bChecked = true;
}

HRESULT COrvDialogManager::SetRadioButtonChecked(int32_t nDialog, int32_t nID, bool bChecked, bool bFromInput) {
  Dialog* d = Find(nDialog);
  Control* c = FindControl(d, nID, Kind::RadioButton);
  if (!c) return E_INVALIDARG;
  // Unchecking touches only this button, so a group can end with no button checked.
  if (bChecked)
    SelectRadio(*d, *c);
  else
    c->bChecked = false;
  // Only changes marked as user input reach the callback.
  if (bFromInput && d->pCallback) d->pCallback(kEventRadioButtonChanged, nID);
  return S_OK;
}

int32_t COrvDialogManager::HitTest(const Dialog& dialog, int32_t x, int32_t y) const {
  // A dialog with zero width or height has no bounds, and only the control rectangles decide;
  // otherwise points outside the dialog miss every control.
  if (dialog.nWidth > 0 && dialog.nHeight > 0 && (x < 0 || y < 0 || x >= dialog.nWidth || y >= dialog.nHeight))
    return -1;
  // Searched from the last control added, which DrawDialog draws last and so on top of the others.
  for (auto it = dialog.controls.rbegin(); it != dialog.controls.rend(); ++it) {
    SDL_Rect area = it->rect;
    if (it->kind == Kind::Slider) {  // the thumb may stand out of a thin slider: it is hit as well
      const int32_t half = modules::graphics::skin::kSliderThumb.w / 2;
      const int32_t height = std::max(area.h, modules::graphics::skin::kSliderThumb.h);
      // With the 12 x 16 thumb, a slider at {10, 20, 100, 4} is hit within {4, 14, 112, 16}: six
      // pixels beyond each end for a thumb at the limits, and the thumb's height centred on the
      // track.
      area = SDL_Rect{area.x - half, area.y + area.h / 2 - height / 2, area.w + 2 * half, height};
    }
    if (Inside(area, x, y)) return it->nID;
  }
  return -1;
}

bool COrvDialogManager::DragSlider(Dialog& dialog, Control& slider, int32_t x) {
  // x is in dialog pixels; subtracting the drag offset keeps the grabbed point of the thumb under
  // the pointer rather than snapping its centre there.
  const int32_t value = SliderValueAt(slider.nMin, slider.nMax, slider.rect.w, x - slider.rect.x - dialog.nDragOffset);
  // The callback runs only when the value changes, so moves within one value step stay quiet.
  if (value == slider.nValue) return false;
  slider.nValue = value;
  const int32_t id = slider.nID;
  if (dialog.pCallback) dialog.pCallback(kEventSliderValueChanged, id);  // may add controls: no references after
  return true;
}

bool COrvDialogManager::MsgProc(int32_t nDialog, HWND, UINT uMsg, WPARAM, LPARAM lParam) {
  Dialog* d = Find(nDialog);
  if (!d) return false;
  // Positions become relative to the dialog, as HitTest and the control rectangles expect.
  const int32_t x = GET_X_LPARAM(lParam) - d->x;
  const int32_t y = GET_Y_LPARAM(lParam) - d->y;
  switch (uMsg) {
    case WM_LBUTTONDOWN:
    // A double click counts as another press.
    case WM_LBUTTONDBLCLK: {
      const int32_t hit = HitTest(*d, x, y);
      if (hit < 0) return false;
      // The control stays captured until the button is released, wherever the pointer goes
      // meanwhile.
      d->nPressed = hit;
      d->nDragOffset = 0;
      if (Control* s = FindControl(d, hit, Kind::Slider)) {
        const int32_t centre = s->rect.x + SliderThumbCentre(s->nMin, s->nMax, s->rect.w, s->nValue);
        // A press within half a thumb width of the thumb's centre counts as grabbing the thumb.
        if (std::abs(x - centre) <= modules::graphics::skin::kSliderThumb.w / 2)
          d->nDragOffset = x - centre;  // grabbed the thumb: keep it under the pointer
        else
          DragSlider(*d, *s, x);  // pressed on the track: jump there
      }
      return true;
    }
    case WM_MOUSEMOVE: {
      // Hover follows the pointer even without capture, but the move is consumed only while a
      // control is captured; a captured check box or radio button consumes moves without changing.
      d->nHover = HitTest(*d, x, y);
      if (d->nPressed < 0) return false;
      if (Control* s = FindControl(d, d->nPressed, Kind::Slider)) DragSlider(*d, *s, x);
      return true;
    }
    case WM_LBUTTONUP: {
      if (d->nPressed < 0) return false;
      const int32_t id = d->nPressed;
      // Capture ends before the hit test, so a release away from the control still clears it.
      d->nPressed = -1;
      if (HitTest(*d, x, y) != id) return true;  // released elsewhere: no change
      if (Control* c = FindControl(d, id, Kind::CheckBox)) {
        c->bChecked = !c->bChecked;
        if (d->pCallback) d->pCallback(kEventCheckBoxChanged, id);
      } else if (Control* r = FindControl(d, id, Kind::RadioButton)) {
        // A button that is already selected is selected again and still reports the change.
        SelectRadio(*d, *r);
        if (d->pCallback) d->pCallback(kEventRadioButtonChanged, id);
      }
      return true;
    }
    default: return false;
  }
}

HRESULT COrvDialogManager::RenderDialog(int32_t nDialog, float) {
  Dialog* d = Find(nDialog);
  if (!d) return E_INVALIDARG;
  if (!m_pRenderer) return E_FAIL;
  // A hook answering true takes over drawing for this call, and the dialog is still reported as
  // rendered.
  if (m_pfnDefer && m_pfnDefer(m_pDeferContext, nDialog)) return S_OK;
  DrawDialog(*d);
  return S_OK;
}

void COrvDialogManager::DrawDialogNow(int32_t nDialog) {
  Dialog* d = Find(nDialog);
  if (d && m_pRenderer) DrawDialog(*d);
}

void COrvDialogManager::DrawPlainPart(PlainPart part, bool bHover, const SDL_Rect& dst) {
  const auto fill = [this](const SDL_Rect& r, SDL_Color c) {
    SDL_SetRenderDrawColor(m_pRenderer, c.r, c.g, c.b, c.a);
    SDL_RenderFillRect(m_pRenderer, &r);
  };
  const auto frame = [this](const SDL_Rect& r, SDL_Color c) {
    SDL_SetRenderDrawColor(m_pRenderer, c.r, c.g, c.b, c.a);
    SDL_RenderDrawRect(m_pRenderer, &r);
  };
  const SDL_Color frameColour = bHover ? kPlainHover : kPlainFrame;
  switch (part) {
    case PlainPart::Glyph:
    case PlainPart::GlyphChecked:
      fill(dst, kPlainFace);
      frame(dst, frameColour);
      // With the 16-pixel glyph the mark is 8 x 8 and centred.
      if (part == PlainPart::GlyphChecked)
        fill(SDL_Rect{dst.x + kPlainMarkInset, dst.y + kPlainMarkInset, dst.w - 2 * kPlainMarkInset,
                      dst.h - 2 * kPlainMarkInset},
             kPlainMark);
      break;
    // The track has no frame and no hover look.
    case PlainPart::Track: fill(dst, kPlainTrack); break;
    case PlainPart::Thumb:
    case PlainPart::ThumbDragged:
      fill(dst, part == PlainPart::ThumbDragged ? kPlainMark : kPlainThumb);
      frame(dst, frameColour);
      break;
  }
}

void COrvDialogManager::DrawDialog(Dialog& d) {
  namespace skin = modules::graphics::skin;
  // Built once per renderer from the kept pixels; RGBA32 reads bytes in the R, G, B, A order that
  // DdsImage holds, and the pitch is four bytes per pixel.
  if (!d.pSkinTexture && !d.skin.pixels.empty()) {
    d.pSkinTexture =
        SDL_CreateTexture(m_pRenderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, d.skin.nWidth, d.skin.nHeight);
    if (d.pSkinTexture) {
      SDL_UpdateTexture(d.pSkinTexture, nullptr, d.skin.pixels.data(), d.skin.nWidth * 4);
      // Blending makes pixels with alpha 0 leave whatever is under the dialog visible.
      SDL_SetTextureBlendMode(d.pSkinTexture, SDL_BLENDMODE_BLEND);
    } else {
      std::fprintf(stderr, "Orv_DX: dialog skin texture not created: %s\n", SDL_GetError());
      // With no pixels left, the dialog stays in the plain look until a new skin is set.
      d.skin.pixels.clear();  // do not try again every frame
    }
  }
  const SDL_Color black{0, 0, 0, 255};
  const bool plain = !d.pSkinTexture;
  // A skin part, or its stand-in in the plain look.
  auto drawPart = [&](const skin::SkinRect& skinPart, PlainPart part, bool bHover, const SDL_Rect& dst) {
    if (plain) {
      DrawPlainPart(part, bHover, dst);
      return;
    }
    const SDL_Rect src = ToSdl(skinPart);
    SDL_RenderCopy(m_pRenderer, d.pSkinTexture, &src, &dst);
  };
  // Skin parts first, then all texts: two textures, two runs of copies.
  for (const Control& c : d.controls) {
    const int32_t left = d.x + c.rect.x;
    const int32_t top = d.y + c.rect.y;
    // A pressed control keeps its hover look while the pointer is off it.
    const bool hover = d.nHover == c.nID || d.nPressed == c.nID;
    if (c.kind == Kind::Slider) {
      const int32_t cy = top + c.rect.h / 2;
      // The plain track is thinner than the 8-pixel skin track; both are centred on the slider's
      // middle row.
      const int32_t trackHeight = plain ? kPlainTrackHeight : skin::kSliderTrack.h;
      drawPart(skin::kSliderTrack, PlainPart::Track, false,
               SDL_Rect{left, cy - trackHeight / 2, c.rect.w, trackHeight});
      const int32_t cx = left + SliderThumbCentre(c.nMin, c.nMax, c.rect.w, c.nValue);
      const bool dragged = d.nPressed == c.nID;
      const auto& thumb = dragged ? skin::kSliderThumbDragged : skin::kSliderThumb;
      drawPart(thumb, dragged ? PlainPart::ThumbDragged : PlainPart::Thumb, hover,
               SDL_Rect{cx - thumb.w / 2, cy - thumb.h / 2, thumb.w, thumb.h});
      continue;
    }
    const bool radio = c.kind == Kind::RadioButton;
    const skin::SkinRect& glyph = radio ? (c.bChecked ? (hover ? skin::kRadioOnHover : skin::kRadioOn)
                                                      : (hover ? skin::kRadioOffHover : skin::kRadioOff))
                                        : (c.bChecked ? (hover ? skin::kCheckOnHover : skin::kCheckOn)
                                                      : (hover ? skin::kCheckOffHover : skin::kCheckOff));
    // The glyph is centred vertically: a control 24 pixels high places it 4 pixels down. The
    // control's width plays no part in drawing.
    drawPart(glyph, c.bChecked ? PlainPart::GlyphChecked : PlainPart::Glyph, hover,
             SDL_Rect{left, top + (c.rect.h - kGlyphSize) / 2, kGlyphSize, kGlyphSize});
  }
  // Without a font, controls are drawn without text.
  if (!m_pFont) return;
  const int32_t textHeight = m_pFont->LineSkip();
  for (const Control& c : d.controls) {
    if (c.kind == Kind::Slider || c.text.empty()) continue;
    // Text starts 20 pixels right of the control's left edge (a 16-pixel glyph plus the 4-pixel
    // gap) and is centred on the font's line height.
    m_pFont->Draw(m_pRenderer, c.text.c_str(), d.x + c.rect.x + kGlyphSize + skin::kTextGap,
                  d.y + c.rect.y + (c.rect.h - textHeight) / 2, black);
  }
}

}  // namespace modules::graphics
