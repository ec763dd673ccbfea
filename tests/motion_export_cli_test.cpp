// motion-export-cli: what its command line asks for, and the real program run on recordings.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <filesystem>
#include <functional>
#include <set>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "app/command_line.h"
#include "files/c_file.h"
#include "files/file_path.h"
#include "tests/command_line_checks.h"
#include "tests/program_run.h"
#include "tests/trace_test_support.h"

namespace motion {
namespace {

using action = command_line_request::action;
using test::read_file;
using test::text_lines;

using test::parse;

TEST(command_line, files_and_options_are_taken_in_any_order) {
  const auto plain = parse({"b.dcm", "a.dcm"});
  EXPECT_EQ(plain.what, action::export_files);
  EXPECT_EQ(plain.datafiles, (std::vector<std::string>{"b.dcm", "a.dcm"}));
  EXPECT_EQ(plain.output_file, "");
  EXPECT_EQ(plain.figure_file, "");
  EXPECT_FALSE(plain.quiet);

  const auto all = parse({"-q", "a.dcm", "--output=out put.txt", "Müller Ω.dcm", "--plot",
                          "figure.PDF", "--", "-dash.dcm"});
  EXPECT_EQ(all.what, action::export_files);
  EXPECT_EQ(all.datafiles, (std::vector<std::string>{"a.dcm", "Müller Ω.dcm", "-dash.dcm"}));
  EXPECT_EQ(all.output_file, "out put.txt");
  EXPECT_EQ(all.figure_file, "figure.PDF");
  EXPECT_TRUE(all.quiet);

  const auto short_forms = parse({"-o", "t.txt", "--quiet", "a.dcm"});
  EXPECT_EQ(short_forms.output_file, "t.txt");
  EXPECT_TRUE(short_forms.quiet);
}

TEST(command_line, help_and_version_name_the_program_and_its_options) {
  for (const char* option : {"-h", "--help"}) {
    const auto help = parse({option, "a.dcm"});
    ASSERT_EQ(help.what, action::show_help);
    EXPECT_TRUE(help.text.starts_with("Usage: motion-export-cli [options] FILE...\n")) << help.text;
    for (const char* name :
         {"-o, --output <PATH>", "--plot <PATH>", "-q, --quiet", "-h, --help", "--version", "FILE"})
      EXPECT_NE(help.text.find(name), std::string::npos) << name;
  }
  const auto version = parse({"--version"});
  EXPECT_EQ(version.what, action::show_version);
  EXPECT_EQ(version.text, "motion-export-cli " MOTION_EXPORT_VERSION);
}

TEST(command_line, usage_errors_say_what_is_wrong) {
  const struct {
    QStringList arguments;
    std::string message;
  } cases[] = {
      {{}, "no FILE given"},
      {{"-q"}, "no FILE given"},
      // Options named as typed, in words of our own rather than Qt's.
      {{"--bogus", "a.dcm"}, "--bogus is not an option"},
      {{"a.dcm", "--bogus=3"}, "--bogus is not an option"},
      {{"-x", "a.dcm"}, "-x is not an option"},
      {{"-qx", "a.dcm"}, "-x (in \"-qx\") is not an option"},
      {{"-o", "--bogus", "--also-bogus", "a.dcm"}, "--also-bogus is not an option"},
      {{"-o--bogus", "-y", "a.dcm"}, "-y is not an option"},
      {{"a.dcm", "-o"}, "-o needs a path after it"},
      {{"a.dcm", "--plot"}, "--plot needs a path after it"},
      {{"--summary", "s.tsv", "a.dcm", "--tolerance"}, "--tolerance needs a number after it"},
      {{"--quiet=yes", "a.dcm"}, "--quiet takes no value"},
      {{"-q", "-q", "a.dcm"}, "--quiet is given more than once"},
      {{"--quiet", "a.dcm", "-q"}, "--quiet is given more than once"},
      {{"-qq", "a.dcm"}, "--quiet is given more than once"},
      {{"--plot", "figure.jpg", "a.dcm"},
       "--plot needs a path ending in .png or .pdf, not \"figure.jpg\""},
      {{"--plot", "figure", "a.dcm"}, "--plot needs a path ending in .png or .pdf, not \"figure\""},
      {{"-o", "x.txt", "--output", "y.txt", "a.dcm"}, "--output is given more than once"},
      {{"--plot", "x.png", "--plot", "y.png", "a.dcm"}, "--plot is given more than once"},
      {{"-o", "", "a.dcm"}, "--output needs a path, not an empty text"},
      {{"-o", "f.png", "--plot", "./f.png", "a.dcm"},
       "the text file and the figure cannot both be written to \"f.png\""},
#ifdef _WIN32
      // Windows' file names are case-blind: Fig.PNG and fig.png are one file there.
      {{"-o", "Fig.PNG", "--plot", "fig.png", "a.dcm"},
       "the text file and the figure cannot both be written to \"Fig.PNG\""},
#endif
  };
  for (const auto& c : cases) {
    test::expect_usage_error(c.arguments, c.message);
  }
}

TEST(command_line, a_folder_given_for_a_file_is_a_usage_error) {
  test::temp_folder folder;
  const std::string taken = folder.path("taken.png");
  std::filesystem::create_directory(to_fs_path(taken));
  const struct {
    const char* typed;
    std::string named;
  } options[] = {{"-o", "--output"},       {"--output", "--output"},
                 {"--plot", "--plot"},     {"--summary", "--summary"},
                 {"--report", "--report"}, {"--report-dicom", "--report-dicom"}};
  for (const auto& option : options) {
    const auto request = parse({option.typed, QString::fromStdString(taken), "a.dcm"});
    EXPECT_EQ(request.what, action::usage_error) << option.typed;
    EXPECT_EQ(request.text,
              option.named + " needs a file's path, and \"" + taken + "\" is a folder");
  }
}

// What the program wrote to a console stream, with "\n" ending its lines: on Windows the standard
// streams are in text mode and end them with "\r\n" (the Windows package's test checks that).
std::string console_text(std::string text) {
#ifdef _WIN32
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
  text = std::move(lines);
#endif
  return text;
}

// How the program's standard output is set up before it starts: QProcess's pipe when empty.
using output_setup = std::function<void(QProcess&)>;

// The real program, run as a script would run it.
test::program_run run_cli(const QStringList& arguments, const QString& program = MOTION_EXPORT_CLI,
                          const output_setup& setup_output = {}) {
  auto result = test::run_program(program, arguments, {.setup = setup_output});
  result.out = console_text(std::move(result.out));
  result.err = console_text(std::move(result.err));
  return result;
}

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

// What follows a usage error's message: every form of the command line, then where to read on.
const std::string usage_lines =
    "Usage: motion-export-cli [options] FILE...\n"
    "       motion-export-cli [options] --archive NAME --patient ID [--list]\n"
    "       motion-export-cli [--archives PATH] --archives-check NAME\n"
    "Try 'motion-export-cli --help' for more information.\n";

class motion_export_cli : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder_.path(name); }

