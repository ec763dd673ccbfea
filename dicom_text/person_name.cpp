/*
 * Splits a decoded PN value into owned group strings, then lays out two of them for display. A
 * group is cut at '^' into views of its string, and the non-empty pieces are joined in steps, so
 * absent components leave no stray separators.
 */
#include "dicom_text/person_name.h"

#include <array>

#include "dicom_text/upper_case.h"

namespace motion {
namespace {

// The five components of a group: family, given, middle, prefix, suffix, each without the spaces
// around it.
std::array<std::string_view, 5> components(std::string_view group) {
  std::array<std::string_view, 5> parts;
  for (auto& part : parts) {
    const size_t caret = group.find('^');
    part = group.substr(0, caret);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    // Components not reached stay empty; anything after a fifth caret is dropped when the loop
    // ends.
    if (caret == std::string_view::npos) break;
    group.remove_prefix(caret + 1);
  }
  return parts;
}

// `parts` that are not empty, with `separator` between them.
std::string joined(std::initializer_list<std::string_view> parts, std::string_view separator) {
  std::string text;
  for (const std::string_view part : parts) {
    if (part.empty()) continue;
    // Tests the text so far, not the position, so an empty first part gives no leading separator.
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

}  // namespace

person_name split_person_name(std::string_view decoded_pn) {
  // Splitting needs decoded text: as stored, a two-byte G0 character can contain the bytes of
  // '\\', '=' or '^'.
  decoded_pn = decoded_pn.substr(0, decoded_pn.find('\\'));
  person_name name;
  for (std::string* group : {&name.alphabetic, &name.ideographic, &name.phonetic}) {
    const size_t equals = decoded_pn.find('=');
    *group = decoded_pn.substr(0, equals);
    if (equals == std::string_view::npos) break;
    decoded_pn.remove_prefix(equals + 1);
  }
  return name;
}

std::string alphabetic_name_for_people(const person_name& name) {
  const auto [family, given, middle, prefix, suffix] = components(name.alphabetic);
  const std::string family_upper = upper_case_letters(family);
  const std::string given_names = joined({given, middle}, " ");
  const std::string main_part = joined({family_upper, given_names}, ", ");
  const std::string with_prefix = joined({prefix, main_part}, " ");
  // "Doe^John^Q^Dr^Jr" passes through "DOE, John Q" and "Dr DOE, John Q" to "Dr DOE, John Q, Jr".
  return joined({with_prefix, suffix}, ", ");
}

std::string ideographic_name_for_people(const person_name& name) {
  const auto parts = components(name.ideographic);
  return joined({parts[0], parts[1]}, " ");
}

}  // namespace motion
