// The graphics device's camera: a fixed 2D view in which one world unit is one pixel and
// the world's origin is the window's top-left corner.
#pragma once
#include "orv/IOrvCamera.h"

namespace modules::graphics {

class COrvCamera final : public IOrvCamera {
 public:
  // The view does not move; the elapsed time is accepted and ignored.
  void UpdateCamera(float) override {}
  // Offset (0, 0), zoom 1.0; owned by the camera.
  const OrvViewState* GetViewState() override { return &m_view; }

 private:
  OrvViewState m_view{0.0f, 0.0f, 1.0f, 0.0f};
};

}  // namespace modules::graphics
