/*
 * Follows DICOM text from its stored bytes to what a person reads. The first tests decode bytes
 * under a Specific Character Set into UTF-8 and check both the text and the flag that says whether
 * something had to be replaced. The later ones start from text that is already decoded: person
 * names are split into their groups and written out, dates and times are made readable, and
 * letters are turned into capitals. Nearly all are tables of cases run through one loop, so a new
 * case is usually one more row.
 */
#include "dicom_text/dicom_text.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <string>
#include <string_view>
#include <utility>

#include "dicom_text/dicom_date_time.h"
#include "dicom_text/person_name.h"
#include "dicom_text/upper_case.h"

namespace motion {
namespace {

// Bytes written as PS3.5's tables show them: hexadecimal pairs separated by spaces.
std::string from_hex(std::string_view hex) {
  // Each step covers two digits and a space, so a literal continued on the next line must keep the
  // space before the break. The last pair needs none: "59 61" has 5 characters and is read at 0
  // and 3.
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 3)
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return bytes;
}

// The character set is the attribute's whole value, its terms separated by backslashes; one that
// starts with a backslash has an empty first term, which means the default repertoire. It is a
// string_view so that a case can include a NUL of padding. person_name says whether '^' and '='
// count as delimiters.
struct decoding_case {
  const char* what;
  std::string_view specific_character_set;
  std::string bytes;
  bool person_name;
  const char* utf8;
};

// The flag is checked apart from the text, so a decoder that puts in the replacement character
// without reporting it fails, as does one that reports a loss where there was none.
void expect_decoded(const decoding_case& c, bool replaced) {
  const decoded_text text = decode_dicom_text(c.bytes, c.specific_character_set, c.person_name);
  EXPECT_EQ(text.utf8, c.utf8) << c.what;
  EXPECT_EQ(text.replaced, replaced) << c.what;
}

TEST(dicom_text, decodes_the_standards_examples) {
  // In the first row 1b 24 42 switches to JIS X 0208, where 3b 33 is one character, and 1b 28 42
  // returns to ASCII before each delimiter. The second row returns by 1b 28 4a instead, to the
  // Roman set that goes with half-width katakana. Korean and GB 2312 are designated afresh after
  // every '^' and '=' because a delimiter in a name takes the designation away. The GB 2312 row
  // ends in a space that must stay: decoding does not trim.
  const decoding_case cases[] = {
      {"Japanese, JIS X 0208 by escapes (PS3.5 Annex H, example 1)", "\\ISO 2022 IR 87",
       from_hex("59 61 6d 61 64 61 5e 54 61 72 6f 75 3d 1b 24 42 3b 33 45 44 1b 28 42 5e 1b 24 42 "
                "42 40 4f 3a 1b 28 42 3d 1b 24 42 24 64 24 5e 24 40 1b 28 42 5e 1b 24 42 24 3f 24 "
                "6d 24 26 1b 28 42"),
       true, "Yamada^Tarou=山田^太郎=やまだ^たろう"},
      {"Japanese, half-width katakana and JIS X 0208 (PS3.5 Annex H, example 2)",
       "ISO 2022 IR 13\\ISO 2022 IR 87",
       from_hex("d4 cf c0 de 5e c0 db b3 3d 1b 24 42 3b 33 45 44 1b 28 4a 5e 1b 24 42 42 40 4f 3a "
                "1b 28 4a 3d d4 cf c0 de 5e c0 db b3"),
       true, "ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=ﾔﾏﾀﾞ^ﾀﾛｳ"},
      {"Korean, KS X 1001 designated again after each delimiter (PS3.5 Annex I)",
       "\\ISO 2022 IR 149",
       from_hex("48 6f 6e 67 5e 47 69 6c 64 6f 6e 67 3d 1b 24 29 43 fb f3 5e 1b 24 29 43 d1 ce d4 "
                "d7 3d 1b 24 29 43 c8 ab 5e 1b 24 29 43 b1 e6 b5 bf"),
       true, "Hong^Gildong=洪^吉洞=홍^길동"},
      {"Chinese, GB18030 (PS3.5 Annex K)", "GB18030",
       from_hex("57 61 6e 67 5e 58 69 61 6f 44 6f 6e 67 3d cd f5 5e d0 a1 b6 ab 3d"), true,
       "Wang^XiaoDong=王^小东="},
      {"Chinese, GB 2312 by escapes (PS3.5 Annex K)", "\\ISO 2022 IR 58",
       from_hex("5a 68 61 6e 67 5e 58 69 61 6f 44 6f 6e 67 3d 1b 24 29 41 d5 c5 5e 1b 24 29 41 d0 "
                "a1 b6 ab 3d 20"),
       true, "Zhang^XiaoDong=张^小东= "},
      {"Chinese, UTF-8 (PS3.5 Annex K)", "ISO_IR 192",
       from_hex("57 61 6e 67 5e 58 69 61 6f 44 6f 6e 67 3d e7 8e 8b 5e e5 b0 8f e6 9d b1 3d"), true,
       "Wang^XiaoDong=王^小東="},
  };
  for (const auto& c : cases) expect_decoded(c, false);
}

TEST(dicom_text, decodes_single_byte_sets_and_their_code_extensions) {
  // Delimiters bring back the sets of the first term. In the row of lines and values, e1 is "á" in
  // Latin-1 and "α" once 1b 2d 46 has designated Greek; CR LF, the backslash and the tab each end
  // that, so the next e1 is "á" again. '^' and '=' do the same only in a person name. In the last
  // row 24 5e is one two-byte character whose second byte equals '^', so delimiters must not be
  // looked for before the pairs are formed.
  const decoding_case cases[] = {
      {"ASCII, no (0008,0005)", "", "Smith^John", true, "Smith^John"},
      {"Latin-1", "ISO_IR 100", "M\xfcller", true, "Müller"},
      {"Latin-1, value 1 padded", "ISO_IR 100 ", "M\xfcller", true, "Müller"},
      {"Latin-1, value 1 padded with a NUL", std::string_view("ISO_IR 100\0", 11), "M\xfcller",
       true, "Müller"},
      {"Latin-2", "ISO_IR 101", from_hex("a3 f3 64 bc"), false, "Łódź"},
      {"Latin-3", "ISO_IR 109", from_hex("a1"), false, "Ħ"},
      {"Latin-4", "ISO_IR 110", from_hex("a1"), false, "Ą"},
      {"Cyrillic", "ISO_IR 144", from_hex("b8 d2 d0 dd de d2"), true, "Иванов"},
      {"Arabic", "ISO_IR 127", from_hex("c7"), false, "ا"},
      {"Greek", "ISO_IR 126", from_hex("c4 e9 ef ed f5 f3 e9 ef f2"), true, "Διονυσιος"},
      {"Hebrew", "ISO_IR 138", from_hex("e0"), false, "א"},
      {"Latin-5", "ISO_IR 148", from_hex("fd"), false, "ı"},
      {"Latin-9", "ISO_IR 203", from_hex("a4"), false, "€"},
      {"Thai", "ISO_IR 166", from_hex("a1"), false, "ก"},
      {"half-width katakana", "ISO_IR 13", from_hex("d4 cf c0 de"), true, "ﾔﾏﾀﾞ"},
      {"GBK", "GBK", from_hex("81 40 cd f5"), false, "丂王"},
      {"ISO 2022 form as value 1", "ISO 2022 IR 100", "M\xfcller", true, "Müller"},
      {"Latin-1 designated in the value", "\\ISO 2022 IR 100", "\x1b-AM\xfcller", true, "Müller"},
      {"a second G1 set replaces the first", "ISO 2022 IR 100\\ISO 2022 IR 144",
       from_hex("fc 1b 2d 4c b8"), false, "üИ"},
      {"a G1 set stays at '^' and '=' outside a PN", "\\ISO 2022 IR 149",
       from_hex("1b 24 29 43 c8 ab 5e c8 ab 3d c8 ab"), false, "홍^홍=홍"},
      {"lines and values each start in value 1's sets", "ISO 2022 IR 100\\ISO 2022 IR 126",
       from_hex("1b 2d 46 e1 0d 0a e1 5c 1b 2d 46 e1 09 e1"), false, "α\r\ná\\α\tá"},
      {"a repeated term changes nothing", "\\ISO 2022 IR 149\\ISO 2022 IR 149",
       from_hex("1b 24 29 43 c8 ab"), false, "홍"},
      {"an escape of a known set not declared", "", from_hex("1b 24 29 43 c8 ab"), false, "홍"},
      {"'^' inside a JIS X 0208 pair is no delimiter", "\\ISO 2022 IR 87",
       from_hex("1b 24 42 24 5e 1b 28 42"), true, "ま"},
  };
  for (const auto& c : cases) expect_decoded(c, false);
}

TEST(dicom_text, replaces_each_undecodable_run_with_one_replacement_character) {
  // A run gives one mark however long it is: fc fc becomes a single one. Decoding then picks up at
  // the next byte that has a meaning. After the unknown escape 1b 24 29 5a, the bytes c8 ab join
  // its run; '^' ends it, the next c8 ab has no set and makes a second run, and 1b 24 29 43 makes
  // the last c8 ab readable. A pair without a character, such as ad a1, is consumed whole, or the
  // pairs after it would be read out of step. In "81 20" the space survives, since it cannot be
  // the second half of a pair.
  const decoding_case cases[] = {
      {"bytes above 0x7F in the default repertoire", "", "M\xfc\xfcller", true, "M�ller"},
      {"an unknown value 1", "ISO_IR 999", "M\xfcller", true, "M�ller"},
      {"an unknown escape: its G1 set until the next delimiter", "\\ISO 2022 IR 149",
       from_hex("1b 24 29 5a c8 ab 5e c8 ab 1b 24 29 43 c8 ab"), true, "�^�홍"},
      {"an unknown G0 set: ASCII back at the escape to ISO-IR 6", "",
       from_hex("1b 28 5a 41 42 1b 28 42 43"), true, "�C"},
      {"an escape cut short by the value's end", "\\ISO 2022 IR 87", from_hex("41 1b 24"), true,
       "A�"},
      {"an escape cut short by a byte that cannot end it", "ISO_IR 100", from_hex("1b 24 29 fc 41"),
       true, "�üA"},
      {"a JIS X 0208 pair cut short by the value's end", "\\ISO 2022 IR 87",
       from_hex("1b 24 42 3b 33 45"), true, "山�"},
      {"a KS X 1001 pair cut short by the value's end", "\\ISO 2022 IR 149",
       from_hex("1b 24 29 43 c8 ab c8"), true, "홍�"},
      {"a KS X 1001 pair without a character", "\\ISO 2022 IR 149",
       from_hex("1b 24 29 43 c8 ab ad a1 c8 ab"), true, "홍�홍"},
      {"a G1 set's bytes after a delimiter took it away", "\\ISO 2022 IR 100", "\x1b-A\xfc^\xfc",
       true, "ü^�"},
      {"an ISO 8859 position with no character", "ISO_IR 127", from_hex("c7 a1 c7"), true, "ا�ا"},
      {"a C1 control in an ISO 8859 set", "ISO_IR 100", from_hex("41 85 42"), true, "A�B"},
      {"a half-width katakana byte out of its range", "ISO_IR 13", from_hex("d4 e0 d4"), true,
       "ﾔ�ﾔ"},
      {"a UTF-8 lead byte at the end", "ISO_IR 192", from_hex("41 e7 8e"), true, "A�"},
      {"UTF-8's overlong forms and surrogates", "ISO_IR 192", from_hex("c0 af 41 ed a0 80 42"),
       true, "�A�B"},
      {"a GB18030 lead byte at the end", "GB18030", from_hex("cd f5 cd"), true, "王�"},
      {"a GBK lead byte before an ASCII byte it cannot pair with", "GBK", from_hex("81 20"), true,
       "� "},
  };
  for (const auto& c : cases) expect_decoded(c, true);
}

// JIS X 0212 (ISO 2022 IR 159), which no Windows code page reads: the Windows build's own table.
TEST(dicom_text, decodes_jis_x_0212_on_every_platform) {
  // 1b 24 28 44 designates this set, in which every character takes two bytes. The third case
  // moves from JIS X 0208 to it and back without passing through ASCII.
  const decoding_case cases[] = {
      {"a JIS X 0212 character, then ASCII", "\\ISO 2022 IR 159",
       from_hex("1b 24 28 44 30 21 1b 28 42 41"), false, "丂A"},
      {"the first and the last of its characters", "\\ISO 2022 IR 159",
       from_hex("1b 24 28 44 22 2f 6d 63"), false, "˘龥"},
      {"beside JIS X 0208", "\\ISO 2022 IR 87\\ISO 2022 IR 159",
       from_hex("1b 24 42 3b 33 1b 24 28 44 30 21 1b 24 42 45 44"), false, "山丂田"},
      {"a position without a character", "\\ISO 2022 IR 159",
       from_hex("1b 24 28 44 30 21 21 21 30 21"), false, "丂�丂"},
  };
  // The expected flag comes from the expected text: it is true just for the case whose text holds
  // U+FFFD, the one with the empty position 21 21.
  for (const auto& c : cases)
    expect_decoded(c, std::string_view(c.utf8).find("\uFFFD") != std::string_view::npos);
}

// GB18030's four-byte characters. Beyond the BMP they follow from their bytes on every platform;
// within it they need GB 18030's table of ranges, which Windows has in code page 54936 and Wine
// lacks: there they are undecodable.
TEST(dicom_text, decodes_gb18030_four_byte_characters) {
  // The four bytes are digits of a linear number counted from 90 30 81 30, which stands for
  // U+10000. For 95 32 82 36 that is 5 * 12600 + 2 * 1260 + 1 * 10 + 6 = 65536, so the character
  // is U+20000; the last byte 37 gives the next one.
  const decoding_case beyond_bmp = {"CJK Extension B", "GB18030",
                                    from_hex("95 32 82 36 5e 95 32 82 37"), false,
                                    "\U00020000^\U00020001"};
  expect_decoded(beyond_bmp, false);
  // The two-byte character after the four-byte one shows that decoding goes on at the right place,
  // whether or not the first could be read.
  const decoded_text within_bmp = decode_dicom_text(from_hex("81 39 ee 39 cd f5"), "GB18030");
#ifdef _WIN32
  // Asked while running, because the same Windows program may run under Wine. Without the code
  // page, the four bytes become one replacement character and the flag is set; the return skips
  // the checks that need the table.
  if (!IsValidCodePage(54936)) {
    EXPECT_EQ(within_bmp.utf8, "�王");
    EXPECT_TRUE(within_bmp.replaced);
    return;
  }
#endif
  EXPECT_EQ(within_bmp.utf8, "\u3400王");
  EXPECT_FALSE(within_bmp.replaced);
}

TEST(person_name, splits_the_first_value_into_its_groups) {
  // The groups are alphabetic, ideographic and phonetic, in that order and separated by '='. A
  // missing group is empty, a fourth is dropped, and whatever follows a backslash belongs to
  // another value and is left out.
  const struct {
    const char* pn;
    person_name groups;
  } cases[] = {
      {"Yamada^Tarou=山田^太郎=やまだ^たろう", {"Yamada^Tarou", "山田^太郎", "やまだ^たろう"}},
      {"Smith^John", {"Smith^John", "", ""}},
      {"=洪^吉洞", {"", "洪^吉洞", ""}},
      {"Smith^John\\Doe^Jane", {"Smith^John", "", ""}},
      {"A=B=C=D", {"A", "B", "C"}},
      {"", {"", "", ""}},
  };
  for (const auto& c : cases) {
    const person_name name = split_person_name(c.pn);
    EXPECT_EQ(name.alphabetic, c.groups.alphabetic) << c.pn;
    EXPECT_EQ(name.ideographic, c.groups.ideographic) << c.pn;
    EXPECT_EQ(name.phonetic, c.groups.phonetic) << c.pn;
  }
}

TEST(person_name, writes_names_for_people) {
  // The components come as family, given, middle, prefix and suffix, and are written as prefix,
  // family, given and middle, suffix. Only the alphabetic family name is put in capitals, and the
  // comma after it goes when there is no family name: "^Tarou" gives "Tarou". Spaces around a
  // component are dropped. An ideographic name is just family and given joined by a space, and the
  // phonetic group is not written at all.
  const struct {
    const char* pn;
    const char* alphabetic;
    const char* ideographic;
  } cases[] = {
      {"Adams^John Robert Quincy^^Rev.^B.A. M.Div.", "Rev. ADAMS, John Robert Quincy, B.A. M.Div.",
       ""},
      {"Morrison-Jones^Susan^^^Ph.D., Chief Executive Officer",
       "MORRISON-JONES, Susan, Ph.D., Chief Executive Officer", ""},
      {"Müller^Hans^Peter", "MÜLLER, Hans Peter", ""},
      {"Straße^Jürgen", "STRASSE, Jürgen", ""},
      {"Großkopf^Lena", "GROSSKOPF, Lena", ""},
      {"Đặng^Văn", "ĐẶNG, Văn", ""},
      {"Διονυσιος^Ηλίας", "ΔΙΟΝΥΣΙΟΣ, Ηλίας", ""},
      {"Σωκράτης", "ΣΩΚΡΆΤΗΣ", ""},
      {"Иванов^Иван", "ИВАНОВ, Иван", ""},
      {"ﾔﾏﾀﾞ^ﾀﾛｳ", "ﾔﾏﾀﾞ, ﾀﾛｳ", ""},
      {"  Smith ^ John ^^Dr. ", "Dr. SMITH, John", ""},
      {"^Tarou", "Tarou", ""},
      {"Yamada^Tarou=山田^太郎=やまだ^たろう", "YAMADA, Tarou", "山田 太郎"},
      {"=洪^吉洞", "", "洪 吉洞"},
      {"=^太郎", "", "太郎"},
      {"=山田", "", "山田"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // Both functions take the split name, so an empty group must give an empty string: "=山田" has
    // no alphabetic name and "Müller^Hans^Peter" no ideographic one.
    const person_name name = split_person_name(c.pn);
    EXPECT_EQ(alphabetic_name_for_people(name), c.alphabetic) << c.pn;
    EXPECT_EQ(ideographic_name_for_people(name), c.ideographic) << c.pn;
  }
}

// The one rule for dates and times shown to people (the archive window, --list, the trace window
// and the report): a value valid in its value representation made readable, anything else as it
// came.
TEST(dicom_date_time, dates_and_times_are_shown_as_people_read_them) {
  // A value is reformatted whole or not at all: an impossible month, a 30 February, an offset of
  // +1500 or a point without digits after it leaves the entire text untouched. A fraction of a
  // second is dropped without rounding, while an offset is kept, since without it the time would
  // pass for a local one.
  const std::pair<std::string, std::string> date_times[] = {
      {"20240305", "2024-03-05"},
      {"20240305140709", "2024-03-05 14:07:09"},
      {"20240305140709.123456", "2024-03-05 14:07:09"},
      {"20240305140709+0100", "2024-03-05 14:07:09 +0100"},  // not a local time: its offset kept
      {"2024030514", "2024-03-05 14"},                       // DT to the hour is whole
      {"2024", "2024"},
      {"", ""},
      {"20241305", "20241305"},  // no 13th month: shown as it came
      {"20240230", "20240230"},
      {"20240305140709+1500", "20240305140709+1500"},
      {"20240305140709.", "20240305140709."},
      {"yesterday", "yesterday"},
      {"2024-03-05 14:07:09", "2024-03-05 14:07:09"},  // readable already
  };
  for (const auto& [dicom, shown] : date_times)
    EXPECT_EQ(readable_date_time(dicom), shown) << dicom;
  // A date needs all eight digits: "202403" stays as it came, although a date and time may stop at
  // the year. 29 February counts in 2024, a leap year, and not in 2023.
  const std::pair<std::string, std::string> dates[] = {
      {"20240229", "2024-02-29"}, {"20230229", "20230229"}, {"202403", "202403"}, {"", ""}};
  for (const auto& [dicom, shown] : dates) EXPECT_EQ(readable_date(dicom), shown) << dicom;
  // A time may stop at the minutes; "2461" is no time of day and stays as it is.
  const std::pair<std::string, std::string> times[] = {
      {"140709", "14:07:09"}, {"1407", "14:07"}, {"140709.5", "14:07:09"}, {"2461", "2461"}};
  for (const auto& [dicom, shown] : times) EXPECT_EQ(readable_time(dicom), shown) << dicom;
}

TEST(upper_case, capitals_follow_the_full_case_mapping) {
  // Full mapping may turn one letter into several, so the result can be longer than the input: "ß"
  // becomes "SS", and "ΐ" a capital iota with two combining marks. The literals with stray bytes
  // are split before "b" and "B" because those are hexadecimal digits and would otherwise be read
  // as part of the \xc3 escape.
  const struct {
    const char* text;
    const char* capitals;
  } cases[] = {
      {"Großkopf", "GROSSKOPF"},  // one small letter, two capitals
      {"GROẞKOPF", "GROẞKOPF"},   // the capital sharp s is already one
      {"ﬁscher ﬂoß", "FISCHER FLOSS"},
      {"ŉ ǰ", "ʼN J\xcc\x8c"},
      {"ΐ ΰ ς", "\u0399\u0308\u0301 \u03A5\u0308\u0301 \u03A3"},
      {"größer", "GRÖSSER"},
      {"山田 ﾀﾛｳ", "山田 ﾀﾛｳ"},  // no case
      {"a\xff\xc3"
       "b",
       "A\xff\xc3"
       "B"},  // bytes that are not UTF-8 stay
  };
  for (const auto& c : cases) EXPECT_EQ(upper_case_letters(c.text), c.capitals) << c.text;
}

}  // namespace
}  // namespace motion
