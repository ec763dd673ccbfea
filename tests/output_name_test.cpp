// The names of the files the tool writes: the text file's, taken from the first chosen file, and
// the type a figure image is written as, taken from the name it is given.
#include "session/output_name.h"

#include <gtest/gtest.h>

#include "plot/figure_image_path.h"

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
      {"\\\\server\\waveforms\\x.dcm", "\\\\server\\waveforms\\x.txt"},
      {"\\\\?\\C:\\exports\\run.1.dcm", "\\\\?\\C:\\exports\\run.1.txt"},
      {"/data/..hidden", "/data/..hidden.txt"},
      {"/data/..x.dcm", "/data/..x.txt"},
      {"scan.dcm", "scan.txt"},
      {"/data/Müller Ω/ä.dcm", "/data/Müller Ω/ä.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(output_file_for(c.chosen), c.output) << c.chosen;
}

// One rule for the trace window's Save and for --plot; --plot draws only PNG and PDF.
TEST(figure_image_type, comes_from_the_last_components_extension_in_any_letter_case) {
  using enum figure_image_type;
  const struct {
    const char* path;
    figure_image_type type;
  } cases[] = {
      {"traces.png", png},
      {"C:\\reports\\week 12.PDF", pdf},
      {"/data/Müller Ω/f.Jpg", jpeg},
      {"f.jpeg", jpeg},
      {".png", none},  // a hidden file's name, no extension
      {"f.png.txt", none},
      {"f.bmp", none},
      {"f.pngx", none},
      {"figure", none},
      {"figure.", none},
      {"/data/run.png/figure", none},
      {"C:\\run.pdf\\figure", none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(figure_image_type_of(c.path), c.type) << c.path;
    EXPECT_EQ(is_figure_image_path(c.path), c.type == png || c.type == pdf) << c.path;
  }
}

}  // namespace
}  // namespace motion
