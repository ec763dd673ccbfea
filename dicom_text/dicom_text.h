#pragma once

#include <string>
#include <string_view>

namespace motion {

// A text value decoded as its data set's Specific Character Set (0008,0005) says.
struct decoded_text {
  std::string utf8;
  bool replaced = false;  // some bytes could not be decoded; each such run shows as U+FFFD
};

// `bytes`: the value as stored (all its values, with their backslashes). `specific_character_set`:
// the raw value of (0008,0005), backslash-separated defined terms, possibly empty. With
// `person_name`, the value is a PN: code extensions return to the initial set at '^' and '=' too.
//
// Escape sequences are honoured for every character set this decoder knows, declared or not; an
// escape of an unknown set, bytes no set in force can decode and characters cut short each give
// one U+FFFD per run. Padding is left as stored: the caller trims the trailing spaces its VR
// allows (a space byte is never part of a multi-byte character in these sets, so trimming before
// or after decoding gives the same text).
decoded_text decode_dicom_text(std::string_view bytes, std::string_view specific_character_set,
                               bool person_name = false);

}  // namespace motion
