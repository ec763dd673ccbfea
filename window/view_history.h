#pragma once

#include <cstddef>
#include <vector>

#include "plot/trace_view.h"

namespace motion {

// The views the user has passed through, navigated like a web browser's history: back and
// forward move through it, home goes to the first view, and a new view drops the views ahead.
class view_history {
 public:
  explicit view_history(const trace_view& first) : views_{first} {}

  // Records a view the user has navigated to; the same view as the current one is not recorded.
  void push(const trace_view& view);

  const trace_view& home();
  const trace_view& back();
  const trace_view& forward();

  const trace_view& current() const { return views_[position_]; }
  bool can_go_back() const { return position_ > 0; }
  bool can_go_forward() const { return position_ + 1 < views_.size(); }

 private:
  std::vector<trace_view> views_;
  std::size_t position_ = 0;
};

}  // namespace motion
