/*
 * Builds a DICOM respiratory waveform file from a plain description and saves it through DCMTK.
 * write_recording puts in default attributes, lets the caller's replace or remove them, then has
 * write_group fill one sequence item per group. There the samples are encoded to bytes, and the
 * bytes handed over as DCMTK elements. The byte order follows from the transfer syntax and is
 * passed down to both steps, which have to agree. A failed status passed to check ends the write
 * with an exception.
 */
#include "tools/waveform_writer.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/oflog/oflog.h>

#include <stdexcept>

#include "files/file_path.h"

namespace motion::writer {
namespace {

E_TransferSyntax dcmtk_syntax(transfer_syntax syntax) {
  switch (syntax) {
    case transfer_syntax::implicit_little:
      return EXS_LittleEndianImplicit;
    case transfer_syntax::explicit_big:
      return EXS_BigEndianExplicit;
    case transfer_syntax::deflated:
      return EXS_DeflatedLittleEndianExplicit;
    case transfer_syntax::explicit_little:
      break;
  }
  return EXS_LittleEndianExplicit;
}

// Turns a bad DCMTK status into an exception whose text is `what`, a colon and DCMTK's own words.
void check(const OFCondition& status, const char* what) {
  if (status.bad()) throw std::runtime_error(std::string(what) + ": " + status.text());
}

// DCMTK keeps OW values as 16-bit words in host order and writes them in the transfer syntax's
// byte order. To make the file hold exactly `bytes`, each word is read from them in that order.
void put_waveform_data(DcmItem& item, const std::vector<std::uint8_t>& bytes, unsigned bits,
                       bool big_endian) {
  // Single bytes have no order to swap, so they go in as OB and `big_endian` plays no part.
  if (bits == 8) {
    auto* element = new DcmOtherByteOtherWord(DcmTag(DCM_WaveformData, EVR_OB));
    check(element->putUint8Array(bytes.data(), static_cast<unsigned long>(bytes.size())),
          "Waveform Data");
    check(item.insert(element, true), "Waveform Data");
    return;
  }
  std::vector<Uint16> words(bytes.size() / 2);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Uint16 first = bytes[2 * i], second = bytes[2 * i + 1];
    // The bytes 34 12 become the word 0x1234 for a little endian file and 0x3412 for a big endian
    // one; written in that same order, both come out as 34 12 again.
    words[i] = static_cast<Uint16>(big_endian ? (first << 8) | second : (second << 8) | first);
  }
  auto* element = new DcmOtherByteOtherWord(DcmTag(DCM_WaveformData, EVR_OW));
  check(element->putUint16Array(words.data(), static_cast<unsigned long>(words.size())),
        "Waveform Data");
  check(item.insert(element, true), "Waveform Data");
}

// With nullopt it does nothing, so the attribute stays out; an empty string still inserts the
// element, with an empty value.
void put_string(DcmItem& item, const DcmTagKey& tag, const std::optional<std::string>& value) {
  // With its length, so that values with NUL characters are written whole.
  if (value)
    check(item.putAndInsertOFStringArray(tag, OFString(value->data(), value->size())),
          "string attribute");
}

// The samples as Waveform Data bytes in the given width and byte order (two's complement), padded
// with a zero byte to even length.
std::vector<std::uint8_t> encode_samples(const std::vector<std::int64_t>& samples, unsigned bits,
                                         bool big_endian) {
  const unsigned width = bits / 8;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(samples.size() * width + 1);
  for (const std::int64_t sample : samples) {
    // The conversion to unsigned wraps modulo 2^64, which gives two's complement: -2 in 16 bits is
    // 0xFFFE, stored as FE FF or, big endian, FF FE. Bits above the width are dropped without an
    // error, so 70000 in 16 bits is stored as 4464.
    const auto value = static_cast<std::uint64_t>(sample);
    for (unsigned b = 0; b < width; ++b) {
      const unsigned shift = 8 * (big_endian ? width - 1 - b : b);
      bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  }
  // Only a width of one byte can leave an odd length: three 8-bit samples take four bytes.
  if (bytes.size() % 2 != 0) bytes.push_back(0);
  return bytes;
}

void write_group(DcmItem& item, const group_spec& group, bool big_endian) {
  put_string(item, DCM_SamplingFrequency, group.sampling_frequency);
  const auto channel_count =
      group.number_of_channels.value_or(static_cast<std::uint16_t>(group.channels.size()));
  // Avoids a division by zero when there are no channels. The divisor is the count being written,
  // even an overridden one: 27000 values give 4500 samples with 6 channels, but 5400 if the count
  // is set to 5.
  const std::size_t per_sample = channel_count == 0 ? 1 : channel_count;
  const auto sample_count = group.number_of_samples.value_or(
      static_cast<std::uint32_t>(group.samples.size() / per_sample));
  check(item.putAndInsertUint16(DCM_NumberOfWaveformChannels, channel_count), "channels");
  check(item.putAndInsertUint32(DCM_NumberOfWaveformSamples, sample_count), "samples");
  check(
      item.putAndInsertUint16(DCM_WaveformBitsAllocated, static_cast<Uint16>(group.bits_allocated)),
      "bits");
  check(item.putAndInsertString(DCM_WaveformSampleInterpretation, group.interpretation.c_str()),
        "interpretation");

  if (group.with_channel_definitions) {
    // An empty sequence still has to be there, so it is inserted before any item is added.
    auto* definitions = new DcmSequenceOfItems(DCM_ChannelDefinitionSequence);
    // The data set tree owns the sequence from here on, and the items appended below are freed
    // with it.
    check(item.insert(definitions, true), "ChannelDefinitionSequence");
    for (const auto& channel : group.channels) {
      auto* channel_item = new DcmItem();
      put_string(*channel_item, DCM_ChannelLabel, channel.label);
      put_string(*channel_item, DCM_ChannelSensitivity, channel.sensitivity);
      if (channel.units) {
        auto* units = new DcmItem();
        put_string(*units, DCM_CodeValue, channel.units);
        put_string(*units, DCM_CodingSchemeDesignator, channel.units_scheme);
        // Without a meaning of its own, the unit's code stands in for it, so "mm" is then both
        // value and meaning.
        put_string(*units, DCM_CodeMeaning,
                   channel.units_meaning.empty() ? *channel.units : channel.units_meaning);
        check(channel_item->insertSequenceItem(DCM_ChannelSensitivityUnitsSequence, units),
              "units item");
      }
      check(definitions->append(channel_item), "channel item");
    }
  }

  // Given bytes replace the encoded samples only here: the sample count above still comes from
  // `samples` unless number_of_samples is set.
  const auto bytes =
      group.waveform_data.value_or(encode_samples(group.samples, group.bits_allocated, big_endian));
  put_waveform_data(item, bytes, group.bits_allocated, big_endian);

  // Has to come last, since it deletes what the steps above inserted. An unknown keyword throws,
  // while a known one that is not in the item is passed over.
  for (const auto& keyword : group.omitted) {
    DcmTag found;
    check(DcmTag::findTagFromName(keyword.c_str(), found), keyword.c_str());
    item.findAndDeleteElement(found);
  }
}

}  // namespace

void write_recording(const std::string& path, const recording_spec& recording) {
  // The initializer of a static local runs once, so logging is configured on the first call only.
  static const bool silenced = [] {
    OFLog::configure(OFLogger::OFF_LOG_LEVEL);
    return true;
  }();
  (void)silenced;

  const bool big_endian = recording.syntax == transfer_syntax::explicit_big;
  DcmFileFormat file;
  DcmDataset& dataset = *file.getDataset();
  char uid[100];
  // These defaults go in before the caller's attributes, so that the loop below can override them.
  // The instance UID is newly generated on each call, so files are reproducible only if the caller
  // gives its own.
  check(dataset.putAndInsertString(DCM_SOPClassUID, UID_RespiratoryWaveformStorage), "SOP class");
  check(dataset.putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid)),
        "SOP instance");
  check(dataset.putAndInsertString(DCM_Modality, "RESP"), "Modality");
  check(dataset.putAndInsertString(DCM_PatientName, "Motion^Sample"), "PatientName");

  for (const auto& [keyword, value] : recording.attributes) {
    DcmTag tag;
    check(DcmTag::findTagFromName(keyword.c_str(), tag), keyword.c_str());
    // Deleting first is what makes nullopt remove a default: put_string then adds nothing back. If
    // a keyword is listed twice, the last entry wins.
    dataset.findAndDeleteElement(tag);
    put_string(dataset, tag, value);
  }

  if (recording.with_waveform_sequence) {
    auto* sequence = new DcmSequenceOfItems(DCM_WaveformSequence);
    check(dataset.insert(sequence, true), "WaveformSequence");
    for (const auto& group : recording.groups) {
      auto* item = new DcmItem();
      check(sequence->append(item), "WaveformSequence item");
      write_group(*item, group, big_endian);
    }
  }

  const auto mode = recording.part10 ? EWM_fileformat : EWM_dataset;
  // A wide path on Windows, where DCMTK would read a narrow one in the system's code page.
  const auto fs_path = to_fs_path(path);
  // Sequences and items are written with explicit lengths, and no padding is added to the data
  // set.
  check(file.saveFile(OFFilename(fs_path.c_str()), dcmtk_syntax(recording.syntax),
                      EET_ExplicitLength, EGL_recalcGL, EPD_noChange, 0, 0, mode),
        ("cannot write " + path).c_str());
}

}  // namespace motion::writer