  // The first recording has the three motion channels; the second lacks Left-Right, so its rows
  // end with an empty field.
  void write_two_recordings() {
    std::filesystem::create_directories(to_fs_path(path("Müller Ω")));
    auto first = test::motion_group({250, -3, 700, 30, 150, -200});
    first.channels = {{"Head-Feet", "0.01"}, {"Ant.-Post.", "0.01"}, {"Left-Right", "0.01"}};
    test::write_group(path("Müller Ω/first.dcm"), first);
    auto second = test::motion_group({10, -250, -70, 7});
    second.channels = {{"Head-Feet", "0.01"}, {"Ant.-Post.", "0.01"}};
    test::write_group(path("second.dcm"), second);
  }
  std::string expected_text() const {
    return text_lines({"Samples_per_second=25", "Head-Feet\tAnt.-Post.\tLeft-Right",
                       "2.5\t-0.03\t7.0", "0.3\t1.5\t-2.0", "0.1\t-2.5\t",
                       "-0.7000000000000001\t0.07\t"});
  }

  test::temp_folder folder_;
};

TEST_F(motion_export_cli, exports_like_the_desktop_tool_with_progress_lines_and_exit_status_0) {
  write_two_recordings();
  const auto run = run_cli({q(path("Müller Ω/first.dcm")), q(path("second.dcm"))});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "Reading - " + path("Müller Ω/first.dcm") + "\nReading - " + path("second.dcm") + "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(path("Müller Ω/first.txt")), expected_text());
}

