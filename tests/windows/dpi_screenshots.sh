#!/usr/bin/env bash
# Screenshots of the Windows package's dialog and trace window under Wine at the screen
# resolutions given (Wine's LogPixels: 96 is 100 %, 144 is 150 %, 192 is 200 %), to be looked at:
# text and toolbar icons at the scaled size, nothing cut off or overlapping. Each resolution runs
# in a throwaway copy of the Wine prefix, so that the shared one stays at 96.
#
#   dpi_screenshots.sh ZIP MAKE_SAMPLE_RECORDINGS OUT_FOLDER [DPI...]   (default: 96 144 192)
#
# Writes OUT_FOLDER/dialog-DPI.png and OUT_FOLDER/trace-window-DPI.png; says which it could not
# take. Needs wine, Xvfb, xdotool, ImageMagick and unzip. Every wait is bounded.
set -u
if [[ $# -lt 3 ]]; then
  echo "usage: dpi_screenshots.sh ZIP MAKE_SAMPLE_RECORDINGS OUT_FOLDER [DPI...]" >&2
  exit 2
fi
zip=$(realpath "$1")
make_recordings=$2
out=$3
shift 3
resolutions=("$@")
[[ ${#resolutions[@]} -gt 0 ]] || resolutions=(96 144 192)
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/windows/environment.sh"
check_name=dpi_screenshots
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../virtual_desktop.sh"
unset WINEPATH
mkdir -p "$out"
shared_prefix=$WINEPREFIX
open_desktop motion-export-dpi-screenshots
work=$desktop_work
# Ends the throwaway prefix's Wine, never the shared one's (other runs may use it), and removes
# the copy.
drop_own_wine() {
  if [[ $WINEPREFIX != "$shared_prefix" ]]; then
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    rm -rf "$WINEPREFIX"
  fi
}
closing_steps=(drop_own_wine)

"$make_recordings" "$work/recordings" 4500 3 >/dev/null || stop "cannot make recordings"

for dpi in "${resolutions[@]}"; do
  # A copy of the shared Wine prefix, at this resolution, on a display of its size: a desktop of
  # 1920 x 1080 at 100 %, as large in pixels as the scale makes it (2880 x 1620 at 144,
  # 3840 x 2160 at 192), as such a screen is set up.
  drop_own_wine
  stop_xvfb
  start_xvfb "$((1920 * dpi / 96))x$((1080 * dpi / 96))" || exit 1
  export WINEPREFIX="$work/wine-$dpi"
  cp -a "$shared_prefix" "$WINEPREFIX"
  start_wine || exit 1
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  # Wine reads LogPixels when it starts.
  restart_wine || exit 1
  rm -rf "$work/unpacked"
  unzip -q "$zip" -d "$work/unpacked"
  program=$(echo "$work"/unpacked/*/motion-export.exe)
  (cd "$work/recordings" && exec wine "$program" </dev/null >"$work/out.txt" 2>"$work/err.txt") &
  tool_pid=$!
  if dialog=$(find_window '^Open Waveform$' 60); then
    timeout 5 xdotool windowfocus --sync "$dialog"
    sleep 2
    import -window root "$out/dialog-$dpi.png"
    # The dialog opens on the user's documents: the recordings' folder first, then the names.
    timeout 20 xdotool type --delay 20 -- "$(windows_path "$work/recordings")"
    timeout 5 xdotool key Return
    sleep 2
    timeout 5 xdotool key ctrl+a
    timeout 20 xdotool type --delay 20 -- '"motion_recording_1.dcm" "motion_recording_2.dcm" "motion_recording_3.dcm"'
    timeout 5 xdotool key Return
    if trace=$(find_window ' - Motion traces$' 90); then
      sleep 3
      # The pointer over the top panel, for the readout at the toolbar's right.
      eval "$(xdotool getwindowgeometry --shell "$trace")"
      xdotool mousemove $((X + WIDTH / 3)) $((Y + HEIGHT / 4))
      sleep 1
      import -window root "$out/trace-window-$dpi.png"
      timeout 5 xdotool windowfocus --sync "$trace" && timeout 5 xdotool key q
      say "$dpi dpi: $out/dialog-$dpi.png, $out/trace-window-$dpi.png"
    else
      import -window root "$out/stuck-$dpi.png"
      fail "$dpi dpi: no trace window within 90 s ($out/stuck-$dpi.png): $(cat "$work/err.txt")"
    fi
  else
    import -window root "$out/stuck-$dpi.png"
    fail "$dpi dpi: no dialog within 60 s ($out/stuck-$dpi.png): $(cat "$work/err.txt")"
  fi
  stop_process "$tool_pid"
  tool_pid=
done
[[ $failures -eq 0 ]]
