#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace motion {

// Whether the file holds all three motion channels in its first multiplex group: a fetched
// recording without them is left out of the export.
bool has_motion_channels(const std::string& path);

// What is said of a recording left out, after its path.
inline constexpr std::string_view left_out_reason =
    ": left out, it has not the three motion channels; deleted";

// The recordings of `paths` that have the three motion channels, in their order. Each other one
// is deleted (it was fetched for the export alone) and handed to `left_out`, which says so in its
// program's words.
std::vector<std::string> recordings_with_motion(
    const std::vector<std::string>& paths, const std::function<void(const std::string&)>& left_out);

}  // namespace motion
