// motion-export-cli's wildcards, which it expands itself on Windows: which names a pattern
// matches, the order Explorer shows them in (the order of the text file's rows), and the
// expansion of a command line's files in a real folder.
#include "app/file_patterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files/export_error.h"
#include "files/file_path.h"
#include "tests/test_files.h"

namespace motion {
namespace {

TEST(file_patterns, a_pattern_matches_names_as_windows_compares_them) {
  const struct {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"run 1.dcm", "*.dcm", true},
      {"run 1.DCM", "*.dcm", true},
      {"RUN 1.dcm", "run*", true},
      {"M\u00DCller \u03A9.dcm", "m\u00FCller ?.DCM", true},  // one ? for one character
      {"run 1.dcmx", "*.dcm", false},
      {"x.dcm.bak", "*.dcm", false},
      {"run1.dcm", "run?.dcm", true},
      {"run.dcm", "run?.dcm", false},
      {"run12.dcm", "run?.dcm", false},
      {"aXbYc", "a*b*c", true},
      {"abcbc", "a*bc", true},  // the * takes "bc" once the first "bc" leads nowhere
      {"acb", "a*b*c", false},
      {"run 1.dcm", "*", true},
      {"run 1.dcm", "*.*", true},
      {"scan", "*.*", true},  // as on Windows: `*.*` is every file, with an extension or not
      {"scan", "scan.*", true},
      {"scan", "sc*.d*", false},
      {"run 1.dcm", "run 1.dcm", true},
      {"run 1.dcm", "run 2.dcm", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(matches_file_pattern(c.name, c.pattern), c.matches)
        << '"' << c.name << "\" with \"" << c.pattern << '"';
}

TEST(file_patterns, names_come_in_explorers_order_case_blind_with_numbers_by_value) {
  // Each pair in its order; the other way round must not hold.
  const struct {
    const char* first;
    const char* second;
  } pairs[] = {
      {"run 2.dcm", "run 10.dcm"},
      {"Run 2.dcm", "run 10.dcm"},
      {"a.dcm", "B.dcm"},
      {"b.dcm", "C.dcm"},
      {"run 9.dcm", "run 010.dcm"},
      {"x2y3", "x2y10"},
      {"x10y2", "x10y3"},
      {"file", "file1"},
      {"run 1.dcm", "run 1a.dcm"},
      {"99999999999999999999", "100000000000000000000"},  // beyond 64 bits
      // The same name to the eye: the exact text decides, so that the order is always the same.
      {"Run 1", "run 1"},
      {"run 01", "run 1"},
  };
  for (const auto& p : pairs) {
    EXPECT_TRUE(natural_less(p.first, p.second)) << p.first << " before " << p.second;
    EXPECT_FALSE(natural_less(p.second, p.first)) << p.second << " not before " << p.first;
  }
  EXPECT_FALSE(natural_less("run 1.dcm", "run 1.dcm"));

  std::vector<std::string> names = {"run 10.dcm",  "Run 3.dcm", "run 1.dcm", "run 2.dcm",
                                    "run 100.dcm", "a run.dcm", "run 20.dcm"};
  std::sort(names.begin(), names.end(), natural_less);
  EXPECT_EQ(names, (std::vector<std::string>{"a run.dcm", "run 1.dcm", "run 2.dcm", "Run 3.dcm",
                                             "run 10.dcm", "run 20.dcm", "run 100.dcm"}));
}

class file_pattern_expansion : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"run 1.dcm", "run 2.dcm", "run 10.dcm", "Run 3.DCM", "notes.txt"})
      test::write_file(path(name), "");
    // A folder whose name matches: folders are no recordings.
    std::filesystem::create_directories(to_fs_path(path("run 4.dcm")));
  }
  std::string path(const std::string& name) const { return folder_.path(name); }

  test::temp_folder folder_;
};

TEST_F(file_pattern_expansion, a_pattern_becomes_the_matching_files_in_order_in_its_place) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> files;
  } cases[] = {
      {"a pattern",
       {path("run*.dcm")},
       {path("run 1.dcm"), path("run 2.dcm"), path("Run 3.DCM"), path("run 10.dcm")}},
      {"a pattern between files, which stay in their places",
       {path("notes.txt"), path("run ?.dcm"), path("run 10.dcm")},
       {path("notes.txt"), path("run 1.dcm"), path("run 2.dcm"), path("Run 3.DCM"),
        path("run 10.dcm")}},
      {"two patterns",
       {path("*.txt"), path("*1*")},
       {path("notes.txt"), path("run 1.dcm"), path("run 10.dcm")}},
      {"files without a pattern, missing ones too (the export names them)",
       {path("run 2.dcm"), path("missing.dcm")},
       {path("run 2.dcm"), path("missing.dcm")}},
      {"a pattern in the folder part only is no pattern", {path("r?n/x.dcm")}, {path("r?n/x.dcm")}},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_file_patterns(c.arguments), c.files) << c.what;
}

TEST_F(file_pattern_expansion, a_pattern_in_the_working_folder_gives_bare_names) {
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(to_fs_path(path("")));
  const auto files = expand_file_patterns({"run 1*"});
  std::filesystem::current_path(before);
  EXPECT_EQ(files, (std::vector<std::string>{"run 1.dcm", "run 10.dcm"}));
}

TEST_F(file_pattern_expansion, a_pattern_that_matches_no_file_is_an_error_naming_it) {
  for (const std::string& pattern :
       {path("*.xml"), path("run 4.*"), path("no such folder/*.dcm")}) {
    try {
      expand_file_patterns({path("run 1.dcm"), pattern});
      ADD_FAILURE() << pattern << " matched";
    } catch (const export_error& error) {
      EXPECT_EQ(std::string(error.what()),
                pattern + ": no file matches this pattern; nothing was read or written");
    }
  }
}

#ifndef _WIN32
// Windows allows neither * nor ? in a name; elsewhere a file may be named so, and is then taken
// as it is named.
TEST_F(file_pattern_expansion, an_existing_file_is_taken_as_named_even_with_wildcards) {
  test::write_file(path("run*.dcm"), "");
  EXPECT_EQ(expand_file_patterns({path("run*.dcm")}), (std::vector<std::string>{path("run*.dcm")}));
}
#endif

TEST(file_patterns, the_command_lines_files_are_expanded_on_windows_only) {
  test::temp_folder folder;
  test::write_file(folder.path("a.dcm"), "");
  const std::vector<std::string> arguments = {folder.path("*.dcm")};
#ifdef _WIN32
  EXPECT_EQ(command_line_files(arguments), (std::vector<std::string>{folder.path("a.dcm")}));
#else
  EXPECT_EQ(command_line_files(arguments), arguments);  // the shell's business there
#endif
}

}  // namespace
}  // namespace motion
