#include "session/export_run.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <tuple>

#include "export/motion_text_file.h"
#include "figures/value_units.h"
#include "files/destination_check.h"
#include "files/export_error.h"
#include "files/file_path.h"
#include "files/same_file.h"
#include "session/built_in_settings.h"
#include "session/output_name.h"
#include "session/side_work.h"
#include "waveform/decimal_string.h"
#include "waveform/motion_channels.h"
#include "waveform/read_dicom.h"

namespace motion {
namespace {

void report_reading(std::ostream& progress, const std::string& path) {
  progress << progress_prefix << path << std::endl;
}

// A rate the figures can divide by.
std::optional<double> usable_rate(double rate) {
  return rate > 0 && std::isfinite(rate) ? std::optional(rate) : std::nullopt;
}

// A later file's rate is not exported, so a missing or unreadable one fails nothing.
std::optional<double> later_file_rate(const waveform_sequence& waveforms) {
  try {
    return usable_rate(sampling_frequency(waveforms));
  } catch (const export_error&) {
    return std::nullopt;
  }
}

// The ChannelSensitivity and unit of each taken channel whose values are in the table: of a label
// taken twice, the later channel's, as get_df keeps its values. get_df has read every
// sensitivity as a number.
struct channel_scales {
  std::vector<double> sensitivities;
  std::vector<channel_unit> units;
};

channel_scales scales_of(const std::vector<matched_channel>& chs, const std::string& file) {
  channel_scales scales;
  for (std::size_t i = 0; i < chs.size(); ++i) {
    const auto same_label_later = std::find_if(
        chs.begin() + std::ptrdiff_t(i) + 1, chs.end(),
        [&](const matched_channel& c) { return c.definition.label == chs[i].definition.label; });
    if (same_label_later != chs.end()) continue;
    scales.sensitivities.push_back(
        usable_decimal(chs[i].definition.sensitivity, "ChannelSensitivity", file));
    scales.units.push_back({chs[i].definition.label.value_or(""), chs[i].definition.units});
  }
  return scales;
}

file_rows rows_of(const std::string& path, std::size_t first_row, std::optional<double> rate,
                  const std::vector<matched_channel>& chs) {
  channel_scales scales = scales_of(chs, path);
  return {path, first_row, rate, std::move(scales.sensitivities), std::move(scales.units)};
}

// Fails before anything is read when the text file cannot be written: a folder has its name, its
// folder takes no new file, or the file there cannot be written. Not while the first file is
// missing: reading it says so, where a missing folder for the text file would only puzzle.
// `beside_first`: the text file goes where the first chosen file is, so a folder that takes no
// file leaves the user one way out, another folder.
void check_text_file_destination(const std::string& first, const std::string& output_file,
                                 bool beside_first) {
  std::error_code error;
  if (!std::filesystem::exists(to_fs_path(first), error)) return;
  const auto fault = destination_fault_of(output_file, write_way::in_place);
  if (!fault) return;
  std::string message = output_file + ": cannot create the text file: " + describe(*fault);
  if (beside_first && fault->what == destination_fault::kind::folder_refuses)
    message +=
        "; it goes beside the first chosen file, so copy the recordings into a folder you can "
        "write to (or use motion-export-cli -o PATH)";
  throw export_error(message);
}

export_result export_to(const std::vector<std::string>& datafiles, const std::string& output_file,
                        bool beside_first, std::ostream& progress, const table_work& alongside) {
  if (datafiles.empty()) throw export_error("No file was chosen; nothing was written.");
  // The text file would overwrite an input before it is read (or after, for the first one).
  refuse_input_as_output(datafiles, output_file, "the text file");
  check_text_file_destination(datafiles.front(), output_file, beside_first);

  report_reading(progress, datafiles.front());
  // Only the motion channels' samples are read.
  auto [waveforms, raw] = read_dicom(datafiles.front(), is_motion_channel);
  double rate = 0;
  start_text_file(output_file,
                  [&first = waveforms, &rate] { return rate = sampling_frequency(first); });
  auto [df, chs] = get_df(channel_definitions(waveforms), std::move(raw), waveforms.file);
  std::vector<file_rows> files = {rows_of(datafiles.front(), 0, usable_rate(rate), chs)};

  for (std::size_t i = 1; i < datafiles.size(); ++i) {
    report_reading(progress, datafiles[i]);
    std::tie(waveforms, raw) = read_dicom(datafiles[i], is_motion_channel);
    auto [table, later_chs] =
        get_df(channel_definitions(waveforms), std::move(raw), waveforms.file);
    files.push_back(rows_of(datafiles[i], df.row_count(), later_file_rate(waveforms), later_chs));
    df.append(std::move(table));
  }

  // The figures are in millimetres; the text file keeps the values as recorded.
  std::optional<motion_table> in_millimetres;
  if (converted_for_figures(files)) in_millimetres = in_figure_units(df, files);
  {
    // Named by a plain reference: clang before 16 does not let a lambda capture a structured
    // binding.
    const motion_table& table = in_millimetres ? *in_millimetres : df;
    side_work work(alongside ? std::function<void()>([&] { alongside(table, files); })
                             : std::function<void()>());
    append_text_table(output_file, df);
    work.wait();
  }
  return {std::move(df), std::move(chs), rate, std::move(files), std::move(in_millimetres)};
}

}  // namespace

void refuse_input_as_output(const std::vector<std::string>& datafiles,
                            const std::string& output_file, std::string_view what) {
  for (const auto& path : datafiles)
    if (same_file(path, output_file))
      throw export_error(path + ": this chosen file is also where " + std::string(what) +
                         " would be written (" + output_file + "); nothing was written");
}

export_result run_export(const std::vector<std::string>& datafiles, std::ostream& progress,
                         const table_work& alongside) {
  if (datafiles.empty()) throw export_error("No file was chosen; nothing was written.");
  return export_to(datafiles, output_file_for(datafiles.front()), true, progress, alongside);
}

export_result run_export(const std::vector<std::string>& datafiles, const std::string& output_file,
                         std::ostream& progress, const table_work& alongside) {
  return export_to(datafiles, output_file, false, progress, alongside);
}

}  // namespace motion
