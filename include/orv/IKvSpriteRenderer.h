// IKvSpriteRenderer: draws textures of the unit device's texture manager into the current
// frame. Owned by the unit device.
#pragma once
#include <cstdint>

class CVector3D;

class IKvSpriteRenderer {
 public:
  virtual ~IKvSpriteRenderer() = default;

  // Draws texture nTexture (an id of the unit device's texture manager) with its top-left
  // corner at *pPosition (world pixels; z orders sprites). pPosition may not be null; an
  // unknown or negative id draws nothing. The game passes 0, 0 for the last two values.
  virtual void DrawSprite(int32_t nTexture, const CVector3D* pPosition, uint32_t nFrame, uint32_t nFlags) = 0;
};
