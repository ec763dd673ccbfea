#pragma once

#include <QString>

namespace motion {

// Where motion-export-cli loads its drawing module from, as QLibrary takes it: beside the program,
// as in the build folder and the Windows package, or else where `cmake --install` puts it on Linux
// (a folder of its own under lib/), found from the program's folder so that an installed tree works
// wherever it is.
QString drawing_module_path(const QString& program_folder);

}  // namespace motion