TEST_F(motion_export_cli, output_and_quiet_change_only_where_the_text_goes_and_what_is_printed) {
  write_two_recordings();
  const auto run = run_cli(
      {"-q", q(path("Müller Ω/first.dcm")), q(path("second.dcm")), "-o", q(path("elsewhere.tsv"))});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(path("elsewhere.tsv")), expected_text());
  EXPECT_FALSE(std::filesystem::exists(to_fs_path(path("Müller Ω/first.txt"))));
}

TEST_F(motion_export_cli,
       a_failing_file_ends_the_run_with_status_1_and_the_text_file_as_far_as_it_got) {
  test::write_group(path("good.dcm"), test::motion_group({1, 2, 3}));
  test::write_file(path("broken.dcm"), "not a DICOM file");
  const auto run = run_cli({q(path("good.dcm")), q(path("broken.dcm"))});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Reading - " + path("good.dcm") + "\nReading - " + path("broken.dcm") + "\n");
  EXPECT_EQ(run.err, "motion-export-cli: " + path("broken.dcm") +
                         ": is not a DICOM file (no 128-byte preamble followed by \"DICM\")\n");
  EXPECT_EQ(read_file(path("good.txt")), text_lines({"Samples_per_second=25"}));
}

TEST_F(motion_export_cli, usage_errors_exit_with_status_2_before_anything_is_read_or_written) {
  test::write_group(path("a.dcm"), test::motion_group({1, 2, 3}));
  const struct {
    QStringList arguments;
    std::string problem;
  } cases[] = {
      {{}, "no FILE given"},
      {{"--bogus", q(path("a.dcm"))}, "--bogus is not an option"},
      {{"-q", q(path("a.dcm")), "-q"}, "--quiet is given more than once"},
      {{"--plot", q(path("a.svg")), q(path("a.dcm"))},
       "--plot needs a path ending in .png or .pdf, not \"" + path("a.svg") + "\""},
  };
  for (const auto& c : cases) {
    const auto run = run_cli(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "motion-export-cli: " + c.problem + "\n" + usage_lines);
  }
  EXPECT_FALSE(std::filesystem::exists(to_fs_path(path("a.txt"))));

  // The help begins with the same usage lines, then its own.
  const auto help = run_cli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with(
      "Usage: motion-export-cli [options] FILE...\n"
      "       motion-export-cli [options] --archive NAME --patient ID [--list]\n"
      "       motion-export-cli [--archives PATH] --archives-check NAME\nWrites the motion"))
      << help.out;
  const auto version = run_cli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "motion-export-cli " MOTION_EXPORT_VERSION "\n");
}

TEST_F(motion_export_cli, plot_draws_the_three_panels_into_a_png_of_2000_by_800_pixels) {
  write_two_recordings();
  const auto run = run_cli(
      {"--plot", q(path("traces.png")), q(path("Müller Ω/first.dcm")), q(path("second.dcm"))});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(path("Müller Ω/first.txt")), expected_text());

  const QImage image(q(path("traces.png")));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(2000, 800));
  // One trace in each third of the height.
  for (int panel = 0; panel < 3; ++panel)
    EXPECT_GT(test::trace_pixels(image, QRect(0, panel * 800 / 3, 2000, 800 / 3)), 200)
        << "panel " << panel;
  // The second file's first sample is marked: one line down the lower panels (the top one also
  // names the files).
  std::vector<int> marked_columns;
  for (int x = 0; x < image.width(); ++x) {
    const int count = test::marker_pixels(image, QRect(x, 800 / 3, 1, 2 * 800 / 3));
    if (count > 0) marked_columns.push_back(count);
  }
  ASSERT_EQ(marked_columns.size(), 1u);
  EXPECT_GT(marked_columns.front(), 150);
}

