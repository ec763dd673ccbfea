#!/usr/bin/env bash
# Speed and memory of the export and of the trace figure, all in one run, printed as tables:
#
#   bash bench/run.sh [REPETITIONS]
#
# - Export through motion-export-cli (the whole program, as a script runs it) of one recording of
#   1,000,000 samples x 6 channels and of 20 recordings of 50,000 samples x 6 channels: wall time
#   (median over REPETITIONS runs, default 5) and peak resident memory, beside the floor measured in
#   the same run, one floor run after each export run: the same doubles formatted with
#   std::to_chars and written, nothing else (bench/export_floor.cpp). Targets: at most 1.3 times
#   the floor, under 100 MB.
# - The same export in-process with memory reused between runs (bench/export_benchmark.cpp): what
#   is left of the export once process start-up and first touches of fresh memory are taken away.
# - The trace figure: written to a 2000 x 800 PNG from the table (what --plot adds), a full replot
#   of the window, a replot zoomed to 1 %, a frame of panning that zoomed view with the pointer's
#   readout, and the window's first frame (bench/trace_figure_benchmark.cpp); the table is drawn as
#   three recordings, with their file markers.
# - What the summary pane's tolerance band and cursors add to a full replot at 3 x 1,000,000 and
#   3 x 10,000,000 points, measured in pairs in one window (band_added_replot). Target: at most
#   10 %.
# - The motion figures (bench/summary_run.sh): what --summary adds to the export of 3 recordings
#   of 1,000,000 samples (target: at most 15 %), and the figures of a selection of 1,000,000 rows
#   (target: at most 50 ms).
# - The session report (bench/report_run.sh): what --report adds to the export of one recording of
#   90,000 samples (target: at most 0.3 s) and of 3 recordings of 1,000,000 samples (target: at
#   most 1.5 s), and the report's size (at most 1 MB).
# - Growth from 10^4 to 10^7 samples: export wall time and peak memory, figure time. Linear growth
#   costs at most about ten times as much for ten times the samples; each such step is checked
#   against 12 times.
#
# The recordings are made with the sample maker (tools/make_sample_recordings) in a temporary
# folder. Everything is built with optimisation into build-release/. Exits 0 when every target
# holds, 1 when one is missed, 2 when a run fails.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repetitions=${1:-5}
[[ $repetitions =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/run.sh [REPETITIONS]" >&2; exit 2; }

"$root/scripts/install-dependencies.sh"
build="$root/build-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMOTION_EXPORT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target motion-export-cli make_sample_recordings \
  export_floor export_benchmark trace_figure_benchmark figures_benchmark >/dev/null
cli="$build/app/motion-export-cli"
maker="$build/tools/make_sample_recordings"

max_ratio=1.3
max_peak_mb=100
max_step_growth=12

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

say() { echo "$*" >&2; }
fail_run() { echo "bench/run.sh: $*" >&2; exit 2; }

# --- Recordings -----------------------------------------------------------------------------------
say "making recordings ..."
recording() {  # recording NAME SAMPLES COUNT: COUNT files of SAMPLES samples in $work/NAME
  "$maker" "$work/$1" "$2" "$3" >/dev/null || fail_run "the sample maker failed for $1"
}
recording one 1000000 1
recording twenty 50000 20
recording n10000 10000 1
recording n100000 100000 1
recording n10000000 10000000 1
files_of() {  # the recordings of $work/NAME in their numbered order
  local count
  count=$(find "$work/$1" -name 'motion_recording_*.dcm' | wc -l)
  for i in $(seq "$count"); do echo "$work/$1/motion_recording_$i.dcm"; done
}

# --- Export through the command-line tool ---------------------------------------------------------
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# cli_run NAME [floor]: runs motion-export-cli -q on the recordings of $work/NAME, REPETITIONS
# times, writing $work/NAME.txt; sets cli_ms (median wall time) and cli_mb (highest peak memory,
# MB). With "floor", each run is followed by one run of the floor on the text file it wrote, so
# that the two are measured side by side under the same conditions (this machine's speed drifts
# by a fifth from one minute to the next); sets floor_ms (median).
cli_run() {
  local name=$1 with_floor=${2:-} times=() peaks=() floors=() start end result
  mapfile -t files < <(files_of "$name")
  say "exporting $name ($repetitions runs) ..."
  for _ in $(seq "$repetitions"); do
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/peak" "$cli" -q -o "$work/$name.txt" "${files[@]}" ||
      fail_run "motion-export-cli failed on $name"
    end=$(date +%s%N)
    times+=("$(( (end - start) / 1000 ))")
    peaks+=("$(cat "$work/peak")")
    if [[ -n $with_floor ]]; then
      result=$("$build/bench/export_floor" "$work/$name.txt" "$work/floor.txt" 1) ||
        fail_run "the floor failed on $name"
      floors+=("${result%% *}")
    fi
  done
  cli_ms=$(printf '%s\n' "${times[@]}" | median | awk '{ printf "%.1f", $1 / 1000 }')
  cli_mb=$(printf '%s\n' "${peaks[@]}" | sort -g | tail -n 1 | awk '{ printf "%.1f", $1 * 1024 / 1e6 }')
  if [[ -n $with_floor ]]; then floor_ms=$(printf '%s\n' "${floors[@]}" | median); fi
}

check() {  # check VALUE OP LIMIT: prints yes or NO; a miss is remembered in $work/missed
  if awk -v v="$1" -v l="$3" -v op="$2" 'BEGIN { exit !((op == "<=") ? v <= l : v < l) }'; then
    echo yes
  else
    touch "$work/missed"
    echo NO
  fi
}

export_rows=()
for case in "one:1 recording, 1,000,000 x 6 channels" "twenty:20 recordings, 50,000 x 6 channels"; do
  name=${case%%:*}
  cli_run "$name" floor
  ratio=$(awk -v e="$cli_ms" -v f="$floor_ms" 'BEGIN { printf "%.2f", e / f }')
  export_rows+=("$(printf '%-38s %9s ms %9s ms %6s (%s) %8s MB (%s)' "${case#*:}" "$cli_ms" \
    "$floor_ms" "$ratio" "$(check "$ratio" "<=" "$max_ratio")" "$cli_mb" \
    "$(check "$cli_mb" "<" "$max_peak_mb")")")
done

# The export in-process, memory reused (the allocator keeps freed memory, as the floor reuses its
# buffer): no process start-up, no first touches.
say "exporting in-process ..."
in_process() {
  GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=4294967296 \
    "$build/bench/export_benchmark" "--benchmark_filter=^$1/" "--benchmark_repetitions=$repetitions" \
    --benchmark_format=json 2>/dev/null |
    jq -r '[.benchmarks[] | select(.run_type == "iteration") | .real_time] | sort
           | .[length / 2 | floor] | . * 10 | round / 10'
}
in_process_export=$(in_process export_run)
in_process_floor=$(in_process format_floor)

# --- Trace figure ---------------------------------------------------------------------------------
say "drawing figures ..."
QT_QPA_PLATFORM="offscreen:configfile=$root/tests/offscreen_screen.json" \
  "$build/bench/trace_figure_benchmark" --benchmark_repetitions="$repetitions" \
  --benchmark_format=json --benchmark_out="$work/figure.json" --benchmark_out_format=json \
  >/dev/null 2>&1 || fail_run "the figure benchmark failed"
figure_ms() {  # figure_ms NAME SAMPLES: median time of one iteration in ms
  jq -r --arg name "$1/$2/" \
    '[.benchmarks[] | select(.run_type == "iteration" and (.run_name | startswith($name)))
      | .real_time] | sort
     | if length == 0 then null else .[length / 2 | floor] * 100 | round / 100 end' \
    "$work/figure.json"
}

band_added() {  # band_added SAMPLES: the median of what the band adds, in percent
  jq -r --arg name "band_added_replot/$1/" \
    '[.benchmarks[] | select(.run_type == "iteration" and (.run_name | startswith($name)))
      | .added_percent] | sort | .[length / 2 | floor] * 10 | round / 10' "$work/figure.json"
}

# --- Motion figures -------------------------------------------------------------------------------
say "working out motion figures ..."
summary_status=0
bash "$root/bench/summary_run.sh" "$build" "$repetitions" >"$work/summary.txt" || summary_status=$?
case $summary_status in
  0) ;;
  1) touch "$work/missed" ;;
  *) fail_run "bench/summary_run.sh failed" ;;
