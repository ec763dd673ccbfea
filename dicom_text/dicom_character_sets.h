#pragma once

#include <string_view>

namespace motion::detail {

// Where a character set's characters sit in a value's bytes, as PS3.5 6.1.2.5 and Annexes H to K
// lay them out.
enum class byte_layout {
  ascii,     // G0, ISO-IR 6
  upper_96,  // G1, one byte 0xA0..0xFF: the ISO 8859 parts and TIS 620
  katakana,  // G1, one byte 0xA1..0xDF: JIS X 0201 Katakana
  pairs_g0,  // G0, two bytes 0x21..0x7E each: JIS X 0208, JIS X 0212
  pairs_g1,  // G1, two bytes 0xA1..0xFE each: KS X 1001, GB 2312
  utf8,      // the whole value, no code extensions
  gb18030,   // the whole value, no code extensions
  gbk,       // the whole value, no code extensions
  unknown,   // designated by an escape sequence this decoder does not know: nothing decodes
};

// One character set: its defined terms, the escape sequence that designates it, and how its
// characters are converted to Unicode on each platform.
struct character_set {
  std::string_view term;          // "ISO_IR 100"; empty where the standard has none
  std::string_view iso2022_term;  // "ISO 2022 IR 100"; empty where the standard has none
  std::string_view escape;        // the bytes after ESC that designate it; empty if none
  byte_layout layout;
  std::string_view iconv_name;  // glibc iconv's name for the bytes handed to it
  unsigned windows_code_page;   // for MultiByteToWideChar; 0 where no code page can do the set
  // How a character's bytes are handed over: with this prefix, and with each byte's high bit set
  // where the set's G0 bytes are converted as their EUC form.
  std::string_view converter_prefix;
  bool converter_high_bit;
};

// The set a defined term of (0008,0005) names, in either of its forms; nullptr if unknown.
const character_set* find_character_set(std::string_view defined_term);

// The set the escape sequence ESC `escape` designates; nullptr if unknown.
const character_set* find_escape(std::string_view escape);

// ISO-IR 6, the default repertoire.
const character_set& default_repertoire();

// Stands for a set designated by an escape sequence this decoder does not know.
const character_set& unknown_set();

}  // namespace motion::detail
