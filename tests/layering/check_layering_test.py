#!/usr/bin/env python3
"""Runs scripts/check-layering on small trees, one per case, and checks its verdict."""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layering")

# (including file, include line, wrong?)
CASES = [
    ("modules/ai/OrvAI.cpp", '#include "orv/IOrvAIDevice.h"', False),
    ("modules/ai/OrvAI.cpp", '#include "modules/common/ModuleLog.h"', False),
    ("modules/ai/OrvAI.cpp", '#include "platform/Module.h"', False),
    ("modules/ai/OrvAI.cpp", '#include "modules/input/OrvDI.h"', True),
    ("modules/audio/OrvDA.cpp", '#include "game/Game.h"', True),
    ("modules/common/ModuleLog.cpp", '#include "modules/ai/OrvAI.h"', True),
    ("platform/Window.cpp", '#include "foundation/Check.h"', True),
    ("platform/Window.cpp", '#include "modules/graphics/DXDevice.h"', True),
    ("platform/Window.cpp", '#include <orv/OrvWinTypes.h>', False),
    ("foundation/Check.cpp", '#include "platform/MessageBox.h"', False),
    ("foundation/Check.cpp", '#include "game/Game.h"', True),
    ("game/Game.cpp", '#include "modules/ai/OrvAI.h"', True),
    ("game/Game.cpp", '#include "game/collision/RDC.h"', False),
    ("game/collision/RDC.cpp", '#include "game/Game.h"', True),
    ("game/collision/RDC.cpp", '#include "game/GameIds.h"', True),
    ("game/collision/Modes.cpp", '#include "game/Game.h"', True),  # nothing in the core knows CGame
    ("game/BallWorld.cpp", '#include "game/Game.h"', False),
    ("include/orv/IOrvAIDevice.h", '#include "platform/Module.h"', True),
    ("include/orv/IOrvAIDevice.h", '#include "orv/OrvResults.h"', False),
    ("examples/sound/main.cpp", '#include <orv/IOrvDADevice.h>', False),
    ("examples/sound/main.cpp", '#include "platform/Module.h"', True),
    ("tests/ai/DeviceTest.cpp", '#include "modules/ai/OrvAI.h"', False),
    ("modules/ai/OrvAI.cpp", '#include <vector>', False),
    ("broadphase/UniformGrid.cpp", '#include "broadphase/Circles.h"', False),
    ("broadphase/UniformGrid.cpp", '#include "orv/BroadPhase.h"', False),
    ("broadphase/UniformGrid.cpp", '#include "game/collision/GameObjects.h"', True),
    ("broadphase/UniformGrid.cpp", '#include "foundation/Check.h"', True),
    ("game/collision/UniformGrid.cpp", '#include "broadphase/PairKernel.h"', False),
    ("modules/ai/OrvAI.cpp", '#include "broadphase/Circles.h"', True),
]


def run(tree_file, include):
    with tempfile.TemporaryDirectory() as root:
        path = os.path.join(root, tree_file)
        os.makedirs(os.path.dirname(path))
        with open(path, "w") as f:
            f.write("// fixture\n" + include + "\n")
        result = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
        return result.returncode, result.stdout


def main():
    failures = 0
    for tree_file, include, wrong in CASES:
        status, output = run(tree_file, include)
        expected_status = 1 if wrong else 0
        if status != expected_status or (wrong and f"{tree_file}:2:" not in output):
            print(f"FAIL {tree_file} with {include}: status {status}, expected {expected_status}\n{output}")
            failures += 1
    # The repository itself follows the layers.
    result = subprocess.run([sys.executable, CHECKER], capture_output=True, text=True)
    if result.returncode != 0:
        print("FAIL the repository:\n" + result.stdout)
        failures += 1
    print(f"{len(CASES) + 1 - failures} of {len(CASES) + 1} layering cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
