// Writes the three recordings the end-to-end dialog test chooses in the real file-open dialog:
//
//   make_dialog_fixtures FOLDER
//
// "first recording.dcm": 25 samples per second, channels Head-Feet (0.1), Trigger (1, not motion),
// Ant.-Post. (0.01) and Left-Right (1), three samples.
// "second recording.dcm": 25 samples per second, channels Ant.-Post. (0.01), Signal Quality (1,
// not motion) and Head-Feet (0.1) - motion channels in another order and no Left-Right - two
// samples.
// "third recording.dcm": 25 samples per second, channels Head-Feet (0.1), Ant.-Post. (0.01) and
// Left-Right (1), two samples.
// The sample values are fixed; end_to_end_dialog_test.sh spells out the text file they must give.

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "tools/waveform_writer.h"

namespace {

using motion::writer::group_spec;
using motion::writer::recording_spec;

void write_one(const std::filesystem::path& path, group_spec group) {
  recording_spec recording;
  recording.groups.push_back(std::move(group));
  motion::writer::write_recording(path.string(), recording);
}

group_spec first_group() {
  group_spec group;
  group.sampling_frequency = "25";
  group.channels = {
      {"Head-Feet", "0.1"}, {"Trigger", "1"}, {"Ant.-Post.", "0.01"}, {"Left-Right", "1"}};
  group.samples = {
      25,  1, -3,  7,   // 2.5                   -0.03  7.0
      3,   0, 150, -2,  // 0.30000000000000004   1.5   -2.0
      -10, 1, 7,   0,   // -1.0                  0.07   0.0
  };
  return group;
}

group_spec second_group() {
  group_spec group;
  group.sampling_frequency = "25";
  group.channels = {{"Ant.-Post.", "0.01"}, {"Signal Quality", "1"}, {"Head-Feet", "0.1"}};
  group.samples = {
      -250, 95, 1,   // Ant.-Post. -2.5,  Head-Feet 0.1
      33,   96, -7,  // Ant.-Post. 0.33,  Head-Feet -0.7000000000000001
  };
  return group;
}

group_spec third_group() {
  group_spec group;
  group.sampling_frequency = "25";
  group.channels = {{"Head-Feet", "0.1"}, {"Ant.-Post.", "0.01"}, {"Left-Right", "1"}};
  group.samples = {
      4,  10,   5,  // 0.4   0.1   5.0
      -2, -100, 0,  // -0.2  -1.0  0.0
  };
  return group;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::cerr << "usage: make_dialog_fixtures FOLDER\n";
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    write_one(folder / "first recording.dcm", first_group());
    write_one(folder / "second recording.dcm", second_group());
    write_one(folder / "third recording.dcm", third_group());
  } catch (const std::exception& failure) {
    std::cerr << "make_dialog_fixtures: " << failure.what() << '\n';
    return 1;
  }
  return 0;
}
