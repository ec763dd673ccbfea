#!/usr/bin/env bash
# scripts/windows/notices.py, the package's licence and notices, on a small package folder and a
# dependency prefix made here (the MinGW-w64 runtime's and zlib's notices come from the build
# machine's Debian packages, as when packaging):
#   - a complete package: LICENSE.txt is the GPL version 3; NOTICES.txt has a part for every
#     component of the table, with its version, licence, files, source and patches; every licence
#     text it names is there; qtbase's bundled libraries are listed but for those not built; all
#     with CR LF line endings;
#   - refused, each naming what is wrong: a DLL or plugin not in the table; a component in the
#     table without a notice; a source package's notices missing from the prefix; a package
#     without this project's source archive.
#
#   notices_test.sh NOTICES_PY
set -u
notices_py=$1
check_name=notices_test
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

# --- The fixture: a prefix's notices, a table, a package folder --------------------------------
make_prefix() {
  local prefix=$1 package
  for package in dcmtk qt6-base qcustomplot; do
    mkdir -p "$prefix/share/notices/$package"
    printf 'Files: *\nLicense: GPL-3+\n On Debian systems, see /usr/share/common-licenses/GPL-3.\n' \
      >"$prefix/share/notices/$package/copyright"
    echo "$package 1.2.3-4" >"$prefix/share/notices/$package/source"
    : >"$prefix/share/notices/$package/patches"
  done
  echo "debian/patches/fix-one.patch (Debian's)" >"$prefix/share/notices/dcmtk/patches"
  local qt=$prefix/share/notices/qt6-base
  mkdir -p "$qt/LICENSES" "$qt/attributions/src/3rdparty/pcre2" "$qt/attributions/src/3rdparty/xcb"
  for text in LGPL-3.0-only GPL-2.0-only GPL-3.0-only; do echo "$text text" >"$qt/LICENSES/$text.txt"; done
  # Qt's attribution files keep line breaks inside strings.
  printf '{ "Id": "pcre2", "Name": "PCRE2", "Version": "10.40", "LicenseId": "BSD-3-Clause",\n  "LicenseFile": "LICENCE", "Copyright": "Copyright (c) 1997-2022\nUniversity of Cambridge" }\n' \
    >"$qt/attributions/src/3rdparty/pcre2/qt_attribution.json"
  echo "PCRE2 licence" >"$qt/attributions/src/3rdparty/pcre2/LICENCE"
  printf '{ "Id": "xcb-xinput", "Name": "XCB-XInput", "LicenseId": "MIT", "LicenseFile": "LICENSE" }\n' \
    >"$qt/attributions/src/3rdparty/xcb/qt_attribution.json"
  echo "xcb licence" >"$qt/attributions/src/3rdparty/xcb/LICENSE"
}
table="$work/dll-components.txt"
cat >"$table" <<'TABLE'
# file            components
motion-export.exe  motion-export dcmtk zlib gcc-runtime mingw-w64
Qt6Core.dll        qtbase qtbase-3rdparty gcc-runtime mingw-w64
libQCustomPlotQt6.dll   qcustomplot
platforms/qwindows.dll qtbase
libwinpthread-1.dll    mingw-w64
TABLE
make_package() {
  rm -rf "$1"
  mkdir -p "$1/platforms"
  local file
  for file in motion-export.exe Qt6Core.dll libQCustomPlotQt6.dll platforms/qwindows.dll libwinpthread-1.dll; do
    echo "code" >"$1/$file"
  done
  echo "source" >"$1/motion-export-9.8.7-source.tar.gz"
}
make_prefix "$work/prefix"

# --- A complete package ------------------------------------------------------------------------
package="$work/package"
make_package "$package"
if ! python3 "$notices_py" "$package" "$work/prefix" 9.8.7 "$table" 2>"$work/err.txt"; then
  fail "a complete package is refused: $(cat "$work/err.txt")"
else
  notices="$package/NOTICES.txt"
  problems=()
  cmp -s <(tr -d '\r' <"$package/LICENSE.txt") /usr/share/common-licenses/GPL-3 ||
    problems+=("LICENSE.txt is not the GPL version 3")
  for file in "$package/LICENSE.txt" "$notices"; do
    [[ -z $(grep -v $'\r$' "$file") ]] || problems+=("${file#"$package"/} has lines without CR LF")
  done
  plain=$(tr -d '\r' <"$notices")
  for expected in "motion-export 9.8.7" "GPL-3.0-or-later" \
    "DCMTK" "Debian source package dcmtk 1.2.3-4" "debian/patches/fix-one.patch (Debian's)" \
    "Qt 6 qtbase" "LGPL-3.0-only" "PCRE2 10.40 (src/3rdparty/pcre2): BSD-3-Clause" \
    "not in this build:" "QCustomPlot" "GCC runtime" "GCC-exception-3.1" "winpthreads" \
    "zlib" "In: motion-export.exe, Qt6Core.dll" "In: libQCustomPlotQt6.dll" \
    "this project's own source, version 9.8.7: motion-export-9.8.7-source.tar.gz, in this package"; do
    grep -qF -- "$expected" <<<"$plain" || problems+=("NOTICES.txt lacks \"$expected\"")
  done
  grep -q "^  - XCB-XInput" <<<"$plain" && problems+=("NOTICES.txt lists XCB-XInput, which is not built")
  # Every licence text named is in the package.
  while read -r text; do
    [[ -f $package/${text//\\//} ]] || problems+=("NOTICES.txt names $text, which is missing")
  done < <(grep -oE '(licenses\\[^ ,;]+|LICENSE\.txt)' <<<"$plain" | sort -u)
  [[ -f $package/licenses/common-licenses/GPL-3.txt ]] ||
    problems+=("the common licence a copyright file refers to is not in the package")
  if [[ ${#problems[@]} -gt 0 ]]; then
    fail "complete package: $(printf '%s; ' "${problems[@]}")"
  else
    pass "a complete package gets LICENSE.txt, NOTICES.txt with every component, and every text it names"
  fi
fi

# --- Refused packages: what is wrong, and the message that must name it --------------------------
refused() {
  local what=$1 expected=$2 table_used=$3 prefix_used=$4
  if python3 "$notices_py" "$package" "$prefix_used" 9.8.7 "$table_used" 2>"$work/err.txt"; then
    fail "$what: not refused"
  elif ! grep -qF -- "$expected" "$work/err.txt"; then
    fail "$what: the message does not name \"$expected\": $(cat "$work/err.txt")"
  else
    pass "$what: refused with \"$(cat "$work/err.txt")\""
  fi
}
make_package "$package"
echo "code" >"$package/libfoo-1.dll"
refused "a DLL not in the table" "libfoo-1.dll" "$table" "$work/prefix"
make_package "$package"
echo "code" >"$package/platforms/qoffscreen.dll"
refused "a plugin not in the table" "platforms/qoffscreen.dll" "$table" "$work/prefix"

make_package "$package"
cp "$table" "$work/unknown-component.txt"
echo "Qt6Gui.dll  qtbase libnew" >>"$work/unknown-component.txt"
refused "a component without a notice" "libnew" "$work/unknown-component.txt" "$work/prefix"

make_package "$package"
rm "$package/motion-export-9.8.7-source.tar.gz"
refused "a package without its source archive" "motion-export-9.8.7-source.tar.gz" "$table" \
  "$work/prefix"

make_package "$package"
make_prefix "$work/prefix-without"
rm -r "$work/prefix-without/share/notices/qcustomplot"
refused "a source package's notices missing from the prefix" "share/notices/qcustomplot" "$table" \
  "$work/prefix-without"

finish_checks
