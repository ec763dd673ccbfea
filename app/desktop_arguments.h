#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/site_config.h"

namespace motion {

// What motion-export's command line asks for. Without --archive the program opens the file
// dialog as it always has; any argument it does not know is ignored, as before.
struct desktop_arguments {
  // --archive [NAME]: the archive window instead. Empty without a NAME (as the menu's
  // "motion-export (archive)" starts it): the window offers every configured archive.
  std::optional<std::string> archive;
  std::string patient_id;     // --patient ID: the window's patient ID field
  std::string archives_file;  // --archives PATH: the configuration file to read
};

// Reads `arguments` (the program's name first), each option as "--option VALUE" or
// "--option=VALUE". Throws archive_error naming the option when the value of --patient or
// --archives is missing; --archive's is optional.
desktop_arguments read_desktop_arguments(const std::vector<std::string>& arguments);

// The archives the window offers, the first chosen at first: the one --archive names, or every
// archive of the configuration file that is read (the first of archive_configuration_places that
// exists) in the order written, but those whose section has a fault. `note`, for the window's
// message line, names the faulty sections and their faults; with no archive to offer, it says so,
// and where the administrator configures them.
struct offered_archives {
  std::vector<archive_settings> archives;
  std::string note;
};

// Throws archive_error as find_archive does for a named archive, and for a configuration file
// that cannot be read at all (or a file given with --archives that is not there).
offered_archives archives_offered(const desktop_arguments& asked);

}  // namespace motion
