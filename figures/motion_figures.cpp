/*
 * Four functions return figures or outside percentages, and they share one course. They clip the
 * recordings to the table, work out references and groups of row segments, compute, and last blank
 * the rows whose values are in mixed units. The full figures take two passes, because the
 * percentiles of the second are set up from the counts and buckets of the first. Results are
 * matched by position alone: the table's columns, then 3D, for each recording and then for all
 * together. The code that makes rows, percentages or blanking flags therefore has to keep that
 * layout. Segments point into the reference vectors stored beside them, which must outlive the
 * passes.
 */
#include "figures/motion_figures.h"

// The assembly of the motion figures: each recording's references and groups of rows, the passes
// of column_passes over them, and the figures made of what the passes found. The moments, the
// percentiles and the passes themselves each have a file of their own.

#include <algorithm>
#include <cmath>

#include "figures/bucket_percentiles.h"
#include "figures/column_passes.h"
#include "figures/lanes.h"
#include "figures/value_units.h"
#include "files/parallel_for.h"

namespace motion {

// The figures library's own parts, used throughout this file.
using namespace detail;

namespace {

constexpr std::string_view axis_3d = "3D";

// A rate that times can be divided by: finite and above zero.
std::optional<double> usable_rate(const std::optional<double>& rate) {
  // NaN and infinity fail the test as well as zero and negative rates, so callers can take the
  // floor of the rate or scale a slope by it without further checks.
  if (rate && std::isfinite(*rate) && *rate > 0) return rate;
  return std::nullopt;
}

// The figures of a column from its pass, all but the order's (median_abs, p95_abs).
axis_figures column_figures(const motion_table& table, const row_group& group, std::size_t column,
                            const column_pass& pass) {
  // The name, axis and count are set before the first return, so a column without values still
  // yields an identifiable row with samples 0. Returning there also keeps the division by pass.n
  // below away from zero.
  axis_figures figures;
  figures.recording = group.name;
  figures.axis = table.columns()[column].label;
  figures.samples = pass.n;
  if (pass.n == 0) return figures;
  // A whole-recording group is built with exactly one segment, so the front segment holds its only
  // references. The groups for all and for a selection have the flag off and report no reference,
  // even when they hold a single segment.
  if (group.whole_recording) figures.reference = (*group.segments.front().references)[column];
  figures.min = pass.low;
  figures.max = pass.high;
  figures.peak_to_peak = pass.high - pass.low;
  figures.mean = pass.sums.mean_y;
  // Dividing by n rather than n - 1 gives the population deviation, so a single value has
  // deviation 0 instead of none.
  figures.sd = std::sqrt(pass.sums.squares_y / static_cast<double>(pass.n));
  // A negative step means that no pair of consecutive values was found. The figure then stays
  // empty, which differs from 0, a pair without change.
  if (pass.step >= 0) figures.largest_step = pass.step;
  // The group's rate is set only where time runs through a single recording. A slope of 0.001 per
  // row at 20 rows a second gives 0.001 * 20 * 60 = 1.2 per minute. The test of squares_x keeps
  // the division from a zero spread.
  if (group.drift_rate && pass.n >= 2 && pass.sums.squares_x > 0)
    // The slope per row; a row lasts 1 / (rate * 60) minutes.
    figures.drift_per_min = pass.sums.co_moment / pass.sums.squares_x * (*group.drift_rate * 60.0);

  // From here on the figures are of displacements, which need a reference as well as a value.
  // Their count is therefore taken from seen and not from pass.n, and the figures of the plain
  // values above stand even when it is zero.
  const magnitudes_seen& seen = pass.seen;
  if (seen.count == 0) return figures;
  figures.rms = std::sqrt(seen.mean_square.value());
  figures.max_abs = seen.largest;
  figures.outside_percent =
      100.0 * static_cast<double>(seen.outside_count) / static_cast<double>(seen.count);
  return figures;
}

// The 3D row has no reference, min, max, sd or drift. Its mean is that of the distance D, whereas
// a column's mean is that of the values themselves.
axis_figures figures_3d(const row_group& group, const pass_3d& pass) {
  axis_figures figures;
  figures.recording = group.name;
  figures.axis = axis_3d;
  figures.samples = pass.n;
  // The pass compares squared steps, which order as the steps do, so one root at the end is
  // enough. A negative value again means that no step was found.
  if (pass.squared_step >= 0) figures.largest_step = std::sqrt(pass.squared_step);
  const magnitudes_seen& seen = pass.seen;
  if (seen.count == 0) return figures;
  figures.mean = seen.mean.value();
  figures.rms = std::sqrt(seen.mean_square.value());
  figures.max_abs = seen.largest;
  figures.outside_percent =
      100.0 * static_cast<double>(seen.outside_count) / static_cast<double>(seen.count);
  return figures;
}

// A magnitude from its key: |d| is its own, D is ordered by D^2.
double magnitude_of_key(double magnitude) { return magnitude; }
// The root keeps the order of the keys, so ranks found among squares hold for distances too. Only
// the keys that become figures need a root.
double magnitude_of_square(double squared) { return std::sqrt(squared); }

// All the figures of a column of a group: those of its pass, then the order's from one more.
axis_figures all_column_figures(const motion_table& table, const row_group& group,
                                std::size_t column, const column_pass& pass) {
  // The order of steps matters: order is sized by the first pass's count and buckets, the filter
  // is made from order, and the second walk must offer the same keys that the first one counted.
  // Only then can set fill in the median and the 95th percentile.
  axis_figures figures = column_figures(table, group, column, pass);
  order_figures order(pass.seen.count, pass.seen.buckets);
  const wanted_buckets filter(order);
  for_each_magnitude_block(table, group, column, [&](const double* keys, std::size_t count) {
    offer(filter, keys, count, order);
  });
  order.set(figures, magnitude_of_key);
  return figures;
}

// Works as all_column_figures does, but the keys are squared distances, so set is given the root
// as the way back to a magnitude.
axis_figures all_figures_3d(const motion_table& table, const row_group& group,
                            const pass_3d& pass) {
  axis_figures figures = figures_3d(group, pass);
  order_figures order(pass.seen.count, pass.seen.buckets);
  const wanted_buckets filter(order);
  for_each_square_3d_block(table, group, [&](const double* keys, std::size_t count) {
    offer(filter, keys, count, order);
  });
  order.set(figures, magnitude_of_square);
  return figures;
}

// The reference of each column for the recording: the median of the values present among its
// first N rows, N = max(1, floor(rate)), or its first row alone without a usable rate; or 0 for
// each column the recording has a value in.
std::vector<std::optional<double>> references_of(const motion_table& table,
                                                 const recording_rows& recording,
                                                 figure_reference reference) {
  // A column without a value in the recording gets no reference rather than 0. An empty recording
  // has none for any column, since any_of over no rows is false.
  if (reference == figure_reference::zero) {
    std::vector<std::optional<double>> zeros;
    for (const auto& column : table.columns()) {
      const auto first = column.values.begin() + std::ptrdiff_t(recording.first_row);
      const bool any = std::any_of(first, first + std::ptrdiff_t(recording.row_count),
                                   [](double value) { return !is_missing(value); });
      zeros.push_back(any ? std::optional(0.0) : std::nullopt);
    }
    return zeros;
  }
  // The rate is compared with the row count before it is converted, because converting a double
  // too large for size_t is undefined. A rate of 20.7 gives 20 rows, 0.5 is raised from 0 to 1,
  // and a rate above the row count takes the whole recording.
  std::size_t first_second = 1;
  if (const auto rate = usable_rate(recording.sampling_frequency))
    first_second = *rate >= static_cast<double>(recording.row_count)
                       ? recording.row_count
                       : std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(*rate)));
  // This matters for an empty recording: the starting value of 1 drops to 0, so the loop below
  // reads no row that belongs to another recording.
  first_second = std::min(first_second, recording.row_count);

