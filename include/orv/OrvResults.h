// Result codes of the engine modules' own operations (Orv_AI, Orv_DI, Orv_DA and their factory
// and release exports). Small non-negative numbers; each operation's comment in its interface
// header says which of them it returns. The stand-ins of the outside modules (Orv_DX, KvDev,
// Orv_GEN, Orv_PH, Orv_WSN) return HRESULTs instead (S_OK, E_POINTER, ... in OrvWinTypes.h).
#pragma once
#include <cstdint>

constexpr int32_t ORV_OK = 0;              // success
constexpr int32_t ORV_FAILED = 2;          // refused or failed; the module's log says why
constexpr int32_t ORV_UNSUPPORTED = 7;     // a kind the module does not handle: a sound file's
                                           // format (audio), a device kind (input)
constexpr int32_t ORV_OUT_OF_MEMORY = 12;  // memory ran out; nothing was changed
constexpr int32_t ORV_NOT_FOUND = 13;      // the named file does not exist or cannot be opened
