#!/usr/bin/env bash
# The Debian package as a hospital's IT department gets it: made with CPack from the build, then
# installed into this very system with apt-get, used, and removed again.
#
#   deb_package_test.sh BUILD_FOLDER MAKE_SAMPLE_RECORDINGS VERSION SOURCE_FOLDER
#
# Checks, each reported on a line of its own:
#   - the file's name and its control fields, its dependencies worked out by dpkg-shlibdeps;
#   - lintian finds no error and no warning, a manual page for every program and nothing wrong
#     with them, and no ldconfig call: the package has no maintainer scripts;
#   - the source archive it holds has the files of the commit packaged, and NOTICES names it;
#     Debian's copyright file and the compressed changelog of this version; the manual pages;
#     /etc/motion-export/archives.ini, mode 0644, the only conffile;
#   - `apt-get install ./motion-export_VERSION_amd64.deb`; the installed motion-export-cli
#     exports a recording and draws --plot's figure, and finds no archive in the machine's
#     archives.ini; man finds both pages; both desktop entries pass desktop-file-validate, and
#     "motion-export (archive)", an entry and an action, starts motion-export --archive;
#   - archives.ini as the site edits it is kept when the package is installed again and when it
#     is removed; `apt-get remove` leaves nothing else behind, `apt-get purge` nothing at all.
# Installing touches the live system, so the test runs only as root (skipped otherwise, exit
# status 77), and only when nothing of the package is there before: no motion-export package,
# none of its files. Whatever happens, it leaves the package removed.
set -u
if [[ $# -ne 4 ]]; then
  echo "usage: deb_package_test.sh BUILD_FOLDER MAKE_SAMPLE_RECORDINGS VERSION SOURCE_FOLDER" >&2
  exit 2
fi
build=$1
make_recordings=$2
version=$3
source=$4
skip_status=77
check_name=deb_package_test
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
skip() {
  say "SKIPPED: $*"
  exit $skip_status
}

[[ $(id -u) -eq 0 ]] || skip "not root: the test installs the package into this system with apt-get"
require_programs apt-get dpkg-deb dpkg-shlibdeps lintian cpack git flock
git -C "$source" rev-parse --verify -q HEAD >/dev/null 2>&1 ||
  skip "$source is not a git checkout: the package's source archive is made from git's HEAD"

# One run at a time on this system, whichever build folder it comes from.
exec 9>/var/lock/motion-export-deb-package-test.lock
flock -w 240 9 || stop "another deb_package_test held its lock for 4 minutes"
if dpkg-query -W -f='${Status}' motion-export 2>/dev/null | grep -qv "not-installed"; then
  skip "the motion-export package is on this system already; the test would replace and remove it"
fi

work=$(mktemp -d) || exit 1
chmod 755 "$work" # apt's download user reads the .deb from here
installed_by_us=
packages_before="$work/packages-before.txt"
remove_package() {
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=120 "$@" \
    >>"$work/apt.log" 2>&1
}
clean_up() {
  # Only what this test installed: the package, and any dependency that came with it.
  if [[ -n $installed_by_us ]]; then
    added=$(comm -13 "$packages_before" <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' |
      awk '$1 == "ii" {print $2}' | sort))
    # shellcheck disable=SC2086 # one package name a word
    [[ -z $added ]] || remove_package $added || say "FAIL: cannot remove $added" >&2
  fi
  rm -rf "$work"
}
trap clean_up EXIT

# --- The package file --------------------------------------------------------------------------
head_before=$(git -C "$source" rev-parse HEAD)
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  stop "cpack -G DEB failed"
fi
deb="$work/out/motion-export_${version}_amd64.deb"
head_after=$(git -C "$source" rev-parse HEAD)  # someone may commit while cpack runs
[[ -f $deb ]] || stop "cpack made no motion-export_${version}_amd64.deb: $(ls "$work/out")"

field() { dpkg-deb -f "$deb" "$1"; }
control_faults=
[[ $(field Package) == motion-export ]] || control_faults+=" Package=$(field Package)"
[[ $(field Version) == "$version" ]] || control_faults+=" Version=$(field Version)"
[[ $(field Architecture) == amd64 ]] || control_faults+=" Architecture=$(field Architecture)"
[[ $(field Section) == science ]] || control_faults+=" Section=$(field Section)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || control_faults+=" Maintainer=$(field Maintainer)"
[[ $(field Description | wc -l) -ge 3 ]] || control_faults+=" Description without a long text"
if [[ -n $control_faults ]]; then
  fail "the control fields:$control_faults"
else
  pass "motion-export_${version}_amd64.deb: $(field Maintainer), section science, a description"
fi
# dpkg-shlibdeps names the packages of the libraries the programs link, with their versions;
# a hand-written list would name no libc6 version.
depends=$(field Depends)
missing=
for library in 'libc6 (>= ' 'libqt6widgets6 (>= ' 'libqt6core6 (>= ' 'libqcustomplot' 'libdcmtk'; do
  [[ $depends == *"$library"* ]] || missing+=" ${library% (>= }"
done
if [[ -n $missing ]]; then
  fail "Depends names no:$missing (Depends: $depends)"
else
  pass "Depends from the libraries linked: $depends"
fi

lintian --display-info --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1
if grep -qE '^[EW]: ' "$work/lintian.txt"; then
  fail "lintian reports errors or warnings:"$'\n'"$(grep -E '^[EW]: ' "$work/lintian.txt")"
else
  pass "lintian reports no error and no warning"
fi
# Every program has its manual page, and lintian finds nothing wrong with them (it formats them
# as man does); the figure module, loaded by its path, needs no ldconfig from maintainer scripts,
# and the package has none.
lintian_tags=$(grep -E '^[EWI]: [^ ]+: (no-manual-page|manpage-|maintscript-calls-ldconfig)' "$work/lintian.txt")
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E '(^|/)(pre|post)(inst|rm)$')
if [[ -n $lintian_tags ]]; then
  fail "lintian on the manual pages and maintainer scripts:"$'\n'"$lintian_tags"
