#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace motion {

enum class figure_image_type { none, png, pdf, jpeg };

// The type a figure image at `path` is written as, by the extension of its last path component
// ("/" and "\" both separate components), in any letter case: .png, .pdf, .jpg or .jpeg; none for
// any other extension or none at all. The trace window saves all of these; the command line draws
// PNG and PDF. Plain text work, so that a command line can be checked without loading anything
// that draws.
inline figure_image_type figure_image_type_of(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  const std::size_t name_start = separator == std::string_view::npos ? 0 : separator + 1;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < name_start) return figure_image_type::none;
  std::string extension(path.substr(dot + 1));
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (extension == "png") return figure_image_type::png;
  if (extension == "pdf") return figure_image_type::pdf;
  if (extension == "jpg" || extension == "jpeg") return figure_image_type::jpeg;
  return figure_image_type::none;
}

// Whether the command line can draw a figure into `path`: a .png or .pdf file.
inline bool is_figure_image_path(std::string_view path) {
  const figure_image_type type = figure_image_type_of(path);
  return type == figure_image_type::png || type == figure_image_type::pdf;
}

}  // namespace motion