  std::vector<std::optional<double>> references;
  std::vector<double> present;
  for (const auto& column : table.columns()) {
    // One buffer serves all columns. Without the clear, a column's median would include the values
    // of the columns before it.
    present.clear();
    for (std::size_t row = recording.first_row; row < recording.first_row + first_second; ++row)
      if (!is_missing(column.values[row])) present.push_back(column.values[row]);
    // The fraction 1/2 asks for the median. Missing values among the first rows are not made up
    // for by later ones, so a column with none present there has no reference, even if values
    // follow.
    references.push_back(present.empty() ? std::nullopt : std::optional(percentile(present, 1, 2)));
  }
  return references;
}

// The recordings clipped to the table, so that a stale list cannot read beyond it.
std::vector<recording_rows> within_table(const motion_table& table,
                                         const std::vector<recording_rows>& recordings) {
  std::vector<recording_rows> clipped = recordings;
  for (auto& recording : clipped) {
    // The start is clipped first, so the subtraction on the next line cannot wrap below zero. In a
    // table of 100 rows, a recording at 90 with 20 rows keeps 10, and one starting at 120 becomes
    // an empty one at 100.
    recording.first_row = std::min(recording.first_row, table.row_count());
    recording.row_count = std::min(recording.row_count, table.row_count() - recording.first_row);
  }
  return clipped;
}