elif [[ -n $scripts ]]; then
  fail "the package has maintainer scripts: $scripts"
else
  pass "lintian finds every program's manual page and no ldconfig call; no maintainer scripts"
fi

# --- What the package carries besides the programs ---------------------------------------------
contents="$work/contents"
dpkg-deb -x "$deb" "$contents"
docs="$contents/usr/share/doc/motion-export"
archive_name="motion-export-$version-source.tar.gz"
archive="$docs/$archive_name"
if [[ ! -f $archive ]]; then
  fail "no usr/share/doc/motion-export/$archive_name"
else
  commit=$(gzip -dc "$archive" | git get-tar-commit-id)
  if [[ $commit != "$head_before" && $commit != "$head_after" ]]; then
    fail "$archive_name is of commit $commit, not of HEAD, $head_after"
  elif ! diff <(git -C "$source" ls-tree -r --name-only "$commit" | sort) \
    <(tar -tzf "$archive" | grep -v '/$' | sed "s|^motion-export-$version/||" | sort) \
    >"$work/archive.diff"; then
    fail "$archive_name lists other files than the commit (< commit, > archive):"$'\n'"$(head -n 20 "$work/archive.diff")"
  elif ! grep -q "^This project's own source: $archive_name " "$docs/NOTICES" 2>/dev/null; then
    fail "NOTICES does not name $archive_name as this project's own source"
  else
    pass "$archive_name holds the files of HEAD ($(tar -tzf "$archive" | grep -vc '/$')), named in NOTICES"
  fi
fi
missing=
for program in motion-export motion-export-cli; do
  [[ -f $contents/usr/share/man/man1/$program.1.gz ]] || missing+=" $program.1.gz"
done
if [[ -n $missing ]]; then
  fail "no manual page in usr/share/man/man1:$missing"
else
  pass "usr/share/man/man1/motion-export.1.gz and motion-export-cli.1.gz"
fi
if ! head -n 1 "$docs/copyright" 2>/dev/null |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  ! grep -q '^License: GPL-3+$' "$docs/copyright"; then
  fail "usr/share/doc/motion-export/copyright is not a copyright file in Debian's format naming GPL-3+"
