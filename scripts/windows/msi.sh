#!/usr/bin/env bash
# Makes the MSI package for sites that deploy software centrally: the files of PACKAGE_FOLDER (the
# folder the zip is made from) installed per machine into Program Files\motion-export, with two
# Start-menu shortcuts ("motion-export" and "motion-export (archive)") and an entry in Programs
# and Features (motion-export.wxs, msi-files.py), and the machine's archives file, holding only
# comments, in %ProgramData%\motion-export.
#
#   msi.sh PACKAGE_FOLDER VERSION OUTPUT.msi
#
# VERSION is the product's version (MAJOR.MINOR.PATCH); the ProductCode is derived from it, so
# that each version has its own and the same version built again has the same one. The MSI is
# written under another name first and renamed once whole: a failure leaves no OUTPUT.msi.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [[ $# -ne 3 ]]; then
  echo "usage: msi.sh PACKAGE_FOLDER VERSION OUTPUT.msi" >&2
  exit 2
fi
folder=$(realpath "$1")
version=$2
output=$(realpath -m "$3")
# Windows Installer compares the first three fields, each at most 255.255.65535.
if ! [[ $version =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] || ((BASH_REMATCH[1] > 255 ||
  BASH_REMATCH[2] > 255 || BASH_REMATCH[3] > 65535)); then
  echo "msi: the version \"$version\" is not MAJOR.MINOR.PATCH within 255.255.65535" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"; rm -f "$output.part"' EXIT

# The icon of Programs and Features and of the shortcuts: the desktop program's own.
if ! wrestool -x -t 14 "$folder/motion-export.exe" >"$work/motion-export.ico" 2>/dev/null ||
  [[ ! -s $work/motion-export.ico ]]; then
  echo "msi: $folder/motion-export.exe holds no icon" >&2
  exit 1
fi
product_code=$(python3 -c 'import sys, uuid
print("{%s}" % str(uuid.uuid5(uuid.UUID("0b6f8e2d-4a1c-4e57-9d3b-7c5a2f1e6d48"),
                              "motion-export " + sys.argv[1])).upper())' "$version")
python3 "$here/msi-files.py" "$folder" "$work/files.wxs"
# The machine's archives file, as the Debian package installs it but for Windows' folders: only
# comments, installed only where no file is yet, and kept when motion-export is removed.
python3 - "$here/../../app/linux/debian/archives.ini" "$work/archives.ini" <<'PYTHON'
import sys
text = open(sys.argv[1], encoding="utf-8").read()
for linux, windows in [
        ("motion-export: /etc/motion-export/archives.ini",
         "motion-export: %ProgramData%\\motion-export\\archives.ini"),
        ("the user's: $XDG_CONFIG_HOME/motion-export/archives.ini (~/.config/... by default);",
         "the user's: %APPDATA%\\motion-export\\archives.ini;")]:
    if linux not in text:
        sys.exit(f"msi: {sys.argv[1]} no longer says \"{linux}\": say it for Windows here too")
    text = text.replace(linux, windows)
if "/etc/" in text or "XDG_" in text:
    sys.exit(f"msi: {sys.argv[1]} names a Linux path that has no Windows form here")
open(sys.argv[2], "w", encoding="utf-8", newline="\r\n").write(text)
PYTHON
# wixl takes the files' paths relative to the folder it runs in.
ln -s "$folder" "$work/package"
(cd "$work" && wixl --arch x64 -D Version="$version" -D ProductCode="$product_code" \
  -D SourceDir=package -D Icon=motion-export.ico -D ArchivesExample=archives.ini -o "$output.part" "$here/motion-export.wxs" \
  files.wxs >&2)
# wixl knows no Permanent or NeverOverwrite: the archives file's component gets them here (Windows
# Installer's component attributes 0x10 and 0x80, beside 0x100, 64-bit).
msibuild "$output.part" -q "UPDATE \`Component\` SET \`Attributes\` = 400 WHERE \`Component\` = 'archives_example'"
mv "$output.part" "$output"
