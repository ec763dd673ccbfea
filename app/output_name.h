#pragma once

#include <string>

namespace motion {

// The text file's path for a first chosen file: its extension (from the last dot of the last
// path component, "/" and "\" both separating components, provided a character other than a
// dot comes before that dot) replaced by ".txt", or ".txt" appended when it has none.
std::string output_file_for(const std::string& first_path);

}  // namespace motion
