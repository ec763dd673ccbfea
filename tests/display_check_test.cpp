// Whether motion-export has a display to show its dialog on, decided before Qt starts.
#include "app/display_check.h"

#include <gtest/gtest.h>

namespace motion {
namespace {

// The check takes the three settings as plain strings, so the cases run without touching the
// process environment; an empty string stands for a variable that is not set.
TEST(missing_display, x11_and_wayland_need_their_display_other_platforms_none) {
  // Messages are compared whole, so the order of the two names counts: DISPLAY comes first when no
  // platform is named.
  const std::string neither =
      "no display: neither DISPLAY nor WAYLAND_DISPLAY is set, so the file dialog cannot be "
      "shown; nothing was read or written";
  const std::string no_x11 =
      "no display: DISPLAY is not set, so the file dialog cannot be shown; nothing was read or "
      "written";
  // Naming a platform narrows the check to its own variable: "wayland" with DISPLAY ":0" still
  // gives this message.
  const std::string no_wayland =
      "no display: WAYLAND_DISPLAY is not set, so the file dialog cannot be shown; nothing was "
      "read or written";
  const struct {
    const char* platform;  // QT_QPA_PLATFORM
    const char* display;
    const char* wayland_display;
    // Holds nullopt when nothing is missing. One usable entry in a list is enough: "xcb;offscreen"
    // passes with both displays empty, because offscreen needs none.
    std::optional<std::string> missing;
  } cases[] = {
      {"", "", "", neither},
      {"", ":0", "", std::nullopt},
      {"", "", "wayland-0", std::nullopt},
      {"xcb", "", "wayland-0", no_x11},
      {"wayland", ":0", "", no_wayland},
      {"wayland-egl;xcb", "", "",  // named in the order Qt tries them
       "no display: neither WAYLAND_DISPLAY nor DISPLAY is set, so the file dialog cannot be "
       "shown; "
       "nothing was read or written"},
      {"wayland-egl;xcb", ":1", "", std::nullopt},
      {"offscreen", "", "", std::nullopt},
      {"offscreen:configfile=/tmp/screen.json", "", "", std::nullopt},
      {"minimal", "", "", std::nullopt},
      {"xcb;offscreen", "", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(missing_display(c.platform, c.display, c.wayland_display), c.missing)
        << "QT_QPA_PLATFORM=" << c.platform << " DISPLAY=" << c.display
        << " WAYLAND_DISPLAY=" << c.wayland_display;
  }
}

}  // namespace
}  // namespace motion