elif [[ $(gzip -dc "$docs/changelog.gz" 2>/dev/null | head -n 1) != "motion-export ($version) "* ]]; then
  fail "changelog.gz does not begin with version $version: $(gzip -dc "$docs/changelog.gz" 2>&1 | head -n 1)"
else
  pass "copyright in Debian's format, changelog.gz of version $version"
fi

# The machine's archives configuration, as the site's IT department finds it to edit: a conffile,
# the package's only one, readable by all.
settings=/etc/motion-export/archives.ini
mode=$(dpkg-deb -c "$deb" | awk -v path=".$settings" '$6 == path {print $1, $2}')
conffiles=$(dpkg-deb -I "$deb" conffiles 2>&1)
if [[ $mode != "-rw-r--r-- root/root" ]]; then
  fail "the package holds no $settings of mode 0644, owned by root: \"$mode\""
elif ! cmp -s "$contents$settings" "$source/app/linux/debian/archives.ini"; then
  fail "the package's $settings is not app/linux/debian/archives.ini"
elif [[ $conffiles != "$settings" ]]; then
  fail "the package's conffiles are not $settings alone: \"$conffiles\""
else
  pass "$settings, mode 0644, the package's conffile"
fi

# --- Installed into this system ----------------------------------------------------------------
# Nothing of the package's may be there before: files that belong to no package would be
# overwritten, and then removed with it.
dpkg-deb -c "$deb" | awk '{print substr($6, 2)}' | sed 's|/$||' | grep -v '^$' >"$work/paths.txt"
: >"$work/folders-before.txt"
while read -r path; do
  [[ -e $path && ! -d $path ]] && skip "$path is on this system already; the package would replace it"
  [[ -d $path ]] && echo "$path" >>"$work/folders-before.txt"
done <"$work/paths.txt"
dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" {print $2}' | sort >"$packages_before"
installed_by_us=yes
# apt-get STEP ARGUMENT..., with the package's own ARGUMENT; stops the test when it fails.
apt_get() {
  if ! DEBIAN_FRONTEND=noninteractive apt-get "$@" -y -q -o DPkg::Lock::Timeout=120 \
    >"$work/apt.log" 2>&1; then
    cat "$work/apt.log" >&2
    stop "apt-get $1 ${2##*/} failed"
  fi
}
apt_get install "$deb"
pass "apt-get install ./motion-export_${version}_amd64.deb"

cli=/usr/bin/motion-export-cli
data="$work/recordings"
"$make_recordings" "$data" 300 2 >/dev/null || stop "cannot make recordings"
(cd "$work" && env -u QT_PLUGIN_PATH QT_QPA_PLATFORM=offscreen "$cli" -q --plot "$work/figure.png" \
  "$data/motion_recording_1.dcm") >"$work/out.txt" 2>&1
status=$?
if [[ $status -ne 0 ]]; then
  fail "$cli --plot exited with $status: $(cat "$work/out.txt")"
elif [[ $(identify -format '%w x %h' "$work/figure.png" 2>/dev/null) != "2000 x 800" ]]; then
  fail "$cli --plot drew no 2000 x 800 PNG"
elif [[ $(sed -n 2p "$data/motion_recording_1.txt" 2>/dev/null) != $'Head-Feet\tAnt.-Post.\tLeft-Right' ||
  $(wc -l <"$data/motion_recording_1.txt") -lt 3 ]]; then
  fail "$cli wrote no text file with the three motion channels' rows"
else
  pass "$cli $($cli --version | cut -d' ' -f2) exports a recording and draws --plot's 2000 x 800 PNG"
fi
# As installed, the machine's file describes no archive: asked for one, the program says which
# file it read, found by its place or given, and that the file describes none.
mkdir -p "$work/home"
for given in "" "--archives $settings"; do
  # shellcheck disable=SC2086 # the option and its file, or nothing
  answer=$(env -u XDG_CONFIG_HOME HOME="$work/home" "$cli" $given --archives-check PACS 2>&1)
  status=$?
  expected="$settings: no archive [PACS] is configured: the file describes no archive"
  if [[ $status -eq 0 || $answer != *"$expected"* ]]; then
    fail "$cli ${given:+$given }--archives-check PACS exited with $status: \"$answer\", not \"$expected\""
  else
    pass "$cli ${given:+$given }--archives-check PACS: $answer (exit status $status)"
  fi
