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
check_name=no_saved_state
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/virtual_desktop.sh"
# Each step needs the one before: a failed check ends this test at once (checks.sh's fail goes on),
# showing what motion-export said.
fail() {
  say "FAIL: $*" >&2
  [[ -f $work/stderr.txt ]] && echo "--- motion-export stderr: $(cat "$work/stderr.txt")" >&2
  exit 1
}

require_programs Xvfb xdotool timeout
[[ -x $tool ]] || fail "no motion-export at $tool"
open_desktop motion-export-no-saved-state
work=$desktop_work
start_xvfb 1600x1000 || fail "no virtual screen"
# Qt's own widget dialog, with home and configuration in the work folder, and the temporary folder
# there too, each empty to begin with.
use_qt_own_dialog
mkdir -p "$work/tmp"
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
wait_for_tool 30 || fail "motion-export did not end within 30 s of Escape"
[[ $status -eq 1 ]] || fail "exit status $status after the dialog was cancelled, expected 1"
[[ $(cat "$work/stderr.txt") == "motion-export: No file was chosen; nothing was written." ]] ||
  fail "the dialog was not cancelled as expected"

settings=$(cd "$work/home" && find . -name 'QtProject*')
[[ -z $settings ]] || fail "the run left Qt's settings in the home folder: $settings"
[[ -z $(ls -A "$work/tmp") ]] || fail "the run left in TMPDIR: $(ls -A "$work/tmp")"
say "PASS"
