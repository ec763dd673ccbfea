// The session report's parts that need no PDF reader: motion-export-cli's --report option, the
// paper the report is printed on, the columns its traces are drawn from, how its blocks fall
// onto pages, and the author added to what Qt's PDF writer made.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <vector>

#include "app/command_line.h"
#include "plot/report_traces.h"
#include "report/page_text.h"
#include "report/pdf_author.h"
#include "report/report_fields.h"
#include "report/report_page_size.h"
#include "report/report_pages.h"
#include "tests/command_line_checks.h"

namespace motion {
namespace {

using action = command_line_request::action;

using test::parse;

TEST(report_command_line, usage_errors_say_what_is_wrong) {
  const auto taken = parse({"a.dcm", "--report", "r.pdf", "--tolerance", "1"});
  EXPECT_EQ(taken.what, action::export_files) << taken.text;
  EXPECT_EQ(taken.report_file, "r.pdf");
  EXPECT_EQ(taken.tolerance, 1.0);
  const std::string folder = std::filesystem::temp_directory_path().string();
  const struct {
    QStringList arguments;
    std::string message;
  } cases[] = {
      {{"a.dcm", "--report"}, "--report needs a path after it"},
      {{"--report", "", "a.dcm"}, "--report needs a path, not an empty text"},
      {{"--report", "r.pdf", "--report", "s.pdf", "a.dcm"}, "--report is given more than once"},
      {{"--report", "a.txt", "a.dcm"},
       "the text file and the report cannot both be written to \"a.txt\""},
      {{"-o", "out.txt", "--report", "out.txt", "a.dcm"},
       "the text file and the report cannot both be written to \"out.txt\""},
      {{"--plot", "f.pdf", "--report", "f.pdf", "a.dcm"},
       "the figure and the report cannot both be written to \"f.pdf\""},
      {{"--summary", "s.tsv", "--report", "s.tsv", "a.dcm"},
       "the summary and the report cannot both be written to \"s.tsv\""},
      {{"--report", QString::fromStdString(folder), "a.dcm"},
       "--report needs a file's path, and \"" + folder + "\" is a folder"},
      {{"--tolerance", "1", "a.dcm"},
       "--tolerance is given without --summary, --report, --report-dicom or --file-report, and "
       "only they use it"},
  };
  for (const auto& c : cases) {
    test::expect_usage_error(c.arguments, c.message);
  }
}

TEST(report_page_size, letter_where_the_locale_prints_on_letter_and_a4_elsewhere) {
  const struct {
    std::optional<int> paper_height_mm;
    const char* locale;
    QPageSize::PageSizeId expected;
  } cases[] = {
      {279, "de_DE", QPageSize::Letter},  // the stated height wins over the territory
      {297, "en_US", QPageSize::A4},
      {std::nullopt, "en_US", QPageSize::Letter},
      {std::nullopt, "en_CA", QPageSize::Letter},
      {std::nullopt, "es_MX", QPageSize::Letter},
      {std::nullopt, "en_GB", QPageSize::A4},
      {std::nullopt, "ja_JP", QPageSize::A4},
      {std::nullopt, "C", QPageSize::A4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(report_page_size_for(c.paper_height_mm, QLocale(QString::fromLatin1(c.locale))),
              c.expected)
        << c.locale;
}

TEST(report_traces, each_column_holds_its_rows_extent_and_whether_one_is_beyond_the_band) {
  const double gap = missing_value;
  // Two recordings of four rows: the first's reference 0, the second's 10, tolerance 1.
  const std::vector<double> values = {0, 0.5, -1, 1.5, 10, gap, gap, 9};
  const std::vector<recording_rows> recordings = {{"a", 0, 4, 25.0}, {"b", 4, 4, 25.0}};
  const auto columns = trace_columns(values, recordings, {0.0, 10.0}, 1.0, 4);
  ASSERT_EQ(columns.size(), 4u);
  const struct {
    bool has_value;
    double min, max;
    bool beyond;
  } expected[] = {{true, 0, 0.5, false},
                  {true, -1, 1.5, true},  // 1.5 is beyond; -1 lies on the band's edge
                  {true, 10, 10, false},
                  {true, 9, 9, false}};
  for (std::size_t c = 0; c < columns.size(); ++c) {
    EXPECT_EQ(columns[c].has_value, expected[c].has_value) << c;
    EXPECT_EQ(columns[c].min, expected[c].min) << c;
    EXPECT_EQ(columns[c].max, expected[c].max) << c;
    EXPECT_EQ(columns[c].beyond, expected[c].beyond) << c;
  }
  // One row per column where there are more columns than rows; a column of missing values is a
  // gap; a recording without a reference has nothing beyond.
  const auto fine = trace_columns(values, recordings, {std::nullopt, 10.0}, 1.0, 1000);
  ASSERT_EQ(fine.size(), values.size());
  EXPECT_FALSE(fine[5].has_value);
  EXPECT_FALSE(fine[3].beyond);
  EXPECT_TRUE(trace_columns({}, {}, {}, 1.0, 100).empty());
}

TEST(report_traces, the_legend_explains_only_what_the_traces_show) {
  report_traces one;
  one.recordings = {{"a", 0, 4, 25.0}};
  one.panels = {{"Head-Feet (mm)", "Head-Feet", {}, {0.0}, {true}}};
  one.band_words = "reference ± 2 mm";
  report_traces several = one;
  several.recordings.push_back({"b", 4, 4, 25.0});
  several.panels[0].recorded = {true, false};
  several.cursor_a = 1;
  several.cursor_b = 5;
  const struct {
    const report_traces& traces;
    std::vector<std::string> legend;
  } cases[] = {
      {one, {"band: reference ± 2 mm", "values beyond the band"}},
      {several,
       {"band: reference ± 2 mm", "a new file begins", "values beyond the band",
        "a channel not in that recording", "the selection from cursor A to B"}},
  };
  for (const auto& c : cases) EXPECT_EQ(trace_legend(c.traces), c.legend);
  EXPECT_EQ(time_axis_title(1), "Time from the start of the recording (m:ss)");
}

TEST(report_traces, times_on_the_axis_read_as_minutes_or_hours) {
  EXPECT_EQ(axis_time(0), "0:00");
  EXPECT_EQ(axis_time(59.6), "1:00");
  EXPECT_EQ(axis_time(754), "12:34");
  EXPECT_EQ(axis_time(3600), "1:00:00");
  EXPECT_EQ(duration_text(90000.0 / 25), "1:00:00");
  EXPECT_EQ(duration_text(180), "0:03:00");
}

page_block block_of(double height, bool keep_with_next = false, int repeat = -1) {
  page_block block;
  block.height = height;
  block.keep_with_next = keep_with_next;
  if (repeat >= 0) block.repeat_on_new_page = {repeat};
  return block;
}

TEST(report_pages, a_heading_goes_with_what_follows_and_a_table_header_comes_again) {
  // Pages of 100: a block of 60, a heading of 10 with a table (header 10, rows of 30).
  const std::vector<page_block> blocks = {block_of(60),           block_of(10, true),
                                          block_of(10, true),     block_of(30, false, 2),
                                          block_of(30, false, 2), block_of(30, false, 2)};
  const auto pages = flow_onto_pages(blocks, 100, 90);
  const std::vector<std::vector<int>> expected = {{0}, {1, 2, 3, 4}, {2, 5}};
  EXPECT_EQ(pages, expected);
  // A block taller than a page still gets a page of its own.
  EXPECT_EQ(flow_onto_pages({block_of(50), block_of(500)}, 100, 100),
            (std::vector<std::vector<int>>{{0}, {1}}));
}

TEST(report_pages, a_block_kept_with_the_one_before_never_begins_a_page_alone) {
  // Pages of 100: a table (header 10 repeated, rows of 30), then a sign-off heading of 10 kept with
  // the last row and with its block of 40.
  page_block sign_off = block_of(10, true);
  sign_off.keep_with_previous = true;
  const std::vector<page_block> blocks = {block_of(10, true), block_of(30, false, 0),
                                          block_of(30, false, 0), sign_off, block_of(40)};
  // The heading and its block (50) do not fit under the rows (room 30): the last row goes along,
  // under the table's header again.
  EXPECT_EQ(flow_onto_pages(blocks, 100, 100),
            (std::vector<std::vector<int>>{{0, 1}, {0, 2, 3, 4}}));
  // Where they fit, all stays on one page.
  EXPECT_EQ(flow_onto_pages(blocks, 200, 100), (std::vector<std::vector<int>>{{0, 1, 2, 3, 4}}));
  // A page that holds nothing else keeps its block: the heading then starts the next page.
  const std::vector<page_block> alone = {block_of(90), sign_off, block_of(40)};
  EXPECT_EQ(flow_onto_pages(alone, 100, 100), (std::vector<std::vector<int>>{{0}, {1, 2}}));
}

TEST(report_pages, continued_rows_come_under_their_headings_and_the_sign_off_under_the_last_rows) {
  // Pages of 100. A table: its column heading (0), group A's line (1) and its continued form (2),
  // three rows; group B (6, 7) with one row kept with the sign-off: its heading and block.
  auto continued = block_of(10);
  continued.repeat_only = true;
  auto row = [](std::vector<int> repeated, bool keep = false) {
    page_block block = block_of(30, keep);
    block.repeat_on_new_page = std::move(repeated);
    return block;
  };
  page_block sign_off = block_of(10, true);
  sign_off.keep_with_previous = true;
  const std::vector<page_block> blocks = {
      block_of(10, true), block_of(10, true, 0), continued, row({0, 2}), row({0, 2}),
      row({0, 2}),        block_of(10, true, 0), continued, row({0, 7}), sign_off,
      block_of(40)};
  // The third row goes on under the column heading and "A (continued)"; group B with its row goes
  // to a page of its own with the sign-off (90 does not fit under the 50 of page 2).
  EXPECT_EQ(flow_onto_pages(blocks, 100, 100),
            (std::vector<std::vector<int>>{{0, 1, 3, 4}, {0, 2, 5}, {0, 6, 8, 9, 10}}));
  // Blocks kept together that are taller than a page go on where they must.
  EXPECT_EQ(flow_onto_pages({block_of(10), block_of(80, true), block_of(80)}, 100, 100),
            (std::vector<std::vector<int>>{{0}, {1}, {2}}));
}

TEST(page_text, breaks_between_words_and_inside_one_only_where_it_alone_is_too_wide) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(300);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSizeF(7.5);
  const QFontMetricsF metrics(font, &writer);
  const auto width_of = [&](const char* text) {
    return metrics.horizontalAdvance(QString::fromUtf8(text));
  };
  const struct {
    const char* text;
    double width;
    QStringList lines;
  } cases[] = {
      {"Strahlentherapie Lunge links",
       width_of("Strahlentherapie Lunge") + 1,
       {"Strahlentherapie Lunge", "links"}},
      {"GROSSKOPF, Lena", width_of("GROSSKOP") + 1, {"GROSSKOP", "F, Lena"}},
      {"Strahlentherapie", width_of("Strahlen") + 1, {"Strahlen", "therapie"}},
      {"eins\nzwei drei", width_of("zwei drei") + 1, {"eins", "zwei drei"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(page_text_lines(font, QString::fromUtf8(c.text), c.width, &writer), c.lines)
        << c.text;
}

// A one-page PDF/A-1b as the report is made.
std::string small_pdf(const QString& title = "Motion report P-1") {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    writer.setTitle(title);
    writer.setCreator("motion-export-cli");
    QPainter painter(&writer);
    painter.drawLine(0, 0, 100, 100);
  }
  return buffer.data().toStdString();
}

TEST(pdf_author, is_appended_as_an_update_whose_cross_references_hold) {
  const std::string original = small_pdf();
  ASSERT_TRUE(original.starts_with("%PDF-1.4"));
  const std::string author = "Ann & <Ø> \u2603 \U0001D11E (x)";
  const std::string pdf = with_author(original, author);
  ASSERT_TRUE(pdf.starts_with(original));  // what the writer made stays as it was
  const std::string update = pdf.substr(original.size());

  // Each object of the update's cross-reference section is at the offset it gives, and the
  // section itself where startxref says.
  std::smatch found;
  ASSERT_TRUE(std::regex_search(update, found, std::regex("\nstartxref\n(\\d+)\n%%EOF\n$")));
  const std::size_t xref = std::stoul(found[1]);
  ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  const std::string section = pdf.substr(xref, pdf.find("trailer", xref) - xref);
  const std::regex entry("(\\d+) 1\n(\\d{10}) 00000 n \n");
  int entries = 0;
  for (std::sregex_iterator it(section.begin(), section.end(), entry), end; it != end; ++it) {
    const std::string heading = (*it)[1].str() + " 0 obj\n";
    EXPECT_EQ(pdf.compare(std::stoul((*it)[2]), heading.size(), heading), 0) << heading;
    ++entries;
  }
  EXPECT_EQ(entries, 2);
  // The trailer points back at the original's cross-references and keeps its /ID.
  ASSERT_TRUE(std::regex_search(original, found, std::regex("startxref\n(\\d+)")));
  EXPECT_NE(update.find("/Prev " + found[1].str() + "\n"), std::string::npos) << update;
  ASSERT_TRUE(std::regex_search(original, found, std::regex("/ID \\[[^\\]]*\\]")));
  EXPECT_NE(update.find(found[0].str()), std::string::npos) << update;

  // The author as UTF-16 in the information dictionary, beside what Qt wrote there; as XML text
  // in the XMP packet, whose length is its stream's.
  EXPECT_NE(update.find("/Author <FEFF0041006E006E002000260020003C00D8003E002026030020D834DD1E"
                        "0020002800780029>\n/Title"),
            std::string::npos)
      << update;
  EXPECT_NE(update.find("<rdf:li>Ann &amp; &lt;Ø&gt; \u2603 \U0001D11E (x)</rdf:li>"),
            std::string::npos);
  ASSERT_TRUE(std::regex_search(update, found, std::regex("/Length (\\d+)\n>>\nstream\n")));
  const std::size_t stream = update.find("stream\n", found.position(0)) + 7;
  EXPECT_EQ(update.compare(stream + std::stoul(found[1]), 10, "\nendstream"), 0);

  EXPECT_THROW(with_author("%PDF-1.4\nnothing else\n", author), std::runtime_error);

  // A title (a patient ID) whose UTF-16 bytes spell the end of an object, ">>\nendobj": the
  // information dictionary is still taken whole.
  const QString tricky = QString(QChar(0x3E3E)) + QChar(0x0A65) + QChar(0x6E64) + QChar(0x6F62) +
                         QChar(0x6A0A) + QChar(0x3E3E) + QChar(0x0A65) + QChar(0x6E64);
  const std::string tricky_pdf = small_pdf(tricky);
  ASSERT_NE(tricky_pdf.find(">>\nendobj"), tricky_pdf.rfind(">>\nendobj"));
  const std::string tricky_update = with_author(tricky_pdf, "Ann").substr(tricky_pdf.size());
  EXPECT_TRUE(std::regex_search(tricky_update,
                                std::regex("/Author <FEFF0041006E006E>[^]*/Creator [^]*/Producer "
                                           "[^]*/CreationDate \\(D:[0-9]+Z\\)\n>>\nendobj\n")))
      << tricky_update;
}

}  // namespace
}  // namespace motion
