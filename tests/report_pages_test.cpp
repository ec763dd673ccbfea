// The session report's pages over many generated runs (one to forty recordings, A4 and Letter,
// long and non-Latin names, a recording given twice, a channel missing, two studies), read back
// as a reader meets them with pdftotext: the sign-off always under results, every continued table
// with its headings, no word broken that fits its column, every page naming its patient, each
// recording with its own study, and a missing channel said to be missing.
#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/program_run.h"
#include "tests/test_support.h"

namespace motion {
namespace {

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

test::program_run run(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment) {
  return test::run_program(
      program, arguments,
      {.environment = environment, .setup = {}, .limit = std::chrono::seconds(120)});
}

using attributes = std::vector<std::pair<std::string, std::optional<std::string>>>;

// `seconds` of breathing at 25 samples per second (0.01 mm a step): Head-Feet ±5 mm, Ant.-Post.
// ±2 mm, Left-Right ±1 mm at 0.25 Hz; without the Left-Right channel where `with_left_right` is
// false.
void write_breathing(const std::string& path, const attributes& with, int seconds,
                     bool with_left_right) {
  std::vector<std::int64_t> samples;
  for (int s = 0; s < seconds * 25; ++s) {
    const double breath = std::sin(2 * std::numbers::pi * 0.25 * s / 25.0);
    samples.push_back(std::lround(500 * breath));
    samples.push_back(std::lround(200 * breath));
    if (with_left_right) samples.push_back(std::lround(100 * breath));
  }
  auto group = test::motion_group(std::move(samples));
  group.channels = {{"Head-Feet", "0.01", "mm"}, {"Ant.-Post.", "0.01", "mm"}};
  if (with_left_right) group.channels.push_back({"Left-Right", "0.01", "mm"});
  writer::recording_spec recording;
  recording.groups.push_back(std::move(group));
  recording.attributes = with;
  writer::write_recording(path, recording);
}

// Who the generated recordings are of: a plain name, long German words, or a Japanese name.
enum class names { plain, long_german, japanese };

struct patient_text {
  const char* pn;
  const char* id;
  const char* name_on_page;  // as the foot shows it
  const char* description;
  const char* institution;
};

patient_text patient_of(names kind) {
  switch (kind) {
    case names::long_german:
      return {
          "Großkopf-Müllerschön^Friederike Anneliese", "KLINIKUM-HAMBURG-EPPENDORF-0000472",
          "GROSSKOPF-MÜLLERSCHÖN, Friederike Anneliese",
          "Strahlentherapie Lunge links Fraktion zwölf Atemkontrolle Oberbauch Verlaufskontrolle "
          "Bestrahlungsplanung "
          "Bestrahlungsplanungsverlaufskontrollenqualitätssicherungsdokumentationsabteilung",
          "Universitätsklinikum Strahlentherapie Abteilung Medizinphysik Qualitätssicherung"};
    case names::japanese:
      return {"Yamada^Tarou=山田^太郎", "JP-2026-0001", "YAMADA, Tarou   山田 太郎",
              "放射線治療 呼吸性移動 Radiotherapy fraction", "東京中央病院"};
    case names::plain:
      break;
  }
  return {"Doe^John", "P-12345", "DOE, John", "Radiotherapy fraction 3", "Central Clinic"};
}

// One generated run: its recordings, the paper, whose they are, which of them is given twice,
// which lack Left-Right, and whether they fall into two studies.
struct generated_run {
  int recordings = 1;
  bool letter = false;
  names who = names::plain;
  int given_twice = -1;  // the recording given again after the last, or none
  std::set<int> without_left_right;
  bool two_studies = false;

  std::string what() const {
    return std::to_string(recordings) + " recordings on " + (letter ? "Letter" : "A4") +
           (who == names::long_german ? ", long German names"
            : who == names::japanese  ? ", Japanese names"
                                      : "") +
           (given_twice >= 0 ? ", one given twice" : "") +
           (without_left_right.empty() ? "" : ", some without Left-Right") +
           (two_studies ? ", two studies" : "");
  }
};

std::vector<generated_run> generated_runs() {
  std::vector<generated_run> runs;
  int k = 0;
  for (const int count : {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 19, 23, 27, 31, 36, 40}) {
    for (const bool letter : {false, true}) {
      generated_run run;
      run.recordings = count;
      run.letter = letter;
      run.who = static_cast<names>(k % 3);
      if (k % 4 == 1) run.given_twice = count / 2;
      if (k % 5 == 2)
        for (int r = 1; r < count; r += 3) run.without_left_right.insert(r);
      run.two_studies = k % 2 == 0 && count > 1;
      runs.push_back(run);
      ++k;
    }
  }
  return runs;
}

// What a run gave: its file paths as given, the accession number of each, and the PDF's text.
struct made_report {
  std::vector<std::string> files;
  std::vector<std::string> accessions;
  QStringList pages;      // pdftotext -layout, one per page
  QStringList raw_pages;  // pdftotext -raw: the text in the order it was drawn
};

class report_pages : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder_.path(name); }

