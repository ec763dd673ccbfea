#include "dicom_text/dicom_text.h"

#include <vector>

#include "dicom_text/character_conversion.h"
#include "dicom_text/dicom_character_sets.h"

namespace motion {
namespace {

using detail::byte_layout;
using detail::character_set;

constexpr unsigned char escape_byte = 0x1B;
constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Collects the decoded text. Characters of one set are converted together; each run of bytes that
// cannot be decoded shows as one U+FFFD.
class text_builder {
 public:
  void add_utf8(std::string_view utf8) {
    flush();
    text_.utf8 += utf8;
    in_undecodable_run_ = false;
  }

  // One whole character of `set`, as stored.
  void add_character(const character_set& set, std::string_view bytes) {
    if (pending_set_ != &set) flush();
    pending_set_ = &set;
    const size_t start = pending_.size();
    pending_ += set.converter_prefix;
    for (const char byte : bytes)
      pending_ += set.converter_high_bit ? static_cast<char>(byte | 0x80) : byte;
    pending_lengths_.push_back(pending_.size() - start);
  }

  void add_undecodable() {
    flush();
    if (!in_undecodable_run_) text_.utf8 += replacement_character;
    in_undecodable_run_ = true;
    text_.replaced = true;
  }

  decoded_text finish() {
    flush();
    return std::move(text_);
  }

 private:
  void flush() {
    if (pending_.empty()) return;
    const character_set& set = *pending_set_;
    const std::string pending = std::move(pending_);
    const std::vector<size_t> lengths = std::move(pending_lengths_);
    pending_.clear();
    pending_lengths_.clear();
    pending_set_ = nullptr;
    if (detail::append_converted(set, pending, text_.utf8)) {
      in_undecodable_run_ = false;
      return;
    }
    // One by one, to keep what converts and mark only what does not.
    size_t start = 0;
    for (const size_t length : lengths) {
      if (detail::append_converted(set, std::string_view(pending).substr(start, length),
                                   text_.utf8))
        in_undecodable_run_ = false;
      else
        add_undecodable();
      start += length;
    }
  }