// Each recording's references, and its group of rows; then all of them together.
struct recording_groups {
  // The segments of the groups below hold pointers to the elements of this vector. Moving the
  // whole struct keeps them valid, but a copy's segments would still point into the source, and
  // adding elements later could leave them dangling.
  std::vector<std::vector<std::optional<double>>> references;
  std::vector<row_group> recordings;
  row_group all;
};

recording_groups groups_of_recordings(const motion_table& table,
                                      const std::vector<recording_rows>& recordings,
                                      figure_reference reference) {
  recording_groups result;
  // All references are stored before the loop below takes their addresses, since a push_back that
  // reallocates would invalidate pointers taken earlier.
  for (const auto& recording : recordings)
    result.references.push_back(references_of(table, recording, reference));
  // Without a rate and with the whole-recording flag off, column_figures leaves drift and
  // reference empty for this group.
  result.all = {"all", {}, std::nullopt, false};
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    const auto& recording = recordings[i];
    // The fields are the first row, the row past the last, the recording's own first row and its
    // references. Empty recordings get a segment too, so group i stays recording i.
    const segment rows{recording.first_row, recording.first_row + recording.row_count,
                       recording.first_row, &result.references[i]};
    result.recordings.push_back(
        {recording.name, {rows}, usable_rate(recording.sampling_frequency), true});
    result.all.segments.push_back(rows);
  }
  return result;
}

// The group's segments point into references here as well, so the two must be kept together for as
// long as the group is used.
struct selection_rows {
  std::vector<std::vector<std::optional<double>>> references;
  row_group group;
};

// Builds one segment for each recording that the selected rows overlap. References come from each
// recording's own first rows, even when the selection does not include them, so a displacement is
// the same here as in the recording's figures.
selection_rows selection_group(const motion_table& table,
                               const std::vector<recording_rows>& recordings, std::size_t first_row,
                               std::size_t last_row, figure_reference reference) {
  selection_rows result;
  for (const auto& recording : recordings)
    result.references.push_back(references_of(table, recording, reference));
  result.group = {"selection", {}, std::nullopt, false};
  // The rows may come in either order, and both ends are included. In a table of 100 rows, 120 and
  // 80 give end 100 and begin 80. One is added to last only when it lies inside the table, so the
  // largest size_t cannot wrap to 0. A selection wholly beyond the table ends with begin equal to
  // end.
  const std::size_t last = std::max(first_row, last_row);
  const std::size_t end = last < table.row_count() ? last + 1 : table.row_count();
  const std::size_t begin = std::min(std::min(first_row, last_row), end);
  std::optional<double> rate;
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    const auto& recording = recordings[i];
    const std::size_t from = std::max(begin, recording.first_row);
    const std::size_t to = std::min(end, recording.first_row + recording.row_count);
    // Recordings outside the selection, and empty ones, add no segment, so the number of segments
    // tells how many recordings contribute rows.
    if (from >= to) continue;
    // The third field stays the recording's first row, not the start of the overlap, because row
    // positions are counted within the recording.
    result.group.segments.push_back({from, to, recording.first_row, &result.references[i]});
    rate = usable_rate(recording.sampling_frequency);
  }
  // The rate holds that of the last overlapping recording, which is the right one only when there
  // is a single segment. Across several recordings there is no common time axis, so drift stays
  // empty.
  if (result.group.segments.size() == 1) result.group.drift_rate = rate;
  return result;
}

