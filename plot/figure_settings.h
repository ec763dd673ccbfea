#pragma once

#include <cstddef>

namespace motion {

// The trace figure's fixed look: 20 by 8 inches at the screen's logical resolution, three panels
// stacked from top to bottom.
inline constexpr double figure_width_inches = 20.0;
inline constexpr double figure_height_inches = 8.0;
inline constexpr std::size_t panel_count = 3;

// A figure saved as PDF is a page of the figure's own size, in points.
inline constexpr double points_per_inch = 72.0;
inline constexpr int pdf_page_width = static_cast<int>(figure_width_inches * points_per_inch);
inline constexpr int pdf_page_height = static_cast<int>(figure_height_inches * points_per_inch);

}  // namespace motion