  made_report make(const generated_run& generated, const std::string& stem) {
    const patient_text who = patient_of(generated.who);
    made_report made;
    QStringList arguments = {"-q", "--report", q(path(stem + ".pdf"))};
    for (int r = 0; r < generated.recordings; ++r) {
      const bool second_study = generated.two_studies && r >= generated.recordings / 2;
      const std::string file = path(stem + "_recording_" + std::to_string(r + 1) + ".dcm");
      const std::string accession = second_study ? "ACC-2002" : "ACC-1001";
      const int minute = 10 + r;
      write_breathing(file,
                      {{"SpecificCharacterSet", "ISO_IR 192"},
                       {"PatientName", who.pn},
                       {"PatientID", who.id},
                       {"StudyInstanceUID", second_study ? "1.2.826.0.1.3680043.2.1125.2"
                                                         : "1.2.826.0.1.3680043.2.1125.1"},
                       {"StudyDate", second_study ? "20261202" : "20261201"},
                       {"StudyTime", "081500"},
                       {"StudyDescription", who.description},
                       {"AccessionNumber", accession},
                       {"AcquisitionDateTime", std::string(second_study ? "20261202" : "20261201") +
                                                   "08" + std::to_string(minute) + "00"},
                       {"InstitutionName", who.institution}},
                      10, !generated.without_left_right.contains(r));
      made.files.push_back(file);
      made.accessions.push_back(accession);
      arguments << q(file);
    }
    if (generated.given_twice >= 0) {
      made.files.push_back(made.files[static_cast<std::size_t>(generated.given_twice)]);
      made.accessions.push_back(made.accessions[static_cast<std::size_t>(generated.given_twice)]);
      arguments << q(made.files.back());
    }
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.remove("LC_ALL");
    environment.insert("LC_PAPER", generated.letter ? "en_US.utf8" : "C.utf8");
    const auto result = run(MOTION_EXPORT_CLI, arguments, environment);
    EXPECT_EQ(result.status, 0) << result.err;
    const QString pdf = q(path(stem + ".pdf"));
    const auto info = run("pdfinfo", {pdf}, environment);
    EXPECT_NE(info.out.find(generated.letter ? "(letter)" : "(A4)"), std::string::npos) << info.out;
    made.pages = q(run("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"}, environment).out)
                     .split('\f', Qt::SkipEmptyParts);
    made.raw_pages = q(run("pdftotext", {"-raw", "-enc", "UTF-8", pdf, "-"}, environment).out)
                         .split('\f', Qt::SkipEmptyParts);
    return made;
  }

  test::temp_folder folder_;
};

// The lines of the figures table, told apart as a reader tells them.
const QRegularExpression column_heading_line("^\\s*axis\\s+samples\\s+reference\\s");
const QRegularExpression group_line(
    "^\\s*((Recording .+?|All \\d+ recordings together|Selection: .+?)( \\(continued\\))?)\\s*$");
const QRegularExpression row_line(
    "^\\s*(Head-Feet|Ant\\.-Post\\.|Left-Right|3D)\\s+(\\d|not recorded)");
const QRegularExpression review_heading("(?m)^\\s*Review\\s*$");

// The page's lines with each group's title on one line: a title too long for the page's width
// goes on over the lines under it, up to the first row.
QStringList table_lines(const QString& page) {
  static const QRegularExpression title_start(
      "^\\s*(Recording |All \\d+ recordings together|Selection: )");
  QStringList lines;
  bool in_title = false;
  for (const QString& line : page.split('\n')) {
    const bool goes_on = in_title && !line.trimmed().isEmpty() &&
                         !row_line.match(line).hasMatch() &&
                         !column_heading_line.match(line).hasMatch();
    if (goes_on) {
      lines.back() += QLatin1Char(' ') + line.trimmed();
      continue;
    }
    in_title = title_start.match(line).hasMatch();
    lines << line;
  }
  return lines;
}

