#pragma once

// DCMTK's classes: included only by this folder's .cpp files.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcistrma.h>

#include <cstdint>
#include <memory>

#include "waveform/byte_source.h"

namespace motion {

// DCMTK's view of a byte_source, from its start: what its input streams read from.
class source_producer final : public DcmProducer {
 public:
  explicit source_producer(std::shared_ptr<byte_source> source);

  OFBool good() const override;
  OFCondition status() const override;
  OFBool eos() override;
  offile_off_t avail() override;
  offile_off_t read(void* buffer, offile_off_t length) override;
  offile_off_t skip(offile_off_t length) override;
  void putback(offile_off_t count) override;

  const std::shared_ptr<byte_source>& source() const { return source_; }

  // Whether every byte has been taken (read or skipped), none of them failing to be read.
  bool all_taken() const { return !failed_ && position_ >= source_->size(); }

 private:
  std::shared_ptr<byte_source> source_;
  std::uint64_t position_ = 0;
  bool failed_ = false;  // a read failed: the stream has ended
};

}  // namespace motion
