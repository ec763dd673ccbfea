/*
 * Makes streams that each start at the stored offset and share ownership of one byte_source, so
 * the bytes stay available after the parsing stream is gone.
 */
#include "waveform/source_stream_factory.h"

#include <utility>

#include "waveform/source_stream.h"

namespace motion {

source_stream_factory::source_stream_factory(std::shared_ptr<byte_source> source,
                                             offile_off_t offset)
    : source_(std::move(source)), offset_(offset) {}

DcmInputStream* source_stream_factory::create() const {
  return new source_stream(source_, offset_);
}

DcmInputStreamFactory* source_stream_factory::clone() const {
  return new source_stream_factory(*this);
}

}  // namespace motion