esac

# --- Session report -------------------------------------------------------------------------------
say "making session reports ..."
report_status=0
bash "$root/bench/report_run.sh" "$build" "$repetitions" >"$work/report.txt" || report_status=$?
case $report_status in
  0) ;;
  1) touch "$work/missed" ;;
  *) fail_run "bench/report_run.sh failed" ;;
esac

# --- Growth ---------------------------------------------------------------------------------------
growth_rows=()
previous_export=
previous_figure=
for samples in 10000 100000 1000000 10000000; do
  case $samples in 1000000) name=one ;; *) name=n$samples ;; esac
  cli_run "$name"
  figure=$(figure_ms figure_png "$samples")
  step=""
  if [[ -n $previous_export ]]; then
    export_step=$(awk -v a="$cli_ms" -v b="$previous_export" 'BEGIN { printf "%.1f", a / b }')
    figure_step=$(awk -v a="$figure" -v b="$previous_figure" 'BEGIN { printf "%.1f", a / b }')
    step="x$export_step / x$figure_step ($(check "$export_step" "<=" "$max_step_growth"), $(check "$figure_step" "<=" "$max_step_growth"))"
  fi
  growth_rows+=("$(printf '%-12s %10s ms %10s ns %9s MB %10s ms %10s ns   %s' "$samples" "$cli_ms" \
    "$(awk -v t="$cli_ms" -v n="$samples" 'BEGIN { printf "%.0f", t * 1e6 / n }')" "$cli_mb" \
    "$figure" "$(awk -v t="$figure" -v n="$samples" 'BEGIN { printf "%.0f", t * 1e6 / n }')" "$step")")
  previous_export=$cli_ms
  previous_figure=$figure
