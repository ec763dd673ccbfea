#pragma once

#include <cstddef>
#include <vector>

namespace motion {

// Columns of a long recording run to tens of megabytes. The system hands out fresh memory a page
// at a time as it is first written, and with 4 KiB pages that is thousands of faults, which cost
// an export of a million samples more than formatting its numbers does. Where the system offers
// large pages for such memory (Linux's transparent huge pages, 2 MiB) they are asked for;
// elsewhere this is a plain vector.

// An empty vector with room for `capacity` values, whose memory is to be backed by large pages
// where it can be. Call before the memory is first written: pages written before keep their size.
std::vector<double> vector_with_large_pages(std::size_t capacity);

}  // namespace motion
