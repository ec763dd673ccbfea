/*
 * Checks how a motion_table is built, extended by other tables and cut down to a range of rows.
 * Each test makes small tables from labels and values, then compares label order, row counts and
 * cells. Cells are compared as text, so a missing value matches another missing value however
 * missing_value itself compares, and a mismatch prints readably.
 */
#include "export/motion_table.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace motion {
namespace {

constexpr double gap = missing_value;

// A column's values with missing values spelled out, for comparison.
std::vector<std::string> spelled(std::span<const double> values) {
  std::vector<std::string> text;
  // std::to_string keeps six decimals (3 becomes "3.000000"), so values that differ only beyond
  // those would compare equal; the whole numbers used here are unaffected.
  for (double v : values) text.push_back(is_missing(v) ? "-" : std::to_string(v));
  return text;
}

std::vector<std::string> labels(const motion_table& table) {
  std::vector<std::string> names;
  for (const auto& column : table.columns()) names.push_back(column.label);
  return names;
}

TEST(motion_table, build_keeps_column_order_and_refuses_inconsistent_columns) {
  const auto table = motion_table::build({{"Left-Right", {1, 2}}, {"Head-Feet", {3, 4}}});
  EXPECT_EQ(labels(table), (std::vector<std::string>{"Left-Right", "Head-Feet"}));
  EXPECT_EQ(table.row_count(), 2u);
  EXPECT_EQ(spelled(table.column_by_label("Head-Feet")), spelled(std::vector<double>{3, 4}));
  EXPECT_THROW(table.column_by_label("Ant.-Post."), std::out_of_range);

  EXPECT_THROW(motion_table::build({{"A", {1}}, {"A", {2}}}), std::invalid_argument);
  // The labels differ here, so only the unequal lengths, 1 and 2, can cause the refusal.
  EXPECT_THROW(motion_table::build({{"A", {1}}, {"B", {2, 3}}}), std::invalid_argument);
  EXPECT_EQ(motion_table::build({}).row_count(), 0u);
}

TEST(motion_table, append_matches_columns_by_label_and_fills_gaps) {
  auto df = motion_table::build({{"Head-Feet", {1, 2}}, {"Ant.-Post.", {3, 4}}});
  // Other order, one shared label, one new label.
  df.append(motion_table::build({{"Left-Right", {5}}, {"Head-Feet", {6}}}));
  // Only an old label.
  df.append(motion_table::build({{"Ant.-Post.", {7}}}));

  EXPECT_EQ(labels(df), (std::vector<std::string>{"Head-Feet", "Ant.-Post.", "Left-Right"}));
  ASSERT_EQ(df.row_count(), 4u);
  // Rows 0 and 1 are the original ones, row 2 comes from the first append and row 3 from the
  // second, which has no "Head-Feet" and so leaves a gap.
  EXPECT_EQ(spelled(df.column_by_label("Head-Feet")), spelled(std::vector<double>{1, 2, 6, gap}));
  EXPECT_EQ(spelled(df.column_by_label("Ant.-Post.")), spelled(std::vector<double>{3, 4, gap, 7}));
  // A label that first arrives with row 2 needs gaps filled in backwards for rows 0 and 1, as well
  // as forwards for row 3.
  EXPECT_EQ(spelled(df.column_by_label("Left-Right")),
            spelled(std::vector<double>{gap, gap, 5, gap}));
}

TEST(motion_table, append_of_or_to_an_empty_table) {
  motion_table df;
  df.append(motion_table::build({{"Left-Right", {1, 2}}}));
  EXPECT_EQ(labels(df), std::vector<std::string>{"Left-Right"});
  EXPECT_EQ(df.row_count(), 2u);

  df.append(motion_table{});
  EXPECT_EQ(df.row_count(), 2u);
  EXPECT_EQ(df.columns().size(), 1u);

  // New labels keep the order they have in the appended table.
  df.append(motion_table::build({{"B", {}}, {"A", {}}}));
  EXPECT_EQ(labels(df), (std::vector<std::string>{"Left-Right", "B", "A"}));
  // The appended columns hold no rows, yet they must be padded to the two existing rows to keep
  // all columns equally long.
  EXPECT_EQ(spelled(df.column_by_label("A")), spelled(std::vector<double>{gap, gap}));
}

TEST(motion_table, rows_of_keeps_every_column_and_only_the_rows_asked_for) {
  const auto df = motion_table::build({{"Head-Feet", {1, 2, 3, 4, 5}},
                                       {"Ant.-Post.", {gap, gap, gap, 9, 10}},
                                       {"X", {6, 7, 8, gap, gap}}});
  // `first` is included and `end` is not: 1 to 3 takes rows 1 and 2, so "Head-Feet" gives 2 and 3.
  // With 2 to 2 no rows remain, but the labels do.
  const struct {
    std::size_t first, end;
    std::vector<double> head_feet, ant_post, x;
  } cases[] = {
      {0, 5, {1, 2, 3, 4, 5}, {gap, gap, gap, 9, 10}, {6, 7, 8, gap, gap}},
      {1, 3, {2, 3}, {gap, gap}, {7, 8}},  // a column without a value there stays
      {4, 5, {5}, {10}, {gap}},
      {2, 2, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " to " + std::to_string(c.end));
    const auto rows = rows_of(df, c.first, c.end);
    EXPECT_EQ(labels(rows), labels(df));
    EXPECT_EQ(rows.row_count(), c.end - c.first);
    EXPECT_EQ(spelled(rows.column_by_label("Head-Feet")), spelled(c.head_feet));
    EXPECT_EQ(spelled(rows.column_by_label("Ant.-Post.")), spelled(c.ant_post));
    EXPECT_EQ(spelled(rows.column_by_label("X")), spelled(c.x));
  }
  // Row 3 exists, but an end of 6 exceeds the 5 rows; the range is refused, not shortened.
  EXPECT_THROW(rows_of(df, 3, 6), std::out_of_range);
  // Both bounds lie inside the table, so this covers the reversed order alone; an unsigned 2 - 3
  // would wrap to a huge row count.
  EXPECT_THROW(rows_of(df, 3, 2), std::out_of_range);
}

}  // namespace
}  // namespace motion
