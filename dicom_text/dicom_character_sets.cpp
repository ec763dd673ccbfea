#include "dicom_text/dicom_character_sets.h"

#include <array>

namespace motion::detail {
namespace {

using enum byte_layout;

// The one table of the character sets DICOM defines. ISO 8859 parts convert with Windows' code
// pages 28591.. (28605 for part 15). TIS 620 is read as ISO 8859-11 (TIS 620 with NO-BREAK SPACE
// at 0xA0), which is what Windows' code page 874 does above 0x9F, so both platforms agree.
// JIS X 0208, KS X 1001 and GB 2312 convert as their EUC forms: each byte of a G0 pair gets its
// high bit set (the G1 pairs already have it). JIS X 0212 is EUC-JP's three-byte form with 0x8F
// first. Windows' code page for EUC-JP, 20932, is documented to take that form too, but Wine's
// reads 0x8F as a character of its own and goes on with JIS X 0208, a wrong name and no error; so
// no code page is used for it, and the Windows build reads it from a table made from the build
// machine's iconv (jis_x_0212_table.pl). Wine also lacks 54936 (GB18030): see
// character_conversion.cpp. JIS X 0201's Roman G0 (ESC ( J) is read as ISO-IR
// 6, as DICOM readers commonly do: 0x5C stays the value delimiter rather than YEN SIGN.
constexpr std::array sets{
    character_set{"ISO_IR 6", "ISO 2022 IR 6", "(B", ascii, "", 0, "", false},
    character_set{"", "", "(J", ascii, "", 0, "", false},
    character_set{"ISO_IR 100", "ISO 2022 IR 100", "-A", upper_96, "ISO-8859-1", 28591, "", false},
    character_set{"ISO_IR 101", "ISO 2022 IR 101", "-B", upper_96, "ISO-8859-2", 28592, "", false},
    character_set{"ISO_IR 109", "ISO 2022 IR 109", "-C", upper_96, "ISO-8859-3", 28593, "", false},
    character_set{"ISO_IR 110", "ISO 2022 IR 110", "-D", upper_96, "ISO-8859-4", 28594, "", false},
    character_set{"ISO_IR 144", "ISO 2022 IR 144", "-L", upper_96, "ISO-8859-5", 28595, "", false},
    character_set{"ISO_IR 127", "ISO 2022 IR 127", "-G", upper_96, "ISO-8859-6", 28596, "", false},
    character_set{"ISO_IR 126", "ISO 2022 IR 126", "-F", upper_96, "ISO-8859-7", 28597, "", false},
    character_set{"ISO_IR 138", "ISO 2022 IR 138", "-H", upper_96, "ISO-8859-8", 28598, "", false},
    character_set{"ISO_IR 148", "ISO 2022 IR 148", "-M", upper_96, "ISO-8859-9", 28599, "", false},
    character_set{"ISO_IR 203", "ISO 2022 IR 203", "-b", upper_96, "ISO-8859-15", 28605, "", false},
    character_set{"ISO_IR 166", "ISO 2022 IR 166", "-T", upper_96, "ISO-8859-11", 874, "", false},
    character_set{"ISO_IR 13", "ISO 2022 IR 13", ")I", katakana, "SHIFT_JIS", 932, "", false},
    character_set{"", "ISO 2022 IR 87", "$B", pairs_g0, "EUC-JP", 20932, "", true},
    character_set{"", "ISO 2022 IR 159", "$(D", pairs_g0, "EUC-JP", 0, "\x8F", true},
    character_set{"", "ISO 2022 IR 149", "$)C", pairs_g1, "EUC-KR", 949, "", false},
    character_set{"", "ISO 2022 IR 58", "$)A", pairs_g1, "EUC-CN", 936, "", false},
    character_set{"ISO_IR 192", "", "", utf8, "UTF-8", 65001, "", false},
    character_set{"GB18030", "", "", gb18030, "GB18030", 54936, "", false},
    character_set{"GBK", "", "", gbk, "GBK", 936, "", false},
};

constexpr character_set unknown_entry{"", "", "", unknown, "", 0, "", false};

}  // namespace

const character_set* find_character_set(std::string_view defined_term) {
  if (defined_term.empty()) return nullptr;
  for (const auto& set : sets)
    if (set.term == defined_term || set.iso2022_term == defined_term) return &set;
  return nullptr;
}

const character_set* find_escape(std::string_view escape) {
  if (escape.empty()) return nullptr;
  for (const auto& set : sets)
    if (set.escape == escape) return &set;
  return nullptr;
}

const character_set& default_repertoire() { return sets[0]; }

const character_set& unknown_set() { return unknown_entry; }

}  // namespace motion::detail
