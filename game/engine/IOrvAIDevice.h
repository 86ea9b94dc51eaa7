// The game's view of the ai device: the module's own interface header.
#pragma once

#include "modules/ai/IOrvAIDevice.h"
