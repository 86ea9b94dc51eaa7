// The game's view of the audio device: the module's own interface header.
#pragma once

#include "modules/audio/IOrvDADevice.h"
