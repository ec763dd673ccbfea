#include "app/output_name.h"

#include "app/built_in_settings.h"

namespace motion {

std::string output_file_for(const std::string& first_path) {
  const auto separator = first_path.find_last_of("/\\");
  const std::size_t name_start = separator == std::string::npos ? 0 : separator + 1;
  const auto dot = first_path.find_last_of('.');
  std::string stem = first_path;
  if (dot != std::string::npos && dot > name_start) {
    const auto first_non_dot = first_path.find_first_not_of('.', name_start);
    if (first_non_dot < dot) stem.resize(dot);
  }
  return stem + std::string(output_extension);
}

}  // namespace motion
