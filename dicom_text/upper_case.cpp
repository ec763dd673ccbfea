#include "dicom_text/upper_case.h"

#include "dicom_text/character_conversion.h"

namespace motion {
namespace {

// Blocks where capital and small letters alternate: `first` is the first capital of the block,
// small letters follow each capital (even offsets capital, odd small).
struct alternating_block {
  char32_t first, last;
};

constexpr alternating_block alternating_blocks[] = {
    {0x0100, 0x012F}, {0x0132, 0x0137}, {0x0139, 0x0148}, {0x014A, 0x0177},
    {0x0179, 0x017E}, {0x01CD, 0x01DC}, {0x01DE, 0x01EF}, {0x01F8, 0x021F},
    {0x0222, 0x0233}, {0x0246, 0x024F}, {0x0460, 0x0481}, {0x048A, 0x04BF},
    {0x04C1, 0x04CE}, {0x04D0, 0x052F}, {0x1E00, 0x1E95}, {0x1EA0, 0x1EFF},
};

// The small letters whose capital is more than one character (Unicode's SpecialCasing, the
// mappings that hold in every language and context): "ß" is "SS" in capitals, as a name in an
// archive's list is written.
struct full_capitals {
  char32_t small;
  char32_t capitals[3];  // 0 after the last
};

constexpr full_capitals full_capitals_of[] = {
    {0x00DF, {U'S', U'S'}},              // ß
    {0x0149, {0x02BC, U'N'}},            // ŉ
    {0x01F0, {U'J', 0x030C}},            // ǰ
    {0x0390, {0x0399, 0x0308, 0x0301}},  // ΐ
    {0x03B0, {0x03A5, 0x0308, 0x0301}},  // ΰ
    {0x1E96, {U'H', 0x0331}},            // ẖ
    {0x1E97, {U'T', 0x0308}},            // ẗ
    {0x1E98, {U'W', 0x030A}},            // ẘ
    {0x1E99, {U'Y', 0x030A}},            // ẙ
    {0x1E9A, {U'A', 0x02BE}},            // ẚ
    {0xFB00, {U'F', U'F'}},              // the Latin ligatures ﬀ ﬁ ﬂ ﬃ ﬄ ﬅ ﬆ
    {0xFB01, {U'F', U'I'}},
    {0xFB02, {U'F', U'L'}},
    {0xFB03, {U'F', U'F', U'I'}},
    {0xFB04, {U'F', U'F', U'L'}},
    {0xFB05, {U'S', U'T'}},
    {0xFB06, {U'S', U'T'}},
};

char32_t upper_case(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c == 0xFF) return 0x178;  // ÿ
  if (c == 0x131) return U'I';  // dotless ı
  if (c == 0x17F) return U'S';  // long ſ
  for (const auto& block : alternating_blocks)
    if (c > block.first && c <= block.last && (c - block.first) % 2 == 1) return c - 1;
  // Greek
  if (c == 0x3C2) return 0x3A3;  // final ς
  if (c >= 0x3B1 && c <= 0x3CB) return c - 0x20;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
  // Cyrillic
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if (c == 0x4CF) return 0x4C0;
  // Fullwidth Latin
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
  return c;
}

// The capital (or capitals) of `c`, whose UTF-8 form is `as_written`, appended to `upper`.
void append_upper_case(char32_t c, std::string_view as_written, std::string& upper) {
  for (const full_capitals& letter : full_capitals_of) {
    if (letter.small != c) continue;
    for (const char32_t capital : letter.capitals)
      if (capital != 0) detail::append_code_point(capital, upper);
    return;
  }
  if (upper_case(c) == c)
    upper += as_written;
  else
    detail::append_code_point(upper_case(c), upper);
}

}  // namespace

std::string upper_case_letters(std::string_view utf8) {
  std::string upper;
  upper.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (lead < 0x80 || (lead >= 0xC2 && lead < 0xF0 && i + length <= utf8.size())) {
      char32_t c = lead < 0x80 ? lead : lead < 0xE0 ? lead & 0x1F : lead & 0x0F;
      bool well_formed = true;
      for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(utf8[i + k]);
        well_formed = well_formed && (next & 0xC0) == 0x80;
        c = (c << 6) | (next & 0x3F);
      }
      // Only two- and three-byte forms hold the letters made capitals here; an overlong form
      // is left as it is.
      if (well_formed && !(lead == 0xE0 && c < 0x800)) {
        append_upper_case(c, utf8.substr(i, length), upper);
        i += length;
        continue;
      }
    }
    upper += utf8[i++];
  }
  return upper;
}

}  // namespace motion
