// The one table of the figures' columns: found by name, and the page's legend made of it.
#include "figures/figure_columns.h"

#include <gtest/gtest.h>

#include <string>

namespace motion {
namespace {

TEST(figure_columns, each_column_is_found_by_its_name_in_the_summary_file_and_no_other) {
  std::string names;
  for (const figure_column& column : figure_columns) {
    const figure_column* found = figure_column_named(column.name);
    ASSERT_NE(found, nullptr) << column.name;
    EXPECT_EQ(found, &column);
    names += (names.empty() ? "" : "\t") + std::string(column.name);
  }
  EXPECT_EQ(names, summary_header);
  // Headings and labels are not names: the pane and the page find a column by its name alone.
  for (const char* other :
       {"peak to\npeak", "peak to peak", "Head-Feet", "3D", "all", "Samples", "samples ", ""})
    EXPECT_EQ(figure_column_named(other), nullptr) << other;
}

// The legend in the words the page has always had, written out here by hand for each reference.
TEST(figure_columns, the_legend_names_each_heading_with_its_words_and_the_reference_chosen) {
  const std::string before = "samples: values present. reference: ";
  const std::string after =
      "; d = value \u2212 reference. peak to peak: max \u2212 min. sd: population standard "
      "deviation of the values. rms: root mean square of d. median |d|, p95 |d|, max |d|: "
      "median, 95th percentile (interpolated) and largest |d|. largest step: largest change "
      "between consecutive samples. drift per min: least-squares slope of the values against "
      "time, per minute. outside %: share of values with |d| above the tolerance. 3D rows: the "
      "same of D = \u221A(dHF\u00B2 + dAP\u00B2 + dLR\u00B2). All recordings together: each d "
      "against its own recording's reference, no step across a join.";
  EXPECT_EQ(figures_legend(figure_reference::first_second),
            before + "median of the recording's first second of values" + after);
  EXPECT_EQ(figures_legend(figure_reference::zero),
            before + "0, the zero reference (d is the value as recorded)" + after);
}

}  // namespace
}  // namespace motion
