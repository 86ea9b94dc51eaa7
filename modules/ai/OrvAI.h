// OrvAI: the AI device behind IOrvAIDevice. Owns the module log and the path world; every
// operation from AddUnit on forwards to the world and answers neutrally when there is none
// (before Init, after Release).
#pragma once
#include "orv/IOrvAIDevice.h"
#include "modules/ai/PathWorld.h"
#include "modules/common/ModuleLog.h"

// The AI module's log: IOrvAIDevice.log in the current directory.
inline constexpr OrvModuleLogKind kOrvAILog{"IOrvAIDevice.log", "[OrvAIDevice]: "};

class OrvAI final : public IOrvAIDevice {
 public:
  // Opens (truncates) IOrvAIDevice.log in the current directory and writes its first line.
  explicit OrvAI(HMODULE instance);
  // Frees a world left behind by a caller that skipped Release; writes nothing.
  ~OrvAI() override;

  int32_t Init() override;
  void Release() override;
  int32_t Reserved(int32_t a, int32_t b, int32_t c) override;
  int32_t AddUnit(int32_t unused, const AIUnitDesc* desc) override;
  bool RemoveUnit(int32_t unit) override;
  void CreateMap(int32_t worldWidth, int32_t worldHeight, int32_t tileWidth, int32_t tileHeight) override;
  void FollowPath(int32_t unit, int32_t x, int32_t y, int32_t radius) override;
  int32_t FindPath(int32_t unit, int32_t startX, int32_t startY, int32_t targetX, int32_t targetY) override;
  int32_t GetPathLength(int32_t unit) override;
  int32_t GetPathPosition(int32_t unit) override;
  int32_t GetPathStatus(int32_t unit) override;
  int8_t GetTile(int32_t x, int32_t y) override;
  void SetTile(int32_t x, int32_t y, int8_t value) override;
  int32_t GetNextX(int32_t unit) override;
  int32_t GetNextY(int32_t unit) override;
  int32_t SetSearchMode(int32_t unit, int32_t mode) override;
  int32_t GetSearchMode(int32_t unit) override;
  int32_t GetSearchExpansions(int32_t unit) override;

 private:
  CPathUnit* Unit(int32_t unit) const { return m_pWorld ? m_pWorld->GetUnit(unit) : nullptr; }

  HMODULE m_hInstance;  // kept, not otherwise used
  COrvModuleLog m_log;
  CPathWorld* m_pWorld;
};
