#!/usr/bin/env bash
# The Linux install as a user gets it: `cmake --install BUILD --prefix PREFIX` into an empty
# temporary prefix, then the installed programs and files checked there.
#
#   install_test.sh BUILD_FOLDER MAKE_SAMPLE_RECORDINGS VERSION
#
# Checks, each reported on a line of its own:
#   - both programs in bin/, the figure module in lib/motion-export/;
#   - the installed motion-export-cli: --version, and an export with --plot that draws the
#     2000 x 800 PNG with the installed module (and fails with a message once it is removed);
#   - the desktop entries (desktop-file-validate): motion-export, with its action "motion-export
#     (archive)", and motion-export-archive.desktop, both starting `motion-export --archive`, which
#     reads the user's archives file; the icon they name, in every hicolor size and as scalable SVG;
#   - both manual pages in share/man/man1, where man finds them;
#   - the GPL's text and the notices of every library the programs link.
set -u
if [[ $# -ne 3 ]]; then
  echo "usage: install_test.sh BUILD_FOLDER MAKE_SAMPLE_RECORDINGS VERSION" >&2
  exit 2
fi
build=$1
make_recordings=$2
version=$3
check_name=install_test
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix with space"
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  stop "cmake --install failed"
fi

cli="$prefix/bin/motion-export-cli"
module="$prefix/lib/motion-export/motion-figure-image.so"
for file in "$prefix/bin/motion-export" "$cli"; do
  [[ -x $file ]] || fail "${file#"$prefix"/} is not installed"
done
[[ -f $module ]] || fail "${module#"$prefix"/} is not installed"

# --- The installed command-line program ---------------------------------------------------------
if [[ $("$cli" --version 2>&1) == "motion-export-cli $version" ]]; then
  pass "the installed motion-export-cli says its version, $version"
else
  fail "the installed motion-export-cli --version says \"$("$cli" --version 2>&1)\""
fi

data="$work/recordings"
"$make_recordings" "$data" 300 2 >/dev/null || stop "cannot make recordings"
# Started from elsewhere, with nothing of the build folder's in reach.
(cd "$work" && env -u QT_PLUGIN_PATH "$cli" -q --plot "$work/figure.png" \
  "$data/motion_recording_1.dcm" "$data/motion_recording_2.dcm") >"$work/out.txt" 2>&1
status=$?
if [[ $status -ne 0 ]]; then
  fail "the installed motion-export-cli --plot exited with $status: $(cat "$work/out.txt")"
elif [[ $(identify -format '%w x %h' "$work/figure.png" 2>/dev/null) != "2000 x 800" ]]; then
  fail "the installed motion-export-cli --plot drew no 2000 x 800 PNG"
elif [[ ! -s $data/motion_recording_1.txt ]]; then
  fail "the installed motion-export-cli wrote no text file"
else
  pass "the installed motion-export-cli exports and draws --plot's 2000 x 800 PNG"
fi

# Without the installed module the figure fails: it was that module that drew it.
mv "$module" "$work/module.so"
rm -f "$work/figure.png"
"$cli" -q --plot "$work/figure.png" "$data/motion_recording_1.dcm" >"$work/out.txt" 2>&1
status=$?
if [[ $status -ne 1 ]] || ! grep -q "the figure cannot be drawn" "$work/out.txt" || [[ -e $work/figure.png ]]; then
  fail "without lib/motion-export/motion-figure-image.so: exit status $status, $(cat "$work/out.txt")"
else
  pass "the figure comes from lib/motion-export/: without it, \"$(cat "$work/out.txt")\""
fi
mv "$work/module.so" "$module"

# --- Desktop entry and icon --------------------------------------------------------------------
desktop="$prefix/share/applications/motion-export.desktop"
archive_desktop="$prefix/share/applications/motion-export-archive.desktop"
for entry in "$desktop" "$archive_desktop"; do
  if [[ ! -f $entry ]]; then
    fail "no ${entry#"$prefix"/}"
  elif ! desktop-file-validate "$entry" >"$work/validate.txt" 2>&1 || [[ -s $work/validate.txt ]]; then
    fail "desktop-file-validate ${entry#"$prefix"/}: $(cat "$work/validate.txt")"
  else
    pass "${entry#"$prefix"/} passes desktop-file-validate"
  fi
done
# The value of KEY in the group GROUP of a desktop entry.
entry_value() {
  awk -v group="[$2]" -v key="$3" '
    /^\[/ { in_group = ($0 == group); next }
    in_group && index($0, key "=") == 1 { print substr($0, length(key) + 2) }' "$1"
}
if [[ $(entry_value "$desktop" "Desktop Entry" Exec) != motion-export ]]; then
  fail "the desktop entry does not start motion-export"
elif [[ $(entry_value "$desktop" "Desktop Entry" Actions) != "archive;" ||
        $(entry_value "$desktop" "Desktop Action archive" Name) != "motion-export (archive)" ||
        $(entry_value "$desktop" "Desktop Action archive" Exec) != "motion-export --archive" ]]; then
  fail "the desktop entry has no action \"motion-export (archive)\" starting motion-export --archive"
elif [[ $(entry_value "$archive_desktop" "Desktop Entry" Name) != "motion-export (archive)" ||
        $(entry_value "$archive_desktop" "Desktop Entry" Exec) != "motion-export --archive" ||
        $(entry_value "$archive_desktop" "Desktop Entry" Icon) != motion-export ]]; then
  fail "motion-export-archive.desktop is not \"motion-export (archive)\" starting motion-export --archive with the icon"
else
  pass "the desktop entry starts motion-export, its action and motion-export-archive.desktop \"motion-export (archive)\" start motion-export --archive"
fi
# The archive entry's command, as the desktop runs it (a terminal's error stream, so that its
# failure is said there rather than in a box): it reads the user's archives file, and names that
# file's fault (a key outside every section: no archive of it can be read).
config="$work/config"
mkdir -p "$config/motion-export"
printf 'host = 127.0.0.1\n[PACS]\n' >"$config/motion-export/archives.ini"
archive_exec=$(entry_value "$archive_desktop" "Desktop Entry" Exec)
XDG_CONFIG_HOME=$config QT_QPA_PLATFORM=offscreen timeout 30 \
  script -qec "'$prefix/bin/${archive_exec%% *}' ${archive_exec#* }" /dev/null \
  </dev/null >"$work/archive_entry.txt" 2>&1
status=$?
said=$(tr -d '\r' <"$work/archive_entry.txt")
if [[ $status -ne 1 || $said != *"$config/motion-export/archives.ini: line 1: a key before the first [archive] section"* ]]; then
  fail "the archive entry's \"$archive_exec\" with a user's archives.ini that has a key before its first section: exit status $status, \"$said\""
else
  pass "the archive entry's \"$archive_exec\" reads the user's archives.ini: \"$said\""
fi
icon=$(sed -n 's/^Icon=//p' "$desktop" 2>/dev/null)
icons="$prefix/share/icons/hicolor"
sizes_ok=yes
for size in 16 24 32 48 64 128 256; do
  png="$icons/${size}x${size}/apps/$icon.png"
  if [[ $(identify -format '%w x %h' "$png" 2>/dev/null) != "$size x $size" ]]; then
    fail "the icon \"$icon\" is not a $size x $size PNG at ${png#"$prefix"/}"
    sizes_ok=
  fi
done
if ! grep -q '<svg' "$icons/scalable/apps/$icon.svg" 2>/dev/null; then
  fail "no scalable SVG of the icon \"$icon\""
elif [[ -n $sizes_ok ]]; then
  pass "the icon \"$icon\" in the hicolor theme: 16 to 256 pixels and scalable SVG"
fi

# --- Manual pages --------------------------------------------------------------------------------
# Where man looks for them below the prefix: `man -M PREFIX/share/man PROGRAM` shows each page.
for program in motion-export motion-export-cli; do
  page=$prefix/share/man/man1/$program.1.gz
  found=$(man -M "$prefix/share/man" -w "$program" 2>&1)
  if [[ ! -f $page ]]; then
    fail "no share/man/man1/$program.1.gz"
  elif [[ $found != "$page" ]]; then
    fail "man -M PREFIX/share/man -w $program finds \"$found\", not share/man/man1/$program.1.gz"
  elif ! MANWIDTH=80 man -M "$prefix/share/man" "$program" 2>&1 | grep -qE "^ +$program +- "; then
    fail "man -M PREFIX/share/man $program shows no page with the NAME line of $program"
  else
    pass "share/man/man1/$program.1.gz, which man finds and shows"
  fi
done

# --- Licence and notices -------------------------------------------------------------------------
docs="$prefix/share/doc/motion-export"
if ! cmp -s "$docs/COPYING" /usr/share/common-licenses/GPL-3; then
  fail "share/doc/motion-export/COPYING is not the GPL version 3"
else
  pass "share/doc/motion-export/COPYING is the GPL version 3"
fi
# Every library the programs link themselves has its package named, with its copyright file.
libraries=()
for binary in "$cli" "$prefix/bin/motion-export" "$module"; do
  needed=$(objdump -p "$binary" | awk '$1 == "NEEDED" {print $2}' | tr '\n' ' ')
  while read -r library; do
    libraries+=("$library" "$(readlink -f "$library")")
  done < <(ldd "$binary" | awk -v needed="$needed" '
    BEGIN { count = split(needed, names, " "); for (i = 1; i <= count; i++) wanted[names[i]] = 1 }
    $2 == "=>" && ($1 in wanted) { print $3 }')
done
packages=$(dpkg-query -S "${libraries[@]}" "${libraries[@]/#\/usr/}" 2>/dev/null | cut -d: -f1 | sort -u)
missing=
[[ -n $packages ]] || missing=" (no package found for the libraries)"
for package in $packages; do
  if ! grep -q "^$package " "$docs/NOTICES" 2>/dev/null ||
    ! cmp -s "$docs/licenses/$package.copyright" "/usr/share/doc/$package/copyright"; then
    missing+=" $package"
  fi
done
if [[ -n $missing ]]; then
  fail "no notice for:$missing"
elif ! grep -q "^SPDX-License-Identifier: GPL-3.0-or-later$" "$docs/NOTICES"; then
  fail "NOTICES does not give the program's licence"
else
  pass "share/doc/motion-export/NOTICES names the package of every library linked, with its copyright file"
fi

finish_checks
