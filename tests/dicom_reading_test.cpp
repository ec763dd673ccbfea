/*
 * Recordings are built in memory from a writer specification, written into a temporary folder and
 * read back with read_dicom, and what returns is compared with what went in. The samples go in
 * interleaved, one value per channel for each sample in turn, and come back as one column per
 * channel beside a description of the file's waveform items. Each test changes only the fields of
 * the specification it is about and leaves the rest to the writer's defaults. One test also looks
 * at the stored bytes themselves, and the last follows the channel units through a whole export
 * run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <stdexcept>

#include "session/export_run.h"
#include "tests/test_support.h"
#include "waveform/motion_channels.h"
#include "waveform/read_dicom.h"

namespace motion {
namespace {

using writer::transfer_syntax;

// One way of storing a sample: the width and the interpretation go into the written group as they
// stand. The samples are 64-bit so that one type holds both INT32_MIN and UINT32_MAX.
struct sample_type {
  unsigned bits;
  const char* interpretation;
  std::vector<std::int64_t> samples;  // 2 samples x 2 channels, the extremes of the type included
};

// Each list is interleaved: for "SB", channel 0 gets -128 and -1, channel 1 gets 127 and 5. A
// wrong sign shows in the extremes (-1 in 8 bits would read as 255), a wrong byte order in values
// whose bytes differ: 258 is 0x0102 and would read as 513.
const sample_type sample_types[] = {
    {8, "SB", {-128, 127, -1, 5}},
    {8, "UB", {0, 255, 128, 1}},
    {16, "SS", {-32768, 32767, -2, 258}},
    {16, "US", {65535, 0, 258, 32768}},
    {32, "SL", {INT32_MIN, INT32_MAX, -2, 0x01020304}},
    {32, "UL", {UINT32_MAX, 0, 0x80000000, 0x01020304}},
};

// Explicit big endian is the one syntax here that stores the samples' bytes the other way round;
// the deflated one compresses the data set, so its samples do not stand in the file as plain
// bytes.
const transfer_syntax syntaxes[] = {transfer_syntax::explicit_little,
                                    transfer_syntax::implicit_little, transfer_syntax::explicit_big,
                                    transfer_syntax::deflated};

// Every syntax is paired with every sample type, 4 x 6 = 24 recordings. They share one path, each
// written over the one before.
TEST(dicom_reading, samples_of_every_width_and_sign_in_every_transfer_syntax) {
  test::temp_folder folder;
  for (const auto syntax : syntaxes) {
    for (const auto& type : sample_types) {
      SCOPED_TRACE(testing::Message()
                   << "syntax " << static_cast<int>(syntax) << ", " << type.interpretation);
      writer::recording_spec recording;
      recording.syntax = syntax;
      writer::group_spec group;
      group.channels = {{"Head-Feet", "1"}, {"Trigger", "1"}};
      group.bits_allocated = type.bits;
      group.interpretation = type.interpretation;
      group.samples = type.samples;
      recording.groups.push_back(group);
      const auto path = folder.path("recording.dcm");
      writer::write_recording(path, recording);

      const auto [waveforms, raw] = read_dicom(path);
      ASSERT_EQ(raw.samples, 2u);
      ASSERT_EQ(raw.channels, 2u);
      // The columns are put back into the interleaved order of the input. A double holds every
      // 32-bit integer exactly, so plain equality is enough.
      EXPECT_EQ((std::vector<double>{raw.columns[0].at(0), raw.columns[1].at(0),
                                     raw.columns[0].at(1), raw.columns[1].at(1)}),
                std::vector<double>(type.samples.begin(), type.samples.end()));
      EXPECT_EQ(waveforms.file, path);
      ASSERT_EQ(waveforms.items.size(), 1u);
      // The test sets no sampling frequency: "25" is what the writer's specification holds by
      // default.
      EXPECT_EQ(waveforms.items[0].sampling_frequency, "25");
    }
  }
}

// Long Waveform Data is read from the file a block of about a megabyte at a time, straight into
// the columns of the channels asked for: every sample of those must come through, across block
// boundaries, in every byte order and width, and the other channels are not read at all.
TEST(dicom_reading, long_waveform_data_fills_only_the_channels_asked_for) {
  test::temp_folder folder;
  constexpr std::size_t samples = 400'000;  // more than one block even for 8-bit samples
  // The value for sample s of channel c, worked out again when checking instead of kept. The
  // remainder lies in 0 to 2 * range - 1, so subtracting range covers the signed type exactly. For
  // 8 bits range is 128: sample 1 of channel 0 gives 7919 % 256 = 239, less 128 is 111.
  const auto stored = [](std::size_t s, std::size_t c, unsigned bits) -> std::int64_t {
    const std::int64_t range = std::int64_t{1} << (bits - 1);
    return static_cast<std::int64_t>((s * 7919 + c * 104729) %
                                     static_cast<std::size_t>(2 * range)) -
           range;
  };
  // The sample lists stay empty because stored() supplies the values, and only signed types appear
  // because about half of those values are negative.
  const sample_type signed_types[] = {{8, "SB", {}}, {16, "SS", {}}, {32, "SL", {}}};
  for (const auto syntax : syntaxes) {
    for (const auto& type : signed_types) {
      SCOPED_TRACE(testing::Message()
                   << "syntax " << static_cast<int>(syntax) << ", " << type.interpretation);
      writer::recording_spec recording;
      recording.syntax = syntax;
      writer::group_spec group;
      // The channel to be left out stands between the two wanted ones, so the reader has to step
      // over it inside every sample.
      group.channels = {{"Head-Feet", "1"}, {"Trigger", "1"}, {"Left-Right", "1"}};
      group.bits_allocated = type.bits;
      group.interpretation = type.interpretation;
      for (std::size_t s = 0; s < samples; ++s)
        for (std::size_t c = 0; c < 3; ++c) group.samples.push_back(stored(s, c, type.bits));
      recording.groups.push_back(group);
      const auto path = folder.path("long.dcm");
      writer::write_recording(path, recording);

      // The second argument picks the channels by their definition: true means that the channel's
      // column is to be filled.
      const auto [waveforms, raw] =
          read_dicom(path, [](const channel_definition& c) { return c.label != "Trigger"; });
      ASSERT_EQ(raw.samples, samples);
      // Leaving a channel out does not renumber the others: the count stays 3 and "Left-Right" is
      // still column 2.
      ASSERT_EQ(raw.channels, 3u);
      for (const std::size_t c : {0u, 2u}) {
        ASSERT_EQ(raw.columns[c].size(), samples);
        // Mismatches are counted and checked once per channel; a check per sample could print
        // 400,000 failures for one fault.
        std::size_t wrong = 0;
        for (std::size_t s = 0; s < samples; ++s)
          wrong += raw.columns[c].at(s) != static_cast<double>(stored(s, c, type.bits));
        EXPECT_EQ(wrong, 0u) << "channel " << c;
      }
      EXPECT_TRUE(raw.columns[1].empty());
    }
  }
}

// The file itself must hold big-endian 32-bit samples, most significant byte first; reading
// them back alone would not catch a writer and a reader that swap the same wrong way.
TEST(dicom_reading, big_endian_32_bit_samples_are_stored_most_significant_byte_first) {
  test::temp_folder folder;
  writer::recording_spec recording;
  recording.syntax = transfer_syntax::explicit_big;
  // With a single channel left, the three values become three samples of that channel, stored one
  // after another.
  auto group = test::motion_group({0x01020304, -2, 0x7F00FF10});
  group.channels.resize(1);
  group.bits_allocated = 32;
  group.interpretation = "SL";
  recording.groups.push_back(group);
  const auto path = folder.path("big.dcm");
  writer::write_recording(path, recording);

  const std::string stored = test::read_file(path);
  // The length is given because the bytes include a zero, at which a plain literal would be cut
  // off. -2 is FF FF FF FE in two's complement.
  const std::string expected("\x01\x02\x03\x04\xFF\xFF\xFF\xFE\x7F\x00\xFF\x10", 12);
  EXPECT_NE(stored.find(expected), std::string::npos);

  const auto [waveforms, raw] = read_dicom(path);
  EXPECT_EQ(raw.columns[0].at(0), 0x01020304);
  EXPECT_EQ(raw.columns[0].at(1), -2);
  EXPECT_EQ(raw.columns[0].at(2), 0x7F00FF10);
}

TEST(dicom_reading, data_beyond_the_declared_samples_is_ignored) {
  test::temp_folder folder;
  auto group = test::motion_group({1, 2, 3, 4, 5, 6});
  // Six values make two samples of three channels, but the header now declares one. The declared
  // number decides, so 4, 5 and 6 must not turn up.
  group.number_of_samples = 1;  // the second sample's values are mere padding now
  const auto path = folder.path("padded.dcm");
  test::write_group(path, group);
  const auto [waveforms, raw] = read_dicom(path);
  EXPECT_EQ(raw.samples, 1u);
  EXPECT_EQ((std::vector<double>{raw.columns[0].at(0), raw.columns[1].at(0), raw.columns[2].at(0)}),
            (std::vector<double>{1, 2, 3}));
}

// Numbers kept as text lose their padding on both sides, labels only at the end. A value that is
// absent stays apart from one that is empty: the first reads as nullopt, the second as "". The
// strings holding NULs are built with an explicit length, or they would end at the first NUL.
TEST(dicom_reading, text_values_as_the_tool_sees_them) {
  test::temp_folder folder;
  writer::group_spec group;
  group.sampling_frequency = " 12.5 ";
  group.channels = {{"Head-Feet", " 1.0E-2 "},  // written with its even-length pad: "Head-Feet "
                    {" Ant.-Post.", "0.1"},
                    {std::string("Left-Right\0\0", 12), std::nullopt},
                    {std::nullopt, ""},
                    // Padded with NULs where the standard has spaces, as some recorders do.
                    {"Trigger", std::string(" 0.5\0 \0", 7)}};
  // One sample for each of the five channels; the values themselves are not checked here.
  group.samples = {1, 2, 3, 4, 5};
  const auto path = folder.path("texts.dcm");
  test::write_group(path, group);

  const auto [waveforms, raw] = read_dicom(path);
  const auto& item = waveforms.items.at(0);
  EXPECT_EQ(item.sampling_frequency, "12.5");
  ASSERT_TRUE(item.channels);
  const auto& channels = *item.channels;
  ASSERT_EQ(channels.size(), 5u);
  EXPECT_EQ(channels[0].label, "Head-Feet");
  EXPECT_EQ(channels[0].sensitivity, "1.0E-2");
  EXPECT_EQ(channels[1].label, " Ant.-Post.");  // leading spaces are significant
  EXPECT_EQ(channels[2].label, "Left-Right");
  EXPECT_EQ(channels[2].sensitivity, std::nullopt);
  EXPECT_EQ(channels[3].label, std::nullopt);
  EXPECT_EQ(channels[3].sensitivity, "");
  EXPECT_EQ(channels[4].sensitivity, "0.5");

  // The sampling frequency gets the same treatment of a trailing NUL as the sensitivities.
  group.sampling_frequency = std::string("12.5\0", 5);
  test::write_group(path, group);
  EXPECT_EQ(read_dicom(path).first.items.at(0).sampling_frequency, "12.5");
}

TEST(dicom_reading, only_the_first_multiplex_group_gives_samples) {
  test::temp_folder folder;
  writer::recording_spec recording;
  recording.groups.push_back(test::motion_group({1, 2, 3}));
  // The second group differs in rate, width and length, so samples taken from it would show: it
  // holds two samples, where the first holds one. Both groups are still listed among the items.
  auto second = test::motion_group({7, 8, 9, 10, 11, 12});
  second.sampling_frequency = "500";
  second.bits_allocated = 8;
  second.interpretation = "SB";
  recording.groups.push_back(second);
  const auto path = folder.path("two groups.dcm");
  writer::write_recording(path, recording);

  const auto [waveforms, raw] = read_dicom(path);
  EXPECT_EQ(waveforms.items.size(), 2u);
  EXPECT_EQ(raw.samples, 1u);
  EXPECT_EQ(raw.columns[2].at(0), 3);
}

}  // namespace
}  // namespace motion

namespace motion {
namespace {

// The unit each channel records, as the export hands it on with the channel's label: a UCUM
// code's value, another scheme's meaning, nothing where the channel has no units; a second file
// with other units keeps its own.
TEST(dicom_reading, each_motion_channels_unit_is_read_with_its_label) {
  test::temp_folder folder;
  auto group = test::motion_group({1, 2, 3});
  // After label and sensitivity come the unit's code, its meaning and its coding scheme. The first
  // channel names no scheme and is read as UCUM, giving "cm"; "112233" belongs to a scheme of its
  // own, so the meaning is what is read.
  group.channels = {{"Head-Feet", "0.1", "cm", "centimeter"},
                    {"Ant.-Post.", "0.1", "112233", "millimetre of motion", "99LOCAL"},
                    {"Left-Right", "0.1"}};
  test::write_group(folder.path("a.dcm"), group);
  // Only the third channel changes for the second file, and it gets a code without a meaning.
  group.channels[2].units = "mm";
  test::write_group(folder.path("b.dcm"), group);

  const auto [waveforms, raw] = read_dicom(folder.path("a.dcm"));
  const auto& channels = channel_definitions(waveforms);
  ASSERT_EQ(channels.size(), 3u);
  EXPECT_EQ(channels[0].units, "cm");
  EXPECT_EQ(channels[1].units, "millimetre of motion");
  EXPECT_FALSE(channels[2].units);

  std::ostringstream progress;
  const auto result = run_export({folder.path("a.dcm"), folder.path("b.dcm")}, progress);
  ASSERT_EQ(result.files.size(), 2u);
  // The list follows the channels' order and keeps an entry for the channel without units, so each
  // label still appears.
  EXPECT_EQ(result.files[0].channel_units,
            (std::vector<channel_unit>{{"Head-Feet", "cm"},
                                       {"Ant.-Post.", "millimetre of motion"},
                                       {"Left-Right", std::nullopt}}));
  EXPECT_EQ(result.files[1].channel_units.back(), (channel_unit{"Left-Right", "mm"}));
}

}  // namespace
}  // namespace motion
