// The site's archives configuration as read from its INI file, the patient-ID check and the names
// fetched recordings get: the parts of the archive client that need no archive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <sstream>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "archive/archive_client.h"
#include "archive/recording_files.h"
#include "archive/site_config.h"
#include "files/export_error.h"
#include "files/file_path.h"
#include "tests/test_files.h"

namespace motion {
namespace {

// Each test gets a fresh fixture with its own folder, so the tests share no files. A text is
// written to file_ and read back through the real reader: read() is for texts expected to be good,
// refusal() for those expected to be turned down, and tests of find_archive use the same file
// directly.
class archive_configuration : public ::testing::Test {
 protected:
  // Writes `text` as the configuration file and reads its archives, each section without fault.
  std::map<std::string, archive_settings> read(const std::string& text) {
    // The text replaces what file_ held before, so a later find_archive(..., file_) in the same
    // test sees the text of the latest read().
    test::write_file(file_, text);
    std::map<std::string, archive_settings> archives;
    for (const configured_archive& archive : read_archive_configuration(file_)) {
      // The reader reports a section's fault in the returned entry rather than by throwing. This
      // check is non-fatal, so the remaining sections are still collected and the test fails with
      // the faulty archive's name.
      EXPECT_EQ(archive.fault, "") << archive.name;
      // settings is an optional that is empty for a faulty section; such a section is left out of
      // the map instead of being dereferenced.
      if (archive.settings) archives.emplace(archive.name, *archive.settings);
    }
    return archives;
  }
  // The message the file or its first faulty section is refused with, or "accepted".
  std::string refusal(const std::string& text) {
    // A refusal can arrive in two ways, and both end as the same kind of text: an archive_error
    // for the file as a whole, or a fault carried by one section. Both messages are expected to
    // begin with the file's path.
    test::write_file(file_, text);
    try {
      for (const configured_archive& archive : read_archive_configuration(file_)) {
        // An entry holds either settings or a fault, not both and not neither. Callers rely on
        // this when they test just one of the two.
        EXPECT_EQ(archive.settings.has_value(), archive.fault.empty()) << archive.name;
        // The first faulty section in the returned order decides the message, so a text meant to
        // show one fault should not hold another in an earlier section.
        if (!archive.fault.empty()) return archive.fault;
      }
    } catch (const archive_error& refused) {
      return refused.what();
    }
    return "accepted";
  }

