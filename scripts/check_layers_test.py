#!/usr/bin/env python3
"""Cases for check-layers.py: small trees with one include each, allowed or not."""

import importlib.util
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("check_layers", os.path.join(HERE, "check-layers.py"))
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)

# Headers every case may point at.
HEADERS = [
    "utils/log.h", "engine/system.h", "engine/desktop/dialogs.h", "engine/sdl/system_sdl.h",
    "kernel/world/map.h", "kernel/peds/ped.h", "game/campaign/agents.h", "game/app.h",
    "tests/support/temp_dir.h", "tests/support/fake_system.h", "tests/support/fake_system.cpp",
    "tests/support/writer.h", "tests/support/writer.cpp", "tests/engine/sdl/sdl_fixture.h",
]
KIT_INCLUDES = {
    "tests/support/fake_system.h": '#include "engine/system.h"\n',
    # A kit header that reaches the engine only through its source file.
    "tests/support/writer.cpp": '#include "support/writer.h"\n#include "engine/system.h"\n',
}

CASES = [
    # (file, include line, allowed)
    ("utils/file.cpp", '#include "utils/log.h"', True),
    ("utils/file.cpp", '#include "engine/system.h"', False),
    ("engine/font.cpp", '#include "utils/log.h"', True),
    ("engine/font.cpp", '#include "engine/desktop/dialogs.h"', False),
    ("engine/font.cpp", "#include <SDL3/SDL.h>", False),
    ("engine/desktop/menus.cpp", '#include "engine/sdl/system_sdl.h"', False),
    ("engine/sdl/platform.cpp", '#include "engine/desktop/dialogs.h"', True),
    ("engine/sdl/platform.cpp", "#include <SDL3/SDL.h>", True),
    ("kernel/world/map.cpp", '#include "kernel/peds/ped.h"', True),
    ("kernel/peds/ped.cpp", '#include "engine/system.h"', True),
    ("kernel/peds/ped.cpp", '#include "engine/sdl/system_sdl.h"', False),
    ("kernel/missions/mission.cpp", '#include "game/campaign/agents.h"', False),
    ("game/campaign/agents.cpp", '#include "kernel/world/map.h"', True),
    ("game/campaign/agents.cpp", '#include "game/app.h"', False),
    ("game/app.cpp", '#include "game/campaign/agents.h"', True),
    ("game/app.cpp", '#include "engine/desktop/dialogs.h"', False),
    ("game/main.cpp", '#include "engine/sdl/system_sdl.h"', True),
    ("tests/utils/log_test.cpp", '#include "support/temp_dir.h"', True),
    ("tests/utils/log_test.cpp", '#include "support/fake_system.h"', False),
    ("tests/utils/log_test.cpp", '#include "support/writer.h"', False),
    ("tests/engine/font_test.cpp", '#include "support/writer.h"', True),
    ("tests/engine/font_test.cpp", '#include "engine/sdl/system_sdl.h"', False),
    ("tests/engine/sdl/system_test.cpp", '#include "sdl_fixture.h"', True),
    ("tests/kernel/world/map_test.cpp", '#include "kernel/peds/ped.h"', True),
    ("tests/kernel/world/map_test.cpp", '#include "game/app.h"', False),
    ("tests/fuzz/any_fuzz.cpp", '#include "engine/sdl/system_sdl.h"', True),
    ("bench/any_bench.cpp", '#include "engine/sdl/system_sdl.h"', True),
]


class CheckLayersTest(unittest.TestCase):
    def test_includes_above_the_layer_are_listed_with_their_line(self):
        for path, line, allowed in CASES:
            with self.subTest(file=path, include=line), tempfile.TemporaryDirectory() as root:
                for header in HEADERS:
                    os.makedirs(os.path.dirname(os.path.join(root, header)), exist_ok=True)
                    with open(os.path.join(root, header), "w") as f:
                        f.write(KIT_INCLUDES.get(header, "#pragma once\n"))
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write("// a file\n" + line + "\n")
                problems = check_layers.check(root)
                if allowed:
                    self.assertEqual(problems, [])
                else:
                    self.assertEqual(len(problems), 1, problems)
                    self.assertTrue(problems[0].startswith(path + ":2: "), problems[0])

    def test_the_repository_keeps_its_layers(self):
        self.assertEqual(check_layers.check(os.path.join(HERE, "..")), [])


if __name__ == "__main__":
    sys.exit(unittest.main())
