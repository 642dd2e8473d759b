#!/usr/bin/env python3
"""Checks every include of src/ against the table of rooms in docs/rooms.md.

    check_includes.py SOURCE_DIR

Prints one line per wrong include and exits 1 when there is any; exits 2 when the table cannot
be read or names a room that includes one on its own floor or above.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SDL_FILES = {"display/sdl_backend.cpp", "display/sdl_keys.h"}


def read_table(path):
    rooms = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 3 or not cells[0].isdigit():
            continue
        allowed = {name.strip() for name in cells[2].split(",") if name.strip()}
        rooms[cells[1]] = (int(cells[0]), allowed)
    return rooms


def main():
    root = pathlib.Path(sys.argv[1])
    rooms = read_table(root / "docs" / "rooms.md")
    if not rooms:
        print("no table of rooms in docs/rooms.md")
        return 2
    for room, (floor, allowed) in rooms.items():
        for other in allowed:
            if other not in rooms or rooms[other][0] >= floor:
                print(f"docs/rooms.md: {room} (floor {floor}) may not include {other}")
                return 2
    faults = []
    src = root / "src"
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        relative = path.relative_to(src).as_posix()
        room = relative.split("/")[0]
        if room not in rooms:
            faults.append(f"src/{relative}: the room {room} is not in docs/rooms.md")
            continue
        allowed = rooms[room][1] | {room}
        lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, name = match.groups()
            if kind == "<" and name.split("/")[0].startswith("SDL"):
                if relative not in SDL_FILES:
                    faults.append(f"src/{relative}:{number}: includes {name}; SDL stays in "
                                  "display/sdl_backend.cpp")
                continue
            if kind != '"':
                continue
            target = name.split("/")[0]
            if "/" not in name or target not in rooms:
                faults.append(f"src/{relative}:{number}: includes \"{name}\", which is in no room")
            elif target not in allowed:
                faults.append(f"src/{relative}:{number}: {room} (floor {rooms[room][0]}) "
                              f"includes \"{name}\" of {target} (floor {rooms[target][0]})")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
