/*
 * Turns a recording's path into its text file's: run_1.dcm gives run_1.txt.
 */
#include "session/output_name.h"

#include "files/file_name.h"
#include "session/built_in_settings.h"

namespace motion {

std::string output_file_for(const std::string& first_path) {
  return with_extension(first_path, output_extension);
}

}  // namespace motion
