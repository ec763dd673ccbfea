/*
 * Names the text file after the first input, leaving its folder unchanged.
 */
#include "app/output_name.h"

#include "app/built_in_settings.h"
#include "files/file_name.h"

namespace motion {

std::string output_file_for(const std::string& first_path) {
  return with_extension(first_path, output_extension);
}

}  // namespace motion
