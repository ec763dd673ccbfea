#include "session/export_run.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <sstream>
#include <system_error>

#include "files/c_file.h"
#include "files/export_error.h"
#include "files/file_path.h"
#include "session/output_name.h"
#include "tests/test_support.h"

namespace motion {
namespace {

using test::read_file;
using test::text_lines;

class export_run : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder_.path(name); }

  // Runs the export and returns its failure message, or "" when it succeeded.
  std::string run(const std::vector<std::string>& datafiles) {
    try {
      result_ = run_export(datafiles, progress_);
    } catch (const export_error& failure) {
      return failure.what();
    }
    return "";
  }

  std::vector<std::string> progress_lines() const {
    std::vector<std::string> lines;
    std::istringstream text(progress_.str());
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }

  test::temp_folder folder_;
  std::ostringstream progress_;
  export_result result_;
};

// The chosen files' rows without their channels' units (which dicom_reading_test checks).
std::vector<file_rows> without_units(std::vector<file_rows> files) {
  for (file_rows& file : files) file.channel_units.clear();
  return files;
}

TEST_F(export_run, files_are_read_in_order_into_one_text_file_beside_the_first) {
  auto a = test::motion_group({250, 3, -40, 1, 2, 3});
  a.channels = {{"Head-Feet", "0.01"}, {"Ant.-Post.", "0.1"}, {"Left-Right", "0.05"}};
  a.sampling_frequency = "25.6";  // line 1 states 25; the trace window's times use 25.6
  auto b = test::motion_group({7, 8});
  b.channels = {{"Ant.-Post.", "1"}, {"Head-Feet", "1"}};
  b.sampling_frequency = "500";  // later rates are neither written nor compared
  auto c = test::motion_group({5, 6});
  c.channels = {{"ECG", "1"}, {"Trigger", "1"}};  // no motion channel: adds nothing
  auto d = test::motion_group({9});
  d.channels = {{"Left-Right", "-1"}};
  test::write_group(path("A.dcm"), a);
  test::write_group(path("B.dcm"), b);
  test::write_group(path("C.dcm"), c);
  test::write_group(path("D.dcm"), d);
  test::write_file(path("A.txt"), "an earlier run's text\n");

  std::filesystem::create_directory(path("sub"));
  // Paths are printed and read exactly as chosen, without normalisation.
  const std::vector<std::string> chosen = {path("A.dcm"), path("sub/../B.dcm"), path("C.dcm"),
                                           path("D.dcm")};
  ASSERT_EQ(run(chosen), "");

  EXPECT_EQ(progress_lines(),
            (std::vector<std::string>{"Reading - " + chosen[0], "Reading - " + chosen[1],
                                      "Reading - " + chosen[2], "Reading - " + chosen[3]}));
  EXPECT_EQ(read_file(path("A.txt")),
            text_lines({"Samples_per_second=25", "Head-Feet\tAnt.-Post.\tLeft-Right",
                        "2.5\t0.30000000000000004\t-2.0", "0.01\t0.2\t0.15000000000000002",
                        "8.0\t7.0\t", "\t\t-9.0"}));
  EXPECT_EQ(result_.df.row_count(), 4u);
  ASSERT_EQ(result_.chs.size(), 3u);
  EXPECT_EQ(result_.chs[0].definition.sensitivity, "0.01");
  EXPECT_EQ(result_.sampling_frequency, 25.6);
  // Each chosen file, as chosen, its first row, its own rate and its motion channels'
  // sensitivities: C adds none and starts where D starts.
  EXPECT_EQ(without_units(result_.files),
            (std::vector<file_rows>{{chosen[0], 0, 25.6, {0.01, 0.1, 0.05}},
                                    {chosen[1], 2, 500.0, {1, 1}},
                                    {chosen[2], 3, 25.0, {}},
                                    {chosen[3], 3, 25.0, {-1}}}));
}

