// motion-export-cli --report: the session report as a reader meets it, its text taken back out of
// the PDF (pdftotext), its fonts (pdffonts), its page and metadata (pdfinfo); its options on the
// command line, and a report that cannot be written.
#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "export/line_ending.h"
#include "figures/figures_for_people.h"
#include "files/account_name.h"
#include "files/file_path.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace motion {
namespace {

using test::cells_of;
using test::read_file;

using run_result = test::program_run;

run_result run(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  return test::run_program(
      program, arguments,
      {.environment = environment, .setup = {}, .limit = std::chrono::seconds(120)});
}

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

run_result run_cli(const QStringList& arguments) { return run(MOTION_EXPORT_CLI, arguments); }

// The report's text as pdftotext lays it out, lines as the page has them.
std::string page_text(const std::string& pdf) {
  const auto result = run("pdftotext", {"-layout", "-enc", "UTF-8", q(pdf), "-"});
  EXPECT_EQ(result.status, 0) << result.err;
  return result.out;
}

// Whether a line of `text` holds `label`, then some space, then `value`.
bool shows_field(const std::string& text, const std::string& label, const std::string& value) {
  const QRegularExpression field(QRegularExpression::escape(q(label)) + "\\s+" +
                                 QRegularExpression::escape(q(value)));
  return field.match(q(text)).hasMatch();
}

using attributes = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A recording of four samples of the three motion channels (sensitivity 0.01) with the data set's
// attributes given, and the channels' units (UCUM codes; none: no units recorded).
void write_recording(const std::string& path, const attributes& with,
                     std::vector<std::int64_t> samples = {250, -3, 700, 30, 150, -200, 260, 10, 690,
                                                          240, 0, 710},
                     const std::vector<std::optional<std::string>>& units = {"mm", "mm", "mm"}) {
  auto group = test::motion_group(std::move(samples));
  group.channels = {{"Head-Feet", "0.01", units[0]},
                    {"Ant.-Post.", "0.01", units[1]},
                    {"Left-Right", "0.01", units[2]}};
  writer::recording_spec recording;
  recording.groups.push_back(std::move(group));
  recording.attributes = with;
  writer::write_recording(path, recording);
}

const attributes full_identity = {
    {"SpecificCharacterSet", "ISO_IR 100"},
    {"PatientName", "Doe^John^Quincy"},
    {"PatientID", "P-12345"},
    {"IssuerOfPatientID", "CITY HOSPITAL"},
    {"PatientBirthDate", "19610304"},
    {"PatientSex", "M"},
    {"StudyDate", "20261201"},
    {"StudyTime", "093015"},
    {"StudyDescription", "Radiotherapy fraction 3"},
    {"AccessionNumber", "ACC-778"},
    {"AcquisitionDateTime", "20261201093512"},
    {"Manufacturer", "Motion Devices Ltd"},
    {"ManufacturerModelName", "Tracker 7"},
    {"DeviceSerialNumber", "SN-0042"},
    {"SoftwareVersions", "4.2.1"},
    {"InstitutionName", "Central Clinic"},
};

class session_report : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder_.path(name); }
  test::temp_folder folder_;
};

