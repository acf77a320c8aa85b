#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

Layers, lowest first (a layer may include itself and the layers it lists):

    utils            utils
    engine           + engine
    engine/desktop   + engine/desktop
    engine/sdl       + engine/desktop, engine/sdl
    kernel           utils, engine, kernel      (world, peds and missions are one layer)
    game/campaign    + game/campaign
    game             + game                     (not engine/sdl or engine/desktop)

The SDL platform and the desktop dialogs are reached only from game/main.cpp,
which installs the platform hooks; SDL's own headers only from engine/sdl.
Programs (game/main.cpp, bench/, tests/tools/, tests/fuzz/) may include anything.

Test folders mirror the layout and follow the same rule. A header of the test
kit (tests/support/) counts as needing every layer that it, its source file and
the kit headers it includes reach, so a test may include it only when all of
those are open to the test's own layer.

    python3 scripts/check-layers.py [REPO]      # exit 1 and the offending lines
"""

import os
import re
import sys

UTILS, ENGINE, DESKTOP, SDL, KERNEL, CAMPAIGN, GAME = (
    "utils", "engine", "engine/desktop", "engine/sdl", "kernel", "game/campaign", "game")
PROGRAM = "program"

ALLOWED = {
    UTILS: {UTILS},
    ENGINE: {UTILS, ENGINE},
    DESKTOP: {UTILS, ENGINE, DESKTOP},
    SDL: {UTILS, ENGINE, DESKTOP, SDL},
    KERNEL: {UTILS, ENGINE, KERNEL},
    CAMPAIGN: {UTILS, ENGINE, KERNEL, CAMPAIGN},
    GAME: {UTILS, ENGINE, KERNEL, CAMPAIGN, GAME},
    PROGRAM: {UTILS, ENGINE, DESKTOP, SDL, KERNEL, CAMPAIGN, GAME},
}

# Third-party headers that belong to one layer.
SYSTEM_HEADERS = [(re.compile(r"^SDL3(_image)?/"), SDL)]

SOURCE_DIRS = ["utils", "engine", "kernel", "game", "bench", "tests"]
EXTENSIONS = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def layer_of_path(rel):
    """The layer of a repository path (tests/ mirrors the layout), None for the kit."""
    parts = rel.split("/")
    if parts[0] == "tests":
        if len(parts) > 1 and parts[1] == "support":
            return None
        if len(parts) > 1 and parts[1] in ("tools", "fuzz"):
            return PROGRAM
        parts = parts[1:]
    top = parts[0]
    if top == "bench":
        return PROGRAM
    if top == "utils":
        return UTILS
    if top == "engine":
        if len(parts) > 2 and parts[1] in ("sdl", "desktop"):
            return "engine/" + parts[1]
        return ENGINE
    if top == "kernel":
        return KERNEL
    if top == "game":
        if len(parts) > 2 and parts[1] == "campaign":
            return CAMPAIGN
        if parts[-1] == "main.cpp" and len(parts) == 2:
            return PROGRAM
        return GAME
    return PROGRAM


class Repo:
    def __init__(self, root):
        self.root = root
        self.includes = {}  # rel path -> [(line number, kind, name, resolved rel path or None)]
        self.support_needs = {}

    def files(self):
        for top in SOURCE_DIRS:
            base = os.path.join(self.root, top)
            for folder, dirs, names in os.walk(base):
                dirs[:] = sorted(d for d in dirs if not d.startswith("build"))
                for name in sorted(names):
                    if name.endswith(EXTENSIONS):
                        yield os.path.relpath(os.path.join(folder, name), self.root).replace(os.sep, "/")

    def resolve(self, rel, name):
        """Where a quoted include lands: beside the file, from the root, or in the test kit."""
        here = os.path.dirname(rel)
        for base in (here, "", "tests"):
            candidate = os.path.normpath(os.path.join(base, name)).replace(os.sep, "/")
            if os.path.isfile(os.path.join(self.root, candidate)):
                return candidate
        return None

    def read(self, rel):
        if rel not in self.includes:
            found = []
            with open(os.path.join(self.root, rel), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m:
                        kind, name = m.groups()
                        target = self.resolve(rel, name) if kind == '"' else None
                        found.append((number, kind, name, target))
            self.includes[rel] = found
        return self.includes[rel]

    def needs(self, rel, seen=None):
        """The layers a file of the test kit reaches, with its source file and kit headers."""
        if rel in self.support_needs:
            return self.support_needs[rel]
        seen = seen if seen is not None else set()
        if rel in seen:
            return set()
        seen.add(rel)
        stem, _ = os.path.splitext(rel)
        members = [rel] + [stem + ext for ext in EXTENSIONS
                           if stem + ext != rel and os.path.isfile(os.path.join(self.root, stem + ext))]
        result = set()
        for member in members:
            for _, kind, name, target in self.read(member):
                result |= self.layers_of_include(member, kind, name, target, seen)
        self.support_needs[rel] = result
        return result

    def layers_of_include(self, rel, kind, name, target, seen=None):
        if kind == "<":
            return {layer for pattern, layer in SYSTEM_HEADERS if pattern.match(name)}
        if target is None:
            return set()
        layer = layer_of_path(target)
        if layer is None:
            return self.needs(target, seen)
        if layer == PROGRAM:
            return {PROGRAM}
        return {layer}


def check(root):
    repo = Repo(root)
    problems = []
    for rel in repo.files():
        layer = layer_of_path(rel)
        if layer is None or layer == PROGRAM:
            continue
        allowed = ALLOWED[layer]
        for number, kind, name, target in repo.read(rel):
            needed = repo.layers_of_include(rel, kind, name, target)
            above = sorted(needed - allowed)
            if above:
                shown = f"<{name}>" if kind == "<" else f'"{name}"'
                problems.append(f"{rel}:{number}: #include {shown} reaches {', '.join(above)}"
                                f" from layer {layer}")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check(os.path.abspath(root))
    for line in problems:
        print(line)
    if problems:
        print(f"check-layers: {len(problems)} include(s) above their layer", file=sys.stderr)
        return 1
    print("check-layers: every include stays within its layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
