#pragma once

#include <stdexcept>
#include <string>

namespace motion {

// The one failure type the user gets to see: every message names the file concerned and what is
// wrong with it. The entry point prints it and exits with a non-zero status.
class export_error : public std::runtime_error {
 public:
  explicit export_error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace motion
