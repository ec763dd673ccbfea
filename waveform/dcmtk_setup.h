#pragma once

#include <string>

namespace motion {

// Readies DCMTK before a file is read: its console logging off, and its data dictionary there.
// Throws export_error naming `path` where the dictionary is not loaded.
void prepare_dcmtk(const std::string& path);

}  // namespace motion
