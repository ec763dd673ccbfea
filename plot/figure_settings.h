#pragma once

#include <cstddef>

namespace motion {

// The trace figure's fixed look: 20 by 8 inches at the screen's logical resolution, three panels
// stacked from top to bottom.
inline constexpr double figure_width_inches = 20.0;
inline constexpr double figure_height_inches = 8.0;
inline constexpr std::size_t panel_count = 3;

}  // namespace motion
