/*
 * Decides from the environment whether a display can be had, and words the message when none can.
 * One overload gathers the variables; the other walks the plugin list, where a single usable entry
 * ends the walk.
 */
#include "display_check.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace motion {

std::optional<std::string> missing_display() {
#if defined(_WIN32) || defined(__APPLE__)
  return std::nullopt;
#else
  const auto environment = [](const char* name) {
    const char* value = std::getenv(name);
    // A string_view must not be built from a null pointer; an unset variable thus counts the same
    // as an empty one.
    return value == nullptr ? std::string_view() : std::string_view(value);
  };
  return missing_display(environment("QT_QPA_PLATFORM"), environment("DISPLAY"),
                         environment("WAYLAND_DISPLAY"));
#endif
}

std::optional<std::string> missing_display(std::string_view platform, std::string_view display,
                                           std::string_view wayland_display) {
  if (platform.empty()) platform = "xcb;wayland";
  std::vector<std::string_view> unset;  // what the plugins named would have needed
  const auto needs = [&unset](std::string_view variable) {
    // Kept once each, so "wayland;wayland-egl" gives one entry, and the message below has two at
    // most.
    if (std::find(unset.begin(), unset.end(), variable) == unset.end()) unset.push_back(variable);
  };
  while (!platform.empty()) {
    const std::size_t end = platform.find(';');
    const std::string_view entry = platform.substr(0, end);
    // At the last entry `end` is npos, and npos + 1 wraps to 0: without this test the loop would
    // never end.
    platform = end == std::string_view::npos ? std::string_view() : platform.substr(end + 1);
    const std::string_view name = entry.substr(0, entry.find(':'));
    if (name.empty()) continue;
    if (name == "xcb") {
      if (!display.empty()) return std::nullopt;
      needs("DISPLAY");
    } else if (name.starts_with("wayland")) {
      if (!wayland_display.empty()) return std::nullopt;
      needs("WAYLAND_DISPLAY");
    } else {
      return std::nullopt;  // a plugin that draws without a display server
    }
  }
  // Reached with nothing unset only when the list holds no name, as for ";".
  if (unset.empty()) return std::nullopt;
  std::string what = unset.size() == 1 ? std::string(unset[0]) + " is not set"
                                       : "neither " + std::string(unset[0]) + " nor " +
                                             std::string(unset[1]) + " is set";
  return "no display: " + what +
         ", so the file dialog cannot be shown; nothing was read or written";
}

}  // namespace motion
