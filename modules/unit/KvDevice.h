// CKvDevice: the unit device of KvDev.dll over the SDL renderer of the graphics device.
//
// Frame contract (how the game's frame meets SDL's single back buffer):
//  - DrawSprite only collects sprites (see KvSpriteRenderer.h).
//  - UpdateUnits is the unit device's last call inside the graphics device's frame bracket
//    (BeginFrame .. EndFrame): it advances the unit animations by the elapsed time, then
//    draws every unit and after them every collected sprite, one draw call per texture.
//  - RenderUnits comes after the frame was presented: it draws only sprites collected since
//    the last UpdateUnits (normally none) and records the frame's figures in the caller's
//    render state record.
//  - SendUnitMessage delivers at once: the prototype's handler runs before it returns.
//  - TickUnit counts game frames for the unit's current action; the animation itself
//    advances with time in UpdateUnits, so its speed does not depend on the frame rate.
//  - OnDeviceLost frees the textures and the units (the game builds both again after the
//    reset); prototypes stay, and their sprite sheets are made again when next drawn.
//  - Release frees units, prototypes and textures and forgets the renderer; it may be
//    called any number of times, and Init makes the device usable again.
// Unit handles start at 1 and are never reused by one device; 0, -1 and stale handles are
// ignored by every operation.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orv/IKvDevice.h"
#include "modules/unit/KvSpriteRenderer.h"
#include "modules/unit/KvTextureManager.h"
#include "modules/unit/KvoFormat.h"

namespace modules::unit {

// What RenderUnits writes into the game's KvRenderState record.
struct KvRenderStateData {
  uint32_t m_nMagic;            // kRenderStateMagic once written
  uint32_t m_nFrames;           // RenderUnits calls so far
  uint32_t m_nSpritesDrawn;     // sprites drawn in the last frame
  uint32_t m_nSpriteDrawCalls;  // draw calls that drew them
  uint32_t m_nUnitsDrawn;       // units drawn in the last frame
};
constexpr uint32_t kRenderStateMagic = 0x5453564Bu;  // "KVST"
static_assert(sizeof(KvRenderStateData) <= sizeof(KvRenderState));

class CKvDevice final : public IKvDevice {
 public:
  CKvDevice();
  ~CKvDevice() override;
  CKvDevice(const CKvDevice&) = delete;
  CKvDevice& operator=(const CKvDevice&) = delete;

  HRESULT Init() override;
  HRESULT Release() override;
  int32_t LoadPrototype(KvPrototype* pPrototype, const char* pszFileName, LPKVUNITEVENTHANDLER pHandler) override;
  HRESULT SetGraphicsDevice(void* pNativeDevice) override;
  void RenderUnits(const double* pfTime, const float* pfElapsedTime, KvRenderState* pState, int32_t nPasses) override;
  void UpdateUnits(const int32_t* pnUnit, const double* pfTime, const float* pfElapsedTime, int32_t nFlags,
                   const OrvViewState* pView) override;
  HRESULT OnDeviceReset(int32_t nFlags, const OrvViewState* pView) override;
  void OnDeviceLost() override;
  void ReleaseUnits() override;
  int32_t CreateUnit(int32_t* pnUnit, const KvPrototype* pPrototype) override;
  void SetUnitPosition(const int32_t* pnUnit, const CVector3D* pPosition) override;
  void PlayAction(const int32_t* pnUnit, int32_t* pnFlags, const char* pszAction) override;
  void PlaceUnit(int32_t nUnit, const CVector3D* pPosition) override;
  void TickUnit(const int32_t* pnUnit, int32_t nTicks) override;
  void SendUnitMessage(int32_t nUnit, int32_t nSender, int32_t nMessage, int32_t nParam1, int32_t nParam2) override;
  IOrvTextureManager* GetTextureManager() override { return &m_TextureManager; }
  IKvSpriteRenderer* GetSpriteRenderer() override { return &m_SpriteRenderer; }

  // PlayAction option bit: repeat the action even if its prototype says "hold".
  static constexpr int32_t kActionLoop = 1;

  // What a unit shows, for inspection.
  struct UnitView {
    float x, y, z;
    std::string action;  // empty before the first PlayAction
    int32_t frame;       // sheet frame shown now
    int64_t ticks;       // TickUnit ticks since the action started
  };
  bool GetUnitView(int32_t nUnit, UnitView* pView) const;
  size_t UnitCount() const { return m_Units.size(); }
  size_t PrototypeCount() const { return m_Prototypes.size(); }
  size_t TextureCount() const { return m_TextureManager.Count(); }
  // Figures of the last draw in UpdateUnits / RenderUnits.
  int32_t LastSpriteDrawCalls() const { return m_nLastSpriteDrawCalls; }
  size_t LastSpritesDrawn() const { return m_nLastSpritesDrawn; }
  int32_t LastUnitsDrawn() const { return m_nLastUnitsDrawn; }

 private:
  struct Prototype {
    std::string strFile;  // the .kvo file as resolved
    KvoDescription desc;
    SDL_Surface* pSheetImage = nullptr;  // owned; the source of pSheet
    SDL_Texture* pSheet = nullptr;       // owned; made for the current renderer on demand
    int32_t nColumns = 1;
    LPKVUNITEVENTHANDLER pHandler = nullptr;
  };
  struct Unit {
    int32_t nId;
    size_t nPrototype;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int32_t nAction = -1;      // index into the prototype's actions; -1 none yet
    double fActionTime = 0.0;  // seconds into the action
    int64_t nTicks = 0;
    bool bLoop = false;
  };
  // The layout of the game's KvPrototype record as this device writes it.
  struct PrototypeRecord {
    uint32_t nMagic;
    uint32_t nDevice;      // m_nSerial of the device that wrote it
    uint32_t nGeneration;  // m_nGeneration when written; Release makes old records stale
    uint32_t nIndex;       // into m_Prototypes
  };

  Unit* FindUnit(int32_t nUnit);
  const Unit* FindUnit(int32_t nUnit) const;
  int32_t CurrentFrame(const Unit& unit) const;
  void AdvanceUnit(Unit& unit, double fSeconds);
  void DrawUnits();
  void ReleaseSheetTextures();
  void ReleasePrototypes();
  static void WriteInvalidRecord(KvPrototype* pPrototype);

  CKvTextureManager m_TextureManager;
  CKvSpriteRenderer m_SpriteRenderer;
  SDL_Renderer* m_pRenderer = nullptr;
  std::vector<Prototype> m_Prototypes;
  std::vector<Unit> m_Units;
  int32_t m_nNextUnit = 1;
  uint32_t m_nSerial;
  uint32_t m_nGeneration = 1;
  OrvViewState m_View{0.0f, 0.0f, 1.0f, 0.0f};
  int32_t m_nLastSpriteDrawCalls = 0;
  size_t m_nLastSpritesDrawn = 0;
  int32_t m_nLastUnitsDrawn = 0;
};

}  // namespace modules::unit
