#pragma once

#include <QRectF>
#include <functional>
#include <vector>

class QPainter;

namespace motion {

// A piece of a report that is never split across pages: its height, and how it draws itself into
// a rectangle of that height across the page's text width.
struct page_block {
  double height = 0;
  std::function<void(QPainter&, const QRectF&)> draw;
  bool keep_with_next = false;  // on the page of the block after it (a heading, a sign-off's rows)
  // On the page of the block before it: a sign-off block never stands without the results above
  // it. The same as keep_with_next on the block before.
  bool keep_with_previous = false;
  // Drawn first, in this order, where this block begins a page: a table's column heading and its
  // group's heading "(continued)" over its continued rows. Indices of blocks.
  std::vector<int> repeat_on_new_page;
  bool repeat_only = false;  // not one below the other: drawn only where another repeats it
  double space_before = 0;   // left out at the top of a page
};

// Blocks one below the other on pages of `body`'s height, leaving out those that are only
// repeated. A new page begins where the next block, with every block kept with it, does not fit
// under what the page holds; such a run of blocks taller than a page goes on where it must. A
// block that begins a page after the first has the blocks it repeats above it. Returns, for each
// page, the indices of its blocks in order (repeated ones first).
std::vector<std::vector<int>> flow_onto_pages(const std::vector<page_block>& blocks,
                                              double first_page_height, double later_page_height);

}  // namespace motion