// Whether a group's title is that of "Recording <path>": the path, then what the heading says of
// the recording after a comma.
bool names_recording(const QString& title, const QString& recording) {
  return title == recording || title.startsWith(recording + QLatin1Char(','));
}

// Every page whose figures go on from the page before: the column heading, then the group's
// line, "(continued)" where its rows began on the page before. Every group has `rows_per_group`
// rows.
void expect_continued_tables_with_their_headings(const QStringList& pages, int rows_per_group,
                                                 const std::string& what) {
  QString open_group;  // the group of the last rows seen
  int rows_seen = 0;   // of that group
  for (int p = 0; p < pages.size(); ++p) {
    const std::string where = what + ", page " + std::to_string(p + 1);
    bool heading_seen = false, group_seen = false;
    for (const QString& line : table_lines(pages[p])) {
      if (column_heading_line.match(line).hasMatch()) {
        heading_seen = true;
        continue;
      }
      const auto grouped = group_line.match(line);
      if (grouped.hasMatch() && heading_seen) {
        const QString title = grouped.captured(2);
        const bool continued = !grouped.captured(3).isEmpty();
        if (continued) {
          EXPECT_FALSE(group_seen) << where << ": " << line.toStdString();
          EXPECT_EQ(title.toStdString(), open_group.toStdString()) << where;
          EXPECT_LT(rows_seen, rows_per_group) << where << ": " << line.toStdString();
        } else {
          EXPECT_TRUE(open_group.isEmpty() || rows_seen == rows_per_group)
              << where << ": the rows of " << open_group.toStdString()
              << " go on under no heading of theirs\n"
              << pages[p].toStdString();
          open_group = title;
          rows_seen = 0;
        }
        group_seen = true;
        continue;
      }
      if (!row_line.match(line).hasMatch()) continue;
      ++rows_seen;
      EXPECT_TRUE(heading_seen && group_seen)
          << where << ": rows without the column heading and their recording's heading\n"
          << pages[p].toStdString();
      if (!heading_seen || !group_seen) return;
    }
  }
}

// The page with the Review holds, above it, the last recording's heading and figure rows.
void expect_review_under_results(const QStringList& pages, const std::string& last_file,
                                 const std::string& what) {
  int review_page = -1;
  for (int p = 0; p < pages.size(); ++p)
    if (review_heading.match(pages[p]).hasMatch()) review_page = p;
  ASSERT_GE(review_page, 0) << what;
  const QString page = pages[review_page];
  const QString above = page.left(review_heading.match(page).capturedStart());
  const QString last_heading = QStringLiteral("Recording ") + q(last_file);
  bool heading = false, rows = false;
  for (const QString& line : table_lines(above)) {
    const auto grouped = group_line.match(line);
    if (grouped.hasMatch()) heading = names_recording(grouped.captured(2), last_heading);
    rows |= heading && row_line.match(line).hasMatch();
  }
  EXPECT_TRUE(heading && rows) << what << ": the Review on page " << review_page + 1 << " without "
                               << last_heading.toStdString() << " and its rows\n"
                               << page.toStdString();
}

// Words of the names and descriptions that fit their columns: none is broken between lines.
// Lines in drawing order (pdftotext -raw); a word broken at a line's end is the line's last
// word and the next line's first.
void expect_no_word_broken(const QStringList& raw_pages, const patient_text& who,
                           const std::string& what) {
  std::set<QString> words;
  for (const char* text : {who.pn, who.description, who.institution, who.name_on_page, who.id})
    for (const QString& word : q(text).split(QRegularExpression("[\\s^=,-]+"), Qt::SkipEmptyParts))
      if (word.size() <= 24) words.insert(word);
  const QRegularExpression edge("[,;:.()]+");
  for (int p = 0; p < raw_pages.size(); ++p) {
    const QStringList lines = raw_pages[p].split('\n');
    for (int k = 0; k + 1 < lines.size(); ++k) {
      const QStringList here = lines[k].split(' ', Qt::SkipEmptyParts);
      const QStringList next = lines[k + 1].split(' ', Qt::SkipEmptyParts);
      if (here.isEmpty() || next.isEmpty()) continue;
      const QString joined = QString(here.back()).remove(edge) + QString(next.front()).remove(edge);
      EXPECT_FALSE(words.contains(joined))
          << what << ", page " << p + 1 << ": \"" << joined.toStdString() << "\" broken into \""
          << here.back().toStdString() << "\" and \"" << next.front().toStdString() << "\"";
    }
  }
}

