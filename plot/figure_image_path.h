#pragma once

#include <string_view>

#include "files/file_name.h"

namespace motion {

enum class figure_image_type { none, png, pdf, jpeg };

// The type a figure image at `path` is written as, by its extension (as extension_of finds it), in
// any letter case: .png, .pdf, .jpg or .jpeg; none for any other extension or none at all. The
// trace window saves all of these; the command line draws PNG and PDF. Plain text work, so that a
// command line can be checked without loading anything that draws.
inline figure_image_type figure_image_type_of(std::string_view path) {
  if (has_extension(path, ".png")) return figure_image_type::png;
  if (has_extension(path, ".pdf")) return figure_image_type::pdf;
  if (has_extension(path, ".jpg") || has_extension(path, ".jpeg")) return figure_image_type::jpeg;
  return figure_image_type::none;
}

// Whether the command line can draw a figure into `path`: a .png or .pdf file.
inline bool is_figure_image_path(std::string_view path) {
  const figure_image_type type = figure_image_type_of(path);
  return type == figure_image_type::png || type == figure_image_type::pdf;
}

}  // namespace motion
