// motion-export-cli --summary: its options on the command line, and the real program writing the
// summary file beside an export it leaves as it is.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/command_line.h"
#include "export/line_ending.h"
#include "files/c_file.h"
#include "files/file_path.h"
#include "tests/command_line_checks.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace motion {
namespace {

using action = command_line_request::action;
using test::cells_of;
using test::read_file;
using test::text_lines;

using test::parse;

TEST(summary_command_line, summary_and_tolerance_are_taken_in_any_order) {
  const auto plain = parse({"a.dcm", "--plot", "f.png", "--summary", "figures.tsv"});
  EXPECT_EQ(plain.what, action::export_files);
  EXPECT_EQ(plain.summary_file, "figures.tsv");
  EXPECT_EQ(plain.tolerance, default_tolerance);
  EXPECT_EQ(plain.datafiles, std::vector<std::string>{"a.dcm"});

  const struct {
    QStringList arguments;
    double tolerance;
  } cases[] = {
      {{"--tolerance", "0.5", "--summary=s.tsv", "a.dcm"}, 0.5},
      {{"--summary", "s.tsv", "--tolerance=1e-1", "a.dcm"}, 0.1},
      {{"--summary", "s.tsv", "a.dcm", "--tolerance", "5"}, 5},
  };
  for (const auto& c : cases) {
    const auto request = parse(c.arguments);
    ASSERT_EQ(request.what, action::export_files) << request.text;
    EXPECT_EQ(request.summary_file, "s.tsv");
    EXPECT_EQ(request.tolerance, c.tolerance);
  }
  // No summary unless asked for.
  EXPECT_EQ(parse({"a.dcm"}).summary_file, "");
  // The reference: the first second's unless zero is asked for.
  EXPECT_EQ(plain.reference, figure_reference::first_second);
  for (const char* reference : {"first-second", "zero"})
    EXPECT_EQ(parse({"--report", "r.pdf", "--reference", reference, "a.dcm"}).reference,
              reference_named(reference));

  const auto help = parse({"--help"});
  for (const char* name : {"--summary <PATH>", "--tolerance <T>", "--reference <R>"})
    EXPECT_NE(help.text.find(name), std::string::npos) << name;
}

TEST(summary_command_line, usage_errors_say_what_is_wrong) {
  const struct {
    QStringList arguments;
    std::string message;
  } cases[] = {
      {{"--tolerance", "1", "a.dcm"},
       "--tolerance is given without --summary, --report, --report-dicom or --file-report, and "
       "only they use it"},
      {{"a.dcm", "--summary"}, "--summary needs a path after it"},
      {{"--summary", "", "a.dcm"}, "--summary needs a path, not an empty text"},
      {{"--summary", "s.tsv", "--summary", "t.tsv", "a.dcm"}, "--summary is given more than once"},
      {{"--summary", "s.tsv", "--tolerance", "1", "--tolerance", "2", "a.dcm"},
       "--tolerance is given more than once"},
      {{"--summary", "a.txt", "a.dcm"},
       "the text file and the summary cannot both be written to \"a.txt\""},
      {{"-o", "out.txt", "--summary", "./out.txt", "a.dcm"},
       "the text file and the summary cannot both be written to \"out.txt\""},
      {{"--plot", "f.png", "--summary", "f.png", "a.dcm"},
       "the figure and the summary cannot both be written to \"f.png\""},
      {{"--reference", "zero", "a.dcm"},
       "--reference is given without --summary, --report, --report-dicom or --file-report, and "
       "only they use it"},
      {{"--summary", "s.tsv", "--reference", "median", "a.dcm"},
       "--reference needs first-second or zero, not \"median\""},
      {{"--summary", "s.tsv", "--reference", "zero", "--reference", "zero", "a.dcm"},
       "--reference is given more than once"},
  };
  for (const auto& c : cases) {
    test::expect_usage_error(c.arguments, c.message);
  }
  for (const char* tolerance :
       {"0", "-1", "-0", "inf", "nan", "1e999", "abc", "2mm", "", "1,5", " 2", "+2"}) {
    const auto request = parse({"--summary", "s.tsv", "--tolerance", tolerance, "a.dcm"});
    EXPECT_EQ(request.what, action::usage_error) << tolerance;
    EXPECT_EQ(request.text,
              "--tolerance needs a positive finite number, not \"" + std::string(tolerance) + "\"");
  }
}

// The real program, run as a script would run it.
test::program_run run_cli(const QStringList& arguments) {
  auto result = test::run_program(MOTION_EXPORT_CLI, arguments);
  // On Windows the error stream ends its lines with CR LF.
  std::erase(result.err, '\r');
  return result;
}

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

// The file's lines, each of which must end with the text file's line ending.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find(line_ending, start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a last line without its line ending: " << text.substr(start);
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + line_ending.size();
  }
  return lines;
}

