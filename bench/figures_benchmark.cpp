// Speed of the motion figures on long tables, in-process:
//
//   selection_figures/1000000   the figures of a selection of 1,000,000 rows (three motion
//                               columns and 3D) across a join: what the summary pane computes
//                               when both cursors are set. Target: at most 50 ms.
//   selection_outside/1000000   outside_percent alone for the same rows: what a changed tolerance
//                               costs the pane.
//   recording_figures/1000000   the figures of 3 recordings of 1,000,000 rows each and of all of
//                               them: what --summary adds to an export of them, before writing.
//
// Times are wall times; the CPU column is the process's, all threads together (the columns'
// figures run on as many threads as there are cores).
//
// The motion is breathing-like, a few millimetres, quantised to 0.01 mm as the recorders store
// it, with a few missing values.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "figures/motion_figures.h"

namespace {

constexpr double sampling_rate = 25.0;

// splitmix64: noise that depends only on its argument.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

motion::motion_table breathing(std::size_t rows) {
  const char* labels[] = {"Head-Feet", "Ant.-Post.", "Left-Right"};
  std::vector<motion::motion_column> columns;
  for (std::size_t c = 0; c < 3; ++c) {
    std::vector<double> values(rows);
    for (std::size_t r = 0; r < rows; ++r) {
      const double phase = 2 * std::numbers::pi * 0.25 * static_cast<double>(r) / sampling_rate;
      const double noise = static_cast<double>(mix(r * 3 + c) % 1000) / 1000.0 - 0.5;
      const double mm = (3.0 - static_cast<double>(c)) * std::sin(phase) + 0.2 * noise;
      values[r] = std::round(mm * 100) * 0.01;
      if (mix(r ^ (c << 40)) % 10'000 == 0) values[r] = motion::missing_value;
    }
    columns.push_back({labels[c], std::move(values)});
  }
  return motion::motion_table::build(std::move(columns));
}

// Three recordings of rows / 3 rows each (or of `rows` each, for the whole table).
std::vector<motion::recording_rows> three_recordings(std::size_t each) {
  return {{"1.dcm", 0, each, sampling_rate},
          {"2.dcm", each, each, sampling_rate},
          {"3.dcm", 2 * each, each, sampling_rate}};
}

void selection_figures(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const auto table = breathing(rows + rows / 2);
  const auto recordings = three_recordings((rows + rows / 2) / 3);
  // From a quarter into the first recording to the same point of the third: two joins.
  const std::size_t first = rows / 4;
  for (auto _ : state)
    benchmark::DoNotOptimize(motion::selection_figures(table, recordings, first, first + rows - 1,
                                                       motion::default_tolerance));
}
BENCHMARK(selection_figures)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void selection_outside(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const auto table = breathing(rows + rows / 2);
  const auto recordings = three_recordings((rows + rows / 2) / 3);
  const std::size_t first = rows / 4;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        motion::selection_outside_percents(table, recordings, first, first + rows - 1, 1.5));
}
BENCHMARK(selection_outside)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void recording_figures(benchmark::State& state) {
  const auto each = static_cast<std::size_t>(state.range(0));
  const auto table = breathing(3 * each);
  const auto recordings = three_recordings(each);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        motion::recording_figures(table, recordings, motion::default_tolerance));
}
BENCHMARK(recording_figures)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
