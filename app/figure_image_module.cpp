// The module that motion-export-cli loads to draw --plot's figure (see figure_image_module.h).

#include "app/figure_image_module.h"

#include <QApplication>
#include <QtGlobal>
#include <exception>
#include <new>
#include <type_traits>

#include "plot/figure_image.h"

extern "C" Q_DECL_EXPORT bool motion_write_figure_image(const motion::figure_image_job& job,
                                                        std::string& failure) {
  // The figure is drawn by widgets, which need an application with a platform: the offscreen
  // one, which needs no display, so that a job with no one logged in can still draw.
  try {
    char name[] = "motion-export-cli";
    char platform_option[] = "-platform";
    char offscreen[] = "offscreen";
    char* qt_argv[] = {name, platform_option, offscreen, nullptr};
    int qt_argc = 3;
    QApplication application(qt_argc, qt_argv);
    motion::write_figure_image(job.df, job.chs, job.files, job.image_path);
    return true;
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
  } catch (const std::exception& problem) {
    failure = problem.what();
  }
  return false;
}

// The entry point's type is checked against the declaration the program uses.
static_assert(std::is_same_v<decltype(&motion_write_figure_image), motion::figure_image_entry>);
