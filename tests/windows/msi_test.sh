#!/usr/bin/env bash
# The MSI package as a site's administrator deploys it, under Wine, in a fresh Wine prefix of its
# own (a machine that never had motion-export):
#
#   msi_test.sh MSI ZIP LINUX_MOTION_EXPORT_CLI LINUX_MAKE_SAMPLE_RECORDINGS
#
# Checks, each reported on a line of its own:
#   - its tables: per machine (ALLUSERS=1), every component 64-bit, no custom actions, the
#     upgrade rows of the fixed UpgradeCode, a refusal message for a downgrade, the two Start-menu
#     shortcuts' target the desktop program's file (not an advertised shortcut), "motion-export"
#     without arguments and "motion-export (archive)" with --archive, the icon, no modify or
#     repair entry;
#   - the zip and the MSI hold the same files, this project's source archive among them, which
#     lists the files of the commit it was made from (an ancestor of HEAD, or HEAD), and
#     NOTICES.txt names it;
#   - an older version (the same files, built with a lower version by msi.sh) installed first,
#     then this MSI silently (msiexec /i /qn): exit status 0, Program Files\motion-export holds
#     the zip's files, one entry in Programs and Features with its name, version, publisher and
#     NoModify/NoRepair, both shortcuts, whose target is the installed motion-export.exe, the
#     archive one's arguments --archive;
#   - the installed motion-export-cli.exe exports a recording as the Linux build does;
#   - the same MSI once more leaves one entry; the older one over it is refused, and changes
#     nothing;
#   - with a display (Xvfb): the desktop program started from the shortcut in a console of its
#     own, a damaged file chosen in its dialog, keeps the console open until a key is pressed;
#     started from the archive shortcut, the archive window offering the archive the site
#     configured in the machine's file (screenshot /tmp/windows-msi-archive.png), closed, status 0;
#   - %ProgramData%\motion-export\archives.ini: the machine's archives file, comments only, which
#     the installed program reads; once the site has described its archive in it, a newer
#     version, the same once more and the removal keep it as the site wrote it;
#   - msiexec /x removes every file, folder, both shortcuts and registry value it made, but the
#     archives file;
#   - INSTALLDIR=... installs into another folder, with both shortcuts pointing there.
# Needs wine, msitools, wixl, wrestool, git, unzip, Xvfb and xdotool. Every wait is bounded.