// Each recording's figure rows as the pages show them, by the recording's heading: the rows'
// lines in order, over the pages (a heading "(continued)" goes on with the same rows).
std::vector<std::pair<QString, QStringList>> figure_groups(const QStringList& pages) {
  std::vector<std::pair<QString, QStringList>> groups;
  for (const QString& page : pages)
    for (const QString& line : table_lines(page)) {
      const auto grouped = group_line.match(line);
      if (grouped.hasMatch() && grouped.captured(3).isEmpty())
        groups.emplace_back(grouped.captured(2), QStringList());
      else if (!groups.empty() && row_line.match(line).hasMatch())
        groups.back().second << line.trimmed();
    }
  return groups;
}

// The rows of a recording without Left-Right say "not recorded"; the others have figures.
void expect_missing_channel_rows_not_recorded(const QStringList& pages,
                                              const std::vector<std::string>& files,
                                              const std::set<int>& without_left_right,
                                              const std::string& what) {
  const auto groups = figure_groups(pages);
  for (std::size_t r = 0; r < files.size(); ++r) {
    const QString heading = QStringLiteral("Recording ") + q(files[r]);
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& each) {
      return names_recording(each.first, heading);
    });
    ASSERT_NE(group, groups.end()) << what << ": no " << heading.toStdString();
    const bool missing = without_left_right.contains(static_cast<int>(r));
    for (const QString& row : group->second) {
      const bool said = row.contains(QStringLiteral("not recorded"));
      if (row.startsWith(QStringLiteral("Left-Right")) || row.startsWith(QStringLiteral("3D"))) {
        EXPECT_EQ(said, missing) << what << ", " << heading.toStdString() << ": "
                                 << row.toStdString();
      } else {
        EXPECT_FALSE(said) << what << ", " << heading.toStdString() << ": " << row.toStdString();
      }
    }
  }
}

TEST_F(report_pages, every_generated_run_keeps_its_headings_sign_off_and_words_whole) {
  int k = 0;
  for (const generated_run& generated : generated_runs()) {
    const std::string what = generated.what();
    SCOPED_TRACE(what);
    const made_report made = make(generated, "run" + std::to_string(k++));
    ASSERT_FALSE(made.pages.isEmpty()) << what;
    const patient_text who = patient_of(generated.who);
    expect_review_under_results(made.pages, made.files.back(), what);
    expect_continued_tables_with_their_headings(made.pages, 4, what);
    expect_no_word_broken(made.raw_pages, who, what);
    if (generated.given_twice < 0)
      expect_missing_channel_rows_not_recorded(made.pages, made.files, generated.without_left_right,
                                               what);
    for (int p = 0; p < made.pages.size(); ++p) {
      EXPECT_TRUE(made.pages[p].contains(QStringLiteral("Patient ID: ") + who.id))
          << what << ", page " << p + 1;
      EXPECT_TRUE(made.raw_pages[p].simplified().contains(QStringLiteral("Patient name: ") +
                                                          q(who.name_on_page).simplified()))
          << what << ", page " << p + 1;
    }
    // A word wider than its column is broken, and all of it is there.
    QString all_text = made.raw_pages.join(QString());
    all_text.remove(QRegularExpression("\\s"));
    for (const QString& word : q(who.description).split(' '))
      EXPECT_TRUE(all_text.contains(word)) << what << ": " << word.toStdString();
  }
}

// A word on the page and where it stands (points from the page's top left).
struct placed_word {
  QString text;
  double left, top, right, bottom;
  double centre() const { return (left + right) / 2; }
};

// The words of the report's first page, as pdftotext -bbox gives them.
std::vector<placed_word> first_page_words(const std::string& pdf) {
  const auto result =
      test::run_program("pdftotext", {"-bbox", "-f", "1", "-l", "1", "-enc", "UTF-8", q(pdf), "-"});
  EXPECT_EQ(result.status, 0) << result.err;
  const QRegularExpression word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
      "([^<]*)</word>");
  std::vector<placed_word> words;
  for (auto it = word.globalMatch(q(result.out)); it.hasNext();) {
    const auto found = it.next();
    // The text as XML escapes it.
    QString text = found.captured(5);
    for (const auto& [escaped, character] :
         {std::pair("&apos;", "'"), std::pair("&quot;", "\""), std::pair("&lt;", "<"),
          std::pair("&gt;", ">"), std::pair("&amp;", "&")})
      text.replace(QLatin1String(escaped), QLatin1String(character));
    words.push_back({text, found.captured(1).toDouble(), found.captured(2).toDouble(),
                     found.captured(3).toDouble(), found.captured(4).toDouble()});
  }
  return words;
}

