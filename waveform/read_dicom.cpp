#include "waveform/read_dicom.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfcache.h>
#include <dcmtk/dcmdata/dctk.h>

#include <new>
#include <string_view>
#include <vector>

#include "files/export_error.h"
#include "files/quoted_value.h"
#include "waveform/dcmtk_setup.h"
#include "waveform/dicom_file.h"

namespace motion {
namespace {

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw export_error(path + ": " + what);
}

std::optional<std::string> string_value(DcmItem& item, const DcmTagKey& tag) {
  DcmElement* element = nullptr;
  if (item.findAndGetElement(tag, element).bad() || element == nullptr) return std::nullopt;
  OFString value;
  if (element->getLength() > 0 && element->getOFStringArray(value, OFFalse).bad())
    return std::string();
  return std::string(value.c_str(), value.length());
}

// Values are padded to even length at their end: the standard pads text with a space, and some
// recorders pad with a NUL instead. Padding is no part of the value.
std::string without_trailing_padding(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// A decimal string (DS) may also have leading spaces, which are no part of the number either.
std::optional<std::string> decimal_string_text(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  std::string value = without_trailing_padding(std::move(*text));
  value.erase(0, value.find_first_not_of(' '));
  return value;
}

// A code string (CS) without its surrounding spaces.
std::string code_string_text(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// No unit's code or meaning comes near this (a Long String holds 64 characters); a longer value is
// damage, and the channel is taken as recording no unit.
constexpr Uint32 longest_unit = 256;

// The first item of Channel Sensitivity Units Sequence as people write the unit: a UCUM code's
// value is the unit's symbol ("mm"); another scheme's value is a code, so its meaning is shown.
// Control characters are left out, so that the unit stays one line of a page.
std::optional<std::string> units_of(DcmItem& channel) {
  DcmItem* code = nullptr;
  if (channel.findAndGetSequenceItem(DCM_ChannelSensitivityUnitsSequence, code, 0).bad() ||
      code == nullptr)
    return std::nullopt;
  const auto text = [code](const DcmTagKey& tag) {
    DcmElement* element = nullptr;
    if (code->findAndGetElement(tag, element).bad() || element == nullptr ||
        element->getLength() > longest_unit)
      return std::string();
    std::string value = code_string_text(
        without_trailing_padding(string_value(*code, tag).value_or(std::string())));
    std::erase_if(value, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    return value;
  };
  const std::string value = text(DCM_CodeValue);
  const std::string meaning = text(DCM_CodeMeaning);
  const bool ucum = text(DCM_CodingSchemeDesignator) == "UCUM";
  if (!value.empty() && (ucum || meaning.empty())) return value;
  if (!meaning.empty()) return meaning;
  return std::nullopt;
}

multiplex_group read_group(DcmItem& item) {
  multiplex_group group;
  group.sampling_frequency = decimal_string_text(string_value(item, DCM_SamplingFrequency));
  DcmSequenceOfItems* definitions = nullptr;
  if (item.findAndGetSequence(DCM_ChannelDefinitionSequence, definitions).good() && definitions) {
    group.channels.emplace();
    for (unsigned long i = 0; i < definitions->card(); ++i) {
      DcmItem& channel = *definitions->getItem(i);
      channel_definition definition;
      if (auto label = string_value(channel, DCM_ChannelLabel))
        definition.label = without_trailing_padding(std::move(*label));
      definition.sensitivity = decimal_string_text(string_value(channel, DCM_ChannelSensitivity));
      definition.units = units_of(channel);
      group.channels->push_back(std::move(definition));
    }
  }
  return group;
}

template <typename T, typename Getter>
T required_number(DcmItem& item, const DcmTagKey& tag, const char* name, const std::string& path,
                  Getter get) {
  T value{};
  if ((item.*get)(tag, value, 0, OFFalse).bad())
    fail(path, std::string("the first WaveformSequence item has no usable ") + name);
  return value;
}

sample_layout layout_of(unsigned bits, const std::string& interpretation, const std::string& path) {
  // Signed and unsigned linear samples of 8, 16 and 32 bits; the companded 8-bit kinds (MB
  // mu-law, AB A-law) and anything else are refused rather than shown wrongly.
  struct known {
    unsigned bits;
    const char* code;
    bool is_signed;
  };
  static constexpr known decodable[] = {{8, "SB", true},   {8, "UB", false}, {16, "SS", true},
                                        {16, "US", false}, {32, "SL", true}, {32, "UL", false}};
  for (const auto& k : decodable)
    if (k.bits == bits && interpretation == k.code) return sample_layout{bits, k.is_signed};
  fail(path, "cannot decode waveform samples of " + std::to_string(bits) +
                 " bits allocated with Waveform Sample Interpretation " +
                 quoted_value(interpretation));
}

// Which of the group's `channels` channels are read: those whose definition the filter accepts.
std::vector<bool> channels_to_read(std::size_t channels, const multiplex_group& group,
                                   const channel_filter& read_channel) {
  if (!read_channel) return std::vector<bool>(channels, true);
  std::vector<bool> wanted(channels, false);
  if (group.channels)
    for (std::size_t c = 0; c < channels && c < group.channels->size(); ++c)
      wanted[c] = read_channel((*group.channels)[c]);
  return wanted;
}

raw_matrix read_raw(DcmItem& group, const multiplex_group& definitions, byte_order order,
                    const channel_filter& read_channel, const std::string& path) {
  const auto channels = required_number<Uint16>(group, DCM_NumberOfWaveformChannels,
                                                "Number of Waveform Channels (003A,0005)", path,
                                                &DcmItem::findAndGetUint16);
  const auto samples = required_number<Uint32>(group, DCM_NumberOfWaveformSamples,
                                               "Number of Waveform Samples (003A,0010)", path,
                                               &DcmItem::findAndGetUint32);
  const auto bits = required_number<Uint16>(group, DCM_WaveformBitsAllocated,
                                            "Waveform Bits Allocated (5400,1004)", path,
                                            &DcmItem::findAndGetUint16);
  const auto interpretation = string_value(group, DCM_WaveformSampleInterpretation);
  if (!interpretation)
    fail(path, "the first WaveformSequence item has no Waveform Sample Interpretation (5400,1006)");
  sample_layout layout = layout_of(bits, code_string_text(*interpretation), path);
  layout.order = order;

  DcmElement* data = nullptr;
  if (group.findAndGetElement(DCM_WaveformData, data).bad() || data == nullptr)
    fail(path, "the first WaveformSequence item has no Waveform Data (5400,1010)");
  // Bytes or words as the standard has them, or bytes of an unknown kind (UN) as a converter may
  // leave them; DCMTK hands out no bytes of other value representations.
  const DcmEVR vr = data->ident();
  if (vr != EVR_OB && vr != EVR_OW && vr != EVR_UN)
    fail(path, std::string("Waveform Data (5400,1010) is stored as ") + DcmVR(vr).getVRName() +
                   ", not as OB or OW");
  // At most 2^32 samples x 2^16 channels x 4 bytes: no overflow in 64 bits.
  const std::uint64_t needed = std::uint64_t{samples} * channels * (bits / 8);
  if (data->getLength() < needed)
    fail(path, "Waveform Data holds " + std::to_string(data->getLength()) +
                   " bytes, fewer than the " + std::to_string(needed) + " that " +
                   std::to_string(samples) + " samples x " + std::to_string(channels) +
                   " channels x " + std::to_string(bits / 8) + " bytes need");
  // The samples come from the file a block at a time, in the data set's byte order (DCMTK swaps
  // OW words to the order asked for, and leaves OB and UN bytes as they are). The cache keeps one
  // open stream across the blocks. Offsets fit in 32 bits: they stay below the value's length.
  const E_ByteOrder stored_order = order == byte_order::big ? EBO_BigEndian : EBO_LittleEndian;
  DcmFileCache cache;
  const auto read_stored = [&](std::uint64_t offset, std::span<std::uint8_t> out) {
    if (data->getPartialValue(out.data(), static_cast<Uint32>(offset),
                              static_cast<Uint32>(out.size()), &cache, stored_order)
            .bad())
      fail(path, "Waveform Data cannot be read");
  };
  return read_samples(samples, channels, layout,
                      channels_to_read(channels, definitions, read_channel), read_stored);
}

std::pair<waveform_sequence, raw_matrix> read_whole_dicom(const std::string& path,
                                                          const channel_filter& read_channel) {
  const auto file = dicom_file::read(path);
  DcmDataset& dataset = file->dataset();
  const byte_order order = file->big_endian() ? byte_order::big : byte_order::little;

  DcmSequenceOfItems* sequence = nullptr;
  if (dataset.findAndGetSequence(DCM_WaveformSequence, sequence).bad() || sequence == nullptr)
    fail(path,
         "has no WaveformSequence (5400,0100): it is a DICOM file, but not a waveform recording "
         "(an image or a report, say), and this tool reads waveform recordings only");
  if (sequence->card() == 0) fail(path, "has an empty WaveformSequence (5400,0100)");

  waveform_sequence waveforms{path, {}};
  for (unsigned long i = 0; i < sequence->card(); ++i)
    waveforms.items.push_back(read_group(*sequence->getItem(i)));
  raw_matrix raw =
      read_raw(*sequence->getItem(0), waveforms.items.front(), order, read_channel, path);
  return {std::move(waveforms), std::move(raw)};
}

}  // namespace

std::pair<waveform_sequence, raw_matrix> read_dicom(const std::string& path,
                                                    const channel_filter& read_channel) {
  prepare_dcmtk(path);
  try {
    return read_whole_dicom(path, read_channel);
  } catch (const std::bad_alloc&) {
    // Samples (or an inflated data set) larger than the memory at hand; the message still names
    // the file.
    fail(path, "is too large to be read into memory");
  }
}

}  // namespace motion
