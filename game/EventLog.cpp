/*
 * Defines the program-wide event log; entries are dropped until it is opened.
 */
#include "game/EventLog.h"

CEventLogger g_EventLog;
