// The game's one HTML event log, a program-wide object that exists before the entry runs.
// The entry opens it as "RDC Test.html"; until then every entry is dropped.
#pragma once

#include "foundation/EventLogger.h"

extern CEventLogger g_EventLog;
