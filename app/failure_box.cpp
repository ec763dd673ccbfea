#include "app/failure_box.h"

#include <QMessageBox>
#include <QString>
#include <QTimer>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace motion {

bool error_stream_is_terminal() {
#ifdef _WIN32
  // _isatty also says yes for the null device; only a real console has a console mode.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
  return isatty(STDERR_FILENO) == 1;
#endif
}

void show_failure_box(std::string_view program, std::string_view message,
                      std::chrono::milliseconds limit) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(program.data(), program.size()),
                  QString::fromUtf8(message.data(), message.size()), QMessageBox::Ok);
  box.setObjectName("failure_box");
  // The message can be selected and copied, for a call to the help desk.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QTimer::singleShot(limit, &box, [&box] { box.done(QMessageBox::Ok); });
  box.exec();
}

}  // namespace motion
