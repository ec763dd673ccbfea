// Writes the seed recordings for the fuzz targets: small recordings of every sample width and sign
// in every transfer syntax the writer knows, and the shapes of file the tests use (several
// multiplex groups, padded and odd text values, missing attributes, no motion channel, zero
// samples, a bare data set without preamble).
//
//   make_fuzz_seeds FOLDER

#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tools/waveform_writer.h"

namespace {

using motion::writer::channel_spec;
using motion::writer::group_spec;
using motion::writer::recording_spec;
using motion::writer::transfer_syntax;

// A sample width and the interpretation code stored with it; the code also ends the seed's file
// name.
struct sample_type {
  unsigned bits;
  const char* interpretation;
};

constexpr sample_type sample_types[] = {{8, "SB"},  {8, "UB"},  {16, "SS"},
                                        {16, "US"}, {32, "SL"}, {32, "UL"}};

// A transfer syntax and the text that begins its seeds' file names.
struct syntax_name {
  transfer_syntax syntax;
  const char* name;
};

constexpr syntax_name syntaxes[] = {{transfer_syntax::explicit_little, "explicit-little"},
                                    {transfer_syntax::implicit_little, "implicit-little"},
                                    {transfer_syntax::explicit_big, "explicit-big"},
                                    {transfer_syntax::deflated, "deflated"}};

// The group most seeds start from and then alter: twelve values for four channels, three for each.
// No 8-bit type holds both 250 and -40, so the 8-bit seeds rest on how the writer narrows values.
group_spec motion_group() {
  group_spec group;
  group.channels = {
      {"Head-Feet", "0.01"}, {"Trigger", "1"}, {"Ant.-Post.", "0.1"}, {"Left-Right", "-0.05"}};
  group.samples = {250, 1, 3, -40, -7, 0, 0, 12, 32, 1, -1, 100};
  return group;
}

// Takes the name without its extension. Names must differ from seed to seed, as all share one
// folder.
void write(const std::filesystem::path& folder, const std::string& name,
           const recording_spec& recording) {
  motion::writer::write_recording((folder / (name + ".dcm")).string(), recording);
}

recording_spec one_group(group_spec group,
                         transfer_syntax syntax = transfer_syntax::explicit_little) {
  recording_spec recording;
  recording.syntax = syntax;
  recording.groups.push_back(std::move(group));
  return recording;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Wrong usage ends with 2, a failed write with 1, so a script can tell them apart.
  if (argc != 2) {
    std::cerr << "usage: make_fuzz_seeds FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  try {
    // Makes missing parent folders too, and accepts a folder that is already there.
    std::filesystem::create_directories(folder);
    // Four syntaxes, each with six sample types and one two-group recording, give 28 seeds.
    for (const auto& [syntax, syntax_text] : syntaxes) {
      for (const auto& type : sample_types) {
        auto group = motion_group();
        group.bits_allocated = type.bits;
        group.interpretation = type.interpretation;
        write(folder, std::string(syntax_text) + "-" + type.interpretation,
              one_group(group, syntax));
      }
      auto two_groups = one_group(motion_group(), syntax);
      auto second = motion_group();
      // The second group differs from the first in rate, width and sign, so a reader cannot carry
      // the first one's settings over.
      second.sampling_frequency = "500";
      second.bits_allocated = 8;
      second.interpretation = "UB";
      two_groups.groups.push_back(second);
      write(folder, std::string(syntax_text) + "-two-groups", two_groups);
    }

    auto texts = motion_group();
    texts.sampling_frequency = " 12.5 ";
    // Blanks stand around numbers and before a label. The length 12 covers the ten letters of
    // "Left-Right" and two NULs; without it the string would end at the first NUL. The last
    // channel has no label and an empty number.
    texts.channels = {{"Head-Feet", " 1.0E-2 "},
                      {" Ant.-Post.", "0.1"},
                      {std::string("Left-Right\0\0", 12), "1e-5"},
                      {std::nullopt, ""}};
    write(folder, "text-values", one_group(texts));

    auto duplicate = motion_group();
    // The repeated label has opposite numbers, 1 and -1, so the choice of channel shows in the
    // result. Six values give each of the three channels two.
    duplicate.channels = {{"Ant.-Post.", "1"}, {"Head-Feet", "1"}, {"Ant.-Post.", "-1"}};
    duplicate.samples = {1, 2, 0, 4, 5, 6};
    write(folder, "duplicate-label", one_group(duplicate));

    auto no_motion = motion_group();
    // The first channel's number is absent altogether, unlike the empty one in "text-values".
    no_motion.channels = {{"ECG", std::nullopt}, {"Pulse", "1"}};
    no_motion.samples = {1, 2, 3, 4};
    write(folder, "no-motion-channel", one_group(no_motion));

    auto no_samples = motion_group();
    // The channels stay described; only their values go.
    no_samples.samples.clear();
    write(folder, "zero-samples", one_group(no_samples));

    auto no_definitions = motion_group();
    no_definitions.with_channel_definitions = false;
    write(folder, "no-channel-definitions", one_group(no_definitions));

    auto short_data = motion_group();
    // The group holds three values for each channel but declares 40.
    short_data.number_of_samples = 40;
    write(folder, "data-shorter-than-declared", one_group(short_data));

    auto bare = one_group(motion_group());
    bare.part10 = false;
    write(folder, "bare-data-set", bare);

    // Identifiers in other character sets, as PS3.5's examples store the names: JIS X 0208 and
    // KS X 1001 by escape sequences, and Latin-1.
    auto japanese = one_group(motion_group());
    // The empty value before the backslash keeps the default repertoire in force at the start. ESC
    // $ B switches to JIS X 0208, and ESC ( B goes back to ASCII before each ^ and = and at the
    // end.
    japanese.attributes = {{"SpecificCharacterSet", "\\ISO 2022 IR 87"},
                           {"PatientName",
                            "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B="
                            "\x1b$B$d$^$@\x1b(B^\x1b$B$?$m$&\x1b(B"}};
    write(folder, "japanese-name", japanese);
    auto korean = one_group(motion_group());
    // ESC $ ) C assigns KS X 1001 to the bytes from 0x80 up, so ASCII needs no switch back. It is
    // repeated after each ^ and =, where the assignment lapses.
    korean.attributes = {{"SpecificCharacterSet", "\\ISO 2022 IR 149"},
                         {"PatientName",
                          "Hong^Gildong=\x1b$)C\xfb\xf3^\x1b$)C\xd1\xce\xd4\xd7="
                          "\x1b$)C\xc8\xab^\x1b$)C\xb1\xe6\xb5\xbf"},
                         {"InstitutionName", "\x1b$)C\xc8\xab"}};
    write(folder, "korean-name", korean);
    auto latin = one_group(motion_group());
    // One byte per letter and no escapes: 0xFC is u with diaeresis, 0xDF sharp s. In the literals,
    // a hex escape takes in every hex digit that follows, so the next letter must not be one.
    latin.attributes = {{"SpecificCharacterSet", "ISO_IR 100"},
                        {"PatientName", "M\xfcller^Hans"},
                        {"StudyDescription", "Kopf und Fu\xdf"}};
    write(folder, "latin-1-name", latin);

    // Built without one_group, so it has no groups either.
    recording_spec no_sequence;
    no_sequence.with_waveform_sequence = false;
    write(folder, "no-waveform-sequence", no_sequence);
  } catch (const std::exception& failure) {
    // Seeds written before the failure stay in the folder.
    std::cerr << "make_fuzz_seeds: " << failure.what() << '\n';
    return 1;
  }
  return 0;
}
