#include "plot/figure_image.h"

#include <qcustomplot.h>

#include <QFile>
#include <QString>

#include "files/export_error.h"
#include "plot/figure_settings.h"
#include "plot/save_figure.h"
#include "plot/trace_figure.h"

namespace motion {

void write_figure_image(const motion_table& df, const std::vector<matched_channel>& chs,
                        const std::vector<file_rows>& files, const std::string& image_path) {
  require_three_motion_channels(chs, files.empty() ? std::string() : files.front().path);
  if (!is_figure_image_path(image_path))
    throw export_error(image_path + ": a figure can only be written as a .png or .pdf file");

  const bool pdf = figure_image_type_of(image_path) == figure_image_type::pdf;
  const int width = pdf ? pdf_page_width : figure_image_width;
  const int height = pdf ? pdf_page_height : figure_image_height;

  QCustomPlot plot;
  plot.resize(width, height);
  build_trace_figure(plot, df, chs, files);
  // QCustomPlot says only whether the figure was saved; the file opened first, without emptying
  // it, gives the system's reason where it cannot be.
  const QString path = QString::fromStdString(image_path);
  QFile file(path);
  const bool was_there = file.exists();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
    throw export_error(image_path + ": the figure could not be written there: " +
                       file.errorString().toStdString());
  file.close();
  if (!save_figure(plot, path, width, height)) {
    // No empty file is left where there was none.
    if (!was_there) file.remove();
    throw export_error(image_path + ": the figure could not be written there");
  }
}

}  // namespace motion
