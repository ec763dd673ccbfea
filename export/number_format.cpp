#include "export/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace motion {
namespace {

char* write_chars(char* out, const char* text, std::size_t count) {
  std::memcpy(out, text, count);
  return out + count;
}

char* write_zeros(char* out, int count) {
  for (int i = 0; i < count; ++i) *out++ = '0';
  return out;
}

}  // namespace

char* write_number(char* out, double value) {
  if (std::isnan(value)) return write_chars(out, "nan", 3);
  if (std::isinf(value))
    return value < 0 ? write_chars(out, "-inf", 4) : write_chars(out, "inf", 3);

  // The shortest round-trip digits come from to_chars in scientific form: "[-]d[.ddd]e[+-]XX".
  char sci[max_number_chars];
  const char* const end =
      std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
  const char* p = sci;
  if (*p == '-') *out++ = *p++;
  const char* const e = std::find(p, end, 'e');
  int exponent = 0;
  std::from_chars(e + 2, end, exponent);
  if (e[1] == '-') exponent = -exponent;
  if (exponent < -4 || exponent >= 16)
    return write_chars(out, p, static_cast<std::size_t>(end - p));

  char digits[20];
  int count = 0;
  for (const char* d = p; d != e; ++d)
    if (*d != '.') digits[count++] = *d;

  if (exponent < 0) {
    out = write_chars(out, "0.", 2);
    out = write_zeros(out, -exponent - 1);
    return write_chars(out, digits, static_cast<std::size_t>(count));
  }
  const int integer_digits = exponent + 1;
  if (count <= integer_digits) {
    out = write_chars(out, digits, static_cast<std::size_t>(count));
    out = write_zeros(out, integer_digits - count);
    return write_chars(out, ".0", 2);
  }
  out = write_chars(out, digits, static_cast<std::size_t>(integer_digits));
  *out++ = '.';
  return write_chars(out, digits + integer_digits,
                     static_cast<std::size_t>(count - integer_digits));
}

std::string format_number(double value) {
  char buffer[max_number_chars];
  return std::string(buffer, write_number(buffer, value));
}

}  // namespace motion
