#!/usr/bin/env bash
# The Windows package as users get it, under Wine: unzipped into an empty folder, both programs
# are run from there with nothing on the DLL search path but Windows' own folders, so that a
# missing DLL or plugin fails here. Recordings lie in a folder whose name is outside every ANSI
# code page ("Müller Ω").
#
#   package_test.sh ZIP LINUX_MOTION_EXPORT_CLI LINUX_MAKE_SAMPLE_RECORDINGS
#
# Checks, each reported on a line of its own:
#   - LICENSE.txt is the GPL version 3, and NOTICES.txt names every program and DLL in the zip;
#   - motion-export-cli: progress lines in UTF-8, the text file beside the first file with CR LF
#     line endings and otherwise byte for byte what the Linux build writes for the same files;
#   - motion-export-cli --summary: the Linux build's summary for the same files, but for CR LF;
#   - the output name and the printed path for the path forms users meet ("\", "/", no
#     extension, a "\\?\" path);
#   - --plot draws a 2000 x 800 PNG with the system's fonts; without the figure module or its
#     platform plugin it fails with a message and exit status 1, the text file complete;
#   - started the way Explorer starts it, in a console of its own, a failing run keeps the
#     console open until a key is pressed (screenshot kept at /tmp/windows-console.png);
#   - started so, a cancelled dialog ends the run without a key;
#   - with QT_PLUGIN_PATH or QT_QPA_PLATFORM_PLUGIN_PATH naming another Qt build's plugins,
#     --plot, and motion-export below, use the package's own;
#   - motion-export under Xvfb: two recordings chosen in the dialog Wine shows (which opens on
#     the user's documents, the built-in start folder being out of reach), the progress lines,
#     the text file, the trace window (screenshot kept at /tmp/windows-trace-window.png), closed
#     with q, exit status 0;
#   - motion-export --archive, the archive's name and its file's folder beyond the code page:
#     the archive window (screenshot kept at /tmp/windows-archive-window.png), closed, status 0.
# Needs wine, Xvfb, xdotool, ImageMagick and unzip. Every wait is bounded.

