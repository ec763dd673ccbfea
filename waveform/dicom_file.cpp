#include "waveform/dicom_file.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dctk.h>
#include <zlib.h>

#ifdef _MSC_VER
#include <intrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <span>
#include <vector>

#include "export/export_error.h"
#include "export/file_path.h"

namespace motion {
namespace {

constexpr std::size_t preamble_bytes = 128;

// Values up to this length are copied while the file is parsed; longer ones are only checked
// against the bytes the file holds and loaded when asked for (DCMTK's own default).
constexpr Uint32 max_read_length = 4096;

// A deflated data set is inflated into memory before it is parsed. One that would grow beyond
// this is refused: a few megabytes of crafted input can inflate a thousandfold.
constexpr std::size_t max_inflated_bytes = std::size_t{1} << 30;

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw export_error(path + ": " + what);
}

// The file's bytes. The buffer is left uninitialised, so that each of its pages is written once,
// by the read.
struct file_bytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
};

file_bytes read_whole_file(const std::string& path) {
  const auto fs_path = to_fs_path(path);
  std::error_code error;
  if (std::filesystem::is_directory(fs_path, error)) fail(path, "is a folder, not a file");
  std::ifstream file(fs_path, std::ios::binary | std::ios::ate);
  if (!file) fail(path, "cannot be opened: " + last_system_error());
  const std::streamoff size = file.tellg();
  if (size < 0) fail(path, "cannot be read: " + last_system_error());
  file_bytes bytes{std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size)),
                   static_cast<std::size_t>(size)};
  file.seekg(0);
  file.read(bytes.data.get(), size);
  if (!file) fail(path, "cannot be read: " + last_system_error());
  return bytes;
}

// Where the calling thread's stack has got to: the current frame's address.
std::uintptr_t stack_position() {
#if defined(_MSC_VER) && !defined(__clang__)
  return reinterpret_cast<std::uintptr_t>(_AddressOfReturnAddress());
#else
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#endif
}

// DCMTK parses nested sequences by recursion, one set of stack frames for each level, with no
// limit of its own: a crafted file of a few hundred kilobytes nests deeply enough to overflow any
// thread's stack (a Windows program's main thread has 1 MiB). The stream below lets the parse use
// at most this much stack beyond where it started; real files need a small fraction of it.
constexpr std::ptrdiff_t parse_stack_budget = 256 * 1024;

// DCMTK's input stream over bytes in memory. Unlike DcmInputBufferStream it can hand DCMTK a
// factory for reading a value later, and with one DCMTK skips a long value while parsing instead
// of allocating the length it declares: a length beyond the end of the bytes then fails the parse
// as a premature end of stream, before any memory is set aside for it.
//
// It also keeps the parse within parse_stack_budget: every level of nesting reads from the
// stream, and once a read comes from too deep down, the stream acts as if it had ended and
// remembers why, so that DCMTK unwinds and the caller can tell the reason.
class memory_stream : public DcmInputStream {
 public:
  memory_stream(std::span<const char> bytes, offile_off_t offset)
      : DcmInputStream(&producer_), bytes_(bytes), stack_start_(stack_position()) {
    producer_.setBuffer(bytes.data(), static_cast<offile_off_t>(bytes.size()));
    producer_.setEos();
    DcmInputStream::skip(offset);
  }

  OFBool eos() override { return too_deep() || DcmInputStream::eos(); }
  offile_off_t avail() override { return too_deep() ? 0 : DcmInputStream::avail(); }
  offile_off_t read(void* buffer, offile_off_t length) override {
    return too_deep() ? 0 : DcmInputStream::read(buffer, length);
  }
  offile_off_t skip(offile_off_t length) override {
    return too_deep() ? 0 : DcmInputStream::skip(length);
  }
  DcmInputStreamFactory* newFactory() const override;

  bool nested_too_deeply() const { return nested_too_deeply_; }

 private:
  bool too_deep() {
    if (!nested_too_deeply_ &&
        static_cast<std::ptrdiff_t>(stack_start_ - stack_position()) > parse_stack_budget)
      nested_too_deeply_ = true;
    return nested_too_deeply_;
  }

  DcmBufferProducer producer_;
  std::span<const char> bytes_;
  std::uintptr_t stack_start_;
  bool nested_too_deeply_ = false;
};

class memory_stream_factory : public DcmInputStreamFactory {
 public:
  memory_stream_factory(std::span<const char> bytes, offile_off_t offset)
      : bytes_(bytes), offset_(offset) {}
  DcmInputStream* create() const override { return new memory_stream(bytes_, offset_); }
  DcmInputStreamFactory* clone() const override { return new memory_stream_factory(*this); }
  // DCMTK's enumeration names only its own two kinds; this one reads like its file factory, from
  // an offset into the bytes.
  DcmInputStreamFactoryType ident() const override { return DFT_DcmInputFileStreamFactory; }

