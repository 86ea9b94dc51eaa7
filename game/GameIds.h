// Values that the game, its dialog and its unit model share: collision modes, dialog control
// ids, and the unit messages and states that the tree unit understands.
#pragma once
#include <cstdint>

// Collision test of the ball world, chosen in the dialog.
constexpr int32_t COLLISION_BRUTE_FORCE = 0;  // every pair of balls is tested
constexpr int32_t COLLISION_RDC = 1;          // recursive dimensional clustering (the default)
constexpr int32_t COLLISION_NONE = 2;         // no collision test
constexpr int32_t COLLISION_GRID = 3;         // uniform grid: only balls in neighbouring cells

// Controls of the game's dialog.
constexpr int32_t IDC_COLLISION_GROUP = 10000;  // button group of the mode radio buttons
constexpr int32_t IDC_BRUTE_FORCE = 10010;
constexpr int32_t IDC_NO_COLLISION = 10015;
constexpr int32_t IDC_RDC = 10020;
constexpr int32_t IDC_UNIFORM_GRID = 10025;
constexpr int32_t IDC_BALL_COUNT = 10030;       // slider: number of active balls
constexpr int32_t IDC_BALLS_VISIBLE = 10040;    // check box

// Unit messages and states.
constexpr int32_t UNIT_MSG_STATE = 9001;       // first parameter: a UNIT_STATE_* value
constexpr int32_t UNIT_STATE_SHOW = 10003;     // plays the action "SHOW"
constexpr int32_t UNIT_STATE_DROP = 10006;     // plays the action "DROP"
constexpr int32_t UNIT_MSG_POSITION = 10000;   // first parameter x, second y, whole pixels