TEST_F(motion_export_cli, plot_writes_a_pdf_page_of_20_by_8_inches) {
  test::write_group(path("a.dcm"), test::motion_group({1, 2, 3, 4, 5, 6}));
  const auto run = run_cli({"--plot", q(path("traces.PDF")), q(path("a.dcm"))});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string pdf = read_file(path("traces.PDF"));
  EXPECT_TRUE(pdf.starts_with("%PDF-"));
  EXPECT_TRUE(QString::fromStdString(pdf).contains(
      QRegularExpression(R"(/MediaBox \[0 0 1440(\.0+)? 576(\.0+)?\])")));
}

TEST_F(motion_export_cli, a_figure_that_cannot_be_made_fails_after_the_text_file_is_complete) {
  auto two = test::motion_group({1, 2, 3, 4});
  two.channels = {{"Head-Feet", "1"}, {"Ant.-Post.", "1"}};
  test::write_group(path("two.dcm"), two);
  const auto too_few = run_cli({"--plot", q(path("f.png")), q(path("two.dcm"))});
  EXPECT_EQ(too_few.status, 1);
  EXPECT_EQ(too_few.err, "motion-export-cli: " + path("two.dcm") +
                             ": the trace window needs three motion channels, but this file has "
                             "2 (\"Head-Feet\", \"Ant.-Post.\")\n");
  EXPECT_EQ(read_file(path("two.txt")),
            text_lines({"Samples_per_second=25", "Head-Feet\tAnt.-Post.", "1.0\t2.0", "3.0\t4.0"}));
  EXPECT_FALSE(std::filesystem::exists(to_fs_path(path("f.png"))));

  // A name longer than the file system takes, in a folder that takes files: found only when the
  // figure is written, and said in the system's words.
  test::write_group(path("a.dcm"), test::motion_group({1, 2, 3}));
  const std::string unnamable = path(std::string(300, 'f') + ".png");
  QFile tried(q(unnamable));
  ASSERT_FALSE(tried.open(QIODevice::WriteOnly | QIODevice::Append));
  const auto unwritable = run_cli({"--plot", q(unnamable), q(path("a.dcm"))});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err, "motion-export-cli: " + unnamable +
                                ": the figure could not be written there: " +
                                tried.errorString().toStdString() + "\n");
  EXPECT_EQ(
      read_file(path("a.txt")),
      text_lines({"Samples_per_second=25", "Head-Feet\tAnt.-Post.\tLeft-Right", "1.0\t2.0\t3.0"}));
}

// The figure is drawn by a module loaded from beside the program. A copy of the program without
// it still exports, and says why there is no figure.
TEST_F(motion_export_cli, without_its_figure_module_the_text_file_is_still_written) {
  const std::string program = path("bin/motion-export-cli");
  std::filesystem::create_directories(to_fs_path(path("bin")));
  std::filesystem::copy_file(MOTION_EXPORT_CLI, to_fs_path(program));
  test::write_group(path("a.dcm"), test::motion_group({1, 2, 3}));

  const auto run = run_cli({"--plot", q(path("f.png")), q(path("a.dcm"))}, q(program));
  EXPECT_EQ(run.status, 1);
  const std::string expected =
      "motion-export-cli: " + path("f.png") + ": the figure cannot be drawn: ";
  EXPECT_TRUE(run.err.starts_with(expected)) << run.err;
  EXPECT_TRUE(run.err.ends_with("\n") && run.err.find('\n') == run.err.size() - 1) << run.err;
  EXPECT_EQ(
      read_file(path("a.txt")),
      text_lines({"Samples_per_second=25", "Head-Feet\tAnt.-Post.\tLeft-Right", "1.0\t2.0\t3.0"}));
  EXPECT_FALSE(std::filesystem::exists(to_fs_path(path("f.png"))));
}

