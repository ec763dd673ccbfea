#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace motion {

// Reads a DICOM decimal string (DS) whose surrounding spaces are already removed: an optional
// sign, digits with an optional point, an optional exponent. nullopt when the text is not such a
// number. A value beyond the range of double reads as infinity, so callers that need a usable
// value also check that it is finite.
std::optional<double> parse_decimal_string(std::string_view text);

// Reads the DS `text` of `attribute` and returns it only if it is a finite number; otherwise
// throws export_error naming `where` (the file, and the channel if any) and what is wrong.
double usable_decimal(const std::optional<std::string>& text, const std::string& attribute,
                      const std::string& where);

// `text` without leading and trailing spaces.
std::string_view trim_spaces(std::string_view text);

}  // namespace motion
