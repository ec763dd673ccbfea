#pragma once

#include <QString>

class QCustomPlot;

namespace motion {

// The file types the figure can be saved as, in Qt's filter syntax; the first is the default.
inline constexpr const char* figure_file_filters =
    "PNG image (*.png);;PDF document (*.pdf);;JPEG image (*.jpg *.jpeg)";

// Saves what the plot shows to `path`, as the type figure_image_type_of gives for it (.png, .pdf,
// .jpg or .jpeg, in any letter case), `width` by `height` pixels (0 for the plot's own size).
// Returns false if the type is none of these or the file cannot be written.
bool save_figure(QCustomPlot& plot, const QString& path, int width = 0, int height = 0);

}  // namespace motion