TEST_F(session_report, shows_each_identifier_of_the_first_file_beside_its_label) {
  write_recording(path("first.dcm"), full_identity);
  write_recording(path("second.dcm"), full_identity);
  const auto result = run_cli(
      {"-q", "--report", q(path("report.pdf")), q(path("first.dcm")), q(path("second.dcm"))});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string text = page_text(path("report.pdf"));
  const std::pair<const char*, const char*> fields[] = {
      {"Patient name", "DOE, John Quincy"},
      {"Patient ID", "P-12345 (issuer: CITY HOSPITAL)"},
      {"Birth date", "1961-03-04"},
      {"Sex", "M"},
      {"Study date and time", "2026-12-01 09:30:15"},
      {"Study description", "Radiotherapy fraction 3"},
      {"Accession number", "ACC-778"},
      {"Recording start", "2026-12-01 09:35:12 (the first of 2)"},
      {"Duration", "0:00:00 in all (8 samples)"},  // of both recordings
      {"Sampling rate", "25.0 samples per second"},
      {"Recordings", "2"},
      {"Manufacturer", "Motion Devices Ltd"},
      {"Model", "Tracker 7"},
      {"Serial number", "SN-0042"},
      {"Software versions", "4.2.1"},
      {"Institution", "Central Clinic"},
  };
  for (const auto& [label, value] : fields)
    EXPECT_TRUE(shows_field(text, label, value)) << label << ": " << value << "\n" << text;
  EXPECT_EQ(text.find("Recordings of"), std::string::npos);  // one patient: no banner
  // Where it came from: each file with its checksum, the text file, the tool, the time.
  EXPECT_NE(text.find("Made by motion-export-cli " MOTION_EXPORT_VERSION " on "),
            std::string::npos);
  const auto sha = run("sha256sum", {q(path("first.txt"))});
  ASSERT_EQ(sha.status, 0);
  EXPECT_NE(text.find("SHA-256 " + sha.out.substr(0, 64)), std::string::npos) << text;
  EXPECT_TRUE(QRegularExpression("Page 1 of \\d").match(q(text)).hasMatch()) << text;
  for (const char* field :
       {"Reviewed by", "Date", "Outcome (within tolerance / action taken)", "Comment"})
    EXPECT_NE(text.find(field), std::string::npos) << field;
}

TEST_F(session_report, an_absent_or_empty_value_reads_not_recorded) {
  const std::pair<const char*, const char*> fields[] = {
      {"PatientName", "Patient name"},           {"PatientID", "Patient ID"},
      {"PatientBirthDate", "Birth date"},        {"PatientSex", "Sex"},
      {"StudyDescription", "Study description"}, {"AccessionNumber", "Accession number"},
      {"Manufacturer", "Manufacturer"},          {"ManufacturerModelName", "Model"},
      {"DeviceSerialNumber", "Serial number"},   {"SoftwareVersions", "Software versions"},
      {"InstitutionName", "Institution"},
  };
  for (const bool empty : {false, true}) {
    attributes identity = full_identity;
    for (auto& [keyword, value] : identity)
      for (const auto& [gone, label] : fields)
        if (keyword == gone) value = empty ? std::optional<std::string>("") : std::nullopt;
    const std::string recording = path(empty ? "empty.dcm" : "absent.dcm");
    write_recording(recording, identity);
    const std::string report = path(empty ? "empty.pdf" : "absent.pdf");
    const auto result = run_cli({"-q", "--report", q(report), q(recording)});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string text = page_text(report);
    for (const auto& [keyword, label] : fields)
      EXPECT_TRUE(shows_field(text, label, "not recorded"))
          << (empty ? "empty " : "absent ") << keyword << "\n"
          << text;
    // Never the file's name in a name's place.
    EXPECT_FALSE(shows_field(text, "Patient name", empty ? "empty" : "absent")) << text;
  }
}

