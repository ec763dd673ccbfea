#pragma once

#include <cstddef>
#include <string>

namespace motion {

// Longest text write_number can produce ("-2.2250738585072014e-308" and the like).
inline constexpr std::size_t max_number_chars = 32;

// Writes the shortest decimal text that reads back as exactly `value`: plain notation with at
// least one fractional digit ("2.0", "-0.0", "0.30000000000000004") while the first significant
// digit's power of ten lies in [-4, 16), exponent form outside it ("1e-05", "2.5e-07", "1e+16").
// Locale-independent. Writes at most max_number_chars characters and returns the end.
char* write_number(char* out, double value);

std::string format_number(double value);

}  // namespace motion