TEST_F(motion_export_cli, a_chosen_file_is_never_overwritten_by_the_figure) {
  test::write_group(path("scan.png"), test::motion_group({1, 2, 3}));
  const std::string before = read_file(path("scan.png"));
  const auto run = run_cli({"--plot", q(path("scan.png")), q(path("scan.png"))});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "motion-export-cli: " + path("scan.png") +
                         ": this chosen file is also where the figure would be written (" +
                         path("scan.png") + "); nothing was written\n");
  EXPECT_EQ(read_file(path("scan.png")), before);
  EXPECT_FALSE(std::filesystem::exists(to_fs_path(path("scan.txt"))));
}

// Nor by either report, whatever its file is named.
TEST_F(motion_export_cli, a_chosen_file_is_never_overwritten_by_a_report) {
  const struct {
    const char* option;
    std::string called;
  } reports[] = {{"--report", "the report"}, {"--report-dicom", "the DICOM report"}};
  test::write_group(path("scan.pdf"), test::motion_group({1, 2, 3}));
  const std::string before = read_file(path("scan.pdf"));
  for (const auto& [option, called] : reports) {
    SCOPED_TRACE(option);
    const auto run = run_cli({option, q(path("scan.pdf")), q(path("scan.pdf"))});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "motion-export-cli: " + path("scan.pdf") +
                           ": this chosen file is also where " + called + " would be written (" +
                           path("scan.pdf") + "); nothing was written\n");
    EXPECT_EQ(read_file(path("scan.pdf")), before);
    EXPECT_FALSE(std::filesystem::exists(to_fs_path(path("scan.txt"))));
  }
}

// Everything in `folder` and below, to see that a refused run leaves it as it was.
std::set<std::filesystem::path> entries_in(const std::string& folder) {
  std::set<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(to_fs_path(folder)))
    entries.insert(entry.path());
  return entries;
}

// A destination the run could not write, given on the command line.
struct destination_case {
  const char* what;
  QStringList arguments;  // the options; the first recording follows
  std::string message;    // after "motion-export-cli: "
};

// Runs each case on a.dcm and checks that it was refused as a usage error before anything was
// read or written: the message, no progress line, every file and folder as before.
void expect_refused_up_front(const std::vector<destination_case>& cases, const std::string& first,
                             const std::string& folder) {
  const std::string before = read_file(first);
  const auto entries = entries_in(folder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = run_cli(QStringList(c.arguments) << q(first));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "motion-export-cli: " + c.message + "\n" + usage_lines);
    EXPECT_EQ(entries_in(folder), entries);
  }
  EXPECT_EQ(read_file(first), before);
}

// Every file the run would write is checked before the first recording is read, so that a wrong
// path costs no wait and leaves no text file behind: a folder that is missing, a folder given
// where a file should be, a file standing where a folder should be.
TEST_F(motion_export_cli, destinations_that_cannot_be_written_are_refused_before_anything_is_read) {
  test::write_group(path("a.dcm"), test::motion_group({1, 2, 3}));
  test::write_file(path("plain.txt"), "a file, not a folder\n");
  std::filesystem::create_directory(to_fs_path(path("taken.png")));
  const std::string missing = path("no such folder");
  std::vector<destination_case> cases;
  for (const char* option : {"--output", "--plot", "--summary", "--report", "--report-dicom"}) {
    const std::string named = option;
    const std::string in_missing = path("no such folder/out.png");
    const std::string under_file = path("plain.txt/out.png");
    cases.push_back({option,
                     {option, q(in_missing)},
                     named + " \"" + in_missing + "\" cannot be written: there is no folder \"" +
                         missing + "\""});
    cases.push_back(
        {option,
         {option, q(path("taken.png"))},
         named + " needs a file's path, and \"" + path("taken.png") + "\" is a folder"});
    cases.push_back({option,
                     {option, q(under_file)},
                     named + " \"" + under_file + "\" cannot be written: \"" + path("plain.txt") +
                         "\" is a file, not a folder"});
  }
  // Folders missing further up are named where they begin to be missing.
  const std::string deep = path("no such folder/nor this/out.pdf");
  cases.push_back({"two folders missing",
                   {"--report", q(deep)},
                   "--report \"" + deep + "\" cannot be written: there is no folder \"" +
                       path("no such folder/nor this") + "\""});
  // One good destination does not hide a bad one after it.
  cases.push_back({"a good figure, then a summary into a missing folder",
                   {"--plot", q(path("f.png")), "--summary", q(path("no such folder/s.tsv"))},
                   "--summary \"" + path("no such folder/s.tsv") +
                       "\" cannot be written: there is no folder \"" + missing + "\""});
  expect_refused_up_front(cases, path("a.dcm"), path(""));

  // The text file beside the first recording, with a folder of its name.
  std::filesystem::create_directory(to_fs_path(path("a.txt")));
  expect_refused_up_front(
      {{"a folder where the text file goes",
        {"-q"},
        path("a.txt") + ": cannot create the text file: a folder has that name; choose "
                        "another place for it with -o PATH"}},
      path("a.dcm"), path(""));
}

