#pragma once

namespace motion {

// Keeps Qt's own debug output and warnings (font, theme and platform notices) off the console,
// where a normal run shows only its progress lines. Fatal messages still get through.
void quiet_qt_messages();

}  // namespace motion