// The unit a recording lists for `label`: none where it does not list the channel; a listed
// channel's unit may itself be none (not recorded).
std::optional<std::optional<std::string>> listed_unit(const recording_rows& recording,
                                                      const std::string& label) {
  for (const channel_unit& channel : recording.units)
    if (channel.label == label) return channel.unit;
  return std::nullopt;
}

// Whether the first three columns of the table, the axes of D, are in one unit in `recording`.
bool axes_in_one_unit(const motion_table& table, const recording_rows& recording) {
  // The outer optional is empty until a listed channel is met; the inner one is the unit, which
  // may itself be absent. Two channels without a unit therefore agree, while one in mm and one
  // without a unit do not.
  std::optional<std::optional<std::string>> seen;
  for (std::size_t column = 0; column < 3 && column < table.columns().size(); ++column) {
    const auto unit = listed_unit(recording, table.columns()[column].label);
    // A channel that is not listed neither agrees nor disagrees, so it cannot make the axes
    // differ.
    if (!unit) continue;
    if (seen && *seen != *unit) return false;
    seen = unit;
  }
  return true;
}

// Which rows of a group over `recordings` (one per column, then 3D) are over values in different
// units.
std::vector<bool> rows_in_different_units(const motion_table& table,
                                          const std::vector<recording_rows>& recordings) {
  const std::size_t columns = table.columns().size();
  // The check covers all columns at once: one column in mixed units marks every row of the group,
  // 3D included. The loop after it can only add the 3D row, when the axes differ inside some
  // recording.
  std::vector<bool> differ(columns + 1, !recordings_in_one_unit(table, recordings));
  for (const recording_rows& recording : recordings)
    if (!axes_in_one_unit(table, recording)) differ[columns] = true;
  return differ;
}

// For each row of recording_figures' order, whether it is left empty.
std::vector<bool> rows_left_empty(const motion_table& table,
                                  const std::vector<recording_rows>& recordings) {
  const std::size_t columns = table.columns().size();
  // The flags follow the layout of the rows. With three columns and two recordings there are 12:
  // places 3 and 7 are the recordings' 3D rows, and 8 to 11 belong to all. A recording's single
  // columns are never blanked, since each has one unit there.
  std::vector<bool> empty;
  for (const recording_rows& recording : recordings) {
    empty.insert(empty.end(), columns, false);
    empty.push_back(!axes_in_one_unit(table, recording));
  }
  const auto all = rows_in_different_units(table, recordings);
  empty.insert(empty.end(), all.begin(), all.end());
  return empty;
}

// A row without figures: its recording and axis alone.
void empty_rows(std::vector<axis_figures>& rows, const std::vector<bool>& empty) {
  for (std::size_t i = 0; i < rows.size() && i < empty.size(); ++i)
    if (empty[i]) {
      // Starting from a fresh row resets samples to 0 along with every figure, so nothing computed
      // from mixed units remains.
      axis_figures none;
      none.recording = rows[i].recording;
      none.axis = rows[i].axis;
      rows[i] = std::move(none);
    }
}

void empty_rows(std::vector<std::optional<double>>& percents, const std::vector<bool>& empty) {
  for (std::size_t i = 0; i < percents.size() && i < empty.size(); ++i)
    if (empty[i]) percents[i].reset();
}

// The recordings that rows `first_row` to `last_row` reach into.
std::vector<recording_rows> recordings_reached(const std::vector<recording_rows>& recordings,
                                               std::size_t first_row, std::size_t last_row) {
  // Both ends are included, hence the mix of <= and < below: rows 150 to 250 reach a recording
  // that covers 100 to 199, but not one that starts at 251. Empty recordings are passed over, so
  // their units cannot blank a selection that takes no value from them.
  const std::size_t begin = std::min(first_row, last_row), last = std::max(first_row, last_row);
  std::vector<recording_rows> reached;
  for (const recording_rows& recording : recordings)
    if (recording.row_count > 0 && recording.first_row <= last &&
        begin < recording.first_row + recording.row_count)
      reached.push_back(recording);
  return reached;
}

