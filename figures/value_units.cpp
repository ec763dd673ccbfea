/*
 * Brings recorded lengths to millimetres and states in words which unit the figures are in. One
 * table of factors serves both sides: in_figure_units multiplies by it, and the wording reports
 * "mm" for the units it knows, so numbers and words agree. The wording works from the files'
 * recorded channels, narrowing from one unit for all axes to one per axis and then one per file.
 * Nothing is kept between calls.
 */
#include "figures/value_units.h"

#include <algorithm>
#include <string_view>

namespace motion {
namespace {

// What one file records for an axis: nothing when it lacks the axis; a unit, or none.
struct recorded_unit {
  // Points into the caller's vector of files, which must outlive this record.
  const file_rows* file;
  std::optional<std::string> unit;
};

// The unit of each file's figures of the axis, for the files that have it.
std::vector<recorded_unit> units_recorded(const std::vector<file_rows>& files,
                                          const std::string& label) {
  std::vector<recorded_unit> recorded;
  for (const file_rows& file : files)
    for (const channel_unit& channel : file.channel_units)
      if (channel.label == label) recorded.push_back({&file, figure_unit(channel.unit)});
  return recorded;
}

// A factor other than 1 that converts the channel's values to millimetres.
std::optional<double> conversion_of(const channel_unit& channel) {
  if (!channel.unit) return std::nullopt;
  const auto factor = millimetres_per(*channel.unit);
  // Millimetres count as nothing to convert, so converted_for_figures stays false for files
  // recorded in mm alone.
  return factor && *factor != 1.0 ? factor : std::nullopt;
}

// The last component of a path, as the page names a file.
std::string_view file_name(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string join(const std::vector<std::string>& parts, std::string_view between) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : std::string(between)) + part;
  return text;
}

}  // namespace

std::optional<double> millimetres_per(std::string_view unit) {
  if (unit == "um") return 0.001;
  if (unit == "mm") return 1.0;
  if (unit == "cm") return 10.0;
  if (unit == "m") return 1000.0;
  return std::nullopt;
}

std::optional<std::string> figure_unit(const std::optional<std::string>& recorded) {
  // An unknown unit passes through unchanged, and so does a missing one.
  if (recorded && millimetres_per(*recorded)) return "mm";
  return recorded;
}

bool converted_for_figures(const std::vector<file_rows>& files) {
  for (const file_rows& file : files)
    for (const channel_unit& channel : file.channel_units)
      if (conversion_of(channel)) return true;
  return false;
}

// Works on a copy of the columns. The factors come from `files`, not from the table, so passing
// the result in again would scale it twice.
motion_table in_figure_units(const motion_table& table, const std::vector<file_rows>& files) {
  std::vector<motion_column> columns = table.columns();
  const std::size_t rows = table.row_count();
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::size_t first = std::min(files[f].first_row, rows);
    // With first rows 0 and 100 in a table of 250 rows, the files cover rows 0 to 99 and 100 to
    // 249. The last file runs to the table's end, and the clamp keeps a range from running
    // backwards or past the table.
    const std::size_t end =
        f + 1 < files.size() ? std::clamp(files[f + 1].first_row, first, rows) : rows;
    for (const channel_unit& channel : files[f].channel_units) {
      const auto factor = conversion_of(channel);
      if (!factor) continue;
      for (motion_column& column : columns)
        if (column.label == channel.label)
          for (std::size_t row = first; row < end; ++row) column.values[row] *= *factor;
    }
  }
  return motion_table::build(std::move(columns));
}

std::optional<std::string> unit_of_axis(const std::vector<file_rows>& files,
                                        const std::string& label) {
  const auto recorded = units_recorded(files, label);
  // The emptiness test must come first, as front() needs an element.
  if (recorded.empty() || !recorded.front().unit) return std::nullopt;
  // Units are compared after conversion, so um in one file and cm in another agree as mm. A file
  // without a unit differs from one that has it.
  for (const recorded_unit& each : recorded)
    if (each.unit != recorded.front().unit) return std::nullopt;
  return recorded.front().unit;
}

std::optional<std::string> common_unit(const std::vector<file_rows>& files,
                                       const std::vector<std::string>& labels) {
  std::optional<std::string> common;
  for (const std::string& label : labels) {
    const auto unit = unit_of_axis(files, label);
    // `common` is still unset at the first label, which therefore has nothing to match. An empty
    // list of labels ends with none.
    if (!unit || (common && unit != common)) return std::nullopt;
    common = unit;
  }
  return common;
}

std::string units_in_words(const std::vector<file_rows>& files,
                           const std::vector<std::string>& labels) {
  if (const auto unit = common_unit(files, labels)) return "In " + *unit;
  bool any_unit = false;
  for (const std::string& label : labels)
    for (const recorded_unit& each : units_recorded(files, label))
      any_unit |= each.unit.has_value();
  if (!any_unit)
    return files.size() == 1 ? "Units not recorded in the file" : "Units not recorded in the files";

  std::vector<std::string> axes;
  bool file_by_file = false;
  for (const std::string& label : labels) {
    const auto recorded = units_recorded(files, label);
    // An axis that no file has is left out of the sentence.
    if (recorded.empty()) continue;
    if (const auto unit = unit_of_axis(files, label)) {
      axes.push_back(label + " in " + *unit);
      continue;
    }
    // unit_of_axis gives none both for files that disagree and for files without units; this
    // separates the two.
    if (std::none_of(recorded.begin(), recorded.end(),
                     [](const recorded_unit& each) { return each.unit.has_value(); })) {
      axes.push_back(label + " units not recorded");
      continue;
    }
    std::vector<std::string> per_file;
    for (const recorded_unit& each : recorded)
      per_file.push_back((each.unit ? "in " + *each.unit : std::string("not recorded")) + " in " +
                         std::string(file_name(each.file->path)));
    axes.push_back(label + " " + join(per_file, ", "));
    file_by_file = true;
  }
  // Entries listed by file contain commas themselves, as in "X in mm in a.dcm, not recorded in
  // b.dcm", so semicolons then keep the axes apart.
  return join(axes, file_by_file ? "; " : ", ");
}

}  // namespace motion
