#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/motion_table.h"
#include "waveform/raw_matrix.h"
#include "waveform/waveform_records.h"

namespace motion {

// The channel labels that are exported, exactly as written. Their order here plays no part:
// columns follow the order of the channels in the file.
inline constexpr std::array<std::string_view, 3> motion_labels = {"Head-Feet", "Ant.-Post.",
                                                                  "Left-Right"};

// A taken channel: its 0-based position in ChannelDefinitionSequence (also its column in the raw
// matrix) and its definition.
struct matched_channel {
  std::size_t position = 0;
  channel_definition definition;
};

// Whether the channel is one that is exported: its label is one of motion_labels.
bool is_motion_channel(const channel_definition& channel);

// The motion table of one file and the list of its taken channels. A channel whose label is one
// of motion_labels becomes a column (its raw samples times its sensitivity: `raw` must hold the
// columns of those channels, and they are moved into the table); a label taken twice keeps its
// first place and the later channel's values. `file` names the file in messages.
std::pair<motion_table, std::vector<matched_channel>> get_df(
    const std::vector<channel_definition>& channels, raw_matrix raw, const std::string& file);

// The first multiplex group's ChannelDefinitionSequence; throws if the group has none.
const std::vector<channel_definition>& channel_definitions(const waveform_sequence& waveforms);

// The first multiplex group's SamplingFrequency; throws unless it is a finite number.
double sampling_frequency(const waveform_sequence& waveforms);

}  // namespace motion
