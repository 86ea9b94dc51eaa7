// The ball world's emergency switch: collision testing is turned off by itself when the
// collision test has made the game unusable. It trips when the frame rate is below 3 per
// second, the last frame took more than 4.5 s, and the collision pass of that frame took at
// least 1 s of it: a frame that was long for another reason (the process was stopped, the
// machine suspended, the window dragged) leaves the mode alone.
#pragma once

namespace game {

// Frame rate below which the switch may trip, in frames per second.
inline constexpr float kEmergencyMaxFps = 3.0f;
// Frame time above which the switch may trip, in seconds.
inline constexpr float kEmergencyMinFrameSeconds = 4.5f;
// Time the collision pass must have taken of that frame, in seconds.
inline constexpr float kEmergencyMinPassSeconds = 1.0f;

// fFps: the graphics device's frame rate; fFrameSeconds: the time since the previous frame;
// fPassSeconds: the collision pass's time within it (not a number: unknown, never trips).
bool EmergencySwitchTrips(float fFps, float fFrameSeconds, float fPassSeconds);

}  // namespace game
