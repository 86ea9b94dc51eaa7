// IOrvTextureManager: textures of one device (the graphics device's or the unit device's).
// Owned by its device; valid while the device exists.
#pragma once
#include <cstdint>

class IOrvTextureManager {
 public:
  virtual ~IOrvTextureManager() = default;

  // Loads an image file (narrow name, as given) -> texture id >= 0, negative on failure.
  // The game always passes the fixed values (0, 1.0, 0, 1, 0, 0.0, 0.0, 1) after the name;
  // their meaning is the manager's.
  virtual int32_t LoadTexture(const char* pszFileName, uint32_t nColourKey, float fScale, uint32_t nMipLevels,
                              uint32_t nFilter, uint32_t nFlags, float fPivotX, float fPivotY, uint32_t nPool) = 0;
  // Frees every texture; ids handed out before are invalid afterwards. Called on device loss.
  virtual void ReleaseTextures() = 0;
};
