#!/usr/bin/env python3
"""Writes the licence and the third-party notices into the Windows package's folder:

    notices.py PACKAGE_FOLDER PREFIX VERSION TABLE

- LICENSE.txt: the program's licence, the GNU GPL version 3, from the system
  (/usr/share/common-licenses/GPL-3);
- NOTICES.txt: for the program and every component whose code the package holds (as TABLE,
  scripts/windows/dll-components.txt, names them): its version, its licence, the package's files
  that hold it, where its corresponding sources come from (the Debian source package and version,
  and the patches applied to it) and where its licence texts are;
- licenses/COMPONENT/: those texts, taken now from the dependency PREFIX's share/notices/ (what
  build-prefix.sh kept of each source package it built) or from the system's
  /usr/share/doc/PACKAGE/copyright and /usr/share/common-licenses.

Fails, naming them, on programs and DLLs in the package folder that the table does not list (a
new dependency cannot ship without its notice), on components the table names that have no
notice here, on texts that are missing, and when the package folder lacks this project's source
archive (motion-export-VERSION-source.tar.gz), which NOTICES.txt names. Text files get CR LF line endings, as Windows'
editors expect."""

import json
import os
import re
import subprocess
import sys

COMMON_LICENSES = "/usr/share/common-licenses"

# Attributions of qtbase's own third-party code that are not in our build, and why; every other
# one is compiled into the Qt DLLs we ship, or may be (and is listed).
QT_ATTRIBUTIONS_NOT_BUILT = {
    "android-native-style": "Android only",
    "android-gradle-wrapper": "Android only",
    "cocoa-platform-plugin": "macOS only",
    "qeventdispatcher_cf": "macOS only",
    "forkfd": "Unix only",
    "xcb-xinput": "X11 platform plugin only",
    "vera_font": "WebAssembly only",
    "dejayvu": "WebAssembly only",
    "pixman": "ARM NEON only",
    "VulkanMemoryAllocator": "built without Vulkan",
    "opengl-headers": "built without OpenGL",
    "opengl-es2-headers": "built without OpenGL",
    "libpsl": "built without Qt Network",
    "psl": "built without Qt Network",
    "libdbus-1-headers": "built without Qt D-Bus",
    "valgrind": "in Qt Test, which the package does not hold",
    "cycle": "in Qt Test, which the package does not hold",
    "linuxperf": "in Qt Test, which the package does not hold",
}

# qtbase folders whose code the build leaves out as a whole, whatever their entries are named.
QT_FOLDERS_NOT_BUILT = {
    "src/gui/vulkan": "built without Vulkan",
}


class NoticeError(Exception):
    pass


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            return file.read()
    except OSError as error:
        raise NoticeError(f"{path}: {error.strerror}") from None


