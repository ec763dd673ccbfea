/*
 * Turns a UTF-8 path into DCMTK's file name type, and stops a Windows build whose DCMTK lacks the
 * wide-character functions it needs.
 */
#include "archive/dcmtk_file_name.h"

#include "files/file_path.h"

#if defined(_WIN32) && !defined(WIDE_CHAR_FILE_IO_FUNCTIONS)
#error "DCMTK on Windows must be built with wide-character file functions (DCMTK_WIDE_CHAR_FILE_IO_FUNCTIONS)"
#endif

namespace motion {

OFFilename dcmtk_file_name(const std::string& utf8_path) {
#ifdef _WIN32
  return OFFilename(to_fs_path(utf8_path).c_str());
#else
  return OFFilename(utf8_path.c_str());
#endif
}

}  // namespace motion
