#include "export/motion_text_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "export/number_format.h"
#include "files/export_error.h"
#include "tests/test_files.h"

namespace motion {
namespace {

using test::read_file;
using test::text_lines;

TEST(motion_text_file, first_line_holds_every_digit_of_the_rates_integer_part) {
  const struct {
    double rate;
    const char* line;
  } cases[] = {
      {25, "Samples_per_second=25"},
      {250.0, "Samples_per_second=250"},
      {12.5, "Samples_per_second=12"},
      {0.75, "Samples_per_second=0"},
      {-0.5, "Samples_per_second=0"},
      {-3.9, "Samples_per_second=-3"},
      {1e20, "Samples_per_second=100000000000000000000"},
      {123456789012345678.0, "Samples_per_second=123456789012345680"},
  };
  for (const auto& c : cases) EXPECT_EQ(sample_rate_line(c.rate), c.line) << c.rate;
  // 2^100 exactly, not a rounded 1.2676506002282294e+30.
  EXPECT_EQ(sample_rate_line(std::ldexp(1.0, 100)),
            "Samples_per_second=1267650600228229401496703205376");
}

TEST(motion_text_file, writes_line_one_then_the_table_with_empty_fields_for_gaps) {
  test::temp_folder folder;
  const auto path = folder.path("out.txt");
  test::write_file(path, "an earlier run's content that is much longer than the new one\n");

  start_text_file(path, [] { return 25.0; });
  EXPECT_EQ(read_file(path), text_lines({"Samples_per_second=25"}));

  auto df = motion_table::build({{"Head-Feet", {2.5, 0.30000000000000004}},
                                 {"Ant.-Post.", {-0.0, 1e-05}},
                                 {"Left-Right", {100.0, -2.0}}});
  df.append(motion_table::build({{"Head-Feet", {1.0}}, {"Ant.-Post.", {2.0}}}));
  df.append(motion_table::build({{"Trigger", {3.0}}}));
  append_text_table(path, df);

  EXPECT_EQ(read_file(path),
            text_lines({"Samples_per_second=25", "Head-Feet\tAnt.-Post.\tLeft-Right\tTrigger",
                        "2.5\t-0.0\t100.0\t", "0.30000000000000004\t1e-05\t-2.0\t", "1.0\t2.0\t\t",
                        "\t\t\t3.0"}));
}

TEST(motion_text_file, tables_without_rows_or_columns) {
  test::temp_folder folder;
  const auto path = folder.path("out.txt");

  start_text_file(path, [] { return 12.5; });
  append_text_table(path, motion_table::build({{"Head-Feet", {}}, {"Left-Right", {}}}));
  EXPECT_EQ(read_file(path), text_lines({"Samples_per_second=12", "Head-Feet\tLeft-Right"}));

  start_text_file(path, [] { return 12.5; });
  append_text_table(path, motion_table{});
  EXPECT_EQ(read_file(path), text_lines({"Samples_per_second=12", ""}));
}

TEST(motion_text_file, a_rate_that_cannot_be_had_leaves_the_file_empty) {
  test::temp_folder folder;
  const auto path = folder.path("out.txt");
  test::write_file(path, "old content\n");
  EXPECT_THROW(start_text_file(path, []() -> double { throw export_error("no rate"); }),
               export_error);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(read_file(path), "");
}

// The failure's message, or "" if `write` succeeded.
template <typename Write>
std::string failure_of(Write write) {
  try {
    write();
  } catch (const export_error& failure) {
    return failure.what();
  }
  return "";
}

using test::reason;

TEST(motion_text_file, a_file_that_cannot_be_created_is_a_failure_naming_it_and_why) {
  test::temp_folder folder;
  const auto path = folder.path("taken.txt");
  std::filesystem::create_directory(path);  // a folder stands where the file should go
  bool asked_for_rate = false;
  const std::string created = failure_of([&] {
    start_text_file(path, [&] {
      asked_for_rate = true;
      return 25.0;
    });
  });
  const std::string appended = failure_of([&] { append_text_table(path, motion_table{}); });
  EXPECT_FALSE(asked_for_rate);
  EXPECT_EQ(created, path + ": cannot create the text file: " +
                         reason(test::open_failure::folder_in_the_way));
  EXPECT_EQ(appended, path + ": cannot open the text file for appending: " +
                          reason(test::open_failure::folder_in_the_way));
  const auto nowhere = folder.path("no such folder/out.txt");
  EXPECT_EQ(
      failure_of([&] { start_text_file(nowhere, [] { return 25.0; }); }),
      nowhere + ": cannot create the text file: " + reason(test::open_failure::no_such_folder));
}

// A text file that cannot be made is the program's output failing, not its input: kind output.
TEST(motion_text_file, a_file_that_cannot_be_written_is_an_output_failure) {
  test::temp_folder folder;
  const auto path = folder.path("taken.txt");
  std::filesystem::create_directory(path);  // a folder stands where the file should go
  const auto kind_of = [](const std::function<void()>& write) -> std::optional<error_kind> {
    try {
      write();
    } catch (const export_error& failure) {
      return failure.kind();
    }
    return std::nullopt;
  };
  EXPECT_EQ(kind_of([&] { start_text_file(path, [] { return 25.0; }); }), error_kind::output);
  EXPECT_EQ(kind_of([&] { append_text_table(path, motion_table{}); }), error_kind::output);
}

#ifdef __linux__
// Linux's /dev/full takes every file operation but a write, which fails as a full disk does:
// line 1 fails when the file is closed and its buffer written, a table's block when it is written
// (while the worker threads format the blocks after it).
TEST(motion_text_file, a_full_disk_is_a_failure_naming_the_file_and_why) {
  const std::string full = "/dev/full";
  const std::string no_space =
      full + ": cannot write the text file: " + reason(std::errc::no_space_on_device);
  EXPECT_EQ(failure_of([&] { start_text_file(full, [] { return 25.0; }); }), no_space);
  const std::vector<double> values(500'000, 0.25);
  EXPECT_EQ(failure_of([&] {
              append_text_table(
                  full, motion_table::build({{"Head-Feet", values}, {"Left-Right", values}}));
            }),
            no_space);
}
#endif

// Rows are formatted in blocks, several blocks at once on several cores; a table of many blocks
// (and a last round with fewer blocks than cores) must come out whole and in row order.
TEST(motion_text_file, large_tables_are_written_whole_and_in_order) {
  test::temp_folder folder;
  const auto path = folder.path("big.txt");
  std::vector<double> values(300001);
  std::vector<double> gappy(values.size());
  std::string expected_rows;
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<double>(i) * 0.25;
    gappy[i] = i % 7 == 0 ? missing_value : -static_cast<double>(i);
    expected_rows += format_number(values[i]) + '\t' +
                     (i % 7 == 0 ? std::string() : format_number(gappy[i])) +
                     std::string(line_ending);
  }
  start_text_file(path, [] { return 25.0; });
  append_text_table(path, motion_table::build({{"Head-Feet", values}, {"Left-Right", gappy}}));
  EXPECT_EQ(read_file(path),
            text_lines({"Samples_per_second=25", "Head-Feet\tLeft-Right"}) + expected_rows);
}

}  // namespace
}  // namespace motion
