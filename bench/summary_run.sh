#!/usr/bin/env bash
# Speed of the motion figures, printed as a table:
#
#   bash bench/summary_run.sh [BUILD [REPETITIONS]]
#
# - What --summary adds to motion-export-cli's export of 3 recordings of 1,000,000 samples x 6
#   channels (three of them motion channels): the same export with and without --summary, the two
#   run one after the other REPETITIONS times (default 7) so that both meet the same conditions;
#   median wall times. Target: at most 15 % more.
# - The figures of a selection of 1,000,000 rows across two joins, in-process
#   (bench/figures_benchmark.cpp), and outside_percent alone for the same rows (a changed
#   tolerance). Target: at most 50 ms.
#
# BUILD is a build folder with motion-export-cli, make_sample_recordings and figures_benchmark
# built (default build-release, as bench/run.sh makes it). Exits 0 when both targets hold, 1 when
# one is missed, 2 when a run fails.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-release}"
repetitions=${2:-7}
[[ $repetitions =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/summary_run.sh [BUILD [REPETITIONS]]" >&2; exit 2; }
cli="$build/app/motion-export-cli"
maker="$build/tools/make_sample_recordings"
figures="$build/bench/figures_benchmark"
for program in "$cli" "$maker" "$figures"; do
  [[ -x $program ]] || { echo "bench/summary_run.sh: $program is not built" >&2; exit 2; }
done

max_added_percent=15
max_selection_ms=50

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail_run() { echo "bench/summary_run.sh: $*" >&2; exit 2; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
milliseconds() {  # milliseconds COMMAND...: runs it, prints its wall time in ms
  local start end
  start=$(date +%s%N)
  "$@" || fail_run "failed: $*"
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.1f\n", ns / 1e6 }'
}

echo "making recordings ..." >&2
"$maker" "$work/three" 1000000 3 >/dev/null || fail_run "the sample maker failed"
files=("$work/three/motion_recording_1.dcm" "$work/three/motion_recording_2.dcm"
       "$work/three/motion_recording_3.dcm")

echo "exporting ($repetitions runs each) ..." >&2
plain=() summary=()
for _ in $(seq "$repetitions"); do
  plain+=("$(milliseconds "$cli" -q -o "$work/plain.txt" "${files[@]}")")
  summary+=("$(milliseconds "$cli" -q -o "$work/summary.txt" --summary "$work/summary.tsv" "${files[@]}")")
done
cmp -s "$work/plain.txt" "$work/summary.txt" || fail_run "--summary changed the text file"
plain_ms=$(printf '%s\n' "${plain[@]}" | median)
summary_ms=$(printf '%s\n' "${summary[@]}" | median)
added=$(awk -v s="$summary_ms" -v p="$plain_ms" 'BEGIN { printf "%+.1f", (s / p - 1) * 100 }')

echo "selection figures ..." >&2
"$figures" --benchmark_repetitions="$repetitions" --benchmark_format=json \
  --benchmark_out="$work/figures.json" --benchmark_out_format=json >/dev/null 2>&1 ||
  fail_run "the figures benchmark failed"
figure_ms() {  # figure_ms NAME [real_time|cpu_time]: its median, in ms (CPU time of all threads)
  jq -r --arg name "$1/" --arg time "${2:-real_time}" \
    '[.benchmarks[] | select(.run_type == "iteration" and (.run_name | startswith($name)))
      | .[$time]] | sort | .[length / 2 | floor] * 10 | round / 10' "$work/figures.json"
}
selection_ms=$(figure_ms selection_figures/1000000)
selection_cpu_ms=$(figure_ms selection_figures/1000000 cpu_time)
outside_ms=$(figure_ms selection_outside/1000000)
recordings_ms=$(figure_ms recording_figures/1000000)

check() {  # check VALUE LIMIT: yes or NO; a miss is remembered in $work/missed
  if awk -v v="$1" -v l="$2" 'BEGIN { exit !(v <= l) }'; then
    echo yes
  else
    touch "$work/missed"
    echo NO
  fi
}
echo
echo "Motion figures: medians of $repetitions runs"
printf '%-58s %10s ms\n' "export of 3 x 1,000,000 samples, motion-export-cli" "$plain_ms"
printf '%-58s %10s ms   %s %% (at most %s %%: %s)\n' "the same with --summary" "$summary_ms" \
  "$added" "$max_added_percent" "$(check "$added" "$max_added_percent")"
printf '%-58s %10s ms\n' "  of which the figures in-process (3 recordings and all)" "$recordings_ms"
printf '%-58s %10s ms   (at most %s ms: %s; CPU time of its threads %s ms)\n' \
  "figures of a selection of 1,000,000 rows" "$selection_ms" "$max_selection_ms" \
  "$(check "$selection_ms" "$max_selection_ms")" "$selection_cpu_ms"
printf '%-58s %10s ms\n' "outside_percent alone for it (a changed tolerance)" "$outside_ms"
[[ ! -e $work/missed ]]
