#pragma once

#include <string>
#include <vector>

namespace motion {

// The SHA-256 of the file's bytes as 64 lowercase hexadecimal digits, read a block at a time.
// Throws export_error naming the file when it cannot be read.
std::string sha256_of_file(const std::string& path);

// The SHA-256 of each of `paths`, in their order, worked out side by side on the machine's cores.
// Throws the first export_error of them.
std::vector<std::string> sha256_of_files(const std::vector<std::string>& paths);

}  // namespace motion
