#!/usr/bin/env python3
"""The rooms of the source as the developer's guide's "Layout" has them: no room includes a header
of a room above it, the rooms without Qt include no Qt header, and the benchmarks and the fuzz
targets reach the run through session/, never through the programs in app/.

    rooms_test.py SOURCE_FOLDER
"""
import os
import re
import sys

CHECK = "rooms"

# From the bottom up, as the guide lists them; rooms of one level use neither of each other.
LEVELS = [["files"], ["export"], ["figures"], ["dicom_text"], ["waveform"], ["plot"],
          ["report", "archive"], ["session"], ["window"], ["app"]]
LEVEL = {room: k for k, rooms in enumerate(LEVELS) for room in rooms}
WITHOUT_QT = ["files", "export", "figures", "dicom_text", "waveform", "archive", "session"]
# Outside the layers: they may use any room but the programs.
NOT_FOR_PROGRAMS = ["bench", "fuzz"]

OWN_INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.MULTILINE)
QT_INCLUDE = re.compile(r"^\s*#\s*include\s+<(Q[A-Za-z]+|qcustomplot\.h)>", re.MULTILINE)


def sources(folder):
    for parent, _, names in os.walk(folder):
        for name in sorted(names):
            if name.endswith((".h", ".cpp", ".h.in")):
                yield os.path.join(parent, name)


def main():
    root = sys.argv[1]
    failures = []
    for room in list(LEVEL) + NOT_FOR_PROGRAMS:
        for path in sources(os.path.join(root, room)):
            with open(path, encoding="utf-8", errors="replace") as file:
                text = file.read()
            shown = os.path.relpath(path, root)
            for used in OWN_INCLUDE.findall(text):
                if room in LEVEL and used in LEVEL and used != room and \
                        LEVEL[used] >= LEVEL[room]:
                    failures.append(f"{shown} includes {used}/, which is not below {room}/")
                if room in NOT_FOR_PROGRAMS and used == "app":
                    failures.append(f"{shown} includes app/: the run is in session/")
            if room in WITHOUT_QT:
                for header in QT_INCLUDE.findall(text):
                    failures.append(f"{shown} includes <{header}>, and {room}/ is without Qt")
    for failure in failures:
        print(f"{CHECK}: FAIL: {failure}", file=sys.stderr)
    if failures:
        print(f"{CHECK}: {len(failures)} check(s) failed")
        return 1
    print(f"{CHECK}: PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
