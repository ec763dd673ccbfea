// Numbers for people: the decimal places the recordings resolve, and the one rounding rule the
// summary pane and a printed page share.
#include "figures/figures_for_people.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figures/summary_file.h"

namespace motion {
namespace {

TEST(figures_for_people, decimals_are_those_of_the_finest_sensitivity_step_from_one_to_six) {
  const struct {
    std::vector<double> sensitivities;
    int decimals;
  } cases[] = {
      {{0.01}, 2},
      {{0.025}, 3},
      {{1}, 1},
      {{2.5}, 1},
      {{100}, 1},
      {{1e-9}, 6},
      {{5e-7}, 6},
      {{1e-6}, 6},
      {{0.00125}, 5},
      {{-0.05}, 2},  // a negative step resolves as finely as its magnitude
      {{}, 1},
      {{0}, 1},
      // Several files' channels: the finest of them all, wherever it stands.
      {{0.1, 0.1, 0.1, 0.001, 0.1}, 3},
      {{0.01, 0.01, 0.01, 1, 1, 1}, 2},
      {{0.01, 0.025}, 3},
      // As the Decimal Strings read: trailing zeros and an exponent form say no more.
      {{std::stod("0.0100")}, 2},
      {{std::stod("2.5E-2")}, 3},
      {{std::stod("1.0")}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.sensitivities));
    EXPECT_EQ(value_decimals(c.sensitivities), c.decimals);
  }
}

TEST(figures_for_people, decimals_of_the_chosen_files_are_the_finest_of_all_their_channels) {
  const std::vector<file_rows> files = {
      {"a.dcm", 0, 25.0, {0.1, 0.1, 1}}, {"b.dcm", 10, 25.0, {}}, {"c.dcm", 10, 25.0, {0.025}}};
  EXPECT_EQ(value_decimals(files), 3);
  EXPECT_EQ(value_decimals(std::vector<file_rows>(files.begin(), files.begin() + 2)), 1);
  EXPECT_EQ(value_decimals(std::vector<file_rows>{}), 1);
}

// The places are of the figures' unit: a step of 0.01 cm is 0.1 mm, one of 1 um 0.001 mm; a
// channel without a length keeps its own.
TEST(figures_for_people, decimals_of_lengths_are_those_of_their_steps_in_millimetres) {
  const auto file = [](std::vector<double> steps, std::vector<std::optional<std::string>> units) {
    file_rows rows{"a.dcm", 0, 25.0, std::move(steps)};
    for (const auto& unit : units) rows.channel_units.push_back({"Head-Feet", unit});
    return rows;
  };
  const struct {
    file_rows file;
    int decimals;
  } cases[] = {
      {file({0.01}, {"cm"}), 1}, {file({0.07}, {"cm"}), 1},  {file({0.001}, {"cm"}), 2},
      {file({1}, {"um"}), 3},    {file({0.5}, {"um"}), 4},   {file({0.00001}, {"m"}), 2},
      {file({0.01}, {"mm"}), 2}, {file({0.01}, {"deg"}), 2}, {file({0.01}, {std::nullopt}), 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.channel_units.front().unit.value_or("none"));
    EXPECT_EQ(value_decimals(std::vector<file_rows>{c.file}), c.decimals);
  }
}

TEST(figures_for_people, values_round_to_nearest_on_the_binary_value_with_exact_halves_away) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {7.1000000000000005, 1, "7.1"},
      {12.345678, 2, "12.35"},
      {-0.1, 2, "-0.10"},
      {1234567.0, 1, "1234567.0"},
      {2.675, 2, "2.67"},    // the double is 2.67499999999999982236431605997495353221893310546875
      {9.995, 2, "9.99"},    // the double is 9.9949999999999992184029906638897955417633056640625
      {0.0005, 3, "0.001"},  // the double is a little above 0.0005
      {9.9951, 2, "10.00"},
      // Exact halves (the double is the decimal value): away from zero, where to_chars alone
      // would round to the even neighbour.
      {0.125, 2, "0.13"},
      {-0.125, 2, "-0.13"},
      {0.0625, 3, "0.063"},
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {0.5, 0, "1"},
      {1.5, 0, "2"},
      // Nothing left but zeros has no sign.
      {-0.04, 1, "0.0"},
      {-0.0, 2, "0.00"},
      {-0.004999, 2, "0.00"},
      {-0.005, 2, "-0.01"},  // the double is a little beyond -0.005
      {3.7, -2, "4"},        // places below zero are none
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value << " with " << c.decimals);
    EXPECT_EQ(value_for_people(c.value, c.decimals), c.text);
  }
}

TEST(figures_for_people, percents_have_one_place_and_drifts_one_more_than_the_values) {
  EXPECT_EQ(percent_for_people(100.0 / 3), "33.3");
  EXPECT_EQ(percent_for_people(3.25), "3.3");  // an exact half
  EXPECT_EQ(percent_for_people(3.2), "3.2");
  EXPECT_EQ(percent_for_people(100), "100.0");
  EXPECT_EQ(percent_for_people(0), "0.0");
  EXPECT_EQ(drift_for_people(-3.25, 2), "-3.250");
  EXPECT_EQ(drift_for_people(0.625, 1), "0.63");  // an exact half
  EXPECT_EQ(drift_for_people(-0.00049, 2), "0.000");
  EXPECT_EQ(drift_for_people(1.0 / 3, 6), "0.3333333");
}

TEST(figures_for_people, each_column_of_the_summary_file_by_its_name) {
  axis_figures full;
  full.recording = "run\t1.dcm";
  full.axis = "Head-Feet";
  full.samples = 4500;
  full.reference = 2.5;
  full.min = -0.7000000000000001;
  full.max = 12;
  full.peak_to_peak = 12.7;
  full.mean = 0.1 + 0.2;
  full.sd = 1e-05;
  full.rms = 0.125;
  full.median_abs = 1e16;
  full.p95_abs = -0.0;
  full.max_abs = 123456.789;
  full.largest_step = 0.5;
  full.drift_per_min = -3.25;
  full.outside_percent = 100.0 / 3;
  axis_figures none;
  none.recording = "all";
  none.axis = "3D";

  const std::vector<std::string> columns = {
      "recording", "axis",         "samples",       "reference",
      "min",       "max",          "peak_to_peak",  "mean",
      "sd",        "rms",          "median_abs",    "p95_abs",
      "max_abs",   "largest_step", "drift_per_min", "outside_percent"};
  // The names are the summary file's own, in its order.
  std::string header;
  for (const auto& column : columns) header += (header.empty() ? "" : "\t") + column;
  ASSERT_EQ(header, summary_header);

  const std::vector<std::string> full_text = {"run\\t1.dcm",
                                              "Head-Feet",
                                              "4500",
                                              "2.50",
                                              "-0.70",
                                              "12.00",
                                              "12.70",
                                              "0.30",
                                              "0.00",
                                              "0.13",
                                              "10000000000000000.00",
                                              "0.00",
                                              "123456.79",
                                              "0.50",
                                              "-3.250",
                                              "33.3"};
  const std::vector<std::string> none_text = {"all", "3D", "0", "", "", "", "", "",
                                              "",    "",   "",  "", "", "", "", ""};
  for (std::size_t k = 0; k < columns.size(); ++k) {
    SCOPED_TRACE(columns[k]);
    EXPECT_EQ(figure_for_people(full, columns[k], 2), full_text[k]);
    EXPECT_EQ(figure_for_people(none, columns[k], 2), none_text[k]);
  }
  EXPECT_EQ(figure_for_people(full, "no such column", 2), "");
}

}  // namespace
}  // namespace motion
