#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export/file_rows.h"

namespace motion {

// The units the chosen files record for their motion channels, as a page states them: a unit is
// claimed only where every file that has the axis records the same one.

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
