#!/usr/bin/env python3
"""The resources Explorer shows for the Windows programs, read from the built .exe files (with
wrestool, of icoutils) and compared with what the programs say:

    version_resource_test.py CLI_EXE DESKTOP_EXE [RUNNER...]

RUNNER (wine-run.sh and the dependency prefix, say) runs CLI_EXE --version, whose version must be
the one in both programs' VERSIONINFO: FileVersion, ProductVersion and the binary file and product
versions. Each program's resource names the product, describes the program, names its file, and
gives the licence in the copyright field; each has the icon in the sizes Explorer shows,
16 to 256 pixels."""

import os
import struct
import subprocess
import sys

failures = []


def check(condition, what):
    print(("ok: " if condition else "FAIL: ") + what, file=sys.stdout if condition else sys.stderr)
    if not condition:
        failures.append(what)


def resource(exe, kind):
    """The raw data of the first resource of type `kind` in `exe`."""
    result = subprocess.run(["wrestool", "-x", "--raw", f"--type={kind}", exe],
                            capture_output=True)
    if result.returncode != 0 or not result.stdout:
        return None
    return result.stdout


def version_info(data):
    """VS_VERSIONINFO: (the fixed file info's four 32-bit version words, {string name: value})."""
    strings = {}
    fixed = None

    def node(offset):
        nonlocal fixed
        length, value_length, kind = struct.unpack_from("<HHH", data, offset)
        end = offset + length
        key_end = offset + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[offset + 6:key_end].decode("utf-16-le")
        value_start = (key_end + 2 + 3) & ~3
        if key == "VS_VERSION_INFO" and value_length:
            # VS_FIXEDFILEINFO: signature, struct version, then file MS/LS, product MS/LS.
            fixed = struct.unpack_from("<IIIIII", data, value_start)
        elif kind == 1 and value_length:  # a string: its length counts UTF-16 units
            text = data[value_start:value_start + 2 * value_length].decode("utf-16-le")
            strings[key] = text.rstrip("\0")
        children = value_start + (value_length * 2 if kind == 1 else value_length)
        children = (children + 3) & ~3
        while children < end:
            child_length = struct.unpack_from("<H", data, children)[0]
            if child_length == 0:
                break
            node(children)
            children = (children + child_length + 3) & ~3

    node(0)
    return fixed, strings


def dotted(most, least):
    return f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}"


def icon_sizes(exe):
    """The sizes in the program's first icon group (GRPICONDIR: 0 in a size byte means 256)."""
    data = resource(exe, 14)
    if data is None:
        return []
    count = struct.unpack_from("<HHH", data, 0)[2]
    sizes = []
    for index in range(count):
        width = data[6 + 14 * index]
        sizes.append(width or 256)
    return sorted(sizes)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    cli, desktop = sys.argv[1:3]
    runner = sys.argv[3:]
    said = subprocess.run(runner + [cli, "--version"], capture_output=True, text=True,
                          timeout=120).stdout.strip()
    name, _, version = said.partition(" ")
    check(name == "motion-export-cli" and version != "",
          f'motion-export-cli --version says "{said}"')
    expected_words = (version.split(".") + ["0", "0", "0", "0"])[:4]
    expected_binary = ".".join(str(int(word)) for word in expected_words)

    programs = {cli: "motion-export-cli", desktop: "motion-export"}
    for exe, program in programs.items():
        data = resource(exe, 16)
        if data is None:
            check(False, f"{program}.exe has a version resource")
            continue
        fixed, strings = version_info(data)
        check(fixed is not None and fixed[0] == 0xFEEF04BD,
              f"{program}.exe: the version resource has its fixed part")
        if fixed:
            check(dotted(fixed[2], fixed[3]) == expected_binary,
                  f"{program}.exe: file version {dotted(fixed[2], fixed[3])}, --version {version}")
            check(dotted(fixed[4], fixed[5]) == expected_binary,
                  f"{program}.exe: product version {dotted(fixed[4], fixed[5])}, --version {version}")
        for field in ("FileVersion", "ProductVersion"):
            check(strings.get(field) == version,
                  f'{program}.exe: {field} "{strings.get(field)}", --version {version}')
        check(strings.get("ProductName") == "motion-export",
              f'{program}.exe: ProductName "{strings.get("ProductName")}"')
        check(strings.get("FileDescription", "").startswith(program + ":"),
              f'{program}.exe: FileDescription "{strings.get("FileDescription")}"')
        check(strings.get("OriginalFilename") == program + ".exe" ==
              os.path.basename(exe), f'{program}.exe: OriginalFilename "{strings.get("OriginalFilename")}"')
        check("GPL-3.0-or-later" in strings.get("LegalCopyright", ""),
              f'{program}.exe: LegalCopyright "{strings.get("LegalCopyright")}"')
        sizes = icon_sizes(exe)
        check(sizes == [16, 24, 32, 48, 64, 128, 256],
              f"{program}.exe: the icon in the sizes {sizes}")

    if failures:
        sys.exit(f"{len(failures)} check(s) failed")


main()
