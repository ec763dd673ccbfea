#pragma once

#include <optional>
#include <string>
#include <vector>

namespace motion {

// One item of ChannelDefinitionSequence, as the tool needs it. An attribute that is absent from
// the item is nullopt; one that is present but empty is an empty string.
struct channel_definition {
  // ChannelLabel, its padding (trailing spaces and NULs) removed.
  std::optional<std::string> label;
  // ChannelSensitivity text, its padding and leading spaces removed: as the panel titles show it.
  std::optional<std::string> sensitivity;
  // The unit of the sensitivity, from Channel Sensitivity Units Sequence (003A,0211): the code
  // value of a UCUM code ("mm"), else the code's meaning; nullopt where the channel records none.
  std::optional<std::string> units = std::nullopt;
};

// One item of WaveformSequence (a multiplex group), as the tool needs it.
struct multiplex_group {
  // SamplingFrequency text, its padding and leading spaces removed.
  std::optional<std::string> sampling_frequency;
  std::optional<std::vector<channel_definition>> channels;  // ChannelDefinitionSequence
};

// A file's WaveformSequence; `file` is the path it was read from, for messages.
struct waveform_sequence {
  std::string file;
  std::vector<multiplex_group> items;
};

}  // namespace motion
