// Values that the game, its dialog and its unit model share: collision modes, dialog control
// ids, and the unit messages and states that the tree unit understands.
#pragma once
#include <cstdint>

// The collision modes and their radio buttons.
#include "game/collision/Modes.h"

// The other controls of the game's dialog.
constexpr int32_t IDC_BALL_COUNT = 10030;     // slider: number of active balls
constexpr int32_t IDC_BALLS_VISIBLE = 10040;  // check box

// Unit messages and states.
constexpr int32_t UNIT_MSG_STATE = 9001;      // first parameter: a UNIT_STATE_* value
constexpr int32_t UNIT_STATE_SHOW = 10003;    // plays the action "SHOW"
constexpr int32_t UNIT_STATE_DROP = 10006;    // plays the action "DROP"
constexpr int32_t UNIT_MSG_POSITION = 10000;  // first parameter x, second y, whole pixels