done

# --- Tables ---------------------------------------------------------------------------------------
echo
echo "Export through motion-export-cli: median of $repetitions runs; the floor (std::to_chars and"
echo "writing the same doubles) measured in the same run"
printf '%-38s %12s %12s %15s %19s\n' "" "wall time" "floor" "wall / floor" "peak memory"
printf '%s\n' "${export_rows[@]}"
printf '%-38s %9s ms %9s ms %6s\n' "same export in-process, memory reused" "$in_process_export" \
  "$in_process_floor" "$(awk -v e="$in_process_export" -v f="$in_process_floor" 'BEGIN { printf "%.2f", e / f }')"
echo "targets: wall / floor <= $max_ratio, peak memory < $max_peak_mb MB"

echo
echo "Trace figure, three panels: median of $repetitions runs"
printf '%-18s %16s %16s %16s %16s %16s\n' "points" "PNG 2000 x 800" "full replot" "zoomed replot" \
  "pan frame" "first frame"
for samples in 10000 100000 1000000 10000000; do
  zoomed=$(figure_ms zoomed_replot "$samples")
  pan=$(figure_ms pan_frame "$samples")
  first=$(figure_ms first_frame "$samples")
  [[ $zoomed == null ]] && zoomed=- || zoomed="$zoomed ms"
  [[ $pan == null ]] && pan=- || pan="$pan ms"
  [[ $first == null ]] && first=- || first="$first ms"
  printf '%-18s %13s ms %13s ms %16s %16s %16s\n' "3 x $samples" \
    "$(figure_ms figure_png "$samples")" "$(figure_ms full_replot "$samples")" "$zoomed" "$pan" "$first"
done

max_band_percent=10
echo
echo "Summary pane's band and cursors: what they add to a full replot, in pairs in one window"
for samples in 1000000 10000000; do
  added=$(band_added "$samples")
  printf '%-18s %+.1f %% (at most %s %%: %s)\n' "3 x $samples" "$added" "$max_band_percent" \
    "$(check "$added" "<=" "$max_band_percent")"
done

cat "$work/summary.txt"
cat "$work/report.txt"

echo
echo "Growth: one recording of 6 channels; ten times the samples should cost about ten times as"
echo "much (checked against $max_step_growth times, export / figure)"
printf '%-12s %13s %13s %12s %13s %13s   %s\n' "samples" "export" "per sample" "peak memory" \
  "figure PNG" "per sample" "step"
printf '%s\n' "${growth_rows[@]}"

[[ ! -e $work/missed ]]
