#include "figures/figures_for_people.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "figures/value_units.h"

namespace motion {
namespace {

constexpr int most_decimals = 6;
// More places than any figure for people needs; the text of any double in fixed form with at
// most these fits text_room (up to 309 integer digits, a sign and a point).
constexpr int places_written_at_most = 30;
constexpr std::size_t text_room = 400;

// The decimal places the shortest round-trip text of `value` (> 0, finite) has.
int places_of(double value) {
  char text[64];
  const auto end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
  // "d.ddde-XX": the digits after the point, less the exponent.
  const std::string_view written(text, std::size_t(end - text));
  const std::size_t e = written.find('e');
  const std::size_t point = written.find('.');
  const int fraction_digits = point == std::string_view::npos ? 0 : int(e - point - 1);
  int exponent = 0;
  std::from_chars(written.data() + e + 1 + (written[e + 1] == '+' ? 1 : 0),
                  written.data() + written.size(), exponent);
  return fraction_digits - exponent;
}

// Whether `value` lies exactly halfway between two numbers of `decimals` places: then its exact
// binary fraction has 2^(decimals + 1) as its denominator, as a half of 10^-decimals is
// 5^decimals / 2^(decimals + 1) and a double's denominator is a power of two.
bool exact_half(double value, int decimals) {
  const double scaled = std::ldexp(value, decimals + 1);  // exact unless it overflows
  return std::isfinite(scaled) && std::fabs(std::fmod(scaled, 2.0)) == 1.0;
}

// The places of a sensitivity whose values are shown after `shift` places are taken off it: the
// figures' factors to millimetres are powers of ten, so that a step of 0.01 cm (0.1 mm) has one
// place, counted from the step as recorded rather than from its product, which a double need not
// hold exactly (0.07 * 10 is 0.7000000000000001).
int shifted_decimals(const std::vector<double>& channel_sensitivities,
                     const std::vector<int>& shifts) {
  int decimals = 1;
  for (std::size_t k = 0; k < channel_sensitivities.size(); ++k) {
    const double step = std::fabs(channel_sensitivities[k]);
    if (step == 0 || !std::isfinite(step)) continue;
    const int shift = k < shifts.size() ? shifts[k] : 0;
    decimals = std::max(decimals, std::min(places_of(step) - shift, most_decimals));
  }
  return decimals;
}

}  // namespace

int value_decimals(const std::vector<double>& channel_sensitivities) {
  return shifted_decimals(channel_sensitivities, {});
}

int value_decimals(const std::vector<file_rows>& files) {
  std::vector<double> sensitivities;
  std::vector<int> shifts;
  for (const auto& file : files)
    for (std::size_t k = 0; k < file.channel_sensitivities.size(); ++k) {
      sensitivities.push_back(file.channel_sensitivities[k]);
      const auto& unit = k < file.channel_units.size() ? file.channel_units[k].unit : std::nullopt;
      const auto factor = unit ? millimetres_per(*unit) : std::nullopt;
      shifts.push_back(factor ? static_cast<int>(std::lround(std::log10(*factor))) : 0);
    }
  return shifted_decimals(sensitivities, shifts);
}

std::string value_for_people(double value, int decimals) {
  decimals = std::clamp(decimals, 0, places_written_at_most);
  // to_chars rounds an exact half to even; one step of the last binary place away from zero
  // makes it round away instead. The step is at most 2^-(decimals + 1), less than 10^-decimals,
  // so it never carries the value past the next half.
  if (exact_half(value, decimals))
    value = std::nextafter(value, std::copysign(std::numeric_limits<double>::infinity(), value));
  char text[text_room];
  const auto end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
  std::string written(text, end);
  if (!written.empty() && written.front() == '-' &&
      written.find_first_not_of("-0.") == std::string::npos)
    written.erase(0, 1);
  return written;
}

std::string percent_for_people(double percent) { return value_for_people(percent, 1); }

std::string drift_for_people(double drift_per_min, int decimals) {
  return value_for_people(drift_per_min, std::max(decimals, 0) + 1);
}

std::string figure_for_people(const axis_figures& row, const figure_column& column, int decimals) {
  if (column.figure == nullptr) return figure_in_file(row, column);  // the names and samples
  const std::optional<double>& figure = row.*column.figure;
  if (!figure) return {};
  switch (column.rounding) {
    case figure_rounding::percent:
      return percent_for_people(*figure);
    case figure_rounding::drift:
      return drift_for_people(*figure, decimals);
    default:
      return value_for_people(*figure, decimals);
  }
}

std::string figure_for_people(const axis_figures& row, std::string_view column, int decimals) {
  const figure_column* named = figure_column_named(column);
  return named == nullptr ? std::string() : figure_for_people(row, *named, decimals);
}

}  // namespace motion
