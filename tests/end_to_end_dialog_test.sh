#!/usr/bin/env bash
# End to end: the real motion-export under a virtual X server. The file-open dialog must open at
# two thirds of the screen; three recordings are chosen in it by typing into its file-name field,
# as a user would; the trace window must then appear with the text file already complete, titled
# after the first file and the number of the others, with the markers of where the second and the
# third file begin, and closes on the q key as a user would close it; then the progress lines, the
# exit status, stderr and the text file are checked byte for byte. Last, motion-export-cli is run
# on the same three files: its progress lines and text file must be the desktop tool's, byte for
# byte.
#
#   end_to_end_dialog_test.sh MOTION_EXPORT MAKE_DIALOG_FIXTURES MOTION_EXPORT_CLI
#
# Needs Xvfb, xdotool and ImageMagick's import and convert. Every wait is bounded; nothing waits on
# a person.
# Screenshots of the dialog before typing and of the trace window are kept at /tmp/e2e-dialog.png
# and /tmp/e2e-trace-window.png.

set -u

if [[ $# -ne 3 ]]; then
  echo "usage: end_to_end_dialog_test.sh MOTION_EXPORT MAKE_DIALOG_FIXTURES MOTION_EXPORT_CLI" >&2
  exit 2
fi
tool=$1
make_fixtures=$2
cli=$3

# Bounds on each wait, together well under the test's 120 s: the dialog appearing, keystrokes
# being taken, the tool finishing its run after the choice.
dialog_seconds=30
key_seconds=5
window_seconds=30
exit_seconds=10

check_name=end_to_end_dialog
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/virtual_desktop.sh"
# Each step needs the one before: a failed check ends this test at once (checks.sh's fail goes on),
# showing what motion-export printed.
fail() {
  say "FAIL: $*" >&2
  if [[ -f $work/stderr.txt ]]; then
    echo "--- motion-export stderr ---" >&2
    cat "$work/stderr.txt" >&2
    echo "--- motion-export stdout ---" >&2
    cat "$work/stdout.txt" >&2
  fi
  exit 1
}

require_programs Xvfb xdotool import convert timeout
[[ -x $tool ]] || fail "no motion-export at $tool"
[[ -x $make_fixtures ]] || fail "no make_dialog_fixtures at $make_fixtures"
[[ -x $cli ]] || fail "no motion-export-cli at $cli"

open_desktop motion-export-e2e
work=$desktop_work
recordings=$work/recordings
"$make_fixtures" "$recordings" || fail "make_dialog_fixtures failed"
first=$recordings/first\ recording.dcm
second=$recordings/second\ recording.dcm
third=$recordings/third\ recording.dcm
output=$recordings/first\ recording.txt
[[ -f $first && -f $second && -f $third ]] || fail "the fixture recordings were not written"
[[ ! -e $output ]] || fail "the text file exists before the run"

start_xvfb || fail "no virtual screen"
use_qt_own_dialog

# The dialog opens in its built-in start folder, or in the working folder when that does not exist
# here; neither is the recordings' folder, so the typed names only resolve after the typed folder
# change.
(cd "$work" && exec "$tool" </dev/null >"$work/stdout.txt" 2>"$work/stderr.txt") &
tool_pid=$!

window=$(find_window '^Open Waveform$' "$dialog_seconds")
[[ -n $window ]] || fail "no visible \"Open Waveform\" window within ${dialog_seconds}s"
timeout "$key_seconds" xdotool windowfocus --sync "$window" ||
  fail "the dialog did not get the keyboard focus within ${key_seconds}s"
# Give the dialog a moment to paint, for the screenshot only; the typing does not depend on it.
sleep 0.5
import -window root "$work/dialog.png" || fail "cannot take a screenshot"
cp "$work/dialog.png" /tmp/e2e-dialog.png 2>/dev/null || echo "note: could not copy the screenshot to /tmp/e2e-dialog.png" >&2
kill -0 "$tool_pid" 2>/dev/null || fail "motion-export ended while its dialog should be open"

# Two thirds of the 2048 x 1152 screen, so that the detail view's columns show whole.
eval "$(xdotool getwindowgeometry --shell "$window")"
[[ $WIDTH -eq 1365 && $HEIGHT -eq 768 ]] ||
  fail "the dialog opened at ${WIDTH} x ${HEIGHT}, not at two thirds of the screen (1365 x 768)"

# The file-name field has the focus when the dialog opens. A folder typed there and confirmed
# becomes the shown folder; names typed next are taken relative to it.
type_into_dialog "$recordings" '"first recording.dcm" "second recording.dcm" "third recording.dcm"' ||
  fail "typing the folder and the file names failed or timed out"

# The rate of the first file; the motion columns in the order the first file has them; the second
# file's rows lack Left-Right, so they end with an empty field. Values are sample times
# sensitivity, in the shortest text that reads back as the same double.
expected_text=$'Samples_per_second=25\n'\
$'Head-Feet\tAnt.-Post.\tLeft-Right\n'\
$'2.5\t-0.03\t7.0\n'\
$'0.30000000000000004\t1.5\t-2.0\n'\
$'-1.0\t0.07\t0.0\n'\
$'0.1\t-2.5\t\n'\
$'-0.7000000000000001\t0.33\t\n'\
$'0.4\t0.1\t5.0\n'\
$'-0.2\t-1.0\t0.0\n'
printf '%s' "$expected_text" >"$work/expected.txt"

# The trace window, titled after the recordings' patient (the fixtures' PatientName "Motion^Sample",
# no Patient ID), the first file and the number of the others, opens only once the text file is
# complete.
trace=$(find_window ' - Motion traces$' "$window_seconds")
if [[ -z $trace ]]; then
  import -window root "$work/stuck.png" 2>/dev/null
  fail "no visible trace window within ${window_seconds}s of the choice (screen: $work/stuck.png)"
fi
cmp -s "$work/expected.txt" "$output" ||
  fail "the text file is not complete while the trace window is open:
$(diff <(cat -A "$work/expected.txt") <(cat -A "$output" 2>&1))"
[[ $(xdotool getwindowname "$trace") == "MOTION, Sample — first recording.dcm (+2 more) - Motion traces" ]] ||
  fail "the trace window is titled \"$(xdotool getwindowname "$trace")\", not after the patient and the first file"
timeout "$key_seconds" xdotool windowfocus --sync "$trace" ||
  fail "the trace window did not get the keyboard focus within ${key_seconds}s"
sleep 0.5  # painting, for the screenshot only
import -window "$trace" "$work/trace-window.png" || fail "cannot take a screenshot of the trace window"
cp "$work/trace-window.png" /tmp/e2e-trace-window.png 2>/dev/null || echo "note: could not copy the screenshot to /tmp/e2e-trace-window.png" >&2
kill -0 "$tool_pid" 2>/dev/null || fail "motion-export ended while its trace window should be open"

# The markers of where the second and the third file begin: two dashed lines down each of the three
# panels, in their own colour (rgb(214, 96, 0)), and the files' names.
marker_pixels=$(convert "$work/trace-window.png" -fill black +opaque 'rgb(214,96,0)' \
  -fill white -opaque 'rgb(214,96,0)' -format '%[fx:round(mean*w*h)]' info:) ||
  fail "cannot count the markers' pixels in the screenshot"
[[ $marker_pixels -gt 600 ]] ||
  fail "the trace window shows $marker_pixels pixels of the file markers' colour, too few for two lines down three panels"

# Closing the window as a user would ends the run.
timeout "$key_seconds" xdotool key q || fail "pressing q failed or timed out"
if ! wait_for_tool "$exit_seconds"; then
  import -window root "$work/stuck.png" 2>/dev/null
  fail "motion-export did not exit within ${exit_seconds}s of q in its trace window (screen: $work/stuck.png)"
fi

[[ $status -eq 0 ]] || fail "motion-export exited with status $status, expected 0"

printf 'Reading - %s\n' "$first" "$second" "$third" >"$work/expected_stdout.txt"
cmp -s "$work/expected_stdout.txt" "$work/stdout.txt" ||
  fail "stdout differs from the three progress lines expected:
$(diff "$work/expected_stdout.txt" "$work/stdout.txt")"
[[ ! -s $work/stderr.txt ]] || fail "stderr is not empty"

[[ -f $output ]] || fail "no text file at $output"
cmp -s "$work/expected.txt" "$output" ||
  fail "the text file differs from the expected text (cat -A: ^I is a tab, \$ a line end):
$(diff <(cat -A "$work/expected.txt") <(cat -A "$output"))"

# The command-line tool on the same files: the same progress lines and the same text file. It
# writes elsewhere (-o), so that the desktop tool's file stays as it was for the comparison.
"$cli" "$first" "$second" "$third" -o "$work/cli.txt" >"$work/cli_stdout.txt" 2>"$work/cli_stderr.txt" ||
  fail "motion-export-cli exited with status $?: $(cat "$work/cli_stderr.txt")"
cmp -s "$work/stdout.txt" "$work/cli_stdout.txt" ||
  fail "motion-export-cli's progress lines differ from motion-export's:
$(diff "$work/stdout.txt" "$work/cli_stdout.txt")"
cmp -s "$output" "$work/cli.txt" ||
  fail "motion-export-cli's text file differs from motion-export's:
$(diff <(cat -A "$output") <(cat -A "$work/cli.txt"))"
[[ ! -s $work/cli_stderr.txt ]] || fail "motion-export-cli's stderr is not empty"

say "PASS"
exit 0
