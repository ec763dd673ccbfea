#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "plot/figure_settings.h"

namespace motion {

struct axis_range {
  double lower = 0;
  double upper = 0;
  bool operator==(const axis_range&) const = default;
};

// The two cursors on the time axis, each at a row (a running sample number) or not set.
struct cursor_pair {
  std::optional<std::size_t> a;
  std::optional<std::size_t> b;
  bool both_set() const { return a && b; }
  bool operator==(const cursor_pair&) const = default;
};

// What the figure shows: the time range all panels share, each panel's value range, and the
// cursors (so that back and forward undo and redo setting them, as they do a zoom).
struct trace_view {
  axis_range x;
  std::array<axis_range, panel_count> y;
  cursor_pair cursors = {};  // none set unless given
  bool operator==(const trace_view&) const = default;
};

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