set -u
if [[ $# -ne 4 ]]; then
  echo "usage: msi_test.sh MSI ZIP LINUX_MOTION_EXPORT_CLI LINUX_MAKE_SAMPLE_RECORDINGS" >&2
  exit 2
fi
msi=$(realpath "$1")
zip=$(realpath "$2")
linux_cli=$3
make_recordings=$4
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
project_root="$(cd "$here/../.." && pwd)"
source "$here/../../scripts/windows/environment.sh"
unset WINEPATH
export LC_ALL=C.UTF-8

check_name=msi_test
source "$here/../checks.sh"
source "$here/../virtual_desktop.sh"
require_programs wine msiinfo msiextract wixl wrestool git unzip Xvfb xdotool timeout

open_desktop wine-msi-test /tmp
work=$desktop_work
# A Wine prefix of this test's own: installing for the whole machine must not touch the shared
# one, and its Wine may be ended here without ending anyone else's.
export WINEPREFIX="$work/wineprefix"
stop_own_wine() {
  wineserver -k </dev/null >/dev/null 2>&1
  timeout 60 wineserver -w </dev/null >/dev/null 2>&1
}
closing_steps=(stop_own_wine)

version=$(msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductVersion" { print $2 }')
product_code=$(msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }')
[[ -n $version && -n $product_code ]] || stop "$msi has no ProductVersion or ProductCode"
package_name=$(basename "$zip" .zip)
unzip -q "$zip" -d "$work/zip" || stop "cannot unzip $zip"
package="$work/zip/$package_name"

# --- The tables -------------------------------------------------------------------------------
table() { msiinfo export "$msi" "$1" | tr -d '\r' | tail -n +4; }
property() { table Property | awk -F'\t' -v name="$1" '$1 == name { print $2 }'; }
tables_test() {
  local problems=() name expected
  for name in ALLUSERS=1 ARPNOMODIFY=1 ARPNOREPAIR=1 ARPPRODUCTICON=motion_export.ico \
    ProductName=motion-export "Manufacturer=The motion-export developers"; do
    expected=${name#*=}
    [[ $(property "${name%%=*}") == "$expected" ]] || problems+=("property ${name%%=*} is not \"$expected\"")
  done
  local not_64bit
  not_64bit=$(table Component | awk -F'\t' 'int($4 / 256) % 2 == 0 { print $1 }')
  [[ -z $not_64bit ]] || problems+=("components not 64-bit: $not_64bit")
  [[ -z $(table CustomAction) ]] || problems+=("custom actions: $(table CustomAction | cut -f1 | paste -sd ' ')")
  local upgrade_code
  upgrade_code=$(property UpgradeCode)
  # One row finds older versions, which RemoveExistingProducts removes; one only detects newer
  # ones (attribute 2, OnlyDetect), and a launch condition refuses to go on when it finds one.
  [[ $(table Upgrade | awk -F'\t' -v code="$upgrade_code" -v version="$version" '
      $1 == code && $2 == "" && $3 == version && int($5 / 2) % 2 == 0 { older = $7 }
      $1 == code && $2 == version && $3 == "" && int($5 / 2) % 2 == 1 { newer = $7 }
      END { print older, newer }') == "WIX_UPGRADE_DETECTED WIX_DOWNGRADE_DETECTED" ]] ||
    problems+=("the Upgrade table has not a row for older and a detecting row for newer versions of $upgrade_code")
  [[ $(table LaunchCondition) == "NOT WIX_DOWNGRADE_DETECTED	A newer version of motion-export is already installed."* ]] ||
    problems+=("no launch condition refusing a downgrade with a message: $(table LaunchCondition)")
  grep -q '^RemoveExistingProducts' <(table InstallExecuteSequence) ||
    problems+=("older versions are not removed (RemoveExistingProducts)")
  local desktop_file shortcuts
  desktop_file=$(table File | awk -F'\t' '$3 == "motion-export.exe" { print $1 }')
  # Directory, name, target, arguments and icon of each, by name.
  shortcuts=$(table Shortcut | cut -f2,3,5,6,9 | sort -t$'\t' -k2,2)
  [[ $shortcuts == "ProgramMenuFolder	motion-export	[#$desktop_file]		motion_export.ico"$'\n'"ProgramMenuFolder	motion-export (archive)	[#$desktop_file]	--archive	motion_export.ico" ]] ||
    problems+=("the shortcuts are not motion-export and motion-export (archive) (--archive) in the Start menu with the target [#$desktop_file] and the icon: $shortcuts")
  # The machine's archives file: in %ProgramData%\motion-export, never overwritten (0x80) and
  # kept on removal (0x10).
  [[ $(table Component | awk -F'\t' '$6 == "archives_ini" { print $3, int($4 / 16) % 2, int($4 / 128) % 2 }') == "SITE_CONFIG 1 1" &&
    $(table Directory | awk -F'\t' '$1 == "SITE_CONFIG" { print $2, $3 }') == "CommonAppDataFolder motion-export" ]] ||
    problems+=("archives.ini is not a permanent, never overwritten file of CommonAppDataFolder\\motion-export")
  if [[ ${#problems[@]} -gt 0 ]]; then
    fail "tables: $(printf '%s; ' "${problems[@]}")"
  else
    pass "tables: per machine, $(table Component | wc -l) components all 64-bit, no custom actions, major upgrade of $upgrade_code, downgrade refused, shortcuts motion-export and motion-export (archive) to [#$desktop_file] with the icon, no modify or repair, archives.ini permanent and never overwritten"
  fi
}
tables_test

# --- The same files as the zip, the source archive among them ---------------------------------
msiextract -C "$work/msi" "$msi" >/dev/null 2>&1 || stop "msiextract cannot unpack $msi"
# msiextract puts the archives file of %ProgramData%\motion-export beside them.
if ! diff -r --exclude=archives.ini "$package" "$work/msi/motion-export" >"$work/files.diff"; then
  fail "the MSI's files are not the zip's: $(head -n 5 "$work/files.diff")"
else
  pass "the MSI holds the zip's $(find "$package" -type f | wc -l) files, byte for byte"
fi

source_archive_test() {
  local archive_name="motion-export-$version-source.tar.gz"
  local archive="$package/$archive_name"
  [[ -f $archive ]] || { fail "the zip holds no $archive_name"; return; }
  [[ -f $work/msi/motion-export/$archive_name ]] || { fail "the MSI holds no $archive_name"; return; }
  grep -qF "$archive_name" "$package/NOTICES.txt" || { fail "NOTICES.txt does not name $archive_name"; return; }
  local commit
  commit=$(gzip -dc "$archive" | git get-tar-commit-id)
  [[ -n $commit ]] || { fail "$archive_name names no commit (not made by git archive)"; return; }
  # The commit the package was made from, HEAD then; others may have been made since.
  git -C "$project_root" merge-base --is-ancestor "$commit" HEAD 2>/dev/null ||
    { fail "$archive_name is of commit $commit, which is not HEAD or before it"; return; }
  if ! diff <(tar -tzf "$archive" | grep -v '/$' | sed "s|^motion-export-$version/||" | sort) \
    <(git -C "$project_root" ls-tree -r --name-only "$commit" | sort) >"$work/archive.diff"; then
    fail "$archive_name does not list the files of commit $commit: $(head -n 5 "$work/archive.diff")"
  else
    pass "the zip and the MSI hold $archive_name, named in NOTICES.txt, with the $(git -C "$project_root" ls-tree -r --name-only "$commit" | wc -l) files of commit ${commit:0:12}$([[ $commit == $(git -C "$project_root" rev-parse HEAD) ]] && echo ' (HEAD)')"
  fi
}
source_archive_test

# --- A Wine prefix that never had motion-export -----------------------------------------------
start_wine || stop "Wine does not start in $WINEPREFIX"
drive_c="$WINEPREFIX/drive_c"
installed="$drive_c/Program Files/motion-export"
win_installed='C:\Program Files\motion-export'

# Runs msiexec with a time limit and a log; its exit status. (Wine gives the low byte of
# Windows' exit code: 1603, a failed install, is 67.)
msiexec() {
  local log=$1
  shift
  timeout 300 wine msiexec "$@" /l*v "$(windows_path "$work/$log")" </dev/null >/dev/null 2>&1
}
# Programs and Features: "CODE<TAB>NAME<TAB>VERSION" for every entry named motion-export.
entries() {
  timeout 60 wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s \
    </dev/null 2>/dev/null | tr -d '\r' | awk '
      /^HKEY_/ { key = $0; sub(/.*\\/, "", key) }
      $1 == "DisplayName" { name[key] = substr($0, index($0, "REG_SZ") + 10) }
      $1 == "DisplayVersion" { version[key] = $3 }
      END { for (k in name) if (name[k] == "motion-export") print k "\t" name[k] "\t" version[k] }'
}
uninstall_value() {
  timeout 60 wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product_code" \
    /v "$1" </dev/null 2>/dev/null | tr -d '\r' | awk -v name="$1" '$1 == name { sub(/^ *[^ ]+ +[^ ]+ +/, ""); print }'
}
# The Start-menu shortcut (Wine puts a per-machine installation's shortcuts into the user's Start
# menu, where Windows takes the one for all users: either is accepted).
# find_shortcut [NAME]: motion-export's, or the one named NAME.
find_shortcut() {
  find "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" \
    "$drive_c"/users/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs \
    -maxdepth 1 -iname "${1:-motion-export}.lnk" 2>/dev/null | head -n 1
}
archive_shortcut_name='motion-export (archive)'
# The arguments a shortcut gives its target (its StringData's COMMAND_LINE_ARGUMENTS,
# [MS-SHLLINK] 2.4), empty where it has none.
shortcut_arguments() {
  python3 - "$1" <<'PYTHON'
import struct, sys
data = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", data, 0x14)[0]
offset = 0x4C
if flags & 0x1:  # HasLinkTargetIDList
    offset += 2 + struct.unpack_from("<H", data, offset)[0]
if flags & 0x2:  # HasLinkInfo
    offset += struct.unpack_from("<I", data, offset)[0]
unicode = flags & 0x80
# NAME_STRING, RELATIVE_PATH, WORKING_DIR, then COMMAND_LINE_ARGUMENTS, each there by its flag.
for flag in (0x4, 0x8, 0x10, 0x20):
    if not flags & flag:
        continue
    count = struct.unpack_from("<H", data, offset)[0]
    size = count * (2 if unicode else 1)
    text = data[offset + 2:offset + 2 + size].decode("utf-16-le" if unicode else "latin-1")
    offset += 2 + size
    if flag == 0x20:
        print(text)
PYTHON
}
# The local path a shortcut points to (its LinkInfo's local base path, [MS-SHLLINK] 2.3).
shortcut_target() {
  python3 - "$1" <<'PYTHON'
import struct, sys
data = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", data, 0x14)[0]
offset = 0x4C
if flags & 0x1:  # HasLinkTargetIDList
    offset += 2 + struct.unpack_from("<H", data, offset)[0]
if not flags & 0x2:  # HasLinkInfo
    sys.exit("no link info")
base = offset + struct.unpack_from("<I", data, offset + 16)[0]
print(data[base:data.index(b"\0", base)].decode("mbcs" if sys.platform == "win32" else "latin-1"))
PYTHON
}

# --- An older version, then this one ----------------------------------------------------------
older_version=0.0.1
[[ $(printf '%s\n' "$older_version" "$version" | sort -V | head -n 1) == "$older_version" &&
  $version != "$older_version" ]] || stop "$version is not above $older_version"
bash "$project_root/scripts/windows/msi.sh" "$package" "$older_version" "$work/older.msi" 2>"$work/older.err" ||
  stop "msi.sh cannot make the older version: $(cat "$work/older.err")"
msiexec older-install.log /i "$(windows_path "$work/older.msi")" /qn
status=$?
if [[ $status -ne 0 || $(entries | cut -f3) != "$older_version" ]]; then
  fail "the older version $older_version did not install (exit status $status; entries: $(entries))"
fi

# The machine's archives file as installed: comments only, for Windows' folders, and the one the
# installed program reads. Then the site describes its archive in it, which no later version may
# undo.
site_file="$drive_c/ProgramData/motion-export/archives.ini"
win_site_file='C:\ProgramData\motion-export\archives.ini'
archives_example_test() {
  [[ -f $site_file ]] || { fail "no $win_site_file after the install"; return; }
  local problems=()
  grep -qv $'\r$' "$site_file" && problems+=("lines without CR LF")
  grep -qv '^;' <(tr -d '\r' <"$site_file" | grep -v '^$') && problems+=("lines that are not comments")
  grep -qF '%ProgramData%\motion-export\archives.ini' "$site_file" &&
    grep -qF '%APPDATA%\motion-export\archives.ini' "$site_file" ||
    problems+=("it does not name the Windows files")
  grep -q -e '/etc/' -e 'XDG_' "$site_file" && problems+=("it names Linux paths")
  timeout 120 wine "$installed/motion-export-cli.exe" --archives-check PACS </dev/null \
    >"$work/check_out.txt" 2>"$work/check_err.txt"
  local status=$?
  [[ $status -eq 1 && $(tr -d '\r' <"$work/check_err.txt") == "motion-export-cli: $win_site_file: no archive [PACS] is configured: the file describes no archive" ]] ||
    problems+=("motion-export-cli --archives-check PACS does not read it (exit status $status: $(cat "$work/check_err.txt"))")
  if [[ ${#problems[@]} -gt 0 ]]; then
    fail "$win_site_file: $(printf '%s; ' "${problems[@]}")"
  else
    pass "$win_site_file installed: comments only, CR LF, naming the Windows files; the installed motion-export-cli reads it"
  fi
}
archives_example_test
site_archives=$'[PACS]\r\nhost = pacs.hospital.example\r\nport = 104\r\ncalled_ae = PACS\r\ncalling_ae = MOTIONREVIEW\r\n'
printf '%s' "$site_archives" >"$site_file"
# Kept as the site wrote it: "$1" says after what.
site_file_kept() {
  if cmp -s "$site_file" <(printf '%s' "$site_archives"); then
    pass "$1: the site's $win_site_file is kept as it wrote it"
  else
    fail "$1: the site's $win_site_file is gone or changed: $(head -c 200 "$site_file" 2>&1)"
  fi
}

msiexec install.log /i "$(windows_path "$msi")" /qn
status=$?
install_test() {
  [[ $status -eq 0 ]] || { fail "msiexec /i /qn exited with $status (log: $work/install.log)"; return; }
  local problems=() found
  diff -r "$package" "$installed" >"$work/installed.diff" ||
    problems+=("Program Files\\motion-export is not the zip's folder: $(head -n 3 "$work/installed.diff")")
  found=$(entries)
  [[ $(wc -l <<<"$found") -eq 1 && $found == "$product_code	motion-export	$version" ]] ||
    problems+=("Programs and Features has not one entry $product_code of version $version: $found")
  [[ $(uninstall_value Publisher) == "The motion-export developers" ]] ||
    problems+=("Publisher is \"$(uninstall_value Publisher)\"")
  [[ $(uninstall_value NoModify) == 0x1 && $(uninstall_value NoRepair) == 0x1 ]] ||
    problems+=("NoModify/NoRepair are \"$(uninstall_value NoModify)\"/\"$(uninstall_value NoRepair)\"")
  [[ -s $drive_c/windows/Installer/$product_code/motion_export.ico ]] ||
    problems+=("the product's icon is not kept in C:\\windows\\Installer\\$product_code")
  local shortcut target archive_shortcut
  shortcut=$(find_shortcut)
  if [[ -z $shortcut ]]; then
    problems+=("no motion-export.lnk in the Start menu")
  else
    target=$(shortcut_target "$shortcut")
    [[ $target == "$win_installed\\motion-export.exe" ]] ||
      problems+=("the shortcut's target is \"$target\", not $win_installed\\motion-export.exe")
    [[ -z $(shortcut_arguments "$shortcut") ]] ||
      problems+=("the shortcut gives arguments: $(shortcut_arguments "$shortcut")")
  fi
  archive_shortcut=$(find_shortcut "$archive_shortcut_name")
  if [[ -z $archive_shortcut ]]; then
    problems+=("no $archive_shortcut_name.lnk in the Start menu")
  else
    [[ $(shortcut_target "$archive_shortcut") == "$win_installed\\motion-export.exe" &&
      $(shortcut_arguments "$archive_shortcut") == --archive ]] ||
      problems+=("$archive_shortcut_name.lnk starts \"$(shortcut_target "$archive_shortcut")\" with \"$(shortcut_arguments "$archive_shortcut")\", not $win_installed\\motion-export.exe --archive")
  fi
  if [[ ${#problems[@]} -gt 0 ]]; then
    fail "installed over $older_version: $(printf '%s; ' "${problems[@]}")"
  else
    pass "installed silently over $older_version: the zip's files in $win_installed, one entry ($version, publisher, NoModify, NoRepair, icon), the shortcut to $target, \"$archive_shortcut_name\" to it with --archive"
  fi
}
install_test
site_file_kept "installed over $older_version"

# --- The installed program at work ------------------------------------------------------------
data="$drive_c/recordings"
"$make_recordings" "$data" 300 1 >/dev/null || stop "cannot make a recording"
timeout 120 wine "$installed/motion-export-cli.exe" -q -o 'C:\recordings\windows.txt' \
  'C:\recordings\motion_recording_1.dcm' </dev/null >"$work/cli_out.txt" 2>"$work/cli_err.txt"
status=$?
"$linux_cli" -q -o "$work/linux.txt" "$data/motion_recording_1.dcm" || fail "the Linux motion-export-cli failed"
if [[ $status -ne 0 ]]; then
  fail "the installed motion-export-cli exited with $status: $(cat "$work/cli_err.txt")"
elif ! cmp -s <(sed 's/\r$//' "$data/windows.txt" 2>/dev/null) "$work/linux.txt"; then
  fail "the installed motion-export-cli's text file is not the Linux build's (beyond CR LF)"
else
  pass "the installed motion-export-cli exports a recording as the Linux build does ($(wc -l <"$work/linux.txt") lines)"
fi

# --- Again, and a downgrade -------------------------------------------------------------------
msiexec again.log /i "$(windows_path "$msi")" /qn
status=$?
found=$(entries)
if [[ $status -ne 0 || $found != "$product_code	motion-export	$version" ]]; then
  fail "the same MSI once more: exit status $status, entries: $found"
else
  pass "the same MSI once more: exit status 0, still one entry"
fi
site_file_kept "the same MSI once more"
msiexec downgrade.log /i "$(windows_path "$work/older.msi")" /qn
status=$?
found=$(entries)
if [[ $status -eq 0 ]]; then
  fail "the older version $older_version was installed over $version"
elif [[ $found != "$product_code	motion-export	$version" ]] || ! diff -r "$package" "$installed" >/dev/null; then
  fail "the refused downgrade changed the installation: entries $found"
else
  pass "the older version $older_version over $version is refused (exit status $status, 1603's low byte), nothing changed"
fi

# --- The desktop program from the shortcut, a damaged file, its console ------------------------
# Started as the Start menu starts it, the shortcut's target in a console of its own: a failed run
# keeps the console open until a key is pressed, so that the message can be read. (Wine's start
# does not wait for a program started through a .lnk file, so the target is started itself.)
shortcut_console_test() {
  local shortcut target
  shortcut=$(find_shortcut)
  [[ -n $shortcut ]] || { fail "no shortcut to start the desktop program from"; return; }
  target=$(winepath -u "$(shortcut_target "$shortcut")" 2>/dev/null)
  [[ -f $target ]] || { fail "the shortcut's target is no file: \"$target\""; return; }
  head -c 300 "$data/motion_recording_1.dcm" >"$data/damaged.dcm"
  start_xvfb || { fail "no virtual screen"; return; }
  stop_own_wine
  start_wine || { fail "Wine does not start again"; return; }
  rm -f "$work/console_status"
  (cd "$(dirname "$target")" && timeout 120 wine start /wait "$(basename "$target")" \
    </dev/null >/dev/null 2>&1; echo $? >"$work/console_status") &
  tool_pid=$!
  local dialog console
  dialog=$(find_window '^Open Waveform$' 60)
  [[ -n $dialog ]] || { fail "no \"Open Waveform\" dialog within 60 s of the shortcut's start"; return; }
  timeout 5 xdotool windowfocus --sync "$dialog" && sleep 1 &&
    timeout 20 xdotool type --delay 20 -- 'C:\recordings\damaged.dcm' &&
    timeout 5 xdotool key Return || { fail "typing into the dialog failed"; return; }
  console=$(find_window 'motion-export.exe$' 30)
  [[ -n $console ]] || { fail "no console window of motion-export within 30 s"; return; }
  sleep 3
  import -window root /tmp/windows-msi-console.png 2>/dev/null
  [[ -e $work/console_status ]] &&
    { fail "the console closed after the failure without waiting for a key"; return; }
  # The key again if the console did not take it (on a busy machine focus may come late).
  for _ in 1 2 3; do
    timeout 5 xdotool windowfocus --sync "$console" && timeout 5 xdotool key space ||
      { fail "pressing a key in the console failed"; return; }
    for _ in $(seq 100); do
      [[ -s $work/console_status ]] && break 2
      sleep 0.1
    done
  done
  local status
  status=$(cat "$work/console_status" 2>/dev/null)
  wait "$tool_pid" 2>/dev/null
  tool_pid=
  if [[ $status != 1 ]]; then
    fail "after a key, motion-export from the shortcut ended with \"$status\", not exit status 1"
  else
    pass "started from the shortcut with a damaged file, motion-export keeps its console open until a key is pressed (/tmp/windows-msi-console.png)"
  fi
}
shortcut_console_test
stop_process "$tool_pid"
tool_pid=

# --- The archive window from its shortcut -------------------------------------------------------
# Started as its Start-menu shortcut starts it, motion-export --archive offers the archives of the
# machine's file: the site's [PACS] by now, chosen, in the window's title.
archive_shortcut_test() {
  local shortcut target arguments window
  shortcut=$(find_shortcut "$archive_shortcut_name")
  [[ -n $shortcut ]] || { fail "no $archive_shortcut_name shortcut to start the archive window from"; return; }
  target=$(winepath -u "$(shortcut_target "$shortcut")" 2>/dev/null)
  arguments=$(shortcut_arguments "$shortcut")
  [[ -f $target && $arguments == --archive ]] ||
    { fail "the archive shortcut starts \"$target\" with \"$arguments\""; return; }
  (cd "$(dirname "$target")" && exec wine "$(basename "$target")" $arguments \
    </dev/null >"$work/archive_out.txt" 2>"$work/archive_err.txt") &
  tool_pid=$!
  close_tool_window '^PACS - Archive - motion-export$' /tmp/windows-msi-archive.png \
    "$work/archive_err.txt" || { fail "from the archive shortcut: $closed_how"; return; }
  if [[ $status -ne 0 ]]; then
    fail "from the archive shortcut, motion-export --archive exited with $status: $(cat "$work/archive_err.txt")"
  else
    pass "from the archive shortcut: the archive window of the site's [PACS] (/tmp/windows-msi-archive.png), closed, exit status 0"
  fi
}
archive_shortcut_test
stop_process "$tool_pid"
tool_pid=
stop_xvfb

# --- Uninstall ----------------------------------------------------------------------------------
# What the installation left in the registry, the whole of it exported by regedit: every line
# naming the product, by its name, its code or its packed code (the GUID's parts reversed). The
# one line that stays is Windows Installer's record of the permanent archives file, kept for the
# system (the client of 32 zeros) rather than for motion-export.
packed_code=$(python3 -c 'import sys
g = sys.argv[1].strip("{}").split("-")
rest = g[3] + g[4]
print(g[0][::-1] + g[1][::-1] + g[2][::-1] + "".join(rest[i + 1] + rest[i] for i in range(0, 16, 2)))' "$product_code")
registry_traces() {
  rm -f "$work/registry.reg"
  timeout 120 wine regedit /E "$(windows_path "$work/registry.reg")" </dev/null >/dev/null 2>&1
  [[ -s $work/registry.reg ]] || { echo "regedit exported nothing"; return; }
  iconv -f UTF-16 -t UTF-8 "$work/registry.reg" | tr -d '\r' | grep -i -e 'motion-export' -e 'motion_export' \
    -e "${product_code//[\{\}]/}" -e "$packed_code" |
    grep -vxF '"00000000000000000000000000000000"="C:\\ProgramData\\motion-export\\archives.ini"'
}
before=$(registry_traces | wc -l)
msiexec uninstall.log /x "$(windows_path "$msi")" /qn
status=$?
uninstall_test() {
  [[ $status -eq 0 ]] || { fail "msiexec /x /qn exited with $status (log: $work/uninstall.log)"; return; }
  local problems=() left
  [[ -e $installed ]] && problems+=("$win_installed is still there: $(find "$installed" | head -n 5)")
  [[ -n $(find_shortcut) ]] && problems+=("the shortcut is still there")
  [[ -n $(find_shortcut "$archive_shortcut_name") ]] && problems+=("the archive shortcut is still there")
  [[ -e $drive_c/windows/Installer/$product_code ]] && problems+=("C:\\windows\\Installer\\$product_code is still there")
  [[ -n $(entries) ]] && problems+=("Programs and Features still lists $(entries)")
  left=$(registry_traces)
  [[ -n $left ]] && problems+=("the registry still holds: $(head -n 5 <<<"$left")")
  if [[ $before -eq 0 ]]; then
    problems+=("the installation left no trace in the registry to look for: the check shows nothing")
  fi
  if [[ ${#problems[@]} -gt 0 ]]; then
    fail "uninstalled: $(printf '%s; ' "${problems[@]}")"
  else
    pass "msiexec /x /qn removed every file, the folder, both shortcuts, the icon and the $before registry lines that named motion-export"
  fi
}
uninstall_test
site_file_kept "uninstalled"

# --- Another folder ---------------------------------------------------------------------------
# INSTALLDIR on the command line installs elsewhere; the shortcut follows, and /x removes it all.
# (/x is given the folder too: Wine's Windows Installer takes the package's default folder when
# uninstalling, where Windows takes the folder the components were installed into.)
elsewhere="$drive_c/Tools and more/motion-export"
win_elsewhere='C:\Tools and more\motion-export'
msiexec elsewhere.log /i "$(windows_path "$msi")" /qn "INSTALLDIR=$win_elsewhere"
status=$?
installdir_test() {
  [[ $status -eq 0 ]] || { fail "msiexec /i /qn INSTALLDIR=... exited with $status (log: $work/elsewhere.log)"; return; }
  local problems=() shortcut
  diff -r "$package" "$elsewhere" >/dev/null 2>&1 || problems+=("$win_elsewhere is not the zip's folder")
  [[ -e $installed ]] && problems+=("$win_installed was made all the same")
  shortcut=$(find_shortcut)
  [[ -n $shortcut && $(shortcut_target "$shortcut") == "$win_elsewhere\\motion-export.exe" ]] ||
    problems+=("the shortcut does not point to $win_elsewhere\\motion-export.exe")
  shortcut=$(find_shortcut "$archive_shortcut_name")
  [[ -n $shortcut && $(shortcut_target "$shortcut") == "$win_elsewhere\\motion-export.exe" ]] ||
    problems+=("the archive shortcut does not point to $win_elsewhere\\motion-export.exe")
  msiexec elsewhere-uninstall.log /x "$(windows_path "$msi")" /qn "INSTALLDIR=$win_elsewhere" ||
    problems+=("msiexec /x failed (log: $work/elsewhere-uninstall.log)")
  [[ -e $elsewhere || -n $(find_shortcut) || -n $(find_shortcut "$archive_shortcut_name") ||
    -n $(entries) ]] && problems+=("/x left the folder, a shortcut or the entry behind")
  if [[ ${#problems[@]} -gt 0 ]]; then
    fail "INSTALLDIR: $(printf '%s; ' "${problems[@]}")"
  else
    pass "INSTALLDIR=\"$win_elsewhere\": the files and both shortcuts' target there, nothing in Program Files; /x removes them"
  fi
}
installdir_test

finish_checks
