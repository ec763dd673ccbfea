#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/test_files.h"
#include "tools/waveform_writer.h"

namespace motion::test {

// A multiplex group with the three motion channels at positions 0, 1 and 2 (sensitivity "1"),
// 16-bit signed, 25 samples per second, holding `samples` as sample-major values.
writer::group_spec motion_group(std::vector<std::int64_t> samples);

// Writes a recording with the one group in explicit VR little endian.
void write_group(const std::string& path, writer::group_spec group);

}  // namespace motion::test
