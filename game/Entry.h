// The program's entry: opens "RDC Test.html", creates the game, binds the modules and runs the
// graphics device's main loop. Only the instance is used. Returns 0 in every case.
#pragma once

#include "orv/OrvWinTypes.h"

int OrvGameMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, char* pszCmdLine, int nCmdShow);
