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
  bool keep_with_next = false;  // a heading: moves to the next page with what follows it
  // Never begins a page alone: where it (with what is kept with it) goes to a new page, the block
  // before it goes along, so that a sign-off block stands under the last of the results.
  bool keep_with_previous = false;
  // Drawn first where this block begins a page (a table's header over its continued rows); -1 for
  // none, else the index of that block.
  int repeat_on_new_page = -1;
  double space_before = 0;  // left out at the top of a page
};

// Blocks one below the other on pages of `body`'s height, a new page where the next block (with a
// heading kept with it) does not fit; a block kept with the one before it takes that one along.
// Returns, for each page, the indices of its blocks in order
// (a repeated header comes first where one is repeated).
std::vector<std::vector<int>> flow_onto_pages(const std::vector<page_block>& blocks,
                                              double first_page_height, double later_page_height);

}  // namespace motion