// The first run of words that reads `phrase`, word for word; none: an empty vector.
std::vector<placed_word> phrase_at(const std::vector<placed_word>& words, const QString& phrase) {
  const QStringList wanted = phrase.split(' ');
  for (std::size_t k = 0; k + wanted.size() <= words.size(); ++k) {
    bool same = true;
    for (int w = 0; w < wanted.size() && same; ++w)
      same = words[k + static_cast<std::size_t>(w)].text == wanted[w];
    if (same)
      return {words.begin() + static_cast<std::ptrdiff_t>(k),
              words.begin() + static_cast<std::ptrdiff_t>(k) + wanted.size()};
  }
  return {};
}

// Every run of words that reads `phrase`, word for word.
std::vector<std::vector<placed_word>> phrases_at(std::vector<placed_word> words,
                                                 const QString& phrase) {
  std::vector<std::vector<placed_word>> found;
  for (auto run = phrase_at(words, phrase); !run.empty(); run = phrase_at(words, phrase)) {
    found.push_back(run);
    // On from the word after the run's first.
    const auto first = std::find_if(words.begin(), words.end(), [&](const placed_word& word) {
      return word.left == run.front().left && word.top == run.front().top;
    });
    words.erase(words.begin(), first + 1);
  }
  return found;
}

TEST_F(report_pages, a_missing_channel_is_said_to_be_missing_where_its_recording_is) {
  const struct {
    int recordings, seconds;  // each recording's
    std::set<int> without_left_right;
    const char* note;  // what a stretch without Left-Right says, across it or up it
  } cases[] = {
      {3, 25, {1}, "Left-Right is not in this recording"},
      {30, 2, {1, 4, 7, 10, 13, 16, 19, 22, 25, 28}, "not recorded"},  // narrow stretches
  };
  int k = 0;
  for (const auto& c : cases) {
    const std::string stem = "missing" + std::to_string(k++);
    SCOPED_TRACE(stem);
    QStringList arguments = {"-q", "--report", q(path(stem + ".pdf"))};
    std::vector<std::string> files;
    for (int r = 0; r < c.recordings; ++r) {
      files.push_back(path(stem + "_" + std::to_string(r + 1) + ".dcm"));
      write_breathing(files.back(), {{"PatientID", "P-7"}}, c.seconds,
                      !c.without_left_right.contains(r));
      arguments << q(files.back());
    }
    const auto result = run(MOTION_EXPORT_CLI, arguments, QProcessEnvironment::systemEnvironment());
    ASSERT_EQ(result.status, 0) << result.err;
    // 75 s (ticks every 10 s to 1:10) and 60 s (to 1:00).
    const double seconds = c.recordings * c.seconds;
    const double last_tick = std::floor(seconds / 10) * 10;
    const auto words = first_page_words(path(stem + ".pdf"));
    const auto zero = phrase_at(words, "0:00");
    const auto last = phrase_at(
        words, q(last_tick >= 60 ? "1:" : "0:") +
                   QStringLiteral("%1").arg(int(last_tick) % 60, 2, 10, QLatin1Char('0')));
    const auto traces_heading = phrase_at(words, "Motion traces:");
    ASSERT_FALSE(zero.empty() || last.empty() || traces_heading.empty());
    const auto x_at = [&](double at) {
      return zero[0].centre() + (last[0].centre() - zero[0].centre()) * at / last_tick;
    };
    // One note in each stretch without Left-Right, above the time axis, and none elsewhere.
    std::vector<int> notes(static_cast<std::size_t>(c.recordings));
    for (const auto& note : phrases_at(words, q(c.note))) {
      // Not an identifier's, over the traces, nor a figure row's, under them.
      if (note.front().top < traces_heading[0].bottom || note.front().bottom > zero[0].top)
        continue;
      double left = note.front().left, right = note.front().right;
      for (const placed_word& word : note) {
        left = std::min(left, word.left);
        right = std::max(right, word.right);
      }
      const double centre = (left + right) / 2;
      const int r = static_cast<int>(std::floor((centre - x_at(0)) / (x_at(c.seconds) - x_at(0))));
      ASSERT_TRUE(r >= 0 && r < c.recordings) << centre;
      EXPECT_GT(left, x_at(r * c.seconds)) << r;
      EXPECT_LT(right, x_at((r + 1) * c.seconds)) << r;
      ++notes[static_cast<std::size_t>(r)];
    }
    for (int r = 0; r < c.recordings; ++r)
      EXPECT_EQ(notes[static_cast<std::size_t>(r)], c.without_left_right.contains(r) ? 1 : 0)
          << "recording " << r + 1;
    EXPECT_TRUE(phrase_at(words, "Head-Feet is not in this recording").empty());
    // The time axis is titled, and the legend under it says what each mark means.
    const QString legend[] = {
        "Time from the start of the first recording (m:ss), the recordings one after another",
        "band: each recording's reference ± 2 mm (reference: the median of its first second)",
        "a new file begins", "values beyond the band", "a channel not in that recording"};
    for (const QString& phrase : legend) {
      const auto found = phrase_at(words, phrase);
      ASSERT_FALSE(found.empty()) << phrase.toStdString();
      EXPECT_GT(found.front().top, zero[0].bottom) << phrase.toStdString();
    }
    // The figure rows say it too.
    const QStringList pages =
        q(run("pdftotext", {"-layout", "-enc", "UTF-8", q(path(stem + ".pdf")), "-"},
              QProcessEnvironment::systemEnvironment())
              .out)
            .split('\f', Qt::SkipEmptyParts);
    expect_missing_channel_rows_not_recorded(pages, files, c.without_left_right, stem);
  }
}

