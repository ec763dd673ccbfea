#include "export/large_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace motion {
namespace {

#if defined(__linux__)
constexpr std::uintptr_t large_page = std::uintptr_t{2} << 20;

// Only whole large pages inside the memory can be asked for; a block smaller than two of them
// is left alone. It is a hint: if the system declines, nothing changes.
void ask_for_large_pages(void* data, std::size_t bytes) {
  if (bytes < 2 * large_page) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + large_page - 1) & ~(large_page - 1);
  const std::uintptr_t last = (begin + bytes) & ~(large_page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
#else
void ask_for_large_pages(void*, std::size_t) {}
#endif

}  // namespace

std::vector<double> vector_with_large_pages(std::size_t capacity) {
  std::vector<double> values;
  values.reserve(capacity);
  ask_for_large_pages(values.data(), capacity * sizeof(double));
  return values;
}

}  // namespace motion
