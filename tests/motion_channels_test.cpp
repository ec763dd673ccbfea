/*
 * Checks how motion channels are picked out of a recording's channel definitions and scaled into a
 * table, and what is said when the definitions or the sampling frequency cannot be used. The tests
 * build definitions and a small raw matrix in memory and pass them to get_df, whose two results
 * are the table and the list of channels taken. "a.dcm" is just the name expected at the front of
 * messages. Refusals are turned into text by failure_of, so they can be compared like any other
 * value.
 */
#include "waveform/motion_channels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "files/export_error.h"
#include "tests/test_support.h"

namespace motion {
namespace {

// A raw matrix with every channel read, from sample-major values.
raw_matrix raw_of(std::size_t channels, const std::vector<double>& values) {
  raw_matrix raw;
  raw.channels = channels;
  // Integer division: channels must not be 0, and the number of values should be a multiple of it,
  // or the columns come out uneven.
  raw.samples = values.size() / channels;
  raw.columns.resize(channels);
  // Deals the values out in turn: with 4 channels, values 1 and 5 go to column 1, so {9, -40, 9,
  // 250, 9, 0, 9, 3} gives it {-40, 0}.
  for (std::size_t i = 0; i < values.size(); ++i) raw.columns[i % channels].push_back(values[i]);
  return raw;
}

std::vector<std::string> labels(const motion_table& table) {
  std::vector<std::string> names;
  for (const auto& column : table.columns()) names.push_back(column.label);
  return names;
}

// Copies the values into a vector so that EXPECT_EQ can compare and print them.
std::vector<double> column(const motion_table& table, const char* label) {
  const auto values = table.column_by_label(label);
  return {values.begin(), values.end()};
}

// Catches export_error alone; another exception type escapes and fails the test. When nothing is
// thrown, the returned text matches no expected message, so a missing refusal shows up as a
// mismatch.
std::string failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const export_error& failure) {
    return failure.what();
  }
  return "no failure";
}

TEST(motion_channels, takes_the_motion_labels_in_file_order_and_scales_them) {
  const std::vector<channel_definition> channels = {
      {"ECG", std::nullopt},  // not taken, so its missing sensitivity does not matter
      {"Left-Right", "0.05"},
      {"Pulse", "abc"},
      {"Head-Feet", "0.01"}};
  const auto raw = raw_of(4, {9, -40, 9, 250, 9, 0, 9, 3});
  const auto [df, chs] = get_df(channels, raw, "a.dcm");

  EXPECT_EQ(labels(df), (std::vector<std::string>{"Left-Right", "Head-Feet"}));
  EXPECT_EQ(column(df, "Left-Right"), (std::vector<double>{-2.0, 0.0}));
  // The comparison is exact, so the second value is written as the product 3 * 0.01 to be rounded
  // the same way.
  EXPECT_EQ(column(df, "Head-Feet"), (std::vector<double>{2.5, 3 * 0.01}));
  ASSERT_EQ(chs.size(), 2u);
  // Positions count from 0 over all the definitions, skipped ones included, whereas the error
  // messages count channels from 1.
  EXPECT_EQ(chs[0].position, 1u);
  EXPECT_EQ(chs[1].position, 3u);
  EXPECT_EQ(chs[1].definition.sensitivity, "0.01");
}

TEST(motion_channels, labels_must_match_whole_and_case_sensitively) {
  const std::vector<channel_definition> channels = {
      {"head-feet", "1"}, {"Head-Feet2", "1"}, {" Head-Feet", "1"}, {"Head-Feet", "1"}};
  const auto [df, chs] = get_df(channels, raw_of(4, {1, 2, 3, 4}), "a.dcm");
  ASSERT_EQ(chs.size(), 1u);
  EXPECT_EQ(chs[0].position, 3u);
  EXPECT_EQ(column(df, "Head-Feet"), std::vector<double>{4.0});
}

TEST(motion_channels, a_label_taken_twice_keeps_its_place_with_the_later_values) {
  const std::vector<channel_definition> channels = {
      {"Ant.-Post.", "1"}, {"Head-Feet", "1"}, {"Ant.-Post.", "-1"}};
  const auto [df, chs] = get_df(channels, raw_of(3, {1, 2, 0, 4, 5, 6}), "a.dcm");
  EXPECT_EQ(labels(df), (std::vector<std::string>{"Ant.-Post.", "Head-Feet"}));
  // The third channel's raw {0, 6} times -1 replaces the first channel's {1, 4}. Since -0.0 ==
  // 0.0, this comparison cannot see the sign of the zero, which is why signbit is asked below.
  EXPECT_EQ(column(df, "Ant.-Post."), (std::vector<double>{-0.0, -6.0}));
  // Both definitions of the repeated label stay in this list, though the table has one column for
  // them.
  EXPECT_EQ(chs.size(), 3u);
  // A raw 0 with a negative sensitivity is negative zero, as the product gives.
  EXPECT_TRUE(std::signbit(column(df, "Ant.-Post.")[0]));
}

