#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "export/file_rows.h"
#include "export/motion_table.h"
#include "waveform/motion_channels.h"

namespace motion {

// What the run hands to the trace display: the combined table of all files, the first file's
// taken channels and SamplingFrequency (line 1 of the text file states its integer part), and
// where each chosen file's rows begin, in the order read.
struct export_result {
  motion_table df;  // the values as recorded, as the text file has them
  std::vector<matched_channel> chs;
  double sampling_frequency = 0;
  std::vector<file_rows> files;
  // df with every length in millimetres (in_figure_units), made only where a file records a
  // length in another unit.
  std::optional<motion_table> df_in_millimetres = std::nullopt;

  // The table every figure, trace and report is made from.
  const motion_table& figures_df() const { return df_in_millimetres ? *df_in_millimetres : df; }
};

// Work on the complete table that needs nothing of the text file: `alongside(table, files)` is
// done on a thread of its own while the table's rows are written, and has ended when run_export
// returns or throws. What it throws is thrown by run_export once the text file is written. Its
// table is the figures' (export_result::figures_df).
using table_work =
    std::function<void(const motion_table& table, const std::vector<file_rows>& files)>;

// The export run for the chosen files, in their order: a progress line on `progress` before each
// file is read, the text file beside the first file created with its sample-rate line once that
// file has been read, the combined table written to it after the last file. The first failure
// throws export_error and leaves the text file as far as it got. `alongside` (if any) is done
// while the rows are written.
export_result run_export(const std::vector<std::string>& datafiles, std::ostream& progress,
                         const table_work& alongside = {});

// The same run with the text file written at `output_file` instead of beside the first file.
export_result run_export(const std::vector<std::string>& datafiles, const std::string& output_file,
                         std::ostream& progress, const table_work& alongside = {});

// Throws export_error naming the first of `datafiles` that is the same file as `output_file`
// (`what` names what would be written there, such as "the text file"): writing it would destroy
// a chosen recording.
void refuse_input_as_output(const std::vector<std::string>& datafiles,
                            const std::string& output_file, std::string_view what);

}  // namespace motion
