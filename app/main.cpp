// motion-export: choose DICOM waveform files, write their motion channels to one text file
// beside the first file, then show the traces until the user closes their window.

#include <QApplication>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/export_run.h"
#include "app/failure_box.h"
#include "app/own_qt_plugins.h"
#include "app/qt_settings_for_the_run.h"
#include "app/standard_streams.h"
#include "choose_waveform_files.h"
#include "display_check.h"
#include "files/export_error.h"
#include "program_icon.h"
#include "quiet_qt_messages.h"
#include "waveform/recording_identity.h"
#include "window/show_motion_traces.h"

namespace {

// The chosen files' identifiers for the window, read again once the text file is written. The
// export has succeeded by then, so a file whose header cannot be read now costs the window only
// its identifiers: all of them, as some without the others could hide a second patient.
std::vector<motion::recording_identity> identities_for_the_window(
    const std::vector<motion::file_rows>& files) {
  std::vector<motion::recording_identity> identities;
  try {
    for (const motion::file_rows& file : files)
      identities.push_back(motion::read_recording_identity(file.path));
  } catch (const motion::export_error& failure) {
    motion::print_error("motion-export",
                        std::string(failure.what()) + " (the window shows no patient identifiers)");
    return {};
  }
  return identities;
}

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

  // Without a terminal to read it in (started from a menu), a failure is shown in a box too; a
  // cancelled dialog was the user's own doing and needs no word.
  const auto fail = [&cancelled](const char* message) {
    motion::print_error("motion-export", message);
    if (!cancelled && !motion::error_stream_is_terminal())
      motion::show_failure_box("motion-export", message, motion::key_wait_limit);
    return 1;
  };
  try {
    const auto datafiles = motion::choose_waveform_files();
    cancelled = datafiles.empty();
    const auto result = motion::run_export(datafiles, std::cout);
    motion::show_motion_traces(result.df, result.chs, result.files, result.sampling_frequency,
                               identities_for_the_window(result.files));
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  } catch (const std::exception& failure) {
    return fail(failure.what());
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
