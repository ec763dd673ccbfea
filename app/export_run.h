#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "export/motion_table.h"
#include "waveform/motion_channels.h"

namespace motion {

// What the run hands to the trace display: the combined table of all files and the first file's
// taken channels.
struct export_result {
  motion_table df;
  std::vector<matched_channel> chs;
};

// The export run for the chosen files, in their order: a progress line on `progress` before each
// file is read, the text file beside the first file created with its sample-rate line once that
// file has been read, the combined table written to it after the last file. The first failure
// throws export_error and leaves the text file as far as it got.
export_result run_export(const std::vector<std::string>& datafiles, std::ostream& progress);

}  // namespace motion
