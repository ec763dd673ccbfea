#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/file_rows.h"
#include "export/motion_table.h"

namespace motion {

// The units of the motion figures, and the units the chosen files record for their motion
// channels as a page states them.
//
// Every figure, trace, band and tolerance is in millimetres where a channel records a length:
// the UCUM codes um, mm, cm and m (Channel Sensitivity Units Sequence's Code Value), converted
// here and nowhere else. A channel that records no unit, or another one, keeps its values as they
// are. The text file keeps every value as recorded.

// Millimetres in one `unit`: for um, mm, cm and m (UCUM's codes, which are case-sensitive: "MM"
// is not one); none for any other unit.
std::optional<double> millimetres_per(std::string_view unit);

// The unit a channel's figures are in: "mm" for a length, otherwise the unit as recorded (none
// where none is recorded).
std::optional<std::string> figure_unit(const std::optional<std::string>& recorded);

// Whether a value of one of `files`' channels is not in the unit it was recorded in for the
// figures (a length other than millimetres).
bool converted_for_figures(const std::vector<file_rows>& files);

// `table`, the chosen files' combined table, with each file's rows of every length channel in
// millimetres: the table every figure and trace is made from. Each file's rows run from its
// first_row up to the next file's; missing values stay missing.
motion_table in_figure_units(const motion_table& table, const std::vector<file_rows>& files);

// The functions below speak of the figures' units (figure_unit of what the files record): a unit
// is claimed only where every file that has the axis has the same one.

// The unit of the motion axis `label` in every file that has it; none where one of them records
// no unit or another unit, or no file has the axis.
std::optional<std::string> unit_of_axis(const std::vector<file_rows>& files,
                                        const std::string& label);

// The one unit of every axis in `labels` (unit_of_axis of each, all the same); none otherwise.
std::optional<std::string> common_unit(const std::vector<file_rows>& files,
                                       const std::vector<std::string>& labels);

// The units in words, for a sentence of its own:
// - one unit for all: "In mm";
// - none recorded anywhere: "Units not recorded in the file" ("... in the files" for several);
// - otherwise each axis: "Head-Feet in mm, Ant.-Post. in mm, Left-Right in cm", an axis whose
//   files disagree with each file's unit ("Left-Right in mm in a.dcm, in cm in b.dcm", and then
//   the axes separated by "; "), an axis without any unit "Ant.-Post. units not recorded".
std::string units_in_words(const std::vector<file_rows>& files,
                           const std::vector<std::string>& labels);

}  // namespace motion
