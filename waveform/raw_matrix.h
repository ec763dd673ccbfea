#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace motion {

// The raw sample matrix of a multiplex group: `samples` rows by `channels` columns of the stored
// integers, row-major (all channels of sample 0, then of sample 1, ...), kept in their stored width
// and signedness in host byte order.
struct raw_matrix {
  using storage = std::variant<std::vector<std::int8_t>, std::vector<std::uint8_t>,
                               std::vector<std::int16_t>, std::vector<std::uint16_t>,
                               std::vector<std::int32_t>, std::vector<std::uint32_t>>;

  std::size_t samples = 0;
  std::size_t channels = 0;
  storage values;

  std::int64_t at(std::size_t sample, std::size_t channel) const;

  // Column `channel`, each sample converted to double and multiplied by `factor`.
  std::vector<double> scaled_column(std::size_t channel, double factor) const;
};

enum class byte_order { little, big };

struct sample_layout {
  unsigned bits_allocated = 16;  // 8, 16 or 32
  bool is_signed = true;
  byte_order order = byte_order::little;
};

// Decodes samples * channels stored samples from `bytes` (the Waveform Data value as it stands in
// the file; anything beyond the samples, such as the pad to even length, is ignored). The caller
// has checked that `bytes` is long enough.
raw_matrix decode_samples(std::span<const std::uint8_t> bytes, std::size_t samples,
                          std::size_t channels, const sample_layout& layout);

// The matrix of samples * channels 16-bit samples that are already in host byte order, as DCMTK
// keeps an OW value; `words` holds at least that many.
raw_matrix host_order_samples16(std::span<const std::uint16_t> words, std::size_t samples,
                                std::size_t channels, bool is_signed);

}  // namespace motion
