# Sourced, after checks.sh, by the test scripts that run programs on a virtual X screen: a work
# folder of the test's own, the screen, Qt's own file dialog on it, the windows found there
# (find_window.sh), the end of the program under test, and one clean-up at exit.
source "$(dirname "${BASH_SOURCE[0]}")/stop_process.sh"
source "$(dirname "${BASH_SOURCE[0]}")/find_window.sh"

desktop_work=     # the test's own folder
xvfb_pid=         # the X server
tool_pid=         # the program under test, while it runs
closing_steps=()  # commands the script adds to the clean-up (ending a Wine of its own, say)

# open_desktop NAME [FOLDER]: a work folder FOLDER/NAME.XXXXXX (FOLDER: TMPDIR, or /tmp) in
# desktop_work, by its path without symlinks (the file dialog gives paths back so); close_desktop
# runs at exit, also after an interrupt.
open_desktop() {
  desktop_work=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/$1.XXXXXX") &&
    desktop_work=$(cd "$desktop_work" && pwd -P) || stop "cannot make a work folder"
  trap close_desktop EXIT
  trap 'exit 1' INT TERM HUP
}

# close_desktop: the program under test stopped, then the script's closing_steps, then the X
# server. The work folder is removed after a passing run and kept after a failing one, for a look
# at what the programs wrote.
close_desktop() {
  local status=$? step
  stop_process "$tool_pid"
  for step in "${closing_steps[@]}"; do "$step"; done
  stop_xvfb
  [[ -n $desktop_work ]] || return
  if [[ $status -eq 0 ]]; then
    rm -rf "$desktop_work"
  else
    say "files kept in $desktop_work" >&2
  fi
}

# start_xvfb [WIDTHxHEIGHT]: a virtual screen, 2048 x 1152 unless given, on a free display (Xvfb
# picks the number and writes it once it accepts clients); exports DISPLAY. Its log is
# desktop_work/xvfb.log. Fails, saying why, when Xvfb ends or gives no display within 20 s.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "${1:-2048x1152}x24" -nolisten tcp 3>"$desktop_work/display" \
    >"$desktop_work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local number=
  for _ in $(seq 200); do
    number=$(tr -dc '0-9' <"$desktop_work/display")
    [[ -n $number ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { say "Xvfb ended: $(cat "$desktop_work/xvfb.log")" >&2; return 1; }
    sleep 0.1
  done
  [[ -n $number ]] || { say "Xvfb gave no display within 20 s" >&2; return 1; }
  export DISPLAY=:$number
}
stop_xvfb() {
  stop_process "$xvfb_pid"
  xvfb_pid=
}

# use_qt_own_dialog: Qt's own widget dialog, not a desktop's (no desktop session, the generic
# platform theme, no session bus that could offer a portal dialog), with home, configuration and
# runtime folders in the work folder, each empty to begin with, so that the dialog's remembered
# folders neither leak in nor out.
use_qt_own_dialog() {
  mkdir -p "$desktop_work/home/.config" "$desktop_work/runtime" && chmod 700 "$desktop_work/runtime"
  unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION \
        GNOME_DESKTOP_SESSION_ID DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORMTHEME_FALLBACK
  export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=generic HOME=$desktop_work/home \
         XDG_CONFIG_HOME=$desktop_work/home/.config XDG_RUNTIME_DIR=$desktop_work/runtime \
         LC_ALL=C.UTF-8
}

# type_into_dialog FOLDER NAMES: a choice typed into Qt's file dialog, which has the keyboard
# focus, as a user types it: the folder into the file-name field and Return, which makes it the
# shown folder, then the names relative to it (each in double quotes) and Return. Fails when a
# keystroke fails or takes too long.
type_into_dialog() {
  timeout 10 xdotool type --delay 15 -- "$1" && timeout 5 xdotool key Return &&
    timeout 10 xdotool type --delay 15 -- "$2" && timeout 5 xdotool key Return
}

# wait_for_tool SECONDS: waits up to SECONDS for the program under test to end, then puts its exit
# status in status and empties tool_pid. Fails, the program still running, when it has not ended.
wait_for_tool() {
  local tenth
  for ((tenth = 0; tenth < $1 * 10; tenth++)); do
    kill -0 "$tool_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$tool_pid" 2>/dev/null; then return 1; fi
  wait "$tool_pid"
  status=$?
  tool_pid=
}

# close_tool_window TITLE SHOT ERRORS: waits up to 60 s for the window whose title matches the
# pattern TITLE of the program under test (started in the background as tool_pid), saves the
# screen into SHOT, closes the window with Alt+F4 and waits up to 30 s for the program to end, its
# exit status then in status. Where one of them fails, puts what went wrong (with ERRORS, the
# program's error stream) in closed_how and returns 1.
close_tool_window() {
  local window
  closed_how=
  window=$(find_window "$1" 60)
  if [[ -z $window ]]; then
    import -window root "${2%.png}-stuck.png" 2>/dev/null
    closed_how="no window \"$1\" within 60 s (screen: ${2%.png}-stuck.png; stderr: $(cat "$3"))"
    return 1
  fi
  sleep 1
  import -window root "$2" 2>/dev/null
  if ! { timeout 5 xdotool windowfocus --sync "$window" && timeout 5 xdotool key alt+F4; }; then
    closed_how="closing the window \"$1\" failed"
    return 1
  fi
  if ! wait_for_tool 30; then
    closed_how="the program did not end within 30 s of its window closing"
    return 1
  fi
}
