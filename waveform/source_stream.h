#pragma once

// DCMTK's classes: included only by this folder's .cpp files.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcistrma.h>

#include <memory>

#include "waveform/byte_source.h"
#include "waveform/source_producer.h"
#include "waveform/stack_guard.h"

namespace motion {

// DCMTK's input stream over a byte_source, from `offset` on. Unlike DCMTK's buffer stream it can
// hand DCMTK a factory for reading a value later (source_stream_factory), and with one DCMTK
// skips a long value while parsing instead of allocating the length it declares: a length beyond
// the end of the bytes then fails the parse as a premature end of stream, before any memory is
// set aside for it.
//
// It also keeps the parse within the stack_guard made with it: every level of nesting reads from
// the stream, and once a read comes from too deep down, the stream acts as if it had ended and
// remembers why, so that DCMTK unwinds and the caller can tell the reason.
class source_stream final : public DcmInputStream {
 public:
  source_stream(std::shared_ptr<byte_source> source, offile_off_t offset);

  OFBool eos() override;
  offile_off_t avail() override;
  offile_off_t read(void* buffer, offile_off_t length) override;
  offile_off_t skip(offile_off_t length) override;
  DcmInputStreamFactory* newFactory() const override;

  bool nested_too_deeply() const { return nested_too_deeply_; }

  // Whether the parse has taken every byte there is: a parse that fails then wanted more.
  bool ran_out() const { return producer_.all_taken(); }

 private:
  bool too_deep();

  source_producer producer_;
  stack_guard stack_;
  bool nested_too_deeply_ = false;
};

}  // namespace motion
