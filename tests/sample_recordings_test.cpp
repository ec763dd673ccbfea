// The sample maker (tools/make_sample_recordings): its command line, and recordings that the
// export reads.
#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "files/file_path.h"
#include "session/export_run.h"
#include "tests/program_run.h"
#include "tests/test_files.h"
#include "waveform/recording_identity.h"

namespace motion {
namespace {

const std::string usage = "Usage: make_sample_recordings [--] FOLDER [SAMPLES [COUNT]]\n";

// The sample maker run in `folder`, as a script would run it; its streams with "\n" line ends.
test::program_run make_samples(const QStringList& arguments, const std::string& folder) {
  auto run = test::run_program(MAKE_SAMPLE_RECORDINGS, arguments, {.setup = [&](QProcess& process) {
                                 process.setWorkingDirectory(QString::fromStdString(folder));
                               }});
  std::erase(run.out, '\r');
  std::erase(run.err, '\r');
  return run;
}

bool is_empty(const std::string& folder) { return std::filesystem::is_empty(to_fs_path(folder)); }

TEST(sample_recordings, help_shows_the_usage_and_makes_nothing) {
  test::temp_folder folder;
  for (const char* option : {"-h", "--help"}) {
    SCOPED_TRACE(option);
    const auto run = make_samples({option}, folder.path(""));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with(usage + "\n")) << run.out;
    EXPECT_NE(run.out.find("--help"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(is_empty(folder.path("")));
  }
}

TEST(sample_recordings, usage_errors_exit_with_status_2_and_make_nothing) {
  test::temp_folder folder;
  const struct {
    QStringList arguments;
    std::string problem;
  } cases[] = {
      {{"--bogus"}, "--bogus is not an option"},
      {{"out", "-x"}, "-x is not an option"},
      {{"out", "-5"}, "-5 is not an option"},
      {{}, "no FOLDER given"},
      {{"--"}, "no FOLDER given"},
      {{"out", "0"}, "SAMPLES must be a whole number from 1 to 100000000"},
      {{"out", "12abc"}, "SAMPLES must be a whole number from 1 to 100000000"},
      {{"out", "100000001"}, "SAMPLES must be a whole number from 1 to 100000000"},
      {{"out", "10", "1001"}, "COUNT must be a whole number from 1 to 1000"},
      {{"out", "10", "two"}, "COUNT must be a whole number from 1 to 1000"},
      {{"out", "10", "2", "more"}, "more than FOLDER, SAMPLES and COUNT given"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const auto run = make_samples(c.arguments, folder.path(""));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "make_sample_recordings: " + c.problem + "\n" + usage +
                           "Try 'make_sample_recordings --help' for more information.\n");
    EXPECT_TRUE(is_empty(folder.path("")));
  }
}

// After "--", a folder may start with a dash; the recordings made there are exported as any.
TEST(sample_recordings, makes_count_recordings_of_samples_each_that_the_export_reads) {
  test::temp_folder folder;
  const auto run = make_samples({"--", "-odd folder", "30", "2"}, folder.path(""));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> made;
  for (const char* name : {"motion_recording_1.dcm", "motion_recording_2.dcm"})
    made.push_back(folder.path("-odd folder/" + std::string(name)));
  EXPECT_FALSE(
      std::filesystem::exists(to_fs_path(folder.path("-odd folder/motion_recording_3.dcm"))));
  std::ostringstream progress;
  const auto result = run_export(made, progress);
  EXPECT_EQ(result.df.row_count(), 60u);
  std::vector<std::string> labels;
  for (const auto& column : result.df.columns()) labels.push_back(column.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Head-Feet", "Ant.-Post.", "Left-Right"}));
}

std::string bytes_of(const std::string& path) {
  std::ifstream file(to_fs_path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A reader who makes the samples again from the same arguments gets the same files, byte for
// byte: their UIDs too, so that an archive takes the second run's for the first run's recordings.
// Other arguments give another recording under another SOP Instance UID.
TEST(sample_recordings, the_same_arguments_give_byte_identical_files) {
  test::temp_folder folder;
  for (const char* run_folder : {"first", "second", "longer"}) {
    const QString samples = std::string_view(run_folder) == "longer" ? "40" : "30";
    const auto run = make_samples({run_folder, samples, "2"}, folder.path(""));
    ASSERT_EQ(run.status, 0) << run.err;
  }
  std::vector<std::string> instance_uids;
  for (const char* name : {"motion_recording_1.dcm", "motion_recording_2.dcm"}) {
    SCOPED_TRACE(name);
    const std::string first = bytes_of(folder.path("first/" + std::string(name)));
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == bytes_of(folder.path("second/" + std::string(name))));
    for (const char* run_folder : {"first", "longer"}) {
      const auto identity =
          read_recording_identity(folder.path(std::string(run_folder) + "/" + name));
      instance_uids.push_back(identity.sop_instance_uid);
    }
  }
  for (const std::string& uid : instance_uids) {
    SCOPED_TRACE(uid);
    // A UID as the standard has it: at most 64 characters, digits in components without a
    // leading zero; under the samples' own root.
    EXPECT_LE(uid.size(), 64u);
    EXPECT_TRUE(uid.starts_with("2.25.116229263188941009289270201671840370276."));
    std::stringstream components(uid);
    for (std::string component; std::getline(components, component, '.');) {
      EXPECT_FALSE(component.empty());
      EXPECT_EQ(component.find_first_not_of("0123456789"), std::string::npos);
      EXPECT_FALSE(component.size() > 1 && component.front() == '0');
    }
  }
  std::sort(instance_uids.begin(), instance_uids.end());
  EXPECT_EQ(std::adjacent_find(instance_uids.begin(), instance_uids.end()), instance_uids.end());
}

}  // namespace
}  // namespace motion
