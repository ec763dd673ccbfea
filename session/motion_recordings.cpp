/*
 * Sorts recordings by their channel definitions: those with every motion label are kept in order,
 * the others reported and deleted.
 */
#include "session/motion_recordings.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "files/file_path.h"
#include "waveform/motion_channels.h"
#include "waveform/read_dicom.h"

namespace motion {

bool has_motion_channels(const std::string& path) {
  const auto [waveforms, raw] = read_dicom(path, is_motion_channel);
  const auto& channels = channel_definitions(waveforms);
  // One matching channel per label is enough; a channel without a label matches none.
  return std::all_of(motion_labels.begin(), motion_labels.end(), [&](std::string_view label) {
    return std::any_of(channels.begin(), channels.end(), [&](const channel_definition& channel) {
      return is_motion_channel(channel) && channel.label == label;
    });
  });
}

std::vector<std::string> recordings_with_motion(
    const std::vector<std::string>& paths,
    const std::function<void(const std::string&)>& left_out) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    if (has_motion_channels(path)) {
      files.push_back(path);
      continue;
    }
    // Called while the file still exists; if it throws, the file stays.
    left_out(path);
    // Takes the error of a failed deletion, so the loop goes on.
    std::error_code ignored;
    std::filesystem::remove(to_fs_path(path), ignored);
  }
  return files;
}

}  // namespace motion