  decoded_text text_;
  const character_set* pending_set_ = nullptr;
  std::string pending_;
  std::vector<size_t> pending_lengths_;
  bool in_undecodable_run_ = false;
};

unsigned char byte_at(std::string_view bytes, size_t i) {
  return static_cast<unsigned char>(bytes[i]);
}

bool in_range(std::string_view bytes, size_t i, unsigned char low, unsigned char high) {
  return i < bytes.size() && byte_at(bytes, i) >= low && byte_at(bytes, i) <= high;
}

// The length of the well-formed UTF-8 sequence at `i` (Unicode's table 3-7: no overlong forms,
// no surrogates, nothing above U+10FFFF), or 0.
size_t utf8_sequence_length(std::string_view bytes, size_t i) {
  const unsigned char lead = byte_at(bytes, i);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return in_range(bytes, i + 1, 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return in_range(bytes, i + 1, low, high) && in_range(bytes, i + 2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return in_range(bytes, i + 1, low, high) && in_range(bytes, i + 2, 0x80, 0xBF) &&
                   in_range(bytes, i + 3, 0x80, 0xBF)
               ? 4
               : 0;
  }
  return 0;
}

// The length of the GB18030 or GBK character at `i` (a byte above 0x80), or 0 if malformed.
size_t chinese_sequence_length(std::string_view bytes, size_t i, bool gb18030) {
  if (!in_range(bytes, i, 0x81, 0xFE)) return 0;
  if (in_range(bytes, i + 1, 0x40, 0x7E) || in_range(bytes, i + 1, 0x80, 0xFE)) return 2;
  if (gb18030 && in_range(bytes, i + 1, 0x30, 0x39) && in_range(bytes, i + 2, 0x81, 0xFE) &&
      in_range(bytes, i + 3, 0x30, 0x39))
    return 4;
  return 0;
}

// Sets that take the whole value: UTF-8, GB18030 and GBK allow no code extensions.
decoded_text decode_without_extensions(std::string_view bytes, const character_set& set) {
  text_builder text;
  for (size_t i = 0; i < bytes.size();) {
    if (byte_at(bytes, i) < 0x80) {
      text.add_utf8(bytes.substr(i, 1));
      ++i;
      continue;
    }
    const size_t length =
        set.layout == byte_layout::utf8
            ? utf8_sequence_length(bytes, i)
            : chinese_sequence_length(bytes, i, set.layout == byte_layout::gb18030);
    if (length == 0) {
      text.add_undecodable();
      ++i;
    } else if (set.layout == byte_layout::utf8) {
      text.add_utf8(bytes.substr(i, length));
      i += length;
    } else {
      text.add_character(set, bytes.substr(i, length));
      i += length;
    }
  }
  return text.finish();
}

bool is_g0(const character_set& set) {
  return set.layout == byte_layout::ascii || set.layout == byte_layout::pairs_g0;
}

// ISO 2022 code extensions as PS3.5 6.1.2.5 describes them: G0 holds ISO-IR 6 or a two-byte set
// (bytes below 0x80), G1 a set read from bytes above 0x7F; escape sequences designate them, and
// both return to their initial sets at each delimiter.
class iso2022_decoder {
 public:
  iso2022_decoder(std::string_view bytes, const character_set* initial_g1, bool person_name)
      : bytes_(bytes), initial_g1_(initial_g1), g1_(initial_g1), person_name_(person_name) {}

  decoded_text decode() {
    while (i_ < bytes_.size()) {
      const unsigned char byte = byte_at(bytes_, i_);
      if (byte == escape_byte)
        read_escape_sequence();
      else if (byte < 0x20)
        read_delimiter();  // CR, LF, FF, TAB and the other control characters
      else if (byte < 0x80)
        read_g0();
      else
        read_g1();
    }
    return text_.finish();
  }

 private:
  void return_to_initial_sets() {
    g0_ = &detail::default_repertoire();
    g1_ = initial_g1_;
  }

  void read_delimiter() {
    return_to_initial_sets();
    text_.add_utf8(bytes_.substr(i_++, 1));
  }

  // ESC, intermediate bytes 0x20..0x2F, a final byte 0x30..0x7E (ISO/IEC 2022).
  void read_escape_sequence() {
    size_t end = i_ + 1;
    while (in_range(bytes_, end, 0x20, 0x2F)) ++end;
    if (!in_range(bytes_, end, 0x30, 0x7E)) {
      // Cut short: the bytes read so far are lost, whatever follows is read afresh.
      text_.add_undecodable();
      i_ = end;
      return;
    }
    const std::string_view sequence = bytes_.substr(i_ + 1, end - i_);
    i_ = end + 1;
    if (const character_set* set = detail::find_escape(sequence)) {
      (is_g0(*set) ? g0_ : g1_) = set;
      return;
    }
    // An unknown set: what it designates cannot be read until the next delimiter. The first
    // intermediate byte says which of G0 ('(', or '$' for a two-byte set) and G1 (')', '-') it
    // replaces; G2 and G3 are not used in DICOM.
    text_.add_undecodable();
    const char slot = sequence.size() >= 3 && sequence[0] == '$' ? sequence[1] : sequence[0];
    if (slot == '(' || slot == '$')
      g0_ = &detail::unknown_set();
    else if (slot == ')' || slot == '-')
      g1_ = &detail::unknown_set();
  }

  void read_g0() {
    const unsigned char byte = byte_at(bytes_, i_);
    // SPACE and DELETE are the same in every G0 set.
    if (byte == 0x20 || byte == 0x7F || g0_->layout == byte_layout::ascii) {
      if (byte == '\\' || (person_name_ && (byte == '^' || byte == '='))) return_to_initial_sets();
      text_.add_utf8(bytes_.substr(i_++, 1));
    } else if (g0_->layout == byte_layout::pairs_g0 && in_range(bytes_, i_ + 1, 0x21, 0x7E)) {
      text_.add_character(*g0_, bytes_.substr(i_, 2));
      i_ += 2;
    } else {
      text_.add_undecodable();
      ++i_;
    }
  }

  void read_g1() {
    const unsigned char byte = byte_at(bytes_, i_);
    const byte_layout layout = g1_ ? g1_->layout : byte_layout::unknown;
    size_t length = 0;
    if (layout == byte_layout::upper_96 && byte >= 0xA0)
      length = 1;
    else if (layout == byte_layout::katakana && byte >= 0xA1 && byte <= 0xDF)
      length = 1;
    else if (layout == byte_layout::pairs_g1 && byte >= 0xA1 && byte <= 0xFE &&
             in_range(bytes_, i_ + 1, 0xA1, 0xFE))
      length = 2;
    if (length == 0) {
      text_.add_undecodable();
      ++i_;
      return;
    }
    text_.add_character(*g1_, bytes_.substr(i_, length));
    i_ += length;
  }

  std::string_view bytes_;
  size_t i_ = 0;
  const character_set* initial_g1_;
  const character_set* g0_ = &detail::default_repertoire();
  const character_set* g1_;
  bool person_name_;
  text_builder text_;
};

// A defined term without its padding: spaces, and a NUL where a writer got the padding wrong.
std::string_view trimmed(std::string_view term) {
  while (!term.empty() && term.front() == ' ') term.remove_prefix(1);
  while (!term.empty() && (term.back() == ' ' || term.back() == '\0')) term.remove_suffix(1);
  return term;
}

}  // namespace

decoded_text decode_dicom_text(std::string_view bytes, std::string_view specific_character_set,
                               bool person_name) {
  // Only value 1 sets the initial state; the other values name sets reached by escape sequences,
  // which are honoured for every set known here whether declared or not. An unknown value 1
  // leaves the default repertoire, so that only bytes above 0x7F are lost.
  const character_set* initial = detail::find_character_set(
      trimmed(specific_character_set.substr(0, specific_character_set.find('\\'))));
  if (initial && (initial->layout == byte_layout::utf8 || initial->layout == byte_layout::gb18030 ||
                  initial->layout == byte_layout::gbk))
    return decode_without_extensions(bytes, *initial);
  // A two-byte G0 set cannot be value 1 (it would leave no way to write the delimiters).
  const character_set* initial_g1 = initial && !is_g0(*initial) ? initial : nullptr;
  return iso2022_decoder(bytes, initial_g1, person_name).decode();
}

}  // namespace motion
