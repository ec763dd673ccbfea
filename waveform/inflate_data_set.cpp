/*
 * Inflates a raw deflate stream held in memory into one growing buffer. Each turn of the loop
 * refills the input once zlib has used it up, enlarges the output if it is full and calls inflate
 * once, until the stream ends. The zlib state belongs to an object whose destructor releases it,
 * so it is freed on the throwing paths too.
 */
#include "waveform/inflate_data_set.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <new>

#include "files/export_error.h"

namespace motion {
namespace {

constexpr std::size_t max_inflated_bytes = std::size_t{1} << 30;

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw export_error(path + ": " + what);
}

class inflate_stream {
 public:
  inflate_stream() {
    // Negative window bits make zlib expect raw deflate data, without a zlib header or checksum.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~inflate_stream() { inflateEnd(&stream); }
  inflate_stream(const inflate_stream&) = delete;
  inflate_stream& operator=(const inflate_stream&) = delete;

  z_stream stream{};
};

}  // namespace

std::vector<char> inflate_data_set(std::span<const char> deflated, const std::string& path) {
  constexpr std::size_t step = std::size_t{1} << 30;  // zlib counts in 32 bits
  inflate_stream inflater;
  z_stream& z = inflater.stream;
  std::vector<char> inflated;
  std::size_t in = 0;
  std::size_t out = 0;
  for (;;) {
    if (z.avail_in == 0 && in < deflated.size()) {
      const std::size_t chunk = std::min(deflated.size() - in, step);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data() + in));
      z.avail_in = static_cast<uInt>(chunk);
      in += chunk;
    }
    if (out == inflated.size()) {
      if (inflated.size() >= max_inflated_bytes)
        fail(path,
             "is too large to be read into memory: its deflated data set inflates to more "
             "than " +
                 std::to_string(max_inflated_bytes >> 20) + " MiB");
      // The first size is four times the input plus 4096, and later ones double up to the limit:
      // 1000 deflated bytes start with 8096, then 16192.
      inflated.resize(
          std::min(std::max(inflated.size() * 2, deflated.size() * 4 + 4096), max_inflated_bytes));
    }
    const std::size_t room = std::min(inflated.size() - out, step);
    z.next_out = reinterpret_cast<Bytef*>(inflated.data() + out);
    z.avail_out = static_cast<uInt>(room);
    const int result = inflate(&z, Z_NO_FLUSH);
    out += room - z.avail_out;
    if (result == Z_STREAM_END) break;
    if (result == Z_OK) continue;
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    // Z_BUF_ERROR only means that no progress was possible: with the output full or input left
    // over, the next turn supplies more.
    if (result == Z_BUF_ERROR && (z.avail_out == 0 || in < deflated.size())) continue;
    if (result == Z_BUF_ERROR)
      fail(path, "is damaged or truncated: its deflated data set ends early");
    fail(path, std::string("is damaged or truncated: its deflated data set cannot be inflated (") +
                   (z.msg != nullptr ? z.msg : "zlib error " + std::to_string(result)) + ")");
  }
  inflated.resize(out);
  return inflated;
}

}  // namespace motion