 private:
  std::span<const char> bytes_;
  offile_off_t offset_;
};

DcmInputStreamFactory* memory_stream::newFactory() const {
  // Behind a decompression filter positions no longer match the bytes: no later loading then.
  if (currentProducer() != &producer_) return nullptr;
  return new memory_stream_factory(bytes_, tell());
}

class inflate_stream {
 public:
  inflate_stream() {
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~inflate_stream() { inflateEnd(&stream); }
  inflate_stream(const inflate_stream&) = delete;
  inflate_stream& operator=(const inflate_stream&) = delete;

  z_stream stream{};
};

// The data set of a Deflated Explicit VR Little Endian file: raw deflate (RFC 1951) after the
// file meta information. Inflated here, it is parsed like any other explicit little endian data
// set, with every declared length checked against the inflated bytes.
std::vector<char> inflate_data_set(std::span<const char> deflated, const std::string& path) {
  constexpr std::size_t step = std::size_t{1} << 30;  // zlib counts in 32 bits
  inflate_stream inflater;
  z_stream& z = inflater.stream;
  std::vector<char> inflated;
  std::size_t in = 0;
  std::size_t out = 0;
  for (;;) {
    if (z.avail_in == 0 && in < deflated.size()) {
      const std::size_t chunk = std::min(deflated.size() - in, step);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data() + in));
      z.avail_in = static_cast<uInt>(chunk);
      in += chunk;
    }
    if (out == inflated.size()) {
      if (inflated.size() >= max_inflated_bytes)
        fail(path,
             "is too large to be read into memory: its deflated data set inflates to more "
             "than " +
                 std::to_string(max_inflated_bytes >> 20) + " MiB");
      inflated.resize(
          std::min(std::max(inflated.size() * 2, deflated.size() * 4 + 4096), max_inflated_bytes));
    }
    const std::size_t room = std::min(inflated.size() - out, step);
    z.next_out = reinterpret_cast<Bytef*>(inflated.data() + out);
    z.avail_out = static_cast<uInt>(room);
    const int result = inflate(&z, Z_NO_FLUSH);
    out += room - z.avail_out;
    if (result == Z_STREAM_END) break;
    if (result == Z_OK) continue;
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result == Z_BUF_ERROR && (z.avail_out == 0 || in < deflated.size())) continue;
    if (result == Z_BUF_ERROR)
      fail(path, "is damaged or truncated: its deflated data set ends early");
    fail(path, std::string("is damaged or truncated: its deflated data set cannot be inflated (") +
                   (z.msg != nullptr ? z.msg : "zlib error " + std::to_string(result)) + ")");
  }
  inflated.resize(out);
  return inflated;
}

void check_parsed(const OFCondition& status, const memory_stream& stream, const std::string& path) {
  if (stream.nested_too_deeply()) fail(path, "has sequences nested too deeply to be read");
  if (status.bad()) fail(path, std::string("is damaged or truncated: ") + status.text());
}

}  // namespace

// Declared in this order so that DCMTK's parse, which may still read from the bytes, goes first.
struct dicom_file::parts {
  file_bytes bytes;
  std::vector<char> inflated;
  DcmFileFormat format;
};

dicom_file::dicom_file(std::unique_ptr<parts> parts) : parts_(std::move(parts)) {}
dicom_file::~dicom_file() = default;

DcmDataset& dicom_file::dataset() { return *parts_->format.getDataset(); }

bool dicom_file::big_endian() const {
  return DcmXfer(parts_->format.getDataset()->getOriginalXfer()).getByteOrder() == EBO_BigEndian;
}

std::unique_ptr<dicom_file> dicom_file::read(const std::string& path) {
  auto file = std::make_unique<parts>();
  file->bytes = read_whole_file(path);
  const std::span<const char> whole(file->bytes.data.get(), file->bytes.size);
  if (whole.size() < preamble_bytes + 4 || std::memcmp(&whole[preamble_bytes], "DICM", 4) != 0)
    fail(path, "is not a DICOM file (no 128-byte preamble followed by \"DICM\")");

  // The file meta information, then the data set in the transfer syntax it names (one DCMTK does
  // not know, or none, is found out from the data set's first bytes).
  memory_stream stream(whole, 0);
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
    file->inflated = inflate_data_set(whole.subspan(static_cast<std::size_t>(stream.tell())), path);
    memory_stream inflated(file->inflated, 0);
    check_parsed(dataset.read(inflated, EXS_LittleEndianExplicit, EGL_noChange, max_read_length),
                 inflated, path);
  } else {
    check_parsed(dataset.read(stream, syntax, EGL_noChange, max_read_length), stream, path);
  }
  dataset.transferEnd();
  return std::unique_ptr<dicom_file>(new dicom_file(std::move(file)));
}

}  // namespace motion
