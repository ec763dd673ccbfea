#include "dicom_text/character_conversion.h"

#ifdef _WIN32
#include <windows.h>

#include <optional>

#include "dicom_text/jis_x_0212_table.h"
#else
#include <iconv.h>
#endif

#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace motion::detail {

void append_code_point(char32_t code_point, std::string& utf8) {
  const auto byte = [&utf8](char32_t bits) { utf8 += static_cast<char>(bits); };
  if (code_point < 0x80) {
    byte(code_point);
  } else if (code_point < 0x800) {
    byte(0xC0 | (code_point >> 6));
    byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    byte(0xE0 | (code_point >> 12));
    byte(0x80 | ((code_point >> 6) & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  } else {
    byte(0xF0 | (code_point >> 18));
    byte(0x80 | ((code_point >> 12) & 0x3F));
    byte(0x80 | ((code_point >> 6) & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  }
}

#ifdef _WIN32

namespace {

// UTF-16 from MultiByteToWideChar, or nothing if a byte sequence is invalid or has no character.
bool to_utf16(unsigned code_page, std::string_view encoded, std::vector<wchar_t>& wide) {
  const int size = static_cast<int>(encoded.size());
  const int length =
      MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, encoded.data(), size, nullptr, 0);
  if (length <= 0) return false;
  wide.resize(static_cast<size_t>(length));
  return MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, encoded.data(), size, wide.data(),
                             length) == length;
}

// JIS X 0212 in EUC-JP's three-byte form (0x8F, then row and cell with their high bits set), from
// the build's table: no Windows code page reads it.
bool append_jis_x_0212(std::string_view encoded, std::string& utf8) {
  if (encoded.empty() || encoded.size() % 3 != 0) return false;
  std::string converted;
  for (size_t i = 0; i < encoded.size(); i += 3) {
    const auto lead = static_cast<unsigned char>(encoded[i]);
    const auto row = static_cast<unsigned char>(encoded[i + 1]);
    const auto cell = static_cast<unsigned char>(encoded[i + 2]);
    if (lead != 0x8F || row < 0xA1 || row > 0xFE || cell < 0xA1 || cell > 0xFE) return false;
    const char16_t character = jis_x_0212_characters[(row - 0xA1) * 94 + (cell - 0xA1)];
    if (character == 0) return false;
    append_code_point(character, converted);
  }
  utf8 += converted;
  return true;
}

// A GB18030 four-byte character beyond the Basic Multilingual Plane: GB 18030 gives U+10000 to
// U+10FFFF the sequences from 0x90308130 on, in order (10 x 126 x 10 per lead byte).
std::optional<char32_t> gb18030_beyond_bmp(std::string_view encoded) {
  if (encoded.size() != 4) return std::nullopt;
  const auto b = [encoded](size_t i) { return static_cast<unsigned char>(encoded[i]); };
  if (b(0) < 0x90 || b(0) > 0xE3 || b(1) < 0x30 || b(1) > 0x39 || b(2) < 0x81 || b(2) > 0xFE ||
      b(3) < 0x30 || b(3) > 0x39)
    return std::nullopt;
  const char32_t code_point =
      0x10000 + (((b(0) - 0x90) * 10 + (b(1) - 0x30)) * 126 + (b(2) - 0x81)) * 10 + (b(3) - 0x30);
  if (code_point > 0x10FFFF) return std::nullopt;
  return code_point;
}

}  // namespace

bool append_converted(const character_set& set, std::string_view encoded, std::string& utf8) {
  if (set.layout == byte_layout::pairs_g0 && set.converter_prefix == "\x8F")
    return append_jis_x_0212(encoded, utf8);
  if (set.windows_code_page == 0 || encoded.empty() ||
      encoded.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return encoded.empty();
  std::vector<wchar_t> wide;
  bool read = to_utf16(set.windows_code_page, encoded, wide);
  // Code page 54936 (GB18030) is missing from some Windows builds and from Wine. GBK (936) reads
  // the same one- and two-byte characters, and those beyond the BMP follow from their bytes; the
  // four-byte ones within it (GB 18030 maps them by a table of ranges) then become U+FFFD.
  if (!read && set.layout == byte_layout::gb18030 && !IsValidCodePage(set.windows_code_page)) {
    if (const auto code_point = gb18030_beyond_bmp(encoded)) {
      append_code_point(*code_point, utf8);
      return true;
    }
    read = to_utf16(936, encoded, wide);
  }
  if (!read) return false;
  std::string converted;
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t unit = static_cast<char16_t>(wide[i]);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < wide.size() &&
        static_cast<char16_t>(wide[i + 1]) >= 0xDC00 &&
        static_cast<char16_t>(wide[i + 1]) < 0xE000) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char16_t>(wide[++i]) - 0xDC00);
    } else if (unit >= 0xD800 && unit < 0xE000) {
      return false;
    }
    append_code_point(unit, converted);
  }
  utf8 += converted;
  return true;
}

#else

namespace {

// An iconv descriptor from one encoding to UTF-8, closed when it goes.
class iconv_to_utf8 {
 public:
  explicit iconv_to_utf8(const char* from) : descriptor_(iconv_open("UTF-8", from)) {}
  ~iconv_to_utf8() {
    if (usable()) iconv_close(descriptor_);
  }
  iconv_to_utf8(const iconv_to_utf8&) = delete;
  iconv_to_utf8& operator=(const iconv_to_utf8&) = delete;
  bool usable() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return descriptor_; }

 private:
  iconv_t descriptor_;
};

// Each thread keeps one descriptor per set: opening one costs more than most values take to
// convert. The table's sets live as long as the program.
iconv_to_utf8& converter_for(const character_set& set) {
  thread_local std::map<const character_set*, std::unique_ptr<iconv_to_utf8> > converters;
  auto& converter = converters[&set];
  if (!converter) converter = std::make_unique<iconv_to_utf8>(std::string(set.iconv_name).c_str());
  return *converter;
}

}  // namespace

bool append_converted(const character_set& set, std::string_view encoded, std::string& utf8) {
  if (encoded.empty()) return true;
  if (set.iconv_name.empty()) return false;
  const iconv_to_utf8& converter = converter_for(set);
  if (!converter.usable()) return false;
  iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  // No character of these sets needs more than four UTF-8 bytes per byte it takes.
  std::string converted(encoded.size() * 4, '\0');
  char* in = const_cast<char*>(encoded.data());  // iconv's signature, it only reads
  size_t in_left = encoded.size();
  char* out = converted.data();
  size_t out_left = converted.size();
  // Irreversible conversions (a count above zero) are characters without an exact Unicode
  // equivalent: glibc substitutes them, so they count as undecodable too.
  if (iconv(converter.get(), &in, &in_left, &out, &out_left) != 0 || in_left != 0) return false;
  converted.resize(converted.size() - out_left);
  utf8 += converted;
  return true;
}

#endif

}  // namespace motion::detail