TEST_F(session_report, names_in_their_character_sets_show_with_fonts_that_have_them) {
  const struct {
    const char* name;
    std::string character_set, patient_name;
    std::vector<std::string> shown;
  } cases[] = {
      {"latin1", "ISO_IR 100", "M\xFCller^J\xFCrgen", {"MÜLLER, Jürgen"}},
      // The DICOM standard's own example of a Japanese name in ISO 2022 IR 87 (JIS X 0208).
      {"japanese",
       "\\ISO 2022 IR 87",
       "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B",
       {"YAMADA, Tarou", "山田 太郎"}},
      // A byte that is no UTF-8: shown as U+FFFD, and the page says why.
      {"undecodable",
       "ISO_IR 192",
       "M\xFFller^Anna",
       {"M\uFFFDLLER, Anna", "could not be decoded"}},
  };
  for (const auto& c : cases) {
    attributes identity = full_identity;
    identity[0].second = c.character_set;
    identity[1].second = c.patient_name;
    const std::string recording = path(std::string(c.name) + ".dcm");
    write_recording(recording, identity);
    const std::string report = path(std::string(c.name) + ".pdf");
    const auto result = run_cli({"-q", "--report", q(report), q(recording)});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string text = page_text(report);
    for (const std::string& shown : c.shown)
      EXPECT_NE(text.find(shown), std::string::npos) << c.name << ": " << shown << "\n" << text;
    EXPECT_EQ(text.find("No installed font has"), std::string::npos) << c.name;
    if (std::string_view(c.name) != "undecodable") {
      EXPECT_EQ(text.find("\uFFFD"), std::string::npos) << c.name;
    }

    // Every font on the page is embedded (pdffonts: the "emb" column).
    const auto fonts = run("pdffonts", {q(report)});
    ASSERT_EQ(fonts.status, 0) << fonts.err;
    const QStringList lines = q(fonts.out).split('\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_FALSE(lines.isEmpty()) << fonts.out;
    for (const QString& line : lines) {
      const QStringList columns = line.split(' ', Qt::SkipEmptyParts);
      ASSERT_GE(columns.size(), 5) << line.toStdString();
      // name, type (one or two words), encoding, emb, sub, uni, object, ID: emb is the fourth
      // from the end but three.
      EXPECT_EQ(columns[columns.size() - 5], "yes") << c.name << ": " << line.toStdString();
    }
  }
}

TEST_F(session_report, is_a_sound_a4_pdf_a_page_with_its_title_creator_and_author) {
  write_recording(path("first.dcm"), full_identity);
  const auto result = run_cli({"-q", "--report", q(path("report.pdf")), q(path("first.dcm"))});
  ASSERT_EQ(result.status, 0) << result.err;
  // A locale that prints on A4, whatever the machine's.
  auto environment = QProcessEnvironment::systemEnvironment();
  const auto info = run("pdfinfo", {q(path("report.pdf"))});
  ASSERT_EQ(info.status, 0) << info.err;
  // The author is the account that made the report, in both places PDF/A keeps it; an account
  // the system has no name for gives a report without one.
  const std::string author = account_name();
  if (author.empty()) {
    EXPECT_EQ(info.out.find("Author:"), std::string::npos) << info.out;
  }
  const std::pair<const char*, const char*> fields[] = {
      {"Title", "Motion report P-12345 2026-12-01"},
      {"Creator", "motion-export-cli " MOTION_EXPORT_VERSION},
      {"Author", author.empty() ? "" : author.c_str()},
      {"Page size", "595 x 842 pts (A4)"},
      {"PDF version", "1.4"}};
  for (const auto& [field, value] : fields) {
    if (*value == '\0') continue;
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("(?m)^%1:\\s+%2$").arg(field, QRegularExpression::escape(value)))
                    .match(q(info.out))
                    .hasMatch())
        << field << "\n"
        << info.out;
  }
  // PDF/A-1b says so in its metadata: part 1, conformance B.
  const auto meta = run("pdfinfo", {"-meta", q(path("report.pdf"))});
  EXPECT_TRUE(QRegularExpression("pdfaid:part(>|=\")1").match(q(meta.out)).hasMatch()) << meta.out;
  EXPECT_TRUE(QRegularExpression("pdfaid:conformance(>|=\")B").match(q(meta.out)).hasMatch())
      << meta.out;
  if (!author.empty()) {
    EXPECT_NE(
        meta.out.find("<dc:creator>\n        <rdf:Seq>\n          <rdf:li>" + author + "</rdf:li>"),
        std::string::npos)
        << meta.out;
  }
  // Its structure as a strict reader checks it: every cross-reference where it says.
  const auto check = run("qpdf", {"--check", q(path("report.pdf"))});
  EXPECT_EQ(check.status, 0) << check.out << check.err;

  // On Letter where the user's locale says so, if such a locale is installed here.
  const auto locales = run("locale", {"-a"});
  const QString letter_locale = q(locales.out).contains("en_US.utf8") ? "en_US.utf8" : QString();
  if (letter_locale.isEmpty()) return;  // report_layout_test checks the choice itself
  environment.insert("LC_PAPER", letter_locale);
  environment.remove("LC_ALL");
  const auto letter =
      run(MOTION_EXPORT_CLI, {"-q", "--report", q(path("letter.pdf")), q(path("first.dcm"))},
          environment);
  ASSERT_EQ(letter.status, 0) << letter.err;
  EXPECT_TRUE(QRegularExpression("Page size:\\s+612 x 792 pts \\(letter\\)")
                  .match(q(run("pdfinfo", {q(path("letter.pdf"))}).out))
                  .hasMatch());
}

