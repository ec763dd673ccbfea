#include "waveform/dicom_file.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "files/export_error.h"
#include "waveform/file_source.h"
#include "waveform/inflate_data_set.h"
#include "waveform/source_stream.h"

namespace motion {
namespace {

constexpr std::size_t preamble_bytes = 128;

// Values up to this length are copied while the file is parsed; longer ones are only checked
// against the bytes the file holds and loaded when asked for (DCMTK's own default).
constexpr Uint32 max_read_length = 4096;

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw export_error(path + ": " + what);
}

constexpr const char* not_dicom = "is not a DICOM file (no 128-byte preamble followed by \"DICM\")";

void read_from_file(byte_source& source, std::uint64_t offset, char* out, std::size_t length,
                    const std::string& path) {
  if (const auto error = source.read_at(offset, out, length))
    fail(path, "cannot be read: " + error.message());
}

void check_parsed(const OFCondition& status, const source_stream& stream, const std::string& path) {
  if (stream.nested_too_deeply()) fail(path, "has sequences nested too deeply to be read");
  // DCMTK's words for a parse that ran out of bytes speak of streams ("premature end of stream",
  // or "Invalid stream" where the end comes inside an element's header); the user has a file that
  // ended early, most often one whose copy did not finish.
  if (status.bad() && (status == EC_StreamNotifyClient || stream.ran_out()))
    fail(path, std::string("is damaged or truncated: the file ends before its data set does: it "
                           "may have been copied incompletely (") +
                   status.text() + ")");
  if (status.bad()) fail(path, std::string("is damaged or truncated: ") + status.text());
}

}  // namespace

// The parsed file. Its long values still refer to the bytes they are to be loaded from: each
// holds the byte_source, which (and, for a file, its handle) lasts as long as the parse does.
struct dicom_file::parts {
  DcmFileFormat format;
};

dicom_file::dicom_file(std::unique_ptr<parts> parts) : parts_(std::move(parts)) {}
dicom_file::~dicom_file() = default;

DcmDataset& dicom_file::dataset() { return *parts_->format.getDataset(); }

bool dicom_file::big_endian() const {
  return DcmXfer(parts_->format.getDataset()->getOriginalXfer()).getByteOrder() == EBO_BigEndian;
}

std::unique_ptr<dicom_file> dicom_file::read(const std::string& path) {
  return parse(path, DCM_UndefinedTagKey);
}

std::unique_ptr<dicom_file> dicom_file::read_header(const std::string& path) {
  return parse(path, DCM_WaveformSequence);
}

// Parses the data set up to the first element at `stop_at` or beyond it (all of it with
// DCM_UndefinedTagKey).
std::unique_ptr<dicom_file> dicom_file::parse(const std::string& path, const DcmTagKey& stop_at) {
  auto file = std::make_unique<parts>();
  const auto source = std::make_shared<file_source>(path);
  char prefix[preamble_bytes + 4];
  if (source->size() < sizeof prefix) fail(path, not_dicom);
  read_from_file(*source, 0, prefix, sizeof prefix, path);
  if (std::memcmp(prefix + preamble_bytes, "DICM", 4) != 0) fail(path, not_dicom);

  // The file meta information, then the data set in the transfer syntax it names (one DCMTK does
  // not know, or none, is found out from the data set's first bytes).
  source_stream stream(source, 0);
  DcmMetaInfo& meta = *file->format.getMetaInfo();
  meta.transferInit();
  check_parsed(meta.read(stream, EXS_Unknown, EGL_noChange, max_read_length), stream, path);
  meta.transferEnd();
  E_TransferSyntax syntax = EXS_Unknown;
  OFString syntax_uid;
  if (meta.findAndGetOFString(DCM_TransferSyntaxUID, syntax_uid).good())
    syntax = DcmXfer(syntax_uid.c_str()).getXfer();

  DcmDataset& dataset = *file->format.getDataset();
  dataset.transferInit();
  if (DcmXfer(syntax).getStreamCompression() == ESC_zlib) {
    // Inflated whole, then parsed like any other explicit little endian data set, with every
    // declared length checked against the inflated bytes.
    const auto start = static_cast<std::uint64_t>(stream.tell());
    std::vector<char> deflated(static_cast<std::size_t>(source->size() - start));
    read_from_file(*source, start, deflated.data(), deflated.size(), path);
    source_stream inflated(std::make_shared<memory_source>(inflate_data_set(deflated, path)), 0);
    check_parsed(dataset.readUntilTag(inflated, EXS_LittleEndianExplicit, EGL_noChange,
                                      max_read_length, stop_at),
                 inflated, path);
  } else {
    check_parsed(dataset.readUntilTag(stream, syntax, EGL_noChange, max_read_length, stop_at),
                 stream, path);
  }
  dataset.transferEnd();
  return std::unique_ptr<dicom_file>(new dicom_file(std::move(file)));
}

}  // namespace motion
