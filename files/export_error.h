#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace motion {

// What went wrong, for the program that decides what to do about it: the user asked for what
// cannot be done (an option, a field of the window), a file read is not what it should be, a file
// cannot be written, or an archive cannot be reached or asked. The message is the same either way.
enum class error_kind { usage, input, output, archive };

// The one failure type the user gets to see: every message names the file concerned and what is
// wrong with it. The entry point prints it and exits with a non-zero status.
class export_error : public std::runtime_error {
 public:
  explicit export_error(const std::string& message, error_kind kind = error_kind::input)
      : std::runtime_error(message), kind_(kind) {}

  error_kind kind() const noexcept { return kind_; }

 private:
  error_kind kind_;
};

// A failure to reach, ask or understand an archive, or to read the site's archive configuration.
// Its message names the file, section and key, or the archive and what it answered. The same
// error, under the name the archive's callers catch it by; what the user typed wrong for the
// archive (a patient ID that is a pattern, an option without its value) is of kind usage.
class archive_error : public export_error {
 public:
  explicit archive_error(const std::string& message, error_kind kind = error_kind::archive)
      : export_error(message, kind) {}
};

// Any failure in the user's words: an error's own message, "out of memory" where memory ran out,
// "an unknown failure" for what is no std::exception. For the one place that catches everything:
// the programs' entry points and every slot of the windows, so that nothing escapes an event
// loop, which would end the program.
std::string words_of(std::exception_ptr failure);

}  // namespace motion
