#include "app/own_qt_plugins.h"

#ifdef _WIN32
#include <stdlib.h>
#include <windows.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QString>
#include <QStringList>
#include <string>
#endif

namespace motion {

#ifdef _WIN32
namespace {

// The running program's folder, known before Qt is: Qt's own answer needs its application.
QString program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // cut short: a long path
  }
  return QFileInfo(QDir::fromNativeSeparators(QString::fromStdWString(path))).absolutePath();
}

}  // namespace

void use_own_qt_plugins() {
  // Qt reads them from the C runtime's wide environment; "NAME=" removes one (and the runtime
  // keeps its narrow environment and the system's in step).
  _wputenv(L"QT_PLUGIN_PATH=");
  _wputenv(L"QT_QPA_PLATFORM_PLUGIN_PATH=");
  const QString folder = program_folder();
  if (folder.isEmpty()) return;
  QStringList folders{folder};
  // A program of the build, not yet packaged, has no plugins beside it: it takes those of the Qt
  // it was built with, where that Qt was installed.
  if (!QFileInfo(folder + QStringLiteral("/platforms")).isDir())
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath);
  QCoreApplication::setLibraryPaths(folders);
}
#else
void use_own_qt_plugins() {}
#endif

}  // namespace motion