std::vector<axis_figures> group_figures(const motion_table& table, const row_group& group,
                                        double tolerance) {
  const std::size_t columns = table.columns().size();
  // The rows are sized before the tasks start, and each task writes only its own element, so the
  // threads need no lock.
  std::vector<axis_figures> rows(columns + 1);
  // 3D first: it reads all three columns, as long as the others together.
  parallel_for(columns + 1, [&](std::size_t task) {
    // With three columns, task 0 takes place 3, the 3D row, and tasks 1 to 3 take columns 0 to 2.
    // The longest work is thus handed out first while the rows keep their order.
    const std::size_t column = task == 0 ? columns : task - 1;
    rows[column] = column < columns
                       ? all_column_figures(table, group, column,
                                            pass_over_column(table, group, column, tolerance))
                       : all_figures_3d(table, group, pass_over_3d(table, group, tolerance));
  });
  return rows;
}

// Appends one percentage per column and then one for 3D, so calls for successive groups build the
// same layout as the figures' rows.
void add_group_outside_percents(std::vector<std::optional<double>>& percents,
                                const motion_table& table, const row_group& group,
                                double tolerance) {
  // `for_each` hands over blocks of keys; `magnitude_of` turns a key into its magnitude.
  const auto add = [&](const auto& for_each, const auto& magnitude_of) {
    std::size_t count = 0, outside_count = 0;
    for_each([&](const double* keys, std::size_t size) {
      count += size;
      outside_count += lanes::count_if(
          size, [&](std::size_t i) { return outside(magnitude_of(keys[i]), tolerance); });
    });
    // Without any displacement the percentage is empty, not 0, which would say that all values
    // were within tolerance.
    percents.push_back(count == 0 ? std::nullopt
                                  : std::optional(100.0 * static_cast<double>(outside_count) /
                                                  static_cast<double>(count)));
  };
  for (std::size_t column = 0; column < table.columns().size(); ++column)
    add([&](auto&& each) { for_each_magnitude_block(table, group, column, each); },
        [](double key) { return magnitude_of_key(key); });
  // The empty entry keeps the place of the 3D row. Leaving it out would shift the percentages of
  // every later group by one.
  if (table.columns().size() < 3)
    percents.push_back(std::nullopt);
  else
    add([&](auto&& each) { for_each_square_3d_block(table, group, each); },
        [](double key) { return magnitude_of_square(key); });
}

}  // namespace

std::string_view reference_name(figure_reference reference) {
  return reference == figure_reference::zero ? "zero" : "first-second";
}

// The match is exact, including case, and these texts have to stay the same as those
// reference_name gives, so that a name can be read back.
std::optional<figure_reference> reference_named(std::string_view name) {
  if (name == "first-second") return figure_reference::first_second;
  if (name == "zero") return figure_reference::zero;
  return std::nullopt;
}

figures_of_recordings::figures_of_recordings(std::vector<axis_figures> rows,
                                             std::size_t rows_per_group)
    : rows_(std::move(rows)), rows_per_group_(rows_per_group) {}

// With three columns a group has 4 rows, so 12 rows are 3 groups, of which 2 are recordings. The
// guard covers a default-made object, where the division would be by zero and the subtraction
// would wrap.
std::size_t figures_of_recordings::recording_count() const {
  // All's rows follow the recordings'.
  return rows_per_group_ == 0 || rows_.size() < rows_per_group_
             ? 0
             : rows_.size() / rows_per_group_ - 1;
}

// Accepts the index of all's group as well, one past the last recording. That is why recording()
// checks against recording_count() first: otherwise asking for one recording too many would return
// all's rows.
std::span<const axis_figures> figures_of_recordings::group(std::size_t g) const {
  if (rows_per_group_ == 0 || g >= rows_.size() / rows_per_group_) return {};
  return std::span(rows_).subspan(g * rows_per_group_, rows_per_group_);
}

std::span<const axis_figures> figures_of_recordings::recording(std::size_t r) const {
  return r < recording_count() ? group(r) : std::span<const axis_figures>();
}

std::span<const axis_figures> figures_of_recordings::all_together() const {
  return rows_.empty() ? std::span<const axis_figures>() : group(recording_count());
}

namespace {

// The pointer leads into the caller's rows and lasts only as long as they do. If two columns share
// a label, the first one is found.
const axis_figures* row_of_axis(std::span<const axis_figures> rows, std::string_view axis) {
  for (const axis_figures& row : rows)
    if (row.axis == axis) return &row;
  return nullptr;
}

}  // namespace

