// Kugelsturm: the program. The devices are released when the game singleton is destroyed at
// exit, after main has returned.
#include "game/Entry.h"

namespace {
// Stands for the program's instance handle, which nothing here dereferences.
char g_programInstance;
}  // namespace

int main(int /*argc*/, char** /*argv*/) { return OrvGameMain(&g_programInstance, nullptr, nullptr, 1); }
