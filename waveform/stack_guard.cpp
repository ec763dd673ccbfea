#include "waveform/stack_guard.h"

#include <cstddef>

#ifdef _MSC_VER
#include <intrin.h>
#endif

namespace motion {
namespace {

constexpr std::ptrdiff_t stack_budget = 256 * 1024;

// Where the calling thread's stack has got to: the current frame's address.
std::uintptr_t stack_position() {
#if defined(_MSC_VER) && !defined(__clang__)
  return reinterpret_cast<std::uintptr_t>(_AddressOfReturnAddress());
#else
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#endif
}

}  // namespace

stack_guard::stack_guard() : start_(stack_position()) {}

bool stack_guard::exceeded() const {
  // Stacks grow downwards on every platform the tool is built for.
  return static_cast<std::ptrdiff_t>(start_ - stack_position()) > stack_budget;
}

}  // namespace motion
