#pragma once

// DCMTK's classes: included only by this folder's .cpp files.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/ofstd/offile.h>

#include <string>

namespace motion {

// A path (UTF-8, as the tool carries paths) as DCMTK's file functions take it. On Windows that
// is its wide form, which DCMTK, built with wide-character file functions, opens as it is: a
// folder whose name holds letters outside the system's code page works. Elsewhere the UTF-8
// bytes are the name.
OFFilename dcmtk_file_name(const std::string& utf8_path);

}  // namespace motion
