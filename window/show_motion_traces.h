#pragma once

#include <vector>

#include "archive/site_config.h"
#include "export/file_rows.h"
#include "export/motion_table.h"
#include "waveform/motion_channels.h"
#include "waveform/recording_identity.h"

namespace motion {

// Shows the motion traces of `df` (its lengths in millimetres, export_result::figures_df) in the
// trace window and returns once the user has closed it. `as_recorded` (if any) is the same table
// with the values as recorded, which the rows from A to B are exported from; none: df's are.
// `files` are the chosen files, the first one first, with where each one's rows begin;
// `sampling_frequency` is the first file's; `identities` are the files' identifiers, in their
// order, or none where they could not be read (the window then shows no patient). Throws
// export_error, before any window is shown, if `chs` (the first file's taken channels) has fewer
// than three entries. `archive` (if any) is where the files were fetched from: the report can be
// filed there. Needs a QApplication.
void show_motion_traces(const motion_table& df, const std::vector<matched_channel>& chs,
                        const std::vector<file_rows>& files, double sampling_frequency,
                        const std::vector<recording_identity>& identities = {},
                        const archive_settings* archive = nullptr,
                        const motion_table* as_recorded = nullptr);

}  // namespace motion