// The summary file's cells as figures again, to round them as the page does.
axis_figures figures_of(const std::vector<std::string>& cells) {
  axis_figures row;
  row.recording = cells[0];
  row.axis = cells[1];
  row.samples = std::stoul(cells[2]);
  std::optional<double>* figures[] = {
      &row.reference,      &row.min,     &row.max,          &row.peak_to_peak,
      &row.mean,           &row.sd,      &row.rms,          &row.median_abs,
      &row.p95_abs,        &row.max_abs, &row.largest_step, &row.drift_per_min,
      &row.outside_percent};
  for (std::size_t k = 0; k < std::size(figures); ++k)
    if (!cells[k + 3].empty()) *figures[k] = std::stod(cells[k + 3]);
  return row;
}

std::vector<std::string> summary_rows(const std::string& summary) {
  std::vector<std::string> lines;
  const std::string text = read_file(summary);
  for (std::size_t start = 0, end; (end = text.find(line_ending, start)) != std::string::npos;
       start = end + line_ending.size())
    lines.push_back(text.substr(start, end - start));
  if (!lines.empty()) lines.erase(lines.begin());  // the header
  return lines;
}

// A line of the page that holds the row's cells, rounded for people, one after another.
bool page_shows_row(const std::string& text, const axis_figures& row, const std::string& first) {
  const char* columns[] = {"samples",       "reference",      "min",     "max",
                           "peak_to_peak",  "mean",           "sd",      "rms",
                           "median_abs",    "p95_abs",        "max_abs", "largest_step",
                           "drift_per_min", "outside_percent"};
  QString pattern = "(?m)^\\s*" + QRegularExpression::escape(q(first));
  for (const char* column : columns) {
    const std::string cell = figure_for_people(row, column, 2);
    if (!cell.empty()) pattern += "\\s+" + QRegularExpression::escape(q(cell));
  }
  return QRegularExpression(pattern + "\\s*$").match(q(text)).hasMatch();
}

TEST_F(session_report, the_figures_are_the_summary_files_rounded_for_people) {
  write_recording(path("one.dcm"), full_identity);
  // With the figure too: each output drawn with Qt in turn, in one run.
  auto run_one = run_cli({"-q", "--summary", q(path("one.tsv")), "--report", q(path("one.pdf")),
                          "--plot", q(path("one.png")), "--tolerance", "2.5", q(path("one.dcm"))});
  ASSERT_EQ(run_one.status, 0) << run_one.err;
  EXPECT_GT(std::filesystem::file_size(to_fs_path(path("one.png"))), 0u);
  std::string text = page_text(path("one.pdf"));
  auto rows = summary_rows(path("one.tsv"));
  ASSERT_EQ(rows.size(), 8u);  // the recording's four rows, then all's
  for (std::size_t r = 0; r < 4; ++r) {
    const axis_figures row = figures_of(cells_of(rows[r]));
    EXPECT_TRUE(page_shows_row(text, row, row.axis)) << rows[r] << "\n" << text;
  }
  EXPECT_NE(text.find("Tolerance: 2.5"), std::string::npos) << text;
  EXPECT_NE(text.find("the median of a recording's first second"), std::string::npos);

  // Three recordings: all's rows, and one 3D row per recording named by its file.
  write_recording(path("two.dcm"), full_identity, {10, 20, 30, -400, 50, 60});
  write_recording(path("three.dcm"), full_identity, {900, 0, 0, 905, 3, 1, 880, 2, 2});
  auto run_three =
      run_cli({"-q", "--summary", q(path("three.tsv")), "--report", q(path("three.pdf")),
               q(path("one.dcm")), q(path("two.dcm")), q(path("three.dcm"))});
  ASSERT_EQ(run_three.status, 0) << run_three.err;
  text = page_text(path("three.pdf"));
  rows = summary_rows(path("three.tsv"));
  ASSERT_EQ(rows.size(), 16u);
  for (std::size_t r = 12; r < 16; ++r) {
    const axis_figures row = figures_of(cells_of(rows[r]));
    EXPECT_TRUE(page_shows_row(text, row, row.axis)) << rows[r] << "\n" << text;
  }
  // Each recording's rows too, per axis and 3D, under its name.
  for (std::size_t r = 0; r < 12; ++r) {
    const axis_figures row = figures_of(cells_of(rows[r]));
    EXPECT_TRUE(page_shows_row(text, row, row.axis)) << rows[r] << "\n" << text;
  }
  for (const char* name : {"one.dcm", "two.dcm", "three.dcm"})
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("Recording .*%1").arg(name)).match(q(text)).hasMatch())
        << name << "\n"
        << text;
}

