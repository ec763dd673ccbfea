#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/waveform_writer.h"

namespace motion::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class temp_folder {
 public:
  temp_folder();
  ~temp_folder();
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;

  // A path in the folder, as UTF-8 text.
  std::string path(const std::string& name) const;

 private:
  std::filesystem::path root_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

// The lines joined with the platform's text line ending, each line ended by it.
std::string text_lines(const std::vector<std::string>& lines);

// A multiplex group with the three motion channels at positions 0, 1 and 2 (sensitivity "1"),
// 16-bit signed, 25 samples per second, holding `samples` as sample-major values.
writer::group_spec motion_group(std::vector<std::int64_t> samples);

// Writes a recording with the one group in explicit VR little endian.
void write_group(const std::string& path, writer::group_spec group);

}  // namespace motion::test
