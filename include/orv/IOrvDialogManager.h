// IOrvDialogManager: on-screen dialogs with radio buttons, sliders and check boxes, owned by
// the graphics device. Dialogs and controls are named by int32 ids; texts are UTF-16. Calls
// with an unknown dialog or control id are refused (false / 0 / E_INVALIDARG) and change nothing.
#pragma once
#include <cstdint>

#include "orv/OrvEngineTypes.h"
#include "orv/OrvWinTypes.h"

class IOrvDialogManager {
 public:
  virtual ~IOrvDialogManager() = default;

  // Creates an empty dialog and writes its id to *pnDialog (not null) -> 0 or a failure code.
  virtual HRESULT AddDialog(int32_t* pnDialog) = 0;
  // Offers a window message to the dialog -> true when the dialog consumed it.
  virtual bool MsgProc(int32_t nDialog, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;
  // Draws the dialog into the current frame; fElapsedTime in seconds.
  virtual HRESULT RenderDialog(int32_t nDialog, float fElapsedTime) = 0;
  // Adds a check box; position and size in dialog pixels; pszText may not be null.
  virtual HRESULT AddCheckBox(int32_t nDialog, int32_t nID, const char16_t* pszText, int32_t x, int32_t y,
                              int32_t nWidth, int32_t nHeight, bool bChecked, uint32_t nHotkey, bool bIsDefault) = 0;
  // Adds a radio button of button group nGroup; selecting it deselects the others of the group.
  virtual HRESULT AddRadioButton(int32_t nDialog, int32_t nID, uint32_t nGroup, const char16_t* pszText, int32_t x,
                                 int32_t y, int32_t nWidth, int32_t nHeight, bool bSelected, uint32_t nHotkey,
                                 bool bIsDefault) = 0;
  // Adds a horizontal slider over nMin .. nMax; nValue is clamped into that range.
  virtual HRESULT AddSlider(int32_t nDialog, int32_t nID, int32_t x, int32_t y, int32_t nWidth, int32_t nHeight,
                            int32_t nMin, int32_t nMax, int32_t nValue, bool bIsDefault) = 0;
  // Top-left corner of the dialog in window pixels.
  virtual HRESULT SetDialogLocation(int32_t nDialog, int32_t x, int32_t y) = 0;
  // Size of the dialog in pixels.
  virtual HRESULT SetDialogSize(int32_t nDialog, int32_t nWidth, int32_t nHeight) = 0;
  // Loads the control skin (UTF-16 file name) into texture slot nIndex -> true on success.
  virtual bool SetDialogTexture(int32_t nDialog, int32_t nIndex, const char16_t* pszFileName) = 0;
  // The function called (event, control id) when the user changes a control; null: none.
  virtual HRESULT SetDialogCallback(int32_t nDialog, LPORVCALLBACKGUIEVENT pCallback) = 0;
  // Whether the check box is checked; false for an unknown control.
  virtual bool GetCheckBoxChecked(int32_t nDialog, int32_t nID) = 0;
  // Whether the radio button is selected; false for an unknown control.
  virtual bool GetRadioButtonChecked(int32_t nDialog, int32_t nID) = 0;
  // Selects or deselects a radio button; with bFromInput the dialog callback runs as if the
  // user had clicked it.
  virtual HRESULT SetRadioButtonChecked(int32_t nDialog, int32_t nID, bool bChecked, bool bFromInput) = 0;
  // The slider's value, within its range; 0 for an unknown control.
  virtual int32_t GetSliderValue(int32_t nDialog, int32_t nID) = 0;
  // Sets a slider's value (clamped to its range) without calling the dialog's callback -> 0, or
  // E_INVALIDARG for an unknown dialog or slider. Added after the engine's own operations; the
  // default answers E_NOTIMPL.
  virtual HRESULT SetSliderValue(int32_t /*nDialog*/, int32_t /*nID*/, int32_t /*nValue*/) { return E_NOTIMPL; }
};
