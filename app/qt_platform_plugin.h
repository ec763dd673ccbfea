#pragma once

#include <QString>

namespace motion {

// Qt ends a program with an abort when the platform plugin it is asked for cannot be loaded. The
// programs look for it first, so that a copy of the tool that lacks it fails with a message.

// Whether Qt will find the platform plugin `name` ("offscreen", "minimal", "windows", ...)
// where it looks for one: the folder named by QT_QPA_PLATFORM_PLUGIN_PATH and the "platforms"
// folder in each of Qt's plugin folders, the program's own folder among them.
// Needs a QCoreApplication.
bool platform_plugin_present(const QString& name);

// The message for a missing platform plugin `name`.
QString missing_platform_plugin_message(const QString& name);

}  // namespace motion
