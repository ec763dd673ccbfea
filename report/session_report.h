#pragma once

#include <string>

#include "report/session_report_job.h"

namespace motion {

// Writes the session report, a PDF/A-1b page (and further pages for what does not fit) on the
// user's paper (report_page_size): the patients' and recordings' identifiers from the files, the
// traces with the tolerance band, the motion figures, where everything came from (checksums of
// the files, the tool's version, when it was made) and the Review: the review typed in, or "Not
// reviewed" above the lines to sign by hand. Written through a temporary file in the report's
// folder that replaces any file there only when it is complete. Throws export_error naming the
// report file, or a recording that cannot be read, and what is wrong. Needs a QGuiApplication.
// Returns the PDF's bytes as written: a copy of the same page (the DICOM document) is made from
// them, whatever becomes of the file meanwhile.
std::string write_session_report(const session_report_job& job);

}  // namespace motion
