// Whether a file can be written at a path, found before anything is written: what stands in the
// way is named, and the check itself leaves nothing behind.
#include "files/destination_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "files/c_file.h"
#include "files/file_path.h"
#include "tests/test_files.h"

namespace motion {
namespace {

using kind = destination_fault::kind;

std::set<std::filesystem::path> entries_in(const std::string& folder) {
  std::set<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(to_fs_path(folder)))
    entries.insert(entry.path());
  return entries;
}

// The fault as one line, to compare whole: its kind, place and reason.
std::string shown(const std::optional<destination_fault>& fault) {
  if (!fault) return "none";
  const char* names[] = {"is_folder", "no_folder", "not_a_folder", "folder_refuses",
                         "file_refuses"};
  return std::string(names[static_cast<int>(fault->what)]) + " | " + fault->place + " | " +
         fault->reason;
}

TEST(destination_check, what_stands_in_the_way_is_named) {
  test::temp_folder folder;
  test::write_file(folder.path("plain.txt"), "a file, not a folder\n");
  std::filesystem::create_directory(to_fs_path(folder.path("taken")));
  const auto p = [&](const std::string& name) { return folder.path(name); };
  const struct {
    std::string path;
    std::string fault;  // for both ways of writing
  } cases[] = {
      {p("new.txt"), "none"},
      {p("plain.txt"), "none"},
      {p("taken"), "is_folder | " + p("taken") + " | "},
      {p("no such/out.txt"), "no_folder | " + p("no such") + " | "},
      {p("no such/nor this/out.txt"), "no_folder | " + p("no such/nor this") + " | "},
      {p("plain.txt/out.txt"), "not_a_folder | " + p("plain.txt") + " | "},
      {p("plain.txt/deeper/out.txt"), "not_a_folder | " + p("plain.txt") + " | "},
  };
  const auto before = entries_in(p(""));
  for (const auto& c : cases) {
    for (const write_way way : {write_way::in_place, write_way::by_rename}) {
      SCOPED_TRACE(c.path + (way == write_way::in_place ? " in place" : " by rename"));
      EXPECT_EQ(shown(destination_fault_of(c.path, way)), c.fault);
    }
  }
  // The trial files are gone, and the file that is there is as it was.
  EXPECT_EQ(entries_in(p("")), before);
  EXPECT_EQ(test::read_file(p("plain.txt")), "a file, not a folder\n");
}

// A folder to write files into is made when the first file goes in: what counts is that it, or
// the nearest folder above it that is there, takes a new file.
TEST(destination_check, a_folder_to_write_into_is_tried_where_it_or_the_folder_above_is) {
  test::temp_folder folder;
  test::write_file(folder.path("plain.txt"), "a file, not a folder\n");
  std::filesystem::create_directory(to_fs_path(folder.path("there")));
  const auto p = [&](const std::string& name) { return folder.path(name); };
  const struct {
    std::string folder, fault;
  } cases[] = {
      {p("there"), "none"},
      {p("there/new"), "none"},
      {p("new/newer"), "none"},
      {p("plain.txt"), "not_a_folder | " + p("plain.txt") + " | "},
      {p("plain.txt/new"), "not_a_folder | " + p("plain.txt") + " | "},
      {p("there/../plain.txt/new/newer"), "not_a_folder | " + p("there/../plain.txt") + " | "},
  };
  const auto before = entries_in(p(""));
  for (const auto& c : cases)
    EXPECT_EQ(shown(folder_destination_fault_of(c.folder)), c.fault) << c.folder;
  // Nothing is made: neither the folders nor the trial files stay.
  EXPECT_EQ(entries_in(p("")), before);
#ifdef __linux__
  // /sys takes no new file from anyone, root included: nor a folder made in it.
  c_file tried;
  const std::error_code no_new_file = tried.open("/sys/motion-export-test", c_file::mode::create);
  ASSERT_TRUE(no_new_file) << "/sys took a new file";
  for (const char* refusing : {"/sys", "/sys/motion-export-test/fetched"})
    EXPECT_EQ(shown(folder_destination_fault_of(refusing)),
              "folder_refuses | /sys | " + no_new_file.message())
        << refusing;
  // A bare name goes into the current folder, named in full.
  const auto was = std::filesystem::current_path();
  std::filesystem::current_path("/sys");
  const auto bare = shown(folder_destination_fault_of("fetched"));
  std::filesystem::current_path(was);
  EXPECT_EQ(bare, "folder_refuses | /sys | " + no_new_file.message());
#endif
}

TEST(destination_check, each_fault_in_words) {
  const struct {
    destination_fault fault;
    std::string words;
  } cases[] = {
      {{kind::is_folder, "out", ""}, "a folder has that name"},
      {{kind::no_folder, "data/new", ""}, "there is no folder \"data/new\""},
      {{kind::not_a_folder, "data/notes.txt", ""}, "\"data/notes.txt\" is a file, not a folder"},
      {{kind::folder_refuses, "/data", "Permission denied"},
       "no file can be created in the folder \"/data\" (Permission denied)"},
      {{kind::file_refuses, "/data/a.txt", "Permission denied"}, "Permission denied"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.fault), c.words);
}

// Linux's /sys takes no new file from anyone, root included, and its read-only files cannot be
// opened for writing by root either.
TEST(destination_check, a_folder_that_takes_no_file_and_a_file_that_takes_no_writing) {
#ifndef __linux__
  GTEST_SKIP() << "Linux only: it needs a folder and a file that refuse writing to every account, "
                  "which /sys has; Windows has none that Wine enforces";
#else
  if (!std::filesystem::is_directory("/sys")) GTEST_SKIP() << "no /sys on this system";
  c_file tried;
  const std::error_code no_new_file =
      tried.open("/sys/motion-export-test.txt", c_file::mode::create);
  ASSERT_TRUE(no_new_file) << "/sys took a new file";
  for (const write_way way : {write_way::in_place, write_way::by_rename})
    EXPECT_EQ(shown(destination_fault_of("/sys/motion-export-test.txt", way)),
              "folder_refuses | /sys | " + no_new_file.message());

  const std::string read_only = "/sys/kernel/uevent_seqnum";
  if (!std::filesystem::is_regular_file(read_only)) GTEST_SKIP() << "no " << read_only;
  const std::error_code no_writing = tried.open(read_only, c_file::mode::append);
  ASSERT_TRUE(no_writing) << read_only << " took writing";
  EXPECT_EQ(shown(destination_fault_of(read_only, write_way::in_place)),
            "file_refuses | " + read_only + " | " + no_writing.message());
  // Replaced by renaming, the file itself is never opened: its folder is what counts.
  const std::error_code no_new_file_beside =
      tried.open("/sys/kernel/motion-export-test.txt", c_file::mode::create);
  ASSERT_TRUE(no_new_file_beside) << "/sys/kernel took a new file";
  EXPECT_EQ(shown(destination_fault_of(read_only, write_way::by_rename)),
            "folder_refuses | /sys/kernel | " + no_new_file_beside.message());
#endif
}

// A device or a pipe that is there is written as it is: neither opened to try it (a named pipe
// would wait for its reader) nor taken for a file to be made in its folder, which may take none.
// /proc/self/fd is such a folder, even for root.
TEST(destination_check, a_pipe_that_is_there_is_written_as_it_is) {
#ifndef __linux__
  GTEST_SKIP() << "Linux only: it names a pipe by /proc/self/fd, a folder that takes no file";
#else
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string writing_end = "/proc/self/fd/" + std::to_string(ends[1]);
  const auto in_place = destination_fault_of(writing_end, write_way::in_place);
  const auto by_rename = destination_fault_of(writing_end, write_way::by_rename);
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(shown(in_place), "none");
  // Made elsewhere and renamed, a file would need the folder.
  ASSERT_TRUE(by_rename);
  EXPECT_EQ(by_rename->what, kind::folder_refuses);
  EXPECT_EQ(by_rename->place, "/proc/self/fd");
#endif
}

// A path without a folder goes into the current folder, which is named in full.
TEST(destination_check, a_bare_name_goes_into_the_current_folder) {
#ifndef __linux__
  GTEST_SKIP() << "Linux only: it needs a folder that refuses new files to every account, which "
                  "/sys is there";
#else
  if (!std::filesystem::is_directory("/sys")) GTEST_SKIP() << "no /sys on this system";
  const auto was = std::filesystem::current_path();
  std::filesystem::current_path("/sys");
  const auto fault = destination_fault_of("out.txt", write_way::in_place);
  std::filesystem::current_path(was);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->what, kind::folder_refuses);
  EXPECT_EQ(fault->place, "/sys");
#endif
}