// Linux's /sys takes no new file from anyone, root included, which makes it the folder that
// cannot be written for a test that may run as root.
TEST_F(motion_export_cli, a_folder_that_takes_no_file_is_refused_before_anything_is_read) {
#ifndef __linux__
  GTEST_SKIP() << "Linux only: it needs a folder that refuses new files to every account, which "
                  "/sys is there; Windows has none that Wine enforces (a_read_only_folder_... "
                  "covers the others)";
#else
  if (!std::filesystem::is_directory("/sys")) GTEST_SKIP() << "no /sys on this system";
  test::write_group(path("a.dcm"), test::motion_group({1, 2, 3}));
  std::vector<destination_case> cases;
  for (const char* option : {"--output", "--plot", "--summary", "--report", "--report-dicom"}) {
    const std::string target = "/sys/motion-export-test.png";
    c_file tried;
    const std::error_code refused = tried.open(target, c_file::mode::create);
    ASSERT_TRUE(refused) << "/sys took a new file";
    cases.push_back({option,
                     {option, q(target)},
                     std::string(option) + " \"" + target +
                         "\" cannot be written: no file can be created in the folder \"/sys\" (" +
                         refused.message() + ")"});
  }
  expect_refused_up_front(cases, path("a.dcm"), path(""));
#endif
}

// Standard output is a destination like any: a script may pipe the text file on.
TEST_F(motion_export_cli, the_text_file_may_go_to_standard_output) {
#ifndef __linux__
  GTEST_SKIP() << "Linux only: /proc/self/fd/1 names standard output in a folder that takes no "
                  "file, which the check must not ask for";
#else
  test::write_group(path("a.dcm"), test::motion_group({1, 2, 3}));
  const auto run = run_cli({"-q", "-o", "/proc/self/fd/1", q(path("a.dcm"))});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, text_lines({"Samples_per_second=25", "Head-Feet\tAnt.-Post.\tLeft-Right",
                                 "1.0\t2.0\t3.0"}));
#endif
}

