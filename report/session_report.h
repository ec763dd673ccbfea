#pragma once

#include "report/session_report_job.h"

namespace motion {

// Writes the session report, a PDF/A-1b page (and further pages for what does not fit) on the
// user's paper (report_page_size): the patients' and recordings' identifiers from the files, the
// traces with the tolerance band, the motion figures, where everything came from (checksums of
// the files, the tool's version, when it was made) and empty fields for the reviewer's sign-off.
// Written through a temporary file in the report's folder that replaces any file there only when
// it is complete. Throws export_error naming the report file, or a recording that cannot be read,
// and what is wrong; and where the recordings are of several patients (patients_of), as a report
// goes into one patient's record. Needs a QGuiApplication.
void write_session_report(const session_report_job& job);

}  // namespace motion
