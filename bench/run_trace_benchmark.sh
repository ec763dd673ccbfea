#!/usr/bin/env bash
# Trace window speed: builds the benchmark (Release, into build-release/) and runs it offscreen on
# a virtual 2560 x 1440 screen, so that the figure has its full 20 x 8 inches (1920 x 768 pixels).
#
#   bash bench/run_trace_benchmark.sh [Google Benchmark flags]
#
# Prints, for 3 x 1,000,000 and 3 x 10,000,000 points: a full replot, a replot zoomed in to 1 % of
# the samples, and the time from handing the table to the window until its first painted frame.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-dependencies.sh"
build_folder="$root/build-release"
cmake -S "$root" -B "$build_folder" -DCMAKE_BUILD_TYPE=Release -DMOTION_EXPORT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_folder" -j"$(nproc)" --target trace_figure_benchmark >/dev/null

export QT_QPA_PLATFORM="offscreen:configfile=$root/tests/offscreen_screen.json"
exec "$build_folder/bench/trace_figure_benchmark" "$@"