done
for program in motion-export motion-export-cli; do
  found=$(man -w "$program" 2>&1)
  if [[ $found != "/usr/share/man/man1/$program.1.gz" ]]; then
    fail "man -w $program finds \"$found\", not the installed /usr/share/man/man1/$program.1.gz"
  else
    pass "man -w $program: $found"
  fi
done
for desktop in /usr/share/applications/motion-export.desktop \
               /usr/share/applications/motion-export-archive.desktop; do
  if ! desktop-file-validate "$desktop" >"$work/validate.txt" 2>&1 || [[ -s $work/validate.txt ]]; then
    fail "desktop-file-validate $desktop: $(cat "$work/validate.txt")"
  else
    pass "$desktop passes desktop-file-validate"
  fi
done
# The menu's "motion-export (archive)": the entry of its own and the first entry's action, both
# starting the archive window.
archive_names=$(grep -h -A2 -e '^\[Desktop Action archive\]' /usr/share/applications/motion-export.desktop;
                cat /usr/share/applications/motion-export-archive.desktop)
if [[ $(grep -c '^Name=motion-export (archive)$' <<<"$archive_names") -ne 2 ||
      $(grep -c '^Exec=motion-export --archive$' <<<"$archive_names") -ne 2 ]]; then
  fail "no menu entry and action \"motion-export (archive)\" starting motion-export --archive"
else
  pass "the menu entry \"motion-export (archive)\" and the desktop entry's action start motion-export --archive"
fi

# The site's edit of the file survives the package installed again (dpkg asks only when the
# packaged file itself has changed).
edit="; [PACS] is described by the site's IT department"
echo "$edit" >>"$settings"
if ! dpkg -i "$deb" </dev/null >"$work/dpkg.log" 2>&1; then
  fail "dpkg -i of the installed package again failed: $(cat "$work/dpkg.log")"
elif [[ $(tail -n 1 "$settings") != "$edit" ]]; then
  fail "dpkg -i of the package again replaced the site's $settings"
else
  pass "dpkg -i of the package again keeps the site's $settings"
fi

# --- Removed again -----------------------------------------------------------------------------
dpkg -L motion-export | grep -v '^/\.$' | sort >"$work/owned.txt"
left_behind() {
  while read -r path; do
    if [[ -d $path ]]; then
      grep -qxF "$path" "$work/folders-before.txt" || echo "$path"
    elif [[ -e $path || -L $path ]]; then
      echo "$path"
    fi
  done <"$work/owned.txt"
}
# Each from the package installed: remove leaves the conffile as the site edited it (and its
# folder, unless it was there before), and dpkg knows the package by it; purge leaves nothing.
folder=$(dirname "$settings")
kept=$settings
grep -qxF "$folder" "$work/folders-before.txt" || kept=$folder$'\n'$settings
for step in remove purge; do
  [[ $step == remove ]] || apt_get install "$deb"
  apt_get "$step" motion-export
  left=$(left_behind)
  status=$(dpkg-query -W -f='${Status}' motion-export 2>/dev/null)
  failures_before=$failures
  if [[ $step == remove ]]; then
    [[ $left == "$kept" ]] ||
      fail "after apt-get remove, the package's paths left are not its conffile:"$'\n'"$left"
    [[ $(tail -n 1 "$settings" 2>/dev/null) == "$edit" ]] ||
      fail "apt-get remove did not keep the site's $settings"
    [[ $status == "deinstall ok config-files" ]] ||
      fail "after apt-get remove, dpkg knows motion-export as \"$status\""
  else
    [[ -z $left ]] || fail "after apt-get purge, files of the package are still there:"$'\n'"$left"
    [[ -z $status || $status == *not-installed ]] ||
      fail "dpkg still knows motion-export after apt-get purge: $status"
  fi
  what="none of"
  [[ $step == remove ]] && what="only the site's $settings of"
  [[ $failures -eq $failures_before ]] &&
    pass "apt-get $step leaves $what the package's $(wc -l <"$work/owned.txt") paths"
done

finish_checks