def write_text(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\r\n") as file:
        file.write(text if text.endswith("\n") else text + "\n")


class Notices:
    def __init__(self, folder, prefix):
        self.folder = folder
        self.prefix = prefix
        self.common_licenses_copied = set()

    def keep(self, component, name, text):
        """Writes a licence text under licenses/COMPONENT/ and gives its path in the package.
        Every name ends in .txt, so that Windows opens it in an editor."""
        if not name.lower().endswith(".txt"):
            name += ".txt"
        relative = f"licenses/{component}/{name}"
        write_text(os.path.join(self.folder, relative), text)
        return relative.replace("/", "\\")

    def keep_copyright(self, component, path):
        """A Debian copyright file, and the texts of /usr/share/common-licenses it refers to
        (a Windows machine has no such folder)."""
        text = read_text(path)
        kept = [self.keep(component, "copyright.txt", text)]
        for name in sorted(set(re.findall(COMMON_LICENSES + r"/([A-Za-z0-9.+_-]+[A-Za-z0-9+])", text))):
            source = os.path.join(COMMON_LICENSES, name)
            if not os.path.isfile(source):
                continue  # a name in prose ("GPL-2 or later") that is no file
            relative = f"licenses/common-licenses/{name}.txt"
            if name not in self.common_licenses_copied:
                write_text(os.path.join(self.folder, relative), read_text(source))
                self.common_licenses_copied.add(name)
            kept.append(relative.replace("/", "\\"))
        return kept

    def prefix_package(self, package):
        """What build-prefix.sh kept of a source package it built: (source line, patches)."""
        notices = os.path.join(self.prefix, "share", "notices", package)
        source = read_text(os.path.join(notices, "source")).strip()
        patches = [line for line in read_text(os.path.join(notices, "patches")).splitlines() if line]
        return notices, source, patches


def system_package(package):
    """A Debian package of the build machine: (its version, its source package and version)."""
    result = subprocess.run(
        ["dpkg-query", "-W", "-f", "${Version}\t${source:Package} ${source:Version}", package],
        capture_output=True, text=True)
    if result.returncode != 0:
        raise NoticeError(f"the Debian package {package} is not installed")
    return result.stdout.split("\t")


# Each component: a function writing its texts and returning its entry of NOTICES.txt as
# (title, version, licence, [source lines], [licence text files]).

def program(notices, version):
    # The GPL (section 6) asks for the corresponding source to go with the programs: the package
    # carries it (scripts/source-archive.sh), and is refused without it.
    archive = f"motion-export-{version}-source.tar.gz"
    if not os.path.isfile(os.path.join(notices.folder, archive)):
        raise NoticeError(f"the source archive {archive} is not in {notices.folder}")
    return ("motion-export (both programs and the figure module)", version,
            "GPL-3.0-or-later: the GNU General Public License, version 3 or (at your option) any "
            "later version",
            [f"this project's own source, version {version}: {archive}, in this package (the "
             "git commit the programs were built from, with the build and packaging scripts)"],
            ["LICENSE.txt"])


def built_in_prefix(package, title, licence, extra_texts=()):
    def notice(notices, _version):
        folder, source, patches = notices.prefix_package(package)
        texts = notices.keep_copyright(package, os.path.join(folder, "copyright"))
        for text in extra_texts:
            texts.append(notices.keep(package, os.path.basename(text),
                                      read_text(os.path.join(folder, text))))
        version = source.split()[-1]
        sources = [f"Debian source package {source}, built for Windows by scripts/windows/build-prefix.sh"]
        sources += ["patches applied:" + ("" if patches else " none")]
        sources += ["  - " + patch for patch in patches]
        return title, version, licence, sources, texts
    return notice


def from_system(package, title, licence):
    def notice(notices, _version):
        version, source = system_package(package)
        texts = notices.keep_copyright(package, f"/usr/share/doc/{package}/copyright")
        sources = [f"Debian source package {source}, as Debian built it (package {package} {version}); "
                   "patches: Debian's, in that source package; none of ours"]
        return title, version, licence, sources, texts
    return notice


def qt_attributions(notices, _version):
    """The third-party code in qtbase's own tree, each as its qt_attribution.json describes it."""
    folder, source, patches = notices.prefix_package("qt6-base")
    attributions = os.path.join(folder, "attributions")
    if not os.path.isdir(attributions):
        raise NoticeError(f"{attributions} is missing")
    entries, texts = [], []
    for root, _dirs, files in sorted(os.walk(attributions)):
        if "qt_attribution.json" not in files:
            continue
        if os.path.relpath(root, attributions).replace(os.sep, "/") in QT_FOLDERS_NOT_BUILT:
            continue
        # Qt's files keep line breaks inside strings, which strict JSON refuses.
        described = json.loads(read_text(os.path.join(root, "qt_attribution.json")), strict=False)
        for entry in described if isinstance(described, list) else [described]:
            if entry.get("Id") in QT_ATTRIBUTIONS_NOT_BUILT:
                continue
            files_named = entry.get("LicenseFiles") or (
                [entry["LicenseFile"]] if entry.get("LicenseFile") else [])
            kept = []
            for name in files_named:
                path = os.path.normpath(os.path.join(root, name))
                target = f"{entry['Id']}/{os.path.basename(name)}"
                kept.append(notices.keep("qtbase-3rdparty", target, read_text(path)))
            texts += kept
            where = os.path.relpath(root, attributions)
            entries.append(
                f"  - {entry.get('Name', entry['Id'])} {entry.get('Version') or ''}".rstrip()
                + f" ({where}): {entry.get('LicenseId') or entry.get('License') or 'no licence named'}"
                + (f"; {entry['Copyright'].strip().splitlines()[0]}" if entry.get("Copyright") else "")
                + ("; text: " + ", ".join(kept) if kept else "; no licence text (public domain)"))
    left_out = ", ".join(f"{key} ({why})" for key, why in sorted(
        {**QT_ATTRIBUTIONS_NOT_BUILT, **QT_FOLDERS_NOT_BUILT}.items()))
    sources = [f"part of Debian source package {source} (see Qt 6 qtbase above)",
               "compiled in from qtbase's own copies (src/3rdparty and others):"] + entries + [
               "not in this build: " + left_out]
    return ("Third-party code compiled into Qt 6 qtbase", "as qtbase " + source.split()[-1],
            "each its own, below", sources, [])


COMPONENTS = {
    "motion-export": program,
    "dcmtk": built_in_prefix(
        "dcmtk", "DCMTK, the DICOM toolkit (ofstd, oflog, dcmdata, dcmnet, dcmtls; linked "
        "statically)",
        "BSD-3-Clause (OFFIS e.V.) and the BSD-style licences of its parts, as the copyright "
        "file says"),
    "openssl": built_in_prefix(
        "openssl", "OpenSSL (libssl, libcrypto; DICOM TLS to the archive; linked statically)",
        "Apache-2.0", ["LICENSE.txt"]),
    "qtbase": built_in_prefix(
        "qt6-base", "Qt 6 qtbase (Qt Core, Qt GUI, Qt Widgets, Qt Print Support, the plugins)",
        "LGPL-3.0-only (Qt is also offered under GPL-2.0-only or GPL-3.0-only); the package uses "
        "it under the LGPL-3.0, as DLLs that can be replaced",
        ["LICENSES/LGPL-3.0-only.txt", "LICENSES/GPL-2.0-only.txt", "LICENSES/GPL-3.0-only.txt"]),
    "qtbase-3rdparty": qt_attributions,
    "qcustomplot": built_in_prefix(
        "qcustomplot", "QCustomPlot, the plotting widget", "GPL-3.0-or-later"),
    "gcc-runtime": from_system(
        "gcc-mingw-w64-x86-64-posix-runtime",
        "GCC runtime libraries for MinGW-w64 (libstdc++, libgcc; also linked into every program)",
        "GPL-3.0-or-later WITH GCC-exception-3.1 (the GCC Runtime Library Exception, in the "
        "copyright file)"),
    "mingw-w64": from_system(
        "mingw-w64-x86-64-dev",
        "MinGW-w64 runtime: winpthreads (libwinpthread-1.dll) and the C runtime start-up code "
        "linked into every program and DLL",
        "winpthreads: MIT (expat) and BSD-3-Clause; runtime: ZPL-2.1 and others, as the copyright "
        "file says"),
    "zlib": from_system(
        "libz-mingw-w64-dev", "zlib (linked statically into DCMTK's reading)", "Zlib"),
}


def read_table(path):
    """The package's files and the components each holds."""
    table = {}
    for number, line in enumerate(read_text(path).splitlines(), 1):
        fields = line.split("#", 1)[0].split()
        if not fields:
            continue
        if len(fields) < 2:
            raise NoticeError(f"{path}:{number}: a file without components")
        table[fields[0].lower()] = (fields[0], fields[1:])
    return table


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    folder, prefix, version, table_path = sys.argv[1:]
    notices = Notices(folder, prefix)
    table = read_table(table_path)

    unlisted = []
    for root, _dirs, files in os.walk(folder):
        for name in files:
            relative = os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/")
            if name.lower().endswith((".dll", ".exe")) and relative.lower() not in table:
                unlisted.append(relative)
    if unlisted:
        raise NoticeError("not in " + table_path + ", so without a notice: " +
                          ", ".join(sorted(unlisted)))
    unknown = sorted({component for _, components in table.values() for component in components}
                     - set(COMPONENTS))
    if unknown:
        raise NoticeError("no notice for the component(s) " + ", ".join(unknown) +
                          f" of {table_path}: add it to scripts/windows/notices.py")

    holders = {}  # component -> files of the package that hold its code
    for name, components in table.values():
        if os.path.isfile(os.path.join(folder, name)):
            for component in components:
                holders.setdefault(component, []).append(name.replace("/", "\\"))

    write_text(os.path.join(folder, "LICENSE.txt"), read_text(os.path.join(COMMON_LICENSES, "GPL-3")))
    lines = [
        f"motion-export {version}: licences and notices",
        "",
        "motion-export is free software: you can redistribute it and/or modify it under the terms",
        "of the GNU General Public License as published by the Free Software Foundation, either",
        "version 3 of the License, or (at your option) any later version",
        "(SPDX-License-Identifier: GPL-3.0-or-later). It comes WITHOUT ANY WARRANTY. The licence's",
        "text is in LICENSE.txt.",
        "",
        "This package also holds the code of the components below. For each: its version, its",
        "licence, the files that hold it, where its corresponding source comes from, and its",
        "licence texts (in the licenses folder). The Debian source packages named can be had with",
        "`apt-get source PACKAGE=VERSION` or from https://snapshot.debian.org/.",
    ]
    order = [component for component in COMPONENTS if component in holders]
    for component in order:
        title, component_version, licence, sources, texts = COMPONENTS[component](notices, version)
        lines += ["", "=" * 78, title, "=" * 78,
                  f"Version: {component_version}",
                  f"Licence: {licence}",
                  "In: " + ", ".join(holders[component]),
                  "Source:"]
        lines += [line if line.startswith("  ") else "  " + line for line in sources]
        if texts:
            lines += ["Licence texts: " + ", ".join(texts)]
    write_text(os.path.join(folder, "NOTICES.txt"), "\n".join(lines))


try:
    main()
except NoticeError as error:
    sys.exit(f"notices: {error}")
