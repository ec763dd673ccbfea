#pragma once

#include <string_view>

namespace motion {

// The tool's fixed values; nothing changes them at run time. The dialog's start folder is set
// when the tool is built (initial_folder.h).
inline constexpr std::string_view dialog_title = "Open Waveform";
// Qt's filter syntax, "Name (pattern)", in the order shown; the first one is selected.
inline constexpr std::string_view dialog_filters = "Dicom Files (*.dcm);;All Files (*)";
inline constexpr std::string_view output_extension = ".txt";
inline constexpr std::string_view progress_prefix = "Reading - ";

}  // namespace motion