TEST_F(session_report, recordings_of_several_patients_are_listed_in_a_banner) {
  attributes other = full_identity;
  other[1].second = "Roe^Richard";
  other[2].second = "P-99";
  write_recording(path("a.dcm"), full_identity);
  write_recording(path("b.dcm"), other);
  write_recording(path("c.dcm"), full_identity);
  const auto result = run_cli(
      {"-q", "--report", q(path("r.pdf")), q(path("a.dcm")), q(path("b.dcm")), q(path("c.dcm"))});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string text = page_text(path("r.pdf"));
  EXPECT_NE(text.find("Recordings of 2 different patients"), std::string::npos) << text;
  EXPECT_NE(text.find("DOE, John Quincy (ID P-12345): a.dcm, c.dcm"), std::string::npos) << text;
  EXPECT_NE(text.find("ROE, Richard (ID P-99): b.dcm"), std::string::npos) << text;
  // No one patient's identity over all the motion: not in the header, not on any page's foot.
  for (const char* label : {"Patient name", "Patient ID", "Study"})
    EXPECT_TRUE(shows_field(text, label, "2 different patients, listed above")) << label << "\n"
                                                                                << text;
  EXPECT_FALSE(shows_field(text, "Patient ID", "P-12345")) << text;
  EXPECT_FALSE(shows_field(text, "Accession number", "ACC-778")) << text;
  EXPECT_EQ(text.find("Patient ID: P-12345"), std::string::npos) << text;
  EXPECT_NE(text.find("Recordings of 2 different patients, listed on page 1"), std::string::npos)
      << text;
  const auto info = run("pdfinfo", {q(path("r.pdf"))});
  EXPECT_EQ(info.out.find("P-12345"), std::string::npos) << info.out;  // nor in its title
}