// A folder made read-only keeps an ordinary account from creating files in it; the text file
// beside a recording there and every option's file are refused up front. A file that is there
// already and may be written is replaced in place, so the text file may still go there.
TEST_F(motion_export_cli, a_read_only_folder_is_refused_before_anything_is_read) {
  if (const std::string why = test::read_only_folder_untestable(); !why.empty())
    GTEST_SKIP() << why;
  const std::string locked = path("read-only");
  std::filesystem::create_directory(to_fs_path(locked));
  test::write_group(path("read-only/a.dcm"), test::motion_group({1, 2, 3}));
  test::write_group(path("b.dcm"), test::motion_group({4, 5, 6}));
  const auto lock = [&] {
    std::filesystem::permissions(to_fs_path(locked), std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_exec);
  };
  // Writable again however the test ends, so that its folder can be removed.
  struct unlock_at_end {
    std::filesystem::path folder;
    ~unlock_at_end() {
      std::error_code ignored;
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
    }
  } unlock{to_fs_path(locked)};
  lock();
  const std::string reason = test::reason(std::errc::permission_denied);
  std::vector<destination_case> cases;
  for (const char* option : {"--output", "--plot", "--summary", "--report", "--report-dicom"}) {
    const std::string target = path("read-only/out.png");
    cases.push_back({option,
                     {option, q(target)},
                     std::string(option) + " \"" + target +
                         "\" cannot be written: no file can be created in the folder \"" + locked +
                         "\" (" + reason + ")"});
  }
  expect_refused_up_front(cases, path("b.dcm"), path(""));
  expect_refused_up_front(
      {{"the text file beside the first recording",
        {"-q"},
        path("read-only/a.txt") +
            ": cannot create the text file: no file can be created in the "
            "folder \"" +
            locked + "\" (" + reason + "); choose another place for it with -o PATH"}},
      path("read-only/a.dcm"), path(""));

  // The same folder with a text file in it that may be written: replaced where it is.
  std::filesystem::permissions(to_fs_path(locked), std::filesystem::perms::owner_all);
  test::write_file(path("read-only/a.txt"), "an earlier export\n");
  lock();
  const auto replaced = run_cli({"-q", q(path("read-only/a.dcm"))});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(
      read_file(path("read-only/a.txt")),
      text_lines({"Samples_per_second=25", "Head-Feet\tAnt.-Post.\tLeft-Right", "1.0\t2.0\t3.0"}));
}

// Standard output as it may be left for the program: progress lines are a courtesy, and the export
// must be written whole whatever becomes of them.
struct lost_output {
  const char* what;
  output_setup setup;
};

#ifdef _WIN32
// A pipe whose reading end is closed, its writing end inheritable; kept open for the test's run.
HANDLE pipe_without_reader() {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE reader = nullptr, writer = nullptr;
  if (!CreatePipe(&reader, &writer, &inherited, 0)) return INVALID_HANDLE_VALUE;
  CloseHandle(reader);
  return writer;
}

output_setup output_handle(HANDLE handle) {
  return [handle](QProcess& process) {
    process.setCreateProcessArgumentsModifier(
        [handle](QProcess::CreateProcessArguments* arguments) {
          arguments->startupInfo->dwFlags |= STARTF_USESTDHANDLES;
          arguments->startupInfo->hStdOutput = handle;
          arguments->inheritHandles = TRUE;
        });
  };
}

std::vector<lost_output> lost_outputs() {
  return {{"a pipe whose reader has ended", output_handle(pipe_without_reader())},
          {"no standard output at all", output_handle(nullptr)}};
}
#else
// Standard output replaced by `descriptor` in the started program, or closed for -1.
output_setup output_descriptor(int descriptor) {
  return [descriptor](QProcess& process) {
    process.setChildProcessModifier([descriptor] {
      if (descriptor < 0)
        close(STDOUT_FILENO);
      else
        dup2(descriptor, STDOUT_FILENO);
    });
  };
}

int pipe_without_reader() {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  close(ends[0]);
  return ends[1];
}

std::vector<lost_output> lost_outputs() {
  return {{"a pipe whose reader has ended (| head -n 1)", output_descriptor(pipe_without_reader())},
          {"standard output closed (>&-)", output_descriptor(-1)},
          {"a device that is full (>/dev/full)", output_descriptor(open("/dev/full", O_WRONLY))}};
}
#endif

