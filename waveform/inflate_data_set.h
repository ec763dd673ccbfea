#pragma once

#include <span>
#include <string>
#include <vector>

namespace motion {

// The data set of a Deflated Explicit VR Little Endian file, inflated: `deflated` holds the raw
// deflate (RFC 1951) bytes after the file meta information. The whole data set is inflated into
// memory, so one that would grow beyond 1 GiB is refused: a few megabytes of crafted input can
// inflate a thousandfold. Throws export_error naming `path` when the bytes do not inflate or grow
// too large, and std::bad_alloc when memory runs out.
std::vector<char> inflate_data_set(std::span<const char> deflated, const std::string& path);

}  // namespace motion
