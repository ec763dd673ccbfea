#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

namespace motion {

// A file opened through the C library's streams, closed when it goes out of scope. Every
// operation that fails says why, as the C library reports it: POSIX and the Windows C runtime
// both give the reason (errno) whenever fopen, fread, fwrite, fseek or fclose fails, where
// iostreams promise none.
class c_file {
 public:
  enum class mode {
    read,    // an existing file, for reading
    create,  // a new file, or an existing one emptied, for writing
    append,  // writing at the end of an existing file, or of a new one
  };

  c_file() = default;  // not open yet
  ~c_file();
  c_file(const c_file&) = delete;
  c_file& operator=(const c_file&) = delete;

  // Opens `path` (UTF-8); says why if it cannot (on Windows, in the system's own words).
  std::error_code open(const std::string& path, mode how);

  // Copies `length` bytes from `offset` on to `out`. Reads that follow one another need no seek,
  // which would drop what the stream has read ahead. A file that ends before `offset + length`
  // gives an input/output error: callers know the file's size before they read.
  std::error_code read_at(std::uint64_t offset, char* out, std::size_t length);

  std::error_code write(const char* text, std::size_t length);

  // Writes what is still buffered and closes the file (if it is open).
  std::error_code close();

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t position_ = 0;  // where the next read_at needs no seek
};

}  // namespace motion
