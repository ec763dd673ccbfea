#pragma once

#include <string>

namespace motion {

// The type a figure image at `path` is written as: the text after the last '.' in its name, in
// lower case ("" if the name has no '.'). Plain text work, so that a command line can be checked
// without loading anything that draws.
inline std::string figure_image_type(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  const std::size_t name_start = separator == std::string::npos ? 0 : separator + 1;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < name_start) return {};
  std::string type = path.substr(dot + 1);
  for (char& c : type)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return type;
}

// Whether `path` names a file type a figure image can be written as: .png or .pdf, in any letter
// case.
inline bool is_figure_image_path(const std::string& path) {
  const std::string type = figure_image_type(path);
  return type == "png" || type == "pdf";
}

}  // namespace motion
