#include "drawing_module_path.h"

#include <QFileInfo>

#include "drawing_module.h"

namespace motion {

QString drawing_module_path(const QString& program_folder) {
  const QString beside = program_folder + "/" + drawing_module_file_name;
#ifdef MOTION_EXPORT_INSTALLED_MODULE
  // The installed one only where none lies beside the program, so that a module missing from
  // the build folder is reported there.
  const QString installed = program_folder + "/" MOTION_EXPORT_INSTALLED_MODULE;
  if (!QFileInfo::exists(beside + MOTION_EXPORT_MODULE_SUFFIX) && QFileInfo::exists(installed))
    return installed;
#endif
  return beside;
}

}  // namespace motion
