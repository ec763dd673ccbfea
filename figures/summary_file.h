#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "figures/figure_columns.h"
#include "figures/motion_figures.h"

namespace motion {

// The figures as tab-separated lines without line ends, the header first (summary_header) and
// then one line per row of `figures` in its order, a cell for each of figure_columns as
// figure_in_file writes it. The same text as "copy as text" gives.
std::vector<std::string> summary_lines(std::span<const axis_figures> figures);

// Writes summary_lines at `path` (emptying an existing file), each line ended as the text file's
// are. Throws export_error naming the file when it cannot be written.
void write_summary_file(const std::string& path, std::span<const axis_figures> figures);

}  // namespace motion
