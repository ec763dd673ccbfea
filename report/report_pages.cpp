#include "report/report_pages.h"

#include <cstddef>

namespace motion {
namespace {

// The next block in the flow after `i`; blocks.size() where there is none.
std::size_t next_in_flow(const std::vector<page_block>& blocks, std::size_t i) {
  do ++i;
  while (i < blocks.size() && blocks[i].repeat_only);
  return i;
}

// The height of block `i` and of every block kept with it, each with the room above it, `i`'s
// own only where it is not the first on its page.
double height_kept_together(const std::vector<page_block>& blocks, std::size_t i,
                            bool first_on_page) {
  double needed = (first_on_page ? 0 : blocks[i].space_before) + blocks[i].height;
  for (std::size_t next = next_in_flow(blocks, i);
       next < blocks.size() && (blocks[i].keep_with_next || blocks[next].keep_with_previous);
       i = next, next = next_in_flow(blocks, next))
    needed += blocks[next].space_before + blocks[next].height;
  return needed;
}

}  // namespace

std::vector<std::vector<int>> flow_onto_pages(const std::vector<page_block>& blocks,
                                              double first_page_height, double later_page_height) {
  std::vector<std::vector<int>> pages(1);
  double room = first_page_height;
  const auto put = [&](std::size_t i) {
    room -= (pages.back().empty() ? 0 : blocks[i].space_before) + blocks[i].height;
    pages.back().push_back(static_cast<int>(i));
  };
  for (std::size_t i = 0; i < blocks.size(); i = next_in_flow(blocks, i)) {
    if (blocks[i].repeat_only) continue;
    if (!pages.back().empty() && height_kept_together(blocks, i, false) > room) {
      pages.emplace_back();
      room = later_page_height;
      for (const int repeated : blocks[i].repeat_on_new_page)
        if (repeated >= 0 && static_cast<std::size_t>(repeated) < blocks.size())
          put(static_cast<std::size_t>(repeated));
    }
    put(i);
  }
  return pages;
}

}  // namespace motion