TEST(motion_channels, no_motion_channel_gives_an_empty_table) {
  const auto [df, chs] = get_df({{"ECG", "1"}}, raw_of(1, {1, 2}), "a.dcm");
  EXPECT_TRUE(df.columns().empty());
  // The raw matrix holds two samples, but a table without columns counts no rows.
  EXPECT_EQ(df.row_count(), 0u);
  EXPECT_TRUE(chs.empty());
}

TEST(motion_channels, faults_of_the_channel_definitions) {
  const struct {
    const char* name;
    std::vector<channel_definition> channels;
    const char* message;
  } cases[] = {
      {"no label beside a motion channel",
       {{"Head-Feet", "1"}, {std::nullopt, "1"}},
       "a.dcm: channel 2 has no ChannelLabel: this tool finds the motion channels by their "
       "labels, so it cannot tell whether this one is among them"},
      {"no label beside channels that are not motion channels",
       {{"ECG", "1"}, {std::nullopt, "1"}},
       "a.dcm: channel 2 has no ChannelLabel: this tool finds the motion channels by their "
       "labels (Head-Feet, Ant.-Post., Left-Right), so this recording holds none it can read"},
      {"more items than channels",
       {{"ECG", "1"}, {"Head-Feet", "1"}, {"Left-Right", "1"}},
       "a.dcm: channel 3 (\"Left-Right\") has no samples: the file declares only 2 waveform "
       "channels"},
      {"no sensitivity",
       {{"Head-Feet", std::nullopt}},
       "a.dcm: channel 1 (\"Head-Feet\"): ChannelSensitivity is missing"},
      {"empty sensitivity", {{"Head-Feet", ""}}, "ChannelSensitivity is empty"},
      {"sensitivity not a number",
       {{"Head-Feet", "0,01"}},
       "ChannelSensitivity \"0,01\" is not a number"},
      {"sensitivity inf", {{"Head-Feet", "inf"}}, "is not a number"},
      {"sensitivity out of range", {{"Head-Feet", "1e999"}}, "is not a finite number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The matrix has two channels, so a third definition has no samples behind it.
    const std::string message = failure_of([&] {
      get_df(c.channels, raw_of(2, {1, 2, 3, 4}), "a.dcm");
    });
    // Searches anywhere in the message because the later cases spell out just its ending.
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

TEST(motion_channels, sampling_frequency_and_channel_definitions_of_the_first_group) {
  // "+2.5E1" shows that a sign and an exponent are accepted; the second group's "1" would give 1
  // instead of 25 if the wrong group were read.
  waveform_sequence waveforms{"a.dcm", {multiplex_group{"+2.5E1", std::nullopt}, {"1", {{}}}}};
  EXPECT_EQ(sampling_frequency(waveforms), 25.0);
  EXPECT_EQ(failure_of([&] { channel_definitions(waveforms); }),
            "a.dcm: the first WaveformSequence item has no ChannelDefinitionSequence");

  // The text with a zero byte is built with its length, 3, since a plain literal would end at that
  // byte and leave the valid number "2". The literal is split so that the 5 is not read as part of
  // the octal escape.
  const struct {
    std::optional<std::string> text;
    const char* message;
  } faults[] = {
      {std::nullopt, "a.dcm: SamplingFrequency is missing"},
      {"", "a.dcm: SamplingFrequency is empty"},
      {"fast", "a.dcm: SamplingFrequency \"fast\" is not a number"},
      {"25\\30", "a.dcm: SamplingFrequency \"25\\30\" is not a number"},
      {"nan", "a.dcm: SamplingFrequency \"nan\" is not a number"},
      {"1e400", "a.dcm: SamplingFrequency \"1e400\" is not a finite number"},
      // Control bytes are escaped; other bytes, non-ASCII text included, are shown as they are.
      {std::string("2\0"
                   "5",
                   3),
       "a.dcm: SamplingFrequency \"2\\05\" is not a number"},
      {"25\t\n", "a.dcm: SamplingFrequency \"25\\t\\n\" is not a number"},
      {"\x1B[31m25\x7F", "a.dcm: SamplingFrequency \"\\x1B[31m25\\x7F\" is not a number"},
      {"25 Schläge", "a.dcm: SamplingFrequency \"25 Schläge\" is not a number"},
  };
  for (const auto& f : faults) {
    waveforms.items[0].sampling_frequency = f.text;
    // Position 0 means the message must begin with the expected text.
    EXPECT_EQ(failure_of([&] { sampling_frequency(waveforms); }).find(f.message), 0u) << f.message;
  }
}

}  // namespace
}  // namespace motion
