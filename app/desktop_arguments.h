#pragma once

#include <optional>
#include <string>
#include <vector>

namespace motion {

// What motion-export's command line asks for. Without --archive the program opens the file
// dialog as it always has; any argument it does not know is ignored, as before.
struct desktop_arguments {
  std::optional<std::string> archive;  // --archive NAME: the archive window instead
  std::string patient_id;              // --patient ID: the window's patient ID field
  std::string archives_file;           // --archives PATH: the configuration file to read
};

// Reads `arguments` (the program's name first), each option as "--option VALUE" or
// "--option=VALUE". Throws archive_error naming the option when its value is missing.
desktop_arguments read_desktop_arguments(const std::vector<std::string>& arguments);

}  // namespace motion
