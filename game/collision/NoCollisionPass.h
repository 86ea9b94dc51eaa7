// CNoCollisionPass: the mode without a collision test. Tests nothing, counts nothing, never
// refuses.
#pragma once
#include "game/collision/Pass.h"

class CNoCollisionPass final : public IBroadPhasePass {
 public:
  bool Run(CBallArray& /*group*/, IPartRunner& /*runner*/, SPassCounts& /*counts*/) override { return true; }
};
