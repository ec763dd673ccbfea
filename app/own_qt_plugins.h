#pragma once

namespace motion {

// Qt looks for its plugins first in the folders that QT_PLUGIN_PATH names, which another Qt
// program may have set for the whole machine, and takes the first plugin of a name it finds: one
// of another Qt build crashes the program or refuses to load. A platform plugin it also takes
// from QT_QPA_PLATFORM_PLUGIN_PATH's folder (after its own folders, in Qt 6.4). On Windows the
// programs come as a package with the plugins they were built with, in the program's folder
// (platforms\, styles\, imageformats\): there, Qt is given that folder alone (a program of the
// build that has none beside it, the folder of the Qt it was built with), and both variables are
// dropped. Call before the QCoreApplication or QApplication is made, once for each (an
// application that ends takes the setting with it).
//
// On Linux the programs use the system's Qt, whose plugins the system installs and keeps to its
// Qt's version; QT_PLUGIN_PATH is how a desktop adds plugins to it (input methods, platform
// themes), and Qt refuses plugins of a newer Qt itself. Nothing is changed there.
void use_own_qt_plugins();

}  // namespace motion
