#include "report/session_report.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string_view>

#include "export/number_format.h"
#include "figures/figure_columns.h"
#include "figures/figures_for_people.h"
#include "figures/value_units.h"
#include "files/account_name.h"
#include "files/export_error.h"
#include "files/file_name.h"
#include "plot/report_traces.h"
#include "report/file_checksum.h"
#include "report/glyph_coverage.h"
#include "report/local_time.h"
#include "report/page_text.h"
#include "report/patients_shown.h"
#include "report/pdf_author.h"
#include "report/report_fields.h"
#include "report/report_page_size.h"
#include "report/report_pages.h"
#include "report/report_review.h"
#include "waveform/filing_study.h"
#include "waveform/recording_identity.h"

namespace motion {
namespace {

// The page's resolution: the traces are drawn with one column per dot of it.
constexpr int dots_per_inch = 300;
constexpr double dot = dots_per_inch / 72.0;  // device units per point
constexpr double margin_points = 42;          // about 15 mm
constexpr double footer_points = 20;          // two lines
constexpr double traces_points = 180;         // with the time axis's title and the legend

const QColor ink(0, 0, 0);
const QColor quiet_ink(90, 90, 90);
const QColor warning_ink(170, 0, 20);
const QColor warning_fill(253, 236, 236);
const QColor rule_colour(160, 160, 160);

QString q(const std::string& text) { return QString::fromStdString(text); }

QFont font_of(double points, bool bold = false) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  font.setBold(bold);
  // Without shaping, Latin text has no ligatures: "fi" stays two letters, so that the text taken
  // out of the PDF (a search, a copy) reads as written. Scripts that need shaping still get it.
  font.setStyleStrategy(QFont::PreferNoShaping);
  return font;
}

// Heights of text as the PDF device sets it. Flags are QPainter::drawText's: their alignment is
// kept, but whatever wrapping they name, lines break by page_text's rule (between words, inside
// one only where it alone is wider than the column).
struct text_measure {
  QPaintDevice* device;
  double height_of(const QFont& font, const QString& text, double width,
                   int /*flags*/ = Qt::TextWordWrap) const {
    return page_text_height(font, text, width, device);
  }
};

page_block text_block(const text_measure& measure, const QFont& font, const QString& text,
                      double width, QColor colour = ink, int flags = Qt::TextWordWrap,
                      double space_before = 0) {
  page_block block;
  block.height = measure.height_of(font, text, width, flags);
  block.space_before = space_before;
  const Qt::Alignment alignment = Qt::Alignment(flags) & Qt::AlignHorizontal_Mask;
  block.draw = [font, text, colour, alignment](QPainter& painter, const QRectF& area) {
    painter.setFont(font);
    painter.setPen(colour);
    draw_page_text(painter, area, text, alignment | Qt::AlignTop);
  };
  return block;
}

// A checksum between two texts, found only when the block is drawn (it is worked out while the
// pages are laid out). A checksum is 64 digits on one line.
page_block checksum_block(const text_measure& measure, const QFont& font, const QString& before,
                          const QString& after, std::function<QString()> checksum, double width,
                          double space_before) {
  page_block block = text_block(measure, font, before + QString(64, '0') + after, width, ink,
                                Qt::TextWrapAnywhere, space_before);
  block.draw = [font, before, after, checksum = std::move(checksum)](QPainter& painter,
                                                                     const QRectF& area) {
    painter.setFont(font);
    painter.setPen(ink);
    draw_page_text(painter, area, before + checksum() + after);
  };
  return block;
}

page_block heading(const text_measure& measure, const QString& text, double width) {
  page_block block =
      text_block(measure, font_of(10, true), text, width, ink, Qt::TextWordWrap, 10 * dot);
  block.keep_with_next = true;
  return block;
}

// Labelled fields in two columns side by side, each label above a column of its own width.
page_block field_columns(const text_measure& measure,
                         const std::vector<std::vector<report_field>>& columns, double width) {
  const QFont label_font = font_of(7.5, true);
  const QFont value_font = font_of(7.5);
  const double column_width = (width - 12 * dot) / static_cast<double>(columns.size());
  const double label_width = 92 * dot;
  const double value_width = column_width - label_width;
  double height = 0;
  for (const auto& fields : columns) {
    double column_height = 0;
    for (const report_field& field : fields)
      column_height += std::max(measure.height_of(label_font, q(field.label), label_width),
                                measure.height_of(value_font, q(field.value), value_width)) +
                       1.5 * dot;
    height = std::max(height, column_height);
  }
  page_block block;
  block.height = height;
  block.draw = [=](QPainter& painter, const QRectF& area) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      double y = area.top();
      const double left = area.left() + static_cast<double>(c) * (column_width + 12 * dot);
      for (const report_field& field : columns[c]) {
        const double row = std::max(measure.height_of(label_font, q(field.label), label_width),
                                    measure.height_of(value_font, q(field.value), value_width));
        painter.setPen(quiet_ink);
        painter.setFont(label_font);
        draw_page_text(painter, QRectF(left, y, label_width, row), q(field.label));
        painter.setPen(ink);
        painter.setFont(value_font);
        draw_page_text(painter, QRectF(left + label_width, y, value_width, row), q(field.value));
        y += row + 1.5 * dot;
      }
    }
  };
  return block;
}

