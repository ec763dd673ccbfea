/*
 * Serves a byte_source to DCMTK through one position, which read and skip move forward and putback
 * moves back. A failed read sets failed_ for good, and from then on the stream reports an error
 * and its end.
 */
#include "waveform/source_producer.h"

#include <dcmtk/dcmdata/dcerror.h>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace motion {

source_producer::source_producer(std::shared_ptr<byte_source> source)
    : source_(std::move(source)) {}

OFBool source_producer::good() const { return !failed_; }

OFCondition source_producer::status() const { return failed_ ? EC_InvalidStream : EC_Normal; }

OFBool source_producer::eos() { return failed_ || position_ >= source_->size(); }

offile_off_t source_producer::avail() {
  return failed_ ? 0 : static_cast<offile_off_t>(source_->size() - position_);
}

offile_off_t source_producer::read(void* buffer, offile_off_t length) {
  // A negative length counts as 0, and a long one is cut to what is left: 100 asked with 30 left
  // gives 30.
  const offile_off_t count = std::min(std::max<offile_off_t>(length, 0), avail());
  if (count == 0) return 0;
  if (source_->read_at(position_, static_cast<char*>(buffer), static_cast<std::size_t>(count))) {
    failed_ = true;
    return 0;
  }
  position_ += static_cast<std::uint64_t>(count);
  return count;
}

offile_off_t source_producer::skip(offile_off_t length) {
  const offile_off_t count = std::min(std::max<offile_off_t>(length, 0), avail());
  position_ += static_cast<std::uint64_t>(count);
  return count;
}

void source_producer::putback(offile_off_t count) {
  // Going back stops at the start, as the unsigned position would otherwise wrap round.
  position_ -= std::min(static_cast<std::uint64_t>(std::max<offile_off_t>(count, 0)), position_);
}

}  // namespace motion
