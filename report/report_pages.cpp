#include "report/report_pages.h"

#include <cstddef>

namespace motion {

std::vector<std::vector<int>> flow_onto_pages(const std::vector<page_block>& blocks,
                                              double first_page_height, double later_page_height) {
  std::vector<std::vector<int>> pages(1);
  double room = first_page_height;
  const auto new_page = [&] {
    pages.emplace_back();
    room = later_page_height;
  };
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const page_block& block = blocks[i];
    double needed = (pages.back().empty() ? 0 : block.space_before) + block.height;
    // A heading and the block after it go together.
    for (std::size_t next = i; next + 1 < blocks.size() && blocks[next].keep_with_next; ++next)
      needed += blocks[next + 1].space_before + blocks[next + 1].height;
    if (needed > room && !pages.back().empty()) {
      // The block before goes along, where it is not all its page holds (nor a repeated header).
      const std::vector<int>& previous_page = pages.back();
      const bool take_previous = block.keep_with_previous && previous_page.size() > 1 &&
                                 previous_page.back() == static_cast<int>(i) - 1;
      if (take_previous) {
        pages.back().pop_back();
        new_page();
        const page_block& previous = blocks[i - 1];
        if (previous.repeat_on_new_page >= 0) {
          pages.back().push_back(previous.repeat_on_new_page);
          room -= blocks[static_cast<std::size_t>(previous.repeat_on_new_page)].height;
        }
        room -= previous.height;
        pages.back().push_back(static_cast<int>(i) - 1);
      } else {
        new_page();
      }
    }
    if (pages.back().empty() && block.repeat_on_new_page >= 0 && pages.size() > 1) {
      pages.back().push_back(block.repeat_on_new_page);
      room -= blocks[static_cast<std::size_t>(block.repeat_on_new_page)].height;
    }
    room -= (pages.back().empty() ? 0 : block.space_before) + block.height;
    pages.back().push_back(static_cast<int>(i));
  }
  return pages;
}

}  // namespace motion
