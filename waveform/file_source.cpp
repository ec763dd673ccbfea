/*
 * Opens a file for reading and notes its size, or throws export_error naming the path as given.
 */
#include "waveform/file_source.h"

#include <filesystem>
#include <system_error>

#include "files/export_error.h"
#include "files/file_path.h"

namespace motion {

file_source::file_source(const std::string& path) {
  const auto native = to_fs_path(path);
  std::error_code error;
  // A path that cannot be examined also yields false here; the open below then reports the
  // failure.
  if (std::filesystem::is_directory(native, error))
    throw export_error(path + ": is a folder, not a file");
  if ((error = file_.open(path, c_file::mode::read)))
    throw export_error(path + ": cannot be opened: " + error.message());
  size_ = std::filesystem::file_size(native, error);
  if (error) throw export_error(path + ": cannot be read: " + error.message());
}

}  // namespace motion
