#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#ifdef __linux__
#include <sys/resource.h>
#endif

#include "export/export_error.h"
#include "tests/test_support.h"
#include "waveform/read_dicom.h"

namespace motion {
namespace {

using writer::group_spec;
using writer::recording_spec;

group_spec good_group() { return test::motion_group({1, 2, 3, 4, 5, 6}); }

void write_recording_with(const std::string& path,
                          const std::function<void(recording_spec&)>& change) {
  recording_spec recording;
  recording.groups.push_back(good_group());
  change(recording);
  writer::write_recording(path, recording);
}

std::function<void(const std::string&)> group_with(std::function<void(group_spec&)> change) {
  return [change](const std::string& path) {
    write_recording_with(path, [&](recording_spec& r) { change(r.groups[0]); });
  };
}

std::function<void(const std::string&)> without(const std::string& keyword) {
  return group_with([keyword](group_spec& g) { g.omitted.push_back(keyword); });
}

std::function<void(const std::string&)> samples_of(unsigned bits,
                                                   const std::string& interpretation) {
  return group_with([=](group_spec& g) {
    g.bits_allocated = bits;
    g.interpretation = interpretation;
  });
}

struct bad_file {
  const char* name;
  std::function<void(const std::string&)> make;  // nothing made: the path does not exist
  const char* message;
};

TEST(bad_waveform_files, each_is_refused_with_a_message_naming_the_file_and_the_fault) {
  const bad_file cases[] = {
      {"missing file", [](const std::string&) {}, "cannot be opened"},
      {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "is a folder"},
      {"empty file", [](const std::string& p) { test::write_file(p, ""); }, "is not a DICOM file"},
      {"text file", [](const std::string& p) { test::write_file(p, "Samples_per_second=25\n"); },
       "is not a DICOM file"},
      {"data set without preamble",
       [](const std::string& p) {
         write_recording_with(p, [](recording_spec& r) { r.part10 = false; });
       },
       "is not a DICOM file"},
      {"truncated in the waveform data",
       [](const std::string& p) {
         write_recording_with(p, [](recording_spec&) {});
         const std::string whole = test::read_file(p);
         test::write_file(p, whole.substr(0, whole.size() - 5));
       },
       "is damaged or truncated"},
      {"no WaveformSequence",
       [](const std::string& p) {
         write_recording_with(p, [](recording_spec& r) { r.with_waveform_sequence = false; });
       },
       "has no WaveformSequence"},
      {"empty WaveformSequence",
       [](const std::string& p) {
         write_recording_with(p, [](recording_spec& r) { r.groups.clear(); });
       },
       "has an empty WaveformSequence"},
      {"no channel count", without("NumberOfWaveformChannels"), "Number of Waveform Channels"},
      {"no sample count", without("NumberOfWaveformSamples"), "Number of Waveform Samples"},
      {"no bits allocated", without("WaveformBitsAllocated"), "Waveform Bits Allocated"},
      {"no sample interpretation", without("WaveformSampleInterpretation"),
       "Waveform Sample Interpretation"},
      {"no waveform data", without("WaveformData"), "no Waveform Data"},
      {"data shorter than declared", group_with([](group_spec& g) { g.number_of_samples = 3; }),
       "Waveform Data holds 12 bytes, fewer than the 18 that 3 samples x 3 channels x 2 bytes "
       "need"},
      {"12 bits allocated", samples_of(12, "SS"), "12 bits allocated"},
      {"mu-law samples", samples_of(8, "MB"), "\"MB\""},
      {"A-law samples", samples_of(8, "AB"), "\"AB\""},
      {"interpretation that does not fit the width", samples_of(16, "SB"), "\"SB\""},
  };
  test::temp_folder folder;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder.path("case " + std::to_string(n++) + ".dcm");
    c.make(path);
    try {
      read_dicom(path);
      ADD_FAILURE() << "read without failure";
    } catch (const export_error& failure) {
      const std::string message = failure.what();
      EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace motion

namespace motion {
namespace {

#ifdef __linux__
// Reads `path` with the address space limited to 512 MiB and exits with status 3 and the failure
// message on stderr, or with status 0 if the file was read.
[[noreturn]] void read_with_little_memory(const std::string& path) {
  const rlimit limit{512u << 20, 512u << 20};
  setrlimit(RLIMIT_AS, &limit);
  try {
    read_dicom(path);
  } catch (const export_error& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    std::exit(3);
  }
  std::exit(0);
}

// A file larger than the memory the process may have: the failure still names the file.
TEST(bad_waveform_files, a_file_too_large_for_memory_is_refused_by_name) {
  test::temp_folder folder;
  const auto path = folder.path("huge.dcm");
  test::write_file(path, std::string(128, '\0') + "DICM");
  std::filesystem::resize_file(path, std::uintmax_t{1} << 30);  // sparse: takes no disk space
  EXPECT_EXIT(read_with_little_memory(path), testing::ExitedWithCode(3),
              "huge.dcm: is too large to be read into memory");
}
#endif

}  // namespace
}  // namespace motion
