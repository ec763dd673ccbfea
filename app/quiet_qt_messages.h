#pragma once

namespace motion {

// Keeps Qt's own debug output and warnings (font, theme and platform notices) off the console,
// where a normal run shows only its progress lines. When Qt cannot go on (no usable platform
// plugin or display, for one), the program ends as on any other failure instead of through Qt's
// abort: one line on the error stream after `program`'s name, naming the first thing Qt's
// platform layer complained of, and exit status 1.
void quiet_qt_messages(const char* program);

}  // namespace motion
