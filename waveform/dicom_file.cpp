#include "waveform/dicom_file.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcistrma.h>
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
#include <limits>
#include <memory>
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

constexpr const char* not_dicom = "is not a DICOM file (no 128-byte preamble followed by \"DICM\")";

// Bytes that DCMTK's streams read from: the file itself, or a deflated data set inflated into
// memory. Reads are by position, so that the parse and every later load of a long value can each
// keep a position of their own in the same bytes.
class byte_source {
 public:
  virtual ~byte_source() = default;
  virtual std::uint64_t size() const = 0;
  // Copies `length` bytes from `offset` on (`offset + length <= size()`); false if the system
  // could not read them.
  virtual bool read_at(std::uint64_t offset, char* out, std::size_t length) = 0;
};

class memory_source : public byte_source {
 public:
  explicit memory_source(std::vector<char> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool read_at(std::uint64_t offset, char* out, std::size_t length) override {
    std::memcpy(out, bytes_.data() + offset, length);
    return true;
  }

 private:
  std::vector<char> bytes_;
};

// The open file, read where it is asked. The file is not read into memory: the parse reads the
// small values in order, and the long ones (the samples) are read later, straight to where they
// are wanted. The file's size is taken once, when it is opened; every declared length is checked
// against it.
class file_source : public byte_source {
 public:
  explicit file_source(const std::string& path) {
    const auto fs_path = to_fs_path(path);
    std::error_code error;
    if (std::filesystem::is_directory(fs_path, error)) fail(path, "is a folder, not a file");
    if (file_.open(fs_path, std::ios::in | std::ios::binary) == nullptr)
      fail(path, "cannot be opened: " + last_system_error());
    const auto end = file_.pubseekoff(0, std::ios::end, std::ios::in);
    if (end < 0 || file_.pubseekpos(0, std::ios::in) != 0)
      fail(path, "cannot be read: " + last_system_error());
    size_ = static_cast<std::uint64_t>(static_cast<std::streamoff>(end));
  }

  std::uint64_t size() const override { return size_; }

  bool read_at(std::uint64_t offset, char* out, std::size_t length) override {
    // Reads mostly follow one another; a seek would drop the file buffer's read-ahead.
    if (offset != position_) {
      if (file_.pubseekpos(static_cast<std::streamoff>(offset), std::ios::in) < 0) return false;
      position_ = offset;
    }
    while (length > 0) {
      const auto step = static_cast<std::streamsize>(
          std::min<std::size_t>(length, std::numeric_limits<std::streamsize>::max()));
      const std::streamsize got = file_.sgetn(out, step);
      if (got <= 0) {
        position_ = std::numeric_limits<std::uint64_t>::max();  // unknown: seek next time
        return false;
      }
      out += got;
      length -= static_cast<std::size_t>(got);
      position_ += static_cast<std::uint64_t>(got);
    }
    return true;
  }

 private:
  std::filebuf file_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
};

// DCMTK's view of a byte_source, from its start.
class source_producer : public DcmProducer {
 public:
  explicit source_producer(std::shared_ptr<byte_source> source) : source_(std::move(source)) {}

  OFBool good() const override { return !failed_; }
  OFCondition status() const override { return failed_ ? EC_InvalidStream : EC_Normal; }
  OFBool eos() override { return failed_ || position_ >= source_->size(); }
  offile_off_t avail() override {
    return failed_ ? 0 : static_cast<offile_off_t>(source_->size() - position_);
  }
  offile_off_t read(void* buffer, offile_off_t length) override {
    const offile_off_t count = std::min(std::max<offile_off_t>(length, 0), avail());
    if (count == 0) return 0;
    if (!source_->read_at(position_, static_cast<char*>(buffer), static_cast<std::size_t>(count))) {
      failed_ = true;
      return 0;
    }
    position_ += static_cast<std::uint64_t>(count);
    return count;
  }
  offile_off_t skip(offile_off_t length) override {
    const offile_off_t count = std::min(std::max<offile_off_t>(length, 0), avail());
    position_ += static_cast<std::uint64_t>(count);
    return count;
  }
  void putback(offile_off_t count) override {
    position_ -= std::min(static_cast<std::uint64_t>(std::max<offile_off_t>(count, 0)), position_);
  }

  const std::shared_ptr<byte_source>& source() const { return source_; }

 private:
  std::shared_ptr<byte_source> source_;
  std::uint64_t position_ = 0;
  bool failed_ = false;
};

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

// DCMTK's input stream over a byte_source. Unlike DCMTK's buffer stream it can hand DCMTK a
// factory for reading a value later, and with one DCMTK skips a long value while parsing instead
// of allocating the length it declares: a length beyond the end of the bytes then fails the parse
// as a premature end of stream, before any memory is set aside for it.
//
// It also keeps the parse within parse_stack_budget: every level of nesting reads from the
// stream, and once a read comes from too deep down, the stream acts as if it had ended and
// remembers why, so that DCMTK unwinds and the caller can tell the reason.
class source_stream : public DcmInputStream {
 public:
  source_stream(std::shared_ptr<byte_source> source, offile_off_t offset)
      : DcmInputStream(&producer_), producer_(std::move(source)), stack_start_(stack_position()) {
    DcmInputStream::skip(offset);  // so that tell() is the position in the bytes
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

  source_producer producer_;
  std::uintptr_t stack_start_;
  bool nested_too_deeply_ = false;
};

class source_stream_factory : public DcmInputStreamFactory {
 public:
  source_stream_factory(std::shared_ptr<byte_source> source, offile_off_t offset)
      : source_(std::move(source)), offset_(offset) {}
  DcmInputStream* create() const override { return new source_stream(source_, offset_); }
  DcmInputStreamFactory* clone() const override { return new source_stream_factory(*this); }
  // DCMTK's enumeration names only its own two kinds; this one reads like its file factory, from
  // an offset into the bytes.
  DcmInputStreamFactoryType ident() const override { return DFT_DcmInputFileStreamFactory; }

 private:
  std::shared_ptr<byte_source> source_;
  offile_off_t offset_;
};

DcmInputStreamFactory* source_stream::newFactory() const {
  // Behind a decompression filter positions no longer match the bytes: no later loading then.
  if (currentProducer() != &producer_) return nullptr;
  return new source_stream_factory(producer_.source(), tell());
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

void check_parsed(const OFCondition& status, const source_stream& stream, const std::string& path) {
  if (stream.nested_too_deeply()) fail(path, "has sequences nested too deeply to be read");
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
  auto file = std::make_unique<parts>();
  const auto source = std::make_shared<file_source>(path);
  char prefix[preamble_bytes + 4];
  if (source->size() < sizeof prefix) fail(path, not_dicom);
  if (!source->read_at(0, prefix, sizeof prefix))
    fail(path, "cannot be read: " + last_system_error());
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
    const auto start = static_cast<std::uint64_t>(stream.tell());
    std::vector<char> deflated(static_cast<std::size_t>(source->size() - start));
    if (!source->read_at(start, deflated.data(), deflated.size()))
      fail(path, "cannot be read: " + last_system_error());
    source_stream inflated(std::make_shared<memory_source>(inflate_data_set(deflated, path)), 0);
    check_parsed(dataset.read(inflated, EXS_LittleEndianExplicit, EGL_noChange, max_read_length),
                 inflated, path);
  } else {
    check_parsed(dataset.read(stream, syntax, EGL_noChange, max_read_length), stream, path);
  }
  dataset.transferEnd();
  return std::unique_ptr<dicom_file>(new dicom_file(std::move(file)));
}

}  // namespace motion
