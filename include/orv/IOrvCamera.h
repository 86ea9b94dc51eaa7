// IOrvCamera: the graphics device's view of the world. Owned by the graphics device.
#pragma once

#include "orv/OrvEngineTypes.h"

class IOrvCamera {
 public:
  virtual ~IOrvCamera() = default;

  // Advances the camera by fElapsedTime seconds; called once per frame.
  virtual void UpdateCamera(float fElapsedTime) = 0;
  // The current view, owned by the camera (never null); handed on to the unit device.
  virtual const OrvViewState* GetViewState() = 0;
};
