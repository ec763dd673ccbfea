#include "program_icon.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>

namespace motion {

void use_program_icon() {
  // Every size rendered from the SVG: the system picks the one it shows, with no scaling at
  // 100 % and the larger ones at higher scale factors.
  QIcon icon;
  const QDir images(":/motion-export");
  for (const QString& image : images.entryList({"*.png"}, QDir::Files))
    icon.addFile(images.filePath(image));
  QGuiApplication::setWindowIcon(icon);
  QGuiApplication::setDesktopFileName("motion-export");
}

}  // namespace motion
