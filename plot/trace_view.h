#pragma once

#include <array>
#include <cstddef>
#include <optional>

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

}  // namespace motion
