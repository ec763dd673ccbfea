#!/usr/bin/env bash
# The real motion-export without a display, or with one named that does not answer: it must say
# so in one line on the error stream and exit with status 1, before anything is read or written.
#
#   no_display_test.sh MOTION_EXPORT
set -u

if [[ $# -ne 1 ]]; then
  echo "usage: no_display_test.sh MOTION_EXPORT" >&2
  exit 2
fi
tool=$1
[[ -x $tool ]] || { echo "no_display: FAIL: no motion-export at $tool" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/motion-export-no-display.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failed=

# check PLATFORM EXPECTED_STDERR [DISPLAY]: runs the tool in an empty folder with
# QT_QPA_PLATFORM=PLATFORM (unset if empty), DISPLAY as given (unset if not) and no
# WAYLAND_DISPLAY.
check() {
  local platform=$1 expected=$2 display=${3:-} status
  rm -rf "$work/run" && mkdir "$work/run"
  local settings=(-u DISPLAY -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE -u QT_QPA_PLATFORM)
  [[ -n $platform ]] && settings+=("QT_QPA_PLATFORM=$platform")
  [[ -n $display ]] && settings+=("DISPLAY=$display")
  (cd "$work/run" && env "${settings[@]}" HOME="$work/run" timeout 30 "$tool" \
    </dev/null >"$work/stdout" 2>"$work/stderr")
  status=$?
  local what="QT_QPA_PLATFORM=${platform:-(unset)} DISPLAY=${display:-(unset)}"
  if [[ $status -ne 1 ]]; then
    echo "no_display: FAIL: $what: exit status $status, expected 1" >&2
    failed=yes
  fi
  if [[ $(cat "$work/stderr") != "$expected" || $(wc -l <"$work/stderr") -ne 1 ]]; then
    echo "no_display: FAIL: $what: stderr is not the one expected line:" >&2
    cat "$work/stderr" >&2
    failed=yes
  fi
  if [[ -s $work/stdout ]]; then
    echo "no_display: FAIL: $what: stdout is not empty" >&2
    failed=yes
  fi
  if [[ -n $(ls -A "$work/run") ]]; then
    echo "no_display: FAIL: $what: something was written: $(ls -A "$work/run")" >&2
    failed=yes
  fi
}

check "" "motion-export: no display: neither DISPLAY nor WAYLAND_DISPLAY is set, so the file dialog cannot be shown; nothing was read or written"
check xcb "motion-export: no display: DISPLAY is not set, so the file dialog cannot be shown; nothing was read or written"
# A display that is named but does not answer (no X server has that number) is only found out by
# Qt, which would abort; the tool ends with the reason Qt gave instead.
check "" "motion-export: Qt cannot go on: could not connect to display :65000" :65000

[[ -z $failed ]] || exit 1
echo "no_display: PASS"
