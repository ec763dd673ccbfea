#include "trace_test_support.h"

#include <QColor>
#include <sstream>

namespace motion::test {

export_result export_groups(const temp_folder& folder, std::vector<writer::group_spec> groups) {
  std::vector<std::string> files;
  for (std::size_t k = 0; k < groups.size(); ++k) {
    files.push_back(folder.path("recording_" + std::to_string(k) + ".dcm"));
    write_group(files.back(), std::move(groups[k]));
  }
  std::ostringstream progress;
  return run_export(files, progress);
}

writer::group_spec group_of(std::vector<writer::channel_spec> channels,
                            std::vector<std::int64_t> samples) {
  writer::group_spec group;
  group.channels = std::move(channels);
  group.samples = std::move(samples);
  return group;
}

int trace_pixels(const QImage& image, const QRect& region) {
  int count = 0;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.blue() > 150 && c.red() < 200 && c.blue() - c.red() > 60) ++count;
    }
  }
  return count;
}

}  // namespace motion::test
