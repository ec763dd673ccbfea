#pragma once

#include <string>
#include <string_view>

namespace motion {

// Whether `path` names a file type a figure image can be written as: its name ends in .png or
// .pdf, in any letter case. (Plain text work, so that a command line can be checked without
// loading anything that draws.)
inline bool is_figure_image_path(const std::string& path) {
  const std::size_t name_start = path.find_last_of("/\\") == std::string::npos
                                     ? 0
                                     : path.find_last_of("/\\") + 1;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < name_start) return false;
  std::string suffix = path.substr(dot + 1);
  for (char& c : suffix)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return suffix == "png" || suffix == "pdf";
}

}  // namespace motion
