#!/usr/bin/env bash
# The Windows build's command-line export beside the Linux build's, in the same run: one
# recording of 1,000,000 samples x 6 channels, written by each REPETITIONS times (default 5),
# alternately, and the median wall time of each; and the Windows program's --version, which is
# what starting a Windows program under Wine costs before it does any work.
#
#   bash bench/windows_export.sh [REPETITIONS]
#
# Builds the Linux program into build-release/ and the Windows package (scripts/windows/
# package.sh) first. Wine adds costs of its own; the figures are for spotting what would be
# pathological on Windows (a flush per line, unbuffered console writes), not for Windows' speed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repetitions=${1:-5}
[[ $repetitions =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/windows_export.sh [REPETITIONS]" >&2; exit 2; }
source "$root/scripts/windows/environment.sh"

"$root/scripts/install-dependencies.sh"
build="$root/build-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMOTION_EXPORT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target motion-export-cli make_sample_recordings >/dev/null
zip=$("$root/scripts/windows/package.sh" 2>/dev/null | tail -n 1)
start_wine

work=$(mktemp -d "$WINEPREFIX/drive_c/motion-export-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
windows_cli=$(echo "$work"/*/motion-export-cli.exe)
unset WINEPATH  # the package's own DLLs only
"$build/tools/make_sample_recordings" "$work/data" 1000000 1 >/dev/null
recording="$work/data/motion_recording_1.dcm"
win_recording="C:\\$(basename "$work")\\data\\motion_recording_1.dcm"

milliseconds() {  # the wall time of a command, in ms; its output discarded
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "bench/windows_export.sh: failed: $*" >&2; exit 2; }
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

linux=() windows=() startup=()
for _ in $(seq "$repetitions"); do
  linux+=("$(milliseconds "$build/app/motion-export-cli" -q -o "$work/linux.txt" "$recording")")
  windows+=("$(milliseconds wine "$windows_cli" -q -o "$work\\windows.txt" "$win_recording")")
  startup+=("$(milliseconds wine "$windows_cli" --version)")
done
cmp -s <(sed 's/\r$//' "$work/windows.txt") "$work/linux.txt" ||
  { echo "bench/windows_export.sh: the two text files differ" >&2; exit 2; }

printf '| 1,000,000 samples x 6 channels, median of %s | wall time |\n|---|---|\n' "$repetitions"
printf '| Linux motion-export-cli | %s ms |\n' "$(printf '%s\n' "${linux[@]}" | median)"
printf '| Windows motion-export-cli under Wine | %s ms |\n' "$(printf '%s\n' "${windows[@]}" | median)"
printf '| Windows motion-export-cli --version under Wine (start-up) | %s ms |\n' \
  "$(printf '%s\n' "${startup[@]}" | median)"