TEST_F(report_pages, the_legend_names_the_reference_and_only_what_the_traces_show) {
  write_breathing(path("one.dcm"), {{"PatientID", "P-7"}}, 10, true);
  const struct {
    QStringList options;
    QString band;
  } cases[] = {
      {{}, "band: each recording's reference ± 2 mm (reference: the median of its first second)"},
      {{"--reference", "zero", "--tolerance", "1.5"},
       "band: each recording's reference ± 1.5 mm (reference: zero)"},
  };
  for (const auto& c : cases) {
    const auto result = run(MOTION_EXPORT_CLI,
                            QStringList{"-q", "--report", q(path("one.pdf"))} + c.options +
                                QStringList{q(path("one.dcm"))},
                            QProcessEnvironment::systemEnvironment());
    ASSERT_EQ(result.status, 0) << result.err;
    const auto words = first_page_words(path("one.pdf"));
    EXPECT_FALSE(phrase_at(words, c.band).empty()) << c.band.toStdString();
    EXPECT_FALSE(phrase_at(words, "values beyond the band").empty());
    EXPECT_FALSE(phrase_at(words, "Time from the start of the recording (m:ss)").empty());
    // One recording: no join; every channel there: no hatching to explain.
    EXPECT_TRUE(phrase_at(words, "a new file begins").empty());
    EXPECT_TRUE(phrase_at(words, "a channel not in that recording").empty());
  }
}

// Whether a line of `text` holds `label`, then some space, then `value`.
bool shows_field(const QString& text, const QString& label, const QString& value) {
  return QRegularExpression(QRegularExpression::escape(label) + "\\s+" +
                            QRegularExpression::escape(value))
      .match(text)
      .hasMatch();
}

// The value of a DICOM file's attribute as dcmdump prints it.
std::string dicom_value(const std::string& file, const char* keyword) {
  const auto dump = test::run_program("dcmdump", {"-q", "+P", keyword, q(file)});
  EXPECT_EQ(dump.status, 0) << dump.err;
  const auto found = QRegularExpression("\\[([^\\]]*)\\]").match(q(dump.out));
  return found.hasMatch() ? found.captured(1).toStdString() : std::string();
}