const std::string header =
    "recording\taxis\tsamples\treference\tmin\tmax\tpeak_to_peak\tmean\tsd\trms\tmedian_abs\t"
    "p95_abs\tmax_abs\tlargest_step\tdrift_per_min\toutside_percent";

class summary_cli : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder_.path(name); }

  // The first recording has the three motion channels, 25 samples a second; the second lacks
  // Left-Right. The first's Left-Right, 7 then -2, has the reference 2.5 (the median of its first
  // second, both rows) and |d| 4.5 twice: figures that are exact in doubles.
  void write_two_recordings() {
    std::filesystem::create_directories(to_fs_path(path("Müller Ω")));
    auto first = test::motion_group({250, -3, 700, 30, 150, -200});
    first.channels = {{"Head-Feet", "0.01"}, {"Ant.-Post.", "0.01"}, {"Left-Right", "0.01"}};
    test::write_group(first_file(), first);
    auto second = test::motion_group({10, -250, -70, 7});
    second.channels = {{"Head-Feet", "0.01"}, {"Ant.-Post.", "0.01"}};
    test::write_group(second_file(), second);
  }
  std::string first_file() const { return path("Müller Ω/first.dcm"); }
  std::string second_file() const { return path("second.dcm"); }
  std::string text_file() const { return path("Müller Ω/first.txt"); }

  test::temp_folder folder_;
};

TEST_F(summary_cli, writes_a_row_per_recording_and_axis_then_all_and_leaves_the_text_file_as_is) {
  write_two_recordings();
  ASSERT_EQ(run_cli({"-q", q(first_file()), q(second_file())}).status, 0);
  const std::string plain_text = read_file(text_file());
  std::filesystem::remove(to_fs_path(text_file()));

  const auto run =
      run_cli({"-q", "--summary", q(path("figures.tsv")), q(first_file()), q(second_file())});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(text_file()), plain_text);

  const auto lines = lines_of(read_file(path("figures.tsv")));
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], header);
  const std::string axes[] = {"Head-Feet", "Ant.-Post.", "Left-Right", "3D"};
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto cells = cells_of(lines[i]);
    ASSERT_EQ(cells.size(), 16u) << lines[i];
    EXPECT_EQ(cells[0], i <= 4 ? first_file() : i <= 8 ? second_file() : "all") << lines[i];
    EXPECT_EQ(cells[1], axes[(i - 1) % 4]) << lines[i];
  }
  EXPECT_EQ(lines[3],
            first_file() +
                "\tLeft-Right\t2\t2.5\t-2.0\t7.0\t9.0\t2.5\t4.5\t4.5\t4.5\t4.5\t4.5\t9.0\t"
                "-13500.0\t100.0");
  // The second recording has no Left-Right and so no 3D; "all" has no reference and no drift.
  EXPECT_EQ(lines[7], second_file() + "\tLeft-Right\t0\t\t\t\t\t\t\t\t\t\t\t\t\t");
  EXPECT_EQ(lines[8], second_file() + "\t3D\t0\t\t\t\t\t\t\t\t\t\t\t\t\t");
  EXPECT_EQ(lines[11],
            "all\tLeft-Right\t2\t\t-2.0\t7.0\t9.0\t2.5\t4.5\t4.5\t4.5\t4.5\t4.5\t9.0\t\t100.0");
  const auto first_3d = cells_of(lines[4]);
  EXPECT_EQ(first_3d[2], "2");
  for (const std::size_t empty : {3, 4, 5, 6, 8, 14}) EXPECT_EQ(first_3d[empty], "") << empty;
  const auto all_head_feet = cells_of(lines[9]);
  EXPECT_EQ(all_head_feet[2], "4");
  EXPECT_EQ(all_head_feet[3], "");
  EXPECT_EQ(all_head_feet[4], "-0.7000000000000001");
  EXPECT_EQ(all_head_feet[5], "2.5");
}

