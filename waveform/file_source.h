#pragma once

#include <cstdint>
#include <string>

#include "files/c_file.h"
#include "waveform/byte_source.h"

namespace motion {

// A chosen file, read where it is asked. The file is not read into memory: the parse reads the
// small values in order, and the long ones (the samples) are read later, straight to where they
// are wanted. The file's size is taken once, when it is opened; every declared length is checked
// against it.
class file_source final : public byte_source {
 public:
  // Opens the file at `path` (UTF-8). Throws export_error naming it if it is a folder or cannot
  // be opened.
  explicit file_source(const std::string& path);

  std::uint64_t size() const override { return size_; }
  std::error_code read_at(std::uint64_t offset, char* out, std::size_t length) override {
    return file_.read_at(offset, out, length);
  }

 private:
  c_file file_;
  std::uint64_t size_ = 0;
};

}  // namespace motion
