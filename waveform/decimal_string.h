#pragma once

#include <optional>
#include <string>

namespace motion {

// Reads the DICOM decimal string (DS) `text` of `attribute`, its padding already removed, and
// returns it only if it is a finite number: an optional sign, digits with an optional point, an
// optional exponent. Otherwise throws export_error naming `where` (the file, and the channel if
// any) and what is wrong, with the text as quoted_value shows it.
double usable_decimal(const std::optional<std::string>& text, const std::string& attribute,
                      const std::string& where);

}  // namespace motion