// The figures table: the summary file's columns that have a heading on the page, for people.
std::vector<const figure_column*> page_columns() {
  std::vector<const figure_column*> columns;
  for (const figure_column& column : figure_columns)
    if (!column.heading.empty()) columns.push_back(&column);
  return columns;
}

std::vector<double> column_lefts(double left, double width) {
  double total = 0;
  for (const figure_column* column : page_columns()) total += column->page_share;
  std::vector<double> lefts;
  double x = left;
  for (const figure_column* column : page_columns()) {
    lefts.push_back(x);
    x += width * column->page_share / total;
  }
  lefts.push_back(left + width);
  return lefts;
}

page_block figure_cells(const text_measure& measure, std::vector<QString> cells, bool header,
                        double width) {
  const QFont font = font_of(6.5, header);
  const QFontMetricsF metrics(font, measure.device);
  page_block block;
  block.height = (header ? 2 : 1) * metrics.height() + 2 * dot;
  // A first cell too long for its column wraps onto more lines: a reader must see all of it.
  const std::vector<double> lefts = column_lefts(0, width);
  const double first_width = lefts[1] - lefts[0] - 2 * dot;
  if (!header && !cells.empty())
    block.height =
        std::max(block.height, measure.height_of(font, cells.front(), first_width) + 2 * dot);
  block.draw = [font, cells = std::move(cells), header, width](QPainter& painter,
                                                               const QRectF& area) {
    const std::vector<double> lefts = column_lefts(area.left(), width);
    painter.setFont(font);
    painter.setPen(header ? quiet_ink : ink);
    // Two cells of a row: the axis, and a text across all its figures.
    const bool across = !header && cells.size() == 2;
    for (std::size_t c = 0; c < cells.size() && c + 1 < lefts.size(); ++c) {
      const double right = across && c == 1 ? lefts.back() : lefts[c + 1];
      const QRectF cell(lefts[c], area.top() + dot, right - lefts[c] - 2 * dot,
                        area.height() - 2 * dot);
      draw_page_text(painter, cell, cells[c],
                     (c == 0 || across ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignBottom);
    }
    painter.setPen(QPen(rule_colour, (header ? 0.6 : 0.3) * dot));
    painter.drawLine(QPointF(area.left(), area.bottom()), QPointF(area.right(), area.bottom()));
  };
  return block;
}

// A row's cells; a row without a value (the channel is not in the recording) says so across its
// figures, never a row of blanks that could be read as no motion. Rows left empty on purpose (the
// recordings not pooled, as their heading says) keep their blanks.
std::vector<QString> cells_of(const axis_figures& row, int decimals, bool recorded_or_missing) {
  if (row.samples == 0 && recorded_or_missing)
    return {q(figure_for_people(row, "axis", decimals)),
            row.axis == "3D" ? QStringLiteral("not recorded: D needs all three axes")
                             : QString::fromUtf8(not_recorded)};
  std::vector<QString> cells;
  for (const figure_column* column : page_columns())
    cells.push_back(q(figure_for_people(row, *column, decimals)));
  return cells;
}

std::string file_name_of(const std::string& path) {
  return QFileInfo(q(path)).fileName().toStdString();
}

std::string local_time_now() { return local_time_text(QDateTime::currentDateTime()); }

std::string tolerance_text(double tolerance) {
  std::string text = format_number(tolerance);
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

// A warning in a red box: a bold line and, under it, what it concerns.
page_block warning_banner(const text_measure& measure, const QString& title, const QString& body,
                          double width) {
  const QFont banner_font = font_of(10, true);
  const QFont list_font = font_of(7.5);
  const double inner = width - 12 * dot;
  const double banner_height = measure.height_of(banner_font, title, inner);
  const double list_height = body.isEmpty() ? 0 : measure.height_of(list_font, body, inner);
  page_block block;
  block.space_before = 6 * dot;
  block.height = banner_height + list_height + 12 * dot;
  block.draw = [=](QPainter& painter, const QRectF& area) {
    painter.setPen(QPen(warning_ink, 1.2 * dot));
    painter.setBrush(warning_fill);
    painter.drawRect(area);
    painter.setFont(banner_font);
    draw_page_text(
        painter, QRectF(area.left() + 6 * dot, area.top() + 5 * dot, inner, banner_height), title);
    painter.setFont(list_font);
    painter.setPen(ink);
    draw_page_text(
        painter,
        QRectF(area.left() + 6 * dot, area.top() + 6 * dot + banner_height, inner, list_height),
        body);
  };
  return block;
}

// The units in words inside a sentence: "in mm", "units not recorded ...", but "Head-Feet ..." as
// it stands.
QString units_inside_sentence(QString words) {
  if (words.startsWith(QStringLiteral("In ")) || words.startsWith(QStringLiteral("Units ")))
    words[0] = words[0].toLower();
  return words;
}

// Whom the report is of, as every page's foot and heading say it: one patient's name and ID, or
// how many patients there are, never one of several alone.
QString patients_on_every_page(const std::vector<patient_files>& patients,
                               const recording_identity& first) {
  if (patients.size() > 1)
    return QStringLiteral("Recordings of %1 different patients, listed on page 1")
        .arg(patients.size());
  return QStringLiteral("Patient ID: %1 - Patient name: %2")
      .arg(q(first.patient_id.empty() ? std::string(not_recorded) : first.patient_id),
           q(patient_name_for_page(first)));
}

// What the report's sections are made of: the job, and what is read and worked out from it once.
struct report_facts {
  explicit report_facts(const session_report_job& made_for) : job(made_for) {}

  const session_report_job& job;
  std::vector<recording_rows> recordings;
  std::vector<recording_identity> identities;  // in the files' order
  recording_identity first;                    // the first file's
  // The identifiers of the recording whose study the report is filed in (filing_study_recording,
  // the rule its DICOM copy is filed by), and how many studies the recordings are of.
  recording_identity filed_in;
  std::size_t studies = 0;
  std::vector<patient_files> patients;
  // The SHA-256 of chosen file k, and of the text file for k == job.files.size().
  std::function<std::string(std::size_t)> checksum_of;
  // Recording after recording, one row per column of the table and then 3D; then all together.
  figures_of_recordings figures;
  bool selected = false;                // both cursors set
  std::vector<axis_figures> selection;  // the rows from A to B, where selected
  int decimals = 0;                     // what the recordings resolve
  std::string made;                     // when the report was made
  std::string tool;                     // the program that made it, with its version
  QString report_id;                    // one identifier on every page
  std::vector<std::string> labels;      // the motion axes
  QString units_words;                  // the units the values are in, in words
  QString tolerance_shown;              // the tolerance with its unit
  QString whose;                        // whom the report is of, on every page
  bool pooled = true;  // the recordings' values are in one unit (recordings_in_one_unit)
};

// The checksums take longest (the text file is read again): they are worked out on threads of
// their own while the pages are laid out, and are needed only when the last blocks are drawn.
std::function<std::string(std::size_t)> checksums_while_laid_out(const session_report_job& job) {
  const bool checksums_given = job.checksums.size() == job.files.size();
  std::vector<std::string> to_hash;
  if (!checksums_given)
    for (const file_rows& file : job.files) to_hash.push_back(file.path);
  to_hash.push_back(job.text_file);
  std::shared_future<std::vector<std::string>> hashed =
      std::async(std::launch::async, [to_hash] { return sha256_of_files(to_hash); }).share();
  return [&job, hashed, checksums_given](std::size_t k) {
    // k == files.size(): the text file's.
    const std::vector<std::string>& worked_out = hashed.get();
    if (k == job.files.size()) return worked_out.back();
    return checksums_given ? job.checksums[k] : worked_out[k];
  };
}

report_facts facts_of(const session_report_job& job) {
  report_facts facts(job);
  facts.recordings = recording_rows_of(job.files, job.df.row_count());
  // A recording that cannot be read leaves no report behind: the report is a temporary file until
  // it is complete.
  for (const file_rows& file : job.files)
    facts.identities.push_back(read_recording_identity(file.path));
  facts.checksum_of = checksums_while_laid_out(job);
  facts.figures = job.figures
                      ? *job.figures
                      : recording_figures(job.df, facts.recordings, job.tolerance, job.reference);
  facts.selected = job.cursor_a && job.cursor_b;
  if (facts.selected)
    facts.selection = selection_figures(job.df, facts.recordings, *job.cursor_a, *job.cursor_b,
                                        job.tolerance, job.reference);
  if (!facts.identities.empty()) {
    facts.first = facts.identities.front();
    std::vector<std::string> moments;
    for (const recording_identity& identity : facts.identities)
      moments.push_back(identity.study_moment);
    facts.filed_in = facts.identities[filing_study_recording(moments)];
    facts.studies = study_count(facts.identities);
  }
  facts.patients = patients_of(facts.identities);
  // A report goes into one patient's record: the front ends say so before they ask for one.
  if (facts.patients.size() > 1)
    throw export_error(job.report_path + ": " + several_patients_refusal(facts.patients));
  facts.decimals = value_decimals(job.files);
  facts.made = local_time_now();
  facts.tool = job.program + " " MOTION_EXPORT_VERSION;
  facts.report_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // The motion axes and the units their values are in, as the files record them.
  for (std::size_t k = 0; k < 3 && k < job.chs.size(); ++k)
    facts.labels.push_back(job.chs[k].definition.label.value_or(""));
  const std::optional<std::string> unit = common_unit(job.files, facts.labels);
  facts.units_words = q(units_in_words(job.files, facts.labels));
  facts.tolerance_shown =
      q(tolerance_text(job.tolerance)) +
      (unit ? QStringLiteral(" ") + q(*unit)
            : QStringLiteral(" (") + units_inside_sentence(facts.units_words) + ')');
  facts.whose = patients_on_every_page(facts.patients, facts.first);
  facts.pooled = recordings_in_one_unit(job.df, facts.recordings);
  return facts;
}

// "Motion report", the patient ID and the recording's date, those the file has; with several
// patients no one patient's ID.
QString pdf_title(const report_facts& facts) {
  QString title = QStringLiteral("Motion report");
  const recording_identity& first = facts.first;
  const std::string recording_date =
      first.recording_start.empty() ? first.study_date : first.recording_start.substr(0, 10);
  for (const std::string& part :
       {facts.patients.size() > 1 ? std::string() : first.patient_id, recording_date})
    if (!part.empty()) title += ' ' + q(part);
  return title;
}

void set_up_pdf(QPdfWriter& writer, const report_facts& facts) {
  writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
  writer.setResolution(dots_per_inch);
  writer.setPageSize(QPageSize(report_page_size()));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
  writer.setTitle(pdf_title(facts));
  writer.setCreator(q(facts.tool));
}

// The report as its sections lay it out: blocks one below the other, and every text on them, to
// check that the fonts have its characters.
struct report_layout {
  explicit report_layout(QPaintDevice* device) : measure{device} {}

  text_measure measure;
  QRectF body;  // the text area of every page, above its foot
  double width = 0;
  page_block continued;  // at the top of every page after the first
  std::vector<page_block> blocks;
  QString all_text;
  std::size_t glyph_note = 0;  // the block that names characters no font has
};

report_layout layout_on(QPdfWriter& writer, const report_facts& facts) {
  report_layout layout(&writer);
  const QRectF page(QPointF(0, 0), writer.pageLayout().fullRectPoints().size() * dot);
  const double margin = margin_points * dot;
  layout.body = QRectF(margin, margin, page.width() - 2 * margin,
                       page.height() - 2 * margin - footer_points * dot);
  layout.width = layout.body.width();
  // What each page says at its top after the first: whose report it is.
  layout.continued = text_block(layout.measure, font_of(7.5, true),
                                QStringLiteral("Motion report, continued - ") + facts.whose,
                                layout.width, quiet_ink);
  layout.all_text = facts.whose;
  return layout;
}

// The sections, in the order the report shows them: each adds its blocks to the layout.

void title_section(report_layout& layout, const report_facts&) {
  layout.blocks.push_back(
      text_block(layout.measure, font_of(15, true), QStringLiteral("Motion report"), layout.width));
}

void several_patients_banner(report_layout& layout, const std::vector<patient_files>& patients) {
  QString list;
  for (const patient_files& patient : patients) {
    list +=
        QStringLiteral("\n%1 (ID %2): ")
            .arg(q(patient.patient_name.empty() ? std::string(not_recorded) : patient.patient_name),
                 q(patient.patient_id.empty() ? std::string(not_recorded) : patient.patient_id));
    QStringList names;
    for (const std::string& name : patient.files) names << q(file_name_of(name));
    list += names.join(QStringLiteral(", "));
  }
  const QString banner = QStringLiteral("Recordings of %1 different patients").arg(patients.size());
  layout.blocks.push_back(warning_banner(layout.measure, banner, list.mid(1), layout.width));
  layout.all_text += banner + list;
}

// Warnings in red above everything else: recordings of several patients, and a recording given
// more than once, which would count its motion twice.
void banner_section(report_layout& layout, const report_facts& facts) {
  if (facts.patients.size() > 1) several_patients_banner(layout, facts.patients);
  const QStringList repeated = repeated_recordings_warning(facts.identities, facts.checksum_of);
  for (const QString& line : repeated) {
    layout.blocks.push_back(warning_banner(layout.measure, line, {}, layout.width));
    layout.all_text += line;
  }
}

// The identifiers; with several patients none of one of them over all the motion.
void identifier_section(report_layout& layout, const report_facts& facts) {
  const session_report_job& job = facts.job;
  const session_extent extent{job.df.row_count(), job.sampling_frequency, job.files.size()};
  std::vector<report_field> left = facts.patients.size() > 1
                                       ? several_patients_fields(facts.patients.size())
                                       : patient_fields(facts.first);
  if (facts.patients.size() <= 1)
    for (auto&& field : study_fields(facts.filed_in, facts.studies)) left.push_back(field);
  std::vector<report_field> right = recording_fields(facts.first, extent);
  for (auto&& field : device_fields(facts.first)) right.push_back(field);
  layout.blocks.push_back(
      heading(layout.measure, QStringLiteral("Patient, study and recording"), layout.width));
  layout.blocks.push_back(field_columns(layout.measure, {left, right}, layout.width));
  for (const auto* fields : {&left, &right})
    for (const report_field& field : *fields) layout.all_text += q(field.label + field.value);
  bool replaced = false;
  for (const recording_identity& identity : facts.identities)
    replaced |= identity.replaced_characters;
  if (replaced)
    layout.blocks.push_back(text_block(layout.measure, font_of(7.5),
                                       QStringLiteral("Some values hold bytes that could not be "
                                                      "decoded as their file's character set "
                                                      "says: they show as \uFFFD."),
                                       layout.width, warning_ink, Qt::TextWordWrap, 3 * dot));
}

// Where a name has characters no installed font can show, the page says which here: filled in by
// note_characters_without_glyph once every text is known.
void glyph_note_section(report_layout& layout, const report_facts&) {
  layout.glyph_note = layout.blocks.size();
  layout.blocks.push_back(page_block{});
}

report_traces traces_of(const report_facts& facts) {
  const session_report_job& job = facts.job;
  report_traces traces;
  traces.recordings = facts.recordings;
  traces.rows = job.df.row_count();
  traces.rate = job.sampling_frequency;
  traces.tolerance = job.tolerance;
  traces.band_words =
      QStringLiteral("each recording's reference \u00B1 %1 (reference: %2)")
          .arg(facts.tolerance_shown, job.reference == figure_reference::zero
                                          ? QStringLiteral("zero")
                                          : QStringLiteral("the median of its first second"))
          .toStdString();
  if (facts.selected) {
    traces.cursor_a = job.cursor_a;
    traces.cursor_b = job.cursor_b;
  }
  for (const std::string& label : facts.labels) {
    // The axis's title names its unit where the files agree on one.
    const auto axis_unit = unit_of_axis(job.files, label);
    report_trace_panel panel{axis_unit ? label + " (" + *axis_unit + ")" : label,
                             label,
                             job.df.column_by_label(label),
                             {},
                             {}};
    for (std::size_t r = 0; r < facts.recordings.size(); ++r) {
      const axis_figures* figures = facts.figures.find(r, label);
      panel.references.push_back(figures ? figures->reference : std::nullopt);
      // A channel a file has is never without values (a motion value is never missing).
      panel.recorded.push_back(figures && figures->samples > 0);
    }
    traces.panels.push_back(std::move(panel));
  }
  return traces;
}

void trace_section(report_layout& layout, const report_facts& facts) {
  auto traces = std::make_shared<const report_traces>(traces_of(facts));
  layout.blocks.push_back(heading(
      layout.measure,
      QStringLiteral("Motion traces: band reference \u00B1 %1, red marks values beyond it%2")
          .arg(facts.tolerance_shown,
               facts.selected ? QStringLiteral(", shaded the selection from A to B") : QString()),
      layout.width));
  page_block block;
  block.height = traces_points * dot;
  block.draw = [traces](QPainter& painter, const QRectF& area) {
    painter.setFont(font_of(6.5));
    draw_report_traces(painter, area, *traces, dot);
  };
  layout.blocks.push_back(block);
}

// A table as it is laid out: rows in groups, each under a bold line that names it. Rows continued
// on a new page have the column heading (where the table has one) and their group's line with
// " (continued)" above them, so that no row stands without what it is of.
struct page_table {
  report_layout& layout;
  int header_index;  // -1: no column heading
  int continued_index = -1;

  std::vector<int> header() const {
    return header_index < 0 ? std::vector<int>{} : std::vector<int>{header_index};
  }

  // A bold line over the rows that follow it, and its continued form, drawn only over rows
  // continued on a new page. Returns the line's index.
  int group(const QString& title) {
    page_block block = text_block(layout.measure, font_of(7, true), title, layout.width, ink,
                                  Qt::TextWrapAnywhere, 2 * dot);
    block.keep_with_next = true;
    block.repeat_on_new_page = header();
    const int index = static_cast<int>(layout.blocks.size());
    layout.blocks.push_back(block);
    page_block continued = text_block(layout.measure, font_of(7, true),
                                      title + QStringLiteral(" (continued)"), layout.width, ink);
    continued.repeat_only = true;
    continued_index = static_cast<int>(layout.blocks.size());
    layout.blocks.push_back(continued);
    layout.all_text += title;
    return index;
  }

  void row(page_block block) {
    block.repeat_on_new_page = header();
    if (continued_index >= 0) block.repeat_on_new_page.push_back(continued_index);
    layout.blocks.push_back(std::move(block));
  }
};

// The figures table: the page_table of figures_cells rows.
struct figure_table {
  page_table table;
  int decimals;

  int group(const QString& title) { return table.group(title); }
  void row(const axis_figures& figures_row, bool left_empty = false) {
    table.row(figure_cells(table.layout.measure, cells_of(figures_row, decimals, !left_empty),
                           false, table.layout.width));
  }
};

figure_table figure_table_header(report_layout& layout, int decimals) {
  std::vector<QString> header_cells;
  for (const figure_column* column : page_columns())
    header_cells.push_back(q(std::string(column->heading)));
  const int header_index = static_cast<int>(layout.blocks.size());
  layout.blocks.push_back(figure_cells(layout.measure, header_cells, true, layout.width));
  layout.blocks.back().keep_with_next = true;
  return {{layout, header_index}, decimals};
}

// The rows of each recording; with several, all of them together first; then the selection's.
// The last recording's rows and what follows them stay on one page with the sign-off under them.
void figure_rows(figure_table& table, const report_facts& facts) {
  int last_recording = 0;
  const auto recording_group = [&](std::size_t r) {
    const std::string details =
        r < facts.identities.size()
            ? recording_heading_details(facts.identities[r], facts.studies > 1)
            : std::string();
    last_recording =
        table.group(QStringLiteral("Recording %1%2").arg(q(facts.recordings[r].name), q(details)));
    for (const axis_figures& row : facts.figures.recording(r)) table.row(row);
  };
  if (facts.recordings.size() == 1) {
    recording_group(0);
  } else {
    // Values in different units are never pooled: the rows stay empty, and the heading says why
    // (the units, file by file, are in the sentence above the table).
    table.group(QStringLiteral("All %1 recordings together").arg(facts.recordings.size()) +
                (facts.pooled ? QString()
                              : QStringLiteral(": not pooled, as the recordings' values are not "
                                               "in one unit")));
    for (const axis_figures& row : facts.figures.all_together()) table.row(row, !facts.pooled);
    for (std::size_t r = 0; r < facts.recordings.size(); ++r) recording_group(r);
  }
  const auto keep_to_the_end = [&] {
    std::vector<page_block>& blocks = table.table.layout.blocks;
    for (std::size_t k = static_cast<std::size_t>(last_recording); k < blocks.size(); ++k)
      blocks[k].keep_with_next = true;
  };
  if (!facts.selected) return keep_to_the_end();
  const session_report_job& job = facts.job;
  const double rate = job.sampling_frequency;
  const std::size_t a = std::min(*job.cursor_a, *job.cursor_b);
  const std::size_t b = std::max(*job.cursor_a, *job.cursor_b);
  table.group(QStringLiteral("Selection: samples %1 to %2 (%3 to %4)")
                  .arg(a)
                  .arg(b)
                  .arg(q(rate > 0 ? axis_time(double(a) / rate) : std::string(not_recorded)),
                       q(rate > 0 ? axis_time(double(b) / rate) : std::string(not_recorded))));
  for (const axis_figures& figures_row : facts.selection) table.row(figures_row);
  keep_to_the_end();
}

void figure_section(report_layout& layout, const report_facts& facts) {
  layout.blocks.push_back(heading(layout.measure, QStringLiteral("Motion figures"), layout.width));
  layout.blocks.push_back(text_block(
      layout.measure, font_of(7),
      QStringLiteral("%1. Reference: %2. Tolerance: %3. Rounded to %4 decimal places, what the "
                     "recordings resolve; the summary file (--summary) has them in full.")
          .arg(facts.units_words,
               facts.job.reference == figure_reference::zero
                   ? QStringLiteral("zero, d = value")
                   : QStringLiteral("the median of a recording's first second of values"),
               facts.tolerance_shown)
          .arg(facts.decimals),
      layout.width, quiet_ink));
  figure_table table = figure_table_header(layout, facts.decimals);
  figure_rows(table, facts);
  layout.blocks.push_back(text_block(layout.measure, font_of(6),
                                     q(figures_legend(facts.job.reference)), layout.width,
                                     quiet_ink, Qt::TextWordWrap, 3 * dot));
  // The legend stays with the last rows above it and the sign-off below it.
  layout.blocks.back().keep_with_next = true;
}

// One cell of a line of the Review block: its label, and the value typed in before the report was
// written or, where none was, a rule to write on by hand.
struct review_cell {
  QString label;
  double left, right,
      value_from;  // as shares of the width; the value or rule starts after the label
  std::optional<QString> typed;
};
using review_line = std::vector<review_cell>;

// The review as typed in: who, when, the outcome with its line, the comment, and the lines that
// stay to sign by hand.
std::vector<review_line> typed_review_lines(const report_review& review) {
  QString outcome = q(std::string(outcome_words(review.outcome)));
  if (review.outcome_text.find_first_not_of(' ') != std::string::npos)
    outcome += QStringLiteral(": ") + q(review.outcome_text);
  const bool commented = review.comment.find_first_not_of(" \n\r\t") != std::string::npos;
  return {{{QStringLiteral("Reviewed by"), 0, 0.62, 0.12, q(review.reviewer)},
           {QStringLiteral("Entered"), 0.66, 1, 0.74, q(review.entered)}},
          {{QStringLiteral("Outcome"), 0, 1, 0.12, outcome}},
          {{QStringLiteral("Comment"), 0, 1, 0.12, commented ? q(review.comment) : "none"}},
          {{QStringLiteral("Signature"), 0, 0.62, 0.12, std::nullopt},
           {QStringLiteral("Date"), 0.66, 1, 0.72, std::nullopt}}};
}

// No review typed in: every line to fill in by hand, as a reviewer signs a printed page.
std::vector<review_line> lines_to_sign_by_hand() {
  return {{{QStringLiteral("Reviewed by"), 0, 0.40, 0.12, std::nullopt},
           {QStringLiteral("Signature"), 0.44, 0.78, 0.54, std::nullopt},
           {QStringLiteral("Date"), 0.82, 1, 0.87, std::nullopt}},
          {{QStringLiteral("Outcome (within tolerance / action taken)"), 0, 1, 0.36, std::nullopt}},
          {{QStringLiteral("Comment"), 0, 1, 0.12, std::nullopt}},
          {{QString(), 0, 1, 0, std::nullopt}}};
}

// Above the lines of a page without a review, in red: a page nobody reviewed is never taken for a
// signed one.
page_block not_reviewed_banner(const text_measure& measure, double width) {
  const QString title = QStringLiteral("Not reviewed");
  const QString words = QStringLiteral(
      "No review was entered: this page signs nothing off until a reviewer fills in and signs "
      "the lines below.");
  const QFont title_font = font_of(9, true);
  const QFont words_font = font_of(7.5);
  const double title_width =
      QFontMetricsF(title_font, measure.device).horizontalAdvance(title) + 8 * dot;
  const double inner = width - 8 * dot;
  const double words_height = measure.height_of(words_font, words, inner - title_width);
  const double title_height = measure.height_of(title_font, title, title_width);
  page_block block;
  block.height = std::max(words_height, title_height) + 6 * dot;
  block.draw = [=](QPainter& painter, const QRectF& area) {
    painter.setPen(QPen(warning_ink, 1.2 * dot));
    painter.setBrush(warning_fill);
    painter.drawRect(area);
    painter.setBrush(Qt::NoBrush);
    const double top = area.top() + 3 * dot;
    const double height = area.height() - 6 * dot;
    painter.setFont(title_font);
    painter.drawText(QRectF(area.left() + 4 * dot, top, title_width, height),
                     Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.setFont(words_font);
    painter.setPen(ink);
    painter.drawText(QRectF(area.left() + 4 * dot + title_width, top, inner - title_width, height),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, words);
  };
  return block;
}

// The reviewer's sign-off under the results it signs (never alone on a page): the review typed
// in, or "Not reviewed" in red above the lines to fill in by hand, so that an unsigned page is
// never taken for a signed one.
void review_section(report_layout& layout, const report_facts& facts) {
  layout.blocks.push_back(heading(layout.measure, QStringLiteral("Review"), layout.width));
  layout.blocks.back().keep_with_previous = true;
  const report_review& review = facts.job.review;
  const bool reviewed = is_reviewed(review);
  const std::vector<review_line> lines =
      reviewed ? typed_review_lines(review) : lines_to_sign_by_hand();
  constexpr double row_points = 20;  // room to write a line by hand
  const QFont font = font_of(8);
  const double width = layout.width;
  const text_measure measure = layout.measure;
  // A typed value wraps within its cell: its line is as tall as its longest value.
  std::vector<double> heights;
  for (const review_line& line : lines) {
    double height = row_points * dot;
    for (const review_cell& cell : line) {
      layout.all_text += cell.label + cell.typed.value_or(QString());
      if (cell.typed)
        height = std::max(
            height,
            measure.height_of(font, *cell.typed, (cell.right - cell.value_from) * width) + 8 * dot);
    }
    heights.push_back(height);
  }
  const page_block banner = reviewed ? page_block{} : not_reviewed_banner(measure, width);
  page_block block;
  block.height = banner.height;
  for (const double height : heights) block.height += height;
  block.draw = [=](QPainter& painter, const QRectF& area) {
    double top = area.top();
    if (banner.draw) {
      banner.draw(painter, QRectF(area.left(), top, area.width(), banner.height));
      top += banner.height;
    }
    painter.setFont(font);
    for (std::size_t l = 0; l < lines.size(); ++l) {
      const double bottom = top + heights[l] - 4 * dot;
      for (const review_cell& cell : lines[l]) {
        const double left = area.left() + cell.left * width;
        painter.setPen(cell.typed ? quiet_ink : ink);
        if (cell.typed) {
          // Typed values read from the top of their line, each label beside its value.
          painter.drawText(
              QRectF(left, top + 4 * dot, (cell.value_from - cell.left) * width, heights[l]),
              Qt::AlignLeft | Qt::AlignTop, cell.label);
          painter.setPen(ink);
          painter.drawText(QRectF(area.left() + cell.value_from * width, top + 4 * dot,
                                  (cell.right - cell.value_from) * width, heights[l]),
                           Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, *cell.typed);
          continue;
        }
        painter.drawText(
            QRectF(left, bottom - 16 * dot, (cell.right - cell.left) * width, 16 * dot),
            Qt::AlignLeft | Qt::AlignBottom, cell.label);
        painter.setPen(QPen(rule_colour, 0.5 * dot));
        painter.drawLine(QPointF(area.left() + cell.value_from * width, bottom),
                         QPointF(area.left() + cell.right * width, bottom));
      }
      top += heights[l];
    }
  };
  layout.blocks.push_back(block);
}

// Where the report came from: each chosen file with its checksum and SOPInstanceUID, the text
// file with its checksum, the tool, when, and the report's identifier.
void provenance_section(report_layout& layout, const report_facts& facts) {
  const session_report_job& job = facts.job;
  layout.blocks.push_back(
      heading(layout.measure, QStringLiteral("Where this report came from"), layout.width));
  const QFont source_font = font_of(7);
  const auto checksum_of = facts.checksum_of;
  for (std::size_t k = 0; k < job.files.size(); ++k) {
    const std::string& uid = facts.identities[k].sop_instance_uid;
    layout.blocks.push_back(checksum_block(
        layout.measure, source_font, q(job.files[k].path) + QStringLiteral("\nSHA-256 "),
        QStringLiteral("\nSOPInstanceUID ") + q(uid.empty() ? std::string(not_recorded) : uid),
        [checksum_of, k] { return q(checksum_of(k)); }, layout.width, k == 0 ? 0 : 3 * dot));
    layout.all_text += q(job.files[k].path);
  }
  const std::size_t text_file = job.files.size();
  layout.blocks.push_back(checksum_block(
      layout.measure, source_font, QStringLiteral("Text file ") + q(job.text_file) + "\nSHA-256 ",
      {}, [checksum_of, text_file] { return q(checksum_of(text_file)); }, layout.width, 5 * dot));
  layout.blocks.push_back(text_block(layout.measure, source_font,
                                     QStringLiteral("Made by %1 on %2\nReport %3")
                                         .arg(q(facts.tool), q(facts.made), facts.report_id),
                                     layout.width, ink, Qt::TextWordWrap, 3 * dot));
  layout.all_text += q(job.text_file);
}

// The report's sections from top to bottom: a new section is one more function here.
using report_section = void (*)(report_layout&, const report_facts&);
constexpr report_section report_sections[] = {
    title_section, banner_section, identifier_section, glyph_note_section,
    trace_section, figure_section, review_section,     provenance_section};

void note_characters_without_glyph(report_layout& layout) {
  const QString missing = characters_without_glyph(layout.all_text, font_of(7.5));
  if (missing.isEmpty()) return;
  QStringList codes;
  for (const char32_t character : missing.toUcs4())
    codes << QStringLiteral("U+%1").arg(uint(character), 4, 16, QLatin1Char('0')).toUpper();
  layout.blocks[layout.glyph_note] = text_block(
      layout.measure, font_of(7.5),
      QStringLiteral("No installed font has these characters, which the page cannot show: %1")
          .arg(codes.join(QStringLiteral(", "))),
      layout.width, warning_ink, Qt::TextWordWrap, 3 * dot);
}

// Every page's foot: whose report, when it was made, which report, and the page's place in it.
void draw_foot(QPainter& painter, const report_layout& layout, const report_facts& facts,
               std::size_t page, std::size_t pages) {
  const QString foot_left = facts.whose + QStringLiteral("\nReport %1 - made on %2 by %3")
                                              .arg(facts.report_id, q(facts.made), q(facts.tool));
  painter.setFont(font_of(6.5));
  painter.setPen(quiet_ink);
  const QRectF footer(layout.body.left(), layout.body.bottom() + 4 * dot, layout.width,
                      footer_points * dot);
  painter.drawText(footer, Qt::AlignRight | Qt::AlignTop,
                   QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
  painter.drawText(footer.adjusted(0, 0, -60 * dot, 0), Qt::AlignLeft | Qt::AlignTop, foot_left);
}

// Draws the blocks onto pages, each page after the first headed by whose report it is.
void draw_pages(QPdfWriter& writer, const report_layout& layout, const report_facts& facts) {
  const std::string& path = facts.job.report_path;
  const double later_height = layout.body.height() - layout.continued.height - 6 * dot;
  const auto pages = flow_onto_pages(layout.blocks, layout.body.height(), later_height);
  QPainter painter;
  if (!painter.begin(&writer))
    throw export_error(path + ": cannot create the report: the PDF cannot be begun",
                       error_kind::output);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) writer.newPage();
    double y = layout.body.top();
    if (p > 0) {
      layout.continued.draw(painter,
                            QRectF(layout.body.left(), y, layout.width, layout.continued.height));
      y += layout.continued.height + 6 * dot;
    }
    for (std::size_t i = 0; i < pages[p].size(); ++i) {
      const page_block& block = layout.blocks[static_cast<std::size_t>(pages[p][i])];
      if (i > 0) y += block.space_before;
      if (block.draw)
        block.draw(painter, QRectF(layout.body.left(), y, layout.width, block.height));
      y += block.height;
    }
    draw_foot(painter, layout, facts, p, pages.size());
  }
  if (!painter.end())
    throw export_error(path + ": cannot write the report: the PDF could not be completed",
                       error_kind::output);
}

// The author is whoever made the report: the account the tool runs under.
std::string with_account_as_author(std::string pdf) {
  const QString author =
      QString::fromUtf8(account_name()).remove(QRegularExpression("[\\x00-\\x1f\\x7f]"));
  if (author.isEmpty()) return pdf;
  try {
    return with_author(pdf, author.toStdString());
  } catch (const std::runtime_error&) {
    // A PDF writer laid out otherwise than Qt's is: the report stands without its author.
    return pdf;
  }
}

}  // namespace

std::string write_session_report(const session_report_job& job) {
  const std::string& path = job.report_path;
  const report_facts facts = facts_of(job);
  QSaveFile file(q(path));
  // No other program can write the file while it is made; the name appears when it is complete.
  if (!file.open(QIODevice::WriteOnly))
    throw export_error(path + ": cannot create the report: " + file.errorString().toStdString(),
                       error_kind::output);
  // Made in memory (well under a megabyte), for the author to be added before it is written.
  QBuffer made_pdf;
  made_pdf.open(QIODevice::WriteOnly);
  QPdfWriter writer(&made_pdf);
  set_up_pdf(writer, facts);
  report_layout layout = layout_on(writer, facts);
  for (const report_section section : report_sections) section(layout, facts);
  note_characters_without_glyph(layout);
  draw_pages(writer, layout, facts);
  const std::string pdf = with_account_as_author(made_pdf.data().toStdString());
  if (file.write(pdf.data(), static_cast<qint64>(pdf.size())) != static_cast<qint64>(pdf.size()) ||
      !file.commit())
    throw export_error(path + ": cannot write the report: " + file.errorString().toStdString(),
                       error_kind::output);
  return pdf;
}

}  // namespace motion
