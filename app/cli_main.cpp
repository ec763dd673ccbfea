// motion-export-cli: the export of motion-export for scripts and scheduled jobs. The recordings
// come from the command line instead of the dialog, and the traces can be drawn into an image
// file instead of a window.

#include <QCoreApplication>
#include <QLibrary>
#include <QString>
#include <QTemporaryDir>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "app/archive_run.h"
#include "app/command_line.h"
#include "app/console.h"
#include "app/drawing_module.h"
#include "app/drawing_module_path.h"
#include "app/file_patterns.h"
#include "app/reuse_freed_memory.h"
#include "app/standard_streams.h"
#include "archive/archive_connection.h"
#include "figures/summary_file.h"
#include "files/export_error.h"
#include "quiet_qt_messages.h"
#include "report/file_checksum.h"
#include "session/export_run.h"
#include "session/output_name.h"
#include "session/report_filing.h"
#include "session/report_job.h"
#include "waveform/recording_identity.h"

namespace {

constexpr const char* program = "motion-export-cli";

// Where progress lines go with --quiet.
class discarding_buffer : public std::streambuf {
 protected:
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

struct invocation {
  motion::command_line_request request;
  QString program_folder;  // where the drawing module is looked for
};

invocation read_command_line(int argc, char* argv[]) {
  // Only for the arguments: on Windows they are taken from the wide command line, so that file
  // names outside the system's code page come through intact.
  QCoreApplication arguments_only(argc, argv);
  return {motion::parse_command_line(QCoreApplication::arguments()),
          QCoreApplication::applicationDirPath()};
}

// The figure is drawn by the module beside the program (or the installed one), loaded only now.
void write_figure(const motion::export_result& result, const motion::command_line_request& request,
                  const QString& program_folder) {
  QLibrary module(motion::drawing_module_path(program_folder));
  const auto draw =
      reinterpret_cast<motion::figure_image_entry>(module.resolve(motion::figure_image_entry_name));
  if (draw == nullptr)
    throw motion::export_error(request.figure_file + ": the figure cannot be drawn: " +
                               module.errorString().toStdString());
  std::string failure;
  if (!draw({result.figures_df(), result.chs, result.files, request.figure_file}, failure))
    throw motion::export_error(failure);
}

// The session report is made by the same module, at the summary's tolerance and reference, with the
// figures already worked out alongside the text file.
void write_report(const motion::export_result& result, const motion::command_line_request& request,
                  const std::string& report_file, const motion::figures_of_recordings& figures,
                  std::vector<std::string> checksums, const QString& program_folder) {
  QLibrary module(motion::drawing_module_path(program_folder));
  const auto make = reinterpret_cast<motion::session_report_entry>(
      module.resolve(motion::session_report_entry_name));
  if (make == nullptr)
    throw motion::export_error(
        report_file + ": the report cannot be made: " + module.errorString().toStdString());
  const std::string text_file = request.output_file.empty()
                                    ? motion::output_file_for(request.datafiles.front())
                                    : request.output_file;
  motion::session_report_job job = motion::report_job_for(
      result.figures_df(), result.chs, result.files, result.sampling_frequency, text_file,
      {request.tolerance, request.reference, program, report_file});
  job.figures = &figures;
  job.checksums = std::move(checksums);
  std::string failure;
  if (!make(job, failure)) throw motion::export_error(failure);
}

// A file of `name` in a temporary folder of the run's, made when first asked for, that goes with
// the folder.
std::string temporary_file(std::optional<QTemporaryDir>& folder, const char* name,
                           const std::string& for_what) {
  if (!folder) folder.emplace();
  if (!folder->isValid())
    throw motion::export_error(for_what +
                               ": no temporary folder: " + folder->errorString().toStdString());
  return folder->filePath(name).toStdString();
}

// The session report as a DICOM document, last of all: written at --report-dicom's path, and with
// --file-report stored into the archive (the line that says where it is filed goes on `filed`).
// Its PDF is --report's file; a PDF or DICOM file not asked for is made in a temporary folder
// that goes with it, and messages name it as the report it holds.
void write_dicom_report(const motion::export_result& result,
                        const motion::command_line_request& request,
                        const motion::figures_of_recordings& figures,
                        std::vector<std::string> checksums, const QString& program_folder,
                        std::string& filed) {
  std::optional<QTemporaryDir> made_for_it;
  std::string pdf = request.report_file;
  if (pdf.empty()) {
    pdf = temporary_file(made_for_it, "report.pdf", "the DICOM report's PDF");
    write_report(result, request, pdf, figures, std::move(checksums), program_folder);
  }
  const std::string dicom = request.report_dicom_file.empty()
                                ? temporary_file(made_for_it, "report.dcm", "the DICOM report")
                                : request.report_dicom_file;
  motion::write_report_for_filing(request.datafiles, pdf, dicom,
                                  request.report_dicom_file.empty() ? "--file-report" : "");
  if (!request.file_report) return;
  const std::string shown_as = !request.report_dicom_file.empty() ? std::string()
                               : request.report_file.empty()
                                   ? "the session report (made for --file-report)"
                                   : "the session report " + request.report_file +
                                         " (as a DICOM document made for --file-report)";
  const auto archive =
      motion::open_archive(motion::find_archive(request.archive_name, request.archives_file));
  filed = motion::file_report_document(*archive, dicom, shown_as);
}

// With an archive, the files the run wrote that the user did not name, each on a line of its own
// at the end: the text file beside the first recording fetched, where -o does not say.
void say_what_was_written(const motion::command_line_request& request, std::ostream& progress) {
  if (request.archive_name.empty() || !request.output_file.empty()) return;
  progress << "Written - " << motion::output_file_for(request.datafiles.front()) << std::endl;
}

// Why no report can be made of the chosen files, or nothing: they are of several patients. A file
// whose identifiers cannot be read is left to the report, which says so after the other outputs.
std::string report_refusal(const std::vector<motion::file_rows>& files) {
  std::vector<motion::recording_identity> identities;
  try {
    for (const motion::file_rows& file : files)
      identities.push_back(motion::read_recording_identity(file.path));
  } catch (const motion::export_error&) {
    return {};
  }
  return motion::several_patients_problem(identities);
}

int export_files(const motion::command_line_request& request, const QString& program_folder) {
  discarding_buffer nowhere;
  std::ostream silent(&nowhere);
  std::ostream& progress = request.quiet ? silent : std::cout;

  // The text file is refused over a recording by the run itself.
  for (const motion::output_file& output : motion::output_files)
    if (output.path != &motion::command_line_request::output_file &&
        !(request.*output.path).empty())
      motion::refuse_input_as_output(request.datafiles, request.*output.path, output.called);
  const bool dicom_report = !request.report_dicom_file.empty() || request.file_report;
  const bool report_made = !request.report_file.empty() || dicom_report;
  // The figures of the summary and the report are worked out while the text file is written, and
  // written once it is complete.
  motion::figures_of_recordings figures;
  motion::table_work work_out_figures;
  // The report's checksums of the chosen files too: they are read again while the rows are
  // written, not after.
  std::vector<std::string> checksums;
  if (motion::figures_written(request))
    work_out_figures = [&](const motion::motion_table& table,
                           const std::vector<motion::file_rows>& files) {
      figures =
          motion::recording_figures(table, motion::recording_rows_of(files, table.row_count()),
                                    request.tolerance, request.reference);
      if (report_made) {
        std::vector<std::string> paths;
        for (const motion::file_rows& file : files) paths.push_back(file.path);
        checksums = motion::sha256_of_files(paths);
      }
    };
  const auto result =
      request.output_file.empty()
          ? motion::run_export(request.datafiles, progress, work_out_figures)
          : motion::run_export(request.datafiles, request.output_file, progress, work_out_figures);
  // A report goes into one patient's record: of several patients' recordings none is made, in
  // neither form, and the other outputs are written all the same.
  const std::string refusal = report_made ? report_refusal(result.files) : "";
  // The text file is complete: where it went is said last, also when what follows fails.
  std::string filed;
  try {
    // The summary before the report and the figure: it needs nothing but the table, where they
    // need a module.
    if (!request.summary_file.empty()) motion::write_summary_file(request.summary_file, figures);
    if (!request.report_file.empty() && refusal.empty())
      write_report(result, request, request.report_file, figures, checksums, program_folder);
    if (!request.figure_file.empty()) write_figure(result, request, program_folder);
    if (dicom_report && refusal.empty())
      write_dicom_report(result, request, figures, std::move(checksums), program_folder, filed);
  } catch (...) {
    say_what_was_written(request, progress);
    throw;
  }
  say_what_was_written(request, progress);
  if (!filed.empty()) progress << filed << std::endl;
  if (refusal.empty()) return 0;
  motion::print_error(program, refusal);
  return 1;
}

int usage_error(const std::string& problem) {
  std::cerr << program << ": " << problem << "\n"
            << motion::usage_lines() << "Try '" << program << " --help' for more information.\n";
  return 2;
}

int run_command_line_tool(int argc, char* argv[]) {
  motion::reuse_freed_memory();
  motion::quiet_qt_messages(program);
  const auto [request, program_folder] = read_command_line(argc, argv);

  using action = motion::command_line_request::action;
  switch (request.what) {
    case action::show_help:
    case action::show_version:
      std::cout << request.text << (request.text.ends_with('\n') ? "" : "\n");
      return 0;
    case action::usage_error:
      return usage_error(request.text);
    case action::check_archive:
    case action::list_recordings:
    case action::export_files:
      break;
  }

  try {
    if (request.what == action::check_archive) {
      motion::check_archive_run(request, std::cout);
      return 0;
    }
    if (request.what == action::list_recordings) {
      motion::list_recordings_run(request, std::cout);
      return 0;
    }
    auto with_files = request;  // patterns expanded where the shell leaves that to the program
    if (request.archive_name.empty()) {
      with_files.datafiles = motion::command_line_files(request.datafiles);
    } else {
      // Where the outputs go is checked before the archive is asked, and again once the files
      // are there (the text file goes beside the first).
      if (auto problem = motion::unwritable_destination_problem(with_files); !problem.empty())
        return usage_error(problem);
      discarding_buffer nowhere;
      std::ostream silent(&nowhere);
      with_files.datafiles =
          motion::fetch_for_export(request, request.quiet ? silent : std::cout, std::cerr);
    }
    if (auto problem = motion::summary_destination_problem(with_files); !problem.empty())
      return usage_error(problem);
    if (auto problem = motion::unwritable_destination_problem(with_files); !problem.empty())
      return usage_error(problem);
    return export_files(with_files, program_folder);
  } catch (const motion::fetch_interrupted& interruption) {
    motion::print_error(program, interruption.what());
    return interruption.exit_status;
  } catch (...) {
    motion::print_error(program, motion::words_of(std::current_exception()));
  }
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  motion::keep_going_without_standard_streams();
  motion::use_utf8_console();
  return motion::finish_console(run_command_line_tool(argc, argv));
}
