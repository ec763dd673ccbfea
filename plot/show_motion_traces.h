#pragma once

#include <string>
#include <vector>

#include "export/motion_table.h"
#include "waveform/motion_channels.h"

namespace motion {

// Shows the motion traces of `df` in the trace window and returns once the user has closed it.
// Throws export_error, before any window is shown, if `chs` (the first file's taken channels)
// has fewer than three entries. Needs a QApplication.
void show_motion_traces(const motion_table& df, const std::vector<matched_channel>& chs,
                        const std::string& first_file);

}  // namespace motion
