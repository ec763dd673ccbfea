/*
 * Writes the plot to an image file with the QCustomPlot writer for the path's type; a path of no
 * known type returns false and writes nothing.
 */
#include "plot/save_figure.h"

#include <qcustomplot.h>

#include "plot/figure_image_path.h"

namespace motion {

bool save_figure(QCustomPlot& plot, const QString& path, int width, int height) {
  switch (figure_image_type_of(path.toStdString())) {
    case figure_image_type::png:
      return plot.savePng(path, width, height);
    case figure_image_type::pdf:
      return plot.savePdf(path, width, height);
    case figure_image_type::jpeg:
      return plot.saveJpg(path, width, height);
    case figure_image_type::none:
      break;
  }
  return false;
}

}  // namespace motion
