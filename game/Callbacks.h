// The game's callbacks: eight that the graphics device calls from its main loop (registered by
// CEngineApp::RegisterCallbacks) and the dialog's event callback (registered by SetupUI).
// All run on the main thread; each reaches the game through CGame::GetInstance.
#pragma once
#include <cstdint>

#include "orv/OrvWinTypes.h"

// Creates the two fonts and hands the devices to each other; always 0.
HRESULT OnCreateDeviceCallback(void* pNativeDevice, void* pUserContext);
// Takes the new back-buffer size (pixels), initialises the input device and the game; always 0.
HRESULT OnResetDeviceCallback(int32_t nBackBufferWidth, int32_t nBackBufferHeight);
// Device loss: devices drop their resources, the ball world goes; logged.
void OnLostDeviceCallback();
// Device destruction: releases the devices (CGame::OnDestroyDevice).
void OnDestroyDeviceCallback();
// One frame's update and drawing; fTime seconds since start, fElapsedTime since the last frame.
void OnFrameMoveCallback(double fTime, float fElapsedTime);
// Lets the unit device render, then watches the Escape key and asks whether to quit.
void OnFrameRenderCallback(double fTime, float fElapsedTime);
// Offers window messages to the dialog; sets *pbNoFurtherProcessing (may be null) when the
// dialog consumed one. Always 0.
LRESULT MsgProcCallback(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, bool* pbNoFurtherProcessing);
// Mouse events: the game steers with the dialog only, so nothing happens here.
void OnMouseCallback(bool bLeftButtonDown, bool bRightButtonDown, bool bMiddleButtonDown, bool bSideButton1Down,
                     bool bSideButton2Down, int32_t nMouseWheelDelta, int32_t xPos, int32_t yPos);
// Forwards (event, control id) to CGame::OnGUIEvent.
void OnGUIEventCallback(int32_t nEvent, int32_t nControlID);

// Text and caption of the quit prompt.
constexpr const char* kQuitPromptText = "Kugelsturm beenden?";
constexpr const char* kQuitPromptCaption = "Kugelsturm";
