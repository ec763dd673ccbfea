#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace motion {

// Whether `folder` (UTF-8) is a folder that the system confirms within `patience`. Asking about
// a folder on a file server that cannot be reached can block for the network's time-out, many
// seconds; the dialog opens elsewhere rather than make the user wait for that.
bool is_folder_within(const std::string& folder, std::chrono::milliseconds patience);

// Runs `check` on a thread of its own and returns its answer if it comes within `patience`, false
// otherwise. A check that has not answered is left to finish on its own.
bool answers_yes_within(std::function<bool()> check, std::chrono::milliseconds patience);

}  // namespace motion