  // Declared before file_ and ca_ because their initialisers call folder_.path(), and members are
  // initialised in the order of declaration.
  test::temp_folder folder_;
  std::string file_ = folder_.path("archives.ini");
  std::string ca_ = folder_.path("ca.pem");
  // The reader refuses a ca_file, certificate_file or key_file that it cannot open, so the file
  // has to exist before any TLS section is read. Its content plays no part in these tests.
  void SetUp() override { test::write_file(ca_, "not checked here"); }
};

constexpr const char* minimal =
    "[PACS]\nhost = pacs.example.org\nport = 104\ncalled_ae = PACS_AE\ncalling_ae = MOTION\n";

// Pins the value each optional key takes when left out, and that a comment may stand before the
// first section although a key may not.
TEST_F(archive_configuration, a_minimal_section_takes_the_defaults) {
  const auto archives = read(std::string("; the site's archive\n") + minimal);
  ASSERT_EQ(archives.size(), 1u);
  const archive_settings& pacs = archives.at("PACS");
  EXPECT_EQ(pacs.name, "PACS");
  EXPECT_EQ(pacs.host, "pacs.example.org");
  EXPECT_EQ(pacs.port, 104);
  EXPECT_EQ(pacs.called_ae, "PACS_AE");
  EXPECT_EQ(pacs.calling_ae, "MOTION");
  EXPECT_EQ(pacs.protocol, archive_protocol::dicom);
  EXPECT_EQ(pacs.retrieve, retrieve_method::get);
  // 0 stands for no port here: a configured move_port has to lie from 1 to 65535, so the two
  // cannot be confused.
  EXPECT_EQ(pacs.move_port, 0);
  EXPECT_FALSE(pacs.tls);
  EXPECT_EQ(pacs.timeout_seconds, 30);
  // The settings remember the file they were read from.
  EXPECT_EQ(pacs.source_file, file_);
}

// The first section tries the layout the reader accepts: an indented key, no spaces around the
// equals sign, a space within a name, and comments after a value or a section name with either
// mark. The second covers the TLS keys; one readable file serves for all three, as the reader does
// not look into them.
TEST_F(archive_configuration, every_key_comments_and_several_sections_are_read) {
  const auto archives = read(
      "# two archives\n"
      "[Main archive]   ; its name may hold spaces\n"
      "  host=10.0.0.5 # the address\n"
      "protocol = dicom\n"
      "port = 11112\ncalled_ae = MAIN\ncalling_ae = MOTION\n"
      "retrieve = move\nmove_port = 11113\ntimeout = 5\n"
      "\n[secure]\nhost = h\nport = 2762\ncalled_ae = S\ncalling_ae = M\n"
      "tls = yes\nca_file = " +
      ca_ + "\ncertificate_file = " + ca_ + "\nkey_file = " + ca_ + "\n");
  ASSERT_EQ(archives.size(), 2u);
  const archive_settings& main = archives.at("Main archive");
  EXPECT_EQ(main.host, "10.0.0.5");
  EXPECT_EQ(main.protocol, archive_protocol::dicom);
  EXPECT_EQ(main.retrieve, retrieve_method::move);
  EXPECT_EQ(main.move_port, 11113);
  EXPECT_EQ(main.timeout_seconds, 5);
  const archive_settings& secure = archives.at("secure");
  EXPECT_TRUE(secure.tls);
  EXPECT_EQ(secure.ca_file, ca_);
  EXPECT_EQ(secure.certificate_file, ca_);
  EXPECT_EQ(secure.key_file, ca_);
}

TEST_F(archive_configuration, what_is_wrong_is_refused_naming_the_file_section_and_key) {
  const std::string base = minimal;
  // Changes the first occurrence of `from` in the minimal section. `from` must occur there,
  // otherwise find gives npos and replace throws std::out_of_range. For example, with("104", "0")
  // gives "port = 0", while with("port = 104\n", "") drops the whole line.
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string text = base;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string ca = ca_;
  // A wrong key is reported by section and key, a wrong layout by line number. Leaving a line out
  // is "is missing", but leaving its value empty is "has no value". The ports 0 and 65536 lie just
  // outside the range, and "+104" shows that a sign is refused although the number itself would
  // fit. Keys that depend on others are tried from both sides: move_port without retrieve = move,
  // and retrieve = move without move_port.
  const struct {
    std::string text;
    std::string message;  // after "FILE: "
  } cases[] = {
      {base + "colour = blue\n", "[PACS] colour: is not a key of an archive"},
      {with("host = pacs.example.org\n", ""), "[PACS] host: is missing"},
      {with("port = 104\n", ""), "[PACS] port: is missing"},
      {with("called_ae = PACS_AE\n", ""), "[PACS] called_ae: is missing"},
      {with("calling_ae = MOTION\n", ""), "[PACS] calling_ae: is missing"},
      {with("104", "0"), "[PACS] port: needs a whole number from 1 to 65535, not \"0\""},
      {with("104", "65536"), "[PACS] port: needs a whole number from 1 to 65535, not \"65536\""},
      {with("104", "10 4"), "[PACS] port: needs a whole number from 1 to 65535, not \"10 4\""},
      {with("104", "+104"), "[PACS] port: needs a whole number from 1 to 65535, not \"+104\""},
      {with("104", "http"), "[PACS] port: needs a whole number from 1 to 65535, not \"http\""},
      {with("104", ""), "[PACS] port: has no value"},
      {base + "protocol = dicomweb\n", "[PACS] protocol: needs dicom, not \"dicomweb\""},
      {base + "protocol = DICOM\n", "[PACS] protocol: needs dicom, not \"DICOM\""},
      {base + "protocol =\n", "[PACS] protocol: has no value"},
      {with("MOTION", "A_TITLE_LONGER_THAN_16"),
       "[PACS] calling_ae: needs an AE title of 1 to 16 characters (letters, digits, spaces and "
       "punctuation except \\), not \"A_TITLE_LONGER_THAN_16\""},
      {base + "retrieve = fetch\n", "[PACS] retrieve: needs move or get, not \"fetch\""},
      {base + "retrieve = move\n", "[PACS] move_port: is missing (retrieve = move needs it)"},
      {base + "move_port = 4006\n", "[PACS] move_port: is only for retrieve = move"},
      {base + "retrieve = move\nmove_port = 99999\n",
       "[PACS] move_port: needs a whole number from 1 to 65535, not \"99999\""},
      {base + "tls = true\n", "[PACS] tls: needs yes or no, not \"true\""},
      {base + "tls = yes\n", "[PACS] ca_file: is missing (tls = yes needs it)"},
      {base + "ca_file = " + ca + "\n", "[PACS] ca_file: is only for tls = yes"},
      {base + "tls = yes\nca_file = " + ca + "\ncertificate_file = " + ca + "\n",
       "[PACS] key_file: is missing (certificate_file and key_file go together)"},
      {base + "tls = yes\nca_file = " + ca + "\nkey_file = " + ca + "\n",
       "[PACS] certificate_file: is missing (certificate_file and key_file go together)"},
      {base + "retrieve = move\nmove_port = 11113\ntls = yes\nca_file = " + ca + "\n",
       "[PACS] certificate_file: is missing (with tls = yes, retrieve = move needs our "
       "certificate: the archive sends to us over TLS)"},
      {base + "tls = yes\nca_file = /no/such/ca.pem\n",
       "[PACS] ca_file: names \"/no/such/ca.pem\", which cannot be read"},
      {base + "timeout = 0\n", "[PACS] timeout: needs a whole number from 1 to 3600, not \"0\""},
      {base + "timeout = soon\n",
       "[PACS] timeout: needs a whole number from 1 to 3600, not \"soon\""},
      {base + "port = 105\n", "[PACS] port: is given twice"},
      {base + "[PACS]\n", "line 6: the archive [PACS] is given twice"},
      {"host = h\n" + base, "line 1: a key before the first [archive] section"},
      {base + "just words\n", "line 6: \"just words\" is not KEY = VALUE"},
      {base + "[]\n", "line 6: a section's name is written [NAME]"},
      {base + "[open\n", "line 6: a section's name is written [NAME]"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.text), file_ + ": " + c.message) << c.text;
}

TEST_F(archive_configuration, a_file_that_cannot_be_read_is_named) {
  const std::string missing = folder_.path("missing.ini");
  // Caught by hand rather than with EXPECT_THROW, so that the whole message can be compared. FAIL
  // leaves the test if nothing is thrown.
  try {
    read_archive_configuration(missing);
    FAIL() << "a missing file was read";
  } catch (const archive_error& refused) {
    EXPECT_EQ(std::string(refused.what()),
              missing + ": the archives' configuration cannot be read");
  }
}

#ifndef _WIN32
TEST_F(archive_configuration, is_looked_for_where_given_then_the_users_then_the_machines) {
  const char* saved_config = std::getenv("XDG_CONFIG_HOME");
  // Copied before the environment is changed, because setenv may invalidate the text getenv points
  // to. After this, saved_config serves just to tell whether the variable was set.
  const std::string saved = saved_config ? saved_config : "";
  setenv("XDG_CONFIG_HOME", "/home/someone/.cfg", 1);
  EXPECT_EQ(archive_configuration_places("given.ini"),
            (std::vector<std::string>{"given.ini", "/home/someone/.cfg/motion-export/archives.ini",
                                      "/etc/motion-export/archives.ini"}));
  unsetenv("XDG_CONFIG_HOME");
  // HOME counts once XDG_CONFIG_HOME is unset: /home/other becomes
  // /home/other/.config/motion-export/archives.ini.
  setenv("HOME", "/home/other", 1);
  EXPECT_EQ(archive_configuration_places(""),
            (std::vector<std::string>{"/home/other/.config/motion-export/archives.ini",
                                      "/etc/motion-export/archives.ini"}));
  if (saved_config) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}
#endif

TEST_F(archive_configuration, find_archive_takes_the_given_file_and_names_a_missing_archive) {
  test::write_file(file_, minimal);
  EXPECT_EQ(find_archive("PACS", file_).port, 104);
  try {
    find_archive("OTHER", file_);
    FAIL() << "an archive that is not configured was found";
  } catch (const archive_error& refused) {
    EXPECT_EQ(std::string(refused.what()),
              file_ + ": no archive [OTHER] is configured, only [PACS]");
  }
  // A given file that does not exist is an error, not an empty configuration.
  EXPECT_THROW(find_archive("PACS", folder_.path("none.ini")), archive_error);
}

// A typing mistake in --archive is seen against the names there are.
TEST_F(archive_configuration, an_archive_not_configured_is_named_with_those_that_are) {
  const std::string other = "[Other]\nhost = h\nport = 1\ncalled_ae = O\ncalling_ae = M\n";
  // Has no host and so cannot be used, yet its name must still be listed: someone who mistyped it
  // should see that the section is there.
  const std::string broken = "[Broken]\nport = 1\n";
  // The names come in the order of the file, joined as in a sentence: one name alone, two with
  // "and", three with a comma and then "and".
  const struct {
    std::string text, names;
  } cases[] = {
      {minimal, ", only [PACS]"},
      {minimal + other, ", only [PACS] and [Other]"},
      {minimal + other + broken, ", only [PACS], [Other] and [Broken]"},
  };
  for (const auto& c : cases) {
    test::write_file(file_, c.text);
    try {
      find_archive("NOPE", file_);
      ADD_FAILURE() << "[NOPE] was found in " << c.text;
    } catch (const archive_error& refused) {
      EXPECT_EQ(std::string(refused.what()), file_ + ": no archive [NOPE] is configured" + c.names);
    }
  }
}

// One section's fault stops only that archive: the others are found as if it were not there, and
// asking for it names its fault (after "FILE: ").
void expect_only_its_own_archive_stopped(const std::string& file, const std::string& section,
                                         const std::string& fault) {
  // The faulty section between two good ones.
  test::write_file(file, std::string(minimal) + "\n" + section +
                             "[After]\nhost = a\nport = 11112\ncalled_ae = A\ncalling_ae = M\n");
  // The different ports show which section answered. [After] stands behind the faulty section, so
  // a reader that gave up at the fault, or let the faulty section run on into the next, would fail
  // here.
  EXPECT_EQ(find_archive("PACS", file).port, 104) << section;
  EXPECT_EQ(find_archive("After", file).port, 11112) << section;
  try {
    // The name is fixed, so a section passed in must be called [PACS-other]; under another name
    // the error would be that no such archive is configured, and the comparison below would fail.
    find_archive("PACS-other", file);
    ADD_FAILURE() << "a faulty section was taken: " << section;
  } catch (const archive_error& refused) {
    EXPECT_EQ(std::string(refused.what()), file + ": " + fault) << section;
  }
}

// Complete but for ca_file, which tls = yes requires, so each use has to append one. It ends with
// a newline for that purpose.
const std::string tls_section =
    "[PACS-other]\nhost = h\nport = 2762\ncalled_ae = O\ncalling_ae = M\ntls = yes\n";

TEST_F(archive_configuration, a_faulty_section_stops_only_its_own_archive) {
  // This path is built but no file is written there, which makes the ca_file unreadable.
  const std::string missing = folder_.path("missing-ca.pem");
  const struct {
    std::string section, fault;
  } cases[] = {
      {tls_section + "ca_file = " + missing + "\n",
       "[PACS-other] ca_file: names \"" + missing + "\", which cannot be read"},
      {tls_section + "ca_file = " + ca_ + "\ncertificate_file = " + ca_ + "\n",
       "[PACS-other] key_file: is missing (certificate_file and key_file go together)"},
      {"[PACS-other]\nhost = h\nport = none\ncalled_ae = O\ncalling_ae = M\n",
       "[PACS-other] port: needs a whole number from 1 to 65535, not \"none\""},
      {"[PACS-other]\nhost = h\nport\n", "line 9: \"port\" is not KEY = VALUE"},
      {"[PACS-other]\nhost = h\nhost = i\n", "[PACS-other] host: is given twice"},
      {"[PACS-other]\nhost = h\n[PACS-other]\nport = 1\n",
       "line 9: the archive [PACS-other] is given twice"},
  };
  for (const auto& c : cases) expect_only_its_own_archive_stopped(file_, c.section, c.fault);
}

TEST_F(archive_configuration, a_key_file_only_another_account_may_read_stops_only_its_archive) {
#ifdef _WIN32
  GTEST_SKIP() << "not on Windows: permission bits do not keep a file from being read there";
#else
  // With an effective user ID of 0 the locked file would open all the same, and the expected fault
  // would not appear.
  if (geteuid() == 0)
    GTEST_SKIP() << "running as root, whom permission bits do not stop from reading a file";
  const std::string locked = folder_.path("locked-key.pem");
  test::write_file(locked, "a key only another account may read");
  // Replaces all permission bits, leaving the owner write access without read access. The test's
  // own account is then refused just as it would be for another account's key, without a second
  // account being needed.
  std::filesystem::permissions(to_fs_path(locked), std::filesystem::perms::owner_write);
  expect_only_its_own_archive_stopped(
      file_,
      tls_section + "ca_file = " + ca_ + "\ncertificate_file = " + ca_ + "\nkey_file = " + locked +
          "\n",
      "[PACS-other] key_file: names \"" + locked + "\", which cannot be read");
  // The helper's checks are non-fatal, so a failed expectation in it still reaches this line.
  std::filesystem::permissions(to_fs_path(locked), std::filesystem::perms::owner_all);
#endif
}

// The file the Debian package installs as /etc/motion-export/archives.ini: comments only, so no
// archive, with an example section that reads as the administrator's guide shows it.
TEST_F(archive_configuration, the_packaged_machine_file_describes_none_and_its_example_reads) {
  const std::string packaged = test::read_file(MOTION_EXPORT_PACKAGED_ARCHIVES);
  // This also leaves the packaged text in file_, which the find_archive call below reads.
  EXPECT_TRUE(read(packaged).empty());
  try {
    // A file with no sections has no names to offer, so the message ends differently from the one
    // that lists the configured archives.
    find_archive("PACS", file_);
    FAIL() << "an archive was found in a file that describes none";
  } catch (const archive_error& refused) {
    EXPECT_EQ(std::string(refused.what()),
              file_ + ": no archive [PACS] is configured: the file describes no archive");
  }
  // Turns the commented example into a live configuration. Copying starts at the line "; [PACS]"
  // and runs to the end of the file, taking a leading "; " off each line: "; port = 104" becomes
  // "port = 104". Prose placed after the example in the packaged file would be uncommented too,
  // and refused as not being KEY = VALUE.
  std::istringstream lines(packaged);
  std::string example;
  for (std::string line; std::getline(lines, line);)
    if (!example.empty() || line == "; [PACS]")
      example += line.substr(line.starts_with("; ") ? 2 : 0) + "\n";
  const auto archives = read(example);
  // Fatal, because at("PACS") below would throw if the example had not been found. The extracted
  // text is printed to show what was read.
  ASSERT_EQ(archives.size(), 1u) << example;
  const archive_settings& pacs = archives.at("PACS");
  EXPECT_EQ(pacs.host, "pacs.hospital.example");
  EXPECT_EQ(pacs.port, 104);
  EXPECT_EQ(pacs.called_ae, "HOSPITAL_PACS");
  EXPECT_EQ(pacs.calling_ae, "MOTION_EXPORT");
  EXPECT_EQ(pacs.retrieve, retrieve_method::get);
  EXPECT_EQ(pacs.timeout_seconds, 30);
}

TEST(patient_id, a_pattern_character_or_nothing_is_refused) {
  // Other punctuation and letters outside ASCII are allowed in an ID; a slash matters for folder
  // names, not for the question to the archive.
  for (const char* id : {"12345", "AB-77/2", "Müller 1", "a.b"})
    EXPECT_NO_THROW(refuse_patient_pattern(id)) << id;
  // One pattern character is enough for a refusal, wherever it stands. An empty ID is refused as
  // well, since an empty key in a DICOM query matches every patient.
  for (const char* id : {"", "123*", "12?4", "12\\34", "*"})
    EXPECT_THROW(refuse_patient_pattern(id), archive_error) << id;
}

// The archive's failures are the one error type, so that whoever catches export_error catches
// them; what the user typed wrong is of kind usage, what the archive's side did of kind archive.
TEST(archive_error, is_the_one_error_type_with_its_kind) {
  // Gives the kind of the failure, or nullopt when nothing was thrown, which matches no expected
  // kind. An exception that is not an export_error passes through and fails the test, so this also
  // proves that archive failures can be caught as export_error.
  const auto kind_of = [](const std::function<void()>& failing) -> std::optional<error_kind> {
    try {
      failing();
    } catch (const export_error& failure) {
      return failure.kind();
    }
    return std::nullopt;
  };
  EXPECT_EQ(kind_of([] { refuse_patient_pattern("12*"); }), error_kind::usage);
  EXPECT_EQ(kind_of([] { refuse_patient_pattern(""); }), error_kind::usage);
  test::temp_folder folder;
  // A missing configuration file counts as the archive's side, not as a usage error, even though
  // its path was given by the caller.
  EXPECT_EQ(kind_of([&] { find_archive("PACS", folder.path("none.ini")); }), error_kind::archive);
}

// Any failure in the user's words, the same for the window and the command line.
TEST(words_of, says_every_failure_in_the_users_words) {
  // Catches everything, as words_of must also cope with what is not a std::exception.
  // current_exception has to be called inside the handler, while the exception is still being
  // handled.
  const auto words = [](const std::function<void()>& failing) {
    try {
      failing();
    } catch (...) {
      return words_of(std::current_exception());
    }
    return std::string("nothing failed");
  };
  // The what() of bad_alloc differs between standard libraries, so fixed words are expected here,
  // while the program's own errors keep their message unchanged.
  EXPECT_EQ(words([] { throw std::bad_alloc(); }), "out of memory");
  EXPECT_EQ(words([] { throw archive_error("PACS refused the question"); }),
            "PACS refused the question");
  EXPECT_EQ(words([] { throw export_error("a.dcm: not a DICOM file", error_kind::input); }),
            "a.dcm: not a DICOM file");
  EXPECT_EQ(words([] { throw 42; }), "an unknown failure");
}

// Spaces at either end of a Long String are not significant; those inside are the ID's own.
TEST(patient_id, is_asked_without_the_spaces_at_either_end) {
  // Tabs and line ends are stripped as well as spaces, and the two spaces inside "A  B" stay. An
  // ID of spaces alone becomes empty, which refuse_patient_pattern then refuses, so trimming has
  // to come before that check.
  const struct {
    std::string typed, asked;
  } cases[] = {
      {"RT-10001", "RT-10001"},
      {"RT-10001 ", "RT-10001"},
      {"  RT-10001", "RT-10001"},
      {"\tRT-10001\r\n", "RT-10001"},
      {"RT 10001", "RT 10001"},
      {" A  B ", "A  B"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(patient_id_as_asked(c.typed), c.asked) << c.typed;
}

TEST(recording_files, patient_folders_are_safe_names_on_every_system) {
  // Each forbidden or control character becomes one underscore, and dots and spaces at the end are
  // dropped, as Windows does not keep them. Windows device names get an underscore in front, in
  // either case and even with an extension, but COM0 and CONSOLE are not among them. Different IDs
  // can share a folder: "", "." and ".." all give "_".
  const struct {
    std::string id, folder;
  } cases[] = {
      {"12345", "12345"},
      {"AB/12", "AB_12"},
      {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
      {"tab\there", "tab_here"},
      {"..", "_"},
      {".", "_"},
      {"ends. ", "ends"},
      {"", "_"},
      {"CON", "_CON"},
      {"nul.txt", "_nul.txt"},
      {"COM3", "_COM3"},
      {"COM0", "COM0"},
      {"CONSOLE", "CONSOLE"},
      {"Müller", "Müller"},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_name_for_patient(c.id), c.folder) << c.id;
}

TEST(recording_files, a_recording_is_named_after_its_start_and_uid) {
  // The digits of date and time are kept as written and the UTC offset is dropped without
  // converting the time: "14:07 -0500" gives 1407. Parts that are absent are left out rather than
  // filled with zeros, and an empty start gives "unknown". The UID follows in every case.
  const struct {
    std::string start, name;
  } cases[] = {
      {"2024-03-05 14:07:09", "20240305-140709_1.2.3.dcm"},
      {"2024-03-05 14:07:09 +0100", "20240305-140709_1.2.3.dcm"},
      {"2024-03-05 14:07 -0500", "20240305-1407_1.2.3.dcm"},
      {"2024-03-05", "20240305_1.2.3.dcm"},
      {"", "unknown_1.2.3.dcm"},
  };
  for (const auto& c : cases) EXPECT_EQ(recording_file_name(c.start, "1.2.3"), c.name) << c.start;
  // The two kinds of name must stay distinguishable by their ending, even when the start is
  // unknown.
  EXPECT_FALSE(recording_file_name("", "1.2.3").ends_with(".part"));
  EXPECT_TRUE(partial_file_name("1.2.3").ends_with(".part"));
}

TEST(recording_files, only_digits_and_dots_make_a_uid) {
  for (const char* uid : {"1.2.840.10008.5.1.4.1.1.9.6.1", "2.25.1"})
    EXPECT_TRUE(is_uid(uid)) << uid;
  // UIDs become part of file names, so "../1" must not pass. Empty components are refused at the
  // start, in the middle and at the end, and 65 digits are one more than the 64 characters DICOM
  // allows.
  for (const std::string& uid : std::vector<std::string>{"", "1..2/../x", "../1", ".1.2", "1.2.",
                                                         std::string(65, '1'), "1.2a"})
    EXPECT_FALSE(is_uid(uid)) << uid;
}

}  // namespace
}  // namespace motion
