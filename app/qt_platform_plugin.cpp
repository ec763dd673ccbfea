/*
 * Looks for a platform plugin by file name alone, without loading it, and words the message for
 * when there is none.
 */
#include "app/qt_platform_plugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QStringList>

namespace motion {

bool platform_plugin_present(const QString& name) {
  QStringList folders;
  const QString named_folder = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
  if (!named_folder.isEmpty()) folders << named_folder;
  for (const QString& plugins : QCoreApplication::libraryPaths())
    folders << plugins + QStringLiteral("/platforms");

  // Plugin files are named after the platform, with the system's prefix and suffix, such as
  // qminimal.dll or libqminimal.so.
  const QString stem = QStringLiteral("q") + name;
  // A folder that does not exist lists no files, so it needs no check of its own.
  for (const QString& folder : folders) {
    const QDir dir(folder);
    for (const QString& file : dir.entryList(QDir::Files)) {
      // Cut at the first dot: `libqminimal.so` gives `libqminimal`, which matches for "minimal".
      // isLibrary then judges the suffix, so a `qminimal.txt` beside it does not count.
      const QString base = file.section(QLatin1Char('.'), 0, 0);
      if ((base == stem || base == QStringLiteral("lib") + stem) && QLibrary::isLibrary(file))
        return true;
    }
  }
  return false;
}

QString missing_platform_plugin_message(const QString& name) {
#ifdef Q_OS_WIN
  // One arg() call fills both places marked %1.
  return QStringLiteral(
             "Qt's platform plugin \"%1\" is missing: platforms\\q%1.dll belongs "
             "beside the program")
      .arg(name);
#else
  return QStringLiteral("Qt's platform plugin \"%1\" is not installed").arg(name);
#endif
}

}  // namespace motion
