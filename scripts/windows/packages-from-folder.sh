#!/usr/bin/env bash
# Makes the two Windows packages from a package folder that holds everything (package.sh fills it):
# signs its programs and DLLs when a certificate is given (sign.sh), zips it, makes the MSI of the
# same files (msi.sh) and signs the MSI.
#
#   packages-from-folder.sh PACKAGE_FOLDER OUTPUT_FOLDER VERSION
#
# Writes OUTPUT_FOLDER/NAME.zip (NAME is the package folder's name, which the zip holds) and
# OUTPUT_FOLDER/motion-export-VERSION-x64.msi, and prints their paths, the MSI's first and the
# zip's last. When anything fails (a certificate that cannot be used, a file that cannot be
# signed) neither package is left behind.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [[ $# -ne 3 ]]; then
  echo "usage: packages-from-folder.sh PACKAGE_FOLDER OUTPUT_FOLDER VERSION" >&2
  exit 2
fi
folder=$(realpath "$1")
output=$(realpath "$2")
version=$3
zip="$output/$(basename "$folder").zip"
msi="$output/motion-export-$version-x64.msi"
rm -f "$zip" "$msi"
finished=
trap '[[ -n $finished ]] || rm -f "$zip" "$msi"' EXIT

# Every program and DLL, the Qt and MinGW runtime DLLs too: a site that lets only signed code
# run checks each DLL a program loads, not the program alone.
mapfile -t binaries < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort)
"$here/sign.sh" "${binaries[@]}"
(cd "$(dirname "$folder")" && zip -q -r -9 "$zip" "$(basename "$folder")")
"$here/msi.sh" "$folder" "$version" "$msi"
"$here/sign.sh" "$msi"
finished=yes
echo "$msi"
echo "$zip"