TEST_F(session_report, a_recording_given_twice_is_named_in_a_banner) {
  write_recording(path("a.dcm"), full_identity);
  write_recording(path("b.dcm"), full_identity);
  // Without a SOPInstanceUID, the same bytes make the same recording.
  attributes without_uid = full_identity;
  without_uid.push_back({"SOPInstanceUID", std::nullopt});
  write_recording(path("n.dcm"), without_uid);
  std::filesystem::copy_file(to_fs_path(path("n.dcm")), to_fs_path(path("copy.dcm")));
  const auto result =
      run_cli({"-q", "--report", q(path("r.pdf")), q(path("a.dcm")), q(path("b.dcm")),
               q(path("a.dcm")), q(path("n.dcm")), q(path("copy.dcm")), q(path("a.dcm"))});
  ASSERT_EQ(result.status, 0) << result.err;
  // Lines joined, as a banner may wrap between its words.
  const std::string text =
      q(page_text(path("r.pdf"))).replace(QRegularExpression("\\s+"), " ").toStdString();
  const auto uid = QRegularExpression("a.dcm\\s+SHA-256 [0-9a-f]{64}\\s+SOPInstanceUID ([0-9.]+)")
                       .match(q(text));
  ASSERT_TRUE(uid.hasMatch()) << text;
  EXPECT_NE(text.find("The same recording is included three times: a.dcm (SOPInstanceUID " +
                      uid.captured(1).toStdString() + ")"),
            std::string::npos)
      << text;
  const auto sha = run("sha256sum", {q(path("n.dcm"))});
  EXPECT_NE(text.find("The same recording is included twice: n.dcm, copy.dcm (SHA-256 " +
                      sha.out.substr(0, 64) + ")"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("b.dcm (SOPInstanceUID"), std::string::npos) << text;

  // Each given once: no banner.
  ASSERT_EQ(run_cli({"-q", "--report", q(path("once.pdf")), q(path("a.dcm")), q(path("b.dcm")),
                     q(path("n.dcm"))})
                .status,
            0);
  EXPECT_EQ(page_text(path("once.pdf")).find("The same recording"), std::string::npos);
}

TEST_F(session_report, states_the_units_the_files_record_and_claims_none_they_do_not) {
  const struct {
    const char* name;
    std::vector<std::vector<std::optional<std::string>>> units;  // per recording
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
  } cases[] = {
      {"cm",
       {{"cm", "cm", "cm"}},
       {"In cm. Reference", "band reference \u00B1 2 cm", "Tolerance: 2 cm."},
       {"(mm)", "In mm", "2 mm"}},
      {"none",
       {{std::nullopt, std::nullopt, std::nullopt}},
       {"Units not recorded in the file. Reference",
        "band reference \u00B1 2 (units not recorded in the file)"},
       {"(mm)", "(cm)", "In mm"}},
      {"axes_differ",
       {{"mm", "mm", "cm"}},
       {"Head-Feet in mm, Ant.-Post. in mm, Left-Right in cm. Reference"},
       {"2 mm", "In mm"}},
      {"files_differ",
       {{"mm", "mm", "mm"}, {"mm", "mm", std::nullopt}},
       {"Head-Feet in mm; Ant.-Post. in mm; Left-Right in mm in files_differ_0.dcm, not recorded "
        "in files_differ_1.dcm"},
       {"2 mm", "In mm"}},
  };
  for (const auto& c : cases) {
    QStringList arguments = {"-q", "--report", q(path(std::string(c.name) + ".pdf"))};
    for (std::size_t k = 0; k < c.units.size(); ++k) {
      const std::string file = path(std::string(c.name) + "_" + std::to_string(k) + ".dcm");
      write_recording(file, full_identity, {250, -3, 700, 30, 150, -200}, c.units[k]);
      arguments << q(file);
    }
    const auto result = run_cli(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    // Lines joined, as a sentence may wrap anywhere.
    const QString text =
        q(page_text(path(std::string(c.name) + ".pdf"))).replace(QRegularExpression("\\s+"), " ");
    for (const std::string& shown : c.shown)
      EXPECT_TRUE(text.contains(q(shown))) << c.name << ": " << shown << "\n" << text.toStdString();
    for (const std::string& not_shown : c.not_shown)
      EXPECT_FALSE(text.contains(q(not_shown))) << c.name << ": " << not_shown << "\n"
                                                << text.toStdString();
  }
}

TEST_F(session_report, explains_every_heading_of_the_figures_and_the_reference_used) {
  write_recording(path("a.dcm"), full_identity);
  for (const char* reference : {"first-second", "zero"}) {
    const std::string report = path(std::string(reference) + ".pdf");
    const std::string summary = path(std::string(reference) + ".tsv");
    const auto result = run_cli({"-q", "--report", q(report), "--summary", q(summary),
                                 "--reference", reference, q(path("a.dcm"))});
    ASSERT_EQ(result.status, 0) << result.err;
    const QString text = q(page_text(report)).replace(QRegularExpression("\\s+"), " ");
    for (const char* legend : {"samples: values present", "peak to peak: max \u2212 min",
                               "sd: population standard deviation", "rms: root mean square of d",
                               "median |d|, p95 |d|, max |d|: median, 95th percentile",
                               "largest step:", "drift per min: least-squares slope",
                               "outside %: share of values with |d| above the "
                               "tolerance",
                               "3D rows:"})
      EXPECT_TRUE(text.contains(legend)) << legend << "\n" << text.toStdString();
    const bool zero = std::string_view(reference) == "zero";
    EXPECT_EQ(text.contains("Reference: zero, d = value."), zero) << text.toStdString();
    EXPECT_EQ(text.contains("Reference: the median of a recording's first second"), !zero);
    // The page's reference for the recording is the one the summary gives: 0 with zero.
    const auto rows = summary_rows(summary);
    ASSERT_FALSE(rows.empty());
    const axis_figures head_feet = figures_of(cells_of(rows[0]));
    if (zero) {
      EXPECT_EQ(head_feet.reference, 0.0);
    } else {
      // The median of the first second (all four rows at 25 per second): 2.5, 0.3, 2.6, 2.4.
      EXPECT_NEAR(*head_feet.reference, 2.45, 1e-12);
    }
    EXPECT_TRUE(page_shows_row(q(page_text(report)).toStdString(), head_feet, "Head-Feet"));
  }
}

TEST_F(session_report, the_review_follows_the_figures_and_never_stands_alone) {
  std::vector<std::string> files;
  for (const char* name : {"one.dcm", "two.dcm", "three.dcm"}) {
    files.push_back(path(name));
    write_recording(files.back(), full_identity);
  }
  const auto result =
      run_cli({"-q", "--report", q(path("three.pdf")), q(files[0]), q(files[1]), q(files[2])});
  ASSERT_EQ(result.status, 0) << result.err;
  const QStringList pages = q(page_text(path("three.pdf"))).split('\f', Qt::SkipEmptyParts);
  ASSERT_FALSE(pages.isEmpty());
  EXPECT_TRUE(pages[0].contains("Reviewed by")) << pages[0].toStdString();
  EXPECT_TRUE(pages[0].contains("All 3 recordings together"));
}

TEST_F(session_report, what_does_not_fit_goes_on_pages_that_name_the_patient) {
  std::vector<std::string> files;
  QStringList arguments = {"-q", "--report", q(path("many.pdf"))};
  for (int k = 0; k < 30; ++k) {
    files.push_back(path("recording_" + std::to_string(k) + ".dcm"));
    write_recording(files.back(), full_identity);
    arguments << q(files.back());
  }
  const auto result = run_cli(arguments);
  ASSERT_EQ(result.status, 0) << result.err;
  const QStringList pages = q(page_text(path("many.pdf"))).split('\f', Qt::SkipEmptyParts);
  ASSERT_GE(pages.size(), 2);
  // Every page names the patient, the report's identifier and when it was made, the same on each.
  const QRegularExpression foot(
      "Report ([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}) - made on "
      "(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC[+-]\\d\\d:\\d\\d)");
  QString report_id, made;
  for (int p = 0; p < pages.size(); ++p) {
    EXPECT_TRUE(pages[p].contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages.size())))
        << p;
    EXPECT_TRUE(pages[p].contains("Patient ID: P-12345 - Patient name: DOE, John Quincy")) << p;
    const auto found = foot.match(pages[p]);
    ASSERT_TRUE(found.hasMatch()) << p << "\n" << pages[p].toStdString();
    if (p == 0) std::tie(report_id, made) = std::pair(found.captured(1), found.captured(2));
    EXPECT_EQ(found.captured(1), report_id) << p;
    EXPECT_EQ(found.captured(2), made) << p;
    // The sign-off stands under some of the results, never alone.
    if (pages[p].contains("Reviewed by")) {
      EXPECT_TRUE(pages[p].contains("samples: values present") || pages[p].contains("Head-Feet"))
          << pages[p].toStdString();
    }
  }
  // Another report of the same files is another report.
  arguments[2] = q(path("again.pdf"));
  ASSERT_EQ(run_cli(arguments).status, 0);
  const auto again = foot.match(q(page_text(path("again.pdf"))));
  ASSERT_TRUE(again.hasMatch());
  EXPECT_NE(again.captured(1), report_id);
  // Every recording's checksum is somewhere.
  const QString all = pages.join('\n');
  for (const std::string& file : files) EXPECT_TRUE(all.contains(q(file))) << file;
}