const axis_figures* figures_of_recordings::find(std::size_t r, std::string_view axis) const {
  return row_of_axis(recording(r), axis);
}

const axis_figures* figures_of_recordings::find_all_together(std::string_view axis) const {
  return row_of_axis(all_together(), axis);
}

// An empty percentage overwrites an earlier one. If the lengths differ, the surplus on either side
// is left alone.
void figures_of_recordings::set_outside_percents(
    const std::vector<std::optional<double>>& percents) {
  for (std::size_t k = 0; k < percents.size() && k < rows_.size(); ++k)
    rows_[k].outside_percent = percents[k];
}

std::vector<recording_rows> recording_rows_of(const std::vector<file_rows>& files,
                                              std::size_t row_count) {
  std::vector<recording_rows> recordings;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // A file's end is the next file's start, held between its own start and the table's end. First
    // rows of 0, 120 and 120 in a table of 300 rows give counts of 120, 0 and 180. Clipping first
    // to row_count also ensures that the lower bound of clamp never exceeds the upper.
    const std::size_t first = std::min(files[i].first_row, row_count);
    const std::size_t end =
        i + 1 < files.size() ? std::clamp(files[i + 1].first_row, first, row_count) : row_count;
    std::vector<channel_unit> units;
    for (const channel_unit& channel : files[i].channel_units)
      units.push_back({channel.label, figure_unit(channel.unit)});
    recordings.push_back(
        {files[i].path, first, end - first, files[i].sampling_frequency, std::move(units)});
  }
  return recordings;
}

// Each column is compared across recordings on its own, so columns in different units from one
// another still pass; the 3D row's need for equal axes is checked by axes_in_one_unit. Keeping
// only the latest unit is enough, as the first difference ends the search.
bool recordings_in_one_unit(const motion_table& table,
                            const std::vector<recording_rows>& recordings) {
  for (const motion_column& column : table.columns()) {
    std::optional<std::optional<std::string>> seen;
    for (const recording_rows& recording : recordings) {
      const auto unit = listed_unit(recording, column.label);
      if (!unit) continue;
      if (seen && *seen != *unit) return false;
      seen = unit;
    }
  }
  return true;
}

figures_of_recordings recording_figures(const motion_table& table,
                                        const std::vector<recording_rows>& recordings,
                                        double tolerance, figure_reference reference) {
  const auto clipped = within_table(table, recordings);
  const auto groups = groups_of_recordings(table, clipped, reference);
  const std::size_t columns = table.columns().size();
  // Sized once for all recordings and all's group, so the references that place gives stay valid
  // while tasks fill separate columns at the same time.
  std::vector<axis_figures> rows((groups.recordings.size() + 1) * (columns + 1));
  // One column at a time through every recording, so that "all" is merged from what each
  // recording's pass found and needs only one more pass, for its percentiles.
  const auto place = [&](std::size_t recording, std::size_t column) -> axis_figures& {
    return rows[recording * (columns + 1) + column];
  };
  const std::size_t all = groups.recordings.size();
  // The order's figures of every recording and of all come from one more pass over the rows.
  // 3D first: it reads all three columns, as long as the others together.
  parallel_for(columns + 1, [&](std::size_t task) {
    const std::size_t column = task == 0 ? columns : task - 1;
    // Filled in the order of the recordings, so that orders[i] belongs to recording i in the later
    // loops. It is local to the task, as are the merged pass and all_order.
    std::vector<order_figures> orders;
    if (column < columns) {
      column_pass merged;
      for (std::size_t i = 0; i < groups.recordings.size(); ++i) {
        const auto pass = pass_over_column(table, groups.recordings[i], column, tolerance);
        place(i, column) = column_figures(table, groups.recordings[i], column, pass);
        orders.emplace_back(pass.seen.count, pass.seen.buckets);
        // Merging whole passes, one for each recording, spares a first walk over all's rows, and
        // no step is taken between the last row of one recording and the first of the next.
        merged.merge(pass);
      }
      place(all, column) = column_figures(table, groups.all, column, merged);
      // This can only be made once every recording is merged, because it needs the final count and
      // buckets. That is why the percentiles take a second loop and cannot join the first.
      order_figures all_order(merged.seen.count, merged.seen.buckets);
      for (std::size_t i = 0; i < groups.recordings.size(); ++i) {
        // The filter is made for both orders, so each block of keys is read once and serves the
        // recording's percentiles and all's together.
        const wanted_buckets filter(orders[i], all_order);
        for_each_magnitude_block(table, groups.recordings[i], column,
                                 [&](const double* keys, std::size_t count) {
                                   offer(filter, keys, count, orders[i], all_order);
                                 });
      }
      for (std::size_t i = 0; i < groups.recordings.size(); ++i)
        orders[i].set(place(i, column), magnitude_of_key);
      // All's figures are complete only after the last recording has offered its keys, whereas
      // each recording's order needs only its own.
      all_order.set(place(all, column), magnitude_of_key);
    } else {
      // The same two loops as for a column, with squared distances as keys and the root applied
      // when the figures are set.
      pass_3d merged;
      for (std::size_t i = 0; i < groups.recordings.size(); ++i) {
        const auto pass = pass_over_3d(table, groups.recordings[i], tolerance);
        place(i, columns) = figures_3d(groups.recordings[i], pass);
        orders.emplace_back(pass.seen.count, pass.seen.buckets);
        merged.merge(pass);
      }
      place(all, columns) = figures_3d(groups.all, merged);
      order_figures all_order(merged.seen.count, merged.seen.buckets);
      for (std::size_t i = 0; i < groups.recordings.size(); ++i) {
        const wanted_buckets filter(orders[i], all_order);
        for_each_square_3d_block(table, groups.recordings[i],
                                 [&](const double* keys, std::size_t count) {
                                   offer(filter, keys, count, orders[i], all_order);
                                 });
      }
      for (std::size_t i = 0; i < groups.recordings.size(); ++i)
        orders[i].set(place(i, columns), magnitude_of_square);
      all_order.set(place(all, columns), magnitude_of_square);
    }
  });
  // Blanking waits until all tasks have finished, since they would otherwise write over emptied
  // rows. Figures pooled from different units do exist up to this point and must not be returned
  // before it.
  empty_rows(rows, rows_left_empty(table, clipped));
  return {std::move(rows), columns + 1};
}

