#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace motion::writer {

enum class transfer_syntax { explicit_little, implicit_little, explicit_big, deflated };

struct channel_spec {
  std::optional<std::string> label;        // ChannelLabel, left out when nullopt
  std::optional<std::string> sensitivity;  // ChannelSensitivity text, left out when nullopt
  // Channel Sensitivity Units Sequence: a code of the given scheme ("UCUM") with this value and
  // meaning; left out when `units` is nullopt.
  std::optional<std::string> units = std::nullopt;
  std::string units_meaning = {};
  std::string units_scheme = "UCUM";
};

// One multiplex group (one WaveformSequence item).
struct group_spec {
  std::optional<std::string> sampling_frequency = "25";
  std::vector<channel_spec> channels;
  bool with_channel_definitions = true;
  unsigned bits_allocated = 16;
  std::string interpretation = "SS";
  std::vector<std::int64_t> samples;  // sample-major: all channels of sample 0, then sample 1, ...
  // The counts written; by default the channel list's size and samples / channels.
  std::optional<std::uint16_t> number_of_channels;
  std::optional<std::uint32_t> number_of_samples;
  // Waveform Data bytes exactly as they are to stand in the file, in place of the encoded samples.
  std::optional<std::vector<std::uint8_t>> waveform_data;
  // Attributes of the item to leave out, by DICOM keyword (for example "WaveformBitsAllocated").
  std::vector<std::string> omitted;
};

struct recording_spec {
  std::vector<group_spec> groups;
  bool with_waveform_sequence = true;
  transfer_syntax syntax = transfer_syntax::explicit_little;
  bool part10 = true;  // false: the bare data set, without preamble and file meta information
  // Attributes of the data set by DICOM keyword (for example "SpecificCharacterSet",
  // "PatientName"), each value's bytes written exactly as given: the writer converts no
  // characters. They replace the writer's own; nullopt leaves the attribute out (the PatientName
  // "Motion^Sample" the writer puts in otherwise, for one).
  std::vector<std::pair<std::string, std::optional<std::string>>> attributes;
};

// Writes the recording as a DICOM file; throws std::runtime_error if DCMTK cannot.
void write_recording(const std::string& path, const recording_spec& recording);

}  // namespace motion::writer