// Only the first file's rate is exported: a later file's that is missing or unusable is recorded
// as none, and the export is the same as with a good one.
TEST_F(export_run, a_later_files_rate_that_cannot_be_used_is_recorded_as_none_and_fails_nothing) {
  const std::string expected =
      text_lines({"Samples_per_second=25", "Head-Feet\tAnt.-Post.\tLeft-Right", "1.0\t2.0\t3.0",
                  "4.0\t5.0\t6.0"});
  const struct {
    const char* name;
    std::optional<std::string> rate;
  } cases[] = {{"missing", std::nullopt},
               {"empty", ""},
               {"not a number", "fast"},
               {"out of range", "1e999"},
               {"zero", "0"},
               {"negative", "-25"},
               {"NUL-padded", std::string("0\0", 2)}};
  test::write_group(path("a.dcm"), test::motion_group({1, 2, 3}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto later = test::motion_group({4, 5, 6});
    later.sampling_frequency = c.rate;
    test::write_group(path("b.dcm"), later);
    ASSERT_EQ(run({path("a.dcm"), path("b.dcm")}), "");
    EXPECT_EQ(read_file(path("a.txt")), expected);
    EXPECT_EQ(without_units(result_.files),
              (std::vector<file_rows>{{path("a.dcm"), 0, 25.0, {1, 1, 1}},
                                      {path("b.dcm"), 1, std::nullopt, {1, 1, 1}}}));
  }
}

// A label taken twice keeps the later channel's values, and so only its sensitivity: the
// other's steps are in no column.
TEST_F(export_run, a_label_taken_twice_brings_only_the_sensitivity_of_the_channel_kept) {
  auto twice = test::motion_group({1, 2, 3, 4});
  twice.channels = {
      {"Head-Feet", "0.001"}, {"Ant.-Post.", "0.1"}, {"Trigger", "0.0001"}, {"Head-Feet", "0.5"}};
  test::write_group(path("twice.dcm"), twice);
  ASSERT_EQ(run({path("twice.dcm")}), "");
  EXPECT_EQ(read_file(path("twice.txt")),
            text_lines({"Samples_per_second=25", "Head-Feet\tAnt.-Post.", "2.0\t0.2"}));
  ASSERT_EQ(result_.files.size(), 1u);
  EXPECT_EQ(result_.files[0].channel_sensitivities, (std::vector<double>{0.1, 0.5}));
}

// Work alongside the writing (the summary's figures) is handed the complete table and the
// files' stretches, and has ended when the run returns; what it throws comes out of the run only
// once the text file is complete.
TEST_F(export_run, work_alongside_the_writing_sees_the_whole_table_and_its_failure_comes_after) {
  test::write_group(path("A.dcm"), test::motion_group({1, 2, 3, 4, 5, 6}));
  test::write_group(path("B.dcm"), test::motion_group({7, 8, 9}));
  const std::vector<std::string> chosen = {path("A.dcm"), path("B.dcm")};
  std::size_t rows_seen = 0, files_seen = 0;
  const auto result =
      run_export(chosen, progress_, [&](const motion_table& table, const auto& files) {
        rows_seen = table.row_count();
        files_seen = files.size();
      });
  EXPECT_EQ(rows_seen, 3u);
  EXPECT_EQ(files_seen, 2u);
  EXPECT_EQ(result.df.row_count(), 3u);
  const std::string text = read_file(path("A.txt"));

  std::filesystem::remove(path("A.txt"));
  try {
    run_export(chosen, progress_,
               [](const motion_table&, const auto&) { throw export_error("the figures failed"); });
    FAIL() << "the work's failure was not passed on";
  } catch (const export_error& failure) {
    EXPECT_STREQ(failure.what(), "the figures failed");
  }
  EXPECT_EQ(read_file(path("A.txt")), text);
}

// Every front end takes its figures and traces from the run: a recording in centimetres is in
// millimetres there (and for the work alongside), the text file and df keep it as recorded; a run
// of millimetres alone makes no second table.
TEST_F(export_run, the_figures_table_has_lengths_in_millimetres_and_the_text_file_as_recorded) {
  auto in_mm = test::motion_group({100, 20, -5});
  in_mm.channels = {
      {"Head-Feet", "0.01", "mm"}, {"Ant.-Post.", "0.01", "mm"}, {"Left-Right", "0.01", "mm"}};
  auto in_cm = test::motion_group({100, 20, -5, 30, 0, 1});
  in_cm.channels = {
      {"Head-Feet", "0.01", "cm"}, {"Ant.-Post.", "0.01", "cm"}, {"Left-Right", "0.01", "cm"}};
  test::write_group(path("mm.dcm"), in_mm);
  test::write_group(path("cm.dcm"), in_cm);
  std::vector<double> seen_alongside;
  const auto result = run_export({path("mm.dcm"), path("cm.dcm")}, progress_,
                                 [&](const motion_table& table, const auto&) {
                                   const auto values = table.column_by_label("Head-Feet");
                                   seen_alongside.assign(values.begin(), values.end());
                                 });
  const std::vector<double> recorded = {1.0, 1.0, 0.3}, in_millimetres = {1.0, 10.0, 3.0};
  const auto as_vector = [](std::span<const double> values) {
    return std::vector<double>(values.begin(), values.end());
  };
  EXPECT_EQ(as_vector(result.df.column_by_label("Head-Feet")), recorded);
  ASSERT_TRUE(result.df_in_millimetres.has_value());
  EXPECT_EQ(as_vector(result.figures_df().column_by_label("Head-Feet")), in_millimetres);
  EXPECT_EQ(seen_alongside, in_millimetres);
  EXPECT_EQ(as_vector(result.figures_df().column_by_label("Left-Right")),
            (std::vector<double>{-0.05, -0.5, 0.1}));
  EXPECT_EQ(read_file(path("mm.txt")),
            text_lines({"Samples_per_second=25", "Head-Feet\tAnt.-Post.\tLeft-Right",
                        "1.0\t0.2\t-0.05", "1.0\t0.2\t-0.05", "0.3\t0.0\t0.01"}));

  const auto alone = run_export({path("mm.dcm")}, progress_);
  EXPECT_FALSE(alone.df_in_millimetres.has_value());
  EXPECT_EQ(&alone.figures_df(), &alone.df);
}

TEST_F(export_run, an_upper_case_extension_is_replaced_too) {
  test::write_group(path("scan.DCM"), test::motion_group({1, 2, 3}));
  ASSERT_EQ(run({path("scan.DCM")}), "");
  EXPECT_EQ(progress_lines(), std::vector<std::string>{"Reading - " + path("scan.DCM")});
  EXPECT_EQ(
      read_file(path("scan.txt")),
      text_lines({"Samples_per_second=25", "Head-Feet\tAnt.-Post.\tLeft-Right", "1.0\t2.0\t3.0"}));
}

// Where each failure leaves the text file: nothing written, empty, or the sample-rate line only.
TEST_F(export_run, a_failure_leaves_the_text_file_as_far_as_the_run_got) {
  const std::string untouched = "an earlier run's text\n";
  const std::string line_1_only = text_lines({"Samples_per_second=25"});
  auto no_rate = test::motion_group({1, 2, 3});
  no_rate.sampling_frequency = std::nullopt;
  auto no_sensitivity = test::motion_group({1, 2, 3});
  no_sensitivity.channels[1].sensitivity = std::nullopt;

  const struct {
    const char* name;
    std::vector<std::string> files;  // "good" is a readable recording
    const char* message;
    std::string text_file;  // what the text file holds afterwards
    std::size_t progress_lines;
  } cases[] = {
      {"first file not DICOM", {"junk", "good"}, "is not a DICOM file", untouched, 1},
      {"first file missing", {"absent", "good"}, "cannot be opened", untouched, 1},
      {"first file without a sampling frequency",
       {"no rate", "good"},
       "SamplingFrequency is missing",
       "",
       1},
      {"first file with a taken channel lacking its sensitivity",
       {"no sensitivity", "good"},
       "ChannelSensitivity is missing",
       line_1_only,
       1},
      {"second file not DICOM", {"good", "junk", "good"}, "is not a DICOM file", line_1_only, 2},
      {"third file with a fault",
       {"good", "good", "no sensitivity"},
       "ChannelSensitivity is missing",
       line_1_only,
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    progress_.str("");
    test::temp_folder cases_folder;
    const auto first = cases_folder.path("first.dcm");
    const auto output = cases_folder.path("first.txt");
    test::write_file(output, untouched);
    std::vector<std::string> chosen;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      const std::string kind = c.files[i];
      const auto file = i == 0 ? first : cases_folder.path("more " + std::to_string(i) + ".dcm");
      if (kind == "good") test::write_group(file, test::motion_group({1, 2, 3}));
      if (kind == "junk") test::write_file(file, "not a recording");
      if (kind == "no rate") test::write_group(file, no_rate);
      if (kind == "no sensitivity") test::write_group(file, no_sensitivity);
      chosen.push_back(file);
    }
    const std::string message = run(chosen);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(read_file(output), c.text_file);
    EXPECT_EQ(progress_lines().size(), c.progress_lines);
  }
}

TEST_F(export_run, nothing_chosen_writes_nothing) {
  EXPECT_EQ(run({}), "No file was chosen; nothing was written.");
  EXPECT_TRUE(progress_.str().empty());
  EXPECT_TRUE(std::filesystem::is_empty(path("")));
}

// The text file's place is checked before the first file is read: a wrong place costs no wait.
TEST_F(export_run, a_text_file_that_cannot_be_created_fails_before_anything_is_read) {
  test::write_group(path("a.dcm"), test::motion_group({1, 2, 3}));
  test::write_group(path("b.dcm"), test::motion_group({4, 5, 6}));
  const std::string first_input = read_file(path("a.dcm"));
  const std::string later_input = read_file(path("b.dcm"));
  std::filesystem::create_directory(path("a.txt"));
  EXPECT_EQ(run({path("a.dcm"), path("b.dcm")}),
            path("a.txt") + ": cannot create the text file: a folder has that name");
  EXPECT_TRUE(std::filesystem::is_directory(path("a.txt")));
  EXPECT_TRUE(std::filesystem::is_empty(path("a.txt")));
  EXPECT_EQ(read_file(path("a.dcm")), first_input);
  EXPECT_EQ(read_file(path("b.dcm")), later_input);
  EXPECT_TRUE(progress_lines().empty());

  // A first file that is missing is named as such, not the folder its text file would go into.
  const std::string absent = path("no such folder/a.dcm");
  EXPECT_EQ(run({absent}),
            absent + ": cannot be opened: " + test::reason(test::open_failure::no_such_folder));
  EXPECT_EQ(progress_lines(), std::vector<std::string>{"Reading - " + absent});
}

// Linux's /sys takes no new file from anyone, root included.
TEST_F(export_run, a_text_file_in_a_folder_that_takes_no_file_fails_before_anything_is_read) {
#ifndef __linux__
  GTEST_SKIP() << "Linux only: it needs a folder that refuses new files to every account, which "
                  "/sys is there; Windows has none that Wine enforces";
#else
  if (!std::filesystem::is_directory("/sys")) GTEST_SKIP() << "no /sys on this system";
  test::write_group(path("a.dcm"), test::motion_group({1, 2, 3}));
  const std::string target = "/sys/motion-export-test.txt";
  c_file tried;
  const std::error_code refused = tried.open(target, c_file::mode::create);
  ASSERT_TRUE(refused) << "/sys took a new file";
  std::string message;
  try {
    run_export({path("a.dcm")}, target, progress_);
  } catch (const export_error& failure) {
    message = failure.what();
  }
  EXPECT_EQ(message, target +
                         ": cannot create the text file: no file can be created in the folder "
                         "\"/sys\" (" +
                         refused.message() + ")");
  EXPECT_TRUE(progress_lines().empty());
#endif
}

// The desktop tool writes the text file beside the first chosen file: in a folder that takes no
// file, the message says where the user can go instead.
TEST_F(export_run, a_text_file_beside_a_recording_in_a_read_only_folder_says_what_to_do) {
  if (const std::string why = test::read_only_folder_untestable(); !why.empty())
    GTEST_SKIP() << why;
  const std::string locked = path("read-only");
  std::filesystem::create_directory(locked);
  test::write_group(path("read-only/a.dcm"), test::motion_group({1, 2, 3}));
  std::filesystem::permissions(
      locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const std::string message = run({path("read-only/a.dcm")});
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  EXPECT_EQ(message, path("read-only/a.txt") +
                         ": cannot create the text file: no file can be created in the folder \"" +
                         locked + "\" (" + test::reason(std::errc::permission_denied) +
                         "); it goes beside the first chosen file, so copy the recordings into a "
                         "folder you can write to (or use motion-export-cli -o PATH)");
  EXPECT_TRUE(progress_lines().empty());
  EXPECT_FALSE(std::filesystem::exists(path("read-only/a.txt")));
}

// A spreadsheet that shows the text file keeps it open and lets no one else write it: the run
// stops with the system's reason, and neither the file nor the recordings change.
TEST_F(export_run, a_text_file_that_another_program_holds_open_is_left_alone) {
#ifndef _WIN32
  GTEST_SKIP() << "Windows only: POSIX systems do not let a program keep others from a file";
#else
  test::write_group(path("a.dcm"), test::motion_group({1, 2, 3}));
  const std::string input = read_file(path("a.dcm"));
  test::write_file(path("a.txt"), "the last export, still shown\r\n");
  const HANDLE held = CreateFileW(to_fs_path(path("a.txt")).c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string message = run({path("a.dcm")});
  CloseHandle(held);

  EXPECT_EQ(message, path("a.txt") + ": cannot create the text file: " +
                         test::reason(test::open_failure::held_open));
  EXPECT_EQ(read_file(path("a.txt")), "the last export, still shown\r\n");
  EXPECT_EQ(read_file(path("a.dcm")), input);
#endif
}

// Paths as users have them: spaces, letters beyond ASCII, names near the file system's limit of
// 255 bytes in folders nested far beyond 260 characters, later files in other folders than the
// first. The text file lies beside the first file, whatever folders the others are in.
TEST_F(export_run, paths_as_users_have_them) {
  std::string long_folder;
  for (int level = 0; level < 8; ++level)
    long_folder += "Ordner " + std::to_string(level) + " " + std::string(180, 'o') + "/";
  // 247 bytes before the extension: ".dcm" and ".txt" make 251.
  const std::string long_stem = "Aufnahme " + std::string(238, 'x');
  const struct {
    const char* name;
    std::vector<std::string> chosen;  // relative to the test's folder
    std::string text_file;
  } cases[] = {
      {"spaces and non-ASCII letters, later files in other folders",
       {"Müller Ω/Aufnahme 1 (Kopf).dcm", "andere Mappe/β 2.dcm", "3.dcm"},
       "Müller Ω/Aufnahme 1 (Kopf).txt"},
      {"a very long path first",
       {long_folder + long_stem + ".dcm", "Müller Ω/Aufnahme 1 (Kopf).dcm"},
       long_folder + long_stem + ".txt"},
  };
  const std::vector<std::string> rows = {"1.0\t2.0\t3.0", "4.0\t5.0\t6.0", "7.0\t8.0\t9.0"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> chosen;
    std::vector<std::string> progress;
    std::vector<std::string> text = {"Samples_per_second=25", "Head-Feet\tAnt.-Post.\tLeft-Right"};
    for (std::size_t i = 0; i < c.chosen.size(); ++i) {
      const auto file = path(c.chosen[i]);
      std::filesystem::create_directories(to_fs_path(file).parent_path());
      const auto n = static_cast<std::int64_t>(3 * i);
      test::write_group(file, test::motion_group({n + 1, n + 2, n + 3}));
      chosen.push_back(file);
      progress.push_back("Reading - " + file);
      text.push_back(rows[i]);
    }
    progress_.str("");
    ASSERT_EQ(run(chosen), "");
    EXPECT_EQ(progress_lines(), progress);
    EXPECT_EQ(read_file(path(c.text_file)), text_lines(text));
    for (std::size_t i = 1; i < chosen.size(); ++i)
      EXPECT_FALSE(std::filesystem::exists(to_fs_path(output_file_for(chosen[i]))));
    std::filesystem::remove_all(to_fs_path(path(c.text_file)));
  }
}

// A chosen file that is also the text file would be emptied or overwritten: refused up front.
TEST_F(export_run,
       a_chosen_file_that_would_be_the_text_file_is_refused_before_anything_is_written) {
  test::write_group(path("a.txt"), test::motion_group({1, 2, 3}));
  const std::string first_input = read_file(path("a.txt"));
  EXPECT_NE(run({path("a.txt")}).find("is also where the text file would be written"),
            std::string::npos);
  EXPECT_EQ(read_file(path("a.txt")), first_input);

  test::write_group(path("b.dcm"), test::motion_group({1, 2, 3}));
  test::write_group(path("b.txt"), test::motion_group({4, 5, 6}));
  const std::string later_input = read_file(path("b.txt"));
  EXPECT_NE(run({path("b.dcm"), path("b.txt")}).find(path("b.txt") + ": this chosen file is also"),
            std::string::npos);
  EXPECT_EQ(read_file(path("b.txt")), later_input);

  // The same file by another spelling of its path.
  EXPECT_NE(run({path("b.dcm"), path("./b.txt")}).find("is also where"), std::string::npos);
  EXPECT_EQ(read_file(path("b.txt")), later_input);
  EXPECT_TRUE(progress_.str().empty());
}

}  // namespace
}  // namespace motion
