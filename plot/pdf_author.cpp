/*
 * Adds an author to a finished PDF by an incremental update: the existing bytes stay, and new
 * copies of the information dictionary and the XMP metadata object follow them under their old
 * numbers. A new cross-reference section and trailer then point to the copies and back to the
 * earlier section. The file is searched as text, not parsed, so it must have a plain trailer and
 * readable XMP; a part that is not found ends in a runtime_error.
 */
#include "plot/pdf_author.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace motion {
namespace {

[[noreturn]] void not_understood(const std::string& what) {
  throw std::runtime_error("the PDF has no " + what + " to add the author to");
}

// The whole number written right after `key` (as in "/Size 36"), from `from` on.
std::size_t number_after(std::string_view text, std::string_view key, std::size_t from = 0) {
  const std::size_t at = text.find(key, from);
  if (at == std::string_view::npos) not_understood(std::string(key));
  std::size_t start = at + key.size();
  while (start < text.size() && (text[start] == ' ' || text[start] == '\n' || text[start] == '\r'))
    ++start;
  std::size_t value = 0;
  // Reading stops at the first character that is no digit, so "/Info 35 0 R" gives 35.
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() + start) not_understood(std::string(key));
  return value;
}

// Where object `number` (generation 0) begins, and where its dictionary's "<<" is.
std::size_t object_at(std::string_view pdf, std::size_t number) {
  std::string heading = std::to_string(number) + " 0 obj\n";
  // The leading newline keeps object 5 from matching inside "15 0 obj"; the search from the end
  // finds the latest copy of an object. The returned offset skips that newline.
  heading.insert(heading.begin(), '\n');
  const std::size_t at = pdf.rfind(heading);
  if (at == std::string_view::npos) not_understood("object " + std::to_string(number));
  return at + 1;
}

// The author as a PDF text string: UTF-16BE with its byte order mark, in hexadecimal, which
// needs no escapes whatever the bytes.
std::string pdf_text_string(const std::string& utf8) {
  std::u16string units;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or four
    // bytes. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t point = length == 1 ? byte : byte & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + k < utf8.size(); ++k)
      point = (point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    if (point > 0x10FFFF) point = 0xFFFD;
    if (point >= 0x10000) {
      // Points beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600, written as D83D
      // DE00.
      point -= 0x10000;
      units += static_cast<char16_t>(0xD800 + (point >> 10));
      units += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
    } else {
      units += static_cast<char16_t>(point);
    }
  }
  std::string hex = "<FEFF";
  char digits[5];
  for (const char16_t unit : units) {
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(unit));
    hex += digits;
  }
  return hex + ">";
}

std::string xml_text(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string offset_entry(std::size_t offset) {
  // A cross-reference entry must be exactly 20 bytes, here ten digits, the generation, the letter
  // and a two-byte line end; the array has one more for the terminator.
  char entry[21];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
  return entry;
}

}  // namespace

std::string with_author(std::string pdf, const std::string& author) {
  // This view looks into pdf's own buffer, which appending may move, so what is needed later is
  // copied out before the first append.
  const std::string_view whole(pdf);
  const std::size_t trailer = whole.rfind("\ntrailer");
  if (trailer == std::string_view::npos) not_understood("trailer");
  const std::string_view trailer_text = whole.substr(trailer);
  const std::size_t size = number_after(trailer_text, "/Size");
  const std::size_t info = number_after(trailer_text, "/Info");
  const std::size_t root = number_after(trailer_text, "/Root");
  // The offset of the section now in force becomes /Prev in the new trailer.
  const std::size_t previous = number_after(trailer_text, "startxref");
  const std::size_t id_at = trailer_text.find("/ID");
  if (id_at == std::string_view::npos) not_understood("/ID");
  const std::size_t id_end = trailer_text.find(']', id_at);
  if (id_end == std::string_view::npos) not_understood("/ID");
  const std::string id(trailer_text.substr(id_at, id_end + 1 - id_at));

  // The information dictionary again, with /Author as its first entry.
  const std::size_t info_at = object_at(whole, info);
  const std::size_t info_open = whole.find("<<", info_at);
  // The search includes endobj so that the close of a nested dictionary is not taken for the end.
  const std::size_t info_close = whole.find(">>\nendobj", info_at);
  if (info_open == std::string_view::npos || info_close == std::string_view::npos)
    not_understood("document information dictionary");
  const std::string info_entries(whole.substr(info_open + 2, info_close - info_open - 2));

  // The XMP packet again, with dc:creator beside dc:title.
  const std::size_t root_at = object_at(whole, root);
  // The search is cut at the catalog's endobj, so that a later object's /Metadata is not picked
  // up.
  const std::size_t metadata =
      number_after(whole.substr(root_at, whole.find("endobj", root_at) - root_at), "/Metadata");
  const std::size_t metadata_at = object_at(whole, metadata);
  const std::size_t length = number_after(whole, "/Length", metadata_at);
  const std::size_t stream = whole.find("stream\n", metadata_at);
  if (stream == std::string_view::npos || stream + 7 + length > whole.size())
    not_understood("XMP stream");
  std::string xmp(whole.substr(stream + 7, length));
  const std::size_t title_end = xmp.find("</dc:title>");
  if (title_end == std::string::npos) not_understood("dc:title");
  // The 11 characters are those of the closing title tag, which puts the creator right after it.
  xmp.insert(title_end + 11, "\n      <dc:creator>\n        <rdf:Seq>\n          <rdf:li>" +
                                 xml_text(author) +
                                 "</rdf:li>\n        </rdf:Seq>\n      </dc:creator>");

  // The update: both objects, their cross-reference section, and a trailer that points back.
  if (!pdf.ends_with('\n')) pdf += '\n';
  // Each offset is the size just before its object is appended, so nothing may be inserted ahead
  // of it afterwards.
  const std::size_t new_info_at = pdf.size();
  pdf += std::to_string(info) + " 0 obj\n<<\n/Author " + pdf_text_string(author) + info_entries +
         ">>\nendobj\n";
  const std::size_t new_metadata_at = pdf.size();
  pdf += std::to_string(metadata) + " 0 obj\n<<\n/Type /Metadata /Subtype /XML\n/Length " +
         std::to_string(xmp.size()) + "\n>>\nstream\n" + xmp + "\nendstream\nendobj\n";
  const std::size_t xref_at = pdf.size();
  // Two subsections of one entry each, since the two object numbers need not be neighbours. No
  // number is new, so /Size stays as it was.
  pdf += "xref\n" + std::to_string(info) + " 1\n" + offset_entry(new_info_at) +
         std::to_string(metadata) + " 1\n" + offset_entry(new_metadata_at);
  pdf += "trailer\n<<\n/Size " + std::to_string(size) + "\n/Info " + std::to_string(info) +
         " 0 R\n/Root " + std::to_string(root) + " 0 R\n/Prev " + std::to_string(previous) + "\n" +
         id + "\n>>\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
  return pdf;
}

}  // namespace motion