TEST_F(motion_export_cli, a_reader_that_went_away_does_not_cost_the_export) {
  // More progress lines than a reader that takes one line and goes would read.
  for (const char* name : {"a.dcm", "b.dcm", "c.dcm"})
    test::write_group(path(name), test::motion_group({1, 2, 3, 4, 5, 6}));
  const std::string expected = text_lines(
      {"Samples_per_second=25", "Head-Feet\tAnt.-Post.\tLeft-Right", "1.0\t2.0\t3.0",
       "4.0\t5.0\t6.0", "1.0\t2.0\t3.0", "4.0\t5.0\t6.0", "1.0\t2.0\t3.0", "4.0\t5.0\t6.0"});
  for (const auto& lost : lost_outputs()) {
    std::filesystem::remove(to_fs_path(path("a.txt")));
    const auto run = run_cli({q(path("a.dcm")), q(path("b.dcm")), q(path("c.dcm"))},
                             MOTION_EXPORT_CLI, lost.setup);
    EXPECT_EQ(run.status, 0) << lost.what;
    EXPECT_EQ(run.err, "") << lost.what;
    EXPECT_EQ(read_file(path("a.txt")), expected) << lost.what;
  }
  // Error messages still reach the error stream.
  for (const auto& lost : lost_outputs()) {
    const auto run =
        run_cli({q(path("a.dcm")), q(path("missing.dcm"))}, MOTION_EXPORT_CLI, lost.setup);
    EXPECT_EQ(run.status, 1) << lost.what;
    EXPECT_TRUE(
        run.err.starts_with("motion-export-cli: " + path("missing.dcm") + ": cannot be opened: "))
        << lost.what << ": " << run.err;
  }
}

// Windows' shells pass `run *.dcm` to the program as typed, and the program expands it: the
// matching files in Explorer's order, which is the order of the text file's rows. Elsewhere the
// shell expands patterns, and what reaches the program is a name like any other.
TEST_F(motion_export_cli, a_file_pattern_is_expanded_on_windows_in_explorers_order) {
  test::write_group(path("run 10.dcm"), test::motion_group({10, 10, 10}));
  test::write_group(path("run 2.dcm"), test::motion_group({2, 2, 2}));
  test::write_group(path("Run 1.dcm"), test::motion_group({1, 1, 1}));
  const std::string pattern = path("run *.dcm");
#ifdef _WIN32
  const auto through_cmd = [](const std::vector<std::string>& arguments) {
    // cmd /c takes the rest as one command; the outer quotes go, the inner ones stay.
    QString line = "/c \"\"" + QString(MOTION_EXPORT_CLI).replace('/', '\\') + "\"";
    for (const auto& argument : arguments) line += " \"" + q(argument) + "\"";
    line += "\"";
    const output_setup native = [line](QProcess& process) { process.setNativeArguments(line); };
    return run_cli({}, "cmd.exe", native);
  };
  const auto run = through_cmd({"-o", path("all.txt"), pattern});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Reading - " + path("Run 1.dcm") + "\nReading - " + path("run 2.dcm") +
                         "\nReading - " + path("run 10.dcm") + "\n");
  EXPECT_EQ(read_file(path("all.txt")),
            text_lines({"Samples_per_second=25", "Head-Feet\tAnt.-Post.\tLeft-Right",
                        "1.0\t1.0\t1.0", "2.0\t2.0\t2.0", "10.0\t10.0\t10.0"}));

  const std::string nothing = path("none *.dcm");
  const auto none = through_cmd({pattern, nothing});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "motion-export-cli: " + nothing +
                          ": no file matches this pattern; nothing was read or written\n");
  EXPECT_FALSE(std::filesystem::exists(to_fs_path(path("Run 1.txt"))));

  // The text file's default name comes from the first file found, and the summary may not take it.
  const auto clash = through_cmd({"--summary", path("run 1.TXT"), pattern});
  EXPECT_EQ(clash.status, 2) << clash.err;
  EXPECT_TRUE(
      clash.err.starts_with("motion-export-cli: the text file and the summary cannot both "
                            "be written to \"" +
                            path("Run 1.txt") + "\"\n"))
      << clash.err;
  EXPECT_FALSE(std::filesystem::exists(to_fs_path(path("Run 1.txt"))));
#else
  const auto run = run_cli({"-o", q(path("all.txt")), q(pattern)});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "motion-export-cli: " + pattern + ": cannot be opened: " +
                         test::reason(test::open_failure::no_such_file) + "\n");
  EXPECT_FALSE(std::filesystem::exists(to_fs_path(path("all.txt"))));
#endif
}

}  // namespace
}  // namespace motion
