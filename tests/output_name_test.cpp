#include "app/output_name.h"

#include <gtest/gtest.h>

namespace motion {
namespace {

TEST(output_name, replaces_the_last_components_extension_with_txt) {
  const struct {
    const char* chosen;
    const char* output;
  } cases[] = {
      {"C:/exports/run.1.dcm", "C:/exports/run.1.txt"},
      {"C:/exports/scan", "C:/exports/scan.txt"},
      {"C:/ex.ports/file", "C:/ex.ports/file.txt"},
      {"C:/exports/.dcm", "C:/exports/.dcm.txt"},
      {"C:/exports/a.", "C:/exports/a.txt"},
      {"C:/exports/scan.DCM", "C:/exports/scan.txt"},
      {"C:\\ex.ports\\file", "C:\\ex.ports\\file.txt"},
      {"C:\\exports\\run.dcm", "C:\\exports\\run.txt"},
      {"//server/waveforms/a.b\\c", "//server/waveforms/a.b\\c.txt"},
      {"/data/..hidden", "/data/..hidden.txt"},
      {"/data/..x.dcm", "/data/..x.txt"},
      {"scan.dcm", "scan.txt"},
      {"/data/Müller Ω/ä.dcm", "/data/Müller Ω/ä.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(output_file_for(c.chosen), c.output) << c.chosen;
}

}  // namespace
}  // namespace motion
