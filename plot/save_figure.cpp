#include "plot/save_figure.h"

#include <qcustomplot.h>

#include <QFileInfo>

namespace motion {

bool save_figure(QCustomPlot& plot, const QString& path, int width, int height) {
  const QString type = QFileInfo(path).suffix().toLower();
  if (type == "png") return plot.savePng(path, width, height);
  if (type == "jpg" || type == "jpeg") return plot.saveJpg(path, width, height);
  if (type == "pdf") return plot.savePdf(path, width, height);
  return false;
}

}  // namespace motion
