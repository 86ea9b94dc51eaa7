// The graphics device's dialog manager: dialogs of radio buttons (in groups), sliders and
// check boxes, driven by window messages and drawn from a skin texture (DialogSkin.h).
//
// Mouse handling: a left button press on a control captures it; a radio button or check
// box changes when the button is released over it (a radio button selected again still
// reports the change, so the game can re-apply its choice); a slider follows the pointer
// from the press until the release. Every change made by the user calls the dialog's
// callback with (event, control id). Press, drag and release of a captured control are
// consumed; other messages are not.
//
// A dialog whose skin could not be read (or has none) is drawn in a plain look of its own
// (framed boxes with a mark, a grey track and a thumb) and works as with the skin.
//
// The logic needs no window: without a renderer the dialogs still take messages and keep
// their skin pixels, and RenderDialog draws nothing.
#pragma once
#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "orv/IOrvDialogManager.h"
#include "modules/graphics/DdsReader.h"

namespace modules::graphics {

class CFont;

// Event values passed to the dialog callback.
constexpr int32_t kEventCheckBoxChanged = 0x0401;
constexpr int32_t kEventRadioButtonChanged = 0x0501;
constexpr int32_t kEventSliderValueChanged = 0x0701;

class COrvDialogManager final : public IOrvDialogManager {
 public:
  COrvDialogManager() = default;
  ~COrvDialogManager() override;

  HRESULT AddDialog(int32_t* pnDialog) override;
  bool MsgProc(int32_t nDialog, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  HRESULT RenderDialog(int32_t nDialog, float fElapsedTime) override;
  HRESULT AddCheckBox(int32_t nDialog, int32_t nID, const char16_t* pszText, int32_t x, int32_t y, int32_t nWidth,
                      int32_t nHeight, bool bChecked, uint32_t nHotkey, bool bIsDefault) override;
  HRESULT AddRadioButton(int32_t nDialog, int32_t nID, uint32_t nGroup, const char16_t* pszText, int32_t x, int32_t y,
                         int32_t nWidth, int32_t nHeight, bool bSelected, uint32_t nHotkey, bool bIsDefault) override;
  HRESULT AddSlider(int32_t nDialog, int32_t nID, int32_t x, int32_t y, int32_t nWidth, int32_t nHeight, int32_t nMin,
                    int32_t nMax, int32_t nValue, bool bIsDefault) override;
  HRESULT SetDialogLocation(int32_t nDialog, int32_t x, int32_t y) override;
  HRESULT SetDialogSize(int32_t nDialog, int32_t nWidth, int32_t nHeight) override;
  bool SetDialogTexture(int32_t nDialog, int32_t nIndex, const char16_t* pszFileName) override;
  HRESULT SetDialogCallback(int32_t nDialog, LPORVCALLBACKGUIEVENT pCallback) override;
  bool GetCheckBoxChecked(int32_t nDialog, int32_t nID) override;
  bool GetRadioButtonChecked(int32_t nDialog, int32_t nID) override;
  HRESULT SetRadioButtonChecked(int32_t nDialog, int32_t nID, bool bChecked, bool bFromInput) override;
  int32_t GetSliderValue(int32_t nDialog, int32_t nID) override;
  HRESULT SetSliderValue(int32_t nDialog, int32_t nID, int32_t nValue) override;

  // Where dialogs are drawn: the renderer (null: nowhere) and the font of control texts
  // (null: no texts). Changing the renderer drops the skin textures made for the old one.
  void SetRenderTarget(SDL_Renderer* pRenderer, CFont* pFont);
  // Removes every dialog (their ids are not reused).
  void RemoveAllDialogs();
  // While a deferral hook is set and answers true for a dialog, RenderDialog leaves the
  // drawing to the hook's owner, which calls DrawDialogNow later (the device draws dialogs
  // over the frame's sprites). Null: RenderDialog draws at once.
  using DeferRender = bool (*)(void* context, int32_t nDialog);
  void SetDeferRender(DeferRender pfnDefer, void* context) {
    m_pfnDefer = pfnDefer;
    m_pDeferContext = context;
  }
  // Draws a dialog now; an unknown id or no renderer draws nothing.
  void DrawDialogNow(int32_t nDialog);
  size_t DialogCount() const { return m_dialogs.size(); }

 private:
  enum class Kind { CheckBox, RadioButton, Slider };
  struct Control {
    Kind kind = Kind::CheckBox;
    int32_t nID = 0;
    uint32_t nGroup = 0;
    std::string text;  // UTF-8
    SDL_Rect rect{};   // in dialog pixels
    bool bChecked = false;
    int32_t nMin = 0, nMax = 0, nValue = 0;
  };
  struct Dialog {
    int32_t nID = 0;
    int32_t x = 0, y = 0, nWidth = 0, nHeight = 0;
    LPORVCALLBACKGUIEVENT pCallback = nullptr;
    std::vector<Control> controls;
    DdsImage skin;                        // empty until SetDialogTexture succeeded
    SDL_Texture* pSkinTexture = nullptr;  // made from skin on first draw
    int32_t nPressed = -1;                // control id captured by a button press, -1 none
    int32_t nHover = -1;                  // control id under the pointer, -1 none
    int32_t nDragOffset = 0;              // slider: pointer x minus thumb centre at the press
  };

  Dialog* Find(int32_t nDialog);
  Control* FindControl(Dialog* pDialog, int32_t nID, Kind kind);
  HRESULT AddControl(int32_t nDialog, Control control);
  int32_t HitTest(const Dialog& dialog, int32_t x, int32_t y) const;
  void SelectRadio(Dialog& dialog, Control& control);
  bool DragSlider(Dialog& dialog, Control& slider, int32_t x);
  void DrawDialog(Dialog& dialog);
  enum class PlainPart { Glyph, GlyphChecked, Track, Thumb, ThumbDragged };
  void DrawPlainPart(PlainPart part, bool bHover, const SDL_Rect& dst);

  std::vector<std::unique_ptr<Dialog>> m_dialogs;
  int32_t m_nNextDialog = 0;
  SDL_Renderer* m_pRenderer = nullptr;
  DeferRender m_pfnDefer = nullptr;
  void* m_pDeferContext = nullptr;
  CFont* m_pFont = nullptr;
};

// Slider helpers (pixels of the slider's rectangle, values within [nMin, nMax]).
int32_t SliderValueAt(int32_t nMin, int32_t nMax, int32_t nTrackWidth, int32_t nOffsetX);
int32_t SliderThumbCentre(int32_t nMin, int32_t nMax, int32_t nTrackWidth, int32_t nValue);

}  // namespace modules::graphics
