#include "quiet_qt_messages.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>

namespace motion {
namespace {

void drop_all_but_fatal(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

void quiet_qt_messages() { qInstallMessageHandler(drop_all_but_fatal); }

}  // namespace motion
