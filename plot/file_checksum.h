#pragma once

#include <string>

namespace motion {

// The SHA-256 of the file's bytes as 64 lowercase hexadecimal digits, read a block at a time.
// Throws export_error naming the file when it cannot be read.
std::string sha256_of_file(const std::string& path);

}  // namespace motion
