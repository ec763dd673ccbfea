#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tool and its tests need and the
# machine lacks. Safe to run again: it installs nothing when everything is there.
set -euo pipefail

packages=(
  cmake g++ make                # build
  python3                       # the manual pages' options from --help, notices, the docs' link check
  libdcmtk-dev                  # DICOM reading (brings DCMTK's data dictionary)
  zlib1g-dev                    # inflating deflated data sets
  qt6-base-dev                  # file dialog and windows
  libqcustomplot-dev            # trace plots
  fonts-dejavu-core             # a font for the windows on machines that have none
  libgtest-dev libbenchmark-dev jq # tests, benchmarks and reading their results
  time                          # benchmarks: peak memory of a whole run of the tool
  xvfb xdotool imagemagick      # end-to-end tests: a virtual display, typed input, screenshots
  xclip                         # end-to-end tests: the text of a message box, as a user copies it
  librsvg2-bin                  # rsvg-convert: the program's icon, rendered from its SVG
  desktop-file-utils            # the install test: desktop-file-validate
  poppler-utils                 # report tests: pdftotext, pdffonts, pdfinfo; pdftoppm for docs/
  qpdf                          # report tests: qpdf --check, the PDF's structure
  groff-base man-db file        # the manual pages' test: groff and man format them (warnings
                                # fail it), lexgrog reads their NAME line, file their gzip header
  fonts-droid-fallback          # the report's glyphs for Chinese and Japanese names
  dpkg-dev lintian git          # the Debian package: dpkg-shlibdeps works out its dependencies
                                # for cpack, lintian checks it, git makes its source archive
  clang libclang-rt-dev llvm    # sanitizer build and fuzzing: clang, its ASan/UBSan/libFuzzer
                                # runtimes, llvm-symbolizer for readable reports
  orthanc                       # archive tests: a real DICOM archive, started by the tests
  openssl                       # archive tests: a throwaway certificate authority for DICOM TLS
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
