#pragma once

#include <string>
#include <string_view>

namespace motion {

// A decoded PN value's groups (alphabetic, ideographic, phonetic), each
// "family^given^middle^prefix^suffix".
struct person_name {
  std::string alphabetic, ideographic, phonetic;
};

person_name split_person_name(std::string_view decoded_pn);  // first value only

// "FAMILY, Given Middle" with prefix before and suffix after where present (family name upper-cased
// for the Latin, Greek and Cyrillic letters; other scripts as they are); empty if the group is
// empty.
std::string alphabetic_name_for_people(const person_name& name);

// The ideographic group as its script writes it: family and given name joined by a space; empty if
// none.
std::string ideographic_name_for_people(const person_name& name);

}  // namespace motion
