// Whether two paths name one file: the rule behind every refusal to write over a chosen recording
// or over another file the same run writes.
#include "files/same_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "files/file_path.h"
#include "test_files.h"

namespace motion {
namespace {

#ifdef _WIN32
// The expected answer for pairs that differ only in letter case, non-ASCII letters such as ü and Ω
// included.
constexpr bool case_blind = true;
#else
constexpr bool case_blind = false;
#endif

TEST(same_file, follows_the_platforms_rules_for_existing_and_new_files) {
  test::temp_folder folder;
  // The one file the table's paths can find on disk; new.txt, a.txt and the folder "missing" are
  // never made, so those rows test paths that do not exist yet.
  test::write_file(folder.path("Fig.PNG"), "image");
  // Has to exist for "sub/../Fig.PNG" to resolve where the system looks up each folder on the way.
  std::filesystem::create_directory(to_fs_path(folder.path("sub")));
  const struct {
    std::string a;
    std::string b;
    bool same;
  } cases[] = {
      {folder.path("Fig.PNG"), folder.path("Fig.PNG"), true},
      {folder.path("Fig.PNG"), folder.path("sub/../Fig.PNG"), true},
      {folder.path("Fig.PNG"), folder.path("./Fig.PNG"), true},
      {folder.path("Fig.PNG"), folder.path("fig.png"), case_blind},  // exists on Windows only
      {folder.path("new.txt"), folder.path("sub/../new.txt"), true},
      {folder.path("New.TXT"), folder.path("new.txt"), case_blind},
      {folder.path("Müller Ω.txt"), folder.path("MÜLLER ω.TXT"), case_blind},
      {folder.path("a.txt"), folder.path("b.txt"), false},
      {folder.path("Fig.PNG"), folder.path("sub/Fig.PNG"), false},
      {folder.path("missing/x.txt"), folder.path("missing/../missing/x.txt"), true},
  };
  for (const auto& c : cases) EXPECT_EQ(same_file(c.a, c.b), c.same) << c.a << " | " << c.b;
}

// A hard link gives one file two unrelated names, so comparing the paths' text, however
// normalized, could not find the match.
TEST(same_file, sees_one_file_behind_two_names) {
  test::temp_folder folder;
  test::write_file(folder.path("recording.dcm"), "data");
  // With an error code the call reports failure here instead of throwing, which lets the test
  // skip.
  std::error_code error;
  std::filesystem::create_hard_link(to_fs_path(folder.path("recording.dcm")),
                                    to_fs_path(folder.path("other name.dcm")), error);
  if (error) GTEST_SKIP() << "this file system has no hard links: " << error.message();
  EXPECT_TRUE(same_file(folder.path("recording.dcm"), folder.path("other name.dcm")));
}

}  // namespace
}  // namespace motion