TEST_F(report_pages, the_page_names_the_study_its_dicom_copy_is_filed_in) {
  struct study {
    const char* uid;
    const char* date;
    const char* time;
    const char* accession;
  };
  const study first_day = {"1.2.826.0.1.3680043.2.1125.11", "20261201", "093000", "ACC-1"};
  const study second_day = {"1.2.826.0.1.3680043.2.1125.12", "20261202", "080000", "ACC-2"};
  const study same_moment = {"1.2.826.0.1.3680043.2.1125.13", "20261201", "093000", "ACC-3"};
  const study half_second_later = {"1.2.826.0.1.3680043.2.1125.14", "20261201", "093000.5",
                                   "ACC-4"};
  const struct {
    std::vector<study> given;
    std::size_t filed_in;
    const char* page_date;  // the filed study's date and time as the page shows it
  } cases[] = {
      {{first_day, second_day}, 1, "2026-12-02 08:00:00"},   // the latest, given last
      {{second_day, first_day}, 0, "2026-12-02 08:00:00"},   // the latest, given first
      {{first_day, same_moment}, 0, "2026-12-01 09:30:00"},  // of equal ones, the first given
      {{first_day, half_second_later, first_day}, 1, "2026-12-01 09:30:00"},
      {{first_day}, 0, "2026-12-01 09:30:00"},
  };
  int k = 0;
  for (const auto& c : cases) {
    const std::string stem = "study" + std::to_string(k++);
    SCOPED_TRACE(stem);
    QStringList arguments = {"-q", "--report", q(path(stem + ".pdf")), "--report-dicom",
                             q(path(stem + ".dcm"))};
    for (std::size_t r = 0; r < c.given.size(); ++r) {
      const std::string file = path(stem + "_" + std::to_string(r) + ".dcm");
      write_breathing(
          file,
          {{"PatientID", "P-7"},
           {"StudyInstanceUID", c.given[r].uid},
           {"StudyDate", c.given[r].date},
           {"StudyTime", c.given[r].time},
           {"AccessionNumber", c.given[r].accession},
           {"StudyDescription", "Fraction " + std::to_string(r + 1)},
           {"AcquisitionDateTime", std::string(c.given[r].date) + "10000" + std::to_string(r)}},
          2, true);
      arguments << q(file);
    }
    const auto result = run(MOTION_EXPORT_CLI, arguments, QProcessEnvironment::systemEnvironment());
    ASSERT_EQ(result.status, 0) << result.err;
    const study& filed = c.given[c.filed_in];
    const std::string dicom = path(stem + ".dcm");
    EXPECT_EQ(dicom_value(dicom, "StudyInstanceUID"), filed.uid);
    EXPECT_EQ(dicom_value(dicom, "AccessionNumber"), filed.accession);
    // The DICOM copy's own page names the study it is filed in.
    const auto extracted = test::run_program("dcm2pdf", {q(dicom), q(path(stem + "_copy.pdf"))});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    const QString page = q(test::run_program("pdftotext", {"-layout", "-enc", "UTF-8",
                                                           q(path(stem + "_copy.pdf")), "-"})
                               .out);
    EXPECT_TRUE(shows_field(page, "Accession number", filed.accession)) << page.toStdString();
    EXPECT_TRUE(shows_field(page, "Study date and time", c.page_date)) << page.toStdString();
    EXPECT_TRUE(
        shows_field(page, "Study description", QStringLiteral("Fraction %1").arg(c.filed_in + 1)))
        << page.toStdString();
    std::set<std::string> studies;
    for (const study& each : c.given) studies.insert(each.uid);
    EXPECT_TRUE(shows_field(
        page, "Report filed in",
        studies.size() > 1 ? QStringLiteral("this study, the latest of the %1").arg(studies.size())
                           : QStringLiteral("this study")))
        << page.toStdString();
    // Each recording with its own start and, of several studies, its own study.
    const QString flat = page.simplified();
    for (std::size_t r = 0; r < c.given.size(); ++r) {
      const QString date = QString::fromLatin1(c.given[r].date);
      QString heading = QStringLiteral("_%1.dcm, started %2-%3-%4 10:00:0%1")
                            .arg(r)
                            .arg(date.left(4), date.mid(4, 2), date.mid(6, 2));
      if (studies.size() > 1)
        heading += QStringLiteral("; study of %1-%2-%3 ")
                       .arg(date.left(4), date.mid(4, 2), date.mid(6, 2));
      EXPECT_TRUE(flat.contains(heading)) << heading.toStdString() << "\n" << page.toStdString();
      if (studies.size() > 1) {
        EXPECT_TRUE(flat.contains(QStringLiteral("accession number %1, Fraction %2")
                                      .arg(QString::fromLatin1(c.given[r].accession))
                                      .arg(r + 1)))
            << r;
      }
    }
  }
}

}  // namespace
}  // namespace motion
