// libFuzzer target: arbitrary bytes as a chosen waveform file. Each input is written to a file and
// goes through the whole export run as the tool runs it for one chosen file: read, the text file
// started with the sample rate, the motion table built and written; then its identifiers are read
// as a report reads them. An export_error is the expected answer to a bad file; anything else (a
// crash, a sanitizer report, another exception, a hang, a leak, a large allocation) is a finding.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>

#include "figures/figures_for_people.h"
#include "figures/motion_figures.h"
#include "files/export_error.h"
#include "session/export_run.h"
#include "waveform/recording_identity.h"

namespace {

// Progress lines go nowhere.
class null_buffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// One folder per fuzzing process, so that parallel jobs do not share files.
const std::filesystem::path& work_folder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() /
                ("read_waveform_fuzzer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(work_folder(), ignored);
    });
    return path;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = (work_folder() / "input.dcm").string();
  {
    std::ofstream file(input, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) std::abort();
  }
  null_buffer nowhere;
  std::ostream progress(&nowhere);
  try {
    const auto result = motion::run_export({input}, progress);
    // The figures of whatever was read, and their text for people: values the file's own
    // sensitivities scale, infinities and missing values among them.
    const auto recordings = motion::recording_rows_of(result.files, result.df.row_count());
    const int decimals = motion::value_decimals(result.files);
    for (const auto& row : motion::recording_figures(result.df, recordings, 2.0))
      for (const char* column : {"mean", "sd", "p95_abs", "drift_per_min", "outside_percent"})
        motion::figure_for_people(row, column, decimals);
    if (result.df.row_count() > 0)
      motion::selection_figures(result.df, recordings, 0, result.df.row_count() - 1, 0.5);
  } catch (const motion::export_error&) {
  }
  // The identifiers a report prints, decoded by the file's Specific Character Set.
  try {
    const motion::recording_identity identity = motion::read_recording_identity(input);
    motion::patients_of({identity});
    motion::patient_name_for_people(identity);
  } catch (const motion::export_error&) {
  }
  return 0;
}
