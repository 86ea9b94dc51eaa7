/*
 * Trips only when all three limits hold together; a NaN argument fails its comparison.
 */
#include "game/EmergencySwitch.h"

namespace game {

bool EmergencySwitchTrips(float fFps, float fFrameSeconds, float fPassSeconds) {
  return fFps < kEmergencyMaxFps && fFrameSeconds > kEmergencyMinFrameSeconds &&
         fPassSeconds >= kEmergencyMinPassSeconds;
}

}  // namespace game
