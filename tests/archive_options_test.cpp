// motion-export-cli's archive options: what they ask for, and the usage errors found before any
// archive is asked.
#include <gtest/gtest.h>

#include <QStringList>

#include "app/command_line.h"
#include "tests/command_line_checks.h"

namespace motion {
namespace {

using action = command_line_request::action;

using test::parse;

TEST(archive_options, list_check_and_fetch_are_read_with_their_values) {
  const auto list = parse({"--archive", "PACS", "--patient", "P 7", "--from", "20240101", "--to",
                           "20241231", "--study", "1.2.3", "--list", "--archives", "a.ini"});
  EXPECT_EQ(list.what, action::list_recordings);
  EXPECT_EQ(list.archive_name, "PACS");
  EXPECT_EQ(list.patient_id, "P 7");
  EXPECT_EQ(list.from_date, "20240101");
  EXPECT_EQ(list.to_date, "20241231");
  EXPECT_EQ(list.study_uid, "1.2.3");
  EXPECT_EQ(list.archives_file, "a.ini");
  EXPECT_TRUE(list.datafiles.empty());

  // Spaces at either end of a patient ID are not significant (LO): the archive is asked without
  // them, as the archive window asks.
  for (const char* typed : {"RT-10001 ", " RT-10001", "  RT-10001  "})
    EXPECT_EQ(parse({"--archive", "PACS", "--patient", typed, "--list"}).patient_id, "RT-10001")
        << typed;

  const auto check = parse({"--archives-check", "PACS"});
  EXPECT_EQ(check.what, action::check_archive);
  EXPECT_EQ(check.archive_name, "PACS");

  const auto fetch = parse({"--archive", "PACS", "--patient", "7", "--to", "20240229", "--fetch-to",
                            "in", "-q", "--summary", "s.tsv", "-o", "t.txt"});
  EXPECT_EQ(fetch.what, action::export_files);
  EXPECT_EQ(fetch.fetch_folder, "in");
  EXPECT_EQ(fetch.from_date, "");
  EXPECT_EQ(fetch.output_file, "t.txt");
  EXPECT_EQ(fetch.summary_file, "s.tsv");
  EXPECT_TRUE(fetch.quiet);

  const auto files = parse({"a.dcm"});
  EXPECT_EQ(files.what, action::export_files);
  EXPECT_EQ(files.archive_name, "");
}

TEST(archive_options, usage_errors_are_found_before_any_archive_is_asked) {
  const struct {
    QStringList arguments;
    std::string message;
  } cases[] = {
      {{"--patient", "7", "a.dcm"}, "--patient is given without --archive"},
      {{"--list"}, "--list is given without --archive"},
      {{"--from", "20240101", "a.dcm"}, "--from is given without --archive"},
      {{"--fetch-to", "d", "a.dcm"}, "--fetch-to is given without --archive"},
      {{"--archives", "a.ini", "a.dcm"},
       "--archives is given without --archive or --archives-check"},
      {{"--archive", "PACS"}, "--archive needs --patient ID"},
      {{"--archive", "PACS", "--patient", "7", "a.dcm"},
       "--archive takes no FILE arguments: the recordings come from the archive"},
      {{"--archives-check", "PACS", "a.dcm"},
       "--archives-check takes no FILE arguments: the recordings come from the archive"},
      {{"--archives-check", "PACS", "--archive", "PACS", "--patient", "7"},
       "--archives-check and --archive cannot be given together"},
      {{"--archive", "PACS", "--patient", "12*"},
       "--patient: the patient ID \"12*\" holds * ? or \\, which an archive reads as a pattern: "
       "give the exact ID"},
      {{"--archive", "PACS", "--patient", "1?"},
       "--patient: the patient ID \"1?\" holds * ? or \\, which an archive reads as a pattern: "
       "give the exact ID"},
      {{"--archive", "PACS", "--patient", "a\\b"},
       "--patient: the patient ID \"a\\b\" holds * ? or \\, which an archive reads as a pattern: "
       "give the exact ID"},
      {{"--archive", "PACS", "--patient", ""}, "--patient needs a patient ID, not an empty text"},
      {{"--archive", "PACS", "--patient", "7", "--from", "2024-01-01"},
       "--from needs a date written YYYYMMDD, not \"2024-01-01\""},
      // A date of the right form that the calendar does not have says why.
      {{"--archive", "PACS", "--patient", "7", "--to", "20240230"},
       "--to 20240230: the date does not exist (February 2024 has 29 days)"},
      {{"--archive", "PACS", "--patient", "7", "--from", "20240231"},
       "--from 20240231: the date does not exist (February 2024 has 29 days)"},
      {{"--archive", "PACS", "--patient", "7", "--from", "20230229"},
       "--from 20230229: the date does not exist (February 2023 has 28 days)"},
      {{"--archive", "PACS", "--patient", "7", "--from", "21000229"},
       "--from 21000229: the date does not exist (February 2100 has 28 days)"},
      {{"--archive", "PACS", "--patient", "7", "--to", "20240431"},
       "--to 20240431: the date does not exist (April 2024 has 30 days)"},
      {{"--archive", "PACS", "--patient", "7", "--to", "20241200"},
       "--to 20241200: the date does not exist (December 2024 has 31 days)"},
      {{"--archive", "PACS", "--patient", "7", "--to", "20241301"},
       "--to 20241301: the date does not exist (there is no month 13)"},
      {{"--archive", "PACS", "--patient", "7", "--to", "20240001"},
       "--to 20240001: the date does not exist (there is no month 00)"},
      {{"--archive", "PACS", "--patient", "   "}, "--patient needs a patient ID, not only spaces"},
      {{"--archive", "PACS", "--patient", "7", "--to", "2024011"},
       "--to needs a date written YYYYMMDD, not \"2024011\""},
      {{"--archive", "PACS", "--patient", "7", "--from", "20240201", "--to", "20240101"},
       "--from 20240201 is after --to 20240101"},
      {{"--archive", "PACS", "--patient", "7", "--study", "1.2.x"},
       "--study needs a study instance UID (digits and dots), not \"1.2.x\""},
      {{"--archive", "PACS", "--patient", "7", "--list", "-o", "t.txt"},
       "--list writes nothing, and --output is not for it"},
      {{"--archives-check", "PACS", "--report", "r.pdf"},
       "--archives-check writes nothing, and --report is not for it"},
      {{"--archive", "PACS", "--patient", "7", "--list", "--fetch-to", "d"},
       "--list fetches nothing, and --fetch-to is not for it"},
      {{"--archive", "PACS", "--archive", "B", "--patient", "7"},
       "--archive is given more than once"},
      {{"--archive", "PACS", "--patient", "7", "--list", "--list"},
       "--list is given more than once"},
      {{"--archive"}, "--archive needs an archive's name after it"},
      {{"--archive", "PACS", "--from"}, "--from needs a date (YYYYMMDD) after it"},
  };
  for (const auto& c : cases) {
    test::expect_usage_error(c.arguments, c.message);
  }
}

TEST(archive_options, the_help_shows_the_archive_options_and_usage) {
  const auto help = parse({"--help"});
  ASSERT_EQ(help.what, action::show_help);
  for (const char* text : {"--archive NAME --patient ID [--list]", "--archives <PATH>",
                           "--archives-check <NAME>", "--patient <ID>", "--from <YYYYMMDD>",
                           "--to <YYYYMMDD>", "--study <UID>", "--list", "--fetch-to <DIR>"})
    EXPECT_NE(help.text.find(text), std::string::npos) << text;
    // The files looked for, as this system names them.
#ifdef _WIN32
  for (const char* file :
       {"%APPDATA%\\motion-export\\archives.ini", "%ProgramData%\\motion-export\\archives.ini"}) {
#else
  for (const char* file :
       {"~/.config/motion-export/archives.ini", "/etc/motion-export/archives.ini"}) {
#endif
    EXPECT_NE(help.text.find(file), std::string::npos) << file;
  }
}

}  // namespace
}  // namespace motion
