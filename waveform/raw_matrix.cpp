#include "waveform/raw_matrix.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace motion {
namespace {

template <typename T>
std::vector<T> decode_as(std::span<const std::uint8_t> bytes, std::size_t count, byte_order order) {
  std::vector<T> values(count);
  // With no samples (zero samples or zero channels) both pointers may be null, which memcpy must
  // not be given even for no bytes.
  if (count > 0) std::memcpy(values.data(), bytes.data(), count * sizeof(T));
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
  std::vector<double> column(samples);
  std::visit(
      [&](const auto& v) {
        for (std::size_t s = 0; s < samples; ++s)
          column[s] = static_cast<double>(v[s * channels + channel]) * factor;
      },
      values);
  return column;
}

raw_matrix decode_samples(std::span<const std::uint8_t> bytes, std::size_t samples,
                          std::size_t channels, const sample_layout& layout) {
  raw_matrix raw;
  raw.samples = samples;
  raw.channels = channels;
  const std::size_t count = samples * channels;
  switch (layout.bits_allocated) {
    case 8:
      raw.values = layout.is_signed
                       ? raw_matrix::storage(decode_as<std::int8_t>(bytes, count, layout.order))
                       : raw_matrix::storage(decode_as<std::uint8_t>(bytes, count, layout.order));
      break;
    case 16:
      raw.values = layout.is_signed
                       ? raw_matrix::storage(decode_as<std::int16_t>(bytes, count, layout.order))
                       : raw_matrix::storage(decode_as<std::uint16_t>(bytes, count, layout.order));
      break;
    default:
      raw.values = layout.is_signed
                       ? raw_matrix::storage(decode_as<std::int32_t>(bytes, count, layout.order))
                       : raw_matrix::storage(decode_as<std::uint32_t>(bytes, count, layout.order));
      break;
  }
  return raw;
}

raw_matrix host_order_samples16(std::span<const std::uint16_t> words, std::size_t samples,
                                std::size_t channels, bool is_signed) {
  raw_matrix raw;
  raw.samples = samples;
  raw.channels = channels;
  const std::uint16_t* const first = words.data();
  const std::uint16_t* const last = first + samples * channels;
  // A signed 16-bit integer may be read through its unsigned counterpart and the other way round.
  if (is_signed)
    raw.values = std::vector<std::int16_t>(reinterpret_cast<const std::int16_t*>(first),
                                           reinterpret_cast<const std::int16_t*>(last));
  else
    raw.values = std::vector<std::uint16_t>(first, last);
  return raw;
}

}  // namespace motion
