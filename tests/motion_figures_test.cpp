// The motion figures, against values known without the code: analytic shapes (a sine over whole
// periods, a ramp, a step) and small tables worked out by hand.
#include "figures/motion_figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <stdexcept>

#include "figures/value_units.h"

namespace motion {
namespace {

constexpr double nan = missing_value;
const std::vector<std::string> labels = {"Head-Feet", "Ant.-Post.", "Left-Right"};

motion_table table_of(std::vector<std::vector<double>> columns) {
  std::vector<motion_column> built;
  for (std::size_t i = 0; i < columns.size(); ++i)
    built.push_back({labels[i], std::move(columns[i])});
  return motion_table::build(std::move(built));
}

// One recording over the whole table.
std::vector<recording_rows> one_recording(const motion_table& table, std::optional<double> rate) {
  return {{"r.dcm", 0, table.row_count(), rate}};
}

const axis_figures& row_of(std::span<const axis_figures> rows, const std::string& recording,
                           const std::string& axis) {
  for (const auto& row : rows)
    if (row.recording == recording && row.axis == axis) return row;
  throw std::logic_error("no row " + recording + " " + axis);
}

void expect_empty_beyond_samples(const axis_figures& row) {
  for (const auto& figure : {row.reference, row.min, row.max, row.peak_to_peak, row.mean, row.sd,
                             row.rms, row.median_abs, row.p95_abs, row.max_abs, row.largest_step,
                             row.drift_per_min, row.outside_percent})
    EXPECT_FALSE(figure.has_value());
}

// Amplitude A = 2 around 5 (Head-Feet) and the matching cosine around 0 (Ant.-Post.), 20 samples
// a period at 20 samples per second, three whole periods; Left-Right stays at 0. The 3D
// displacement is then the circle's radius, 2, throughout.
TEST(motion_figures, a_sine_over_whole_periods_has_peak_to_peak_2a_and_sd_a_over_root_2) {
  constexpr double amplitude = 2, offset = 5, period = 20;
  std::vector<double> sine, cosine, zero;
  for (int i = 0; i < 60; ++i) {
    const double angle = 2 * std::numbers::pi * i / period;
    sine.push_back(offset + amplitude * std::sin(angle));
    cosine.push_back(amplitude * std::cos(angle));
    zero.push_back(0);
  }
  const auto table = table_of({sine, cosine, zero});
  const auto rows = recording_figures(table, one_recording(table, 20.0), default_tolerance);
  ASSERT_EQ(rows.size(), 8u);  // three axes and 3D, for the recording and for all

  const auto& hf = row_of(rows, "r.dcm", "Head-Feet");
  EXPECT_EQ(hf.samples, 60u);
  // The first second is one whole period, symmetric about the offset.
  EXPECT_NEAR(*hf.reference, offset, 1e-12);
  EXPECT_NEAR(*hf.min, offset - amplitude, 1e-12);
  EXPECT_NEAR(*hf.max, offset + amplitude, 1e-12);
  EXPECT_NEAR(*hf.peak_to_peak, 2 * amplitude, 1e-12);
  EXPECT_NEAR(*hf.mean, offset, 1e-12);
  EXPECT_NEAR(*hf.sd, amplitude / std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(*hf.rms, amplitude / std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(*hf.max_abs, amplitude, 1e-12);
  // Steepest at the crossings of the offset: from 0 to the next sample, A sin(2 pi / period).
  EXPECT_NEAR(*hf.largest_step, amplitude * std::sin(2 * std::numbers::pi / period), 1e-12);

  const auto& d3 = row_of(rows, "r.dcm", "3D");
  EXPECT_EQ(d3.samples, 60u);
  EXPECT_NEAR(*d3.mean, amplitude, 1e-12);
  EXPECT_NEAR(*d3.rms, amplitude, 1e-12);
  EXPECT_NEAR(*d3.median_abs, amplitude, 1e-12);
  EXPECT_NEAR(*d3.p95_abs, amplitude, 1e-12);
  EXPECT_NEAR(*d3.max_abs, amplitude, 1e-12);
  // A chord of the circle between neighbouring samples.
  EXPECT_NEAR(*d3.largest_step, 2 * amplitude * std::sin(std::numbers::pi / period), 1e-12);
  for (const auto& figure :
       {d3.reference, d3.min, d3.max, d3.peak_to_peak, d3.sd, d3.drift_per_min})
    EXPECT_FALSE(figure.has_value());
  // D is 2 up to rounding: all inside a tolerance a hair above, all outside one a hair below.
  EXPECT_EQ(*row_of(recording_figures(table, one_recording(table, 20.0), 2.001), "r.dcm", "3D")
                 .outside_percent,
            0.0);
  EXPECT_EQ(recording_outside_percents(table, one_recording(table, 20.0), 1.999)[3], 100.0);
}

// Far from zero, a variance taken as the mean square minus the squared mean loses every digit
// (10^8 squared leaves no room for 2 in a double); deviations about the mean keep them. A million
// values, many blocks of them, at 20 samples a second (the first second one whole period); then a
// ramp of 0.5 a minute there, as exact as values of 10^8 (steps of 1.5e-8) allow.
TEST(motion_figures, a_sine_far_from_zero_keeps_its_sd_and_drift) {
  constexpr double amplitude = 2, offset = 1e8, period = 20, slope_per_minute = 0.5;
  std::vector<double> values;
  for (int i = 0; i < 1'000'000; ++i)
    values.push_back(offset + amplitude * std::sin(2 * std::numbers::pi * i / period));
  const auto table = table_of({values});
  const auto rows = recording_figures(table, one_recording(table, 20.0), default_tolerance);
  const auto& hf = row_of(rows, "r.dcm", "Head-Feet");
  EXPECT_NEAR(*hf.sd, amplitude / std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(*hf.mean, offset, 1e-6);
  EXPECT_NEAR(*hf.rms, amplitude / std::sqrt(2.0), 1e-6);
  // The sine's own slope over whole periods vanishes against this many rows.
  EXPECT_NEAR(*hf.drift_per_min, 0, 1e-6);

  std::vector<double> ramp;
  for (int i = 0; i < 1'000'000; ++i) ramp.push_back(offset + slope_per_minute * i / 20.0 / 60.0);
  const auto ramp_table = table_of({ramp});
  EXPECT_NEAR(*row_of(recording_figures(ramp_table, one_recording(ramp_table, 20.0), 2), "r.dcm",
                      "Head-Feet")
                   .drift_per_min,
              slope_per_minute, 1e-7);
}

// 0.25 mm a row at 10 rows a second is 0.25 * 600 = 150 mm a minute, whatever rows are missing.
TEST(motion_figures, the_drift_of_a_ramp_is_its_slope_per_minute) {
  std::vector<double> ramp;
  for (int i = 0; i < 100; ++i) ramp.push_back(1.5 + 0.25 * i);
  for (int i : {0, 7, 8, 50, 99}) ramp[static_cast<std::size_t>(i)] = nan;
  const auto table = table_of({ramp});
  const auto rows = recording_figures(table, one_recording(table, 10.0), default_tolerance);
  const auto& hf = row_of(rows, "r.dcm", "Head-Feet");
  EXPECT_EQ(hf.samples, 95u);
  EXPECT_NEAR(*hf.drift_per_min, 150.0, 1e-9);
  // The first second is rows 0 to 9, of which 1 to 6 and 9 are present: the median is row 4's.
  EXPECT_DOUBLE_EQ(*hf.reference, 1.5 + 0.25 * 4);
  EXPECT_DOUBLE_EQ(*hf.largest_step, 0.25);  // never across a missing value
  // The same ramp at 12.5 rows a second: its first 12 rows (1 to 6 and 9 to 11 present, the
  // median row 5's), and 187.5 mm a minute.
  const auto faster = recording_figures(table, one_recording(table, 12.5), default_tolerance);
  EXPECT_NEAR(*row_of(faster, "r.dcm", "Head-Feet").drift_per_min, 187.5, 1e-9);
  EXPECT_DOUBLE_EQ(*row_of(faster, "r.dcm", "Head-Feet").reference, 1.5 + 0.25 * 5);
  // No usable rate: no time, so no drift, and the first second is the first row (here missing,
  // so there is no reference and nothing measured against it).
  for (const std::optional<double> rate :
       {std::optional<double>(), std::optional(0.0), std::optional(-25.0)}) {
    const auto without = recording_figures(table, one_recording(table, rate), default_tolerance);
    const auto& row = row_of(without, "r.dcm", "Head-Feet");
    EXPECT_FALSE(row.drift_per_min.has_value());
    EXPECT_FALSE(row.reference.has_value());
    EXPECT_FALSE(row.rms.has_value());
    EXPECT_FALSE(row.outside_percent.has_value());
    EXPECT_DOUBLE_EQ(*row.mean, *hf.mean);
  }
}

// A jump of 7.5 between present neighbours counts; the 8 across a missing value does not.
TEST(motion_figures, the_largest_step_is_between_neighbouring_rows_that_both_have_a_value) {
  const auto table =
      table_of({{1, 1, 1, nan, 9, 1.5, 1.5}, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}});
  const auto rows = recording_figures(table, one_recording(table, 25.0), default_tolerance);
  EXPECT_DOUBLE_EQ(*row_of(rows, "r.dcm", "Head-Feet").largest_step, 7.5);
  EXPECT_DOUBLE_EQ(*row_of(rows, "r.dcm", "Ant.-Post.").largest_step, 0.0);
  // 3D: only rows with all three values, and the step between neighbours of them alone.
  const auto& d3 = row_of(rows, "r.dcm", "3D");
  EXPECT_EQ(d3.samples, 6u);
  EXPECT_DOUBLE_EQ(*d3.largest_step, 7.5);
}

// Hand-worked: the first second is the first row alone (1 sample a second), value 0, so |d| are
// the values' magnitudes: 0 1 1 2 3 4 5 5 6 9 sorted. The median lies at (10 - 1) * 0.5 = 4.5,
// between 3 and 4; the 95th percentile at 9 * 0.95 = 8.55, between 6 and 9: 6 + 0.55 * 3.
TEST(motion_figures, percentiles_interpolate_between_the_sorted_magnitudes) {
  const struct {
    const char* name;
    std::vector<double> values;
    double median, p95, max, rms;
  } cases[] = {
      {"ten values", {0, -3, 1, 4, -1, 5, 9, -2, 6, 5}, 3.5, 7.65, 9, std::sqrt(198.0 / 10)},
      // 0 1 2 3 4: median at 2 exactly, 95th percentile at 3.8, between 3 and 4.
      {"five values", {0, 4, -2, 1, -3}, 2, 3.8, 4, std::sqrt(30.0 / 5)},
      {"one value", {7}, 0, 0, 0, 0},
      {"two values", {1, -1}, 1, 1.9, 2, std::sqrt(4.0 / 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto table = table_of({c.values});
    const auto rows = recording_figures(table, one_recording(table, 1.0), default_tolerance);
    const auto& hf = row_of(rows, "r.dcm", "Head-Feet");
    EXPECT_DOUBLE_EQ(*hf.median_abs, c.median);
    EXPECT_DOUBLE_EQ(*hf.p95_abs, c.p95);
    EXPECT_DOUBLE_EQ(*hf.max_abs, c.max);
    EXPECT_DOUBLE_EQ(*hf.rms, c.rms);
  }
}

// Many values, in a scrambled order, over many buckets of the selection. First 0 (the reference,
// at 1 sample a second), then +k and -k for k = 1 ... 50000: sorted, |d| is 0 1 1 2 2 ..., with k
// at positions 2k - 1 and 2k, so the median (position 100000 * 0.5) is 25000 and the 95th
// percentile (position 95000) 47500. In 3D, the same values on all three axes, D = root 3 |d|.
// Then 0 ... 99999: positions 49999.5 and 94999.05 fall between two values.
TEST(motion_figures, percentiles_of_many_values_are_those_of_the_sorted_values) {
  const std::size_t pairs = 50'000, n = 2 * pairs + 1;
  std::vector<double> values(n);
  values[0] = 0;
  for (std::size_t i = 1; i < n; ++i) {
    const std::size_t slot = 1 + (i * 7919) % (n - 1);  // 7919 is prime: a permutation of 1 ... n-1
    const double k = static_cast<double>((i + 1) / 2);
    values[slot] = i % 2 ? k : -k;
  }
  const auto table = table_of({values, values, values});
  const auto rows = recording_figures(table, one_recording(table, 1.0), default_tolerance);
  for (const char* recording : {"r.dcm", "all"}) {
    SCOPED_TRACE(recording);
    const auto& hf = row_of(rows, recording, "Head-Feet");
    EXPECT_EQ(*hf.median_abs, 25000);
    EXPECT_EQ(*hf.p95_abs, 47500);
    EXPECT_EQ(*hf.max_abs, 50000);
    const auto& d3 = row_of(rows, recording, "3D");
    EXPECT_NEAR(*d3.median_abs, 25000 * std::sqrt(3.0), 1e-9);
    EXPECT_NEAR(*d3.p95_abs, 47500 * std::sqrt(3.0), 1e-9);
  }

  std::vector<double> distinct(100'000);
  for (std::size_t i = 1; i < distinct.size(); ++i)
    distinct[1 + (i * 7919) % (distinct.size() - 1)] = static_cast<double>(i);
  const auto spread = table_of({distinct});
  const auto row = selection_figures(spread, one_recording(spread, 1.0), 0, 99'999, 2)[0];
  EXPECT_DOUBLE_EQ(*row.median_abs, 49999.5);
  EXPECT_NEAR(*row.p95_abs, 94999.05, 1e-9);
}

TEST(motion_figures, samples_count_the_values_present_and_an_axis_without_any_has_no_figures) {
  // Left-Right is missing throughout; Ant.-Post. in two rows.
  const auto table = table_of({{1, 2, 3, 4}, {nan, 5, nan, 7}, {nan, nan, nan, nan}});
  const auto rows = recording_figures(table, one_recording(table, 25.0), default_tolerance);
  const auto& ap = row_of(rows, "r.dcm", "Ant.-Post.");
  EXPECT_EQ(ap.samples, 2u);
  EXPECT_DOUBLE_EQ(*ap.mean, 6);
  EXPECT_DOUBLE_EQ(*ap.sd, 1);                // population: sqrt(((5 - 6)^2 + (7 - 6)^2) / 2)
  EXPECT_FALSE(ap.largest_step.has_value());  // no two neighbouring rows with values
  EXPECT_NEAR(*ap.drift_per_min, 2.0 / 2 * 25 * 60, 1e-9);  // 2 over two rows
  const auto& lr = row_of(rows, "r.dcm", "Left-Right");
  EXPECT_EQ(lr.samples, 0u);
  expect_empty_beyond_samples(lr);
  const auto& d3 = row_of(rows, "r.dcm", "3D");
  EXPECT_EQ(d3.samples, 0u);
  expect_empty_beyond_samples(d3);

  // One value: no slope and no step, a spread of 0.
  const auto single = table_of({{4}});
  const auto one =
      row_of(recording_figures(single, one_recording(single, 25.0), 2), "r.dcm", "Head-Feet");
  EXPECT_EQ(one.samples, 1u);
  EXPECT_DOUBLE_EQ(*one.sd, 0);
  EXPECT_FALSE(one.drift_per_min.has_value());
  EXPECT_FALSE(one.largest_step.has_value());
}

// At 25 samples a second, a recording of 5 rows has all of them in its first second.
TEST(motion_figures, a_recording_shorter_than_a_second_takes_all_its_rows_as_its_first_second) {
  const auto table = table_of({{10, 2, 30, 4, 5}});
  const auto rows = recording_figures(table, one_recording(table, 25.0), default_tolerance);
  EXPECT_DOUBLE_EQ(*row_of(rows, "r.dcm", "Head-Feet").reference, 5);  // 2 4 5 10 30
  EXPECT_DOUBLE_EQ(*row_of(rows, "r.dcm", "Head-Feet").max_abs, 25);
}

// Two recordings at 1 sample a second: A's reference is 10, B's -5. "all" measures each value
// against its own recording's reference and takes no step across the join (11 to -5).
TEST(motion_figures, all_measures_each_value_against_its_own_recordings_reference) {
  const auto table = table_of({{10, 10, 11, -5, -5, -3}, {1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}});
  const std::vector<recording_rows> recordings = {{"A.dcm", 0, 3, 1.0}, {"B.dcm", 3, 3, 1.0}};
  const auto rows = recording_figures(table, recordings, 1.5);
  ASSERT_EQ(rows.size(), 12u);
  const char* order[][2] = {
      {"A.dcm", "Head-Feet"}, {"A.dcm", "Ant.-Post."}, {"A.dcm", "Left-Right"}, {"A.dcm", "3D"},
      {"B.dcm", "Head-Feet"}, {"B.dcm", "Ant.-Post."}, {"B.dcm", "Left-Right"}, {"B.dcm", "3D"},
      {"all", "Head-Feet"},   {"all", "Ant.-Post."},   {"all", "Left-Right"},   {"all", "3D"}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].recording, order[i][0]);
    EXPECT_EQ(rows[i].axis, order[i][1]);
  }
  EXPECT_DOUBLE_EQ(*rows[0].reference, 10);
  EXPECT_DOUBLE_EQ(*rows[4].reference, -5);

  const auto& all = row_of(rows, "all", "Head-Feet");
  EXPECT_EQ(all.samples, 6u);
  EXPECT_FALSE(all.reference.has_value());
  EXPECT_FALSE(all.drift_per_min.has_value());
  EXPECT_DOUBLE_EQ(*all.min, -5);
  EXPECT_DOUBLE_EQ(*all.max, 11);
  EXPECT_DOUBLE_EQ(*all.mean, 3);
  EXPECT_DOUBLE_EQ(*all.largest_step, 2);
  // |d|: 0 0 1 from A, 0 0 2 from B.
  EXPECT_DOUBLE_EQ(*all.max_abs, 2);
  EXPECT_DOUBLE_EQ(*all.median_abs, 0);
  EXPECT_DOUBLE_EQ(*all.rms, std::sqrt(5.0 / 6));
  EXPECT_DOUBLE_EQ(*all.outside_percent, 100.0 / 6);  // only the 2 is beyond 1.5
  const auto& all_3d = row_of(rows, "all", "3D");
  EXPECT_EQ(all_3d.samples, 6u);
  EXPECT_DOUBLE_EQ(*all_3d.max_abs, 2);
  EXPECT_DOUBLE_EQ(*all_3d.largest_step, 2);
}

// The rows are found by the recording's place and the axis's label, whatever the table's columns
// (two here: three rows a recording, where three columns would give four), also for two
// recordings of one name (a file chosen twice). At 1 sample a second each reference is the
// recording's first value: 10 and -5 for Head-Feet, 1 and 4 for Ant.-Post.
TEST(motion_figures, the_rows_are_found_by_recording_and_axis_and_all_together_by_axis) {
  const auto table = table_of({{10, 10, 11, -5, -5}, {1, 2, 3, 4, 5}});
  const std::vector<recording_rows> recordings = {{"A.dcm", 0, 3, 1.0}, {"A.dcm", 3, 2, 1.0}};
  const auto figures = recording_figures(table, recordings, 1.5);
  EXPECT_EQ(figures.recording_count(), 2u);
  const struct {
    std::size_t recording;
    const char* axis;
    std::size_t samples;
    double reference;
  } cases[] = {{0, "Head-Feet", 3, 10},
               {0, "Ant.-Post.", 3, 1},
               {1, "Head-Feet", 2, -5},
               {1, "Ant.-Post.", 2, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.recording) + " " + c.axis);
    const axis_figures* row = figures.find(c.recording, c.axis);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->axis, c.axis);
    EXPECT_EQ(row->samples, c.samples);
    EXPECT_EQ(row->reference, c.reference);
  }
  ASSERT_NE(figures.find(1, "3D"), nullptr);
  EXPECT_EQ(figures.find(1, "3D")->recording, "A.dcm");
  EXPECT_EQ(figures.recording(0).size(), 3u);
  EXPECT_EQ(figures.recording(1).front().samples, 2u);

  // All together: the five values, no reference of its own.
  const axis_figures* all = figures.find_all_together("Head-Feet");
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->recording, "all");
  EXPECT_EQ(all->samples, 5u);
  EXPECT_FALSE(all->reference.has_value());
  EXPECT_EQ(all->min, -5);
  EXPECT_EQ(all->max, 11);
  ASSERT_EQ(figures.all_together().size(), 3u);
  EXPECT_EQ(figures.all_together().back().axis, "3D");

  // No row: an axis the table does not have, a recording beyond the last, a column's name.
  EXPECT_EQ(figures.find(0, "Left-Right"), nullptr);
  EXPECT_EQ(figures.find(2, "Head-Feet"), nullptr);
  EXPECT_TRUE(figures.recording(2).empty());
  EXPECT_EQ(figures.find_all_together("samples"), nullptr);
  EXPECT_EQ(figures.find(0, "all"), nullptr);

  // Without recordings there is only all, of no values.
  const auto none = recording_figures(table, {}, 1.5);
  EXPECT_EQ(none.recording_count(), 0u);
  EXPECT_TRUE(none.recording(0).empty());
  ASSERT_NE(none.find_all_together("Head-Feet"), nullptr);
  EXPECT_EQ(none.find_all_together("Head-Feet")->samples, 0u);
  EXPECT_EQ(figures_of_recordings().find_all_together("Head-Feet"), nullptr);
}

// |d| of exactly the tolerance is inside; outside_percent counts the values strictly beyond it.
TEST(motion_figures, outside_percent_counts_displacements_strictly_beyond_the_tolerance) {
  // Reference 0 (the first row, at 1 sample a second); |d| = 0 2 2 2.5 1.
  const auto table = table_of({{0, 2, -2, 2.5, 1}});
  const auto recordings = one_recording(table, 1.0);
  const struct {
    double tolerance;
    double percent;
  } cases[] = {{2.0, 20}, {1.999, 60}, {2.5, 0}, {0.5, 80}, {0.000001, 80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tolerance);
    const auto rows = recording_figures(table, recordings, c.tolerance);
    EXPECT_DOUBLE_EQ(*row_of(rows, "r.dcm", "Head-Feet").outside_percent, c.percent);
    // The pane's quick path gives the same, row for row.
    const auto percents = recording_outside_percents(table, recordings, c.tolerance);
    ASSERT_EQ(percents.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(percents[i], rows[i].outside_percent);
  }
}

// Rows 2 to 4 of A (reference 0) and B (reference 100): d against each row's own reference, no
// step across the join, no drift across it; within one recording, its drift.
TEST(motion_figures, a_selection_measures_its_rows_against_their_recordings_references) {
  const auto table = table_of({{0, 1, 2, 3, 100, 104, 108}});
  const std::vector<recording_rows> recordings = {{"A.dcm", 0, 4, 1.0}, {"B.dcm", 4, 3, 1.0}};
  for (const auto& [first, last] : {std::pair<std::size_t, std::size_t>{2, 5}, {5, 2}}) {
    const auto rows = selection_figures(table, recordings, first, last, 3.5);
    ASSERT_EQ(rows.size(), 2u);  // the one column and 3D
    const auto& hf = rows[0];
    EXPECT_EQ(hf.recording, "selection");
    EXPECT_EQ(hf.samples, 4u);
    EXPECT_FALSE(hf.reference.has_value());
    EXPECT_DOUBLE_EQ(*hf.min, 2);
    EXPECT_DOUBLE_EQ(*hf.max, 104);
    EXPECT_DOUBLE_EQ(*hf.largest_step, 4);  // not the 97 of the join
    EXPECT_DOUBLE_EQ(*hf.max_abs, 4);       // |d|: 2 3 0 4
    EXPECT_DOUBLE_EQ(*hf.median_abs, 2.5);
    EXPECT_DOUBLE_EQ(*hf.outside_percent, 25);
    EXPECT_FALSE(hf.drift_per_min.has_value());
    EXPECT_EQ(rows[1].axis, "3D");
    EXPECT_EQ(rows[1].samples, 0u);
    EXPECT_EQ(selection_outside_percents(table, recordings, first, last, 3.5),
              (std::vector<std::optional<double>>{25.0, std::nullopt}));
  }
  // Within B: 4 mm a row at 1 row a second, 240 mm a minute; rows beyond the table left out.
  const auto within = selection_figures(table, recordings, 5, 1000, default_tolerance);
  EXPECT_EQ(within[0].samples, 2u);
  EXPECT_NEAR(*within[0].drift_per_min, 240, 1e-9);
  EXPECT_DOUBLE_EQ(*within[0].max_abs, 8);
}

// The figures of one axis worked out value by value, straight from their definitions, for the
// long-table test below: rows [first, end) of `values`, each with its recording's reference and
// the row its recording starts at; steps only between neighbours of one recording.
struct plain_figures {
  std::size_t samples = 0;
  double min = INFINITY, max = -INFINITY, mean = 0, sd = 0, rms = 0, median_abs = 0, p95_abs = 0,
         max_abs = 0, largest_step = -1, outside_percent = 0;
};

double plain_percentile(std::vector<double> sorted, double q) {
  std::sort(sorted.begin(), sorted.end());
  const double position = (sorted.size() - 1) * q;
  const auto below = static_cast<std::size_t>(position);
  if (below + 1 >= sorted.size()) return sorted.back();
  return sorted[below] + (position - below) * (sorted[below + 1] - sorted[below]);
}

plain_figures plain(const std::vector<double>& values, const std::vector<double>& references,
                    const std::vector<std::size_t>& starts, double tolerance) {
  plain_figures f;
  std::vector<double> present, magnitudes;
  double sum = 0, squares = 0;
  std::size_t outside = 0;
  for (std::size_t row = 0; row < values.size(); ++row) {
    if (std::isnan(values[row])) continue;
    const bool joins = std::find(starts.begin(), starts.end(), row) != starts.end();
    if (row > 0 && !joins && !std::isnan(values[row - 1]))
      f.largest_step = std::max(f.largest_step, std::abs(values[row] - values[row - 1]));
    present.push_back(values[row]);
    const double d = values[row] - references[row];
    magnitudes.push_back(std::abs(d));
    squares += d * d;
    outside += std::abs(d) > tolerance ? 1 : 0;
    sum += values[row];
    f.min = std::min(f.min, values[row]);
    f.max = std::max(f.max, values[row]);
  }
  f.samples = present.size();
  f.mean = sum / f.samples;
  for (double v : present) f.sd += (v - f.mean) * (v - f.mean);
  f.sd = std::sqrt(f.sd / f.samples);
  f.rms = std::sqrt(squares / f.samples);
  f.median_abs = plain_percentile(magnitudes, 0.5);
  f.p95_abs = plain_percentile(magnitudes, 0.95);
  f.max_abs = *std::max_element(magnitudes.begin(), magnitudes.end());
  f.outside_percent = 100.0 * outside / f.samples;
  return f;
}

// Twenty thousand rows in two recordings, with missing values alone, in runs across the
// boundaries of the blocks the figures are taken in (whole such blocks among them), and one axis
// missing where the others are not: every figure equals the one worked out value by value.
TEST(motion_figures, figures_over_long_tables_with_gaps_equal_those_worked_out_value_by_value) {
  const std::size_t rows = 20'000, join = 12'345;
  std::vector<std::vector<double>> columns(3, std::vector<double>(rows));
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t r = 0; r < rows; ++r)
      columns[c][r] =
          std::round(100 * ((c + 1) * std::sin(r * 0.013 * (c + 1)) + 0.3 * std::cos(r * 1.7))) /
              100 +
          (r >= join ? 40.0 : 0.0);
  // Each axis's largest step in A: where the first two blocks of 1,024 rows end (Head-Feet),
  // half-way through A (Ant.-Post.), where the eighth block ends (Left-Right).
  const std::size_t cuts[] = {2'048, (join + 1) / 2, 8'192};
  const double shifts[] = {5, 7, 9};
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t r = cuts[c]; r < join; ++r) columns[c][r] += shifts[c];
  const auto blank = [&](std::size_t c, std::size_t from, std::size_t to) {
    for (std::size_t r = from; r < to; ++r) columns[c][r] = nan;
  };
  blank(0, 1'000, 1'100);  // across the first block boundary
  blank(0, 3'072, 4'096);  // a whole block
  blank(1, 7, 8);
  blank(1, 4'095, 4'097);
  blank(2, 12'340, 12'350);  // across the join, into B's first second
  const auto table = table_of(columns);
  const double rate = 10;
  const std::vector<recording_rows> recordings = {{"A.dcm", 0, join, rate},
                                                  {"B.dcm", join, rows - join, rate}};
  const double tolerance = 1.5;
  const auto figures = recording_figures(table, recordings, tolerance);

  for (std::size_t c = 0; c < 3; ++c) {
    SCOPED_TRACE(labels[c]);
    std::vector<double> references(rows);
    for (const auto& recording : recordings) {
      const std::optional<double> reference = row_of(figures, recording.name, labels[c]).reference;
      ASSERT_TRUE(reference.has_value());
      std::fill(references.begin() + recording.first_row,
                references.begin() + recording.first_row + recording.row_count, *reference);
    }
    const auto check = [&](const axis_figures& got, const plain_figures& want) {
      EXPECT_EQ(got.samples, want.samples);
      const auto near = [](double a, double b) {
        return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b));
      };
      EXPECT_PRED2(near, *got.min, want.min);
      EXPECT_PRED2(near, *got.max, want.max);
      EXPECT_PRED2(near, *got.mean, want.mean);
      EXPECT_PRED2(near, *got.sd, want.sd);
      EXPECT_PRED2(near, *got.rms, want.rms);
      EXPECT_PRED2(near, *got.median_abs, want.median_abs);
      EXPECT_PRED2(near, *got.p95_abs, want.p95_abs);
      EXPECT_PRED2(near, *got.max_abs, want.max_abs);
      EXPECT_PRED2(near, *got.largest_step, want.largest_step);
      EXPECT_PRED2(near, *got.outside_percent, want.outside_percent);
    };
    const auto part = [&](std::size_t from, std::size_t to) {
      std::vector<double> values(rows, nan);
      std::copy(columns[c].begin() + from, columns[c].begin() + to, values.begin() + from);
      return values;
    };
    // Drift: the least-squares slope of value against minutes since the recording's start.
    for (const auto& recording : recordings) {
      double n = 0, mt = 0, mv = 0;
      const auto each_present = [&](auto&& use) {
        for (std::size_t r = recording.first_row; r < recording.first_row + recording.row_count;
             ++r)
          if (!std::isnan(columns[c][r])) use((r - recording.first_row) / rate / 60, columns[c][r]);
      };
      each_present([&](double t, double v) { n += 1, mt += t, mv += v; });
      mt /= n, mv /= n;
      double stt = 0, stv = 0;
      each_present(
          [&](double t, double v) { stt += (t - mt) * (t - mt), stv += (t - mt) * (v - mv); });
      EXPECT_NEAR(*row_of(figures, recording.name, labels[c]).drift_per_min, stv / stt,
                  1e-9 * std::max(1.0, std::abs(stv / stt)));
    }
    check(row_of(figures, "A.dcm", labels[c]), plain(part(0, join), references, {join}, tolerance));
    check(row_of(figures, "B.dcm", labels[c]),
          plain(part(join, rows), references, {join}, tolerance));
    check(row_of(figures, "all", labels[c]), plain(columns[c], references, {join}, tolerance));
    // A selection across the join, from the middle of a block to the middle of another.
    check(selection_figures(table, recordings, 900, 15'000, tolerance)[c],
          plain(part(900, 15'001), references, {900, join}, tolerance));
  }
}

// Values that overflowed to infinity (a huge channel sensitivity) give NaN displacements, with
// their sign bit set where the reference is infinite too: the figures still come out, without
// reading or writing beyond their own memory.
TEST(motion_figures, infinite_values_give_figures_without_a_fault) {
  const double inf = INFINITY;
  const auto table = table_of({{inf, inf, -inf, 1, 2}, {inf, 1, 2, 3, 4}, {-inf, 0, 0, 0, 0}});
  const auto rows = recording_figures(table, one_recording(table, 1.0), default_tolerance);
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(row_of(rows, "r.dcm", "3D").samples, 5u);
  EXPECT_EQ(row_of(rows, "all", "Head-Feet").samples, 5u);
  EXPECT_EQ(selection_figures(table, one_recording(table, 1.0), 0, 4, 2).size(), 4u);
  EXPECT_EQ(recording_outside_percents(table, one_recording(table, 1.0), 2).size(), 8u);
}

TEST(motion_figures, recordings_are_the_chosen_files_stretches_of_the_table) {
  const std::vector<file_rows> files = {
      {"a.dcm", 0, 25.0}, {"b.dcm", 4, std::nullopt}, {"c.dcm", 4, 12.5}, {"d.dcm", 9, 1.0}};
  const auto recordings = recording_rows_of(files, 10);
  ASSERT_EQ(recordings.size(), 4u);
  const struct {
    const char* name;
    std::size_t first, count;
    std::optional<double> rate;
  } expected[] = {{"a.dcm", 0, 4, 25.0},
                  {"b.dcm", 4, 0, std::nullopt},
                  {"c.dcm", 4, 5, 12.5},
                  {"d.dcm", 9, 1, 1.0}};
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    EXPECT_EQ(recordings[i].name, expected[i].name);
    EXPECT_EQ(recordings[i].first_row, expected[i].first);
    EXPECT_EQ(recordings[i].row_count, expected[i].count);
    EXPECT_EQ(recordings[i].sampling_frequency, expected[i].rate);
  }
  // A file that added no rows still has its rows of figures, with no samples.
  const auto table = table_of({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}});
  const auto rows = recording_figures(table, recordings, default_tolerance);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(row_of(rows, "b.dcm", "Head-Feet").samples, 0u);
  expect_empty_beyond_samples(row_of(rows, "b.dcm", "Head-Feet"));
  EXPECT_EQ(row_of(rows, "all", "Head-Feet").samples, 10u);
}

// Lengths in millimetres: a table of three files, in mm, cm and um, and a fourth in degrees. Each
// file's rows are multiplied by its unit's millimetres, a missing value stays missing, and a
// unit that is no length (or none) keeps its values.
TEST(motion_figures, lengths_are_taken_in_millimetres_and_other_units_as_they_are) {
  const std::vector<std::pair<const char*, std::optional<double>>> units = {
      {"um", 0.001},
      {"mm", 1.0},
      {"cm", 10.0},
      {"m", 1000.0},
      {"MM", std::nullopt},
      {"deg", std::nullopt},
      {"[in_i]", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [unit, millimetres] : units) {
    EXPECT_EQ(millimetres_per(unit), millimetres) << unit;
    EXPECT_EQ(figure_unit(std::string(unit)), millimetres ? "mm" : std::string(unit)) << unit;
  }
  EXPECT_EQ(figure_unit(std::nullopt), std::nullopt);

  const auto with_unit = [](const char* path, std::size_t first, std::optional<std::string> unit) {
    file_rows file{path, first, 25.0, {1, 1}};
    file.channel_units = {{"Head-Feet", unit}, {"Ant.-Post.", unit}};
    return file;
  };
  const std::vector<file_rows> files = {with_unit("mm.dcm", 0, "mm"), with_unit("cm.dcm", 2, "cm"),
                                        with_unit("um.dcm", 3, "um"),
                                        with_unit("deg.dcm", 5, "deg")};
  const auto table = motion_table::build(
      {{"Head-Feet", {1, 2, 0.5, 1500, nan, 7}}, {"Ant.-Post.", {-1, 0, nan, 2000, 250, -7}}});
  ASSERT_TRUE(converted_for_figures(files));
  EXPECT_FALSE(converted_for_figures({files[0], files[3]}));
  const auto converted = in_figure_units(table, files);
  const std::vector<double> head_feet = {1, 2, 5, 1.5, nan, 7};
  const std::vector<double> ant_post = {-1, 0, nan, 2, 0.25, -7};
  for (const auto& [label, wanted] :
       {std::pair{"Head-Feet", head_feet}, std::pair{"Ant.-Post.", ant_post}}) {
    const auto values = converted.column_by_label(label);
    ASSERT_EQ(values.size(), wanted.size());
    for (std::size_t row = 0; row < wanted.size(); ++row) {
      if (std::isnan(wanted[row]))
        EXPECT_TRUE(is_missing(values[row])) << label << " " << row;
      else
        EXPECT_DOUBLE_EQ(values[row], wanted[row]) << label << " " << row;
    }
  }
  // The recordings' figures in those units: the first three in mm are pooled, with deg not.
  const auto in_mm = recording_rows_of({files[0], files[1], files[2]}, 5);
  EXPECT_TRUE(recordings_in_one_unit(converted, in_mm));
  EXPECT_FALSE(recordings_in_one_unit(converted, recording_rows_of(files, 6)));
  EXPECT_EQ(units_in_words({files[0], files[1], files[2]}, {"Head-Feet", "Ant.-Post."}), "In mm");
}

// Rows 0-2 are in mm, rows 3-5 in no recorded unit, each axis 1, 3, 5 (a second of 3 rows, so
// the reference is 3, |d| 2, 0, 2). A selection within one recording has its figures; one that
// crosses into the other, or "all" of them, has none; the outside percents follow.
TEST(motion_figures, values_in_different_units_are_never_pooled) {
  const auto table = table_of({{1, 3, 5, 1, 3, 5}, {1, 3, 5, 1, 3, 5}, {1, 3, 5, 1, 3, 5}});
  auto recordings = std::vector<recording_rows>{{"mm.dcm", 0, 3, 3.0}, {"none.dcm", 3, 3, 3.0}};
  for (const std::string& label : labels) {
    recordings[0].units.push_back({label, "mm"});
    recordings[1].units.push_back({label, std::nullopt});
  }
  const auto rows = recording_figures(table, recordings, 1.5);
  for (const char* recording : {"mm.dcm", "none.dcm"}) {
    EXPECT_EQ(row_of(rows, recording, "Head-Feet").samples, 3u);
    EXPECT_EQ(row_of(rows, recording, "Head-Feet").max_abs, 2.0);
    EXPECT_EQ(row_of(rows, recording, "3D").samples, 3u);
  }
  for (const char* axis : {"Head-Feet", "Ant.-Post.", "Left-Right", "3D"}) {
    EXPECT_EQ(row_of(rows, "all", axis).samples, 0u) << axis;
    expect_empty_beyond_samples(row_of(rows, "all", axis));
  }
  const auto percents = recording_outside_percents(table, recordings, 1.5);
  ASSERT_EQ(percents.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(percents[i], rows[i].outside_percent);
  EXPECT_NEAR(*percents[0], 200.0 / 3, 1e-12);

  const auto within = selection_figures(table, recordings, 3, 5, 1.5);
  EXPECT_EQ(row_of(within, "selection", "Head-Feet").samples, 3u);
  EXPECT_EQ(row_of(within, "selection", "Head-Feet").max_abs, 2.0);
  const auto across = selection_figures(table, recordings, 1, 4, 1.5);
  for (const axis_figures& row : across) {
    EXPECT_EQ(row.samples, 0u) << row.axis;
    expect_empty_beyond_samples(row);
  }
  for (const auto& percent : selection_outside_percents(table, recordings, 1, 4, 1.5))
    EXPECT_FALSE(percent.has_value());

  // A recording whose axes are in different units has no D; its axes keep their figures.
  recordings[1].units.back().unit = "deg";
  recordings[0].units.back().unit = "deg";
  const auto mixed = recording_figures(table, recordings, 1.5);
  EXPECT_EQ(row_of(mixed, "mm.dcm", "Left-Right").samples, 3u);
  EXPECT_EQ(row_of(mixed, "mm.dcm", "3D").samples, 0u);
  expect_empty_beyond_samples(row_of(mixed, "mm.dcm", "3D"));
}

}  // namespace
}  // namespace motion

namespace motion {
namespace {

// Both references against a table worked out by hand. Two recordings at 2 samples per second.
// r1: Head-Feet 3, 1, 2, 5, 4; Ant.-Post. 1, 1, 1, 1, 1; Left-Right -2, 0, 0, 0, 0.
// r2: Head-Feet 10, 12; Ant.-Post. missing, missing; Left-Right 0, 0.
// first-second: r1's references are the medians of its first 2 rows: HF 2, AP 1, LR -1, so HF's
//   d = 1, -1, 0, 3, 2 and |d| sorted 0, 1, 1, 2, 3: median 1, max 3, rms sqrt(15 / 5); with
//   tolerance 1.5 two of five are outside (40 %). r2's HF reference is 11 (d = -1, 1).
// zero: d = value. r1's HF |d| sorted 1, 2, 3, 4, 5: median 3, max 5, rms sqrt(55 / 5), and
//   four of five outside 1.5 (80 %). AP has d = 1 throughout: rms 1, none outside. r2's AP has
//   no value, so no reference either way. r1's largest D with zero is row 3's, sqrt(25 + 1 + 0).
TEST(motion_figures, the_reference_is_the_first_seconds_median_or_zero_as_chosen) {
  const auto table =
      table_of({{3, 1, 2, 5, 4, 10, 12}, {1, 1, 1, 1, 1, nan, nan}, {-2, 0, 0, 0, 0, 0, 0}});
  const std::vector<recording_rows> recordings = {{"r1.dcm", 0, 5, 2.0}, {"r2.dcm", 5, 2, 2.0}};

  const auto first = recording_figures(table, recordings, 1.5, figure_reference::first_second);
  const auto& hf = row_of(first, "r1.dcm", "Head-Feet");
  EXPECT_EQ(*hf.reference, 2);
  EXPECT_EQ(*hf.median_abs, 1);
  EXPECT_EQ(*hf.max_abs, 3);
  EXPECT_NEAR(*hf.rms, std::sqrt(15.0 / 5), 1e-12);
  EXPECT_NEAR(*hf.outside_percent, 40, 1e-12);
  EXPECT_EQ(*row_of(first, "r1.dcm", "Left-Right").reference, -1);
  EXPECT_EQ(*row_of(first, "r2.dcm", "Head-Feet").reference, 11);
  EXPECT_EQ(*row_of(first, "r2.dcm", "Head-Feet").max_abs, 1);

  const auto zero = recording_figures(table, recordings, 1.5, figure_reference::zero);
  const auto& hf0 = row_of(zero, "r1.dcm", "Head-Feet");
  EXPECT_EQ(*hf0.reference, 0);
  EXPECT_EQ(*hf0.median_abs, 3);
  EXPECT_EQ(*hf0.max_abs, 5);
  EXPECT_NEAR(*hf0.rms, std::sqrt(55.0 / 5), 1e-12);
  EXPECT_NEAR(*hf0.outside_percent, 80, 1e-12);
  const auto& ap0 = row_of(zero, "r1.dcm", "Ant.-Post.");
  EXPECT_EQ(*ap0.rms, 1);
  EXPECT_EQ(*ap0.outside_percent, 0);
  // The values themselves do not depend on the reference.
  EXPECT_EQ(*hf0.mean, *hf.mean);
  EXPECT_EQ(*hf0.largest_step, 3);
  // An axis without values has no reference, whichever is chosen.
  EXPECT_FALSE(row_of(zero, "r2.dcm", "Ant.-Post.").reference);
  EXPECT_EQ(*row_of(zero, "r1.dcm", "3D").max_abs, std::sqrt(25.0 + 1));
  // "all": each value against its own recording's reference of 0, so HF's |d| are the values.
  EXPECT_EQ(*row_of(zero, "all", "Head-Feet").max_abs, 12);

  // A selection and the outside percents alone take the same reference.
  const auto selected = selection_figures(table, recordings, 0, 4, 1.5, figure_reference::zero);
  EXPECT_EQ(*row_of(selected, "selection", "Head-Feet").max_abs, 5);
  const auto percents = recording_outside_percents(table, recordings, 1.5, figure_reference::zero);
  EXPECT_NEAR(*percents[0], 80, 1e-12);
  EXPECT_NEAR(*selection_outside_percents(table, recordings, 0, 4, 1.5, figure_reference::zero)[0],
              80, 1e-12);

  EXPECT_EQ(reference_named("first-second"), figure_reference::first_second);
  EXPECT_EQ(reference_named("zero"), figure_reference::zero);
  EXPECT_FALSE(reference_named("Zero"));
  EXPECT_EQ(reference_name(figure_reference::zero), "zero");
}

}  // namespace
}  // namespace motion