// Permission bits keep an ordinary account out of a folder: no new file, so no file replaced by
// renaming either, but a file there that may be written can be written in place.
TEST(destination_check, a_read_only_folder) {
  if (const std::string why = test::read_only_folder_untestable(); !why.empty())
    GTEST_SKIP() << why;
  test::temp_folder folder;
  const std::string locked = folder.path("locked");
  std::filesystem::create_directory(locked);
  test::write_file(folder.path("locked/there.txt"), "an earlier export\n");
  std::filesystem::permissions(
      locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const std::string refused =
      "folder_refuses | " + locked + " | " + test::reason(std::errc::permission_denied);
  const std::string new_in_place =
      shown(destination_fault_of(folder.path("locked/new.txt"), write_way::in_place));
  const std::string new_by_rename =
      shown(destination_fault_of(folder.path("locked/new.txt"), write_way::by_rename));
  const std::string there_in_place =
      shown(destination_fault_of(folder.path("locked/there.txt"), write_way::in_place));
  const std::string there_by_rename =
      shown(destination_fault_of(folder.path("locked/there.txt"), write_way::by_rename));
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  EXPECT_EQ(new_in_place, refused);
  EXPECT_EQ(new_by_rename, refused);
  EXPECT_EQ(there_in_place, "none");
  EXPECT_EQ(there_by_rename, refused);
  EXPECT_EQ(test::read_file(folder.path("locked/there.txt")), "an earlier export\n");
}

}  // namespace
}  // namespace motion
