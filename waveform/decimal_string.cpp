#include "waveform/decimal_string.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "export/export_error.h"

namespace motion {

std::string_view trim_spaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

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

double usable_decimal(const std::optional<std::string>& text, const std::string& attribute,
                      const std::string& where) {
  if (!text) throw export_error(where + ": " + attribute + " is missing");
  if (text->empty()) throw export_error(where + ": " + attribute + " is empty");
  const auto value = parse_decimal_string(*text);
  if (!value) throw export_error(where + ": " + attribute + " \"" + *text + "\" is not a number");
  if (!std::isfinite(*value))
    throw export_error(where + ": " + attribute + " \"" + *text + "\" is not a finite number");
  return *value;
}

}  // namespace motion
