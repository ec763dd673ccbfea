#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "figures/motion_figures.h"

namespace motion {

// The summary file's first line, without its line end.
inline constexpr std::string_view summary_header =
    "recording\taxis\tsamples\treference\tmin\tmax\tpeak_to_peak\tmean\tsd\trms\tmedian_abs\t"
    "p95_abs\tmax_abs\tlargest_step\tdrift_per_min\toutside_percent";

// The figures as tab-separated lines without line ends, the header first and then one line per
// row of `figures` in its order: the recording's name with its control characters escaped as
// messages show them (a tab as \t and the like, so that it stays one cell), numbers in the text
// file's form (the shortest text that reads back as the same double), an empty cell where a
// figure does not exist. The same text as "copy as text" gives.
std::vector<std::string> summary_lines(const std::vector<axis_figures>& figures);

// Writes summary_lines at `path` (emptying an existing file), each line ended as the text file's
// are. Throws export_error naming the file when it cannot be written.
void write_summary_file(const std::string& path, const std::vector<axis_figures>& figures);

}  // namespace motion
