// Writes synthetic respiratory motion recordings for trying the tool and for benchmarks:
//
//   make_sample_recordings [--] FOLDER [SAMPLES [COUNT]]
//
// COUNT files (default 3) of SAMPLES samples each (default 4500: three minutes at 25 per second),
// named motion_recording_1.dcm, motion_recording_2.dcm, ... Each holds breathing-like motion on the
// three patient axes (a few mm at about 0.25 Hz, with slow drift and noise) among three non-motion
// channels, six channels in all, as 16-bit signed samples with a sensitivity of 0.01 mm. The
// numbers are pseudo-random with a fixed seed, so the same arguments always give the same files.
// All are of one sample patient, whose name has the Japanese groups of the DICOM standard's own
// example (PS3.5 H.3.1), stored in ISO 2022 IR 87 with its escape sequences, so that a session
// report or the window's title of the samples shows decoded ideographic and phonetic names.

#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tools/waveform_writer.h"

namespace {

using motion::writer::channel_spec;
using motion::writer::group_spec;
using motion::writer::recording_spec;

constexpr double rate = 25.0;
constexpr double sensitivity = 0.01;  // mm per stored unit

struct axis {
  const char* label;
  double amplitude_mm;
  double drift_mm_per_minute;
};

group_spec motion_group(std::uint32_t samples, unsigned file_number) {
  std::mt19937 random(20261215u + file_number);
  std::normal_distribution<double> noise(0.0, 0.05);
  const double breathing_hz = 0.22 + 0.02 * file_number;

  const axis axes[] = {
      {"Head-Feet", 6.0, 0.4}, {"Ant.-Post.", 2.5, -0.2}, {"Left-Right", 0.8, 0.1}};
  group_spec group;
  group.sampling_frequency = "25";
  group.channels = {{"Trigger", "1"},
                    {axes[0].label, "0.01", "mm", "millimeter"},
                    {axes[1].label, "0.01", "mm", "millimeter"},
                    {axes[2].label, "0.01", "mm", "millimeter"},
                    {"Signal Quality", "1"},
                    {"Pressure", "1"}};
  group.samples.reserve(std::size_t{samples} * group.channels.size());
  for (std::uint32_t s = 0; s < samples; ++s) {
    const double t = s / rate;
    const double phase = 2 * std::numbers::pi * breathing_hz * t;
    // Breathing is not a pure sine: exhalation is longer than inhalation.
    const double breath = std::sin(phase) + 0.25 * std::sin(2 * phase + 0.6);
    const bool trigger = std::fmod(phase, 2 * std::numbers::pi) < 0.2;
    group.samples.push_back(trigger ? 1 : 0);
    for (const auto& a : axes) {
      const double mm = a.amplitude_mm * breath + a.drift_mm_per_minute * t / 60.0 + noise(random);
      group.samples.push_back(std::lround(mm / sensitivity));
    }
    group.samples.push_back(95 + static_cast<std::int64_t>(s % 5));
    group.samples.push_back(std::lround(1000.0 + 300.0 * breath));
  }
  return group;
}

// The sample study's UID; each recording's series is one arc below it, and its SOP Instance one
// more below that, the number of samples, so that every UID follows from the arguments as the
// samples do: the same arguments make the same instances again, other samples another instance.
// An archive files recordings by these, so the samples can be stored into one and fetched back.
constexpr const char* sample_uid_root = "2.25.116229263188941009289270201671840370276";

// The sample patient, study and device. ESC $ B designates JIS X 0208 (the kanji and kana), ESC ( B
// returns to ASCII before each delimiter.
decltype(recording_spec::attributes) sample_identity() {
  const std::string jis = "\x1b$B", ascii = "\x1b(B";
  return {{"SpecificCharacterSet", "\\ISO 2022 IR 87"},
          {"PatientName", "Yamada^Tarou=" + jis + ";3ED" + ascii + "^" + jis + "B@O:" + ascii +
                              "=" + jis + "$d$^$@" + ascii + "^" + jis + "$?$m$&" + ascii},
          {"PatientID", "SAMPLE-0001"},
          {"PatientBirthDate", "19580412"},
          {"PatientSex", "M"},
          {"StudyDate", "20261214"},
          {"StudyTime", "081500"},
          {"StudyInstanceUID", sample_uid_root},
          {"StudyDescription", "Sample breathing motion"},
          {"AccessionNumber", "A-0001"},
          {"AcquisitionDateTime", "20261214081800"},
          {"Manufacturer", "motion-export samples"},
          {"ManufacturerModelName", "make_sample_recordings"},
          {"DeviceSerialNumber", "0001"},
          {"SoftwareVersions", "1"},
          {"InstitutionName", "Sample Clinic"}};
}

constexpr const char* usage = "Usage: make_sample_recordings [--] FOLDER [SAMPLES [COUNT]]\n";

constexpr const char* help =
    "Writes COUNT synthetic breathing-motion recordings (default 3) of SAMPLES samples each\n"
    "(default 4500: three minutes at 25 per second) into FOLDER, made if missing, as\n"
    "motion_recording_1.dcm, motion_recording_2.dcm, ... The same arguments give the same files.\n"
    "\n"
    "  -h, --help  show this help and exit\n"
    "  --          what follows is FOLDER, SAMPLES, COUNT, even if it starts with -\n";

// A usage error: what is wrong and the usage line on the error stream, exit status 2.
int usage_error(const std::string& problem) {
  std::cerr << "make_sample_recordings: " << problem << "\n"
            << usage << "Try 'make_sample_recordings --help' for more information.\n";
  return 2;
}

// The whole text as a whole number within [1, most], or nothing.
std::optional<unsigned long> count_of(std::string_view text, unsigned long most) {
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > most)
    return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::vector<std::string> operands;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (!options_ended && argument == "--") {
      options_ended = true;
    } else if (!options_ended && (argument == "-h" || argument == "--help")) {
      std::cout << usage << "\n" << help;
      return 0;
    } else if (!options_ended && argument.size() > 1 && argument.front() == '-') {
      return usage_error(argument + " is not an option");
    } else {
      operands.push_back(argument);
    }
  }
  if (operands.empty()) return usage_error("no FOLDER given");
  if (operands.size() > 3) return usage_error("more than FOLDER, SAMPLES and COUNT given");
  const std::filesystem::path folder = operands[0];
  const std::optional<unsigned long> samples =
      operands.size() > 1 ? count_of(operands[1], 100'000'000) : 4500;
  const std::optional<unsigned long> count = operands.size() > 2 ? count_of(operands[2], 1000) : 3;
  if (!samples) return usage_error("SAMPLES must be a whole number from 1 to 100000000");
  if (!count) return usage_error("COUNT must be a whole number from 1 to 1000");
  try {
    std::filesystem::create_directories(folder);
    for (unsigned n = 1; n <= *count; ++n) {
      recording_spec recording;
      recording.attributes = sample_identity();
      const std::string series_uid = std::string(sample_uid_root) + "." + std::to_string(n);
      recording.attributes.push_back({"SeriesInstanceUID", series_uid});
      recording.attributes.push_back(
          {"SOPInstanceUID", series_uid + "." + std::to_string(*samples)});
      recording.attributes.push_back({"SeriesNumber", std::to_string(n)});
      recording.groups.push_back(motion_group(static_cast<std::uint32_t>(*samples), n));
      const auto path = folder / ("motion_recording_" + std::to_string(n) + ".dcm");
      motion::writer::write_recording(path.string(), recording);
      std::cout << path.string() << '\n';
    }
  } catch (const std::exception& failure) {
    std::cerr << "make_sample_recordings: " << failure.what() << '\n';
    return 1;
  }
  return 0;
}
