#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/file_rows.h"
#include "export/motion_table.h"

namespace motion {

// The tolerance a displacement is checked against unless the user sets another (millimetres, the
// motion channels' units).
inline constexpr double default_tolerance = 2.0;

// What a recording's displacements are taken against.
// - first_second: the median of the recording's first second of values (the default), for
//   recorders whose channels hold a position that starts wherever the patient lay.
// - zero: 0, so that d is the value itself, for recorders that write each channel as the
//   displacement from their own reference position.
enum class figure_reference { first_second, zero };

// The reference's name on the command line and in the summary ("first-second", "zero"), and the
// reference a name gives (none for another text).
std::string_view reference_name(figure_reference reference);
std::optional<figure_reference> reference_named(std::string_view name);

// One recording's stretch of the combined table, as the export run read it.
struct recording_rows {
  std::string name;           // the path as given
  std::size_t first_row = 0;  // its rows are [first_row, first_row + row_count)
  std::size_t row_count = 0;
  std::optional<double> sampling_frequency;  // its own SamplingFrequency, where it has a usable one
  // The unit of the figures of each of its motion channels (figure_unit of what it records); a
  // channel not listed is taken to be in the unit of the others' values.
  std::vector<channel_unit> units = {};
};

// The recordings of an export run: each chosen file's rows, up to the next file's first row or to
// the end of the table (`row_count` rows).
std::vector<recording_rows> recording_rows_of(const std::vector<file_rows>& files,
                                              std::size_t row_count);

// Whether the figures of `recordings` are in one unit, so that they can be pooled: for each column
// of `table`, every recording that lists the channel has the same unit for it (recordings that
// record none for it count as one unit). Values in different units are never pooled.
bool recordings_in_one_unit(const motion_table& table,
                            const std::vector<recording_rows>& recordings);

// The figures of one motion axis (or of the 3D displacement, axis "3D") over one group of rows,
// over the values that are present, in the channel's own units. A figure that does not exist is
// empty. The definitions, in the user's guide's words (docs/user-guide.md, "Motion figures"):
// - samples: the number of values present.
// - reference: with figure_reference::first_second, the median of the recording's first second: of
//   the values present among its first N rows, N = max(1, floor(its own Sampling Frequency)); a
//   recording without a usable Sampling Frequency has N = 1, its first row. With
//   figure_reference::zero, 0 for every axis the recording has a value of. The displacement of a
//   value is d = value - reference.
// - min, max, peak_to_peak (max - min), mean, sd (population standard deviation about the mean).
// - rms: the root mean square of d.
// - median_abs, p95_abs, max_abs: the median, 95th percentile and maximum of |d|; percentiles by
//   linear interpolation between the sorted values, at position p = (n - 1) * q.
// - largest_step: the largest |value[i+1] - value[i]| over consecutive rows of the recording that
//   both have a value.
// - drift_per_min: the slope of the least-squares line of value against time, time = row index
//   within the recording / its own Sampling Frequency / 60; empty with fewer than two values or
//   without a usable Sampling Frequency.
// - outside_percent: 100 * (number of values with |d| > tolerance) / samples.
// - 3D: over the rows where all three motion axes have a value, D = sqrt(dHF^2 + dAP^2 + dLR^2):
//   samples, mean, rms, median_abs, p95_abs, max_abs of D, largest_step as the largest
//   sqrt(ΔHF^2 + ΔAP^2 + ΔLR^2) between consecutive such rows, outside_percent with D; the others
//   empty.
// Where a recording has no reference for an axis, the figures of d are over the values that have
// one (and a row has a D only where its recording has all three references).
// The values are in the units of the table (in_figure_units: millimetres for lengths), and so is
// the tolerance. Rows over values in different units are left empty (samples 0, no figure): every
// row of "all" and of the selection where their recordings are not in one unit
// (recordings_in_one_unit), and the 3D row of a recording whose three axes are not in one unit,
// and of "all" or the selection where one of their recordings' is.
struct axis_figures {
  std::string recording;  // the recording's name, or "all", or "selection"
  std::string axis;       // the column's label, or "3D"
  std::size_t samples = 0;
  std::optional<double> reference, min, max, peak_to_peak, mean, sd, rms, median_abs, p95_abs,
      max_abs, largest_step, drift_per_min, outside_percent;
};

// The figures of every recording and of all of them together, as recording_figures gives them,
// in the summary file's order: recording after recording, one row per motion column of the table
// and then "3D", then all's rows in the same order. Asked by the recording's place among the
// recordings and the axis's label, so that no caller counts rows.
class figures_of_recordings {
 public:
  figures_of_recordings() = default;
  // `rows` in the order above, `rows_per_group` of them for each recording and for all.
  figures_of_recordings(std::vector<axis_figures> rows, std::size_t rows_per_group);

  const std::vector<axis_figures>& rows() const { return rows_; }
  std::size_t recording_count() const;
  // Recording r's rows (none beyond the last recording), and all's.
  std::span<const axis_figures> recording(std::size_t r) const;
  std::span<const axis_figures> all_together() const;
  // The row of `axis` (a column's label, or "3D") of recording r, or of all; none where there is
  // no such row.
  const axis_figures* find(std::size_t r, std::string_view axis) const;
  const axis_figures* find_all_together(std::string_view axis) const;
  // outside_percent of each row, from recording_outside_percents (in the same order).
  void set_outside_percents(const std::vector<std::optional<double>>& percents);

  // The rows one after another, as a span or a vector's are read.
  std::size_t size() const { return rows_.size(); }
  const axis_figures* data() const { return rows_.data(); }
  const axis_figures& operator[](std::size_t k) const { return rows_[k]; }
  std::vector<axis_figures>::const_iterator begin() const { return rows_.begin(); }
  std::vector<axis_figures>::const_iterator end() const { return rows_.end(); }

 private:
  std::span<const axis_figures> group(std::size_t g) const;

  std::vector<axis_figures> rows_;
  std::size_t rows_per_group_ = 0;
};

// Both figures functions below spread the columns over the machine's cores and return when all
// are done.

// The figures of every recording, one row per motion column of `table` in its order and then
// "3D", recordings in `recordings`' order, then the same rows for "all" of them together (every
// value's d against its own recording's reference, no step across a join, no reference and no
// drift).
figures_of_recordings recording_figures(
    const motion_table& table, const std::vector<recording_rows>& recordings, double tolerance,
    figure_reference reference = figure_reference::first_second);

// The figures of rows `first_row` to `last_row` (both included, in either order; they may cross
// from one recording into the next), named "selection": one row per motion column and "3D", with
// each row's d against its own recording's reference and steps never across a join. No reference;
// drift_per_min only when the rows lie within one recording that has a usable rate (time as that
// recording's). Rows beyond the table are left out.
std::vector<axis_figures> selection_figures(
    const motion_table& table, const std::vector<recording_rows>& recordings, std::size_t first_row,
    std::size_t last_row, double tolerance,
    figure_reference reference = figure_reference::first_second);

// outside_percent alone, for another tolerance, in the order of the rows the functions above
// give: what a changed tolerance needs, one pass over the rows without sorting anything, with the
// same displacements and the same count as the full figures.
std::vector<std::optional<double>> recording_outside_percents(
    const motion_table& table, const std::vector<recording_rows>& recordings, double tolerance,
    figure_reference reference = figure_reference::first_second);
std::vector<std::optional<double>> selection_outside_percents(
    const motion_table& table, const std::vector<recording_rows>& recordings, std::size_t first_row,
    std::size_t last_row, double tolerance,
    figure_reference reference = figure_reference::first_second);

}  // namespace motion
