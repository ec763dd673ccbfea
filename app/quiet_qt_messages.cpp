#include "quiet_qt_messages.h"

#include <QString>
#include <QtGlobal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include "app/console.h"
#include "app/standard_streams.h"

namespace motion {
namespace {

const char* program_name = "";
std::mutex first_platform_warning_mutex;
std::string first_platform_warning;  // such as "could not connect to display :0"

void drop_all_but_fatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    const std::string category = context.category != nullptr ? context.category : "";
    if (category.starts_with("qt.qpa")) {
      std::lock_guard lock(first_platform_warning_mutex);
      if (first_platform_warning.empty()) first_platform_warning = message.toStdString();
    }
    return;
  }
  std::string reason;
  {
    std::lock_guard lock(first_platform_warning_mutex);
    reason = first_platform_warning;
  }
  if (reason.empty()) reason = message.section(QLatin1Char('\n'), 0, 0).toStdString();
  print_error(program_name, "Qt cannot go on: " + reason);
  std::cout.flush();
  // Nothing of the program may run on after a fatal message: Qt is in no state to be torn down.
  std::_Exit(finish_console(1));
}

}  // namespace

void quiet_qt_messages(const char* program) {
  program_name = program;
  qInstallMessageHandler(drop_all_but_fatal);
}

}  // namespace motion
