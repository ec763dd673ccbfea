#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// The matrix of samples * channels stored samples. `read_stored` is handed the matrix's own memory,
// samples * channels * bits_allocated / 8 bytes, and must fill it with the Waveform Data's first
// bytes as they stand in the file (in the data set's byte order); they are then put into host
// byte order where that differs. Reading straight into the matrix keeps one copy of the samples.
raw_matrix read_samples(std::size_t samples, std::size_t channels, const sample_layout& layout,
                        const std::function<void(std::span<std::uint8_t>)>& read_stored);

}  // namespace motion
