#include "waveform/source_stream.h"

#include <utility>

#include "waveform/source_stream_factory.h"

namespace motion {

source_stream::source_stream(std::shared_ptr<byte_source> source, offile_off_t offset)
    : DcmInputStream(&producer_), producer_(std::move(source)) {
  DcmInputStream::skip(offset);  // so that tell() is the position in the bytes
}

bool source_stream::too_deep() {
  if (!nested_too_deeply_ && stack_.exceeded()) nested_too_deeply_ = true;
  return nested_too_deeply_;
}

OFBool source_stream::eos() { return too_deep() || DcmInputStream::eos(); }

offile_off_t source_stream::avail() { return too_deep() ? 0 : DcmInputStream::avail(); }

offile_off_t source_stream::read(void* buffer, offile_off_t length) {
  return too_deep() ? 0 : DcmInputStream::read(buffer, length);
}

offile_off_t source_stream::skip(offile_off_t length) {
  return too_deep() ? 0 : DcmInputStream::skip(length);
}

DcmInputStreamFactory* source_stream::newFactory() const {
  // Behind a decompression filter positions no longer match the bytes: no later loading then.
  if (currentProducer() != &producer_) return nullptr;
  return new source_stream_factory(producer_.source(), tell());
}

}  // namespace motion
