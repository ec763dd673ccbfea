#pragma once

#include <string>
#include <vector>

#include "files/parallel_for.h"

namespace motion {

// The SHA-256 of the file's bytes as 64 lowercase hexadecimal digits, read a block at a time.
// Throws export_error naming the file when it cannot be read.
std::string sha256_of_file(const std::string& path);

// The SHA-256 of each of `paths`, in their order, worked out side by side on the machine's cores
// (as `plan` says; where the system can start no thread, one after the other). Throws the
// export_error of the first of them that cannot be read.
std::vector<std::string> sha256_of_files(const std::vector<std::string>& paths,
                                         const parallel_plan& plan = {});

}  // namespace motion
