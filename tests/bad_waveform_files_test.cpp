// Files a user may choose that are damaged, truncated or crafted: each one, chosen first or
// chosen after a good recording, must end the run with the exact message naming the file and
// the fault, leave the text file as far as the run got, and touch no input. A few inputs that
// look bad but are no failure give their defined text file instead.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>

#ifdef __linux__
#include <sys/resource.h>
#endif

#include "files/export_error.h"
#include "files/file_path.h"
#include "session/export_run.h"
#include "tests/test_support.h"
#include "waveform/read_dicom.h"

namespace motion {
namespace {

using writer::group_spec;
using writer::recording_spec;
using writer::transfer_syntax;

// ---- Fixtures: recordings from the writer, some with their bytes changed afterwards. ----

group_spec good_group() { return test::motion_group({1, 2, 3, 4, 5, 6}); }

using fixture = std::function<void(const std::string& path)>;

fixture recording_with(std::function<void(recording_spec&)> change) {
  return [change](const std::string& path) {
    recording_spec recording;
    recording.groups.push_back(good_group());
    change(recording);
    writer::write_recording(path, recording);
  };
}

fixture group_with(std::function<void(group_spec&)> change) {
  return recording_with([change](recording_spec& r) { change(r.groups[0]); });
}

fixture without(const std::string& keyword) {
  return group_with([keyword](group_spec& g) { g.omitted.push_back(keyword); });
}

fixture samples_of(unsigned bits, const std::string& interpretation) {
  return group_with([=](group_spec& g) {
    g.bits_allocated = bits;
    g.interpretation = interpretation;
  });
}

fixture bytes(const std::string& content) {
  return [content](const std::string& path) { test::write_file(path, content); };
}

// Writes the fixture, then changes its bytes.
fixture edited(fixture make, std::function<void(std::string&)> change) {
  return [=](const std::string& path) {
    make(path);
    std::string content = test::read_file(path);
    change(content);
    test::write_file(path, content);
  };
}

std::size_t position_of(const std::string& content, std::string_view pattern) {
  const auto at = content.find(pattern);
  if (at == std::string::npos) throw std::logic_error("fixture lacks the bytes to change");
  return at;
}

// Cuts the file in the middle of the first occurrence of `pattern`.
fixture cut_in(fixture make, std::string pattern) {
  return edited(make, [pattern](std::string& content) {
    content.resize(position_of(content, pattern) + pattern.size() / 2);
  });
}

void put_uint32_le(std::string& content, std::size_t at, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) content[at + b] = static_cast<char>(value >> (8 * b));
}

// Explicit VR little endian headers up to their length fields: WaveformSequence (5400,0100), its
// first item, Waveform Data (5400,1010) as an OW value.
const std::string waveform_sequence_header("\x00\x54\x00\x01SQ\0\0", 8);
const std::string item_header("\xFE\xFF\x00\xE0", 4);
const std::string waveform_data_header("\x00\x54\x10\x10OW\0\0", 8);

// Gives Waveform Data a length of nearly 4 GiB. The sequence and item around it get undefined
// lengths, so that no surrounding length shows the fault first: only the end of the bytes does.
void declare_4_gib_of_waveform_data(std::string& data) {
  const std::size_t sequence = position_of(data, waveform_sequence_header);
  const std::size_t item = sequence + 12;
  if (data.compare(item, item_header.size(), item_header) != 0)
    throw std::logic_error("the first item does not follow the sequence's header");
  put_uint32_le(data, sequence + 8, 0xFFFFFFFF);
  put_uint32_le(data, item + 4, 0xFFFFFFFF);
  put_uint32_le(data, position_of(data, waveform_data_header) + 8, 0xFFFFFFF0);
}

// End of the file meta information: preamble, prefix, then (0002,0000) holding the group's length.
std::size_t meta_end(const std::string& content) {
  const std::size_t group_length =
      position_of(content, std::string("\x02\x00\x00\x00UL\x04\x00", 8));
  std::uint32_t length = 0;
  for (int b = 3; b >= 0; --b)
    length = length << 8 | static_cast<unsigned char>(content[group_length + 8 + b]);
  return group_length + 12 + length;
}

std::string raw_deflate(const std::string& data, bool compress) {
  z_stream z{};
  const int started =
      compress ? deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY)
               : inflateInit2(&z, -MAX_WBITS);
  if (started != Z_OK) throw std::runtime_error("zlib");
  std::string out(data.size() * 8 + 1024, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int result = compress ? deflate(&z, Z_FINISH) : inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  compress ? deflateEnd(&z) : inflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("zlib");
  return out;
}

// A deflated recording whose inflated data set is changed, then deflated again.
fixture deflated_edited(std::function<void(std::string& data_set)> change) {
  return edited(recording_with([](recording_spec& r) { r.syntax = transfer_syntax::deflated; }),
                [change](std::string& content) {
                  const std::size_t start = meta_end(content);
                  std::string data_set = raw_deflate(content.substr(start), false);
                  change(data_set);
                  content = content.substr(0, start) + raw_deflate(data_set, true);
                });
}

// A good recording followed by `depth` sequences, each in an item of the one before (Digital
// Signatures Sequence (FFFA,FFFA), undefined lengths, explicit VR little endian).
fixture nested_sequences(int depth) {
  return edited(recording_with([](recording_spec&) {}), [depth](std::string& content) {
    const std::string open("\xFA\xFF\xFA\xFFSQ\0\0\xFF\xFF\xFF\xFF\xFE\xFF\x00\xE0\xFF\xFF\xFF\xFF",
                           20);
    const std::string close("\xFE\xFF\x0D\xE0\0\0\0\0\xFE\xFF\xDD\xE0\0\0\0\0", 16);
    content.reserve(content.size() + depth * (open.size() + close.size()));
    for (int i = 0; i < depth; ++i) content += open;
    for (int i = 0; i < depth; ++i) content += close;
  });
}

// ---- The table. ----

// Where the run leaves the text file when the row's file is chosen first.
enum class text_file { untouched, empty, line_1 };

struct bad_input {
  const char* name;
  fixture make;  // nothing made: the path does not exist
  // The whole message; "{file}" stands for the chosen path.
  std::string message;
  text_file first_chosen;
  // Only the first file's sampling frequency is used: a later file's is never looked at.
  bool fails_when_chosen_later = true;
};

const std::string not_dicom =
    "{file}: is not a DICOM file (no 128-byte preamble followed by \"DICM\")";
const std::string premature_end =
    "{file}: is damaged or truncated: the file ends before its data set does: it may have been "
    "copied incompletely (I/O suspension or premature end of stream)";
// A file cut inside an element's header: DCMTK's words are others, the file's fault the same.
const std::string cut_short =
    "{file}: is damaged or truncated: the file ends before its data set does: it may have been "
    "copied incompletely (Invalid stream)";
const std::string preamble_only = std::string(128, '\0') + "DICM";

std::vector<bad_input> bad_inputs() {
  return {
      // Not a readable DICOM file: nothing is written.
      {"missing file", [](const std::string&) {},
       "{file}: cannot be opened: " + test::reason(test::open_failure::no_such_file),
       text_file::untouched},
      {"folder", [](const std::string& p) { std::filesystem::create_directory(to_fs_path(p)); },
       "{file}: is a folder, not a file", text_file::untouched},
      {"empty file", bytes(""), not_dicom, text_file::untouched},
      {"text file", bytes("Samples_per_second=25\n"), not_dicom, text_file::untouched},
      {"128 bytes and \"DIC\"", bytes(std::string(128, '\0') + "DIC"), not_dicom,
       text_file::untouched},
      {"data set without preamble", recording_with([](recording_spec& r) { r.part10 = false; }),
       not_dicom, text_file::untouched},
      {"preamble and prefix only", bytes(preamble_only), premature_end, text_file::untouched},
      {"cut in the file meta information",
       cut_in(recording_with([](recording_spec&) {}), "1.2.840.10008.1.2.1"), cut_short,
       text_file::untouched},
      {"cut in the middle of Waveform Data",
       edited(recording_with([](recording_spec&) {}),
              [](std::string& c) { c.resize(position_of(c, waveform_data_header) + 12 + 5); }),
       cut_short, text_file::untouched},
      {"cut in the middle of ChannelDefinitionSequence",
       cut_in(recording_with([](recording_spec&) {}), "Ant.-Post."), cut_short,
       text_file::untouched},
      {"deflated data set cut short",
       edited(recording_with([](recording_spec& r) { r.syntax = transfer_syntax::deflated; }),
              [](std::string& c) { c.resize(c.size() - 20); }),
       "{file}: is damaged or truncated: its deflated data set ends early", text_file::untouched},
      {"deflated data set that is not deflate data",
       edited(recording_with([](recording_spec& r) { r.syntax = transfer_syntax::deflated; }),
              [](std::string& c) { c.replace(meta_end(c), 8, 8, '\xFF'); }),
       "{file}: is damaged or truncated: its deflated data set cannot be inflated (invalid block "
       "type)",
       text_file::untouched},
      // Found by fuzzing: DCMTK set aside as much memory as a value's length field declared
      // before finding out that the file ends long before. The length is now checked against
      // the file's bytes first (against the inflated bytes in a deflated file).
      {"Waveform Data declaring 4 GiB in a file of a few hundred bytes",
       edited(recording_with([](recording_spec&) {}), declare_4_gib_of_waveform_data),
       premature_end, text_file::untouched},
      {"deflated Waveform Data declaring 4 GiB", deflated_edited(declare_4_gib_of_waveform_data),
       premature_end, text_file::untouched},
      // Found with a crafted file while fuzzing: DCMTK parses nested sequences by recursion
      // without a limit, and a few hundred kilobytes of nesting overflowed the stack.
      {"sequences nested 10,000 deep", nested_sequences(10'000),
       "{file}: has sequences nested too deeply to be read", text_file::untouched},
      {"no WaveformSequence",
       recording_with([](recording_spec& r) { r.with_waveform_sequence = false; }),
       "{file}: has no WaveformSequence (5400,0100): it is a DICOM file, but not a waveform "
       "recording (an image or a report, say), and this tool reads waveform recordings only",
       text_file::untouched},
      {"empty WaveformSequence", recording_with([](recording_spec& r) { r.groups.clear(); }),
       "{file}: has an empty WaveformSequence (5400,0100)", text_file::untouched},
      {"no Number of Waveform Channels", without("NumberOfWaveformChannels"),
       "{file}: the first WaveformSequence item has no usable Number of Waveform Channels "
       "(003A,0005)",
       text_file::untouched},
      {"no Number of Waveform Samples", without("NumberOfWaveformSamples"),
       "{file}: the first WaveformSequence item has no usable Number of Waveform Samples "
       "(003A,0010)",
       text_file::untouched},
      {"no Waveform Bits Allocated", without("WaveformBitsAllocated"),
       "{file}: the first WaveformSequence item has no usable Waveform Bits Allocated (5400,1004)",
       text_file::untouched},
      {"no Waveform Sample Interpretation", without("WaveformSampleInterpretation"),
       "{file}: the first WaveformSequence item has no Waveform Sample Interpretation (5400,1006)",
       text_file::untouched},
      {"no Waveform Data", without("WaveformData"),
       "{file}: the first WaveformSequence item has no Waveform Data (5400,1010)",
       text_file::untouched},
      {"Waveform Data stored as OL",
       edited(recording_with([](recording_spec&) {}),
              [](std::string& c) { c[position_of(c, waveform_data_header) + 5] = 'L'; }),
       "{file}: Waveform Data (5400,1010) is stored as OL, not as OB or OW", text_file::untouched},
      {"Waveform Data shorter than samples x channels x bytes",
       group_with([](group_spec& g) { g.number_of_samples = 3; }),
       "{file}: Waveform Data holds 12 bytes, fewer than the 18 that 3 samples x 3 channels x 2 "
       "bytes need",
       text_file::untouched},
      // Refused by the comparison, before anything is allocated for the samples.
      {"4,000,000,000 samples declared, 12 bytes of data",
       group_with([](group_spec& g) { g.number_of_samples = 4'000'000'000u; }),
       "{file}: Waveform Data holds 12 bytes, fewer than the 24000000000 that 4000000000 samples "
       "x 3 channels x 2 bytes need",
       text_file::untouched},
      {"12 bits allocated", samples_of(12, "SS"),
       "{file}: cannot decode waveform samples of 12 bits allocated with Waveform Sample "
       "Interpretation \"SS\"",
       text_file::untouched},
      {"64 bits allocated", samples_of(64, "SV"),
       "{file}: cannot decode waveform samples of 64 bits allocated with Waveform Sample "
       "Interpretation \"SV\"",
       text_file::untouched},
      {"mu-law samples", samples_of(8, "MB"),
       "{file}: cannot decode waveform samples of 8 bits allocated with Waveform Sample "
       "Interpretation \"MB\"",
       text_file::untouched},
      {"A-law samples", samples_of(8, "AB"),
       "{file}: cannot decode waveform samples of 8 bits allocated with Waveform Sample "
       "Interpretation \"AB\"",
       text_file::untouched},
      {"interpretation that does not fit the width", samples_of(16, "SB"),
       "{file}: cannot decode waveform samples of 16 bits allocated with Waveform Sample "
       "Interpretation \"SB\"",
       text_file::untouched},
      {"interpretation with a control byte", samples_of(16, "S\x1B"),
       "{file}: cannot decode waveform samples of 16 bits allocated with Waveform Sample "
       "Interpretation \"S\\x1B\"",
       text_file::untouched},
      // The samples are read; line 1 needs the sampling frequency: the text file stays empty.
      {"no SamplingFrequency", group_with([](group_spec& g) { g.sampling_frequency.reset(); }),
       "{file}: SamplingFrequency is missing", text_file::empty, false},
      {"empty SamplingFrequency", group_with([](group_spec& g) { g.sampling_frequency = ""; }),
       "{file}: SamplingFrequency is empty", text_file::empty, false},
      {"SamplingFrequency not a number",
       group_with([](group_spec& g) { g.sampling_frequency = "25 Hz"; }),
       "{file}: SamplingFrequency \"25 Hz\" is not a number", text_file::empty, false},
      {"SamplingFrequency not finite",
       group_with([](group_spec& g) { g.sampling_frequency = "1e999"; }),
       "{file}: SamplingFrequency \"1e999\" is not a finite number", text_file::empty, false},
      // A control byte inside a value is shown escaped: the message is neither cut at a NUL nor
      // broken across lines.
      {"SamplingFrequency with a NUL inside",
       group_with([](group_spec& g) { g.sampling_frequency = std::string("25\0Hz", 5); }),
       "{file}: SamplingFrequency \"25\\0Hz\" is not a number", text_file::empty, false},
      // Line 1 is written; the channels fail.
      {"no ChannelDefinitionSequence",
       group_with([](group_spec& g) { g.with_channel_definitions = false; }),
       "{file}: the first WaveformSequence item has no ChannelDefinitionSequence",
       text_file::line_1},
      {"a channel item without ChannelLabel",
       group_with([](group_spec& g) { g.channels[1].label.reset(); }),
       "{file}: channel 2 has no ChannelLabel: this tool finds the motion channels by their "
       "labels, so it cannot tell whether this one is among them",
       text_file::line_1},
      // A 12-lead ECG names its leads by code (Channel Source Sequence), with no label at all.
      {"channels named by code only, without any ChannelLabel", group_with([](group_spec& g) {
         for (auto& channel : g.channels) channel.label.reset();
       }),
       "{file}: channel 1 has no ChannelLabel: this tool finds the motion channels by their "
       "labels (Head-Feet, Ant.-Post., Left-Right), so this recording holds none it can read",
       text_file::line_1},
      {"more channel items than Number of Waveform Channels", group_with([](group_spec& g) {
         g.channels.push_back({"Left-Right", "1"});
         g.number_of_channels = 3;
       }),
       "{file}: channel 4 (\"Left-Right\") has no samples: the file declares only 3 waveform "
       "channels",
       text_file::line_1},
      {"zero channels", group_with([](group_spec& g) { g.number_of_channels = 0; }),
       "{file}: channel 1 (\"Head-Feet\") has no samples: the file declares only 0 waveform "
       "channels",
       text_file::line_1},
      // Found by fuzzing: no samples to decode passed a null pointer to memcpy.
      {"zero channels of 32-bit samples", group_with([](group_spec& g) {
         g.number_of_channels = 0;
         g.bits_allocated = 32;
         g.interpretation = "SL";
       }),
       "{file}: channel 1 (\"Head-Feet\") has no samples: the file declares only 0 waveform "
       "channels",
       text_file::line_1},
      {"a taken channel without ChannelSensitivity",
       group_with([](group_spec& g) { g.channels[2].sensitivity.reset(); }),
       "{file}: channel 3 (\"Left-Right\"): ChannelSensitivity is missing", text_file::line_1},
      {"an empty ChannelSensitivity",
       group_with([](group_spec& g) { g.channels[0].sensitivity = ""; }),
       "{file}: channel 1 (\"Head-Feet\"): ChannelSensitivity is empty", text_file::line_1},
      {"a ChannelSensitivity that is not a number",
       group_with([](group_spec& g) { g.channels[1].sensitivity = "0.01 mm"; }),
       "{file}: channel 2 (\"Ant.-Post.\"): ChannelSensitivity \"0.01 mm\" is not a number",
       text_file::line_1},
      {"a ChannelSensitivity that is not finite",
       group_with([](group_spec& g) { g.channels[1].sensitivity = "-1e400"; }),
       "{file}: channel 2 (\"Ant.-Post.\"): ChannelSensitivity \"-1e400\" is not a finite number",
       text_file::line_1},
      {"a ChannelSensitivity with a line break inside",
       group_with([](group_spec& g) { g.channels[2].sensitivity = "0.1\r\n2"; }),
       "{file}: channel 3 (\"Left-Right\"): ChannelSensitivity \"0.1\\r\\n2\" is not a number",
       text_file::line_1},
  };
}

std::string with_file(std::string message, const std::string& path) {
  return message.replace(message.find("{file}"), 6, path);
}

class bad_input_run : public testing::Test {
 protected:
  // Runs the export and returns its failure message, or "" when it succeeded.
  std::string run(const std::vector<std::string>& datafiles) {
    progress_.str("");
    try {
      run_export(datafiles, progress_);
    } catch (const export_error& failure) {
      return failure.what();
    }
    return "";
  }

  std::size_t progress_lines() const {
    const std::string text = progress_.str();
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  test::temp_folder folder_;
  std::ostringstream progress_;
};

const std::string earlier_text = "an earlier run's text\n";

TEST_F(bad_input_run, each_bad_file_chosen_first_gives_its_message_and_leaves_the_text_file) {
  int n = 0;
  for (const auto& c : bad_inputs()) {
    SCOPED_TRACE(c.name);
    const auto input = folder_.path("first " + std::to_string(n) + ".dcm");
    const auto output = folder_.path("first " + std::to_string(n++) + ".txt");
    c.make(input);
    const std::string input_before = test::read_file(input);
    test::write_file(output, earlier_text);

    EXPECT_EQ(run({input, folder_.path("never read.dcm")}), with_file(c.message, input));
    EXPECT_EQ(progress_lines(), 1u);
    switch (c.first_chosen) {
      case text_file::untouched:
        EXPECT_EQ(test::read_file(output), earlier_text);
        break;
      case text_file::empty:
        EXPECT_EQ(test::read_file(output), "");
        break;
      case text_file::line_1:
        EXPECT_EQ(test::read_file(output), test::text_lines({"Samples_per_second=25"}));
        break;
    }
    EXPECT_EQ(test::read_file(input), input_before);
  }
}

TEST_F(bad_input_run, each_bad_file_chosen_after_a_good_one_leaves_line_1_only) {
  const auto first = folder_.path("good.dcm");
  test::write_group(first, good_group());
  const std::string both_good =
      test::text_lines({"Samples_per_second=25", "Head-Feet\tAnt.-Post.\tLeft-Right",
                        "1.0\t2.0\t3.0", "4.0\t5.0\t6.0", "1.0\t2.0\t3.0", "4.0\t5.0\t6.0"});
  int n = 0;
  for (const auto& c : bad_inputs()) {
    SCOPED_TRACE(c.name);
    const auto input = folder_.path("later " + std::to_string(n++) + ".dcm");
    c.make(input);
    const std::string input_before = test::read_file(input);

    const std::string message = run({first, input});
    EXPECT_EQ(progress_lines(), 2u);
    if (c.fails_when_chosen_later) {
      EXPECT_EQ(message, with_file(c.message, input));
      EXPECT_EQ(test::read_file(folder_.path("good.txt")),
                test::text_lines({"Samples_per_second=25"}));
    } else {
      EXPECT_EQ(message, "");
      EXPECT_EQ(test::read_file(folder_.path("good.txt")), both_good);
    }
    EXPECT_EQ(test::read_file(input), input_before);
  }
}

// Inputs that look wrong but are no failure: the text file they give.
TEST_F(bad_input_run, inputs_that_are_no_failure_give_their_defined_text_file) {
  const std::string header = "Head-Feet\tAnt.-Post.\tLeft-Right";
  const struct {
    const char* name;
    fixture make;
    std::vector<std::string> text;
  } cases[] = {
      {"zero samples of 8 bits",
       group_with([](group_spec& g) {
         g.samples.clear();
         g.bits_allocated = 8;
         g.interpretation = "SB";
       }),
       {"Samples_per_second=25", header}},
      {"zero samples of 16 bits",
       group_with([](group_spec& g) { g.samples.clear(); }),
       {"Samples_per_second=25", header}},
      {"zero samples of 32 bits",
       group_with([](group_spec& g) {
         g.samples.clear();
         g.bits_allocated = 32;
         g.interpretation = "UL";
       }),
       {"Samples_per_second=25", header}},
      {"zero channels and no channel items",
       group_with([](group_spec& g) {
         g.channels.clear();
         g.number_of_channels = 0;
       }),
       {"Samples_per_second=25", ""}},
      {"samples declared without any data, zero channels",
       group_with([](group_spec& g) {
         g.channels.clear();
         g.number_of_channels = 0;
         g.number_of_samples = 4'000'000'000u;
         g.waveform_data = std::vector<std::uint8_t>{};
       }),
       {"Samples_per_second=25", ""}},
      {"an empty label on a channel that is not taken",
       group_with([](group_spec& g) {
         g.channels.push_back({"", std::nullopt});
         g.samples = {1, 2, 3, 0, 4, 5, 6, 0};
       }),
       {"Samples_per_second=25", header, "1.0\t2.0\t3.0", "4.0\t5.0\t6.0"}},
      {"Waveform Data stored as UN",
       edited(recording_with([](recording_spec&) {}),
              [](std::string& c) { c.replace(position_of(c, waveform_data_header) + 4, 2, "UN"); }),
       {"Samples_per_second=25", header, "1.0\t2.0\t3.0", "4.0\t5.0\t6.0"}},
      // Some recorders pad decimal strings to even length with a NUL instead of a space.
      {"SamplingFrequency padded with a NUL",
       group_with([](group_spec& g) { g.sampling_frequency = std::string("25\0", 3); }),
       {"Samples_per_second=25", header, "1.0\t2.0\t3.0", "4.0\t5.0\t6.0"}},
      {"ChannelSensitivity padded with NULs and spaces",
       group_with([](group_spec& g) {
         g.channels[0].sensitivity = std::string("0.1\0", 4);
         g.channels[2].sensitivity = std::string(" 2\0 \0", 6);
       }),
       {"Samples_per_second=25", header, "0.1\t2.0\t6.0", "0.4\t5.0\t12.0"}},
      {"sequences nested 50 deep after the waveform",
       nested_sequences(50),
       {"Samples_per_second=25", header, "1.0\t2.0\t3.0", "4.0\t5.0\t6.0"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto input = folder_.path("fine " + std::to_string(n) + ".dcm");
    c.make(input);
    EXPECT_EQ(run({input}), "");
    EXPECT_EQ(test::read_file(folder_.path("fine " + std::to_string(n++) + ".txt")),
              test::text_lines(c.text));
  }
}

}  // namespace
}  // namespace motion

namespace motion {
namespace {

#ifdef __linux__
// Reads `path` with the address space limited to 512 MiB and exits with status 3 and the failure
// message on stderr, or with status 0 if the file was read.
[[noreturn]] void read_with_little_memory(const std::string& path) {
  const rlimit limit{512u << 20, 512u << 20};
  setrlimit(RLIMIT_AS, &limit);
  try {
    read_dicom(path);
  } catch (const export_error& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    std::exit(3);
  }
  std::exit(0);
}

std::string regex_escaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// A recording of 2^29 16-bit samples of one motion channel: a 1 GiB file, sparse on disk, whose
// Waveform Data is a hole in it. The writer puts the samples last in the file, so the sample count
// and the value's length are changed, the file cut after the value's header and stretched to the
// value's end, and the item and the sequence then closed by delimiters.
void write_sparse_recording_of_1_gib(const std::string& path) {
  constexpr std::uint32_t samples = std::uint32_t{1} << 29;
  recording_spec recording;
  auto group = test::motion_group({1});
  group.channels.resize(1);
  group.number_of_samples = samples;
  recording.groups.push_back(group);
  writer::write_recording(path, recording);
  std::string content = test::read_file(path);
  declare_4_gib_of_waveform_data(content);  // undefined lengths for the sequence and the item
  const std::size_t value = position_of(content, waveform_data_header) + 12;
  put_uint32_le(content, value - 4, samples * 2);
  content.resize(value);
  test::write_file(path, content);
  std::filesystem::resize_file(to_fs_path(path), value + std::uintmax_t{samples} * 2);
  std::ofstream(to_fs_path(path), std::ios::binary | std::ios::app)
      << std::string("\xFE\xFF\x0D\xE0\0\0\0\0\xFE\xFF\xDD\xE0\0\0\0\0", 16);
}

#endif

// The two tests below limit the process's address space, which only Linux can do for them here.
#if !defined(__linux__)
#define SKIP_WITHOUT_A_MEMORY_LIMIT()                                                         \
  GTEST_SKIP() << "Linux only: a 512 MiB address space limit (setrlimit) has no counterpart " \
                  "that Wine enforces"
#elif defined(MOTION_EXPORT_SANITIZERS)
#define SKIP_WITHOUT_A_MEMORY_LIMIT()                                                            \
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow memory, " \
                  "so no process can run under a 512 MiB address space limit; the sanitizer "    \
                  "build caps single allocations instead (max_allocation_size_mb)"
#else
#define SKIP_WITHOUT_A_MEMORY_LIMIT() (void)0
#endif

// Samples that do not fit in the memory the process may have: the failure still names the file.
// The file itself is never held in memory, so its size alone is no reason to refuse it.
TEST(bad_waveform_files, samples_too_large_for_memory_are_refused_by_name) {
  SKIP_WITHOUT_A_MEMORY_LIMIT();
#ifdef __linux__
  test::temp_folder folder;
  const auto path = folder.path("huge.dcm");
  write_sparse_recording_of_1_gib(path);
  EXPECT_EXIT(read_with_little_memory(path), testing::ExitedWithCode(3),
              "huge.dcm: is too large to be read into memory");
#endif
}

// Lengths and counts that declare gigabytes are refused with their own message before memory is
// set aside for them: with 512 MiB of address space an allocation of what they declare would
// fail and give another message. (The sanitizer build runs the table above with single
// allocations capped at 256 MiB instead.)
TEST(bad_waveform_files, declared_sizes_are_checked_before_memory_is_set_aside) {
  SKIP_WITHOUT_A_MEMORY_LIMIT();
#ifdef __linux__
  const std::set<std::string> large = {
      "4,000,000,000 samples declared, 12 bytes of data",
      "Waveform Data declaring 4 GiB in a file of a few hundred bytes",
      "deflated Waveform Data declaring 4 GiB"};
  test::temp_folder folder;
  int n = 0;
  for (const auto& c : bad_inputs()) {
    if (!large.contains(c.name)) continue;
    SCOPED_TRACE(c.name);
    const auto path = folder.path("large " + std::to_string(n++) + ".dcm");
    c.make(path);
    EXPECT_EXIT(read_with_little_memory(path), testing::ExitedWithCode(3),
                "^" + regex_escaped(with_file(c.message, path)) + "\n$");
  }
#endif
}

}  // namespace
}  // namespace motion
