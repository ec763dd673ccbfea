// The module that motion-export-cli loads to draw --plot's figure and --report's pages (see
// drawing_module.h).

#include "app/drawing_module.h"

#include <QApplication>
#include <QCoreApplication>
#include <QtGlobal>
#include <algorithm>
#include <exception>
#include <iterator>
#include <new>
#include <type_traits>

#include "app/own_qt_plugins.h"
#include "app/qt_platform_plugin.h"
#include "files/export_error.h"
#include "plot/figure_image.h"
#include "report/session_report.h"

namespace {

// The figure is drawn by widgets, which need an application with a platform that needs no
// display, so that a job with no one logged in can still draw: Qt's offscreen platform. On
// Windows that platform looks for fonts only in a folder of Qt's own, which an installed tool
// does not have, and would draw every letter as a box; the minimal platform draws with the
// system's fonts there.
#ifdef Q_OS_WIN
constexpr char platform_name[] = "minimal";
constexpr char platform_option[] = "minimal:enable_fonts";
#else
constexpr char platform_name[] = "offscreen";
constexpr char platform_option[] = "offscreen";
#endif

// Runs `draw` with an application on that platform. Returns false, with the message in
// `failure` (prefixed by `cannot_draw`, which names the file), if it cannot.
template <typename draw_with_qt>
bool with_qt_application(const std::string& cannot_draw, std::string& failure,
                         const draw_with_qt& draw) {
  try {
    char name[] = "motion-export-cli";
    char platform_flag[] = "-platform";
    char platform[sizeof platform_option];
    std::copy(std::begin(platform_option), std::end(platform_option), platform);
    char* qt_argv[] = {name, platform_flag, platform, nullptr};
    int qt_argc = 3;
    {
      // Qt would abort the program for a missing platform plugin; it is looked for first.
      int probe_argc = 1;
      motion::use_own_qt_plugins();
      QCoreApplication probe(probe_argc, qt_argv);
      if (!motion::platform_plugin_present(QString::fromLatin1(platform_name))) {
        failure = cannot_draw +
                  motion::missing_platform_plugin_message(QString::fromLatin1(platform_name))
                      .toStdString();
        return false;
      }
    }
    motion::use_own_qt_plugins();
    QApplication application(qt_argc, qt_argv);
    draw();
    return true;
  } catch (...) {
    failure = motion::words_of(std::current_exception());
  }
  return false;
}

}  // namespace

extern "C" Q_DECL_EXPORT bool motion_write_figure_image(const motion::figure_image_job& job,
                                                        std::string& failure) {
  return with_qt_application(job.image_path + ": the figure cannot be drawn: ", failure, [&] {
    motion::write_figure_image(job.df, job.chs, job.files, job.image_path);
  });
}

extern "C" Q_DECL_EXPORT bool motion_write_session_report(const motion::session_report_job& job,
                                                          std::string& failure) {
  return with_qt_application(job.report_path + ": the report cannot be made: ", failure,
                             [&] { motion::write_session_report(job); });
}

// The entry points' types are checked against the declarations the program uses.
static_assert(std::is_same_v<decltype(&motion_write_figure_image), motion::figure_image_entry>);
static_assert(std::is_same_v<decltype(&motion_write_session_report), motion::session_report_entry>);
