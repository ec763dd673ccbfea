/*
 * Both helpers take the group by value and move it onwards, so a caller's temporary sample list
 * reaches the recording that gets written without being copied here.
 */
#include "tests/test_support.h"

#include <utility>

namespace motion::test {

writer::group_spec motion_group(std::vector<std::int64_t> samples) {
  writer::group_spec group;
  group.channels = {{"Head-Feet", "1"}, {"Ant.-Post.", "1"}, {"Left-Right", "1"}};
  group.samples = std::move(samples);
  return group;
}

void write_group(const std::string& path, writer::group_spec group) {
  writer::recording_spec recording;
  recording.groups.push_back(std::move(group));
  writer::write_recording(path, recording);
}

}  // namespace motion::test
