#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace motion {

// Which study a session report is filed in: one rule for the page, which names that study, and
// for its DICOM copy, which is filed under it, so that the two always agree.

// StudyDate and StudyTime as stored ("YYYYMMDD", "HH[MM[SS[.F...]]]" or the old "HH:MM:SS") as
// text that sorts as the moments do: the date padded to eight digits, the time to twelve
// (HHMMSS and six places of the fraction), missing digits as zeros.
std::string study_moment(std::string_view study_date, std::string_view study_time);

// The recording whose study the report is filed in, of recordings whose studies are at
// `study_moments` (as study_moment gives them): the latest, the session's most recent study; of
// equal ones, the first given. 0 where there are none.
std::size_t filing_study_recording(const std::vector<std::string>& study_moments);

}  // namespace motion
