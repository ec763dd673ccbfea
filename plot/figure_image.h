#pragma once

#include <string>
#include <vector>

#include "export/file_rows.h"
#include "export/motion_table.h"
#include "plot/figure_image_path.h"
#include "waveform/motion_channels.h"

namespace motion {

// The size of a figure written to an image file for a report: PNG images get this many pixels;
// PDF pages get the figure's own 20 x 8 inches (1440 x 576 points), which keeps the window's
// proportions of text to traces.
inline constexpr int figure_image_width = 2000;
inline constexpr int figure_image_height = 800;

// Draws the same three panels as the trace window, with its file markers, offscreen, and writes
// them to `image_path` (UTF-8; the type from its extension). Needs a QApplication. Throws
// export_error if the first file has fewer than three motion channels (the first of `files` names
// it in the message) or if the image cannot be written.
void write_figure_image(const motion_table& df, const std::vector<matched_channel>& chs,
                        const std::vector<file_rows>& files, const std::string& image_path);

}  // namespace motion
