#pragma once

#include <QLocale>
#include <QPageSize>
#include <optional>

namespace motion {

// The session report's paper: US Letter where the user's locale prints on Letter, A4 everywhere
// else. `paper_height_mm` is the locale's own paper height where the system states one (glibc's
// LC_PAPER says 279 for Letter, 297 for A4); without it, the locale's territory decides.
QPageSize::PageSizeId report_page_size_for(std::optional<int> paper_height_mm,
                                           const QLocale& locale);

// The same for the user running the tool: on Linux from LC_PAPER (LC_ALL, LC_PAPER, LANG, in
// the order the C library takes them), on Windows from the user's locale's paper setting.
QPageSize::PageSizeId report_page_size();

}  // namespace motion
