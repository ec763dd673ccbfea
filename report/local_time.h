#pragma once

#include <QDateTime>
#include <string>

namespace motion {

// "2026-12-16 09:41:07 UTC+01:00": `moment` in local time with its offset from UTC, as the report
// dates what it was made and reviewed at, so that a reader anywhere knows the moment.
std::string local_time_text(const QDateTime& moment);

}  // namespace motion
