// motion-export: choose DICOM waveform files, write their motion channels to one text file
// beside the first file, then show the traces until the user closes their window.

#include <QApplication>
#include <exception>
#include <iostream>
#include <new>

#include "app/console.h"
#include "app/export_run.h"
#include "choose_waveform_files.h"
#include "display_check.h"
#include "plot/show_motion_traces.h"
#include "quiet_qt_messages.h"

namespace {

int run_desktop_tool(int argc, char* argv[]) {
  // Command-line arguments are not options of this tool; Qt only gets the program name.
  int qt_argc = argc > 0 ? 1 : 0;
  if (const auto missing = motion::missing_display()) {
    std::cerr << "motion-export: " << *missing << '\n';
    return 1;
  }
  motion::quiet_qt_messages("motion-export");
  QApplication application(qt_argc, argv);

  try {
    const auto datafiles = motion::choose_waveform_files();
    const auto result = motion::run_export(datafiles, std::cout);
    motion::show_motion_traces(result.df, result.chs, result.files, result.sampling_frequency);
  } catch (const std::bad_alloc&) {
    std::cerr << "motion-export: out of memory\n";
    return 1;
  } catch (const std::exception& failure) {
    std::cerr << "motion-export: " << failure.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  motion::use_utf8_console();
  return motion::finish_console(run_desktop_tool(argc, argv));
}
