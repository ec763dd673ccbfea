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
#include <string_view>

#include "export/number_format.h"
#include "figures/figures_for_people.h"
#include "figures/value_units.h"
#include "files/account_name.h"
#include "files/export_error.h"
#include "files/file_name.h"
#include "plot/report_traces.h"
#include "report/file_checksum.h"
#include "report/glyph_coverage.h"
#include "report/patients_shown.h"
#include "report/pdf_author.h"
#include "report/report_fields.h"
#include "report/report_page_size.h"
#include "report/report_pages.h"
#include "waveform/recording_identity.h"

namespace motion {
namespace {

// The page's resolution: the traces are drawn with one column per dot of it.
constexpr int dots_per_inch = 300;
constexpr double dot = dots_per_inch / 72.0;  // device units per point
constexpr double margin_points = 42;          // about 15 mm
constexpr double footer_points = 20;          // two lines
constexpr double traces_points = 180;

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

// Heights of text as the PDF device measures it.
struct text_measure {
  QPaintDevice* device;
  double height_of(const QFont& font, const QString& text, double width,
                   int flags = Qt::TextWordWrap) const {
    const QFontMetricsF metrics(font, device);
    return metrics.boundingRect(QRectF(0, 0, width, 1e9), flags, text).height();
  }
};

page_block text_block(const text_measure& measure, const QFont& font, const QString& text,
                      double width, QColor colour = ink, int flags = Qt::TextWordWrap,
                      double space_before = 0) {
  page_block block;
  block.height = measure.height_of(font, text, width, flags);
  block.space_before = space_before;
  block.draw = [font, text, colour, flags](QPainter& painter, const QRectF& area) {
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(area, flags, text);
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
    painter.drawText(area, Qt::TextWrapAnywhere, before + checksum() + after);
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
                                measure.height_of(value_font, q(field.value), value_width,
                                                  Qt::TextWrapAnywhere)) +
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
        const double row = std::max(
            measure.height_of(label_font, q(field.label), label_width),
            measure.height_of(value_font, q(field.value), value_width, Qt::TextWrapAnywhere));
        painter.setPen(quiet_ink);
        painter.setFont(label_font);
        painter.drawText(QRectF(left, y, label_width, row), Qt::TextWordWrap, q(field.label));
        painter.setPen(ink);
        painter.setFont(value_font);
        painter.drawText(QRectF(left + label_width, y, value_width, row), Qt::TextWrapAnywhere,
                         q(field.value));
        y += row + 1.5 * dot;
      }
    }
  };
  return block;
}

// The figures table: the summary file's columns for people.
struct figure_column {
  std::string_view name;  // the summary file's
  const char* heading;
  double share;  // of the table's width
};
constexpr figure_column figure_columns[] = {{"axis", "axis", 2.2},
                                            {"samples", "samples", 1.15},
                                            {"reference", "reference", 1.2},
                                            {"min", "min", 0.95},
                                            {"max", "max", 0.95},
                                            {"peak_to_peak", "peak to\npeak", 0.95},
                                            {"mean", "mean", 0.95},
                                            {"sd", "sd", 0.9},
                                            {"rms", "rms", 0.9},
                                            {"median_abs", "median\n|d|", 0.95},
                                            {"p95_abs", "p95\n|d|", 0.95},
                                            {"max_abs", "max\n|d|", 0.95},
                                            {"largest_step", "largest\nstep", 0.95},
                                            {"drift_per_min", "drift\nper min", 1.25},
                                            {"outside_percent", "outside\n%", 0.95}};

