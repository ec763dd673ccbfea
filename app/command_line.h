#pragma once

#include <QStringList>
#include <string>
#include <vector>

#include "figures/motion_figures.h"
#include "files/destination_check.h"

namespace motion {

// What one command line of motion-export-cli asks for.
struct command_line_request {
  enum class action {
    export_files,
    check_archive,
    list_recordings,
    show_help,
    show_version,
    usage_error
  };
  action what = action::usage_error;

  // For export_files: the recordings in the given order (UTF-8), where the text file goes (empty:
  // beside the first file, as the desktop tool writes it), where the figure goes (empty: none),
  // and whether progress lines are left out.
  std::vector<std::string> datafiles;
  std::string output_file;
  std::string figure_file;
  // Where the summary of the motion figures goes (empty: none), their tolerance and reference.
  std::string summary_file;
  double tolerance = default_tolerance;
  figure_reference reference = figure_reference::first_second;  // what d is taken against
  // Where the session report goes (empty: none), and where the same report goes as a DICOM
  // document (empty: none).
  std::string report_file;
  std::string report_dicom_file;
  // With an archive: whether that DICOM report is stored into it (made for it alone where
  // report_dicom_file is empty).
  bool file_report = false;
  bool quiet = false;

  // The archives' configuration file given with --archives (empty: the user's, else the
  // machine's). For check_archive: the archive to check. For list_recordings, and for
  // export_files with an archive: the archive, the patient and the range of study dates
  // (YYYYMMDD, either end open), the one study (empty: all), and for export_files the folder the
  // recordings are fetched into (empty: the current folder); datafiles is then empty.
  std::string archives_file;
  std::string archive_name;
  std::string patient_id;
  std::string from_date, to_date;
  std::string study_uid;
  std::string fetch_folder;

  // For show_help: the help text; show_version: the version line; usage_error: what is wrong.
  std::string text;
};

// One file an export may write besides the fetched recordings: where the request names it (empty:
// not written), its option, what messages call it, how it is written (the reports under another
// name, then renamed), and whether it is made from the motion figures worked out alongside the
// text file.
struct output_file {
  std::string command_line_request::*path;
  const char* option;
  const char* called;
  write_way way;
  bool from_figures;
};

// Every check of the outputs walks these, in this order.
inline constexpr output_file output_files[] = {
    {&command_line_request::output_file, "--output", "the text file", write_way::in_place, false},
    {&command_line_request::figure_file, "--plot", "the figure", write_way::in_place, false},
    {&command_line_request::summary_file, "--summary", "the summary", write_way::in_place, true},
    {&command_line_request::report_file, "--report", "the report", write_way::by_rename, true},
    {&command_line_request::report_dicom_file, "--report-dicom", "the DICOM report",
     write_way::by_rename, true}};

// Whether the request has the motion figures worked out: for the summary or a report.
bool figures_written(const command_line_request& request);

// The usage lines, each form of the command line on one: the help's first lines, and what a
// usage error shows after its message.
std::string usage_lines();

// Reads `arguments` (the program's name first, as QCoreApplication::arguments() has them).
command_line_request parse_command_line(const QStringList& arguments);

// What is wrong with an export request whose summary or report would be written where its text
// file goes (empty if nothing is). parse_command_line checks it; after file patterns are expanded
// (on Windows), the text file's default name comes from the first file found and it is checked
// again.
std::string summary_destination_problem(const command_line_request& request);

// What keeps the run from writing one of the files it would write (empty if nothing does): with
// an archive the folder the recordings are fetched into (their patient's folder in it), then the
// text file (beside the first file, or -o), the figure, the summary and the reports, each checked
// as it will be written, with the system's word: a folder that is missing or is a file, a path
// that is a folder, a folder that takes no new file. Checked before any file is read, once file
// patterns are expanded, and with an archive before it is asked (the text file beside the first
// recording once that is fetched); it writes nothing that stays.
std::string unwritable_destination_problem(const command_line_request& request);

}  // namespace motion
