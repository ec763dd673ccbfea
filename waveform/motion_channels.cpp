/*
 * Builds the motion table from channel definitions and the matrix of raw samples. get_df walks the
 * definitions in file order, passes over channels with other labels, moves each match's scaled
 * samples out of the matrix and lists the channel beside the table. The two accessors at the end
 * read the first item of the sequence, so it must hold at least one.
 */
#include "waveform/motion_channels.h"

#include <algorithm>

#include "files/export_error.h"
#include "files/quoted_value.h"
#include "waveform/decimal_string.h"

namespace motion {
namespace {

// Messages count channels from 1: position 0 is shown as channel 1.
std::string describe_channel(const std::string& file, std::size_t position,
                             const std::string& label) {
  return file + ": channel " + std::to_string(position + 1) + " (" + quoted_value(label) + ")";
}

// A recording whose channels are named by code only (a 12-lead ECG's leads, say) has none of the
// motion channels' labels; one with them besides an unlabelled channel is damaged.
std::string missing_label(const std::string& file, std::size_t position,
                          const std::vector<channel_definition>& channels) {
  const std::string fault =
      file + ": channel " + std::to_string(position + 1) + " has no ChannelLabel: ";
  if (std::none_of(channels.begin(), channels.end(), is_motion_channel)) {
    std::string labels;
    for (const auto label : motion_labels)
      labels += (labels.empty() ? "" : ", ") + std::string(label);
    return fault + "this tool finds the motion channels by their labels (" + labels +
           "), so this recording holds none it can read";
  }
  return fault +
         "this tool finds the motion channels by their labels, so it cannot tell whether this "
         "one is among them";
}

}  // namespace

// The label is tested before it is dereferenced, so a channel without one is no match. The
// comparison is exact, down to case and spaces.
bool is_motion_channel(const channel_definition& channel) {
  return channel.label && std::find(motion_labels.begin(), motion_labels.end(), *channel.label) !=
                              motion_labels.end();
}

std::pair<motion_table, std::vector<matched_channel>> get_df(
    const std::vector<channel_definition>& channels, raw_matrix raw, const std::string& file) {
  std::vector<motion_column> columns;
  std::vector<matched_channel> chs;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const channel_definition& channel = channels[i];
    // An unlabelled channel refuses the whole file, even if motion channels were found before it.
    if (!channel.label) throw export_error(missing_label(file, i, channels));
    if (!is_motion_channel(channel)) continue;

    const std::string where = describe_channel(file, i, *channel.label);
    // There can be more definitions than declared waveform channels: with raw.channels at 2, a
    // matching third definition (i = 2) is refused before the matrix is asked for it.
    if (i >= raw.channels)
      throw export_error(where + " has no samples: the file declares only " +
                         std::to_string(raw.channels) + " waveform channels");
    const double sensitivity = usable_decimal(channel.sensitivity, "ChannelSensitivity", where);
    auto values = raw.take_scaled_column(i, sensitivity);

    const auto same_label =
        std::find_if(columns.begin(), columns.end(),
                     [&](const motion_column& c) { return c.label == *channel.label; });
    if (same_label != columns.end())
      same_label->values = std::move(values);
    else
      columns.push_back({*channel.label, std::move(values)});
    // A repeated label is listed again, so chs can be longer than columns: with "Head-Feet" at
    // positions 0 and 2, one column holds the samples of position 2 while chs has both.
    chs.push_back({i, channel});
  }
  return {motion_table::build(std::move(columns)), std::move(chs)};
}

// The reference points into `waveforms` and is valid only while that object lives unchanged.
const std::vector<channel_definition>& channel_definitions(const waveform_sequence& waveforms) {
  const auto& channels = waveforms.items.front().channels;
  if (!channels)
    throw export_error(waveforms.file +
                       ": the first WaveformSequence item has no ChannelDefinitionSequence");
  return *channels;
}

double sampling_frequency(const waveform_sequence& waveforms) {
  return usable_decimal(waveforms.items.front().sampling_frequency, "SamplingFrequency",
                        waveforms.file);
}

}  // namespace motion
