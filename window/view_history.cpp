/*
 * Navigation only moves an index, so views ahead stay reachable until a different view is pushed.
 */
#include "window/view_history.h"

namespace motion {

void view_history::push(const trace_view& view) {
  if (view == current()) return;
  // At position 1 of five views this keeps the first two, and the new view lands at index 2.
  views_.resize(position_ + 1);
  views_.push_back(view);
  position_ = views_.size() - 1;
}

const trace_view& view_history::home() {
  position_ = 0;
  return current();
}

const trace_view& view_history::back() {
  if (can_go_back()) --position_;
  return current();
}

const trace_view& view_history::forward() {
  if (can_go_forward()) ++position_;
  return current();
}

}  // namespace motion