TEST_F(session_report, stays_below_a_megabyte_for_three_million_samples) {
  for (int k = 0; k < 3; ++k) {
    std::vector<std::int64_t> samples(3'000'000);  // 1,000,000 rows of three channels
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<std::int64_t>((i * 7919 + k) % 2001) - 1000;  // no straight line
    write_recording(path("long_" + std::to_string(k) + ".dcm"), full_identity, std::move(samples));
  }
  const auto result = run_cli({"-q", "--report", q(path("long.pdf")), q(path("long_0.dcm")),
                               q(path("long_1.dcm")), q(path("long_2.dcm"))});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto size = std::filesystem::file_size(to_fs_path(path("long.pdf")));
  EXPECT_LT(size, 1'000'000u);
  EXPECT_NE(page_text(path("long.pdf")).find("Duration"), std::string::npos);
}

TEST_F(session_report, usage_errors_exit_with_status_2_and_write_nothing) {
  write_recording(path("a.dcm"), full_identity);
  std::filesystem::create_directories(to_fs_path(path("folder")));
  for (const QStringList& arguments : {QStringList{"--report", q(path("a.txt")), q(path("a.dcm"))},
                                       QStringList{"--report", q(path("folder")), q(path("a.dcm"))},
                                       QStringList{q(path("a.dcm")), "--report"}}) {
    const auto result = run_cli(arguments);
    EXPECT_EQ(result.status, 2) << arguments.join(' ').toStdString();
    EXPECT_TRUE(result.err.starts_with("motion-export-cli: ")) << result.err;
  }
  EXPECT_FALSE(std::filesystem::exists(to_fs_path(path("a.txt"))));
}

