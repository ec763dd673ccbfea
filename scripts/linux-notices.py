#!/usr/bin/env python3
"""Writes the licence and the third-party notices of an installed motion-export (run by
`cmake --install`):

    linux-notices.py PREFIX BINDIR MODULEDIR DOCDIR VERSION

into PREFIX/DOCDIR: COPYING, the text of the GNU GPL version 3 (the system's own,
/usr/share/common-licenses/GPL-3); NOTICES, the program's licence and, for every library the
installed programs and the figure module link directly, the Debian package it comes from, its
version and its source package; and licenses/PACKAGE.copyright, each such package's copyright file
(/usr/share/doc/PACKAGE/copyright), which holds its licence texts or names the system's copy.
When the project's source archive, motion-export-VERSION-source.tar.gz, is in DOCDIR already (the
Debian package puts it there first), NOTICES names it as this project's own source."""

import os
import shutil
import subprocess
import sys

GPL = "/usr/share/common-licenses/GPL-3"


def fail(message):
    sys.exit(f"linux-notices: {message}")


def elf_files(folder):
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        with open(path, "rb") as file:
            if file.read(4) == b"\x7fELF":
                yield path


def linked_libraries(binary):
    """The libraries `binary` names itself (DT_NEEDED), each with the path the loader finds."""
    needed = []
    for line in subprocess.run(["objdump", "-p", binary], capture_output=True, text=True,
                               check=True).stdout.splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[0] == "NEEDED":
            needed.append(fields[1])
    found = {}
    for line in subprocess.run(["ldd", binary], capture_output=True, text=True).stdout.splitlines():
        name, arrow, rest = line.strip().partition(" => ")
        if arrow and rest.startswith("/"):
            found[name] = rest.split(" (")[0]
        elif name.startswith("/"):  # the loader itself, by its path
            path = name.split(" (")[0]
            found[os.path.basename(path)] = path
    missing = [name for name in needed if name not in found]
    if missing:
        fail(f"{binary}: the loader finds no {', '.join(missing)}")
    return [found[name] for name in needed]


def owning_packages(paths):
    """The Debian package of each library path, from one query. With a merged /usr, dpkg may
    know a library under either name, or under the name its link points to."""
    names = {}
    for path in paths:
        for candidate in {path, os.path.realpath(path)}:
            names[candidate] = path
            names[candidate[4:] if candidate.startswith("/usr/") else "/usr" + candidate] = path
    result = subprocess.run(["dpkg-query", "-S"] + sorted(names), capture_output=True, text=True)
    owners = {}
    for line in result.stdout.splitlines():
        package, _, path = line.partition(": ")
        if path in names:
            owners[names[path]] = package.split(":")[0].split(",")[0].strip()
    unowned = sorted(set(paths) - set(owners))
    if unowned:
        fail("no Debian package holds " + ", ".join(unowned))
    return owners


def package_facts(package):
    fields = "${Package}\t${Version}\t${source:Package}\t${source:Version}"
    out = subprocess.run(["dpkg-query", "-W", "-f", fields, package], capture_output=True,
                         text=True, check=True).stdout
    return out.split("\t")


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    prefix, bindir, moduledir, docdir, version = sys.argv[1:]
    docs = os.path.join(prefix, docdir)
    licenses = os.path.join(docs, "licenses")
    os.makedirs(licenses, exist_ok=True)
    if not os.path.isfile(GPL):
        fail(f"{GPL} is missing (Debian: base-files)")
    shutil.copyfile(GPL, os.path.join(docs, "COPYING"))

    links = []  # (installed file, library path)
    for folder in (bindir, moduledir):
        for binary in elf_files(os.path.join(prefix, folder)):
            links += [(binary, library) for library in linked_libraries(binary)]
    owners = owning_packages({library for _, library in links})
    users = {}  # package -> the installed files that link one of its libraries
    for binary, library in links:
        users.setdefault(owners[library], set()).add(
            f"{os.path.basename(binary)}: {os.path.basename(library)}")

    lines = [
        f"motion-export {version}",
        "SPDX-License-Identifier: GPL-3.0-or-later",
        "",
        "motion-export is free software under the GNU General Public License, version 3 or (at",
        "your option) any later version; the licence's text is in COPYING beside this file.",
    ]
    source_archive = f"motion-export-{version}-source.tar.gz"
    if os.path.isfile(os.path.join(docs, source_archive)):
        lines += [
            f"This project's own source: {source_archive} beside this file, the",
            "corresponding source of these programs (the commit they were packaged from).",
        ]
    lines += [
        "",
        "The installed programs use these libraries of the system, each from a Debian package",
        "whose copyright file (its copyright holders and licence texts) is kept here as",
        "licenses/PACKAGE.copyright. Their corresponding sources are the Debian source packages",
        "named (apt-get source SOURCE=VERSION), with the patches those packages hold.",
    ]
    for package in sorted(users):
        name, package_version, source, source_version = package_facts(package)
        copyright_file = f"/usr/share/doc/{name}/copyright"
        if not os.path.isfile(copyright_file):
            fail(f"{copyright_file} is missing")
        shutil.copyfile(copyright_file, os.path.join(licenses, f"{name}.copyright"))
        lines += [
            "",
            f"{name} {package_version}",
            f"  source package: {source} {source_version}",
            f"  licence: licenses/{name}.copyright",
            "  linked by: " + "; ".join(sorted(users[package])),
        ]
    with open(os.path.join(docs, "NOTICES"), "w", encoding="utf-8") as notices:
        notices.write("\n".join(lines) + "\n")


main()
