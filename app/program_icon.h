#pragma once

namespace motion {

// Gives every window of the desktop tool the program's icon (title bar, taskbar), from the
// images compiled into the program, and tells Linux desktops which .desktop entry the windows
// belong to. Call once the QApplication exists.
void use_program_icon();

}  // namespace motion
