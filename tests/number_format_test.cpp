/*
 * Pins down format_number in two ways. A table fixes the exact text for chosen doubles, and a
 * longer run reads the text of generated doubles back with std::from_chars and compares the bits.
 * The table alone would miss rare values, and the round trip alone would accept a text that is
 * correct but laid out differently.
 */
#include "export/number_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace motion {
namespace {

// Plain form holds from 0.0001 up to 9999999999999998.0 and keeps a point, so -40 * 0.05 gives
// "-2.0"; 9.999999999999999e-05 and 1e16, just outside, take an exponent.
TEST(number_format, writes_the_shortest_text_in_plain_or_exponent_form) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {2.0, "2.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-7.0, "-7.0"},
      {2.5, "2.5"},
      {3 * 0.1, "0.30000000000000004"},
      {250 * 0.01, "2.5"},
      {-40 * 0.05, "-2.0"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {1e-05, "1e-05"},
      {9.999999999999999e-05, "9.999999999999999e-05"},
      {2.5e-07, "2.5e-07"},
      {-1.5e-300, "-1.5e-300"},
      {1e16, "1e+16"},
      {1.2345e16, "1.2345e+16"},
      {1234567890123456.0, "1234567890123456.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {123.456, "123.456"},
      {100.0, "100.0"},
      {65535 * 0.01, "655.35"},
      {1e22, "1e+22"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_number(c.value), c.text) << c.text;
}

// Every written text reads back as the same double, whatever the magnitude, and never needs more
// room than max_number_chars.
TEST(number_format, round_trips_random_doubles) {
  std::mt19937_64 random(42);
  for (int i = 0; i < 200000; ++i) {
    double value;
    if (i % 2 == 0) {
      // Raw bits reach subnormals and both ends of the exponent range; infinities and NaNs are
      // skipped.
      const std::uint64_t bits = random();
      std::memcpy(&value, &bits, sizeof value);
      if (!std::isfinite(value)) continue;
    } else {
      // A 32-bit integer times 2^-60 to 2^19, which a double holds exactly.
      value = static_cast<double>(static_cast<std::int32_t>(random())) *
              std::ldexp(1.0, static_cast<int>(random() % 80) - 60);
    }
    const std::string text = format_number(value);
    ASSERT_LE(text.size(), max_number_chars);
    double back = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
    // memcmp also tells -0.0 from 0.0, which == would not.
    ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
  }
}

}  // namespace
}  // namespace motion
