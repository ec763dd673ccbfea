/*
 * Spreads interleaved integer samples into one column of doubles for each wanted channel.
 * read_samples sizes those columns, picks the integer type from the layout and runs read_columns
 * for it, which fetches block after block through the caller's reader and converts the samples.
 * take_scaled_column then moves single columns out of the finished matrix.
 */
#include "waveform/raw_matrix.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "export/large_pages.h"

namespace motion {
namespace {

// About this many bytes of stored samples are read at a time: few enough to stay in the cache
// while the wanted channels are taken out of them.
constexpr std::size_t block_bytes = std::size_t{1} << 20;

// memcpy allows a sample to start at any address, and the unsigned type keeps sign bits out of the
// shifts; the sign returns with the final cast.
template <typename T>
T load(const std::uint8_t* bytes, bool swap) {
  using U = std::make_unsigned_t<T>;
  U u;
  std::memcpy(&u, bytes, sizeof u);
  if constexpr (sizeof(T) > 1) {
    if (swap) {
      U swapped = 0;
      for (std::size_t b = 0; b < sizeof(T); ++b) {
        // The lowest byte left in u is appended to swapped each turn: 0x1234 gives 0x34, then
        // 0x3412.
        swapped = static_cast<U>((swapped << 8) | (u & 0xFF));
        u = static_cast<U>(u >> 8);
      }
      u = swapped;
    }
  }
  return static_cast<T>(u);
}

template <typename T>
void read_columns(raw_matrix& raw, const std::vector<std::size_t>& read, byte_order order,
                  const stored_bytes_reader& read_stored) {
  const bool swap = (order == byte_order::little) != (std::endian::native == std::endian::little);
  const std::size_t row_bytes = raw.channels * sizeof(T);
  // Three channels of 16 bits make rows of 6 bytes, 174762 to a block. The minimum of 1 keeps the
  // loop advancing if a row is longer than block_bytes.
  const std::size_t rows_per_block = std::max<std::size_t>(1, block_bytes / row_bytes);
  std::vector<std::uint8_t> block(std::min(rows_per_block, raw.samples) * row_bytes);
  for (std::size_t first = 0; first < raw.samples; first += rows_per_block) {
    const std::size_t rows = std::min(rows_per_block, raw.samples - first);
    read_stored(std::uint64_t{first} * row_bytes, {block.data(), rows * row_bytes});
    for (const std::size_t channel : read) {
      double* out = raw.columns[channel].data() + first;
      const std::uint8_t* in = block.data() + channel * sizeof(T);
      for (std::size_t r = 0; r < rows; ++r, in += row_bytes)
        out[r] = static_cast<double>(load<T>(in, swap));
    }
  }
}

}  // namespace

std::vector<double> raw_matrix::take_scaled_column(std::size_t channel, double factor) {
  // A column already taken is empty, so it fails the size test like an unread one, unless samples
  // is 0.
  if (channel >= columns.size() || columns[channel].size() != samples)
    throw std::out_of_range("raw_matrix::take_scaled_column: the channel was not read");
  std::vector<double> column = std::move(columns[channel]);
  columns[channel] = {};
  for (double& value : column) value *= factor;
  return column;
}

raw_matrix read_samples(std::size_t samples, std::size_t channels, const sample_layout& layout,
                        const std::vector<bool>& wanted, const stored_bytes_reader& read_stored) {
  raw_matrix raw;
  raw.samples = samples;
  raw.channels = channels;
  raw.columns.resize(channels);
  std::vector<std::size_t> read;
  for (std::size_t c = 0; c < channels && c < wanted.size(); ++c) {
    if (!wanted[c]) continue;
    raw.columns[c] = vector_with_large_pages(samples);
    // read_columns writes through data(), so the column needs its full size before the first
    // block.
    raw.columns[c].resize(samples);
    read.push_back(c);
  }
  // With no channels, read is empty, so this return also keeps read_columns from dividing by a
  // row_bytes of 0.
  if (read.empty() || samples == 0) return raw;

  // The argument only selects T; its value is unused.
  const auto read_as = [&]<typename T>(T) {
    read_columns<T>(raw, read, layout.order, read_stored);
  };
  switch (layout.bits_allocated) {
    case 8:
      layout.is_signed ? read_as(std::int8_t{}) : read_as(std::uint8_t{});
      break;
    case 16:
      layout.is_signed ? read_as(std::int16_t{}) : read_as(std::uint16_t{});
      break;
    // Every width other than 8 and 16 is read as 32 bits, so callers must have ruled out
    // unsupported ones.
    default:
      layout.is_signed ? read_as(std::int32_t{}) : read_as(std::uint32_t{});
      break;
  }
  return raw;
}

}  // namespace motion
