#!/usr/bin/env python3
"""Fails when a source file under src/ includes a module that its layer may
not use: one above it, or one beside it that the layering keeps apart.

Each module names the modules directly below it that it builds on; it may
include those and, through them, everything they may include. A module is a
folder under src/ (the deepest listed folder holding the file); src/main.cpp
is the program. Includes in angle brackets are not ours and are not checked.

    python3 scripts/check-layers.py [SOURCE-ROOT]

Prints one line per include that breaks the layering and exits 1, or exits 0
quietly.
"""

import os
import re
import sys

# Lowest first. Each module lists the modules right below it.
LAYERS = {
    "core": [],
    "json": ["core"],
    "text": ["core"],
    "url": ["text"],
    "net": ["url"],
    "domain/records": ["json", "url"],
    "domain": ["domain/records"],
    "capture": ["domain"],
    "crypto": ["json", "text"],
    "store": ["crypto"],
    "vault": ["domain", "store"],
    "ai": ["domain/records", "net"],
    "sync": ["vault", "net"],
    "cloud": ["sync"],
    "http": ["json", "url"],
    "commands": ["capture", "vault", "ai", "cloud"],
    "lib/wiping_heap": ["core"],
    "lib": ["commands", "http"],
    "main": ["lib"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")


def allowed_below(module, memo={}):
    """Every module that `module` may include, itself excluded."""
    if module not in memo:
        found = set()
        for lower in LAYERS[module]:
            found.add(lower)
            found |= allowed_below(lower)
        memo[module] = found
    return memo[module]


def module_of(path):
    """The module of a path relative to src/ ("domain/records/ids.h"), or
    None when no listed module holds it."""
    if path == "main.cpp":
        return "main"
    best = None
    for module in LAYERS:
        if path.startswith(module + "/") and (best is None or len(module) > len(best)):
            best = module
    return best


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    src = os.path.join(root, "src")
    problems = []
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(SOURCE_ENDINGS):
                continue
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            here = module_of(rel)
            if here is None:
                problems.append(f"src/{rel}: the file lies in no module of the layer list")
                continue
            with open(full, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = module_of(m.group(1))
                    if target is None:
                        problems.append(f"src/{rel}:{number}: includes \"{m.group(1)}\", which lies in no module")
                    elif target != here and target not in allowed_below(here):
                        problems.append(
                            f"src/{rel}:{number}: {here} may not include {target} (\"{m.group(1)}\")")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
