#pragma once

#include <string>

namespace motion {

// The text file's path for a first chosen file: its extension (as extension_of finds it)
// replaced by ".txt", or ".txt" appended when it has none.
std::string output_file_for(const std::string& first_path);

}  // namespace motion
