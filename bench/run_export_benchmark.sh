#!/usr/bin/env bash
# Export speed and memory: builds the benchmark (Release, into build-release/), runs the export of
# one recording of 1,000,000 samples x 6 channels and its floor (formatting and writing the same
# numbers with std::to_chars and nothing else), each in a process of its own so that each one's
# peak memory is its own, and checks the figures against the targets:
#   - the export takes at most 1.3 times as long as the floor,
#   - the export's peak resident memory stays under 100 MB (10^6 bytes).
#
#   bash bench/run_export_benchmark.sh [REPETITIONS]
#
# Times are medians over REPETITIONS runs (default 5). Exits 0 when both targets hold, 1 when one
# is missed, 2 on a run problem.
#
# The peak memory is the benchmark's own getrusage(RUSAGE_SELF) reading, not /usr/bin/time's: the
# benchmark writes its recording in a child process, and /usr/bin/time would count that child's
# peak (several copies of the samples) as the export's.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repetitions=${1:-5}
"$root/scripts/install-dependencies.sh"
build_folder="$root/build-release"
cmake -S "$root" -B "$build_folder" -DCMAKE_BUILD_TYPE=Release -DMOTION_EXPORT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_folder" -j"$(nproc)" --target export_benchmark >/dev/null
benchmark="$build_folder/bench/export_benchmark"

max_ratio=1.3
max_peak_mb=100

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run NAME [RESULT]: runs benchmark NAME alone, leaving its JSON results in $work/RESULT.json
# (RESULT defaults to NAME).
run() {
  local name=$1 result=${2:-$1}
  local command=("$benchmark" "--benchmark_filter=^$name/" "--benchmark_repetitions=$repetitions"
                 "--benchmark_format=json" "--benchmark_out=$work/$result.json"
                 "--benchmark_out_format=json")
  echo "running $result ($repetitions repetitions) ..." >&2
  "${command[@]}" >/dev/null
  if jq -e '[.benchmarks[] | select(.error_occurred == true)] | length > 0' "$work/$result.json" \
    >/dev/null; then
    local message
    message=$(jq -r '[.benchmarks[] | select(.error_occurred == true)][0].error_message' \
      "$work/$result.json")
    echo "$0: $result failed: $message" >&2
    exit 2
  fi
}

# median_ms NAME, min_ms NAME: the median and the fastest real time of one iteration over the
# repetitions, in milliseconds. The fastest is the steadier figure on a busy machine.
median_ms() {
  jq -r '[.benchmarks[] | select(.run_type == "iteration")
          | .real_time * ({"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[.time_unit])] | sort
         | if length % 2 == 1 then .[length / 2 | floor] else (.[length / 2 - 1] + .[length / 2]) / 2 end' \
    "$work/$1.json"
}
min_ms() {
  jq -r '[.benchmarks[] | select(.run_type == "iteration")
          | .real_time * ({"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[.time_unit])] | min' \
    "$work/$1.json"
}

# peak_mb NAME: the process's peak resident memory in MB, the highest over the repetitions.
peak_mb() {
  jq -r '[.benchmarks[] | select(.run_type == "iteration") | .peak_rss_MB] | max' "$work/$1.json" |
    awk '{ printf "%.1f", $1 }'
}

# page_faults NAME: minor page faults per iteration, the median over the repetitions.
page_faults() {
  jq -r '[.benchmarks[] | select(.run_type == "iteration") | .page_faults] | sort
         | .[length / 2 | floor]' "$work/$1.json" | awk '{ printf "%.0f", $1 }'
}

# Both runs keep freed memory in the allocator, so that an iteration reuses the pages of the one
# before, as the floor reuses its buffer. Without that, glibc gives the export's large buffers
# back to the system after every run and the next run pays a page fault for each page again:
# about 10 us each on this project's virtual machines, 40 times what it costs on bare hardware.
# That default-allocator figure is shown as well.
keep_freed_memory=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=4294967296
GLIBC_TUNABLES=$keep_freed_memory run export_run
GLIBC_TUNABLES=$keep_freed_memory run format_floor
run export_run export_run_default_allocator

export_ms=$(median_ms export_run)
floor_ms=$(median_ms format_floor)
export_min=$(min_ms export_run)
floor_min=$(min_ms format_floor)
export_peak=$(peak_mb export_run_default_allocator)
floor_peak=$(peak_mb format_floor)
default_ms=$(median_ms export_run_default_allocator)
default_min=$(min_ms export_run_default_allocator)
default_faults=$(page_faults export_run_default_allocator)
ratio=$(awk -v e="$export_ms" -v f="$floor_ms" 'BEGIN { printf "%.2f", e / f }')
ratio_min=$(awk -v e="$export_min" -v f="$floor_min" 'BEGIN { printf "%.2f", e / f }')
default_ratio=$(awk -v e="$default_ms" -v f="$floor_ms" 'BEGIN { printf "%.2f", e / f }')
time_ok=$(awk -v r="$ratio" -v m="$max_ratio" 'BEGIN { print (r <= m ? "yes" : "NO") }')
memory_ok=$(awk -v p="$export_peak" -v m="$max_peak_mb" 'BEGIN { print (p < m ? "yes" : "NO") }')

ms() { printf '%.1f ms' "$1"; }
echo
echo "1,000,000 samples x 6 channels (3 motion), $repetitions repetitions"
printf '%-34s %10s %10s\n' "" "median" "fastest"
printf '%-34s %10s %10s\n' "export" "$(ms "$export_ms")" "$(ms "$export_min")"
printf '%-34s %10s %10s\n' "floor (to_chars + write)" "$(ms "$floor_ms")" "$(ms "$floor_min")"
printf '%-34s %10s %10s   target <= %s: %s\n' "export / floor" "$ratio" "$ratio_min" "$max_ratio" "$time_ok"
printf '%-34s %10s %10s   (%s page faults a run; / floor: %s)\n' "export, default allocator" \
  "$(ms "$default_ms")" "$(ms "$default_min")" "$default_faults" "$default_ratio"
printf '%-34s %10s %10s   target < %s MB: %s\n' "export peak memory" "$export_peak MB" "" \
  "$max_peak_mb" "$memory_ok"
printf '%-34s %10s\n' "floor peak memory" "$floor_peak MB"

[[ $time_ok == yes && $memory_ok == yes ]]
