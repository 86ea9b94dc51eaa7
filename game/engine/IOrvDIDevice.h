// The game's view of the input device: the module's own interface header.
#pragma once

#include "modules/input/IOrvDIDevice.h"