std::vector<double> column_lefts(double left, double width) {
  double total = 0;
  for (const auto& column : figure_columns) total += column.share;
  std::vector<double> lefts;
  double x = left;
  for (const auto& column : figure_columns) {
    lefts.push_back(x);
    x += width * column.share / total;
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
    block.height = std::max(
        block.height,
        measure.height_of(font, cells.front(), first_width, Qt::TextWrapAnywhere) + 2 * dot);
  block.draw = [font, cells = std::move(cells), header, width](QPainter& painter,
                                                               const QRectF& area) {
    const std::vector<double> lefts = column_lefts(area.left(), width);
    painter.setFont(font);
    painter.setPen(header ? quiet_ink : ink);
    for (std::size_t c = 0; c < cells.size() && c + 1 < lefts.size(); ++c) {
      const QRectF cell(lefts[c], area.top() + dot, lefts[c + 1] - lefts[c] - 2 * dot,
                        area.height() - 2 * dot);
      const int align = c == 0 ? Qt::AlignLeft : Qt::AlignRight;
      const int wrap = c == 0 && !header ? Qt::TextWrapAnywhere : Qt::TextWordWrap;
      painter.drawText(cell, align | Qt::AlignBottom | wrap, cells[c]);
    }
    painter.setPen(QPen(rule_colour, (header ? 0.6 : 0.3) * dot));
    painter.drawLine(QPointF(area.left(), area.bottom()), QPointF(area.right(), area.bottom()));
  };
  return block;
}

std::vector<QString> cells_of(const axis_figures& row, int decimals) {
  std::vector<QString> cells;
  for (const auto& column : figure_columns)
    cells.push_back(q(figure_for_people(row, column.name, decimals)));
  return cells;
}

std::string file_name_of(const std::string& path) {
  return QFileInfo(q(path)).fileName().toStdString();
}

// "2026-12-16 09:41:07 UTC+01:00": local time with its offset from UTC.
std::string local_time_now() {
  const QDateTime now = QDateTime::currentDateTime();
  const int offset = now.offsetFromUtc();
  const int minutes = std::abs(offset) / 60;
  return now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() +
         QStringLiteral(" UTC%1%2:%3")
             .arg(offset < 0 ? '-' : '+')
             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
             .arg(minutes % 60, 2, 10, QLatin1Char('0'))
             .toStdString();
}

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
  const double list_height =
      body.isEmpty() ? 0 : measure.height_of(list_font, body, inner, Qt::TextWrapAnywhere);
  page_block block;
  block.space_before = 6 * dot;
  block.height = banner_height + list_height + 12 * dot;
  block.draw = [=](QPainter& painter, const QRectF& area) {
    painter.setPen(QPen(warning_ink, 1.2 * dot));
    painter.setBrush(warning_fill);
    painter.drawRect(area);
    painter.setFont(banner_font);
    painter.drawText(QRectF(area.left() + 6 * dot, area.top() + 5 * dot, inner, banner_height),
                     Qt::TextWordWrap, title);
    painter.setFont(list_font);
    painter.setPen(ink);
    painter.drawText(
        QRectF(area.left() + 6 * dot, area.top() + 6 * dot + banner_height, inner, list_height),
        Qt::TextWrapAnywhere, body);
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

// What each heading of the figures table means, in the words of the figures' definitions.
QString figures_legend(figure_reference reference) {
  return QStringLiteral(
             "samples: values present. reference: %1; d = value \u2212 reference. peak to peak: "
             "max \u2212 min. sd: population standard deviation of the values. rms: root mean "
             "square of d. median |d|, p95 |d|, max |d|: median, 95th percentile (interpolated) "
             "and largest |d|. largest step: largest change between consecutive samples. drift "
             "per min: least-squares slope of the values against time, per minute. outside %: "
             "share of values with |d| above the tolerance. 3D rows: the same of D = "
             "\u221A(dHF\u00B2 + dAP\u00B2 + dLR\u00B2). All recordings together: each d "
             "against its own recording's reference, no step across a join.")
      .arg(reference == figure_reference::zero
               ? QStringLiteral("0, the zero reference (d is the value as recorded)")
               : QStringLiteral("median of the recording's first second of values"));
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

}  // namespace

void write_session_report(const session_report_job& job) {
  const std::string& path = job.report_path;
  const std::size_t rows = job.df.row_count();
  const std::vector<recording_rows> recordings = recording_rows_of(job.files, rows);

  // A recording that cannot be read leaves no report behind: the report is a temporary file until
  // it is complete.
  std::vector<recording_identity> identities;
  for (const file_rows& file : job.files) identities.push_back(read_recording_identity(file.path));
  // The checksums take longest (the text file is read again): they are worked out on threads of
  // their own while the pages are laid out, and are needed only when the last blocks are drawn.
  const bool checksums_given = job.checksums.size() == job.files.size();
  std::vector<std::string> to_hash;
  if (!checksums_given)
    for (const file_rows& file : job.files) to_hash.push_back(file.path);
  to_hash.push_back(job.text_file);
  std::shared_future<std::vector<std::string>> hashed =
      std::async(std::launch::async, [to_hash] { return sha256_of_files(to_hash); }).share();
  const auto checksum_of = [&job, hashed, checksums_given](std::size_t k) {
    // k == files.size(): the text file's.
    const std::vector<std::string>& worked_out = hashed.get();
    if (k == job.files.size()) return worked_out.back();
    return checksums_given ? job.checksums[k] : worked_out[k];
  };
  std::vector<axis_figures> own_figures;
  if (job.figures == nullptr)
    own_figures = recording_figures(job.df, recordings, job.tolerance, job.reference);
  const std::vector<axis_figures>& figures = job.figures ? *job.figures : own_figures;
  const bool selected = job.cursor_a && job.cursor_b;
  const std::vector<axis_figures> selection =
      selected ? selection_figures(job.df, recordings, *job.cursor_a, *job.cursor_b, job.tolerance,
                                   job.reference)
               : std::vector<axis_figures>();
  const recording_identity first = identities.empty() ? recording_identity() : identities.front();
  const std::vector<patient_files> patients = patients_of(identities);
  const int decimals = value_decimals(job.files);
  const std::string made = local_time_now();
  const std::string tool = job.program + " " MOTION_EXPORT_VERSION;
  // One identifier on every page, so that a loose page finds its report.
  const QString report_id = QUuid::createUuid().toString(QUuid::WithoutBraces);

  // The motion axes and the units their values are in, as the files record them.
  std::vector<std::string> labels;
  for (std::size_t k = 0; k < 3 && k < job.chs.size(); ++k)
    labels.push_back(job.chs[k].definition.label.value_or(""));
  const std::optional<std::string> unit = common_unit(job.files, labels);
  const QString units_words = q(units_in_words(job.files, labels));
  const QString tolerance_shown =
      q(tolerance_text(job.tolerance)) +
      (unit ? QStringLiteral(" ") + q(*unit)
            : QStringLiteral(" (") + units_inside_sentence(units_words) + ')');

  QSaveFile file(q(path));
  // No other program can write the file while it is made; the name appears when it is complete.
  if (!file.open(QIODevice::WriteOnly))
    throw export_error(path + ": cannot create the report: " + file.errorString().toStdString());
  // Made in memory (well under a megabyte), for the author to be added before it is written.
  QBuffer made_pdf;
  made_pdf.open(QIODevice::WriteOnly);
  QPdfWriter writer(&made_pdf);
  writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
  writer.setResolution(dots_per_inch);
  writer.setPageSize(QPageSize(report_page_size()));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
  // "Motion report", the patient ID and the recording's date, those the file has; with several
  // patients no one patient's ID.
  QString title = QStringLiteral("Motion report");
  const std::string recording_date =
      first.recording_start.empty() ? first.study_date : first.recording_start.substr(0, 10);
  for (const std::string& part :
       {patients.size() > 1 ? std::string() : first.patient_id, recording_date})
    if (!part.empty()) title += ' ' + q(part);
  writer.setTitle(title);
  writer.setCreator(q(tool));

  const QRectF page(QPointF(0, 0), writer.pageLayout().fullRectPoints().size() * dot);
  const double margin = margin_points * dot;
  const QRectF body(margin, margin, page.width() - 2 * margin,
                    page.height() - 2 * margin - footer_points * dot);
  const double width = body.width();
  const text_measure measure{&writer};

  // What each page says at its top after the first: whose report it is.
  const QString whose = patients_on_every_page(patients, first);
  const page_block continued_block =
      text_block(measure, font_of(7.5, true), QStringLiteral("Motion report, continued - ") + whose,
                 width, quiet_ink);

  std::vector<page_block> blocks;
  QString all_text = whose;  // every text on the page, to check the fonts have its characters
  blocks.push_back(text_block(measure, font_of(15, true), QStringLiteral("Motion report"), width));
  if (patients.size() > 1) {
    QString list;
    for (const patient_files& patient : patients) {
      list +=
          QStringLiteral("\n%1 (ID %2): ")
              .arg(q(patient.patient_name.empty() ? std::string(not_recorded)
                                                  : patient.patient_name),
                   q(patient.patient_id.empty() ? std::string(not_recorded) : patient.patient_id));
      QStringList names;
      for (const std::string& name : patient.files) names << q(file_name_of(name));
      list += names.join(QStringLiteral(", "));
    }
    const QString banner =
        QStringLiteral("Recordings of %1 different patients").arg(patients.size());
    blocks.push_back(warning_banner(measure, banner, list.mid(1), width));
    all_text += banner + list;
  }
  // The same recording given twice would count its motion twice.
  const QStringList repeated = repeated_recordings_warning(
      identities, [&checksum_of](std::size_t k) { return checksum_of(k); });
  for (const QString& line : repeated) {
    blocks.push_back(warning_banner(measure, line, {}, width));
    all_text += line;
  }

  // The identifiers; with several patients none of one of them over all the motion.
  const session_extent extent{rows, job.sampling_frequency, job.files.size()};
  std::vector<report_field> left =
      patients.size() > 1 ? several_patients_fields(patients.size()) : patient_fields(first);
  if (patients.size() <= 1)
    for (auto&& field : study_fields(first)) left.push_back(field);
  std::vector<report_field> right = recording_fields(first, extent);
  for (auto&& field : device_fields(first)) right.push_back(field);
  blocks.push_back(heading(measure, QStringLiteral("Patient, study and recording"), width));
  blocks.push_back(field_columns(measure, {left, right}, width));
  for (const auto* fields : {&left, &right})
    for (const report_field& field : *fields) all_text += q(field.label + field.value);
  bool replaced = false;
  for (const recording_identity& identity : identities) replaced |= identity.replaced_characters;
  if (replaced)
    blocks.push_back(text_block(measure, font_of(7.5),
                                QStringLiteral("Some values hold bytes that could not be decoded "
                                               "as their file's character set says: they show as "
                                               "\uFFFD."),
                                width, warning_ink, Qt::TextWordWrap, 3 * dot));
  // Where a name has characters no installed font can show, the page says which (filled in below,
  // once every text is known).
  const std::size_t glyph_note = blocks.size();
  blocks.push_back(page_block{});

  // The traces.
  report_traces traces;
  traces.recordings = recordings;
  traces.rows = rows;
  traces.rate = job.sampling_frequency;
  traces.tolerance = job.tolerance;
  if (selected) {
    traces.cursor_a = job.cursor_a;
    traces.cursor_b = job.cursor_b;
  }
  const std::size_t rows_per_recording = job.df.columns().size() + 1;
  for (const std::string& label : labels) {
    // The axis's title names its unit where the files agree on one.
    const auto axis_unit = unit_of_axis(job.files, label);
    report_trace_panel panel{
        axis_unit ? label + " (" + *axis_unit + ")" : label, job.df.column_by_label(label), {}};
    for (std::size_t r = 0; r < recordings.size(); ++r) {
      std::optional<double> reference;
      for (std::size_t f = r * rows_per_recording;
           f < std::min(figures.size(), (r + 1) * rows_per_recording); ++f)
        if (figures[f].axis == label) reference = figures[f].reference;
      panel.references.push_back(reference);
    }
    traces.panels.push_back(std::move(panel));
  }
  blocks.push_back(heading(
      measure,
      QStringLiteral("Motion traces: band reference \u00B1 %1, red marks values beyond it%2")
          .arg(tolerance_shown,
               selected ? QStringLiteral(", shaded the selection from A to B") : QString()),
      width));
  {
    page_block block;
    block.height = traces_points * dot;
    block.draw = [&traces](QPainter& painter, const QRectF& area) {
      painter.setFont(font_of(6.5));
      draw_report_traces(painter, area, traces, dot);
    };
    blocks.push_back(block);
  }

  // The figures.
  blocks.push_back(heading(measure, QStringLiteral("Motion figures"), width));
  blocks.push_back(text_block(
      measure, font_of(7),
      QStringLiteral("%1. Reference: %2. Tolerance: %3. Rounded to %4 decimal places, what the "
                     "recordings resolve; the summary file (--summary) has them in full.")
          .arg(units_words,
               job.reference == figure_reference::zero
                   ? QStringLiteral("zero, d = value")
                   : QStringLiteral("the median of a recording's first second of values"),
               tolerance_shown)
          .arg(decimals),
      width, quiet_ink));
  std::vector<QString> header_cells;
  for (const auto& column : figure_columns)
    header_cells.push_back(QString::fromLatin1(column.heading));
  const int header_index = static_cast<int>(blocks.size());
  blocks.push_back(figure_cells(measure, header_cells, true, width));
  blocks.back().keep_with_next = true;
  const auto group = [&](const QString& title) {
    page_block block =
        text_block(measure, font_of(7, true), title, width, ink, Qt::TextWrapAnywhere, 2 * dot);
    block.keep_with_next = true;
    block.repeat_on_new_page = header_index;
    blocks.push_back(block);
    all_text += title;
  };
  const auto row = [&](const axis_figures& figures_row) {
    page_block block = figure_cells(measure, cells_of(figures_row, decimals), false, width);
    block.repeat_on_new_page = header_index;
    blocks.push_back(block);
  };
  const auto recording_group = [&](std::size_t r) {
    group(QStringLiteral("Recording %1").arg(q(recordings[r].name)));
    for (std::size_t f = r * rows_per_recording;
         f < (r + 1) * rows_per_recording && f < figures.size(); ++f)
      row(figures[f]);
  };
  const std::size_t recording_rows_count = rows_per_recording * recordings.size();
  if (recordings.size() == 1) {
    recording_group(0);
  } else {
    group(QStringLiteral("All %1 recordings together").arg(recordings.size()));
    for (std::size_t f = recording_rows_count; f < figures.size(); ++f) row(figures[f]);
    for (std::size_t r = 0; r < recordings.size(); ++r) recording_group(r);
  }
  if (selected) {
    const double rate = job.sampling_frequency;
    const std::size_t a = std::min(*job.cursor_a, *job.cursor_b);
    const std::size_t b = std::max(*job.cursor_a, *job.cursor_b);
    group(QStringLiteral("Selection: samples %1 to %2 (%3 to %4)")
              .arg(a)
              .arg(b)
              .arg(q(rate > 0 ? axis_time(double(a) / rate) : std::string(not_recorded)),
                   q(rate > 0 ? axis_time(double(b) / rate) : std::string(not_recorded))));
    for (const axis_figures& figures_row : selection) row(figures_row);
  }
  blocks.push_back(text_block(measure, font_of(6), figures_legend(job.reference), width, quiet_ink,
                              Qt::TextWordWrap, 3 * dot));

  // The reviewer's sign-off, filled in by hand, under the results it signs: never alone on a page.
  blocks.push_back(heading(measure, QStringLiteral("Review"), width));
  blocks.back().keep_with_previous = true;
  {
    // Lines to write on: the reviewer and the date side by side, the outcome, a comment of two.
    struct line {
      const char* label;
      double left, right, rule_from;  // as shares of the width; the rule starts after the label
      int row;
    };
    const line lines[] = {{"Reviewed by", 0, 0.62, 0.12, 0},
                          {"Date", 0.66, 1, 0.72, 0},
                          {"Outcome (within tolerance / action taken)", 0, 1, 0.36, 1},
                          {"Comment", 0, 1, 0.12, 2},
                          {"", 0, 1, 0, 3}};
    constexpr double row_height = 20;
    const QFont font = font_of(8);
    page_block block;
    block.height = 4 * row_height * dot;
    block.draw = [=](QPainter& painter, const QRectF& area) {
      painter.setFont(font);
      for (const line& each : lines) {
        const double bottom = area.top() + (each.row + 1) * row_height * dot - 4 * dot;
        painter.setPen(ink);
        painter.drawText(QRectF(area.left() + each.left * width, bottom - 16 * dot,
                                (each.right - each.left) * width, 16 * dot),
                         Qt::AlignLeft | Qt::AlignBottom, QString::fromLatin1(each.label));
        painter.setPen(QPen(rule_colour, 0.5 * dot));
        painter.drawLine(QPointF(area.left() + each.rule_from * width, bottom),
                         QPointF(area.left() + each.right * width, bottom));
      }
    };
    blocks.push_back(block);
  }

  // Where it came from.
  blocks.push_back(heading(measure, QStringLiteral("Where this report came from"), width));
  const QFont source_font = font_of(7);
  for (std::size_t k = 0; k < job.files.size(); ++k) {
    const std::string uid = identities[k].sop_instance_uid.empty() ? std::string(not_recorded)
                                                                   : identities[k].sop_instance_uid;
    blocks.push_back(checksum_block(
        measure, source_font, q(job.files[k].path) + QStringLiteral("\nSHA-256 "),
        QStringLiteral("\nSOPInstanceUID ") + q(uid),
        [checksum_of, k] { return q(checksum_of(k)); }, width, k == 0 ? 0 : 3 * dot));
    all_text += q(job.files[k].path);
  }
  blocks.push_back(checksum_block(
      measure, source_font, QStringLiteral("Text file ") + q(job.text_file) + "\nSHA-256 ", {},
      [checksum_of, &job] { return q(checksum_of(job.files.size())); }, width, 5 * dot));
  blocks.push_back(
      text_block(measure, source_font,
                 QStringLiteral("Made by %1 on %2\nReport %3").arg(q(tool), q(made), report_id),
                 width, ink, Qt::TextWordWrap, 3 * dot));
  all_text += q(job.text_file);

  const QString missing = characters_without_glyph(all_text, font_of(7.5));
  if (!missing.isEmpty()) {
    QStringList codes;
    for (const char32_t character : missing.toUcs4())
      codes << QStringLiteral("U+%1").arg(uint(character), 4, 16, QLatin1Char('0')).toUpper();
    blocks[glyph_note] = text_block(
        measure, font_of(7.5),
        QStringLiteral("No installed font has these characters, which the page cannot show: %1")
            .arg(codes.join(QStringLiteral(", "))),
        width, warning_ink, Qt::TextWordWrap, 3 * dot);
  }

  const auto pages =
      flow_onto_pages(blocks, body.height(), body.height() - continued_block.height - 6 * dot);
  QPainter painter;
  if (!painter.begin(&writer))
    throw export_error(path + ": cannot create the report: the PDF cannot be begun");
  // Every page's foot: whose report, when it was made, which report, and the page's place in it.
  const QString foot_left =
      whose + QStringLiteral("\nReport %1 - made on %2 by %3").arg(report_id, q(made), q(tool));
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) writer.newPage();
    double y = body.top();
    if (p > 0) {
      continued_block.draw(painter, QRectF(body.left(), y, width, continued_block.height));
      y += continued_block.height + 6 * dot;
    }
    for (std::size_t i = 0; i < pages[p].size(); ++i) {
      const page_block& block = blocks[static_cast<std::size_t>(pages[p][i])];
      if (i > 0) y += block.space_before;
      if (block.draw) block.draw(painter, QRectF(body.left(), y, width, block.height));
      y += block.height;
    }
    painter.setFont(font_of(6.5));
    painter.setPen(quiet_ink);
    const QRectF footer(body.left(), body.bottom() + 4 * dot, width, footer_points * dot);
    painter.drawText(footer, Qt::AlignRight | Qt::AlignTop,
                     QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages.size()));
    painter.drawText(footer.adjusted(0, 0, -60 * dot, 0), Qt::AlignLeft | Qt::AlignTop, foot_left);
  }
  if (!painter.end())
    throw export_error(path + ": cannot write the report: the PDF could not be completed");
  std::string pdf = made_pdf.data().toStdString();
  // The author is whoever made the report: the account the tool runs under.
  const QString author =
      QString::fromUtf8(account_name()).remove(QRegularExpression("[\\x00-\\x1f\\x7f]"));
  if (!author.isEmpty()) {
    try {
      pdf = with_author(pdf, author.toStdString());
    } catch (const std::runtime_error&) {
      // A PDF writer laid out otherwise than Qt's is: the report stands without its author.
    }
  }
  if (file.write(pdf.data(), static_cast<qint64>(pdf.size())) != static_cast<qint64>(pdf.size()) ||
      !file.commit())
    throw export_error(path + ": cannot write the report: " + file.errorString().toStdString());
}

}  // namespace motion
