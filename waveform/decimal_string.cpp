#include "waveform/decimal_string.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "files/export_error.h"
#include "files/quoted_value.h"

namespace motion {
namespace {

// nullopt when the text is not a DS number. A value beyond the range of double reads as infinity.
std::optional<double> parse_decimal_string(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Only digits, one point and an exponent belong in a DS; this keeps out "inf", "nan" and a
  // second sign, which from_chars would take.
  if (text.empty() ||
      !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
    return std::nullopt;
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // Too small rounds to zero, too large is no usable value: tell them apart by the exponent.
    const auto e = text.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && text.substr(e + 1).starts_with('-');
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (error != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

double usable_decimal(const std::optional<std::string>& text, const std::string& attribute,
                      const std::string& where) {
  if (!text) throw export_error(where + ": " + attribute + " is missing");
  if (text->empty()) throw export_error(where + ": " + attribute + " is empty");
  const auto value = parse_decimal_string(*text);
  if (!value)
    throw export_error(where + ": " + attribute + " " + quoted_value(*text) + " is not a number");
  if (!std::isfinite(*value))
    throw export_error(where + ": " + attribute + " " + quoted_value(*text) +
                       " is not a finite number");
  return *value;
}

}  // namespace motion
