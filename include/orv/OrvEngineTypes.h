// Plain records and callback types shared by the game and the outside engine modules
// (graphics Orv_DX, unit KvDev). Everything here crosses module boundaries by value or by
// address: fixed widths, no virtuals, no owning members.
#pragma once
#include <cstdint>

#include "orv/OrvWinTypes.h"

// A colour as red, green, blue, alpha, each 0.0 .. 1.0; passed by value to PrintText.
struct OrvColour {
  float r;
  float g;
  float b;
  float a;
};

// A rectangle of window pixels: top left corner, width and height.
struct OrvRect {
  float x;
  float y;
  float w;
  float h;
};

// A line segment of window pixels from (x0, y0) to (x1, y1).
struct OrvLine {
  float x0;
  float y0;
  float x1;
  float y1;
};

// What the camera hands to the unit device every frame: where the view looks, in world units
// (pixels, origin top left). Owned by the camera; the address stays valid while it exists.
struct OrvViewState {
  float fOffsetX;
  float fOffsetY;
  float fZoom;  // 1.0 = one world unit per pixel
  float fReserved;
};

// A unit model prototype that IKvDevice::LoadPrototype fills and CreateUnit reads. The game
// only stores it; its bytes belong to the unit module, which may lay them out as it likes
// within the fixed size.
constexpr int32_t KV_PROTOTYPE_RECORD_SIZE = 256;
struct KvPrototype {
  alignas(8) uint8_t m_abData[KV_PROTOTYPE_RECORD_SIZE];
};

// The unit device's per-frame render state, zero at start; the game passes its address to
// IKvDevice::RenderUnits every frame and never reads it.
constexpr int32_t KV_RENDER_STATE_SIZE = 64;
struct KvRenderState {
  alignas(8) uint8_t m_abData[KV_RENDER_STATE_SIZE];
};

// The graphics device's callbacks into the game, all called on the main thread.
// Device created: the native device and a user value, both unused by the game; returns 0.
using LPORVCALLBACKDEVICECREATED = HRESULT (*)(void* pNativeDevice, void* pUserContext);
// Device reset: the new back-buffer size in pixels; returns 0.
using LPORVCALLBACKDEVICERESET = HRESULT (*)(int32_t nBackBufferWidth, int32_t nBackBufferHeight);
using LPORVCALLBACKDEVICELOST = void (*)();
using LPORVCALLBACKDEVICEDESTROYED = void (*)();
// Frame move / render: fTime in seconds since start, fElapsedTime seconds since the last frame.
using LPORVCALLBACKFRAMEMOVE = void (*)(double fTime, float fElapsedTime);
using LPORVCALLBACKFRAMERENDER = void (*)(double fTime, float fElapsedTime);
// Window message: sets *pbNoFurtherProcessing when the game consumed the message; returns 0.
using LPORVCALLBACKMSGPROC = LRESULT (*)(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                         bool* pbNoFurtherProcessing);
// Mouse: buttons, wheel delta and position in client pixels.
using LPORVCALLBACKMOUSE = void (*)(bool bLeftButtonDown, bool bRightButtonDown, bool bMiddleButtonDown,
                                    bool bSideButton1Down, bool bSideButton2Down, int32_t nMouseWheelDelta,
                                    int32_t xPos, int32_t yPos);
// Dialog control event: the event kind (unused by the game) and the control id.
using LPORVCALLBACKGUIEVENT = void (*)(int32_t nEvent, int32_t nControlID);

// The unit device's event handler for units of one prototype:
// (unit handle, unused, message, first parameter, second parameter) -> 1.
using LPKVUNITEVENTHANDLER = int32_t (*)(int32_t nUnit, int32_t nIgnored, int32_t nMessage, int32_t nParam1,
                                         int32_t nParam2);
