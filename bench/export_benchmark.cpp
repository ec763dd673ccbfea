// Export speed and peak memory on one long recording: 1,000,000 samples of 6 channels, 16-bit
// signed, three of them motion channels with a sensitivity of "0.01".
//
//   export_run    motion::run_export on the recording: reading and decoding the DICOM file,
//                 scaling the motion channels, formatting and writing the text file.
//   format_floor  the least any export of those numbers can cost: the same 3,000,000 scaled
//                 values, already in memory, formatted with std::to_chars (shortest form) into one
//                 buffer (allocated once, before the timed loop) with tabs and newlines, and the
//                 buffer written to a file.
//
// Counters besides the time:
//   peak_rss_MB   the process's peak resident set size (getrusage) in MB of 10^6 bytes. It covers
//                 the whole process, so it only says something about one benchmark when that
//                 benchmark runs alone: run them one at a time with --benchmark_filter (as
//                 bench/run.sh does). The recording is written by a child process so
//                 that building it does not count towards the export's peak.
//   page_faults   minor page faults per iteration: memory touched for the first time. Where a
//                 fault is expensive (virtual machines) this is a large part of the export's time.
//   text_MB       the size of the text written, to check that both write the same text.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "session/export_run.h"
#include "session/output_name.h"
#include "tools/waveform_writer.h"

namespace {

constexpr std::uint32_t sample_count = 1'000'000;
constexpr double sampling_rate = 25.0;
constexpr double motion_sensitivity = 0.01;  // the value of the "0.01" text in the file

struct channel {
  const char* label;
  const char* sensitivity;
  bool is_motion;
};

// The motion channels sit among others, as in real recordings, so that the reader has to pick
// them out of the interleaved samples.
constexpr channel channels[] = {{"Trigger", "1", false},        {"Head-Feet", "0.01", true},
                                {"Ant.-Post.", "0.01", true},   {"Left-Right", "0.01", true},
                                {"Signal Quality", "1", false}, {"Pressure", "1", false}};
constexpr std::size_t channel_count = std::size(channels);
constexpr std::size_t motion_channel_count = 3;

// splitmix64: cheap, well-mixed noise that depends only on its argument.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The stored integer of channel `c` at sample `s`. A pure function, so that the process writing
// the recording and the floor benchmark agree on every value without sharing memory.
std::int16_t stored_sample(std::size_t s, std::size_t c) {
  const double t = static_cast<double>(s) / sampling_rate;
  const double phase = 2 * std::numbers::pi * 0.25 * t;
  // Breathing-like: exhalation longer than inhalation, a few mm of amplitude, some noise.
  const double breath = std::sin(phase) + 0.25 * std::sin(2 * phase + 0.6);
  const double noise =
      (static_cast<double>(mix(s * channel_count + c) >> 11) * 0x1p-53 - 0.5) * 10.0;
  switch (c) {
    case 0:
      return std::fmod(phase, 2 * std::numbers::pi) < 0.2 ? 1 : 0;
    case 1:
      return static_cast<std::int16_t>(std::lround(600.0 * breath + noise));
    case 2:
      return static_cast<std::int16_t>(std::lround(250.0 * breath + noise));
    case 3:
      return static_cast<std::int16_t>(std::lround(80.0 * breath + noise));
    case 4:
      return static_cast<std::int16_t>(95 + s % 5);
    default:
      return static_cast<std::int16_t>(std::lround(1000.0 + 300.0 * breath + noise));
  }
}

// A folder of its own under the system's temporary folder, removed when the program ends.
class scratch_folder {
 public:
  scratch_folder()
      : path_(std::filesystem::temp_directory_path() /
              ("motion_export_benchmark_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~scratch_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const std::filesystem::path& scratch() {
  static const scratch_folder folder;
  return folder.path();
}

void write_long_recording(const std::string& path) {
  motion::writer::group_spec group;
  group.sampling_frequency = "25";
  for (const auto& ch : channels) group.channels.push_back({ch.label, ch.sensitivity});
  group.bits_allocated = 16;
  group.interpretation = "SS";
  group.samples.reserve(std::size_t{sample_count} * channel_count);
  for (std::size_t s = 0; s < sample_count; ++s)
    for (std::size_t c = 0; c < channel_count; ++c) group.samples.push_back(stored_sample(s, c));

  motion::writer::recording_spec recording;
  recording.groups.push_back(std::move(group));
  motion::writer::write_recording(path, recording);
}

// Writing the recording holds several copies of its samples at once (64-bit integers, encoded
// bytes, DCMTK's element) - far more than the export itself. A child process does it, so none of
// that reaches this process's peak.
void write_long_recording_in_child(const std::string& path) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot start the process that writes the recording");
  if (child == 0) {
    int status = 0;
    try {
      write_long_recording(path);
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), failure.what());
      status = 1;
    }
    std::fflush(nullptr);
    ::_exit(status);  // no static destructors: the scratch folder belongs to the parent
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the recording " + path + " could not be written");
}

const std::string& long_recording() {
  static const std::string path = [] {
    const std::string p = (scratch() / "long_recording.dcm").string();
    write_long_recording_in_child(p);
    return p;
  }();
  return path;
}

// The values the export writes: each motion channel's stored integers times the sensitivity,
// row by row, in the order of the channels in the file.
std::vector<double> scaled_motion_values() {
  std::vector<double> values;
  values.reserve(std::size_t{sample_count} * motion_channel_count);
  for (std::size_t s = 0; s < sample_count; ++s)
    for (std::size_t c = 0; c < channel_count; ++c)
      if (channels[c].is_motion)
        values.push_back(static_cast<double>(stored_sample(s, c)) * motion_sensitivity);
  return values;
}

// Progress lines are not part of what is measured.
class discarding_buffer : public std::streambuf {
 protected:
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

double megabytes(double bytes) { return bytes / 1e6; }

rusage own_usage() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage;
}

double current_rss_mb() {
  std::ifstream statm("/proc/self/statm");
  long total_pages = 0, resident_pages = 0;
  if (!(statm >> total_pages >> resident_pages)) return 0.0;
  return megabytes(static_cast<double>(resident_pages) *
                   static_cast<double>(::sysconf(_SC_PAGESIZE)));
}

// The process as the timed loop finds it.
struct loop_start {
  double rss_mb = current_rss_mb();
  long minor_faults = own_usage().ru_minflt;
};

double file_mb(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0.0 : megabytes(static_cast<double>(size));
}

// The counters described at the top; ru_maxrss is in KiB. A page fault is counted again when the
// allocator has given the page back to the system and it is touched once more.
void report(benchmark::State& state, const loop_start& start, const std::string& written) {
  const rusage usage = own_usage();
  const auto iterations = static_cast<std::int64_t>(state.iterations());
  state.SetItemsProcessed(iterations * std::int64_t{sample_count} *
                          std::int64_t{motion_channel_count});
  state.counters["peak_rss_MB"] = megabytes(static_cast<double>(usage.ru_maxrss) * 1024.0);
  state.counters["rss_at_start_MB"] = start.rss_mb;
  state.counters["page_faults"] = iterations > 0
                                      ? static_cast<double>(usage.ru_minflt - start.minor_faults) /
                                            static_cast<double>(iterations)
                                      : 0.0;
  state.counters["text_MB"] = file_mb(written);
}

// Both benchmarks do their work once before the timed loop, so that one-time costs (the first
// touch of the floor's buffer, the first read of the recording) stay out of the times and every
// timed iteration is like the ones after it.

void export_run(benchmark::State& state) {
  std::vector<std::string> datafiles;
  discarding_buffer discard;
  std::ostream progress(&discard);
  try {
    datafiles.push_back(long_recording());
    motion::run_export(datafiles, progress);
  } catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
    return;
  }
  const loop_start start;

