// The summary file: its header, its cells and how it is written.
#include "figures/summary_file.h"

#include <gtest/gtest.h>

#include "export/line_ending.h"
#include "files/export_error.h"
#include "tests/test_files.h"

namespace motion {
namespace {

const std::string header =
    "recording\taxis\tsamples\treference\tmin\tmax\tpeak_to_peak\tmean\tsd\trms\tmedian_abs\t"
    "p95_abs\tmax_abs\tlargest_step\tdrift_per_min\toutside_percent";

// One row has every figure set, the other leaves all but its names at the defaults, so together
// they cover each column both filled and empty.
std::vector<axis_figures> two_rows() {
  axis_figures full;
  full.recording = "/data/run 1.dcm";
  full.axis = "Head-Feet";
  full.samples = 4500;
  full.reference = 2.5;
  full.min = -0.7000000000000001;
  full.max = 12;
  full.peak_to_peak = 12.7;
  // In doubles this sum is 0.30000000000000004, and the expected line wants all those digits: a
  // writer that rounded to 0.3 would fail.
  full.mean = 0.1 + 0.2;
  full.sd = 1e-05;
  full.rms = 2.5e-07;
  full.median_abs = 1e16;
  // The sign of a negative zero has to survive, as the cell "-0.0".
  full.p95_abs = -0.0;
  full.max_abs = 123456.789;
  full.largest_step = 0.5;
  full.drift_per_min = -3.25;
  full.outside_percent = 100.0 / 3;
  axis_figures empty;  // a recording without Left-Right, with a tab and an ESC in its name
  // The hex escape ends at the dot; a letter from a to f straight after it would be read as part
  // of the escape.
  empty.recording = "odd\tname\x1b.dcm";
  empty.axis = "Left-Right";
  return {full, empty};
}

TEST(summary_file, lines_hold_every_figure_in_the_text_files_number_form_and_empty_cells) {
  // Without rows the header line is still there.
  EXPECT_EQ(summary_lines({}), std::vector<std::string>{header});
  EXPECT_EQ(summary_lines(two_rows()),
            (std::vector<std::string>{
                header,
                "/data/run 1.dcm\tHead-Feet\t4500\t2.5\t-0.7000000000000001\t12.0\t12.7\t"
                "0.30000000000000004\t1e-05\t2.5e-07\t1e+16\t-0.0\t123456.789\t0.5\t-3.25\t"
                "33.333333333333336",
                "odd\\tname\\x1B.dcm\tLeft-Right\t0\t\t\t\t\t\t\t\t\t\t\t\t\t"}));
}

TEST(summary_file, is_written_with_the_text_files_line_ends_and_replaces_an_earlier_one) {
  test::temp_folder folder;
  const auto path = folder.path("summary.tsv");
  test::write_file(path, "an earlier summary, longer than the new one ....................\n");
  write_summary_file(path, two_rows());
  std::string expected;
  // The cells are checked in the test above; building the text from summary_lines leaves this one
  // to check the line endings and that nothing of the earlier file remains.
  for (const auto& line : summary_lines(two_rows())) expected += line + std::string(line_ending);
  EXPECT_EQ(test::read_file(path), expected);
}

TEST(summary_file, that_cannot_be_created_fails_naming_the_file_and_the_reason) {
  test::temp_folder folder;
  // temp_folder creates only its own root, so this subfolder is missing and the open fails.
  const auto path = folder.path("no such folder/summary.tsv");
  try {
    write_summary_file(path, two_rows());
    // Without this, a write that threw nothing would pass the test.
    FAIL() << "no failure";
  } catch (const export_error& failure) {
    EXPECT_EQ(std::string(failure.what()), path + ": cannot create the summary file: " +
                                               test::reason(test::open_failure::no_such_folder));
  }
}

}  // namespace
}  // namespace motion
