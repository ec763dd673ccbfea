#!/usr/bin/env bash
# The desktop tool started as a menu starts it: no terminal, its error stream going to a log that
# nobody reads. A damaged recording chosen in the real dialog under a virtual X server must bring
# up a box that names the file, besides the message on the error stream and exit status 1. With a
# terminal to show the message there is no box, and a cancelled dialog stays silent.
#
#   failure_box_dialog_test.sh MOTION_EXPORT MAKE_DIALOG_FIXTURES
#
# Needs Xvfb, xdotool, xclip and script. Every wait is bounded; nothing waits on a person.

set -u
if [[ $# -ne 2 ]]; then
  echo "usage: failure_box_dialog_test.sh MOTION_EXPORT MAKE_DIALOG_FIXTURES" >&2
  exit 2
fi
tool=$1
make_fixtures=$2

check_name=failure_box_dialog
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/virtual_desktop.sh"
require_programs Xvfb xdotool xclip script timeout

open_desktop motion-export-failure-box
work=$desktop_work
recordings=$work/recordings
"$make_fixtures" "$recordings" || stop "make_dialog_fixtures failed"
printf 'not a DICOM file at all' >"$recordings/damaged recording.dcm"

start_xvfb || stop "no virtual screen"
use_qt_own_dialog

# The dialog's window, focused; $1 names the case.
dialog_window() {
  dialog=$(find_window '^Open Waveform$' 30)
  [[ -n $dialog ]] || { fail "$1: no \"Open Waveform\" dialog within 30 s"; return 1; }
  timeout 5 xdotool windowfocus --sync "$dialog" || { fail "$1: the dialog took no focus"; return 1; }
}

# Chooses the damaged recording in the dialog.
choose_damaged() {
  dialog_window "$1" || return 1
  type_into_dialog "$recordings" '"damaged recording.dcm"' ||
    { fail "$1: typing into the dialog failed"; return 1; }
}

# The failure box: a visible window named as the program, the dialog's and the trace window's
# names being others. Waits up to $2 seconds; its id in $box.
find_box() {
  box=$(find_window '^motion-export$' "$2")
}

# Waits up to $2 s for the tool to end; its status in $status.
tool_status() {
  wait_for_tool "$2" || { fail "$1: did not end within $2 s"; return 1; }
}

# 1. No terminal: the box names the damaged file, and the run ends when it is closed.
what="error stream in a log"
(cd "$work" && exec "$tool" </dev/null >"$work/stdout.txt" 2>"$work/stderr.txt") &
tool_pid=$!
if choose_damaged "$what"; then
  if ! find_box "$what" 30; then
    fail "$what: no failure box within 30 s (stderr: $(cat "$work/stderr.txt"))"
  else
    # The box's text, as a user copies it: a click into the message (its first line, beside the
    # icon), select all, copy.
    text=
    for _ in 1 2 3; do
      eval "$(xdotool getwindowgeometry --shell "$box")"
      timeout 5 xdotool windowfocus --sync "$box" &&
        timeout 5 xdotool mousemove $((X + WIDTH / 2)) $((Y + 18)) click 1 &&
        timeout 5 xdotool key ctrl+a ctrl+c
      sleep 0.5
      text=$(timeout 5 xclip -o -selection clipboard 2>/dev/null)
      [[ -n $text ]] && break
    done
    [[ $text == *"damaged recording.dcm"* ]] ||
      fail "$what: the box does not name the file: '$text'"
    if kill -0 "$tool_pid" 2>/dev/null; then say "ok: $what: the tool waits while the box shows"
    else fail "$what: the tool ended while its box showed"; fi
    timeout 5 xdotool windowfocus --sync "$box" && timeout 5 xdotool key Return
    if tool_status "$what" 10; then
      [[ $status -eq 1 ]] || fail "$what: exit status $status, expected 1"
      grep -q '^motion-export: .*damaged recording\.dcm' "$work/stderr.txt" ||
        fail "$what: the error stream lacks the message: $(cat "$work/stderr.txt")"
      [[ $failures -eq 0 ]] && say "ok: $what: the box names the file; message on stderr, status 1"
    fi
  fi
fi
stop_process "$tool_pid"
tool_pid=

# 2. A terminal shows the message: no box, and the run ends by itself.
what="error stream in a terminal"
(cd "$work" && exec script -qec "$(printf '%q' "$tool")" /dev/null </dev/null >"$work/terminal.txt" 2>&1) &
tool_pid=$!
if choose_damaged "$what"; then
  if find_box "$what" 3; then
    fail "$what: a box showed although a terminal shows the message"
  elif tool_status "$what" 20; then
    [[ $status -eq 1 ]] || fail "$what: exit status $status, expected 1"
    grep -q 'damaged recording\.dcm' "$work/terminal.txt" ||
      fail "$what: the terminal lacks the message: $(cat "$work/terminal.txt")"
    say "ok: $what: no box; message in the terminal, status 1"
  fi
fi
stop_process "$tool_pid"
tool_pid=

# 3. The dialog cancelled, no terminal: the user's own doing, no box.
what="dialog cancelled"
(cd "$work" && exec "$tool" </dev/null >/dev/null 2>"$work/stderr.txt") &
tool_pid=$!
if dialog_window "$what"; then
  timeout 5 xdotool key Escape
  if find_box "$what" 3; then
    fail "$what: a box showed for a cancelled dialog"
  elif tool_status "$what" 20; then
    [[ $status -eq 1 ]] || fail "$what: exit status $status, expected 1"
    say "ok: $what: no box, status 1"
  fi
fi
stop_process "$tool_pid"
tool_pid=

finish_checks
