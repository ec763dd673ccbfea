#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "archive/site_config.h"

namespace motion {

// --archives-check: connects to the archive and prints what it found on `out`.
void check_archive_run(const command_line_request& request, std::ostream& out);

// --list: the patient's recordings in the archive, a header line and one tab-separated line
// each, on `out`. Nothing is written to disk. Throws archive_error when none is found.
void list_recordings_run(const command_line_request& request, std::ostream& out);

// A fetch stopped by Ctrl+C or SIGTERM: what was fetched of the recording under way is deleted.
struct fetch_interrupted : archive_error {
  fetch_interrupted(const std::string& what, int status)
      : archive_error(what), exit_status(status) {}
  int exit_status;  // 128 + the signal's number
};

// The export's recordings from the archive: fetched into the fetch folder with a line on
// `progress` for each one fetched, in the order of their start. Those without the three motion
// channels are named on `errors`, one line each, and deleted. Throws archive_error when none is
// found or none is left, fetch_interrupted when interrupted while fetching.
std::vector<std::string> fetch_for_export(const command_line_request& request,
                                          std::ostream& progress, std::ostream& errors);

}  // namespace motion
