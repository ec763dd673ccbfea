#!/usr/bin/env bash
# The desktop tool with its standard output gone: the progress lines are a courtesy, and a
# reader that went away must not cost the export. Three recordings are chosen in the real dialog
# under a virtual X server, with standard output
#   - a pipe whose reader has ended (as `motion-export | head -n 1` leaves it once head is done),
#   - closed before the program starts;
# each time the trace window must show with the text file whole (byte for byte the end-to-end
# test's), q must end the tool with exit status 0, and nothing may reach stderr.
#
#   output_gone_dialog_test.sh MOTION_EXPORT MAKE_DIALOG_FIXTURES
#
# Needs Xvfb and xdotool. Every wait is bounded; nothing waits on a person.

set -u
if [[ $# -ne 2 ]]; then
  echo "usage: output_gone_dialog_test.sh MOTION_EXPORT MAKE_DIALOG_FIXTURES" >&2
  exit 2
fi
tool=$1
make_fixtures=$2

check_name=output_gone_dialog
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/virtual_desktop.sh"
require_programs Xvfb xdotool timeout

open_desktop motion-export-output-gone
work=$desktop_work
recordings=$work/recordings
"$make_fixtures" "$recordings" || stop "make_dialog_fixtures failed"
output=$recordings/first\ recording.txt
# The text file the three fixture recordings give (see end_to_end_dialog_test.sh).
printf '%s\n' 'Samples_per_second=25' $'Head-Feet\tAnt.-Post.\tLeft-Right' $'2.5\t-0.03\t7.0' \
  $'0.30000000000000004\t1.5\t-2.0' $'-1.0\t0.07\t0.0' $'0.1\t-2.5\t' \
  $'-0.7000000000000001\t0.33\t' $'0.4\t0.1\t5.0' $'-0.2\t-1.0\t0.0' >"$work/expected.txt"

start_xvfb || stop "no virtual screen"
use_qt_own_dialog

# Chooses the three recordings in the dialog, waits for the trace window, checks the text file and
# closes the window. $1 names the case.
choose_and_close() {
  local what=$1 window trace
  window=$(find_window '^Open Waveform$' 30)
  [[ -n $window ]] || { fail "$what: no \"Open Waveform\" dialog within 30 s"; return 1; }
  timeout 5 xdotool windowfocus --sync "$window" || { fail "$what: the dialog took no focus"; return 1; }
  type_into_dialog "$recordings" '"first recording.dcm" "second recording.dcm" "third recording.dcm"' ||
    { fail "$what: typing into the dialog failed"; return 1; }
  trace=$(find_window ' - Motion traces$' 30)
  [[ -n $trace ]] || { fail "$what: no trace window within 30 s of the choice"; return 1; }
  cmp -s "$work/expected.txt" "$output" ||
    { fail "$what: the text file is not whole: $(cat -A "$output" 2>&1 | head -n 5)"; return 1; }
  timeout 5 xdotool windowfocus --sync "$trace" && timeout 5 xdotool key q ||
    { fail "$what: pressing q failed"; return 1; }
}

# One case, the tool started already: the choice, then its end after q.
check_case() {
  local what=$1
  if choose_and_close "$what"; then
    if ! wait_for_tool 10; then
      fail "$what: did not end within 10 s of q"
    elif [[ $status -ne 0 ]]; then
      fail "$what: exit status $status, expected 0 (stderr: $(cat "$work/stderr.txt"))"
    elif [[ -s $work/stderr.txt ]]; then
      fail "$what: stderr is not empty: $(cat "$work/stderr.txt")"
    elif ! cmp -s "$work/expected.txt" "$output"; then
      fail "$what: the text file changed after the window opened"
    else
      say "ok: $what: the text file is whole, exit status 0"
    fi
  fi
  stop_process "$tool_pid"
  tool_pid=
  rm -f "$output"
}

# A pipe whose reader has ended before the first progress line: a FIFO opened for reading and
# writing (so that opening its write end does not block), its write end given to the tool, and
# the reading end closed.
mkfifo "$work/pipe"
exec {both}<>"$work/pipe"
exec {writer}>"$work/pipe"
exec {both}<&-
(cd "$work" && exec "$tool" </dev/null >&"$writer" 2>"$work/stderr.txt") &
tool_pid=$!
exec {writer}>&-
check_case "a pipe whose reader has ended"

(cd "$work" && exec "$tool" </dev/null >&- 2>"$work/stderr.txt") &
tool_pid=$!
check_case "standard output closed"

finish_checks
