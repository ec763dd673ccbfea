#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace motion {

// The stored samples of a multiplex group, a column for each channel that was read, converted to
// double. The conversion is exact: samples are integers of at most 32 bits.
struct raw_matrix {
  std::size_t samples = 0;
  std::size_t channels = 0;  // as the group declares them, read or not
  // `channels` entries; `samples` values for a channel that was read, none for the others.
  std::vector<std::vector<double>> columns;

  // Channel `channel`'s column, each sample multiplied by `factor`, taken out of the matrix (its
  // place is left empty). Throws std::out_of_range for a channel that was not read.
  std::vector<double> take_scaled_column(std::size_t channel, double factor);
};

enum class byte_order { little, big };

struct sample_layout {
  unsigned bits_allocated = 16;  // 8, 16 or 32
  bool is_signed = true;
  byte_order order = byte_order::little;
};

// Copies `out.size()` bytes of the stored samples (channels interleaved, sample by sample, as the
// Waveform Data holds them in the data set's byte order), starting `offset` bytes in.
using stored_bytes_reader = std::function<void(std::uint64_t offset, std::span<std::uint8_t> out)>;

// The matrix of `samples` x `channels` stored samples, with the columns of the channels for which
// `wanted` is true (`wanted` has `channels` entries). The stored bytes are read a block of
// samples at a time into a buffer that is reused, and each wanted channel's samples go from it
// straight into their column: the stored bytes as a whole are never held in memory.
raw_matrix read_samples(std::size_t samples, std::size_t channels, const sample_layout& layout,
                        const std::vector<bool>& wanted, const stored_bytes_reader& read_stored);

}  // namespace motion
