#pragma once

#include <string>
#include <string_view>

namespace motion {

// Dates and times as the DICOM standard stores them, made readable. A value that is not valid in
// its value representation is given back as it is, for a reader to see what the file holds.

// DA "YYYYMMDD" as "YYYY-MM-DD".
std::string readable_date(std::string_view da);

// TM "HH[MM[SS[.F...]]]" as "HH[:MM[:SS]]": the fraction of a second is dropped.
std::string readable_time(std::string_view tm);

// DT "YYYY[MM[DD[HH[MM[SS[.F...]]]]]][&ZZXX]" as "YYYY[-MM[-DD[ HH[:MM[:SS]]]]]", the fraction of
// a second dropped, with its offset from UTC appended as " &ZZXX" where it has one.
std::string readable_date_time(std::string_view dt);

// Whether `offset` is an offset from UTC as DICOM writes them: "&ZZXX", & being + or -, from
// -1200 to +1400.
bool is_utc_offset(std::string_view offset);

}  // namespace motion