  for (auto _ : state) {
    try {
      auto result = motion::run_export(datafiles, progress);
      benchmark::DoNotOptimize(result);
    } catch (const std::exception& failure) {
      state.SkipWithError(failure.what());
      break;
    }
  }
  report(state, start, motion::output_file_for(datafiles.front()));
}

// The floor's whole work: the numbers formatted into `buffer`, the buffer written to `path`.
// False if the file cannot be written.
bool format_and_write(const std::vector<double>& values, char* buffer, std::size_t capacity,
                      const std::string& path) {
  constexpr std::string_view first_lines =
      "Samples_per_second=25\nHead-Feet\tAnt.-Post.\tLeft-Right\n";
  char* out = buffer;
  char* const end = buffer + capacity;
  out = std::copy(first_lines.begin(), first_lines.end(), out);
  for (std::size_t i = 0; i < values.size(); i += motion_channel_count) {
    for (std::size_t k = 0; k < motion_channel_count; ++k) {
      if (k > 0) *out++ = '\t';
      out = std::to_chars(out, end, values[i + k]).ptr;
    }
    *out++ = '\n';
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(buffer, out - buffer);
  file.close();
  return static_cast<bool>(file);
}

void format_floor(benchmark::State& state) {
  const std::vector<double> values = scaled_motion_values();
  // Room for the first two lines and, per value, the longest shortest form of a double (24
  // characters) and its separator; only the pages actually written become resident.
  const std::size_t capacity = 64 + values.size() * 25;
  const auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  std::string path;
  try {
    path = (scratch() / "floor.txt").string();
  } catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
    return;
  }
  if (!format_and_write(values, buffer.get(), capacity, path)) {
    state.SkipWithError(("cannot write " + path).c_str());
    return;
  }
  const loop_start start;

  for (auto _ : state) {
    if (!format_and_write(values, buffer.get(), capacity, path)) {
      state.SkipWithError(("cannot write " + path).c_str());
      break;
    }
  }
  report(state, start, path);
}

}  // namespace

BENCHMARK(export_run)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(format_floor)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
