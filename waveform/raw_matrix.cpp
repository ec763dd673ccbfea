#include "waveform/raw_matrix.h"

#include <bit>
#include <type_traits>

namespace motion {
namespace {

template <typename T>
std::vector<T> read_as(std::size_t count, byte_order order,
                       const std::function<void(std::span<std::uint8_t>)>& read_stored) {
  std::vector<T> values(count);
  // With no samples (zero samples or zero channels) there is nothing to read, and data() may be
  // null.
  if (count == 0) return values;
  read_stored({reinterpret_cast<std::uint8_t*>(values.data()), count * sizeof(T)});
  const bool stored_little = order == byte_order::little;
  const bool host_little = std::endian::native == std::endian::little;
  if constexpr (sizeof(T) > 1) {
    if (stored_little != host_little) {
      using U = std::make_unsigned_t<T>;
      for (T& value : values) {
        U u = static_cast<U>(value);
        U swapped = 0;
        for (std::size_t b = 0; b < sizeof(T); ++b) {
          swapped = static_cast<U>((swapped << 8) | (u & 0xFF));
          u = static_cast<U>(u >> 8);
        }
        value = static_cast<T>(swapped);
      }
    }
  }
  return values;
}

}  // namespace

std::int64_t raw_matrix::at(std::size_t sample, std::size_t channel) const {
  return std::visit(
      [&](const auto& v) { return static_cast<std::int64_t>(v[sample * channels + channel]); },
      values);
}

std::vector<double> raw_matrix::scaled_column(std::size_t channel, double factor) const {
  std::vector<double> column;
  column.reserve(samples);
  std::visit(
      [&](const auto& v) {
        for (std::size_t s = 0; s < samples; ++s)
          column.push_back(static_cast<double>(v[s * channels + channel]) * factor);
      },
      values);
  return column;
}

raw_matrix read_samples(std::size_t samples, std::size_t channels, const sample_layout& layout,
                        const std::function<void(std::span<std::uint8_t>)>& read_stored) {
  raw_matrix raw;
  raw.samples = samples;
  raw.channels = channels;
  const std::size_t count = samples * channels;
  const auto read = [&]<typename T>(T) -> raw_matrix::storage {
    return read_as<T>(count, layout.order, read_stored);
  };
  switch (layout.bits_allocated) {
    case 8:
      raw.values = layout.is_signed ? read(std::int8_t{}) : read(std::uint8_t{});
      break;
    case 16:
      raw.values = layout.is_signed ? read(std::int16_t{}) : read(std::uint16_t{});
      break;
    default:
      raw.values = layout.is_signed ? read(std::int32_t{}) : read(std::uint32_t{});
      break;
  }
  return raw;
}

}  // namespace motion
