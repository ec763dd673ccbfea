#pragma once

#include <string>

namespace motion {

// `pdf` (a complete PDF as Qt's PDF writer makes it) with `author` (UTF-8) in its metadata, in
// both places PDF/A asks it to agree: the document information dictionary's /Author and the XMP
// packet's dc:creator. The change is appended as an incremental update (a new information
// dictionary and XMP stream, their cross-reference section and a trailer pointing back at the
// original's), so the bytes the writer made are kept as they are. Throws std::runtime_error
// where `pdf` lacks what the update builds on.
std::string with_author(std::string pdf, const std::string& author);

}  // namespace motion
