#!/usr/bin/env bash
# What the session report adds to an export, printed as a table:
#
#   bash bench/report_run.sh [BUILD [REPETITIONS]]
#
# motion-export-cli's export with and without --report, the two run one after the other
# REPETITIONS times (default 7) so that both meet the same conditions; median wall times, and the
# report's size. Targets: at most 0.3 s more for one recording of one hour at 25 samples per
# second (90,000 samples), at most 1.5 s more for 3 recordings of 1,000,000 samples, and a report
# of at most 1 MB.
#
# BUILD is a build folder with motion-export-cli (and its module) and make_sample_recordings built
# (default build-release, as bench/run.sh makes it). Exits 0 when every target holds, 1 when one
# is missed, 2 when a run fails.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-release}"
repetitions=${2:-7}
[[ $repetitions =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/report_run.sh [BUILD [REPETITIONS]]" >&2; exit 2; }
cli="$build/app/motion-export-cli"
maker="$build/tools/make_sample_recordings"
for program in "$cli" "$maker"; do
  [[ -x $program ]] || { echo "bench/report_run.sh: $program is not built" >&2; exit 2; }
done

max_bytes=1048576

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail_run() { echo "bench/report_run.sh: $*" >&2; exit 2; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
milliseconds() {  # milliseconds COMMAND...: runs it, prints its wall time in ms
  local start end
  start=$(date +%s%N)
  "$@" || fail_run "failed: $*"
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.1f\n", ns / 1e6 }'
}
check() {  # check VALUE LIMIT: yes or NO; a miss is remembered in $work/missed
  if awk -v v="$1" -v l="$2" 'BEGIN { exit !(v <= l) }'; then
    echo yes
  else
    touch "$work/missed"
    echo NO
  fi
}

echo "making recordings ..." >&2
"$maker" "$work/hour" 90000 1 >/dev/null || fail_run "the sample maker failed"
"$maker" "$work/three" 1000000 3 >/dev/null || fail_run "the sample maker failed"

rows=()
for case in "hour:1 recording of 90,000 samples (one hour at 25/s):300" \
            "three:3 recordings of 1,000,000 samples:1500"; do
  name=${case%%:*}
  rest=${case#*:}
  label=${rest%:*}
  limit=${rest##*:}
  mapfile -t files < <(find "$work/$name" -name 'motion_recording_*.dcm' | sort -V)
  echo "exporting $name ($repetitions runs each) ..." >&2
  plain=() report=()
  for _ in $(seq "$repetitions"); do
    plain+=("$(milliseconds "$cli" -q -o "$work/plain.txt" "${files[@]}")")
    report+=("$(milliseconds "$cli" -q -o "$work/report.txt" --report "$work/report.pdf" "${files[@]}")")
  done
  cmp -s "$work/plain.txt" "$work/report.txt" || fail_run "--report changed the text file"
  plain_ms=$(printf '%s\n' "${plain[@]}" | median)
  report_ms=$(printf '%s\n' "${report[@]}" | median)
  added=$(awk -v r="$report_ms" -v p="$plain_ms" 'BEGIN { printf "%.1f", r - p }')
  bytes=$(stat -c %s "$work/report.pdf")
  rows+=("$(printf '%-48s %10s ms %10s ms %+9s ms (at most %s ms: %s) %8s kB (%s)' "$label" \
    "$plain_ms" "$report_ms" "$added" "$limit" "$(check "$added" "$limit")" \
    "$(awk -v b="$bytes" 'BEGIN { printf "%.0f", b / 1024 }')" "$(check "$bytes" "$max_bytes")")")
done

echo
echo "Session report: what --report adds to motion-export-cli's export, medians of $repetitions runs"
printf '%-48s %13s %13s %12s %27s %12s\n' "" "export" "with report" "added" "" "report"
printf '%s\n' "${rows[@]}"
[[ ! -e $work/missed ]]
