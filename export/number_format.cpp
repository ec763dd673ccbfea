#include "export/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace motion {
namespace {

char* write_chars(char* out, const char* text, std::size_t count) {
  std::memcpy(out, text, count);
  return out + count;
}

}  // namespace

char* write_number(char* out, double value) {
  if (std::isnan(value)) return write_chars(out, "nan", 3);
  if (std::isinf(value))
    return value < 0 ? write_chars(out, "-inf", 4) : write_chars(out, "inf", 3);

  // The first significant digit's power of ten lies in [-4, 16) exactly when the magnitude does
  // (or is zero): 1e16 is a double, and no double below the one nearest 1e-4 has a shortest form
  // that reaches 1e-4.
  const double magnitude = std::fabs(value);
  if (magnitude != 0.0 && (magnitude < 1e-4 || magnitude >= 1e16))
    return std::to_chars(out, out + max_number_chars, value, std::chars_format::scientific).ptr;

  // Fixed notation without a precision gives the shortest round-trip digits in plain form; only an
  // integral value lacks the fractional digit.
  char* const end = std::to_chars(out, out + max_number_chars, value, std::chars_format::fixed).ptr;
  // (A few characters: a plain loop beats a call to memchr here.)
  for (const char* c = out; c != end; ++c)
    if (*c == '.') return end;
  return write_chars(end, ".0", 2);
}

std::string format_number(double value) {
  char buffer[max_number_chars];
  return std::string(buffer, write_number(buffer, value));
}

}  // namespace motion
