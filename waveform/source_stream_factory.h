#pragma once

// DCMTK's classes: included only by this folder's .cpp files.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcistrma.h>

#include <memory>

#include "waveform/byte_source.h"

namespace motion {

// What DCMTK keeps with a long value that it has not read while parsing: makes a source_stream
// at the value's offset in the same bytes when the value is asked for.
class source_stream_factory final : public DcmInputStreamFactory {
 public:
  source_stream_factory(std::shared_ptr<byte_source> source, offile_off_t offset);

  DcmInputStream* create() const override;
  DcmInputStreamFactory* clone() const override;
  // DCMTK's enumeration names only its own two kinds; this one reads like its file factory, from
  // an offset into the bytes.
  DcmInputStreamFactoryType ident() const override { return DFT_DcmInputFileStreamFactory; }

 private:
  std::shared_ptr<byte_source> source_;
  offile_off_t offset_;
};

}  // namespace motion