// |d| of the first recording's Left-Right is 4.5 exactly: inside a tolerance of 4.5, outside one
// just below it.
TEST_F(summary_cli, the_tolerance_decides_what_is_outside_and_changes_nothing_else) {
  write_two_recordings();
  std::vector<std::vector<std::string>> rows_by_tolerance;
  for (const char* tolerance : {"4.5", "4.4999"}) {
    const auto summary = path(std::string("figures ") + tolerance + ".tsv");
    const auto run = run_cli(
        {"--summary", q(summary), "--tolerance", tolerance, q(first_file()), q(second_file())});
    ASSERT_EQ(run.status, 0) << run.err;
    rows_by_tolerance.push_back(lines_of(read_file(summary)));
  }
  ASSERT_EQ(rows_by_tolerance[0].size(), 13u);
  ASSERT_EQ(rows_by_tolerance[1].size(), 13u);
  EXPECT_EQ(cells_of(rows_by_tolerance[0][3]).back(), "0.0");
  EXPECT_EQ(cells_of(rows_by_tolerance[1][3]).back(), "100.0");
  for (std::size_t i = 0; i < 13; ++i) {
    auto at = cells_of(rows_by_tolerance[0][i]), below = cells_of(rows_by_tolerance[1][i]);
    at.pop_back();
    below.pop_back();
    EXPECT_EQ(at, below) << i;
  }
}

TEST_F(summary_cli, usage_errors_exit_with_status_2_before_anything_is_read_or_written) {
  write_two_recordings();
  for (const QStringList& arguments :
       {QStringList{"--tolerance", "3", q(first_file())},
        QStringList{"--summary", q(path("s.tsv")), "--tolerance", "0", q(first_file())},
        QStringList{"--summary", q(text_file()), q(first_file())}}) {
    const auto run = run_cli(arguments);
    EXPECT_EQ(run.status, 2) << arguments.join(' ').toStdString();
    EXPECT_TRUE(run.err.starts_with("motion-export-cli: ")) << run.err;
    EXPECT_TRUE(run.err.ends_with("Try 'motion-export-cli --help' for more information.\n"))
        << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(to_fs_path(text_file())));
  EXPECT_FALSE(std::filesystem::exists(to_fs_path(path("s.tsv"))));
}

TEST_F(summary_cli, a_chosen_file_is_never_overwritten_by_the_summary) {
  write_two_recordings();
  const std::string before = read_file(second_file());
  const auto run = run_cli({"--summary", q(second_file()), q(first_file()), q(second_file())});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "motion-export-cli: " + second_file() +
                         ": this chosen file is also where the summary would be written (" +
                         second_file() + "); nothing was written\n");
  EXPECT_EQ(read_file(second_file()), before);
  EXPECT_FALSE(std::filesystem::exists(to_fs_path(text_file())));
}

