// The checksums the session report names its files by: SHA-256 values known without the code
// (FIPS 180-2's examples), worked out side by side whatever threads the system gives, and a
// failure to start one never ends the program.
#include "report/file_checksum.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "files/export_error.h"
#include "tests/counting_starter.h"
#include "tests/test_files.h"

namespace motion {
namespace {

using test::counting_starter;

struct known_file {
  std::string name, content, sha256;
};

const std::vector<known_file> known = {
    {"abc.txt", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"empty.txt", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"million.txt", std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {"two-blocks.txt", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"}};

class file_checksum : public testing::Test {
 protected:
  void SetUp() override {
    for (const known_file& file : known) {
      test::write_file(folder_.path(file.name), file.content);
      paths_.push_back(folder_.path(file.name));
      expected_.push_back(file.sha256);
    }
  }
  test::temp_folder folder_;
  std::vector<std::string> paths_, expected_;
};

TEST_F(file_checksum, each_file_has_its_known_checksum_whatever_threads_can_be_started) {
  EXPECT_EQ(sha256_of_files({}), std::vector<std::string>());
  EXPECT_EQ(sha256_of_files(paths_), expected_);
  for (const int failing : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "start " << failing << " fails");
    counting_starter starter;
    EXPECT_EQ(
        sha256_of_files(
            paths_, {.threads = 4, .start = starter.failing_at(failing, test::no_threads_left)}),
        expected_);
    EXPECT_EQ(starter.started(), failing);
    EXPECT_EQ(starter.returned(), starter.started()) << "a thread is still running";
  }
}

TEST_F(file_checksum, a_thread_that_cannot_be_started_for_want_of_memory_is_an_error) {
  for (const int failing : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "start " << failing << " fails");
    counting_starter starter;
    EXPECT_THROW(
        sha256_of_files(paths_,
                        {.threads = 4, .start = starter.failing_at(failing, test::out_of_memory)}),
        std::bad_alloc);
    EXPECT_EQ(starter.returned(), starter.started()) << "a thread is still running";
  }
}

// Of two files that cannot be read, the message names the first in the order given.
TEST_F(file_checksum, the_first_file_that_cannot_be_read_is_named) {
  std::vector<std::string> paths = paths_;
  paths.insert(paths.begin() + 1, folder_.path("gone-1.txt"));
  paths.push_back(folder_.path("gone-2.txt"));
  try {
    sha256_of_files(paths, {.threads = 4});
    ADD_FAILURE() << "no export_error";
  } catch (const export_error& failure) {
    EXPECT_EQ(std::string(failure.what())
                  .rfind(folder_.path("gone-1.txt") + ": cannot be read for its checksum: ", 0),
              0u)
        << failure.what();
  }
}

}  // namespace
}  // namespace motion
