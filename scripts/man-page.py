#!/usr/bin/env python3
"""Completes a manual page from its source in app/linux/man/ and writes it with a gzip'd copy:

    man-page.py SOURCE OUTPUT [PROGRAM]

The line `.\\" --help's options` in SOURCE (a roff comment, which CMake's configure_file leaves
alone) becomes PROGRAM's options, one .TP entry each, as `PROGRAM --help` gives them (Qt's layout:
an option's line starts with two spaces and its names, then its text, continued on lines
indented to that text). The page's options are thus the program's own, in its own words. OUTPUT gets the page, OUTPUT.gz the same compressed as Debian wants its manual
pages (gzip -9n: the best compression, no name and no time in the header)."""

import gzip
import re
import subprocess
import sys

OPTIONS_LINE = '.\\" --help\'s options'


def options_of(program):
    """[(names, value, text)] of `program --help`: names like ["-o", "--output"], value like
    "PATH" or None."""
    help_text = subprocess.run([program, "--help"], check=True, capture_output=True,
                               text=True).stdout
    options = []
    in_options = False
    for line in help_text.splitlines():
        if line == "Options:":
            in_options = True
        elif not line.strip():
            in_options = False
        elif in_options and re.match(r"  -", line):
            match = re.fullmatch(r"  (\S.*?)(?: <(\S+)>)?  +(\S.*)", line)
            if not match:
                sys.exit(f"man-page: cannot read the option line {line!r} of {program} --help")
            names, value, text = match.groups()
            options.append(([name.strip() for name in names.split(",")], value, text))
        elif in_options and line.startswith("   ") and options:
            names, value, text = options[-1]
            options[-1] = (names, value, text + " " + line.strip())
        elif in_options:
            sys.exit(f"man-page: cannot read the line {line!r} of {program} --help")
    if not options:
        sys.exit(f"man-page: {program} --help lists no options")
    return options


def roff_text(text):
    """Text as roff reads it: backslashes kept, and the dashes that lead option names written as
    minus signs, so that what a reader copies from the page can be typed."""
    text = text.replace("\\", "\\e")
    text = re.sub(r"(?<![\w-])(--?)(?=[a-z])", lambda dashes: "\\-" * len(dashes[1]), text)
    return "\\&" + text if text.startswith((".", "'")) else text


def option_entries(program):
    lines = []
    for names, value, text in options_of(program):
        tag = ", ".join(f"\\fB{roff_text(name)}\\fR" for name in names)
        if value:
            tag += f" \\fI{value}\\fR"
        # A tag narrower than the indent would have its text beside it: the text goes below.
        width = len(", ".join(names)) + (len(value) + 1 if value else 0)
        lines += [".TP", tag] + ([".br"] if width < 7 else []) + [roff_text(text)]
    return lines


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: man-page.py SOURCE OUTPUT [PROGRAM]")
    source, output = sys.argv[1], sys.argv[2]
    program = sys.argv[3] if len(sys.argv) == 4 else None
    lines = open(source, encoding="ascii").read().splitlines()
    if (OPTIONS_LINE in lines) != (program is not None):
        sys.exit(f"man-page: {source} needs a program to ask for its options when, and only when,"
                 f" it has the line {OPTIONS_LINE}")
    if program is not None:
        at = lines.index(OPTIONS_LINE)
        lines[at:at + 1] = option_entries(program)
    page = ("\n".join(lines) + "\n").encode("ascii")
    with open(output, "wb") as file:
        file.write(page)
    with open(output + ".gz", "wb") as file:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=file, mtime=0) as packed:
            packed.write(page)


if __name__ == "__main__":
    main()