// The summary is written once the text file is complete, and before the figure is drawn. A
// summary whose folder is missing or takes no file is refused before anything is read
// (motion_export_cli_test); a name longer than the file system takes shows only when it is
// written.
TEST_F(summary_cli, a_summary_that_cannot_be_written_fails_after_the_text_file_is_complete) {
  write_two_recordings();
  const std::string unnamable = path(std::string(300, 's') + ".tsv");
  c_file tried;
  const std::error_code refused = tried.open(unnamable, c_file::mode::create);
  ASSERT_TRUE(refused) << "the file system took a name of 304 characters";
  const auto unwritable = run_cli({"--summary", q(unnamable), q(first_file())});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err, "motion-export-cli: " + unnamable +
                                ": cannot create the summary file: " + refused.message() + "\n");
  EXPECT_EQ(read_file(text_file()),
            text_lines({"Samples_per_second=25", "Head-Feet\tAnt.-Post.\tLeft-Right",
                        "2.5\t-0.03\t7.0", "0.3\t1.5\t-2.0"}));

  const auto no_figure = run_cli({"--summary", q(path("figures.tsv")), "--plot",
                                  q(path(std::string(300, 'f') + ".png")), q(first_file())});
  EXPECT_EQ(no_figure.status, 1);
  EXPECT_EQ(lines_of(read_file(path("figures.tsv"))).size(), 9u);  // header, 4 rows, 4 of all
}

// The same motion recorded in millimetres and in centimetres: Head-Feet 1, 3, 5, 3 mm, the other
// axes still. By hand: the reference is the median of all four rows (a second holds 25), 3; d is
// -2, 0, 2, 0; sd and rms sqrt(2); |d| sorted 0, 0, 2, 2 has its median 1 and its 95th
// percentile 2; the least-squares slope is 4 / 5 mm a row, 1200 a minute at 25 a second; a
// tolerance of 1.5 mm has half of the values outside. The same figures for each recording and for
// all twelve values: in centimetres the tolerance would leave every value inside.
class units_cli : public summary_cli {
 protected:
  void write(const std::string& file, const char* sensitivity, std::optional<std::string> unit,
             std::vector<std::int64_t> head_feet) {
    std::vector<std::int64_t> samples;
    for (const std::int64_t value : head_feet) samples.insert(samples.end(), {value, 0, 0});
    auto group = test::motion_group(std::move(samples));
    group.channels = {{"Head-Feet", sensitivity, unit},
                      {"Ant.-Post.", sensitivity, unit},
                      {"Left-Right", sensitivity, unit}};
    test::write_group(path(file), group);
  }