set -u
if [[ $# -ne 3 ]]; then
  echo "usage: package_test.sh ZIP LINUX_MOTION_EXPORT_CLI LINUX_MAKE_SAMPLE_RECORDINGS" >&2
  exit 2
fi
zip=$1
linux_cli=$2
make_recordings=$3
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/windows/environment.sh"
# Only the package's own DLLs: nothing of the build machine's on the search path.
unset WINEPATH
export LC_ALL=C.UTF-8

check_name=package_test
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../virtual_desktop.sh"
require_programs wine Xvfb xdotool import identify unzip timeout
start_wine

# Everything lives on Wine's drive C:, as it would on a user's disk.
drive_c="$WINEPREFIX/drive_c"
open_desktop motion-export-package-test "$drive_c"
work=$desktop_work
win_work="C:\\$(basename "$work")"
unzip -q "$zip" -d "$work/unpacked" || stop "cannot unzip $zip"
package_name=$(basename "$zip" .zip)
package="$work/unpacked/$package_name"
win_package="$win_work\\unpacked\\$package_name"
[[ -f $package/motion-export.exe && -f $package/motion-export-cli.exe ]] ||
  stop "the zip holds no $package_name folder with both programs"

# --- Licence and notices ----------------------------------------------------------------------
# The GPL's text, and a notice naming every program and DLL of the package.
notices_test() {
  if ! cmp -s <(tr -d '\r' <"$package/LICENSE.txt" 2>/dev/null) /usr/share/common-licenses/GPL-3; then
    fail "LICENSE.txt is not the GPL version 3"
    return
  fi
  local file unnamed=()
  while IFS= read -r file; do
    file=${file#"$package"/}
    grep -qF -- "${file//\//\\}" <(grep '^In: ' "$package/NOTICES.txt" 2>/dev/null) || unnamed+=("$file")
  done < <(find "$package" -type f \( -iname '*.dll' -o -iname '*.exe' \))
  if [[ ${#unnamed[@]} -gt 0 ]]; then
    fail "NOTICES.txt names no component for: ${unnamed[*]}"
  else
    pass "LICENSE.txt is the GPL version 3, and NOTICES.txt names what every program and DLL holds"
  fi
}
notices_test

# Runs a Windows program with a time limit, with the variables in windows_settings; its output in
# $work/out.txt and $work/err.txt.
windows_settings=()
run_windows() {
  timeout 120 env "${windows_settings[@]}" wine "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt"
}

# Console output reaches a pipe in text mode: each line ends with CR LF.
crlf_lines() { printf '%s\r\n' "$@"; }

# --- The export from the command line, in a folder outside the ANSI code page -----------------
folder_name="Müller Ω"
data="$work/Daten/$folder_name"
win_data="$win_work\\Daten\\$folder_name"
"$make_recordings" "$data" 300 2 >/dev/null || stop "cannot make recordings"
mv "$data/motion_recording_1.dcm" "$data/run 1.dcm"
mv "$data/motion_recording_2.dcm" "$data/run 2.dcm"

run_windows "$package/motion-export-cli.exe" "$win_data\\run 1.dcm" "$win_data\\run 2.dcm"
status=$?
crlf_lines "Reading - $win_data\\run 1.dcm" "Reading - $win_data\\run 2.dcm" >"$work/expected_out.txt"
if [[ $status -ne 0 ]]; then
  fail "motion-export-cli exited with $status: $(cat "$work/err.txt")"
elif ! cmp -s "$work/expected_out.txt" "$work/out.txt"; then
  fail "the progress lines differ: $(diff <(cat -A "$work/expected_out.txt") <(cat -A "$work/out.txt"))"
elif [[ -s $work/err.txt ]]; then
  fail "stderr is not empty: $(cat "$work/err.txt")"
else
  pass "motion-export-cli prints the non-ASCII paths as given, in UTF-8"
fi

"$linux_cli" -q -o "$work/linux.txt" "$data/run 1.dcm" "$data/run 2.dcm" ||
  fail "the Linux motion-export-cli failed"
windows_text="$data/run 1.txt"
if [[ ! -f $windows_text ]]; then
  fail "no text file beside the first recording"
elif grep -qv $'\r$' "$windows_text"; then
  fail "a line of the text file does not end with CR LF"
elif ! cmp -s <(sed 's/\r$//' "$windows_text") "$work/linux.txt"; then
  fail "the text file differs from the Linux build's beyond its line endings"
elif [[ $(tail -c 2 "$windows_text" | od -An -c | tr -d ' ') != '\r\n' ]]; then
  fail "the text file does not end with CR LF"
else
  pass "the text file has CR LF line endings and is otherwise the Linux build's, byte for byte ($(wc -l <"$windows_text") lines)"
fi

# The motion figures: the same summary as the Linux build's but for its line endings. Both run in
# the recordings' folder, so that the recordings' names (as given) are the same.
(cd "$data" && run_windows "$package/motion-export-cli.exe" -q -o "$work/windows-figures.txt" \
  --summary 'summary.tsv' --tolerance 1.5 "run 1.dcm" "run 2.dcm")
status=$?
mv "$data/summary.tsv" "$work/windows-summary.tsv" 2>/dev/null
(cd "$data" && "$linux_cli" -q -o "$work/linux-figures.txt" --summary "$work/linux-summary.tsv" \
  --tolerance 1.5 "run 1.dcm" "run 2.dcm") || fail "the Linux motion-export-cli --summary failed"
if [[ $status -ne 0 ]]; then
  fail "motion-export-cli --summary exited with $status: $(cat "$work/err.txt")"
elif [[ ! -s $work/windows-summary.tsv ]] || grep -qv $'\r$' "$work/windows-summary.tsv"; then
  fail "the summary is missing or a line of it does not end with CR LF"
elif ! cmp -s <(sed 's/\r$//' "$work/windows-summary.tsv") "$work/linux-summary.tsv"; then
  fail "the summary differs from the Linux build's beyond its line endings:" \
    "$(diff <(sed 's/\r$//' "$work/windows-summary.tsv") "$work/linux-summary.tsv" | head -n 6)"
else
  pass "the summary is the Linux build's but for its CR LF line endings ($(wc -l <"$work/windows-summary.tsv") lines)"
fi

# --- Path forms --------------------------------------------------------------------------------
exports="$work/exports"
win_exports="$win_work\\exports"
mkdir -p "$exports"
cp "$data/run 1.dcm" "$exports/run.1.dcm"
cp "$data/run 1.dcm" "$exports/scan"
cp "$data/run 1.dcm" "$exports/long.dcm"
check_path_form() {
  local chosen=$1 written=$2 what=$3
  rm -f "$written"
  run_windows "$package/motion-export-cli.exe" "$chosen"
  local status=$?
  if [[ $status -ne 0 ]]; then
    fail "$what: exit status $status: $(cat "$work/err.txt")"
  elif ! cmp -s <(crlf_lines "Reading - $chosen") "$work/out.txt"; then
    fail "$what: the progress line is not the path as given: $(cat -A "$work/out.txt")"
  elif [[ ! -f $written ]]; then
    fail "$what: no text file at $written"
  else
    pass "$what"
  fi
}
check_path_form "$win_exports\\run.1.dcm" "$exports/run.1.txt" \
  "backslashes: run.1.dcm gives run.1.txt beside it"
check_path_form "${win_exports//\\//}/scan" "$exports/scan.txt" \
  "forward slashes: a name without extension gets .txt appended"
check_path_form "\\\\?\\$win_exports\\long.dcm" "$exports/long.txt" \
  "a \\\\?\\ path (no 260-character limit) is read and named like any other"

# --- The figure ------------------------------------------------------------------------------
run_windows "$package/motion-export-cli.exe" -q --plot "$win_data\\figure.png" "$win_data\\run 1.dcm"
status=$?
if [[ $status -ne 0 ]]; then
  fail "--plot exited with $status: $(cat "$work/err.txt")"
elif [[ $(identify -format '%w x %h' "$data/figure.png" 2>/dev/null) != "2000 x 800" ]]; then
  fail "--plot's image is not a 2000 x 800 PNG"
else
  cp "$data/figure.png" /tmp/windows-figure.png 2>/dev/null
  pass "--plot draws a 2000 x 800 PNG (kept at /tmp/windows-figure.png)"
fi

# A copy of the package without one file: the figure fails with a message, the text file is
# complete, and no image is written.
check_figure_without() {
  local missing=$1 expected=$2
  local copy="$work/without"
  rm -rf "$copy"
  cp -r "$package" "$copy"
  rm "$copy/$missing"
  rm -f "$exports/run.1.txt" "$exports/figure.png"
  run_windows "$copy/motion-export-cli.exe" --plot "$win_exports\\figure.png" "$win_exports\\run.1.dcm"
  local status=$?
  if [[ $status -ne 1 ]]; then
    fail "without $missing: exit status $status, expected 1"
  elif ! grep -qF "$expected" "$work/err.txt"; then
    fail "without $missing: the message does not say \"$expected\": $(cat "$work/err.txt")"
  elif ! cmp -s "$exports/run.1.txt" "$windows_text"; then
    fail "without $missing: the text file is not complete"
  elif [[ -e $exports/figure.png ]]; then
    fail "without $missing: an image was written"
  else
    pass "without $missing: \"$(tr -d '\r' <"$work/err.txt")\", exit status 1"
  fi
}
check_figure_without motion-figure-image.dll \
  "motion-export-cli: $win_exports\\figure.png: the figure cannot be drawn: "
check_figure_without platforms/qminimal.dll \
  "motion-export-cli: $win_exports\\figure.png: the figure cannot be drawn: Qt's platform plugin \"minimal\" is missing"

# --- Another Qt's plugins ---------------------------------------------------------------------
# A Qt program installed elsewhere may set QT_PLUGIN_PATH or QT_QPA_PLATFORM_PLUGIN_PATH for the
# whole machine. The foreign folder holds plugins as another Qt build's are to this one: Qt takes
# them for plugins of its own (their metadata is intact), but they cannot be loaded (each is the
# package's own with its import of Qt6Gui.dll renamed to a DLL that is nowhere). The package's
# programs must use their own plugins only. (Wine hands a Windows program WINEQT_* as QT_*.)
foreign="$work/foreign-qt/plugins"
win_foreign="$win_work\\foreign-qt\\plugins"
for plugin in platforms/qminimal.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll \
  imageformats/qjpeg.dll; do
  mkdir -p "$foreign/$(dirname "$plugin")"
  LC_ALL=C perl -0777 -pe 's/Qt6Gui\.dll/Qt6Gux.dll/gi' "$package/$plugin" >"$foreign/$plugin"
  cmp -s "$package/$plugin" "$foreign/$plugin" &&
    stop "$plugin imports no Qt6Gui.dll to make a foreign plugin of"
done
foreign_settings=("WINEQT_PLUGIN_PATH=$win_foreign"
                  "WINEQT_QPA_PLATFORM_PLUGIN_PATH=$win_foreign\\platforms")

# Qt searches the folders of QT_PLUGIN_PATH before the program's own, and loads the first plugin
# of a name that it finds.
windows_settings=("${foreign_settings[0]}")
rm -f "$exports/run.1.txt" "$exports/figure.png"
run_windows "$package/motion-export-cli.exe" -q --plot "$win_exports\\figure.png" \
  "$win_exports\\run.1.dcm"
status=$?
if [[ $status -ne 0 ]]; then
  fail "with QT_PLUGIN_PATH naming another Qt's plugins, --plot exited with $status: $(cat "$work/err.txt")"
elif [[ $(identify -format '%w x %h' "$exports/figure.png" 2>/dev/null) != "2000 x 800" ]]; then
  fail "with QT_PLUGIN_PATH naming another Qt's plugins, --plot drew no 2000 x 800 PNG"
else
  pass "with QT_PLUGIN_PATH naming another Qt's plugins, --plot draws with the package's own"
fi
# Qt 6.4 searches QT_QPA_PLATFORM_PLUGIN_PATH after the program's folder: its platform plugin is
# taken where the package has none. A copy without qminimal.dll must say that it is missing.
say "with QT_QPA_PLATFORM_PLUGIN_PATH naming another Qt's plugins:"
windows_settings=("${foreign_settings[1]}")
check_figure_without platforms/qminimal.dll \
  "motion-export-cli: $win_exports\\figure.png: the figure cannot be drawn: Qt's platform plugin \"minimal\" is missing"
windows_settings=()

# --- The desktop tool through its dialog ------------------------------------------------------
start_xvfb || stop "no virtual screen"
# Wine's background processes show every window on the display they were started with.
restart_wine

rm -f "$windows_text"
# The built-in start folder, on a file server, cannot be reached here: the dialog opens on the
# user's documents. The recordings' folder is typed into it by its short name, which is ASCII
# (xdotool types letters beyond ASCII unreliably); the dialog gives the files back by their long
# names. Started as Explorer starts it, in the program's folder, and with another Qt's plugins
# named by both variables, which it must not load.
short_name=$(timeout 60 wine cmd /c dir /x "${win_data%\\*}" </dev/null 2>/dev/null |
  tr -d '\r' | awk '{ for (i = 1; i < NF; i++) if ($i == "<DIR>" && $(i + 1) ~ /~/) { print $(i + 1); exit } }')
[[ -n $short_name ]] || fail "no short name of the recordings' folder (dir /x)"
(cd "$package" && exec env "${foreign_settings[@]}" wine "$package/motion-export.exe" \
  </dev/null >"$work/gui_out.txt" 2>"$work/gui_err.txt") &
tool_pid=$!
gui_failed() {
  import -window root "$work/stuck.png" 2>/dev/null
  fail "motion-export: $* (screen: $work/stuck.png; stderr: $(cat "$work/gui_err.txt"))"
}
gui_test() {
  local dialog trace
  dialog=$(find_window '^Open Waveform$' 60)
  [[ -n $dialog ]] || { gui_failed "no \"Open Waveform\" dialog within 60 s"; return; }
  timeout 5 xdotool windowfocus --sync "$dialog" || { gui_failed "the dialog took no focus"; return; }
  sleep 1
  import -window root /tmp/windows-dialog.png 2>/dev/null
  # The folder, then both names at once, as a user chooses several files by typing.
  timeout 20 xdotool type --delay 20 -- "${win_data%\\*}\\$short_name" &&
    timeout 5 xdotool key Return && sleep 2 && timeout 5 xdotool key ctrl+a &&
    timeout 20 xdotool type --delay 20 -- '"run 1.dcm" "run 2.dcm"' &&
    timeout 5 xdotool key Return || { gui_failed "typing into the dialog failed"; return; }
  trace=$(find_window ' - Motion traces$' 60)
  [[ -n $trace ]] || { gui_failed "no trace window within 60 s of the choice"; return; }
  sleep 2  # painting, for the screenshot only
  import -window root /tmp/windows-trace-window.png 2>/dev/null
  cmp -s "$windows_text" <(sed 's/\r$//' "$work/linux.txt" | sed 's/$/\r/') ||
    { gui_failed "the text file is not complete while the window is open"; return; }
  timeout 5 xdotool windowfocus --sync "$trace" && timeout 5 xdotool key q ||
    { gui_failed "pressing q failed"; return; }
  wait_for_tool 30 || { gui_failed "did not end within 30 s of q"; return; }
  if [[ $status -ne 0 ]]; then
    fail "motion-export exited with $status: $(cat "$work/gui_err.txt")"
  elif ! cmp -s "$work/expected_out.txt" "$work/gui_out.txt"; then
    fail "motion-export's progress lines differ: $(diff <(cat -A "$work/expected_out.txt") <(cat -A "$work/gui_out.txt"))"
  else
    pass "motion-export: two recordings chosen in the dialog, progress lines, text file, trace window (/tmp/windows-trace-window.png), q, exit status 0"
  fi
}
gui_test

# --- The desktop tool with --archive: its arguments read beyond the code page --------------------
# The archive's name and its file's folder are outside the ANSI code page, so that the window
# opens only if both arguments come through as typed. Nothing is asked of the archive before
# Search; the window is closed as a user closes it.
archive_window_test() {
  printf '[Archiv Ω]\r\nhost = 127.0.0.1\r\nport = 9\r\ncalled_ae = ARCHIVE\r\ncalling_ae = MOTIONREVIEW\r\n' \
    >"$data/archives.ini"
  (cd "$package" && exec wine "$package/motion-export.exe" --archive "Archiv Ω" \
    --archives "$win_data\\archives.ini" --patient "Ω-7" \
    </dev/null >"$work/archive_out.txt" 2>"$work/archive_err.txt") &
  tool_pid=$!
  close_tool_window '^Archiv Ω - Archive - motion-export$' /tmp/windows-archive-window.png \
    "$work/archive_err.txt" || { fail "motion-export --archive: $closed_how"; return; }
  if [[ $status -ne 0 ]]; then
    fail "motion-export --archive exited with $status: $(cat "$work/archive_err.txt")"
  else
    pass "motion-export --archive with the archive and its file named beyond the code page: the archive window (/tmp/windows-archive-window.png), closed, exit status 0"
  fi
}
archive_window_test

# --- Started from Explorer: a console of its own, kept open after a failure ---------------------
explorer_test() {
  rm -f "$work/console_status"
  (cd "$package" && timeout 60 wine start /wait motion-export-cli.exe "$win_data\\missing.dcm" \
    </dev/null >/dev/null 2>&1; echo $? >"$work/console_status") &
  local console
  console=$(find_window 'motion-export-cli.exe$' 30)
  [[ -n $console ]] || { fail "no console window for motion-export-cli within 30 s"; return; }
  sleep 3
  import -window root /tmp/windows-console.png 2>/dev/null
  [[ -e $work/console_status ]] &&
    { fail "the console closed after the failure without waiting for a key"; return; }
  timeout 5 xdotool windowfocus --sync "$console" && timeout 5 xdotool key space ||
    { fail "pressing a key in the console failed"; return; }
  for _ in $(seq 100); do
    [[ -s $work/console_status ]] && break
    sleep 0.1
  done
  local status
  status=$(cat "$work/console_status" 2>/dev/null)
  if [[ $status != 1 ]]; then
    fail "after a key, motion-export-cli ended with \"$status\", not with exit status 1"
  else
    pass "started in a console of its own, a failing run keeps it open until a key is pressed (/tmp/windows-console.png)"
  fi
}
explorer_test

# The same console of its own, but the run ends because the user cancelled the dialog: that was
# the user's own choice, with nothing to read, so the console closes without a key.
cancelled_dialog_test() {
  rm -f "$work/cancel_status"
  (cd "$package" && timeout 60 wine start /wait motion-export.exe \
    </dev/null >/dev/null 2>&1; echo $? >"$work/cancel_status") &
  local dialog
  dialog=$(find_window '^Open Waveform$' 60)
  [[ -n $dialog ]] || { fail "no \"Open Waveform\" dialog within 60 s of a start in a console of its own"; return; }
  timeout 5 xdotool windowfocus --sync "$dialog" && timeout 5 xdotool key Escape ||
    { fail "pressing Escape in the dialog failed"; return; }
  for _ in $(seq 150); do
    [[ -s $work/cancel_status ]] && break
    sleep 0.1
  done
  local status
  status=$(cat "$work/cancel_status" 2>/dev/null)
  if [[ $status != 1 ]]; then
    fail "15 s after the dialog was cancelled, motion-export has not ended with exit status 1 (\"$status\"): it waits for a key"
  else
    pass "started in a console of its own, a cancelled dialog ends the run without waiting for a key"
  fi
}
cancelled_dialog_test

finish_checks