TEST_F(session_report, a_report_that_cannot_be_written_fails_after_the_text_file_is_complete) {
  write_recording(path("a.dcm"), full_identity);
  ASSERT_EQ(run_cli({"-q", q(path("a.dcm"))}).status, 0);
  const std::string plain_text = read_file(path("a.txt"));
  std::filesystem::remove(to_fs_path(path("a.txt")));
  // A name longer than the file system takes: the folder takes files, so the run goes ahead, and
  // only the report fails. Where the system makes a file without a name (Linux's O_TMPFILE), the
  // report is made and fails when it is given its name; elsewhere the temporary file's name is
  // too long already. (A folder that is missing or takes no file is refused before anything is
  // read: motion_export_cli_test.)
  const std::string nowhere = path(std::string(300, 'r') + ".pdf");
  const auto result = run_cli({"-q", "--report", q(nowhere), q(path("a.dcm"))});
  EXPECT_EQ(result.status, 1);
  const std::string too_long = test::reason(std::errc::filename_too_long);
  EXPECT_TRUE(result.err == "motion-export-cli: " + nowhere +
                                ": cannot create the report: " + too_long + "\n" ||
              result.err ==
                  "motion-export-cli: " + nowhere + ": cannot write the report: " + too_long + "\n")
      << result.err;
  EXPECT_EQ(read_file(path("a.txt")), plain_text);
  // No half report and no temporary file is left beside a report that is replaced.
  const auto again = run_cli({"-q", "--report", q(path("r.pdf")), q(path("a.dcm"))});
  ASSERT_EQ(again.status, 0) << again.err;
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(to_fs_path(path(""))))
    ++entries;
  EXPECT_EQ(entries, 3u);  // a.dcm, a.txt, r.pdf
}

}  // namespace
}  // namespace motion
