// libFuzzer target: arbitrary bytes as a text value and the Specific Character Set (0008,0005)
// it is stored under. The input up to its first NUL byte is the (0008,0005) value, the rest the
// text value (without a NUL, all of it is the value, under the default repertoire). Each input is
// decoded as plain text and as a person name, and the person name's groups are written for
// people. The decoded text must be well-formed UTF-8 whatever the bytes, and agree with the
// checks below; anything else (a crash, a sanitizer report, an exception, a hang, a large
// allocation) is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dicom_text/dicom_text.h"
#include "dicom_text/person_name.h"

namespace {

// Unicode's well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool well_formed_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto at = [&](size_t k) {
      return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
    };
    const unsigned lead = at(i);
    size_t length = 0;
    unsigned low = 0x80, high = 0xBF;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      low = lead == 0xE0 ? 0xA0 : 0x80;
      high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned byte = at(i + k);
      if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

// The bytes 0x80..0xFF, for find_first_of.
std::string_view high_bytes() {
  static const std::string bytes = [] {
    std::string all;
    for (int byte = 0x80; byte <= 0xFF; ++byte) all += static_cast<char>(byte);
    return all;
  }();
  return bytes;
}

void check(const std::string& text) {
  if (!well_formed_utf8(text)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string_view specific_character_set =
      nul == std::string_view::npos ? std::string_view() : input.substr(0, nul);
  const std::string_view value = nul == std::string_view::npos ? input : input.substr(nul + 1);

  const motion::decoded_text text = motion::decode_dicom_text(value, specific_character_set);
  check(text.utf8);
  const motion::decoded_text name =
      motion::decode_dicom_text(value, specific_character_set, /*person_name=*/true);
  check(name.utf8);
  // No byte of these sets gives more than three bytes of UTF-8 (a U+FFFD stands for a whole run).
  if (text.utf8.size() > 3 * value.size() || name.utf8.size() > 3 * value.size()) std::abort();
  // Only '^' and '=' make a person name decode differently from plain text.
  if (value.find_first_of("^=") == std::string_view::npos &&
      (name.utf8 != text.utf8 || name.replaced != text.replaced))
    std::abort();
  // Whatever was lost shows as U+FFFD.
  if (text.replaced && text.utf8.find("\xEF\xBF\xBD") == std::string::npos) std::abort();
  // ASCII without escape sequences under the default repertoire comes out as it went in.
  if (specific_character_set.empty() && value.find('\x1B') == std::string_view::npos &&
      value.find_first_of(high_bytes()) == std::string_view::npos &&
      (text.utf8 != value || text.replaced))
    std::abort();

  const motion::person_name groups = motion::split_person_name(name.utf8);
  check(motion::alphabetic_name_for_people(groups));
  check(motion::ideographic_name_for_people(groups));
  return 0;
}
