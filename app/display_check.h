#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace motion {

// Why the desktop tool has no display to show its dialog and window on, or nothing when it has
// one. Checked before Qt starts, which would otherwise end the process through its own fatal
// message. Windows and macOS always have one; elsewhere it comes from the environment.
std::optional<std::string> missing_display();

// The rule on Linux and other X11 or Wayland systems: Qt's platform plugins named by `platform`
// (QT_QPA_PLATFORM: names separated by ';', each with options after ':'; empty for Qt's default,
// X11 or Wayland) need DISPLAY (xcb) or WAYLAND_DISPLAY (wayland...) to be set; any other plugin
// (offscreen, minimal, eglfs, vnc, ...) needs neither.
std::optional<std::string> missing_display(std::string_view platform, std::string_view display,
                                           std::string_view wayland_display);

}  // namespace motion
