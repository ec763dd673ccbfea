#pragma once

#include <string>

#include "waveform/motion_channels.h"

namespace motion {

// "<channel number> <label> [<sensitivity as stored>]", the channel number counting from 1:
// a channel at position 0 labelled "Head-Feet" with sensitivity "0.1" gives "1 Head-Feet [0.1]".
std::string panel_title(const matched_channel& channel);

}  // namespace motion
