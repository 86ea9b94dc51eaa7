// CGame: the game singleton. Adds to CEngineApp the game's resources (texture ids, dialog,
// tree unit, fonts), the collision mode chosen in the dialog and the ball world (owned).
// Created on first use by GetInstance; destroyed at program exit (ball world, then Shutdown).
// Everything runs on the main thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "game/EngineApp.h"
#include "game/GameIds.h"
#include "orv/OrvEngineTypes.h"

class CBallWorld;
class CLab;
class CPartPool;

class CGame : public CEngineApp {
 public:
  // The one instance, constructed on the first call; never null.
  static CGame* GetInstance();

  CGame();
  ~CGame();

  // Builds the game state: dialog, unit device, textures, tree unit, ball world. False when
  // the unit device's initialisation failed (then no textures, tree or ball world).
  bool Init();
  // Builds the control dialog (when there is a dialog manager; with or without its skin) and
  // shows the mouse cursor.
  void SetupUI();
  // Answers a change of dialog control nControlID; nEvent is not used.
  void OnGUIEvent(int32_t nEvent, int32_t nControlID);
  // Switches to collision mode nMode (a row of the mode table; any other value is ignored) as
  // the user would: its radio button is selected and answered; without a dialog manager the
  // mode is set directly.
  void SelectCollisionMode(int32_t nMode);
  // One frame's game work between BeginFrame and FinishFrame; times in seconds.
  void FrameMove(const double* pfTime, const float* pfElapsedTime);
  // Lets the unit device render.
  void Render(const double* pfTime, const float* pfElapsedTime);
  // Deletes the ball world and frees the device-bound textures; true.
  bool OnLostDevice();
  // Releases the devices at device destruction (fields are left as they are).
  void OnDestroyDevice();

  int32_t m_nBallTexture;      // graphics texture manager id; negative: not loaded
  int32_t m_nUnitBallTexture;  // unit texture manager id; negative: not loaded
  int32_t m_nDialog;
  KvPrototype m_TreePrototype;
  int32_t m_nTreeUnit;
  int32_t m_nSmallFont;  // font of height 12 (index 0)
  int32_t m_nLargeFont;  // font of height 20 (index 1)
  KvRenderState m_UnitRenderState;
  int32_t m_nCollisionMode;  // COLLISION_*; COLLISION_RDC at start
  CBallWorld* m_pBallWorld;  // owned; null while no game is initialised
  // The threads that run the ball world's passes beside the drawing (owned; made by the first
  // initialisation, null if it could not be allocated).
  std::unique_ptr<CPartPool> m_pPassPool;
  // The lab's keys and views over the ball world (owned; null if it could not be allocated).
  std::unique_ptr<CLab> m_pLab;
  bool m_bPlainDialog;  // the dialog skin did not load: plain controls
  // Names the media that the last initialisation could not load ("" when all loaded); drawn
  // at the bottom left of every frame.
  std::string m_strMediaNotice;

 private:
  // Makes m_strMediaNotice from the dialog skin (m_bPlainDialog), the ball image and the tree
  // model, and writes it to the event log (stderr while the log is not open).
  void ReportMissingMedia(bool bBallImage, bool bTree);
};

// Runs CGame::Init and takes the back-buffer size as the window size; true.
bool InitGame();

// The tree prototype's unit event handler: places the unit on UNIT_MSG_POSITION, plays
// "SHOW"/"DROP" on UNIT_MSG_STATE; always 1.
int32_t OnUnitEvent(int32_t nUnit, int32_t nIgnored, int32_t nMessage, int32_t nParam1, int32_t nParam2);