  // The summary's lines for the recordings, with tolerance 1.5; the run's text file beside.
  std::vector<std::string> summary_of(const std::vector<std::string>& files) {
    QStringList arguments = {"-q", "--summary", q(path("figures.tsv")), "--tolerance", "1.5"};
    for (const std::string& file : files) arguments << q(path(file));
    const auto run = run_cli(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    return lines_of(read_file(path("figures.tsv")));
  }

  // Each cell of a summary line after the axis, as a number; none where it is empty.
  static std::vector<std::optional<double>> numbers_of(const std::string& line) {
    std::vector<std::optional<double>> numbers;
    const auto cells = cells_of(line);
    for (std::size_t k = 2; k < cells.size(); ++k)
      numbers.push_back(cells[k].empty() ? std::nullopt : std::optional(std::stod(cells[k])));
    return numbers;
  }
};

using figures_by_hand = std::vector<std::optional<double>>;
const std::optional<double> none;
const double root_2 = std::sqrt(2.0);
// samples, reference, min, max, peak_to_peak, mean, sd, rms, median_abs, p95_abs, max_abs,
// largest_step, drift_per_min, outside_percent
const figures_by_hand head_feet = {4, 3, 1, 5, 4, 3, root_2, root_2, 1, 2, 2, 2, 1200, 50};
const figures_by_hand head_feet_of_all = {12,     none, 1, 5, 4, 3,    root_2,
                                          root_2, 1,    2, 2, 2, none, 50};
// D is |d| of Head-Feet: its mean is 1.
const figures_by_hand in_3d = {4, none, none, none, none, 1, none, root_2, 1, 2, 2, 2, none, 50};
const figures_by_hand in_3d_of_all = {12,     none, none, none, none, 1,    none,
                                      root_2, 1,    2,    2,    2,    none, 50};
const figures_by_hand still = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const figures_by_hand still_of_all = {12, none, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, none, 0};
const figures_by_hand not_pooled = {0,    none, none, none, none, none, none,
                                    none, none, none, none, none, none, none};

void expect_figures(const std::vector<std::optional<double>>& found, const figures_by_hand& wanted,
                    const std::string& line) {
  ASSERT_EQ(found.size(), wanted.size()) << line;
  for (std::size_t k = 0; k < wanted.size(); ++k) {
    ASSERT_EQ(found[k].has_value(), wanted[k].has_value()) << k << ": " << line;
    if (wanted[k]) {
      EXPECT_NEAR(*found[k], *wanted[k], 1e-9) << k << ": " << line;
    }
  }
}

TEST_F(units_cli, a_recording_in_centimetres_is_figured_in_millimetres_beside_one_in_mm) {
  write("mm.dcm", "0.01", "mm", {100, 300, 500, 300});
  write("cm.dcm", "0.01", "cm", {10, 30, 50, 30});
  write("um.dcm", "10", "um", {100, 300, 500, 300});
  const auto lines = summary_of({"mm.dcm", "cm.dcm", "um.dcm"});
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0], header);
  for (std::size_t r = 0; r < 4; ++r) {
    const bool all = r == 3;
    SCOPED_TRACE(r);
    const std::size_t first = 1 + 4 * r;
    expect_figures(numbers_of(lines[first]), all ? head_feet_of_all : head_feet, lines[first]);
    for (const std::size_t still_axis : {first + 1, first + 2})
      expect_figures(numbers_of(lines[still_axis]), all ? still_of_all : still, lines[still_axis]);
    expect_figures(numbers_of(lines[first + 3]), all ? in_3d_of_all : in_3d, lines[first + 3]);
  }
  // The text file keeps the values as recorded.
  EXPECT_EQ(
      read_file(path("mm.txt")),
      text_lines({"Samples_per_second=25", "Head-Feet\tAnt.-Post.\tLeft-Right", "1.0\t0.0\t0.0",
                  "3.0\t0.0\t0.0", "5.0\t0.0\t0.0", "3.0\t0.0\t0.0", "0.1\t0.0\t0.0",
                  "0.3\t0.0\t0.0", "0.5\t0.0\t0.0", "0.3\t0.0\t0.0", "1000.0\t0.0\t0.0",
                  "3000.0\t0.0\t0.0", "5000.0\t0.0\t0.0", "3000.0\t0.0\t0.0"}));
}

// A recording whose unit is not recorded, or is not a length, beside one in millimetres: each
// has its figures in its own values (1, 3, 5, 3 again), but nothing is pooled.
TEST_F(units_cli, recordings_whose_units_differ_are_never_pooled) {
  for (const std::optional<std::string>& unit : {std::optional<std::string>(), {"deg"}}) {
    SCOPED_TRACE(unit.value_or("none"));
    write("mm.dcm", "0.01", "mm", {100, 300, 500, 300});
    write("other.dcm", "0.01", unit, {100, 300, 500, 300});
    const auto lines = summary_of({"mm.dcm", "other.dcm"});
    ASSERT_EQ(lines.size(), 13u);
    for (const std::size_t first : {1, 5}) {
      expect_figures(numbers_of(lines[first]), head_feet, lines[first]);
      expect_figures(numbers_of(lines[first + 3]), in_3d, lines[first + 3]);
    }
    for (std::size_t all = 9; all < 13; ++all) {
      EXPECT_TRUE(lines[all].starts_with("all\t")) << lines[all];
      expect_figures(numbers_of(lines[all]), not_pooled, lines[all]);
    }
  }
}

}  // namespace
}  // namespace motion
