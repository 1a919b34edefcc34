#!/usr/bin/env python3
"""Checks that every #include "..." of our own code points down the layers.

Each top-level folder of app/ belongs to one layer; a file may include headers of its own
folder and of folders in lower layers. Folders that share a layer are independent of each
other: neither includes the other. host/ is the program above the App library.

Usage: check_layers.py [<project root>]   (exit status 1 when an include points up or sideways)
"""
import re
import sys
from pathlib import Path

# Lowest first. Why this order is what the code needs:
#   config, models, ui  - generated settings, plain data, the small widget toolkit: need nothing of ours
#   platform            - the machine's services; its dialogs are built from ui
#   utils               - clock, file names, images, timeouts; on platform's folders and log
#   net                 - the network protocols: HTTP/1.1 answers and exchanges, DNS, WebSocket
#   engine, services    - the channel stand-in; the backend client, which speaks through net
#   widgets, studio     - shared app widgets; the studio window with its web views and phone link
#   screens             - the feature screens, which embed the studio and use the widgets
#   root                - the application root that builds the first screen (app/root/, app/main.*)
#   host                - the TAMSU_Studio program around the App library
LAYERS = [
    ("config", "models", "ui"),
    ("platform",),
    ("utils",),
    ("net",),
    ("engine", "services"),
    ("widgets", "studio"),
    ("screens",),
    ("root",),
    ("host",),
]

RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
SUFFIXES = {".cpp", ".h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# Folders of app/ that hold no code: compiled-in resources.
NO_CODE = {"assets"}


def folder_of(path, root):
    """The layer folder of a file of app/ or host/ (relative to the project root)."""
    parts = path.relative_to(root).parts
    if parts[0] == "host":
        return "host"
    if len(parts) == 2:  # app/main.cpp and its header: the entry, part of the root
        return "root"
    return parts[1]


def included_folder(include, source, root):
    """The layer folder an include names, or None for a local file (a .moc, a header beside it)."""
    first = include.split("/", 1)[0]
    if "/" in include and (root / "app" / first).is_dir():
        return first
    if (source.parent / include).exists() or include.endswith(".moc"):
        return None
    if (root / "app" / include).exists():  # a header at app/'s top (main.h)
        return "root"
    return "?"


def check(root):
    problems = []
    for top in ("app", "host"):
        for source in sorted((root / top).rglob("*")):
            if source.suffix not in SUFFIXES or not source.is_file():
                continue
            own = folder_of(source, root)
            if own in NO_CODE:
                continue
            name = source.relative_to(root)
            if own not in RANK:
                problems.append(f"{name}: the folder {own}/ has no layer in scripts/check_layers.py")
                continue
            for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                include = match.group(1)
                target = included_folder(include, source, root)
                if target is None or target == own:
                    continue
                if target not in RANK:
                    problems.append(f"{name}:{number}: includes {include}, which is in no layer")
                elif RANK[target] > RANK[own]:
                    problems.append(
                        f"{name}:{number}: {own} (layer {RANK[own]}) includes {include} "
                        f"from {target} (layer {RANK[target]}), a layer above"
                    )
                elif RANK[target] == RANK[own]:
                    problems.append(
                        f"{name}:{number}: {own} includes {include} from {target}, "
                        f"a folder of the same layer (layer {RANK[own]})"
                    )
    return problems


def main(argv):
    root = Path(argv[1] if len(argv) > 1 else Path(__file__).resolve().parent.parent)
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against the layer order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
