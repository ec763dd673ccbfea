// motion-export: choose DICOM waveform files, write their motion channels to one text file
// beside the first file, then show the traces until the user closes their window.

#include <QApplication>
#include <exception>
#include <iostream>
#include <new>

#include "app/console.h"
#include "app/export_run.h"
#include "app/own_qt_plugins.h"
#include "app/qt_settings_for_the_run.h"
#include "app/standard_streams.h"
#include "choose_waveform_files.h"
#include "display_check.h"
#include "plot/show_motion_traces.h"
#include "program_icon.h"
#include "quiet_qt_messages.h"

namespace {

// `cancelled` is set when the user closes the dialog without a choice: the run ends with its
// message and status 1, but it was the user's own doing, with nothing to read before the console
// closes.
int run_desktop_tool(int argc, char* argv[], bool& cancelled) {
  // Command-line arguments are not options of this tool; Qt only gets the program name.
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

  try {
    const auto datafiles = motion::choose_waveform_files();
    cancelled = datafiles.empty();
    const auto result = motion::run_export(datafiles, std::cout);
    motion::show_motion_traces(result.df, result.chs, result.files, result.sampling_frequency);
  } catch (const std::bad_alloc&) {
    motion::print_error("motion-export", "out of memory");
    return 1;
  } catch (const std::exception& failure) {
    motion::print_error("motion-export", failure.what());
    return 1;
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
