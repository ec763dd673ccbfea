#!/usr/bin/env bash
# The real motion-export keeps nothing between runs: its file-open dialog is shown under a virtual
# X server and closed (Escape), which makes Qt write what the dialog remembers (its folder,
# history and view); nothing of it may stay behind, neither in the user's configuration
# (QtProject.conf) nor in the temporary folder the run kept it in.
#
#   no_saved_state_test.sh MOTION_EXPORT
#
# Needs Xvfb and xdotool. Every wait is bounded.
set -u
if [[ $# -ne 1 ]]; then
  echo "usage: no_saved_state_test.sh MOTION_EXPORT" >&2
  exit 2
fi
tool=$1
work=
xvfb_pid=
tool_pid=

fail() {
  echo "no_saved_state: FAIL: $*" >&2
  [[ -n $work && -f $work/stderr.txt ]] && echo "--- motion-export stderr: $(cat "$work/stderr.txt")" >&2
  exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/stop_process.sh"
source "$(dirname "${BASH_SOURCE[0]}")/find_window.sh"
cleanup() {
  stop_process "$tool_pid"
  stop_process "$xvfb_pid"
  [[ -n $work ]] && rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

for program in Xvfb xdotool timeout; do
  command -v "$program" >/dev/null || fail "$program is not installed"
done
[[ -x $tool ]] || fail "no motion-export at $tool"
work=$(mktemp -d "${TMPDIR:-/tmp}/motion-export-no-saved-state.XXXXXX") || fail "no temp folder"

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
display_number=
for _ in $(seq 200); do
  display_number=$(tr -dc '0-9' <"$work/display")
  [[ -n $display_number ]] && break
  sleep 0.1
done
[[ -n $display_number ]] || fail "Xvfb gave no display within 20 s"
export DISPLAY=:$display_number

# Qt's own widget dialog (no desktop session, no session bus); home, configuration and temporary
# folder all in the work folder, each empty to begin with.
mkdir -p "$work/home/.config" "$work/tmp" "$work/runtime" && chmod 700 "$work/runtime"
unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION \
      GNOME_DESKTOP_SESSION_ID DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORMTHEME_FALLBACK
export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=generic LC_ALL=C.UTF-8
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/runtime
export TMPDIR=$work/tmp

(cd "$work/home" && exec "$tool" </dev/null >"$work/stdout.txt" 2>"$work/stderr.txt") &
tool_pid=$!
window=$(find_window '^Open Waveform$' 30)
[[ -n $window ]] || fail "no visible \"Open Waveform\" window within 30 s"
# While the dialog is open, the run keeps Qt's settings in a folder of its own in TMPDIR.
[[ -n $(ls -A "$work/tmp") ]] ||
  fail "no folder of the run's settings in TMPDIR while the dialog is open"
timeout 5 xdotool windowfocus --sync "$window" || fail "the dialog took no focus within 5 s"
timeout 5 xdotool key Escape || fail "pressing Escape failed"
exited=
for _ in $(seq 300); do
  kill -0 "$tool_pid" 2>/dev/null || { exited=yes; break; }
  sleep 0.1
done
[[ -n $exited ]] || fail "motion-export did not end within 30 s of Escape"
wait "$tool_pid"
status=$?
tool_pid=
[[ $status -eq 1 ]] || fail "exit status $status after the dialog was cancelled, expected 1"
[[ $(cat "$work/stderr.txt") == "motion-export: No file was chosen; nothing was written." ]] ||
  fail "the dialog was not cancelled as expected"

settings=$(cd "$work/home" && find . -name 'QtProject*')
[[ -z $settings ]] || fail "the run left Qt's settings in the home folder: $settings"
[[ -z $(ls -A "$work/tmp") ]] || fail "the run left in TMPDIR: $(ls -A "$work/tmp")"
echo "no_saved_state: PASS"