std::vector<axis_figures> selection_figures(const motion_table& table,
                                            const std::vector<recording_rows>& recordings,
                                            std::size_t first_row, std::size_t last_row,
                                            double tolerance, figure_reference reference) {
  const auto clipped = within_table(table, recordings);
  // Kept in a local for the whole function, because the group's segments point into its references
  // while group_figures runs.
  const auto selection = selection_group(table, clipped, first_row, last_row, reference);
  auto rows = group_figures(table, selection.group, tolerance);
  // The unit check looks only at the recordings the rows reach, so a selection within one
  // recording keeps its columns even where the recordings as a whole could not be pooled.
  empty_rows(rows,
             rows_in_different_units(table, recordings_reached(clipped, first_row, last_row)));
  return rows;
}

std::vector<std::optional<double>> recording_outside_percents(
    const motion_table& table, const std::vector<recording_rows>& recordings, double tolerance,
    figure_reference reference) {
  const auto clipped = within_table(table, recordings);
  const auto groups = groups_of_recordings(table, clipped, reference);
  std::vector<std::optional<double>> percents;
  // Recordings come first and all last, the order in which set_outside_percents assigns the
  // results to rows. The blanking flags are those recording_figures uses, so a new tolerance
  // cannot fill a row that was left empty.
  for (const auto& group : groups.recordings)
    add_group_outside_percents(percents, table, group, tolerance);
  add_group_outside_percents(percents, table, groups.all, tolerance);
  empty_rows(percents, rows_left_empty(table, clipped));
  return percents;
}

std::vector<std::optional<double>> selection_outside_percents(
    const motion_table& table, const std::vector<recording_rows>& recordings, std::size_t first_row,
    std::size_t last_row, double tolerance, figure_reference reference) {
  const auto clipped = within_table(table, recordings);
  const auto selection = selection_group(table, clipped, first_row, last_row, reference);
  std::vector<std::optional<double>> percents;
  // Uses the same segments and references as selection_figures, so entry k belongs to row k of its
  // result for the same rows.
  add_group_outside_percents(percents, table, selection.group, tolerance);
  empty_rows(percents,
             rows_in_different_units(table, recordings_reached(clipped, first_row, last_row)));
  return percents;
}

}  // namespace motion
