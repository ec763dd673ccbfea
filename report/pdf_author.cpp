#include "report/pdf_author.h"

#include <QString>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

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
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() + start) not_understood(std::string(key));
  return value;
}

// Where each object of a PDF's cross-reference table begins, and where the table itself does:
// an object's bytes end where the next object or the table begins. The offsets come from the
// table, not from searching the text, so nothing inside a string (a patient ID, say) can pass
// for the end of an object.
class object_offsets {
 public:
  object_offsets(std::string_view pdf, std::size_t table) : pdf_(pdf), table_(table) {
    if (table >= pdf.size() || pdf.compare(table, 5, "xref\n") != 0)
      not_understood("cross-reference table");
    const std::size_t first = number_after(pdf, "xref", table);
    const std::size_t count = number_after(pdf, " ", pdf.find('\n', table));
    std::size_t entry = pdf.find('\n', pdf.find('\n', table) + 1) + 1;
    if (first != 0 || entry == 0 || count > (pdf.size() - entry) / 20)
      not_understood("cross-reference table");
    for (std::size_t k = 0; k < count; ++k, entry += 20) {
      std::size_t offset = 0;
      std::from_chars(pdf.data() + entry, pdf.data() + entry + 10, offset);
      offsets_.push_back(pdf[entry + 17] == 'n' && offset < table ? offset : 0);
    }
  }

  // Object `number`'s bytes, from its "N 0 obj" to where the next object or the table begins.
  std::string_view object(std::size_t number) const {
    const std::size_t start = number < offsets_.size() ? offsets_[number] : 0;
    const std::string heading = std::to_string(number) + " 0 obj\n";
    if (start == 0 || pdf_.compare(start, heading.size(), heading) != 0)
      not_understood("object " + std::to_string(number));
    std::size_t end = table_;
    for (const std::size_t offset : offsets_)
      if (offset > start && offset < end) end = offset;
    return pdf_.substr(start, end - start);
  }

 private:
  std::string_view pdf_;
  std::size_t table_;
  std::vector<std::size_t> offsets_;
};

// The author as a PDF text string: UTF-16BE with its byte order mark, in hexadecimal, which
// needs no escapes whatever the bytes.
std::string pdf_text_string(const std::string& utf8) {
  std::string hex = "<FEFF";
  char digits[5];
  for (const QChar unit : QString::fromUtf8(utf8)) {
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(unit.unicode()));
    hex += digits;
  }
  return hex + ">";
}

std::string xml_text(const std::string& utf8) {
  return QString::fromUtf8(utf8).toHtmlEscaped().toStdString();
}

std::string offset_entry(std::size_t offset) {
  char entry[21];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
  return entry;
}

}  // namespace

std::string with_author(std::string pdf, const std::string& author) {
  const std::string_view whole(pdf);
  const std::size_t trailer = whole.rfind("\ntrailer");
  if (trailer == std::string_view::npos) not_understood("trailer");
  const std::string_view trailer_text = whole.substr(trailer);
  const std::size_t size = number_after(trailer_text, "/Size");
  const std::size_t info = number_after(trailer_text, "/Info");
  const std::size_t root = number_after(trailer_text, "/Root");
  const std::size_t previous = number_after(trailer_text, "startxref");
  const std::size_t id_at = trailer_text.find("/ID");
  if (id_at == std::string_view::npos) not_understood("/ID");
  const std::size_t id_end = trailer_text.find(']', id_at);
  if (id_end == std::string_view::npos) not_understood("/ID");
  const std::string id(trailer_text.substr(id_at, id_end + 1 - id_at));

  const object_offsets objects(whole, previous);

  // The information dictionary again, with /Author as its first entry.
  const std::string_view info_object = objects.object(info);
  const std::size_t info_open = info_object.find("<<");
  const std::size_t info_close = info_object.rfind(">>\nendobj");
  if (info_open == std::string_view::npos || info_close == std::string_view::npos ||
      info_close < info_open)
    not_understood("document information dictionary");
  const std::string info_entries(info_object.substr(info_open + 2, info_close - info_open - 2));

  // The XMP packet again, with dc:creator beside dc:title.
  const std::size_t metadata = number_after(objects.object(root), "/Metadata");
  const std::string_view metadata_object = objects.object(metadata);
  const std::size_t length = number_after(metadata_object, "/Length");
  const std::size_t stream = metadata_object.find(">>\nstream\n");
  if (stream == std::string_view::npos || stream + 10 + length > metadata_object.size())
    not_understood("XMP stream");
  std::string xmp(metadata_object.substr(stream + 10, length));
  const std::size_t title_end = xmp.find("</dc:title>");
  if (title_end == std::string::npos) not_understood("dc:title");
  xmp.insert(title_end + 11, "\n      <dc:creator>\n        <rdf:Seq>\n          <rdf:li>" +
                                 xml_text(author) +
                                 "</rdf:li>\n        </rdf:Seq>\n      </dc:creator>");

  // The update: both objects, their cross-reference section, and a trailer that points back.
  if (!pdf.ends_with('\n')) pdf += '\n';
  const std::size_t new_info_at = pdf.size();
  pdf += std::to_string(info) + " 0 obj\n<<\n/Author " + pdf_text_string(author) + info_entries +
         ">>\nendobj\n";
  const std::size_t new_metadata_at = pdf.size();
  pdf += std::to_string(metadata) + " 0 obj\n<<\n/Type /Metadata /Subtype /XML\n/Length " +
         std::to_string(xmp.size()) + "\n>>\nstream\n" + xmp + "\nendstream\nendobj\n";
  const std::size_t xref_at = pdf.size();
  pdf += "xref\n" + std::to_string(info) + " 1\n" + offset_entry(new_info_at) +
         std::to_string(metadata) + " 1\n" + offset_entry(new_metadata_at);
  pdf += "trailer\n<<\n/Size " + std::to_string(size) + "\n/Info " + std::to_string(info) +
         " 0 R\n/Root " + std::to_string(root) + " 0 R\n/Prev " + std::to_string(previous) + "\n" +
         id + "\n>>\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
  return pdf;
}

}  // namespace motion
