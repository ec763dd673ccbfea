#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

namespace motion {

// Bytes that DCMTK's streams read from: the file itself (file_source), or a deflated data set
// inflated into memory. Reads are by position, so that the parse and every later load of a long
// value can each keep a position of their own in the same bytes.
class byte_source {
 public:
  virtual ~byte_source() = default;
  virtual std::uint64_t size() const = 0;
  // Copies `length` bytes from `offset` on (`offset + length <= size()`); says why if the system
  // could not read them.
  virtual std::error_code read_at(std::uint64_t offset, char* out, std::size_t length) = 0;
};

class memory_source final : public byte_source {
 public:
  explicit memory_source(std::vector<char> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::error_code read_at(std::uint64_t offset, char* out, std::size_t length) override {
    std::memcpy(out, bytes_.data() + offset, length);
    return {};
  }

 private:
  std::vector<char> bytes_;
};

}  // namespace motion
