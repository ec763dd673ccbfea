// motion-export-cli: the export of motion-export for scripts and scheduled jobs. The recordings
// come from the command line instead of the dialog, and the traces can be drawn into an image
// file instead of a window.

#include <QApplication>
#include <QCoreApplication>
#include <exception>
#include <iostream>
#include <new>
#include <ostream>
#include <streambuf>

#include "app/command_line.h"
#include "app/export_run.h"
#include "app/reuse_freed_memory.h"
#include "plot/figure_image.h"
#include "quiet_qt_messages.h"

namespace {

constexpr const char* program = "motion-export-cli";

// Where progress lines go with --quiet.
class discarding_buffer : public std::streambuf {
 protected:
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

motion::command_line_request read_command_line(int argc, char* argv[]) {
  // Only for the arguments: on Windows they are taken from the wide command line, so that file
  // names outside the system's code page come through intact.
  QCoreApplication arguments_only(argc, argv);
  return motion::parse_command_line(QCoreApplication::arguments());
}

// Qt's widgets draw the figure, and they need an application with a platform. It is started only
// here, on the offscreen platform, which needs no display: plain exports load no platform at all,
// and a job with no one logged in can still draw.
void write_figure(const motion::export_result& result, const motion::command_line_request& request) {
  char name[] = "motion-export-cli";
  char platform_option[] = "-platform";
  char offscreen[] = "offscreen";
  char* qt_argv[] = {name, platform_option, offscreen, nullptr};
  int qt_argc = 3;
  QApplication application(qt_argc, qt_argv);
  motion::write_figure_image(result.df, result.chs, request.datafiles.front(),
                             request.figure_file);
}

int export_files(const motion::command_line_request& request) {
  discarding_buffer nowhere;
  std::ostream silent(&nowhere);
  std::ostream& progress = request.quiet ? silent : std::cout;

  if (!request.figure_file.empty())
    motion::refuse_input_as_output(request.datafiles, request.figure_file, "the figure");
  const auto result = request.output_file.empty()
                          ? motion::run_export(request.datafiles, progress)
                          : motion::run_export(request.datafiles, request.output_file, progress);
  if (!request.figure_file.empty()) write_figure(result, request);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  motion::reuse_freed_memory();
  motion::quiet_qt_messages();
  const auto request = read_command_line(argc, argv);

  using action = motion::command_line_request::action;
  switch (request.what) {
    case action::show_help:
    case action::show_version:
      std::cout << request.text << (request.text.ends_with('\n') ? "" : "\n");
      return 0;
    case action::usage_error:
      std::cerr << program << ": " << request.text << "\n"
                << "Usage: " << program << " [options] FILE...\n"
                << "Try '" << program << " --help' for more information.\n";
      return 2;
    case action::export_files:
      break;
  }

  try {
    return export_files(request);
  } catch (const std::bad_alloc&) {
    std::cerr << program << ": out of memory\n";
  } catch (const std::exception& failure) {
    std::cerr << program << ": " << failure.what() << '\n';
  }
  return 1;
}
