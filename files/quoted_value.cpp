/*
 * Builds the quoted text byte by byte, escaping control bytes and copying the rest.
 */
#include "files/quoted_value.h"

namespace motion {

std::string quoted_value(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // Where plain char is signed, bytes from 0x80 up are negative and would fail the test against
    // 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      quoted += c;
      continue;
    }
    switch (c) {
      case '\0':
        quoted += "\\0";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      default:
        constexpr char hex[] = "0123456789ABCDEF";
        quoted += "\\x";
        quoted += hex[byte >> 4];
        quoted += hex[byte & 0xF];
    }
  }
  return quoted + '"';
}

}  // namespace motion
