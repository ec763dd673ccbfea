#pragma once

#include <string>
#include <vector>

namespace motion {

// Shows the file-open dialog and returns the chosen paths (UTF-8) in the order the dialog returns
// them; empty when the user cancels or chooses nothing.
std::vector<std::string> choose_waveform_files();

}  // namespace motion
