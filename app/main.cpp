// motion-export: choose DICOM waveform files (or, with --archive, fetch them from the hospital's
// archive), write their motion channels to one text file beside the first file, then show the
// traces until the user closes their window.

#include <QApplication>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// windows.h first
#include <shellapi.h>
#endif

#include "app/archive_session.h"
#include "app/console.h"
#include "app/desktop_arguments.h"
#include "app/failure_box.h"
#include "app/own_qt_plugins.h"
#include "app/qt_settings_for_the_run.h"
#include "app/standard_streams.h"
#include "archive/site_config.h"
#include "choose_waveform_files.h"
#include "display_check.h"
#include "files/export_error.h"
#include "program_icon.h"
#include "quiet_qt_messages.h"

namespace {

// The program's arguments as UTF-8 text, the program's name first. On Linux they are UTF-8
// already. On Windows, argv holds them in the system's code page, where a letter outside it (an
// archives file in a folder named in Greek on a German desktop) is lost: they are read from the
// wide command line instead.
std::vector<std::string> arguments_of(int argc, char* argv[]) {
  std::vector<std::string> arguments;
#ifdef _WIN32
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int k = 0; k < count; ++k)
      arguments.push_back(QString::fromWCharArray(wide[k]).toStdString());
    LocalFree(wide);
    return arguments;
  }
#endif
  for (int k = 0; k < argc; ++k) arguments.push_back(QString::fromLocal8Bit(argv[k]).toStdString());
  return arguments;
}

// The run the command line asks for: the archive window with --archive (of the archive it names,
// or offering every configured one), the file dialog without.
void run_chosen_source(const motion::desktop_arguments& asked, bool& cancelled) {
  if (asked.archive) {
    const motion::offered_archives offered = motion::archives_offered(asked);
    motion::run_archive_session(offered.archives, QString::fromStdString(asked.patient_id),
                                std::cout, QString::fromStdString(offered.note));
    return;
  }
  const auto datafiles = motion::choose_waveform_files();
  cancelled = datafiles.empty();
  motion::export_and_show_traces(datafiles, std::cout);
}

// `cancelled` is set when the user closes the dialog without a choice: the run ends with its
// message and status 1, but it was the user's own doing, with nothing to read before the console
// closes.
int run_desktop_tool(int argc, char* argv[], bool& cancelled) {
  // Qt only gets the program name: the tool's own options are read here, any other is ignored.
  int qt_argc = argc > 0 ? 1 : 0;
  if (const auto missing = motion::missing_display()) {
    motion::print_error("motion-export", *missing);
    return 1;
  }
  motion::quiet_qt_messages("motion-export");
  motion::use_own_qt_plugins();
  // The dialogs' memory lasts as long as the run.
  const motion::qt_settings_for_the_run settings;
  QApplication application(qt_argc, argv);
  motion::use_program_icon();

  // Without a terminal to read it in (started from a menu), a failure is shown in a box too; a
  // cancelled dialog was the user's own doing and needs no word.
  const auto fail = [&cancelled](const char* message) {
    motion::print_error("motion-export", message);
    if (!cancelled && !motion::error_stream_is_terminal())
      motion::show_failure_box("motion-export", message, motion::key_wait_limit);
    return 1;
  };
  try {
    run_chosen_source(motion::read_desktop_arguments(arguments_of(argc, argv)), cancelled);
  } catch (...) {
    return fail(motion::words_of(std::current_exception()).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  motion::keep_going_without_standard_streams();
  motion::use_utf8_console();
  bool cancelled = false;
  const int status = run_desktop_tool(argc, argv, cancelled);
  return cancelled ? status : motion::finish_console(status);
}
